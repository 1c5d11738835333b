// The main window's one export at a time: whether the dialog is open, the running export's progress
// and the last result. A new start cancels a running export and waits for its end; reports of a
// superseded export are dropped. An export belongs to the project the editor showed when it
// started: the dialog and its result go with that project, and another project never reads them.

import { useSyncExternalStore } from 'react';
import { ffmpegForms } from '../../media/ffmpegForms';
import { ffmpegRunner, type SidecarFfmpegRunner } from '../../media/ffmpegRunner';
import { detectEncoderSupport, type EncoderProbeResult } from '../../media/encoderProbe';
import type { ProjectDocument } from '../../project/model/document';
import { ENCODERS, type VideoCodec } from '../render/encoderArgs';
import type { ExportProgress } from './exportSteps';
import type { ExportResult } from './exportPipeline';
import type { ExportSummaryFacts } from './exportSummary';
import { recordExportUsage } from './exportUsage';

export interface ExportSessionState {
  dialogOpen: boolean;
  busy: boolean;
  progress: ExportProgress | null;
  result: ExportResult | null;
  /** The latest export's result, kept when the dialog goes back to its settings. */
  lastResult: ExportResult | null;
  /** What the latest export was started with, for its progress and done views. */
  summary: ExportSummaryFacts | null;
  /** Id of the latest export, to tell its reports from a superseded one's. */
  run: number;
  /** The project the latest export was made from. */
  projectId: string | null;
}

let state: ExportSessionState = { dialogOpen: false, busy: false, progress: null, result: null, lastResult: null, summary: null, run: 0, projectId: null };
/** The project the editor shows, if any. */
let shownProject: string | null = null;
const listeners = new Set<() => void>();
let running: { controller: AbortController; done: Promise<unknown> } | null = null;

function update(change: Partial<ExportSessionState>): void {
  state = { ...state, ...change };
  for (const listener of listeners) listener();
}

export const exportSession = {
  get: (): ExportSessionState => state,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export const useExportSession = () => useSyncExternalStore(exportSession.subscribe, exportSession.get);

export const openExportDialog = () => update({ dialogOpen: true });
/** Closes the dialog; a running export keeps running. */
export const closeExportDialog = () => update({ dialogOpen: false, ...(state.busy ? {} : { result: null }) });
/** Back to the settings after a result. */
export const clearExportResult = () => update({ result: null });

/**
 * The editor shows `projectId` until the returned function is called, as it closes: the dialog
 * closes with its project, and the next project starts with neither that dialog nor its result.
 */
export function showProjectExports(projectId: string): () => void {
  shownProject = projectId;
  return () => {
    if (shownProject === projectId) shownProject = null;
    closeExportDialog();
  };
}

/** The latest export, when it was made from the project the editor shows. */
export const shownProjectExport = (): ExportSessionState | null => (state.projectId !== null && state.projectId === shownProject ? state : null);

const probes = new Map<VideoCodec, Promise<EncoderProbeResult>>();

/**
 * The trial of a codec's encoders on this machine, run once per page and codec; a failed probe is
 * tried again later. Only the codec asked for is tried, so an export never waits behind the trials
 * of codecs it does not use.
 */
function encoderProbe(runner: SidecarFfmpegRunner, codec: VideoCodec): Promise<EncoderProbeResult> {
  let probe = probes.get(codec);
  if (!probe) {
    probe = detectEncoderSupport(runner, new AbortController().signal, { candidates: ENCODERS[codec].encoders });
    probes.set(codec, probe);
    probe.catch(() => probes.delete(codec));
  }
  return probe;
}

const passingEncoders = async (runner: SidecarFfmpegRunner, codec: VideoCodec) => (await encoderProbe(runner, codec)).available;

/** The trial of a codec's encoders, as the export uses it. */
export const exportEncoderProbe = async (codec: VideoCodec): Promise<EncoderProbeResult> => encoderProbe(await ffmpegRunner(), codec);

/** The video encoders of a codec that pass on this computer, as the export uses them. */
export const exportEncoders = async (codec: VideoCodec): Promise<readonly string[]> => (await exportEncoderProbe(codec)).available;

export interface ExportStart {
  document: ProjectDocument;
  folder: string;
  fileName: string;
  summary: ExportSummaryFacts;
}

/** Starts an export of the document; resolves with its result once it ends. */
export async function startExport(start: ExportStart): Promise<ExportResult> {
  if (running) {
    running.controller.abort();
    await running.done.catch(() => undefined);
  }
  const controller = new AbortController();
  const run = state.run + 1;
  const { summary, ...exported } = start;
  update({ busy: true, progress: null, result: null, lastResult: null, summary, run, projectId: shownProject });
  const work = (async () => {
    const [{ runExport }, runner] = await Promise.all([import('./exportPipeline'), ffmpegRunner()]);
    const forms = await ffmpegForms(() => runner.run(['-hide_banner', '-version']));
    return runExport(
      {
        ...exported,
        signal: controller.signal,
        onProgress: (progress) => {
          if (state.run === run) update({ progress });
        },
      },
      { runner, forms, encoders: (codec) => passingEncoders(runner, codec) },
    );
  })().catch((error: unknown): ExportResult => ({ status: 'failed', message: error instanceof Error ? error.message : String(error) }));
  running = { controller, done: work };
  const result = await work;
  if (result.status === 'done') recordExportUsage({ document: start.document, settings: result.settings, durationSec: result.totalDuration });
  if (running?.controller === controller) running = null;
  if (state.run === run) update({ busy: false, result, lastResult: result, progress: result.status === 'done' ? state.progress : null });
  return result;
}

/** Cancels the running export, if any. */
export function cancelExport(): boolean {
  if (!running) return false;
  running.controller.abort();
  return true;
}
