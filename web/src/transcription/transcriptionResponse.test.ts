import { describe, expect, it, vi } from 'vitest';
import {
  bodySnippet,
  httpStatusMessage,
  isKnownMediaMimeType,
  safeCappedText,
  warnUnknownMimeType,
} from './transcriptionResponse';

/** A body stream of `chunks` chunks of `size` characters each, counting what it gave out. */
function streamOf(chunks: number, size: number) {
  let pulled = 0;
  let cancelled = false;
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (pulled === chunks) return controller.close();
      pulled += 1;
      controller.enqueue(new TextEncoder().encode('é'.repeat(size)));
    },
    cancel() {
      cancelled = true;
    },
  });
  return { stream, pulled: () => pulled, cancelled: () => cancelled };
}

describe('safeCappedText', () => {
  it('stops reading a 3,000,000 character body at 2,000,000 characters', async () => {
    const body = streamOf(30, 100_000);
    const text = await safeCappedText(new Response(body.stream));
    expect(text).toHaveLength(2_000_000);
    expect(text).toBe('é'.repeat(2_000_000));
    expect(body.cancelled()).toBe(true);
    expect(body.pulled()).toBeLessThan(30);
  });

  it('reads a small body whole, multi-byte characters split across chunks included', async () => {
    const bytes = new TextEncoder().encode('añb');
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, 2));
        controller.enqueue(bytes.slice(2));
        controller.close();
      },
    });
    expect(await safeCappedText(new Response(stream))).toBe('añb');
  });

  it('falls back to text() and then to the empty text', async () => {
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const broken = {
      getReader: () => ({
        read: () => Promise.reject(new Error('reset')),
        releaseLock: () => undefined,
      }),
    } as unknown as { getReader(): ReadableStreamDefaultReader<Uint8Array> };
    expect(await safeCappedText({ body: broken, text: async () => 'abcdef' }, 4)).toBe('abcd');
    expect(
      await safeCappedText({ body: null, text: () => Promise.reject(new Error('gone')) }),
    ).toBe('');
    expect(console.debug).toHaveBeenCalledWith(
      '[http] safeCappedText: body read failed, returning empty string',
    );
  });

  it('gives the empty text for a body another reader holds', async () => {
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const response = new Response('taken');
    response.body?.getReader();
    await expect(safeCappedText(response)).resolves.toBe('');
  });
});

describe('service sentences', () => {
  const texts = { auth: 'Check the key.', badRequest: 'Bad file.', serverError: 'Try later.' };
  it.each([
    [401, 'Check the key.'],
    [403, 'Check the key.'],
    [400, 'Bad file.'],
    [422, ''],
    [429, 'Rate limited — wait a moment and retry.'],
    [503, 'Try later.'],
    [404, ''],
  ])('status %s gives %j', (status, expected) => {
    expect(httpStatusMessage(status, texts)).toBe(expected);
  });

  it('uses the caller’s sentence for 422 when it has one, and cuts body snippets', () => {
    expect(httpStatusMessage(422, { ...texts, unprocessable: 'Too long.' })).toBe('Too long.');
    expect(bodySnippet('x'.repeat(900))).toBe(` Body: ${'x'.repeat(800)}`);
    expect(bodySnippet('')).toBe('');
  });

  it('knows media types without regard to case and only warns about others', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(isKnownMediaMimeType('Audio/X-M4A')).toBe(true);
    warnUnknownMimeType('speech', 'audio/wav', 'sent anyway');
    expect(warn).not.toHaveBeenCalled();
    warnUnknownMimeType('speech', 'application/zip', 'sent anyway');
    expect(warn).toHaveBeenCalledWith(
      '[speech] mimeType "application/zip" is not in the known allowlist — sent anyway.',
    );
  });
});
