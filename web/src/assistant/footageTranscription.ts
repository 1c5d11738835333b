// The one footage transcription the application runs for the tool server (transcribe_files): the
// probed files become sources with one clip each over their whole length (a file with several
// sound streams, one per stream), the project transcription pipeline hears them with the method
// the user chose, and the words and the stretches heard go back per file, in source time. The
// command answers at once; the run is followed with files_transcription_status.

import { i18n } from '../i18n/localization';
import { ffmpegRunner, isAbortError, type FfmpegRunner } from '../media/ffmpegRunner';
import { expandStreamSources } from '../media/mediaSources';
import { parseProbe, probeArgs } from '../media/probe';
import { mergeCoverage, type ProjectWord } from '../project/model/transcript';
import type { ProjectClip } from '../project/model/clips';
import type { ProjectSource } from '../project/model/sources';
import type { SourceInfo } from '../project/model/sourceInfo';
import type { SnackbarApi } from '../ui/snackbar';
import { getLocalEngineStatus } from '../transcription/localTranscription';
import { methodEntry, readTranscriptionProvider, type ProviderId } from '../transcription/methods';
import { complementRanges, transcribedWindows } from '../transcription/projectWords';
import type { TimeRange } from '../transcription/keptTimeline';
import type { DetailCode } from '../transcription/runProjectTranscription';
import { readServiceKey, type KeyProvider } from '../transcription/serviceKeys';
import type { BridgeReply } from './bridgeLoop';

export interface ProbedFile {
  file: string;
  path: string;
  sizeBytes: number;
  durationSec: number;
  hasAudio: boolean;
}

interface FileWords {
  file: string;
  sizeBytes: number;
  words: { text: string; start: number; end: number; speaker?: string }[];
  coverage: [number, number][];
  noAudio?: true;
}

interface FilesTranscriptionRun {
  runId: string | null;
  status: 'idle' | 'running' | 'done' | 'failed';
  fraction: number;
  detail: string;
  transcriptionDetail?: DetailCode;
  files?: FileWords[];
  error?: string;
}

export const ALREADY_RUNNING = 'A footage transcription is already running. Follow it with transcription_status.';
export const LOCAL_MISSING =
  "The local transcription model is not installed. Ask the user to install it from Lumenquill's transcription settings, or to choose another method there.";
const COULD_NOT_START = 'Transcription could not start — please try again.';

let run: FilesTranscriptionRun = { runId: null, status: 'idle', fraction: 0, detail: '' };
let abort: AbortController | null = null;

const seconds = (value: number) => Math.round(value * 1000) / 1000;
const text = (key: string, values?: Record<string, unknown>) => i18n.t(`app:agentJobs.${key}`, values);

export const filesTranscriptionStatus = (): FilesTranscriptionRun => run;

/** The file id ("f<n>") a run source belongs to: its own, or its parent's for a sound stream. */
const fileIdOf = (source: ProjectSource) => source.audioStreamOf ?? source.id;

/**
 * Per file in input order: its words by source start and the merged stretches heard. The words of
 * a file's several sound streams are taken together; a word another stream already gave at the
 * same time (two microphones hearing one voice) is given once.
 */
export function filesOf(
  files: readonly ProbedFile[],
  sources: readonly ProjectSource[],
  words: readonly ProjectWord[],
  covered: readonly { sourceId: string; sourceStart: number; sourceEnd: number }[],
): FileWords[] {
  const owner = new Map(sources.map((s) => [s.id, fileIdOf(s)]));
  const listed: FileWords[] = [];
  files.forEach((file, index) => {
    const id = `f${index + 1}`;
    if (!file.hasAudio) {
      listed.push({ file: file.file, sizeBytes: file.sizeBytes, words: [], coverage: [], noAudio: true });
      return;
    }
    const kept: ProjectWord[] = [];
    for (const word of words.filter((w) => owner.get(w.sourceId) === id).sort((a, b) => a.sourceStart - b.sourceStart)) {
      const heard = kept.some(
        (k) => k.sourceId !== word.sourceId && k.text.toLowerCase() === word.text.toLowerCase() && k.sourceStart < word.sourceEnd && word.sourceStart < k.sourceEnd,
      );
      if (!heard) kept.push(word);
    }
    const own = kept.map((w) => ({ text: w.text, start: seconds(w.sourceStart), end: seconds(w.sourceEnd), ...(w.speaker ? { speaker: w.speaker } : {}) }));
    const ranges = covered.filter((c) => owner.get(c.sourceId) === id).map((c) => ({ ...c, sourceId: id }));
    const coverage = mergeCoverage(ranges).map((c): [number, number] => [seconds(c.sourceStart), seconds(c.sourceEnd)]);
    if (own.length > 0 || coverage.length > 0) listed.push({ file: file.file, sizeBytes: file.sizeBytes, words: own, coverage });
  });
  return listed;
}

/**
 * The run's sources and clips: every file with sound over its whole length, heard from the stream
 * its probe (`probed`, by file; undefined when unread) names, or from each of its sound streams
 * when it has several. A file whose probe could not be read is heard from its first stream.
 */
export function runSourcesOf(files: readonly ProbedFile[], probed: readonly (SourceInfo | undefined)[]): { sources: ProjectSource[]; clips: ProjectClip[] } {
  const sources: ProjectSource[] = [];
  const clips: ProjectClip[] = [];
  files.forEach((file, index) => {
    if (!file.hasAudio || file.durationSec <= 0) return;
    const facts = probed[index];
    const info: SourceInfo = facts?.hasAudio ? { ...facts, duration: file.durationSec } : { duration: file.durationSec, hasVideo: true, hasAudio: true };
    const own: ProjectSource = { id: `f${index + 1}`, sourcePath: file.path, proxyPath: file.path, info };
    const streams = expandStreamSources([own]).slice(1);
    sources.push(own, ...streams);
    for (const source of streams.length > 0 ? streams : [own]) {
      clips.push({ id: source.id, sourceId: source.id, in: 0, out: file.durationSec, transcript: null, mask: null, trimmedGaps: [] });
    }
  });
  return { sources, clips };
}

/** Each file's facts as the run hears it: its sound streams, or undefined where it cannot be read. */
async function probeFiles(runner: FfmpegRunner, files: readonly ProbedFile[], signal: AbortSignal): Promise<(SourceInfo | undefined)[]> {
  const probed: (SourceInfo | undefined)[] = [];
  for (const file of files) {
    if (!file.hasAudio || file.durationSec <= 0) {
      probed.push(undefined);
      continue;
    }
    try {
      probed.push(parseProbe(await runner.probe(probeArgs(file.path), signal)));
    } catch (error) {
      if (isAbortError(error)) throw error;
      console.warn('[footage] could not read the sound streams of', file.path, error);
      probed.push(undefined);
    }
  }
  return probed;
}

async function refusal(method: ProviderId): Promise<string | null> {
  if (method === 'local') return (await getLocalEngineStatus()).state === 'ready' ? null : LOCAL_MISSING;
  const key = ((await readServiceKey(method as KeyProvider)) ?? '').trim();
  return key ? null : `No ${methodEntry(method).vendor} API key is saved. Ask the user to add one in Lumenquill's transcription settings, or choose another method there.`;
}

export async function startFilesTranscription(runId: string, files: readonly ProbedFile[], notices: SnackbarApi): Promise<BridgeReply> {
  if (run.status === 'running') return { ok: false, message: ALREADY_RUNNING };
  const method = readTranscriptionProvider();
  const refused = await refusal(method);
  if (refused) return { ok: false, message: refused };
  const label = methodEntry(method).label;
  const started = `Transcription started with ${label}.`;

  const heardFiles = files.filter((file) => file.hasAudio && file.durationSec > 0).length;
  if (heardFiles === 0) {
    run = { runId, status: 'done', fraction: 1, detail: 'Transcription complete', transcriptionDetail: { code: 'complete' }, files: filesOf(files, [], [], []) };
    return { ok: true, message: started, data: { runId } };
  }

  let pipeline: typeof import('../transcription/projectTranscriptionRun');
  let runner: typeof import('../transcription/runProjectTranscription');
  let keys: Record<string, string | undefined>;
  try {
    [pipeline, runner] = await Promise.all([import('../transcription/projectTranscriptionRun'), import('../transcription/runProjectTranscription')]);
    keys = method === 'local' ? {} : { [method]: await readServiceKey(method as KeyProvider) };
  } catch (error) {
    console.warn('[footage] transcription pipeline failed to load', error);
    notices.show(COULD_NOT_START, { tone: 'error' });
    return { ok: false, message: COULD_NOT_START };
  }

  abort?.abort();
  const signal = (abort = new AbortController()).signal;
  run = { runId, status: 'running', fraction: 0, detail: 'Preparing audio', transcriptionDetail: { code: 'preparingAudio' } };
  // Every report replaces the run record, so the run is known by its id and its abort signal: a
  // newer start aborts this one and gives the record another id.
  const current = () => run.runId === runId && !signal.aborted;
  notices.show(text('footageTranscribing', { count: heardFiles, provider: label }), { tone: 'info' });
  const state = pipeline.newRunState();
  const heard = (ranges?: readonly TimeRange[]) => transcribedWindows(state.built?.segments ?? [], ranges);
  void (async () => {
    const ffmpeg = await ffmpegRunner();
    const { sources, clips } = runSourcesOf(files, await probeFiles(ffmpeg, files, signal));
    await runner.runProjectTranscription(
      {
        provider: method,
        apiKeys: keys,
        prepareLocal: (s) => pipeline.prepareLocalTranscriptionRun(state, s),
        buildAudio: (report, s) => pipeline.buildProjectAudioRun(state, { runner: ffmpeg, clips, sources, provider: method, report, signal: s }),
        transcribe: (_audio, options) =>
          pipeline.transcribeProjectAudioRun(state, { runner: ffmpeg, provider: method, signal: options.signal, report: options.report, onWords: options.onWords }, keys),
        onMissingKey: () => undefined,
        onDone: (words) => {
          const total = state.built?.totalDuration ?? 0;
          const covered = state.emptyParts.length > 0 ? heard(complementRanges(state.emptyParts, total)) : heard();
          run = { ...run, status: 'done', fraction: 1, files: filesOf(files, sources, words, covered) };
          notices.show(text('footageTranscribed', { count: heardFiles }), { tone: 'success' });
        },
        onPartial: (words, covered) => {
          run = { ...run, status: 'failed', files: filesOf(files, sources, words, heard(covered)) };
        },
      },
      signal,
      current,
      {
        setStatus: (status) => {
          if (status === 'failed' && run.status === 'running') run = { ...run, status: 'failed', files: run.files ?? [] };
        },
        setProgress: (progress) => {
          run = { ...run, fraction: progress.fraction, detail: progress.detail, ...(progress.transcriptionDetail ? { transcriptionDetail: progress.transcriptionDetail } : {}) };
        },
        setError: (error) => {
          if (error === null) return;
          run = { ...run, error, detail: 'Transcription failed', transcriptionDetail: { code: 'failed' } };
          notices.show(text('footageFailed', { error }), { tone: 'error' });
        },
        setLiveWords: () => undefined,
      },
    );
    state.built?.disposeAudio().catch(() => undefined);
  })().catch((error: unknown) => {
    if (!current()) return;
    const message = error instanceof Error ? error.message : String(error);
    run = { ...run, status: 'failed', files: [], error: message, detail: 'Transcription failed', transcriptionDetail: { code: 'failed' } };
  });
  return { ok: true, message: started, data: { runId } };
}
