import { describe, expect, it, vi } from 'vitest';
import { chunkPlanFor } from './chunkPlan';
import type { TranscribedWord } from './stitch';
import {
  TranscribeError,
  transcribeMedia,
  type ChunkCall,
  type ChunkTranscriber,
  type MediaToTranscribe,
  type TranscribeOptions,
  type TranscribeRunner,
} from './transcribeMedia';

const unusedRunner: TranscribeRunner = {
  run: () => Promise.reject(new Error('no ffmpeg in span mode')),
  tempPath: () => Promise.reject(new Error('no scratch files in span mode')),
  readFile: () => Promise.reject(new Error('no reads in span mode')),
  removeFile: () => Promise.resolve(),
};
const media = (duration: number, silences: MediaToTranscribe['silences'] = []): MediaToTranscribe => ({
  sourcePath: '/p/talk.mp4',
  audioPath: '/cache/work/talk.wav',
  info: { duration, hasAudio: true, hasVideo: false },
  silences,
});
const w = (text: string, start: number, end: number): TranscribedWord => ({ text, start, end });
const spanOnly: TranscribeOptions = { chunkSource: 'span', chunkCodec: 'wav', chunking: { target: 10, max: 15, searchWindow: 0 } };
const statusError = (status: number, extra: object = {}) => Object.assign(new Error(`HTTP ${status}`), { status }, extra);

/** Answers each call from `answers` in turn (a function of the call, or an error to throw). */
function scripted(answers: Array<TranscribedWord[] | Error | ((call: ChunkCall) => TranscribedWord[])>) {
  const calls: ChunkCall[] = [];
  const transcriber: ChunkTranscriber = async (_bytes, call) => {
    calls.push(call);
    const answer = answers.shift();
    if (answer === undefined) throw new Error('unexpected call');
    if (answer instanceof Error) throw answer;
    return typeof answer === 'function' ? answer(call) : answer;
  };
  return { calls, transcriber };
}

describe('retries', () => {
  it.each<[string, Error[], TranscribeOptions['retry'], number[]]>([
    ['a 429 waits what Retry-After asked', [statusError(429, { retryAfterMs: 12_000 })], { attempts: 3, baseDelayMs: 500 }, [12_000]],
    ['a 429 without Retry-After waits at least 5 s', [statusError(429)], { attempts: 3, baseDelayMs: 500 }, [5000]],
    ['a 503 backs off doubling', [statusError(503), statusError(503), statusError(503)], { attempts: 5, baseDelayMs: 2000 }, [2000, 4000, 8000]],
    ['a network failure backs off no more than 30 s', [statusError(500), statusError(500)], { attempts: 3, baseDelayMs: 20_000 }, [20_000, 30_000]],
  ])('%s', async (_name, failures, retry, waits) => {
    const sleep = vi.fn(async (_ms: number) => undefined);
    const reports: string[] = [];
    const failed: unknown[] = [];
    const { transcriber } = scripted([...failures, [w('ok', 0, 1)]]);
    const result = await transcribeMedia(unusedRunner, transcriber, media(8), {
      ...spanOnly,
      retry,
      sleep,
      report: (progress) => reports.push(progress.detail),
      onFailure: (failure) => failed.push(failure),
    });
    expect(result.transcript.words).toEqual([w('ok', 0, 1)]);
    expect(sleep.mock.calls.map(([ms]) => ms)).toEqual(waits);
    expect(failed[0]).toMatchObject({ part: 1, total: 1, attempt: 1, retryInMs: waits[0] });
    expect(reports).toContain(`Retrying transcription (attempt 2 of ${retry!.attempts})`);
  });

  it('never retries a 401 or the local plan', async () => {
    for (const options of [{ ...spanOnly }, { ...chunkPlanFor('local') }]) {
      const { calls, transcriber } = scripted([options.allowEmpty ? statusError(503) : statusError(401)]);
      const failed: unknown[] = [];
      const error = await transcribeMedia(unusedRunner, transcriber, media(8), { ...options, sleep: async () => undefined, onFailure: (f) => failed.push(f) }).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(TranscribeError);
      expect((error as Error).message).toMatch(/^Transcription failed\. HTTP (401|503)$/);
      expect(calls).toHaveLength(1);
      expect(failed[0]).not.toHaveProperty('retryInMs');
    }
  });

  it('a cancel during the wait ends the run as cancelled', async () => {
    const controller = new AbortController();
    const { transcriber } = scripted([statusError(503)]);
    const run = transcribeMedia(unusedRunner, transcriber, media(8), { ...spanOnly, signal: controller.signal, retry: { attempts: 3, baseDelayMs: 60_000 } });
    setTimeout(() => controller.abort(), 10);
    await expect(run).rejects.toMatchObject({ name: 'AbortError', message: 'Transcription canceled' });
  });
});

describe('chunks and seams', () => {
  it('sends each padded span and shifts the words, keeping a seam word in one chunk only', async () => {
    // With padding 1 the chunks [0,10] and [10,20] are heard as [0,11] and [9,20].
    const { calls, transcriber } = scripted([
      [w('first', 2, 3), w('seam', 9.6, 10.3)],
      [w('seam', 0.6, 1.3), w('second', 5, 6)],
    ]);
    const result = await transcribeMedia(unusedRunner, transcriber, media(20), { ...spanOnly, contextPadding: 1 });
    expect(calls.map((call) => call.span)).toEqual([
      { start: 0, end: 11 },
      { start: 9, end: 20 },
    ]);
    expect(calls.map((call) => call.duration)).toEqual([11, 11]);
    expect(result.transcript.words).toEqual([w('first', 2, 3), w('seam', 9.6, 10.3), w('second', 14, 15)]);
    expect(result.chunkCount).toBe(2);
  });

  it('fails with the words done so far when a later chunk fails for good, and starts no further chunk', async () => {
    const partials: number[] = [];
    const { calls, transcriber } = scripted([[w('one', 1, 2)], statusError(400)]);
    const error = (await transcribeMedia(unusedRunner, transcriber, media(30), {
      ...spanOnly,
      onPartial: (partial) => partials.push(partial.completedChunks),
    }).catch((e: unknown) => e)) as TranscribeError;
    expect(error).toBeInstanceOf(TranscribeError);
    expect(error.message).toBe('Transcription failed on part 2 of 3. HTTP 400');
    expect(error.chunkIndex).toBe(1);
    expect(error.partial).toEqual({ words: [w('one', 1, 2)], covered: [{ start: 0, end: 10 }], completedChunks: 1, totalChunks: 3 });
    expect((error.cause as { status?: number }).status).toBe(400);
    expect(calls).toHaveLength(2);
    expect(partials).toEqual([1]);
  });

  it('with several at once keeps the chunk order whatever order they finish in', async () => {
    const delays = [30, 0, 10];
    const transcriber: ChunkTranscriber = async (_bytes, call) => {
      await new Promise((resolve) => setTimeout(resolve, delays[call.index]));
      return [w(`w${call.index}`, 1, 2)];
    };
    const details: string[] = [];
    const result = await transcribeMedia(unusedRunner, transcriber, media(30), { ...spanOnly, concurrency: 5, report: (p) => details.push(p.detail) });
    expect(result.transcript.words.map((word) => word.text)).toEqual(['w0', 'w1', 'w2']);
    expect(details[0]).toBe('Transcribing part 1 of 3 (×3)');
    expect(details).toContain('Transcribed 3 of 3 parts');
  });

  it('an online plan refuses a recording where nothing was heard at all', async () => {
    const { transcriber } = scripted([[], [], []]);
    await expect(transcribeMedia(unusedRunner, transcriber, media(30), spanOnly)).rejects.toThrow(
      'No speech was recognized anywhere in this recording. Check that the audio track actually contains speech.',
    );
  });

  it.each<[string, TranscribeOptions, MediaToTranscribe['silences'], number, boolean]>([
    ['an online chunk that heard nothing in speech is an empty part', {}, [], 1, true],
    ['a silent stretch that returned nothing is not an empty part', {}, [{ start: 10, end: 20 }], 0, true],
    ['the local plan accepts empty chunks without warning', { allowEmpty: true }, [], 0, false],
  ])('%s', async (_name, options, silences, emptyParts, warned) => {
    const { transcriber } = scripted([[w('a', 1, 2)], [], [w('c', 1, 2)]]);
    const result = await transcribeMedia(unusedRunner, transcriber, media(30, silences), { ...spanOnly, ...options });
    expect(result.emptyParts).toHaveLength(emptyParts);
    expect(result.warnings.some((warning) => warning.kind === 'empty-chunk')).toBe(warned);
  });

  it('a service that heard nothing in a silent chunk counts as an empty chunk, not a failure', async () => {
    const empty = Object.assign(new Error('Scribe returned no words.'), { emptyTranscript: true, failureKind: 'response' });
    const { calls, transcriber } = scripted([[w('a', 1, 2)], empty, [w('c', 1, 2)]]);
    const result = await transcribeMedia(unusedRunner, transcriber, media(30, [{ start: 10, end: 20 }]), spanOnly);
    expect(calls).toHaveLength(3);
    expect(result.transcript.words.map((word) => word.text)).toEqual(['a', 'c']);
    expect(result.emptyParts).toEqual([]);
  });

  it('refuses a duration that is no positive number', async () => {
    await expect(transcribeMedia(unusedRunner, scripted([]).transcriber, media(Number.NaN), spanOnly)).rejects.toThrow(
      'Cannot transcribe: the media duration (NaN) is not a usable positive number.',
    );
  });
});
