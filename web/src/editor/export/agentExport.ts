// The export commands an assistant sends to the open editor: start an export with settings the
// assistant link has already merged into the project's export settings, follow it, cancel it.
// Each answers {ok, message?, data?}.

import * as fs from '../../core/fs';
import type { ProjectDocument } from '../../project/model/document';
import { errorText } from '../../project/store/files';
import { documentEstimate, documentPresets } from '../render/exportPresets';
import { measuredRates } from './bitrateScans';
import { exportDestination } from './exportPipeline';
import type { AgentEncoderChoice } from './agentExportSettings';
import { saveEncoderChoice } from './exportChoices';
import { cancelExport, exportSession, openExportDialog, shownProjectExport, startExport } from './exportSession';
import { exportSummaryFacts } from './exportSummary';

export interface AgentAnswer {
  ok: boolean;
  message?: string;
  data?: Record<string, unknown>;
}

export const AGENT_EXPORT_BUSY = 'Lumenquill is busy (an export or another operation is running). Retry when it finishes.';
export const AGENT_EXPORT_TAKEN_OVER = 'The user took over Lumenquill before the AI export started.';
export const AGENT_EXPORT_NO_FOLDER = 'Choose a folder to save the export to (pass settings.folder).';
export const AGENT_EXPORT_FOLDER_MISSING = 'The destination folder does not exist.';
export const AGENT_EXPORT_NONE_RUNNING = 'No export is running.';
export const AGENT_EXPORT_CANCELLED = 'Export canceled; the partial file is removed.';
const STARTING_MS = 3000;

let started: { at: number; outputPath: string } | null = null;

export interface AgentExportStart {
  /** The document with the assistant's settings merged into its `output`. */
  document: ProjectDocument;
  overwrite: boolean;
  /** The user has taken over from the assistant. */
  paused: boolean;
  /** The editor is adding media or running another operation. */
  editorBusy: boolean;
  projectName: string;
  /** The encoder the assistant chose for the export's codec; it becomes the user's choice once the export starts. */
  encoder?: AgentEncoderChoice;
  /** Lands the merged settings as the project's own, without an undo step. */
  applyOutput(output: ProjectDocument['output']): void;
}

/** "export": starts the export in the dialog, or says why it cannot. */
export async function startAgentExport(request: AgentExportStart, now = Date.now()): Promise<AgentAnswer> {
  if (exportSession.get().busy || request.editorBusy) return { ok: false, message: AGENT_EXPORT_BUSY };
  const output = request.document.output;
  if (!output.saveFolder) return { ok: false, message: AGENT_EXPORT_NO_FOLDER };
  // Refused here, not by the job: an export that cannot write its file must not be told as started.
  const folder = await fs.stat(output.saveFolder).catch(() => undefined);
  if (folder?.isDirectory !== true) return { ok: false, message: AGENT_EXPORT_FOLDER_MISSING };
  let outputPath: string;
  try {
    outputPath = exportDestination(request.document, output.saveFolder, output.fileName ?? request.projectName).outputPath;
  } catch (error) {
    return { ok: false, message: errorText(error) };
  }
  if (!request.overwrite && (await fs.exists(outputPath).catch(() => false))) {
    return { ok: false, message: `${outputPath} already exists. Pass overwrite: true to replace it, or choose another fileName.` };
  }
  if (request.paused) return { ok: false, message: AGENT_EXPORT_TAKEN_OVER };
  if (request.encoder) saveEncoderChoice(request.encoder.codec, request.encoder.encoder);
  request.applyOutput(output);
  openExportDialog();
  started = { at: now, outputPath };
  const measured = measuredRates(request.document);
  const presets = documentPresets(request.document, measured ? { measured } : {});
  const fileName = output.fileName ?? request.projectName;
  const summary = exportSummaryFacts({ document: request.document, presets, folder: output.saveFolder, fileName, ...(request.encoder?.encoder ? { encoder: request.encoder.encoder } : {}) });
  void startExport({ document: request.document, folder: output.saveFolder, fileName, summary });
  const estimatedBytes = documentEstimate(presets, request.document)?.bytes;
  const data: Record<string, unknown> = { outputPath };
  if (estimatedBytes !== undefined) data.estimatedBytes = Math.round(estimatedBytes);
  return { ok: true, message: `Export started: ${outputPath}. Follow it with export_status.`, data };
}

const IDLE: AgentAnswer = { ok: true, data: { status: 'idle' } };

const round = (value: number | undefined, digits: number) => (value === undefined ? undefined : Number(value.toFixed(digits)));

/** "export_status": where the open project's latest export stands. */
export function agentExportStatus(now = Date.now()): AgentAnswer {
  const session = shownProjectExport();
  if (!session) return IDLE;
  if (session.busy) {
    const progress = session.progress;
    if (started && now - started.at < STARTING_MS && !(progress && progress.fraction > 0)) {
      return { ok: true, data: { status: 'starting', outputPath: started.outputPath } };
    }
    return {
      ok: true,
      data: {
        status: 'rendering',
        fraction: round(progress?.fraction ?? 0, 3),
        stage: progress?.detail ?? 'Preparing export',
        processedSec: round(progress?.processedSec, 1),
        totalSec: round(progress?.totalSec, 1),
        speed: round(progress?.speed, 2),
      },
    };
  }
  const result = session.lastResult;
  if (result?.status === 'done') {
    return {
      ok: true,
      data: {
        status: 'done',
        outputPath: result.outputPath,
        bytes: result.bytes,
        durationSec: round(result.totalDuration, 1),
        replacedExisting: result.replacedExisting,
        settings: { kind: result.settings.kind, container: result.settings.container },
      },
    };
  }
  if (result?.status === 'failed') return { ok: true, data: { status: 'failed', error: result.message } };
  if (result?.status === 'cancelled') return { ok: true, data: { status: 'cancelled' } };
  return IDLE;
}

/** "cancel_export". */
export function agentCancelExport(): AgentAnswer {
  return cancelExport() ? { ok: true, message: AGENT_EXPORT_CANCELLED } : { ok: false, message: AGENT_EXPORT_NONE_RUNNING };
}
