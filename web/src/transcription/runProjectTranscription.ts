// One project transcription from start to outcome: the key or the local session, the audio built
// from the edit, the words recognised, and what the run reports as it goes. The steps themselves
// are given by the caller, so the run only orders them, maps their progress into one bar and sorts
// a failure into the category that the usage statistics count.

import { recordUsage } from '../shell/usage';
import type { BuiltSegment, TimeRange } from './keptTimeline';
import type { OnlineProviderId, ProviderId, ServiceKeys } from './methods';
import { timelineWordsToV6, type TimelineWord } from './projectWords';
import type { ProjectWord } from '../project/model/transcript';

export type RunStatus = 'idle' | 'extracting' | 'transcribing' | 'done' | 'failed';

export interface DetailCode {
  code: string;
  [field: string]: unknown;
}

export interface RunProgress {
  stage: 'idle' | 'extract' | 'transcribe' | 'done';
  fraction: number;
  detail: string;
  transcriptionDetail?: DetailCode;
}

export const IDLE_PROGRESS: RunProgress = { stage: 'idle', fraction: 0, detail: '' };

export const MISSING_KEY_ERROR = 'missing-key';

/** A run that failed after some of its parts finished: their words and where they lie. */
export class PartialTranscriptionError extends Error {
  constructor(
    message: string,
    readonly words: TimelineWord[],
    readonly coveredAudio: TimeRange[],
    readonly completedParts: number,
    readonly totalParts: number,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = 'PartialTranscriptionError';
  }
}

export interface StepReport {
  fraction?: number;
  detail?: string;
  transcriptionDetail?: DetailCode;
}

export interface BuiltAudio {
  audioPath: string;
  totalDuration: number;
  segments: BuiltSegment[];
}

export interface RunRequest {
  provider: ProviderId;
  apiKeys: ServiceKeys;
  prepareLocal?: (signal: AbortSignal) => Promise<void>;
  buildAudio(report: (report: StepReport) => void, signal: AbortSignal): Promise<BuiltAudio>;
  transcribe(
    audio: BuiltAudio,
    options: { report: (report: StepReport) => void; onWords: (words: TimelineWord[]) => void; signal: AbortSignal },
  ): Promise<TimelineWord[]>;
  onMissingKey(): void;
  onFailed?(text: string): void;
  onDone(words: ProjectWord[]): void;
  onPartial?(words: ProjectWord[], coveredAudio: TimeRange[]): void;
}

export interface RunSinks {
  setStatus(status: RunStatus): void;
  setProgress(progress: RunProgress): void;
  setError(error: string | null): void;
  setLiveWords(words: ProjectWord[]): void;
}

const clamp01 = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Runs the request; resolves in every case (a failure ends in the "failed" status). */
export async function runProjectTranscription(
  request: RunRequest,
  signal: AbortSignal,
  isCurrent: () => boolean,
  sinks: RunSinks,
): Promise<void> {
  let phase: 'setup' | 'audio' | 'transcribe' = 'setup';
  let audio: BuiltAudio | undefined;
  const live = () => isCurrent() && !signal.aborted;
  try {
    if (request.provider === 'local') {
      if (!request.prepareLocal) throw new Error('Local transcription is not set up.');
      await request.prepareLocal(signal);
      if (!live()) return;
    } else if ((request.apiKeys[request.provider as OnlineProviderId] ?? '').trim() === '') {
      request.onMissingKey();
      throw new Error(MISSING_KEY_ERROR);
    }

    phase = 'audio';
    audio = await request.buildAudio((report) => {
      if (!live()) return;
      sinks.setProgress({
        stage: 'extract',
        fraction: clamp01(report.fraction) * 0.2,
        detail: report.detail || 'Preparing audio',
        transcriptionDetail: report.transcriptionDetail ?? { code: 'preparingAudio' },
      });
    }, signal);
    if (!live()) return;

    phase = 'transcribe';
    sinks.setStatus('transcribing');
    sinks.setProgress({ stage: 'transcribe', fraction: 0.2, detail: 'Transcribing', transcriptionDetail: { code: 'transcribing' } });
    const segments = audio.segments;
    const words = await request.transcribe(audio, {
      signal,
      report: (report) => {
        if (!live()) return;
        const progress: RunProgress = { stage: 'transcribe', fraction: 0.2 + clamp01(report.fraction) * 0.8, detail: report.detail || 'Transcribing' };
        if (report.transcriptionDetail) progress.transcriptionDetail = report.transcriptionDetail;
        sinks.setProgress(progress);
      },
      onWords: (partial) => {
        if (live()) sinks.setLiveWords(timelineWordsToV6(partial, segments).words);
      },
    });
    if (!live()) return;

    const mapped = timelineWordsToV6(words, segments).words;
    sinks.setProgress({ stage: 'done', fraction: 1, detail: 'Transcription complete', transcriptionDetail: { code: 'complete' } });
    sinks.setStatus('done');
    sinks.setLiveWords([]);
    request.onDone(mapped);
  } catch (error) {
    if (!isCurrent()) return;
    let category = failureCategory(error);
    if (category === 'unknown' && phase === 'audio') category = 'audio_prep';
    if (category === 'unknown' && phase === 'setup' && request.provider === 'local') category = 'model_unavailable';
    if (category !== 'cancelled') {
      const status = statusOf(error);
      const detail = category === 'request_error' && status !== undefined && status >= 400 && status <= 599 ? `${category}:${status}` : category;
      recordUsage('operation_failure', { item: `transcription:${request.provider}`, detail });
    }
    sinks.setLiveWords([]);
    let text = messageOf(error);
    if (error instanceof PartialTranscriptionError && audio && request.onPartial) {
      request.onPartial(timelineWordsToV6(error.words, audio.segments).words, error.coveredAudio);
      text += ` The ${error.completedParts} of ${error.totalParts} parts that finished were kept.`;
    }
    sinks.setError(text);
    sinks.setStatus('failed');
    if (category !== 'cancelled') request.onFailed?.(text);
  }
}

/** The text shown for a run's error code. */
export function transcriptionErrorMessage(error: string | null | undefined): string {
  if (!error) return 'Transcription failed.';
  if (error === MISSING_KEY_ERROR) return 'No API key for the chosen transcription method.';
  return error;
}

// ---- failure categories ---------------------------------------------------------------------

export type FailureCategory =
  | 'cancelled'
  | 'checkpoint'
  | 'timeout'
  | 'rate_limit'
  | 'auth'
  | 'credits'
  | 'server_error'
  | 'out_of_memory'
  | 'unsupported_media'
  | 'network'
  | 'request_error'
  | 'invalid_response'
  | 'worker_start'
  | 'worker_stopped'
  | 'model_load'
  | 'worker_error'
  | 'model_unavailable'
  | 'worker_protocol'
  | 'audio_prep'
  | 'unknown';

type Fields = { code: string; name: string; kind: string; status?: number; stage?: string; message: string };

function fieldsOf(value: unknown): Fields {
  const record = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof record[key] === 'string' ? (record[key] as string).toLowerCase() : '');
  const status = typeof record.status === 'number' ? record.status : undefined;
  const kind = text('failureKind') || text('kind');
  return {
    code: text('code'),
    name: text('name'),
    kind,
    ...(status !== undefined ? { status } : {}),
    ...(typeof record.localStage === 'string' ? { stage: record.localStage } : {}),
    message: value instanceof Error ? value.message : typeof record.message === 'string' ? record.message : typeof value === 'string' ? value : '',
  };
}

function statusOf(error: unknown): number | undefined {
  const seen = new Set<unknown>();
  for (let at: unknown = error; at && typeof at === 'object' && !seen.has(at); at = (at as { cause?: unknown }).cause) {
    seen.add(at);
    const status = (at as { status?: unknown }).status;
    if (typeof status === 'number') return status;
  }
  return undefined;
}

/** The category a message alone tells. */
export function textCategory(message: string): FailureCategory {
  const text = message.toLowerCase();
  if (/out of memory|not enough memory|cannot allocate memory/.test(text)) return 'out_of_memory';
  if (/unsupported (audio|video|media|codec|format)|invalid data found when processing input/.test(text)) return 'unsupported_media';
  if (/network|connection reset|failed to fetch|dns|fetch failed/.test(text)) return 'network';
  if (/timed? ?out|timeout|deadline exceeded/.test(text)) return 'timeout';
  if (/rate.?limit|too many requests/.test(text)) return 'rate_limit';
  if (/unauthorized|forbidden|(?:invalid|missing).{0,12}(?:api )?key|authentication/.test(text)) return 'auth';
  return 'unknown';
}

/** The category of a failure of the local engine at one of its steps. */
export function localCategory(stage: string, message: string): FailureCategory {
  const first = textCategory(message);
  if (first === 'out_of_memory' || first === 'unsupported_media') return first;
  const text = message.toLowerCase();
  if (/worker process could not start|invalid handshake|incompatible worker handshake/.test(text)) return 'worker_start';
  if (/worker protocol timed out/.test(text)) return 'timeout';
  if (/stdout closed|stdin (?:write|flush) failed|std(?:in|out) unavailable/.test(text)) return 'worker_stopped';
  if (/worker returned an error/.test(text)) return stage === 'load' ? 'model_load' : 'worker_error';
  if (/worker was built for another model version/.test(text)) return 'model_unavailable';
  if (/worker protocol failed|unknown worker session|invalid session id/.test(text)) return 'worker_protocol';
  if (/prepared wav|\(os error \d+\)/.test(text)) return 'audio_prep';
  if (stage === 'open') return 'model_unavailable';
  if (stage === 'load') return 'model_load';
  return first;
}

/** Walks the failure and its causes; the first that names a category gives it. */
export function failureCategory(error: unknown): FailureCategory {
  const seen = new Set<unknown>();
  const messages: string[] = [];
  for (let at: unknown = error; at !== undefined && at !== null && !seen.has(at); at = (at as { cause?: unknown }).cause) {
    seen.add(at);
    const f = fieldsOf(at);
    if (f.name === 'aborterror' || f.kind === 'cancelled' || f.kind === 'canceled') return 'cancelled';
    if (f.kind === 'checkpoint') return 'checkpoint';
    if (f.name === 'timeouterror' || f.kind === 'timeout' || f.code.includes('timeout') || f.status === 408 || f.status === 504) return 'timeout';
    if (f.status === 429 || f.kind === 'rate_limit' || f.code === 'rate_limit') return 'rate_limit';
    if (f.status === 401 || f.status === 403 || f.kind === 'authentication' || f.code.includes('auth')) return 'auth';
    if (f.status === 402 || f.kind === 'credits') return 'credits';
    if (f.kind === 'server' || f.kind === 'server_error' || (f.status !== undefined && f.status >= 500)) return 'server_error';
    if (f.code.includes('out_of_memory') || f.code.includes('outofmemory') || f.code === 'enomem') return 'out_of_memory';
    if (f.kind === 'unsupported_media' || /^unsupported_(audio|video|media|codec|format)/.test(f.code)) return 'unsupported_media';
    if (f.kind === 'network' || ['econnreset', 'enotfound', 'eai_again'].includes(f.code)) return 'network';
    if (f.kind === 'request' || (f.status !== undefined && f.status >= 400 && f.status <= 499)) return 'request_error';
    if (f.kind === 'response') return 'invalid_response';
    if (f.stage === 'open' || f.stage === 'load' || f.stage === 'chunk') return localCategory(f.stage, f.message);
    if (f.message !== '') messages.push(f.message);
    if (typeof at !== 'object') break;
  }
  for (const message of messages) {
    const category = textCategory(message);
    if (category !== 'unknown') return category;
  }
  return 'unknown';
}
