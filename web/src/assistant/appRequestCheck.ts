// The check of an application-level request (bridge key "_app"): the envelope, then each
// command's arguments. A request that passes is cleaned down to what its command reads.

import { safeText } from '../project/model/values';
import { REQUEST_ID } from './bridgeFiles';
import type { RequestCheck } from './bridgeLoop';

export interface AppRequest {
  version: 1;
  requestId: string;
  command: string;
  [argument: string]: unknown;
}

const ID = /^[a-zA-Z0-9_-]{1,80}$/;
const PROJECT_ID_REQUIRED = 'projectId is required (from list_projects).';
const FOLDER_ID_REQUIRED = 'folderId is required (from list_project_folders).';
const NAME_EMPTY = 'name must not be empty.';

export const TRANSCRIPTION_METHODS = ['local', 'gemini', 'scribe', 'mai'] as const;

const NO_ARGUMENTS = new Set([
  'app_status',
  'close_project',
  'files_transcription_status',
  'list_project_folders',
  'get_app_settings',
  'open_recorder',
  'open_voiceover',
  'local_model_status',
  'download_local_model',
  'cancel_local_model_download',
  'project_package_status',
  'cancel_project_package',
]);

const SETTING_KEYS = [
  'theme',
  'locale',
  'detachVideoAudio',
  'playheadSnapToClips',
  'transcriptionMethod',
  'minimizeToTray',
  'usageStatsEnabled',
  'projectDefaults',
  'frameExport',
  'cameraOnlyRecording',
  'keyboardShortcut',
  'resetKeyboardShortcuts',
  'resetAllSettings',
];

const ACTIONS: Record<string, { actions: readonly string[]; refusal: string }> = {
  recorder_control: {
    actions: [
      'status', 'start', 'stop', 'cancel', 'pause', 'resume', 'set_mode', 'set_settings', 'set_toolbar_mode',
      'open_settings', 'close_settings', 'reset_settings', 'set_main_hidden', 'close_toolbar', 'toggle_drawing',
      'clear_drawings', 'set_drawing_color', 'add_draw_stroke',
    ],
    refusal: 'Unsupported recorder action.',
  },
  camera_record_control: {
    actions: ['open', 'status', 'start', 'stop', 'cancel', 'close', 'set_settings'],
    refusal: 'Unsupported camera-only recorder action.',
  },
  voiceover_control: {
    actions: ['status', 'start', 'stop', 'cancel', 'pause', 'resume', 'set_settings'],
    refusal: 'Unsupported voiceover action.',
  },
};

const WINDOW_ACTIONS = [
  'status', 'minimize', 'maximize', 'restore', 'toggle_maximize', 'set_fullscreen', 'close_window', 'quit_app',
  'open_settings', 'open_mcp', 'open_shortcuts', 'open_whats_new', 'open_help_link', 'close_dialogs',
];
const SETTINGS_SECTIONS = ['general', 'editing', 'canvas', 'transcription', 'frames', 'about', 'contact'];
const HELP_TARGETS = ['website', 'community', 'youtube', 'x'];

/** "/", a drive letter with a colon and a slash or backslash, or two backslashes. */
export const isAbsolutePath = (value: unknown): value is string =>
  typeof value === 'string' && (value.startsWith('/') || /^[a-zA-Z]:[\\/]/.test(value) || value.startsWith('\\\\'));

const isId = (value: unknown): value is string => typeof value === 'string' && ID.test(value);
const text = (value: unknown) => (typeof value === 'string' ? value.trim() : undefined);
/** A name as project and folder names are kept: control characters (a NUL, a newline) removed, trimmed. */
const nameText = (value: unknown) => (typeof value === 'string' ? safeText(value, value.length).trim() : undefined);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

class Refusal extends Error {}
const refuse = (sentence: string): never => {
  throw new Refusal(sentence);
};

function cleanFiles(value: unknown): unknown[] {
  const refusal = 'files must list 1 to 300 probed video files.';
  if (!Array.isArray(value) || value.length < 1 || value.length > 300) refuse(refusal);
  return (value as unknown[]).map((item) => {
    const f = item as Record<string, unknown> | null;
    if (
      !f ||
      typeof f !== 'object' ||
      typeof f.file !== 'string' ||
      !f.file ||
      typeof f.path !== 'string' ||
      !f.path ||
      !finite(f.sizeBytes) ||
      f.sizeBytes < 0 ||
      !finite(f.durationSec) ||
      f.durationSec <= 0
    )
      refuse(refusal);
    const ok = f as { file: string; path: string; sizeBytes: number; durationSec: number; hasAudio?: unknown };
    return { file: ok.file, path: ok.path, sizeBytes: ok.sizeBytes, durationSec: ok.durationSec, hasAudio: ok.hasAudio === true };
  });
}

function windowArguments(raw: Record<string, unknown>): Record<string, unknown> {
  const action = raw.action;
  if (typeof action !== 'string' || !WINDOW_ACTIONS.includes(action)) refuse('Unsupported app window action.');
  const kept: Record<string, unknown> = { action };
  if (raw.section !== undefined) {
    if (action !== 'open_settings' || typeof raw.section !== 'string' || !SETTINGS_SECTIONS.includes(raw.section))
      refuse('section is supported only for open_settings and must be a Settings section.');
    kept.section = raw.section;
  }
  if ((action === 'set_fullscreen') !== (typeof raw.enabled === 'boolean') || (action !== 'set_fullscreen' && raw.enabled !== undefined))
    refuse('enabled is required only for set_fullscreen.');
  if (raw.enabled !== undefined) kept.enabled = raw.enabled;
  const helpTarget = typeof raw.target === 'string' && HELP_TARGETS.includes(raw.target);
  if ((action === 'open_help_link') !== helpTarget || (action !== 'open_help_link' && raw.target !== undefined))
    refuse('target is required only for open_help_link and must be a supported help link.');
  if (raw.target !== undefined) kept.target = raw.target;
  return kept;
}

function commandArguments(command: string, raw: Record<string, unknown>): Record<string, unknown> {
  if (NO_ARGUMENTS.has(command)) return {};
  const projectId = () => (isId(raw.projectId) ? raw.projectId : refuse(PROJECT_ID_REQUIRED));
  const name = () => nameText(raw.name) || refuse(NAME_EMPTY);
  const action = ACTIONS[command];
  if (action) {
    if (typeof raw.action !== 'string' || !action.actions.includes(raw.action)) refuse(action.refusal);
    return raw.value === undefined ? { action: raw.action } : { action: raw.action, value: raw.value };
  }
  switch (command) {
    case 'open_project':
      return raw.build === true ? { projectId: projectId(), build: true } : { projectId: projectId() };
    case 'duplicate_project':
    case 'delete_project':
      return { projectId: projectId() };
    case 'rename_project':
      return { projectId: projectId(), name: name() };
    case 'create_project': {
      const given = nameText(raw.name);
      return given ? { name: given } : {};
    }
    case 'set_transcription_method':
      if (!(TRANSCRIPTION_METHODS as readonly unknown[]).includes(raw.method))
        refuse(`method must be one of ${TRANSCRIPTION_METHODS.join(', ')}.`);
      return { method: raw.method };
    case 'transcribe_files':
      return { runId: isId(raw.runId) ? raw.runId : refuse('runId is required.'), files: cleanFiles(raw.files) };
    case 'create_project_folder':
      return { name: name() };
    case 'rename_project_folder':
      return { folderId: isId(raw.folderId) ? raw.folderId : refuse(FOLDER_ID_REQUIRED), name: name() };
    case 'delete_project_folder':
      return { folderId: isId(raw.folderId) ? raw.folderId : refuse(FOLDER_ID_REQUIRED) };
    case 'assign_projects_to_folder': {
      const ids = raw.projectIds;
      if (!Array.isArray(ids) || ids.length < 1 || ids.length > 300 || !ids.every(isId))
        refuse('projectIds must contain 1 to 300 project ids.');
      if (raw.folderId !== null && !isId(raw.folderId))
        refuse('folderId must be a folder id or null to remove projects from folders.');
      return { projectIds: [...new Set(ids as string[])], folderId: raw.folderId };
    }
    case 'set_app_setting':
      if (typeof raw.key !== 'string' || !SETTING_KEYS.includes(raw.key)) refuse('Unsupported app setting key.');
      if (!('value' in raw) || raw.value === undefined) refuse('value is required.');
      return { key: raw.key, value: raw.value };
    case 'app_update_control':
      if (raw.action !== 'status' && raw.action !== 'check' && raw.action !== 'install')
        refuse('App update action must be status, check or install.');
      return { action: raw.action };
    case 'app_window_control':
      return windowArguments(raw);
    case 'import_project_package':
      return { path: isAbsolutePath(raw.path) ? raw.path : refuse('path must be an absolute .lumenquill package path.') };
    case 'export_project_package': {
      const id = projectId();
      if (!isAbsolutePath(raw.path)) refuse('path must be an absolute destination path.');
      if (raw.kind !== 'complete' && raw.kind !== 'project-only') refuse('kind must be complete or project-only.');
      return { projectId: id, path: raw.path, kind: raw.kind };
    }
    default:
      return refuse(`Unknown command ${command}. Update Lumenquill.`);
  }
}

export function checkAppRequest(raw: unknown): RequestCheck<AppRequest> {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return { ok: false, error: 'Invalid app request.' };
  const fields = raw as Record<string, unknown>;
  const requestId = typeof fields.requestId === 'string' && REQUEST_ID.test(fields.requestId) ? fields.requestId : undefined;
  if (fields.version !== 1 || requestId === undefined)
    return { ok: false, error: 'Unsupported app request format.', ...(requestId ? { requestId } : {}) };
  const command = String(fields.command);
  try {
    return { ok: true, request: { version: 1, requestId, command, ...commandArguments(command, fields) } };
  } catch (error) {
    if (error instanceof Refusal) return { ok: false, error: error.message, requestId };
    throw error;
  }
}
