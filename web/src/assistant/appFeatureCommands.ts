// The application requests beyond the projects: settings, updates, the local transcription model,
// project packages, help links and the recorders. Loaded on first use by the application commands. Long jobs
// (the model download, a package transfer) answer at once and report through their status
// commands; their failures never fail the command that started them.

import { i18n } from '../i18n/localization';
import { registerUpdateWorkPending } from '../updater/workPending';
import { buildPackageRequest, exportPackage, importPackage, discardImport, type PackageProgress } from '../project/packages/packages';
import { cancelLocalEngineInstall, getLocalEngineStatus, installLocalEngine } from '../transcription/localTranscription';
import { missingProject, savedOpenProject, type AppCommandContext } from './appCommandContext';
import type { AppRequest } from './appRequestCheck';
import { readAppSettings, setAppSetting } from './appSettingsCommands';
import { appUpdateControl } from './appUpdateCommands';
import { cameraRecordControl, openRecorder, recorderControl } from './recorderCommands';
import { openVoiceover, voiceoverControl } from './voiceoverCommands';
import { filesTranscriptionStatus, startFilesTranscription, type ProbedFile } from './footageTranscription';
import type { BridgeReply } from './bridgeLoop';

const text = (key: string, values?: Record<string, unknown>) => i18n.t(`app:agentJobs.${key}`, values);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

let localModelDownloading = false;

interface PackageJob {
  id: string;
  mode: 'import' | 'export';
  state: 'running' | 'complete' | 'failed' | 'cancelled';
  progress: PackageProgress | null;
  message: string;
  abort: AbortController;
  noticeId: number | null;
}

let packageJob: PackageJob | null = null;

const ANOTHER_PACKAGE_JOB: BridgeReply = {
  ok: false,
  message: 'Another project package operation is running. Check project_package_status.',
};

// A package transfer or the model download started here keeps an update from installing.
registerUpdateWorkPending(() => localModelDownloading || packageJob?.state === 'running');

const jobView = (job: PackageJob) => ({ id: job.id, mode: job.mode, state: job.state, progress: job.progress, message: job.message });

function startPackageJob(
  mode: PackageJob['mode'],
  context: AppCommandContext,
  run: (job: PackageJob) => Promise<string>,
): BridgeReply {
  if (packageJob?.state === 'running') return ANOTHER_PACKAGE_JOB;
  const job: PackageJob = { id: crypto.randomUUID(), mode, state: 'running', progress: null, message: '', abort: new AbortController(), noticeId: null };
  packageJob = job;
  const { notices } = context;
  job.noticeId = notices.show(text(mode === 'export' ? 'packageExporting' : 'packageImporting'), {
    tone: 'info',
    durationMs: 0,
    action: { label: text('cancel'), onClick: () => job.abort.abort() },
  });
  const finish = (state: PackageJob['state'], message: string, notice: string, tone: 'success' | 'error' | 'info') => {
    job.state = state;
    job.message = message;
    if (job.noticeId !== null) notices.dismiss(job.noticeId);
    notices.show(notice, { tone });
  };
  void run(job).then(
    (message) => finish('complete', message, mode === 'export' ? text('packageExported') : message, 'success'),
    (error: unknown) => {
      if (job.abort.signal.aborted) {
        const canceled = text(mode === 'export' ? 'packageExportCanceled' : 'packageImportCanceled');
        finish('cancelled', canceled, canceled, 'info');
      } else {
        const detail = errorText(error);
        finish('failed', detail, text(mode === 'export' ? 'packageExportFailed' : 'packageImportFailed', { error: detail }), 'error');
      }
    },
  );
  const started = mode === 'export' ? 'Project package export started.' : 'Project package import started.';
  return { ok: true, message: `${started} Poll project_package_status for progress.`, data: { jobId: job.id } };
}

async function exportPackageJob(request: AppRequest, context: AppCommandContext): Promise<BridgeReply> {
  const { store } = context;
  const projectId = String(request.projectId);
  if (!(await store.find(projectId))) return missingProject(projectId);
  if (packageJob?.state === 'running') return ANOTHER_PACKAGE_JOB;
  await store.flush();
  const project = await store.find(projectId);
  if (!project) return missingProject(projectId);
  const packageRequest = buildPackageRequest(project, request.kind === 'project-only' ? 'project-only' : 'complete');
  return startPackageJob('export', context, async (job) => {
    // An existing file is never replaced by an assistant's export.
    await exportPackage(packageRequest, String(request.path), job.abort.signal, (progress) => (job.progress = progress), true);
    return '';
  });
}

async function importPackageJob(request: AppRequest, context: AppCommandContext): Promise<BridgeReply> {
  if (packageJob?.state === 'running') return ANOTHER_PACKAGE_JOB;
  await context.store.flush();
  return startPackageJob('import', context, async (job) => {
    const { project, directory } = await importPackage(String(request.path), job.abort.signal, (progress) => (job.progress = progress));
    let imported;
    try {
      if (job.abort.signal.aborted) throw new Error(text('packageImportCanceled'));
      imported = await context.store.importProject(project);
    } catch (error) {
      // Until a saved project holds them, the unpacked files belong to no one.
      await discardImport(directory).catch(() => undefined);
      throw error;
    }
    context.showView('editor');
    return text('packageImported', { name: imported.name });
  });
}

function downloadLocalModel(): BridgeReply {
  if (localModelDownloading)
    return { ok: false, message: 'The local model download is already running. Check local_model_status or cancel it first.' };
  localModelDownloading = true;
  installLocalEngine()
    .catch((error: unknown) => console.warn('[agent] local model download failed', error))
    .finally(() => {
      localModelDownloading = false;
    });
  // The English pack installs from the system's speech model folder (about 38 MB).
  return { ok: true, message: 'Started installing the local model (English only, about 38 MB). Poll local_model_status for progress.' };
}

/** The answer to a request of the features above; null for a command that is not one of them. */
export async function handleAppAgentFeatureRequest(request: AppRequest, context: AppCommandContext): Promise<BridgeReply | null> {
  switch (request.command) {
    case 'transcribe_files':
      return startFilesTranscription(String(request.runId), request.files as ProbedFile[], context.notices);
    case 'files_transcription_status':
      return { ok: true, data: filesTranscriptionStatus() };
    case 'get_app_settings':
      return { ok: true, data: await readAppSettings() };
    case 'set_app_setting':
      return setAppSetting(String(request.key), request.value);
    case 'app_update_control':
      return appUpdateControl(String(request.action), context.notices, () => savedOpenProject(context.store));
    case 'local_model_status':
      return { ok: true, data: { ...(await getLocalEngineStatus()), downloading: localModelDownloading } };
    case 'download_local_model':
      return downloadLocalModel();
    case 'cancel_local_model_download':
      if (!localModelDownloading) return { ok: false, message: 'No local model download is running.' };
      await cancelLocalEngineInstall();
      return { ok: true, message: 'Cancellation requested for the local model download.' };
    case 'export_project_package':
      return exportPackageJob(request, context);
    case 'import_project_package':
      return importPackageJob(request, context);
    case 'project_package_status':
      return { ok: true, data: packageJob ? jobView(packageJob) : { state: 'idle' } };
    case 'cancel_project_package':
      if (packageJob?.state !== 'running') return { ok: false, message: 'No project package operation is running.' };
      packageJob.abort.abort();
      return { ok: true, message: `Cancellation requested for the project package ${packageJob.mode}.` };
    case 'open_recorder':
      return openRecorder();
    case 'recorder_control':
      return recorderControl(String(request.action), request.value);
    case 'camera_record_control':
      return cameraRecordControl(String(request.action), request.value, context.openCameraRecorder);
    case 'open_voiceover':
      return openVoiceover(context);
    case 'voiceover_control':
      return voiceoverControl(String(request.action), request.value, context);
    default:
      return null;
  }
}
