// One prepared audio file to timed words: the file is cut into chunks at silences, each chunk goes
// to the chosen service (with retries and back-off), finished chunks are saved so an interrupted
// run can reuse them, and the chunk results are stitched into one list.
//
//   const plan = chunkPlanFor('local');
//   const result = await transcribeMedia(runner, chunkTranscriberFor('local', '', signal, lease.sessionId), media, {
//     ...plan, signal, silences, report,
//   });

import { buildSegments, type TranscriptSegment } from '../project/model/transcript';
import { abortError, isAbortError, type FfmpegRunner } from '../media/ffmpegRunner';
import { audioExtractArgs } from './audioExtract';
import {
  DEFAULT_CHUNKING,
  DEFAULT_TRANSCRIBE_RETRY,
  MAX_TRANSCRIBE_ATTEMPTS,
  planChunks,
  silenceShare,
  type ChunkCodec,
  type ChunkParameters,
  type ChunkSource,
  type RetryOptions,
  type TimeRange,
} from './chunkPlan';
import { classifyFailure, type FailureClass } from './failure';
import {
  deduplicateContextWords,
  isSavedChunk,
  mergeChunkResults,
  validateLocalWords,
  type ChunkResult,
  type MergeWarning,
  type TranscribedWord,
} from './stitch';

export const TRANSCRIPTION_CANCELED = 'Transcription canceled';

export interface PartialTranscript {
  words: TranscribedWord[];
  covered: TimeRange[];
  completedChunks: number;
  totalChunks: number;
}

export class TranscribeError extends Error {
  readonly chunkIndex?: number;
  readonly partial?: PartialTranscript;

  constructor(message: string, details: { chunkIndex?: number; partial?: PartialTranscript; cause?: unknown } = {}) {
    super(message, details.cause === undefined ? undefined : { cause: details.cause });
    this.name = 'TranscribeError';
    if (details.chunkIndex !== undefined) this.chunkIndex = details.chunkIndex;
    if (details.partial !== undefined) this.partial = details.partial;
  }
}

export interface MediaToTranscribe {
  /** Names the run's scratch files and becomes the transcript's source id. */
  sourcePath: string;
  audioPath: string;
  info: { duration: number; hasAudio?: boolean; hasVideo?: boolean };
  silences?: readonly TimeRange[];
}

/** What a saved chunk is saved under: the chunk and the padded span that was transcribed. */
export interface ChunkKey {
  start: number;
  end: number;
  extractedStart: number;
  extractedEnd: number;
}

export interface CheckpointStore {
  /** The saved words of a chunk, or undefined. */
  read(key: ChunkKey): Promise<unknown>;
  write(key: ChunkKey, words: readonly TranscribedWord[]): Promise<void>;
}

export interface ChunkCall {
  index: number;
  total: number;
  signal?: AbortSignal;
  audioPath: string;
  /** Seconds of audio the chunk holds. */
  duration: number;
  /** Only when the service reads the span straight from `audioPath`. */
  span?: TimeRange;
}

/** Words relative to the start of the chunk's audio. `bytes` is empty when the call has a span. */
export type ChunkTranscriber = (bytes: Uint8Array, call: ChunkCall) => Promise<TranscribedWord[]>;

export type TranscriptionDetail =
  | { code: 'transcribing' }
  | { code: 'transcribingPart'; part: number; total: number; concurrency?: number }
  | { code: 'transcribedParts'; completed: number; total: number }
  | { code: 'retryingPart'; part: number; total: number; attempt: number; attempts: number }
  | { code: 'assembling' };

export interface TranscribeProgress {
  stage: 'transcribe';
  fraction: number;
  /** English text for where the code has no translation. */
  detail: string;
  transcriptionDetail: TranscriptionDetail;
}

export interface ChunkFailure extends FailureClass {
  part: number;
  total: number;
  attempt: number;
  retryInMs?: number;
}

export interface RecoveryNote {
  detail: 'reused_chunks' | 'completed_chunks';
  value: number;
}

export interface TranscribeOptions {
  signal?: AbortSignal;
  chunking?: Partial<ChunkParameters>;
  chunkCodec?: ChunkCodec;
  chunkSource?: ChunkSource;
  concurrency?: number;
  retry?: Partial<RetryOptions>;
  contextPadding?: number;
  allowEmpty?: boolean;
  checkpoint?: CheckpointStore;
  runId?: string;
  segmentation?: { maxWords?: number };
  report?: (progress: TranscribeProgress) => void;
  onFailure?: (failure: ChunkFailure) => void;
  onRetry?: (retry: { part: number; total: number; attempt: number }) => void;
  onRecovery?: (note: RecoveryNote) => void;
  onPartial?: (partial: PartialTranscript) => void;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
}

export interface TranscribeResult {
  transcript: { sourceId: string; duration: number; words: TranscribedWord[]; segments: TranscriptSegment[] };
  warnings: MergeWarning[];
  chunkCount: number;
  emptyParts: TimeRange[];
}

export type TranscribeRunner = Pick<FfmpegRunner, 'run' | 'tempPath' | 'readFile' | 'removeFile'>;

const SILENT = 0.8;
const MAX_BACKOFF_MS = 30_000;
const RATE_LIMIT_WAIT_MS = 5000;

const cancelledError = () => abortError(TRANSCRIPTION_CANCELED);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function randomRunId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(6)), (byte) => (byte % 36).toString(36)).join('');
}

function fileStem(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function sleepFor(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(cancelledError());
    const onAbort = () => {
      clearTimeout(timer);
      reject(cancelledError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

/** Calls a listener whose failure must not end the run. */
function tell<T>(listener: ((value: T) => void) | undefined, value: T, failure?: string): void {
  try {
    listener?.(value);
  } catch (error) {
    if (failure) console.warn(failure, error);
  }
}

function joinRanges(ranges: readonly TimeRange[]): TimeRange[] {
  const joined: TimeRange[] = [];
  for (const range of ranges) {
    const last = joined[joined.length - 1];
    if (last && range.start <= last.end) last.end = Math.max(last.end, range.end);
    else joined.push({ ...range });
  }
  return joined;
}

export async function transcribeMedia(
  runner: TranscribeRunner,
  transcribeChunk: ChunkTranscriber,
  media: MediaToTranscribe,
  options: TranscribeOptions = {},
): Promise<TranscribeResult> {
  const duration = media.info.duration;
  const silences = media.silences ?? [];
  const chunks = planChunks(duration, silences, options.chunking ?? DEFAULT_CHUNKING);
  if (chunks.length === 0) {
    throw new TranscribeError(`Cannot transcribe: the media duration (${String(duration)}) is not a usable positive number.`);
  }
  const total = chunks.length;
  const { signal, checkpoint: store, report } = options;
  const codec = options.chunkCodec ?? 'opus';
  const source = options.chunkSource ?? 'extract';
  const allowEmpty = options.allowEmpty === true;
  const stem = fileStem(media.sourcePath);
  const runId = options.runId ?? randomRunId();
  const requested = Number.isFinite(options.concurrency) ? Math.floor(options.concurrency!) : 1;
  const concurrency = Math.min(total, Math.max(1, requested));
  const attemptsGiven = options.retry?.attempts ?? DEFAULT_TRANSCRIBE_RETRY.attempts;
  const attempts = Number.isFinite(attemptsGiven) ? Math.min(MAX_TRANSCRIBE_ATTEMPTS, Math.max(1, Math.floor(attemptsGiven))) : 3;
  const delayGiven = options.retry?.baseDelayMs ?? DEFAULT_TRANSCRIBE_RETRY.baseDelayMs;
  const baseDelay = Number.isFinite(delayGiven) && delayGiven >= 0 ? delayGiven : DEFAULT_TRANSCRIBE_RETRY.baseDelayMs;
  const paddingGiven = options.contextPadding ?? 0;
  const padding = Number.isFinite(paddingGiven) && paddingGiven >= 0 ? paddingGiven : 0;
  const sleep = options.sleep ?? sleepFor;

  const results: Array<ChunkResult | undefined> = new Array(total).fill(undefined);
  const covered: boolean[] = new Array(total).fill(false);
  let completed = 0;

  const cancelled = () => signal?.aborted === true;
  const throwIfCancelled = () => {
    if (cancelled()) throw cancelledError();
  };
  const paddedSpan = (i: number): TimeRange => ({
    start: Math.max(0, chunks[i].start - padding),
    end: Math.min(duration, chunks[i].end + padding),
  });
  const isSilent = (i: number) => silenceShare(chunks[i].start, chunks[i].end, silences) >= SILENT;
  const stitched = (ordered: readonly ChunkResult[]) => (padding > 0 ? deduplicateContextWords(ordered) : [...ordered]);

  const keep = (i: number, words: readonly TranscribedWord[]) => {
    const { start, end } = chunks[i];
    const offset = paddedSpan(i).start;
    const last = i === total - 1;
    const inside = (word: TranscribedWord) => {
      const middle = offset + (word.start + word.end) / 2;
      return middle >= start && (middle < end || (last && middle === end));
    };
    const kept = padding > 0 ? words.filter(inside) : [...words];
    results[i] = { offset, words: kept };
    covered[i] = kept.length > 0 || allowEmpty || isSilent(i);
  };

  const partial = (): PartialTranscript => {
    const indexes = results.flatMap((result, i) => (result && covered[i] ? [i] : []));
    const { words } = mergeChunkResults(stitched(indexes.map((i) => results[i]!)));
    return { words, covered: joinRanges(indexes.map((i) => chunks[i])), completedChunks: completed, totalChunks: total };
  };
  const publishPartial = () => {
    if (!options.onPartial || cancelled()) return;
    tell(options.onPartial, partial(), '[transcribe] partial words listener failed');
  };
  const recovery = (detail: RecoveryNote['detail']) => tell(options.onRecovery, { detail, value: 1 });

  const withRetries = async (i: number, bytes: Uint8Array, call: Omit<ChunkCall, 'index' | 'total' | 'signal'>) => {
    for (let attempt = 1; ; attempt += 1) {
      throwIfCancelled();
      if (attempt > 1) tell(options.onRetry, { part: i + 1, total, attempt });
      try {
        return await transcribeChunk(bytes, { index: i, total, signal, ...call });
      } catch (error) {
        if (isAbortError(error) || cancelled()) throw error;
        if ((error as { emptyTranscript?: unknown } | null)?.emptyTranscript === true && isSilent(i)) return [];
        const failure = classifyFailure(error);
        const retry = failure.retryable && attempt < attempts;
        const wait = Math.max(
          failure.retryAfterMs ?? 0,
          Math.min(MAX_BACKOFF_MS, baseDelay * 2 ** (attempt - 1)),
          failure.kind === 'rate_limit' ? RATE_LIMIT_WAIT_MS : 0,
        );
        tell(options.onFailure, { ...failure, part: i + 1, total, attempt, ...(retry ? { retryInMs: wait } : {}) });
        if (!retry) throw error;
        report?.({
          stage: 'transcribe',
          fraction: completed / total,
          detail:
            total === 1
              ? `Retrying transcription (attempt ${attempt + 1} of ${attempts})`
              : `Retrying part ${i + 1} of ${total} (attempt ${attempt + 1} of ${attempts})`,
          transcriptionDetail: { code: 'retryingPart', part: i + 1, total, attempt: attempt + 1, attempts },
        });
        await sleep(wait, signal);
        throwIfCancelled();
      }
    }
  };

  /** Runs `step`, turning its failure into the sentence of the chunk and the step. */
  const stepOf = async <T>(i: number, what: 'extract' | 'transcribe', step: () => Promise<T>): Promise<T> => {
    try {
      return await step();
    } catch (error) {
      if (isAbortError(error) || cancelled() || error instanceof TranscribeError) throw error;
      const message =
        what === 'extract'
          ? total === 1
            ? `Could not prepare the audio. ${messageOf(error)}`
            : `Could not extract part ${i + 1} of the audio. ${messageOf(error)}`
          : total === 1
            ? `Transcription failed. ${messageOf(error)}`
            : `Transcription failed on part ${i + 1} of ${total}. ${messageOf(error)}`;
      throw new TranscribeError(message, { chunkIndex: i, cause: error });
    }
  };

  const finish = async (i: number, words: readonly TranscribedWord[]) => {
    const span = paddedSpan(i);
    const key: ChunkKey = { start: chunks[i].start, end: chunks[i].end, extractedStart: span.start, extractedEnd: span.end };
    let reported = false;
    if (store && isSavedChunk(words, span.end - span.start) && (words.length > 0 || allowEmpty || isSilent(i))) {
      if (!cancelled()) {
        keep(i, words);
        recovery('completed_chunks');
        reported = true;
      }
      await store.write(key, words);
    }
    throwIfCancelled();
    keep(i, words);
    if (!reported) recovery('completed_chunks');
    completed += 1;
    publishPartial();
  };

  const runChunk = async (i: number) => {
    throwIfCancelled();
    const span = paddedSpan(i);
    const length = span.end - span.start;
    if (store) {
      const saved = await store.read({ start: chunks[i].start, end: chunks[i].end, extractedStart: span.start, extractedEnd: span.end });
      if (saved !== undefined && isSavedChunk(saved, length)) {
        keep(i, saved);
        completed += 1;
        recovery('reused_chunks');
        publishPartial();
        return;
      }
    }
    if (source === 'span') {
      const words = await stepOf(i, 'transcribe', () =>
        withRetries(i, new Uint8Array(0), { audioPath: media.audioPath, duration: length, span }),
      );
      await finish(i, words);
      return;
    }
    const scratch = await runner.tempPath(`${stem}.${runId}.chunk${i}.${codec}`);
    let words: TranscribedWord[];
    try {
      const bytes = await stepOf(i, 'extract', async () => {
        await runner.run(audioExtractArgs(media.audioPath, scratch, { span, codec }), { signal });
        return runner.readFile(scratch);
      });
      words = await stepOf(i, 'transcribe', () => withRetries(i, bytes, { audioPath: scratch, duration: length }));
    } finally {
      await runner.removeFile(scratch).catch((error: unknown) => console.warn('[transcribe] sweep chunk file failed', error));
    }
    await finish(i, words);
  };

  const wholeFile = async () => {
    report?.({ stage: 'transcribe', fraction: 0, detail: 'Transcribing', transcriptionDetail: { code: 'transcribing' } });
    const bytes = await stepOf(0, 'extract', () => runner.readFile(media.audioPath));
    const words = await stepOf(0, 'transcribe', () => withRetries(0, bytes, { audioPath: media.audioPath, duration }));
    throwIfCancelled();
    keep(0, words);
    recovery('completed_chunks');
    completed += 1;
    publishPartial();
  };

  const runInTurn = async () => {
    for (let i = 0; i < total; i += 1) {
      report?.({
        stage: 'transcribe',
        fraction: i / total,
        detail: total === 1 ? 'Transcribing' : `Transcribing part ${i + 1} of ${total}`,
        transcriptionDetail: total === 1 ? { code: 'transcribing' } : { code: 'transcribingPart', part: i + 1, total },
      });
      await runChunk(i);
    }
  };

  const runAtOnce = async () => {
    let next = 0;
    let failure: { error: unknown } | undefined;
    const worker = async () => {
      while (!failure && next < total) {
        const i = next;
        next += 1;
        try {
          report?.({
            stage: 'transcribe',
            fraction: completed / total,
            detail: `Transcribing part ${i + 1} of ${total} (×${concurrency})`,
            transcriptionDetail: { code: 'transcribingPart', part: i + 1, total, concurrency },
          });
          await runChunk(i);
          report?.({
            stage: 'transcribe',
            fraction: completed / total,
            detail: `Transcribed ${completed} of ${total} parts`,
            transcriptionDetail: { code: 'transcribedParts', completed, total },
          });
        } catch (error) {
          failure ??= { error };
        }
      }
    };
    await Promise.all(Array.from({ length: concurrency }, worker));
    if (failure) throw failure.error;
  };

  const assemble = (): TranscribeResult => {
    report?.({ stage: 'transcribe', fraction: 1, detail: 'Assembling transcript', transcriptionDetail: { code: 'assembling' } });
    const ordered = results.map((result, i) => {
      if (!result) throw new TranscribeError(`Missing transcription for part ${i + 1}`, { chunkIndex: i });
      return result;
    });
    const merged = mergeChunkResults(stitched(ordered), { duration, silences });
    if (padding > 0) validateLocalWords(merged.words, duration);
    if (merged.words.length === 0 && !allowEmpty && !covered.every(Boolean)) {
      throw new TranscribeError('No speech was recognized anywhere in this recording. Check that the audio track actually contains speech.');
    }
    const emptyParts = allowEmpty ? [] : chunks.filter((_chunk, i) => ordered[i].words.length === 0 && !isSilent(i));
    const warnings = allowEmpty ? merged.warnings.filter((warning) => warning.kind !== 'empty-chunk') : merged.warnings;
    const maxWords = options.segmentation?.maxWords;
    const segments = buildSegments(merged.words, Number.isFinite(maxWords) ? Math.max(1, Math.floor(maxWords!)) : 60);
    return {
      transcript: { sourceId: media.sourcePath, duration, words: merged.words, segments },
      warnings,
      chunkCount: total,
      emptyParts: emptyParts.map((chunk) => ({ ...chunk })),
    };
  };

  try {
    if (concurrency > 1) await runAtOnce();
    else if (total === 1 && codec === 'opus' && source === 'extract' && !store) await wholeFile();
    else await runInTurn();
    return assemble();
  } catch (error) {
    if (isAbortError(error) || cancelled() || !covered.some(Boolean)) throw error;
    const chunkIndex = error instanceof TranscribeError ? error.chunkIndex : undefined;
    const cause = error instanceof TranscribeError ? error.cause : error;
    throw new TranscribeError(messageOf(error), { chunkIndex, partial: partial(), cause });
  }
}
