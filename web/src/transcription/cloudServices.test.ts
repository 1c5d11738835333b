// The online services' clients against a loopback HTTPS server of the test's own, answering as the
// services do: success, a rejected key, rate limits with Retry-After, and bodies that do not read.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../media/ffmpegRunner';
import { installNodeCore, type NodeCore } from '../media/testing/nodeCore';
import { chunkPlanFor } from './chunkPlan';
import { chunkTranscriberFor } from './chunkTranscribers';
import { readGeminiWords, transcribeFile, uploadAudio, verifyGeminiKeyDetailed } from './gemini';
import { OpenRouterError, transcribeOpenRouterAudio, verifyOpenRouterKeyDetailed } from './openrouter';
import { ScribeError, transcribeScribeFile, verifyScribeKeyDetailed } from './scribe';
import { setServiceAddresses } from './serviceAddresses';
import { reply, startHttpsServer, type TestServer } from './testing/httpsServer';
import { transcribeMedia, type TranscribeOptions } from './transcribeMedia';

let server: TestServer;
let node: NodeCore;
let wav: string;
const KEY = 'sk-test-123';
const audio = new Uint8Array([1, 2, 3, 4]);

beforeAll(async () => {
  // The page engine's browser storage, where the service addresses are a setting.
  const stored = new Map<string, string>();
  globalThis.localStorage = {
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => void stored.set(key, value),
    removeItem: (key: string) => void stored.delete(key),
  } as Storage;
  server = await startHttpsServer();
  node = installNodeCore();
  wav = join(node.root, 'tone.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=8', '-ar', '16000', '-ac', '1', wav]);
});
afterAll(async () => {
  node.dispose();
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
  setServiceAddresses({
    geminiBase: server.base,
    geminiDomain: '127.0.0.1',
    scribeBase: server.base,
    openRouterBase: server.base,
    openRouterCredits: 'https://credits.example/top-up',
  });
});

/** The pipeline over the 8 s tone with `provider`'s plan, the real ffmpeg and a clock that only records waits. */
async function pipeline(provider: string, options: TranscribeOptions = {}) {
  const waits: number[] = [];
  const outcome = await transcribeMedia(
    new SidecarFfmpegRunner(),
    chunkTranscriberFor(provider, `  ${KEY} `, undefined),
    { sourcePath: '/p/tone.mp4', audioPath: wav, info: { duration: 8, hasAudio: true, hasVideo: false } },
    { ...chunkPlanFor(provider), sleep: async (ms) => void waits.push(ms), ...options },
  ).catch((error: unknown) => error);
  return { waits, outcome };
}

describe('ElevenLabs Scribe', () => {
  it('sends the chunk as a form and reads its words, skipping spacing entries', async () => {
    server.handle((_request, response) =>
      reply(response, 200, {
        text: 'hi there',
        words: [
          { text: 'hi', start: 0.1, end: 0.4, type: 'word', speaker_id: 'speaker_0' },
          { text: ' ', start: 0.4, end: 0.5, type: 'spacing' },
          { text: 'there', start: '0.5', end: 0.9 },
        ],
      }),
    );
    const result = await transcribeScribeFile(new Blob([audio], { type: 'audio/ogg' }), { apiKey: KEY, diarize: false, tagAudioEvents: false });
    expect(result.words).toEqual([
      { text: 'hi', start: 0.1, end: 0.4, speaker: 'speaker_0' },
      { text: 'there', start: 0.5, end: 0.9 },
    ]);
    const [request] = server.requests;
    expect(request.method).toBe('POST');
    expect(request.path).toBe('/v1/speech-to-text');
    expect(request.headers['xi-api-key']).toBe(KEY);
    const form = request.body.toString('latin1');
    const fields = [...form.matchAll(/name="([a-z_]+)"/g)].map((match) => match[1]);
    expect(fields).toEqual(['model_id', 'timestamps_granularity', 'file', 'diarize', 'tag_audio_events']);
    expect(form).toContain('filename="chunk.opus"');
  });

  it('a 429 with Retry-After: 12 waits 12 s in the pipeline, then the next attempt succeeds', async () => {
    let calls = 0;
    server.handle((_request, response) => {
      calls += 1;
      if (calls === 1) reply(response, 429, { detail: 'slow down' }, { 'Retry-After': '12' });
      else reply(response, 200, { words: [{ text: 'tone', start: 1, end: 2 }] });
    });
    const { waits, outcome } = await pipeline('scribe');
    expect(waits).toEqual([12_000]);
    expect((outcome as { transcript: { words: unknown[] } }).transcript.words).toEqual([{ text: 'tone', start: 1, end: 2 }]);
    // One chunk of opus audio is sent whole: the tone's own bytes, with the trimmed key.
    expect(server.requests).toHaveLength(2);
    expect(server.requests[0].headers['xi-api-key']).toBe(KEY);
  });

  it('a rejected key is not retried and says where to fix it', async () => {
    server.handle((_request, response) => reply(response, 401, { detail: { status: 'invalid_api_key' } }));
    const { waits, outcome } = await pipeline('scribe');
    expect(waits).toEqual([]);
    expect(server.requests).toHaveLength(1);
    expect((outcome as Error).message).toBe(
      'Transcription failed. Scribe transcription failed (HTTP 401). Check the ElevenLabs API key in App settings. Body: {"detail":{"status":"invalid_api_key"}}',
    );
  });

  it.each<[string, number, string, string]>([
    ['a body that is not JSON', 200, 'oops <html>', 'Scribe response was not valid JSON: '],
    ['an answer with text but no times', 200, JSON.stringify({ text: 'hello', words: [{ text: 'hello' }] }), 'Scribe returned a transcript but no word timestamps. Ensure timestamps_granularity=word and the audio is not silent.'],
    ['an answer with nothing in it', 200, JSON.stringify({}), 'Scribe returned no words. The audio may be silent, or the response format changed.'],
    ['a server error', 503, 'down', 'Scribe transcription failed (HTTP 503). ElevenLabs server error; retrying usually works. Body: down'],
  ])('%s fails with its sentence', async (_name, status, body, message) => {
    server.handle((_request, response) => reply(response, status, body));
    const error = (await transcribeScribeFile(new Blob([audio]), { apiKey: KEY }).catch((e: unknown) => e)) as ScribeError;
    expect(error).toBeInstanceOf(ScribeError);
    expect(error.name).toBe('ScribeError');
    expect(error.message.startsWith(message)).toBe(true);
  });

  it.each<[string, number[], string]>([
    ['the second address answers', [404, 200], 'ok'],
    ['neither address knows the key', [404, 404], 'invalid'],
    ['a rejected key', [401], 'invalid'],
    ['a busy service', [429], 'network-error'],
    ['a failing service', [503], 'network-error'],
  ])('the key check: %s', async (_name, statuses, result) => {
    const answers = [...statuses];
    server.handle((_request, response) => reply(response, answers.shift() ?? 500, {}));
    expect(await verifyScribeKeyDetailed(KEY)).toBe(result);
    expect(server.requests.map((request) => request.path)).toEqual(['/v1/user', '/v1/models'].slice(0, statuses.length));
  });

  it('checks no blank key', async () => {
    expect(await verifyScribeKeyDetailed('   ')).toBe('empty');
    await expect(transcribeScribeFile(new Blob([audio]), { apiKey: ' ' })).rejects.toThrow('API key is required.');
    expect(server.requests).toEqual([]);
  });
});

describe('OpenRouter', () => {
  it('sends a FLAC chunk cut by ffmpeg inline and reads the segment words', async () => {
    server.handle((_request, response) =>
      reply(response, 200, { text: 'a b', segments: [{ words: [{ word: 'a', start: 0.5, end: 1 }, { word: 'b', start: 1, end: 1.5, speaker: 2 }] }] }),
    );
    const { outcome } = await pipeline('mai');
    expect((outcome as { transcript: { words: unknown[] } }).transcript.words).toEqual([
      { text: 'a', start: 0.5, end: 1 },
      { text: 'b', start: 1, end: 1.5, speaker: '2' },
    ]);
    const [request] = server.requests;
    expect(request.path).toBe('/api/v1/audio/transcriptions');
    expect(request.headers.authorization).toBe(`Bearer ${KEY}`);
    const body = JSON.parse(request.body.toString('utf8')) as { model: string; input_audio: { data: string; format: string }; provider: unknown };
    expect(body.model).toBe('microsoft/mai-transcribe-2');
    expect(body.input_audio.format).toBe('flac');
    expect(Buffer.from(body.input_audio.data, 'base64').subarray(0, 4).toString('latin1')).toBe('fLaC');
    expect(body.provider).toMatchObject({ options: { azure: { enhancedMode: { enabled: true, model: 'MAI-Transcribe-2' } } } });
  });

  it.each<[string, number, unknown, object]>([
    ['an error object in a 200 answer', 200, { error: { message: ' quota ', code: 402 } }, { message: 'OpenRouter transcription failed: quota', status: 402 }],
    ['out of credits', 402, { error: 'x' }, { message: 'OpenRouter transcription failed (HTTP 402). Out of OpenRouter credits — top up at https://credits.example/top-up. Body: {"error":"x"}', status: 402 }],
    ['words without times and a text', 200, { text: 'hello', words: [{ word: 'hello' }] }, { emptyTranscript: false, failureKind: 'response' }],
    ['no words and no text', 200, { words: [] }, { emptyTranscript: true, message: 'OpenRouter returned no words. The audio may be silent, or the response format changed.' }],
  ])('%s', async (_name, status, body, expected) => {
    server.handle((_request, response) => reply(response, status, body));
    const error = await transcribeOpenRouterAudio(audio, { apiKey: KEY, format: 'flac' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(OpenRouterError);
    expect(error).toMatchObject(expected);
  });

  it('a credits failure is not retried by the pipeline', async () => {
    server.handle((_request, response) => reply(response, 200, { error: { message: 'quota', code: 402 } }));
    const { waits } = await pipeline('mai');
    expect(waits).toEqual([]);
    expect(server.requests).toHaveLength(1);
  });

  it('refuses a chunk over 25 MB before any request', async () => {
    await expect(transcribeOpenRouterAudio(new Uint8Array(30 * 1024 * 1024), { apiKey: KEY, format: 'flac' })).rejects.toThrow(
      'Audio is 30.00 MB — OpenRouter limit is 25 MB per request.',
    );
    expect(server.requests).toEqual([]);
    server.handle((_request, response) => reply(response, 200, {}));
    expect(await verifyOpenRouterKeyDetailed(KEY)).toBe('ok');
    expect(server.requests[0]).toMatchObject({ path: '/api/v1/key', headers: { authorization: `Bearer ${KEY}` } });
  });
});

describe('Gemini', () => {
  const geminiAnswer = {
    output_text: 'hi there',
    result: { items: [{ text: 'hi', startOffset: { seconds: '1', nanos: 500000000 }, endOffset: '2.25s' }, { word: 'there', start_offset: 2.5, end_offset: 3, speaker: 1 }] },
  };

  function serveGemini(transcribe: (response: import('node:http').ServerResponse) => void, uploadUrl = `${server.base}/upload-target?id=7`) {
    server.handle((request, response) => {
      if (request.path === '/upload/v1beta/files') reply(response, 200, {}, { 'x-goog-upload-url': uploadUrl });
      else if (request.path.startsWith('/upload-target')) reply(response, 200, { file: { uri: 'gs://files/abc', name: 'files/abc', mimeType: 'audio/ogg' } });
      else if (request.path === '/v1beta/interactions') transcribe(response);
      else reply(response, 200, {});
    });
  }

  it('uploads, transcribes the uploaded file and reads the words from anywhere in the answer', async () => {
    serveGemini((response) => reply(response, 200, geminiAnswer));
    const { outcome } = await pipeline('gemini');
    expect((outcome as { transcript: { words: unknown[] } }).transcript.words).toEqual([
      { text: 'hi', start: 1.5, end: 2.25 },
      { text: 'there', start: 2.5, end: 3, speaker: 'S1' },
    ]);
    const [start, upload, transcribe] = server.requests;
    expect(start.headers).toMatchObject({ 'x-goog-api-key': KEY, 'x-goog-upload-command': 'start', 'x-goog-upload-header-content-type': 'audio/ogg' });
    expect(JSON.parse(start.body.toString())).toEqual({ file: { display_name: 'chunk-0.opus' } });
    expect(upload.headers).toMatchObject({ 'x-goog-upload-command': 'upload, finalize', 'x-goog-upload-offset': '0' });
    expect(upload.body.subarray(0, 4).toString('latin1')).toBe('RIFF');
    expect(JSON.parse(transcribe.body.toString())).toEqual({
      model: 'gemini-3.5-transcribe',
      input: [{ type: 'audio', uri: 'gs://files/abc', mime_type: 'audio/ogg' }],
      generation_config: { transcription_config: { mode: { type: 'verbatim', timestamp_granularities: ['word'] } } },
    });
  });

  it('deletes the upload when the transcription fails', async () => {
    serveGemini((response) => reply(response, 400, { error: 'bad' }));
    const upload = await uploadAudio(audio, 'audio/ogg', 'chunk-0.opus', KEY);
    await expect(transcribeFile(upload, { apiKey: KEY })).rejects.toThrow(
      `Transcription failed (HTTP 400). Bad request — the Body in this message has the API's reason. Body: {"error":"bad"}`,
    );
    await expect.poll(() => server.requests.map((request) => `${request.method} ${request.path}`)).toContain('DELETE /v1beta/files/abc');
  });

  it('refuses an upload address outside the service domain', async () => {
    serveGemini(() => undefined, 'https://elsewhere.example/upload');
    await expect(uploadAudio(audio, 'audio/ogg', 'x', KEY)).rejects.toThrow(
      'The upload started but the returned upload URL is not an HTTPS 127.0.0.1 address (https://elsewhere.example).',
    );
    expect(server.requests).toHaveLength(1);
  });

  it('gives up reading an answer past its size budget', () => {
    const huge = { words: Array.from({ length: 3 }, () => ({ text: 'x'.repeat(900_000), start: 1, end: 2 })) };
    expect(readGeminiWords(huge)).toEqual({ words: [] });
  });

  it('checks a key on the models list', async () => {
    server.handle((_request, response) => reply(response, 403, {}));
    expect(await verifyGeminiKeyDetailed(KEY)).toBe('invalid');
    expect(server.requests[0]).toMatchObject({ path: '/v1beta/models', headers: { 'x-goog-api-key': KEY } });
  });
});
