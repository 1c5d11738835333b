import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceSlots } from '../shell/slots';
import type { BuiltSegment } from './keptTimeline';
import {
  failureCategory,
  MISSING_KEY_ERROR,
  PartialTranscriptionError,
  runProjectTranscription,
  transcriptionErrorMessage,
  type RunRequest,
  type RunSinks,
} from './runProjectTranscription';

const segments: BuiltSegment[] = [{ clipId: 'c1', sourceId: 's1', sourceStart: 100, sourceEnd: 110, audioStart: 0, audioEnd: 10 }];

function harness(overrides: Partial<RunRequest> = {}) {
  const log: string[] = [];
  const fractions: number[] = [];
  const sinks: RunSinks = {
    setStatus: (s) => log.push(`status:${s}`),
    setProgress: (p) => fractions.push(+p.fraction.toFixed(3)),
    setError: (e) => log.push(`error:${e}`),
    setLiveWords: (w) => log.push(`live:${w.map((x) => x.text).join(',')}`),
  };
  const request: RunRequest = {
    provider: 'local',
    apiKeys: {},
    prepareLocal: async () => {
      log.push('prepare');
    },
    buildAudio: async (report) => {
      report({ fraction: 0.5, detail: 'Extracted audio 1/2' });
      return { audioPath: '/c/kept.wav', totalDuration: 10, segments };
    },
    transcribe: async (_audio, { report, onWords }) => {
      report({ fraction: 0.5 });
      onWords([{ text: 'hi', start: 1, end: 1.5 }]);
      return [{ text: 'hi', start: 1, end: 1.5 }, { text: 'there', start: 2, end: 2.5 }];
    },
    onMissingKey: () => log.push('missing-key notice'),
    onFailed: (text) => log.push(`failed:${text}`),
    onDone: (words) => log.push(`done:${words.map((w) => `${w.id}@${w.sourceStart}`).join(',')}`),
    onPartial: (words, covered) => log.push(`partial:${words.map((w) => w.id).join(',')}:${JSON.stringify(covered)}`),
    ...overrides,
  };
  return { log, fractions, sinks, request };
}

const events: [string, unknown][] = [];
beforeEach(() => {
  events.length = 0;
  serviceSlots.recordUsageEvent = (name, fields) => events.push([name, fields]);
});
afterEach(() => {
  delete serviceSlots.recordUsageEvent;
});

describe('a project transcription run', () => {
  it('maps progress into one bar and hands the mapped words over when it completes', async () => {
    const { log, fractions, sinks, request } = harness();
    await runProjectTranscription(request, new AbortController().signal, () => true, sinks);
    expect(log).toEqual(['prepare', 'status:transcribing', 'live:hi', 'status:done', 'live:', 'done:c1:0@101,c1:1@102']);
    expect(fractions).toEqual([0.1, 0.2, 0.6, 1]);
  });

  it('asks for a key before any audio is made for an online method without one', async () => {
    const build = vi.fn();
    const { log, sinks, request } = harness({ provider: 'gemini', apiKeys: { gemini: '   ' }, buildAudio: build });
    await runProjectTranscription(request, new AbortController().signal, () => true, sinks);
    expect(build).not.toHaveBeenCalled();
    expect(log).toEqual(['missing-key notice', 'live:', `error:${MISSING_KEY_ERROR}`, 'status:failed', `failed:${MISSING_KEY_ERROR}`]);
    expect(transcriptionErrorMessage(MISSING_KEY_ERROR)).toBe('No API key for the chosen transcription method.');
  });

  it('keeps the parts that finished before a failure and says how many', async () => {
    const partial = new PartialTranscriptionError('Transcription failed on part 7 of 10. boom', [{ text: 'kept', start: 3, end: 3.4 }], [{ start: 0, end: 6 }], 6, 10);
    const { log, sinks, request } = harness({ transcribe: () => Promise.reject(partial) });
    await runProjectTranscription(request, new AbortController().signal, () => true, sinks);
    const text = 'Transcription failed on part 7 of 10. boom The 6 of 10 parts that finished were kept.';
    expect(log.slice(-4)).toEqual(['partial:c1:0:[{"start":0,"end":6}]', `error:${text}`, 'status:failed', `failed:${text}`]);
  });

  it('stays silent once it is no longer the current run, and counts no cancel as a failure', async () => {
    let current = true;
    const { log, sinks, request } = harness({
      buildAudio: async () => {
        current = false;
        return { audioPath: '/c/kept.wav', totalDuration: 10, segments };
      },
    });
    await runProjectTranscription(request, new AbortController().signal, () => current, sinks);
    expect(log).toEqual(['prepare']);

    const cancelled = Object.assign(new Error('The operation was cancelled.'), { name: 'AbortError' });
    const second = harness({ buildAudio: () => Promise.reject(cancelled) });
    await runProjectTranscription(second.request, new AbortController().signal, () => true, second.sinks);
    expect(second.log.filter((line) => line.startsWith('failed:'))).toEqual([]);
    expect(events.filter(([name]) => name === 'operation_failure')).toEqual([]);
  });

  it.each([
    ['a failed build without a known cause', 'audio', new Error('something odd'), 'audio_prep'],
    ['a local chunk whose file is gone', 'transcribe', new Error('Transcription failed. x', { cause: Object.assign(new Error('could not open /c/kept.wav (os error 2)'), { localStage: 'chunk' }) }), 'audio_prep'],
    ['a worker that ended before the chunk was sent', 'transcribe', new Error('Transcription failed. x', { cause: Object.assign(new Error('worker protocol failed: Broken pipe (os error 32)'), { localStage: 'chunk' }) }), 'worker_protocol'],
    ['a model that does not load', 'transcribe', Object.assign(new Error('worker returned an error: bad model'), { localStage: 'load' }), 'model_load'],
    ['a service that refuses the request', 'transcribe', Object.assign(new Error('Bad request'), { status: 422 }), 'request_error:422'],
  ])('counts %s in its category', async (_, phase, error, detail) => {
    const fail = () => Promise.reject(error);
    const { sinks, request } = harness(phase === 'audio' ? { buildAudio: fail } : { transcribe: fail });
    await runProjectTranscription(request, new AbortController().signal, () => true, sinks);
    expect(events.find(([name]) => name === 'operation_failure')).toEqual(['operation_failure', { item: 'transcription:local', detail }]);
  });
});

describe('failure categories', () => {
  it.each([
    [Object.assign(new Error('x'), { failureKind: 'checkpoint' }), 'checkpoint'],
    [Object.assign(new Error('slow'), { status: 504 }), 'timeout'],
    [Object.assign(new Error('x'), { failureKind: 'rate_limit' }), 'rate_limit'],
    [new Error('outer', { cause: Object.assign(new Error('inner'), { status: 401 }) }), 'auth'],
    [new Error('fetch failed'), 'network'],
    [Object.assign(new Error('worker protocol failed: unknown worker session'), { localStage: 'chunk' }), 'worker_protocol'],
    [Object.assign(new Error('no such thing'), { localStage: 'open' }), 'model_unavailable'],
    [new Error('plain'), 'unknown'],
  ])('reads %s as %s', (error, category) => {
    expect(failureCategory(error)).toBe(category);
  });
});
