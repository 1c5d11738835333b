// The four steps of a project transcription that the editor runs in order: take a lease on the
// local engine (local method only), build the kept-timeline audio from the edit, transcribe it
// through the pipeline, and install the words into the project as one undoable change.

import type { FfmpegRunner } from '../media/ffmpegRunner';
import { abortError } from '../media/ffmpegRunner';
import type { ProjectClip } from '../project/model/clips';
import type { ProjectSource } from '../project/model/sources';
import type { ProjectTranscript, ProjectWord } from '../project/model/transcript';
import type { AnchoredEntry } from '../project/model/history';
import { ownTranscript } from '../project/model/clipTranscript';
import { recordUsage } from '../shell/usage';
import { chunkPlanFor } from './chunkPlan';
import { chunkTranscriberFor } from './chunkTranscribers';
import {
  buildKeptAudio,
  dedupeRunWindows,
  markSilentWindows,
  placeKeptTimeline,
  type BuiltSegment,
  type RunWindow,
  type TimeRange,
} from './keptTimeline';
import { acquireLocalSession, getLocalEngineStatus, localAbortError, type LocalLease, type LocalProgress } from './localTranscription';
import type { OnlineProviderId, ProviderId, ServiceKeys } from './methods';
import { installChange, transcribedWindows, type TimelineWord } from './projectWords';
import type { BuiltAudio, StepReport } from './runProjectTranscription';
import { chunkFailureEntry, openCheckpointStore, recordTranscriptionDiagnostics, runFailureEntry } from './recovery';
import { classifyFailure } from './failure';
import { mergeWarningText } from './stitch';
import { TranscribeError, transcribeMedia } from './transcribeMedia';
import { PartialTranscriptionError } from './runProjectTranscription';

export const LOCAL_NOT_INSTALLED = 'Local transcription is not installed. Open transcription settings to set it up.';
export const PIPELINE_FAILED_TO_START = 'Transcription could not start — please try again.';

export interface RunState {
  /** `files`: the file each of the project's sources plays, by source id. */
  built?: BuiltAudio & { silences: TimeRange[]; disposeAudio(): Promise<void>; recoveryIdentity: string; files: ReadonlyMap<string, string> };
  emptyParts: TimeRange[];
  lease?: LocalLease;
  onLocalProgress?: (progress: LocalProgress) => void;
  /** Present only for a forced re-transcription, so that saved parts of older runs are not reused. */
  recoveryGeneration?: string;
}

export const newRunState = (recoveryGeneration?: string): RunState =>
  recoveryGeneration !== undefined ? { emptyParts: [], recoveryGeneration } : { emptyParts: [] };

const isLocal = (provider: ProviderId) => provider === 'local';

export async function prepareLocalTranscriptionRun(state: RunState, signal: AbortSignal): Promise<void> {
  const status = await getLocalEngineStatus();
  if (signal.aborted) throw abortError('Cancelled');
  if (status.state !== 'ready') throw new Error(LOCAL_NOT_INSTALLED);
  state.lease = await acquireLocalSession(signal, (progress) => state.onLocalProgress?.(progress));
}

/** The identity of a run's audio: same method, windows, files and generation give the same text. */
export function recoveryIdentity(provider: ProviderId, windows: readonly RunWindow[], sources: readonly ProjectSource[], generation?: string): string {
  const byId = new Map(sources.map((s) => [s.id, s]));
  const seen = new Set<string>();
  const described: Record<string, unknown>[] = [];
  for (const window of windows) {
    if (seen.has(window.sourceId)) continue;
    seen.add(window.sourceId);
    const source = byId.get(window.sourceId);
    if (!source) {
      described.push({ id: window.sourceId });
      continue;
    }
    const entry: Record<string, unknown> = { id: source.id, path: source.sourcePath, duration: source.info.duration };
    if (source.info.sourceVersion !== undefined) entry.version = source.info.sourceVersion;
    if (source.info.sizeBytes !== undefined) entry.size = source.info.sizeBytes;
    if (source.info.audioStreamIndex !== undefined) entry.stream = source.info.audioStreamIndex;
    described.push(entry);
  }
  const identity: Record<string, unknown> = { policy: 'transcription-v2', provider };
  if (generation !== undefined) identity.generation = generation;
  identity.windows = windows;
  identity.sources = described;
  return JSON.stringify(identity);
}

export interface BuildRequest {
  runner: FfmpegRunner;
  clips: readonly ProjectClip[];
  sources: readonly ProjectSource[];
  provider: ProviderId;
  report(report: StepReport): void;
  signal: AbortSignal;
  /** The windows of an incremental run; else every clip that is not a freeze frame. */
  incrementalWindows?: readonly RunWindow[];
}

export async function buildProjectAudioRun(state: RunState, request: BuildRequest): Promise<BuiltAudio> {
  const { runner, signal } = request;
  try {
    if (signal.aborted) throw abortError('Transcription canceled');
    const chosen =
      request.incrementalWindows ??
      request.clips
        .filter((clip) => clip.freezeSec === undefined)
        .map((clip) => ({ clipId: clip.id, sourceId: clip.sourceId, in: clip.in, out: clip.out }));
    const windows = markSilentWindows(dedupeRunWindows(chosen), request.sources);
    const segments = placeKeptTimeline(windows, request.sources);
    const codec = isLocal(request.provider) || request.provider === 'mai' ? 'wav' : 'opus';
    const audio = await buildKeptAudio(runner, segments, {
      codec,
      signal,
      report: (r) => request.report({ fraction: r.fraction, ...(r.detail ? { detail: r.detail } : {}), transcriptionDetail: { code: 'preparingAudio' } }),
    });
    state.built = {
      audioPath: audio.path,
      totalDuration: audio.totalDuration,
      segments: audio.segments,
      silences: audio.silences,
      disposeAudio: () => runner.removeFile(audio.path),
      recoveryIdentity: recoveryIdentity(request.provider, windows, request.sources, state.recoveryGeneration),
      files: new Map(request.sources.map((s) => [s.id, s.sourcePath])),
    };
    if (signal.aborted) await state.built.disposeAudio();
    return state.built;
  } catch (error) {
    if (!signal.aborted) void recordTranscriptionDiagnostics(runFailureEntry(request.provider, 'prepare', classifyFailure(error)));
    state.lease?.release('discard');
    throw error;
  }
}

export interface TranscribeRequest {
  runner: FfmpegRunner;
  provider: ProviderId;
  signal: AbortSignal;
  report(report: StepReport): void;
  onWords?(words: TimelineWord[]): void;
}

const DETAIL_USAGE = ['retry', 'reused_chunks', 'completed_chunks', 'failed_chunks'] as const;

export async function transcribeProjectAudioRun(state: RunState, request: TranscribeRequest, keys: ServiceKeys): Promise<TimelineWord[]> {
  const { provider, signal } = request;
  const built = state.built;
  let succeeded = false;
  const counts: Record<(typeof DETAIL_USAGE)[number], number> = { retry: 0, reused_chunks: 0, completed_chunks: 0, failed_chunks: 0 };
  const failedParts = new Set<number>();
  let fraction = 0;
  try {
    if (!built) throw new Error(PIPELINE_FAILED_TO_START);
    if (isLocal(provider)) {
      const lease = state.lease;
      if (!lease) throw new Error('Local transcription is not set up.');
      state.onLocalProgress = (progress) => {
        request.report({
          fraction,
          detail: progress.detail ?? progress.stage,
          transcriptionDetail: { code: progress.stage === 'loading' ? 'loadingModel' : 'transcribing' },
        });
      };
      request.report({ fraction: 0, detail: 'Loading speech model', transcriptionDetail: { code: 'loadingModel' } });
      await lease.loaded;
    }
    if (!(built.totalDuration > 0)) throw new Error('Built audio has no duration.');
    const plan = chunkPlanFor(provider);
    const concurrency = plan.concurrency ?? (provider === 'mai' ? 3 : built.totalDuration > 1740 ? 2 : 1);
    const key = isLocal(provider) ? '' : (keys[provider as OnlineProviderId] ?? '');
    const checkpoint = await openCheckpointStore(built.recoveryIdentity, plan);
    const result = await transcribeMedia(
      request.runner,
      chunkTranscriberFor(provider, key, signal, state.lease?.sessionId),
      {
        sourcePath: built.audioPath,
        audioPath: built.audioPath,
        info: { duration: built.totalDuration, hasAudio: true, hasVideo: false },
        silences: built.silences,
      },
      {
        ...plan,
        concurrency,
        signal,
        checkpoint,
        onFailure: (failure) => {
          void recordTranscriptionDiagnostics(chunkFailureEntry(provider, failure));
          if (failure.retryInMs === undefined) failedParts.add(failure.part);
        },
        onRetry: () => {
          counts.retry += 1;
        },
        onRecovery: (note) => {
          counts[note.detail] += note.value;
        },
        report: (progress) => {
          fraction = progress.fraction;
          request.report({ fraction: progress.fraction, detail: progress.detail, transcriptionDetail: progress.transcriptionDetail });
        },
        ...(request.onWords
          ? {
              onPartial: (partial: { words: TimelineWord[]; covered: TimeRange[] }) => {
                const first = partial.covered[0];
                if (first && first.start === 0) request.onWords!(partial.words.filter((w) => w.start < first.end));
              },
            }
          : {}),
      },
    );
    for (const warning of result.warnings) console.warn('[transcribe] merge:', mergeWarningText(warning));
    state.emptyParts = result.emptyParts;
    succeeded = !signal.aborted;
    return result.transcript.words.map((w) => {
      const word: TimelineWord = { text: w.text, start: w.start, end: w.end };
      if (typeof w.speaker === 'string') word.speaker = w.speaker;
      return word;
    });
  } catch (error) {
    if (!signal.aborted) void recordTranscriptionDiagnostics(runFailureEntry(provider, 'transcribe', classifyFailure(error)));
    if (error instanceof TranscribeError && error.partial && !signal.aborted) {
      const partial = error.partial;
      throw new PartialTranscriptionError(error.message, partial.words, partial.covered, partial.completedChunks, partial.totalChunks, { cause: error });
    }
    if (signal.aborted && !(error instanceof Error && error.name === 'AbortError')) throw localAbortError();
    throw error;
  } finally {
    counts.failed_chunks = failedParts.size;
    for (const detail of DETAIL_USAGE) {
      if (counts[detail] > 0) recordUsage('transcription_recovery', { item: `transcription:${provider}`, detail, value: counts[detail] });
    }
    state.onLocalProgress = undefined;
    state.lease?.release(succeeded ? 'ok' : 'discard');
    state.lease = undefined;
    await built?.disposeAudio();
  }
}

/** What installing needs of the editor. */
export interface InstallEditor {
  updateAnchored(edit: (tip: AnchoredEntry) => Partial<AnchoredEntry> | null): void;
  showUndoable(text: string): void;
  elapsedSeconds?: number;
}

export interface InstallTexts {
  complete(count: number, builtSeconds: number | undefined, elapsedSeconds: number | undefined): string;
}

/** Puts the words of the run into the project as one undoable change; a final run says so. */
export function installProjectTranscriptionRun(
  state: RunState,
  words: readonly ProjectWord[],
  editor: InstallEditor,
  texts: InstallTexts,
  coveredAudio?: readonly TimeRange[],
  final = coveredAudio === undefined,
): void {
  const segments: BuiltSegment[] = state.built?.segments ?? [];
  const windows = transcribedWindows(segments, coveredAudio);
  const files = state.built?.files;
  const fileOf = (sourceId: string) => files?.get(sourceId);
  editor.updateAnchored((tip) => {
    const change = installChange({ transcript: tip.transcript as ProjectTranscript | null, cuts: tip.cuts, trims: tip.trims, words, windows, fileOf });
    const patch = { transcript: change.transcript, cuts: change.cuts, trims: change.trims };
    if (![...tip.clips, ...tip.liftedClips].some((clip) => clip.transcript)) return patch;
    // A clip that carries words of its own (one pasted from the transcript) has them made again
    // from the new words, as a proofread does: a copy of it pasted later brings the words its
    // stretch holds now, where the ones this run replaced would join the project a second time.
    const ownWords = <C extends ProjectClip>(clips: C[]) =>
      clips.map((clip) => (clip.transcript ? { ...clip, transcript: ownTranscript(clip, change.transcript.words) } : clip));
    return { ...patch, clips: ownWords(tip.clips), liftedClips: ownWords(tip.liftedClips) };
  });
  if (final) editor.showUndoable(texts.complete(words.length, state.built?.totalDuration, editor.elapsedSeconds));
}
