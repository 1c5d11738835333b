// The assistant's view of the application's preferences: what get_app_settings reads and what
// set_app_setting may change, each value checked before anything is saved. Service keys and other
// credentials are never read here.

import { invoke, isDesktop } from '../core';
import { LANGUAGES, LANGUAGE_CODES } from '../prefs/languages';
import { getLanguagePreference, setLanguagePreference } from '../i18n/localization';
import {
  canvasDefaultsPrefs,
  frameFolderPrefs,
  frameFormatPrefs,
  playheadPrefs,
  timelineInsertPrefs,
} from '../prefs/preferences';
import { loadCameraRecordPrefs, saveCameraRecordPrefsPatch, validateCameraRecordPrefsPatch } from '../recording/camera/cameraRecordPrefs';
import { loadRecorderPrefs, recordingLogStore } from '../recording/recorderPrefs';
import { RecordingBusyError, resetAllSettings } from '../shell/settings/resetAllSettings';
import { getMinimizeToTray, setMinimizeToTray } from '../shell/minimizeToTray';
import { setUsageStatsEnabled } from '../shell/usage';
import { parseBinding, type Binding } from '../shell/shortcuts/binding';
import { SHORTCUT_BY_ID, SHORTCUT_ENTRIES } from '../shell/shortcuts/entries';
import {
  isRebindable,
  resetAllShortcuts,
  resetShortcut,
  setShortcut,
  shortcutConflicts,
  shortcutKeys,
} from '../shell/shortcuts/shortcutMap';
import { getAppearance, setAppearance } from '../theme/appearance';
import { getLocalEngineStatus } from '../transcription/localTranscription';
import { readTranscriptionProvider, saveTranscriptionProvider, type ProviderId } from '../transcription/methods';
import { isAbsolutePath, TRANSCRIPTION_METHODS } from './appRequestCheck';
import type { BridgeReply } from './bridgeLoop';
import { updateSummary } from './appUpdateCommands';

const RESET_DONE =
  'Restored every app and recording setting to its fresh-install default. Projects, folders, text styles, fonts and models are kept; saved API keys were removed.';
const MAX_SIDE = 16384;

class SettingRefusal extends Error {}
const refuse = (sentence: string): never => {
  throw new SettingRefusal(sentence);
};

const bool = (key: string, value: unknown): boolean =>
  typeof value === 'boolean' ? value : refuse(`${key} must be a boolean.`);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function evenSide(field: string, value: unknown): number {
  if (typeof value !== 'number' || !Number.isInteger(value) || value % 2 !== 0 || value < 2 || value > MAX_SIDE)
    refuse(`${field} must be an even integer from 2 to ${MAX_SIDE}.`);
  return value as number;
}

function projectDefaults(value: unknown) {
  if (!isRecord(value)) return refuse('projectDefaults must be an object with width, height and fps.');
  if (Object.keys(value).some((k) => !['width', 'height', 'fps'].includes(k)))
    refuse('projectDefaults must contain only width, height and fps.');
  if (!('width' in value) || !('height' in value) || !('fps' in value))
    refuse('projectDefaults must be an object with width, height and fps.');
  const width = evenSide('width', value.width);
  const height = evenSide('height', value.height);
  const fps = value.fps;
  if (typeof fps !== 'number' || !Number.isFinite(fps) || fps < 1 || fps > 480) refuse('fps must be a finite number from 1 to 480.');
  return { width, height, fps: fps as number };
}

function frameExport(value: unknown): { format: 'png' | 'jpg'; folder: string | null } {
  if (!isRecord(value) || Object.keys(value).sort().join() !== 'folder,format') refuse('frameExport must be {format, folder}.');
  const { format, folder } = value as Record<string, unknown>;
  if ((format !== 'png' && format !== 'jpg') || (folder !== null && !isAbsolutePath(folder)))
    refuse('frameExport requires format png or jpg and an absolute folder path or null.');
  return { format: format as 'png' | 'jpg', folder: folder as string | null };
}

function keyboardShortcut(value: unknown): { commandId: string; bindings: Binding[] } {
  if (!isRecord(value) || typeof value.commandId !== 'string' || !('bindings' in value))
    refuse('keyboardShortcut must be {commandId, bindings}.');
  const { commandId, bindings } = value as { commandId: string; bindings: unknown };
  if (!isRebindable(commandId)) refuse('Unknown keyboard command id. Read keyboardShortcuts from get_app_settings.');
  if (!Array.isArray(bindings) || bindings.length > 4 || !bindings.every((b) => typeof b === 'string'))
    refuse('bindings must be up to four shortcut strings.');
  const parsed = (bindings as string[]).map(parseBinding);
  if (parsed.some((b) => b === null)) refuse('A shortcut string could not be parsed.');
  const clashes = shortcutConflicts(commandId, parsed as Binding[]);
  if (clashes.length > 0)
    refuse(`Shortcut conflicts with: ${clashes.map((id) => SHORTCUT_BY_ID.get(id)?.action ?? id).join(', ')}.`);
  return { commandId, bindings: parsed as Binding[] };
}

/** Checks the value of `key` and saves it; the refusal sentence when the value does not fit. */
export async function setAppSetting(key: string, value: unknown): Promise<BridgeReply> {
  try {
    return { ok: true, message: await applySetting(key, value) };
  } catch (error) {
    if (error instanceof SettingRefusal) return { ok: false, message: error.message };
    throw error;
  }
}

async function applySetting(key: string, value: unknown): Promise<string> {
  const updated = `Updated ${key}.`;
  switch (key) {
    case 'theme':
      if (value !== 'light' && value !== 'dark' && value !== 'system') refuse('theme must be light, dark, or system.');
      setAppearance(value as 'light' | 'dark' | 'system');
      return updated;
    case 'locale':
      if (value !== 'system' && !(LANGUAGE_CODES as readonly unknown[]).includes(value))
        refuse('locale must be a supported language code or system.');
      await setLanguagePreference(value as string);
      return updated;
    case 'detachVideoAudio':
      timelineInsertPrefs.save({ detachVideoAudio: bool(key, value) });
      return updated;
    case 'playheadSnapToClips':
      playheadPrefs.save({ snapToClips: bool(key, value) });
      return updated;
    case 'transcriptionMethod':
      if (!(TRANSCRIPTION_METHODS as readonly unknown[]).includes(value))
        refuse('transcriptionMethod must be local, gemini, scribe, or mai.');
      saveTranscriptionProvider(value as ProviderId);
      return updated;
    case 'minimizeToTray':
      await setMinimizeToTray(bool(key, value));
      return updated;
    case 'usageStatsEnabled':
      await setUsageStatsEnabled(bool(key, value));
      return updated;
    case 'projectDefaults':
      canvasDefaultsPrefs.save(projectDefaults(value));
      return updated;
    case 'frameExport': {
      const { format, folder } = frameExport(value);
      frameFormatPrefs.save(format);
      frameFolderPrefs.save(folder ?? '');
      return updated;
    }
    case 'keyboardShortcut': {
      const { commandId, bindings } = keyboardShortcut(value);
      setShortcut(commandId, bindings);
      return updated;
    }
    case 'resetKeyboardShortcuts':
      if (value === 'all') resetAllShortcuts();
      else if (typeof value === 'string' && isRebindable(value)) resetShortcut(value);
      else refuse('resetKeyboardShortcuts must be a command id from get_app_settings or "all".');
      return updated;
    case 'resetAllSettings':
      if (value !== true) refuse('resetAllSettings takes true.');
      try {
        await resetAllSettings();
      } catch (error) {
        if (error instanceof RecordingBusyError) refuse('Close the recorder and finish any recording before resetting settings.');
        throw error;
      }
      return RESET_DONE;
    case 'cameraOnlyRecording': {
      const patch = validateCameraRecordPrefsPatch(value);
      if (typeof patch === 'string') return refuse(patch);
      saveCameraRecordPrefsPatch(patch);
      return updated;
    }
    default:
      return refuse('Unsupported app setting key.');
  }
}

const settled = async <T>(read: () => Promise<T>, fallback: T): Promise<T> => {
  try {
    return await read();
  } catch (error) {
    console.debug('[agent] settings read failed', error);
    return fallback;
  }
};

/** The non-secret preferences. */
export async function readAppSettings(): Promise<Record<string, unknown>> {
  const desktop = isDesktop();
  const frameFolder = frameFolderPrefs.load();
  const [minimizeToTray, usageStats, localModelStatus] = await Promise.all([
    desktop ? settled(getMinimizeToTray, false) : false,
    desktop ? settled(() => invoke<{ enabled: boolean }>('usage_stats_settings'), null) : null,
    settled(getLocalEngineStatus, null),
  ]);
  return {
    theme: getAppearance(),
    locale: getLanguagePreference(),
    transcriptionMethod: readTranscriptionProvider(),
    supportedLocales: LANGUAGES.map((l) => ({ code: l.code, name: l.name })),
    detachVideoAudio: timelineInsertPrefs.load().detachVideoAudio,
    playheadSnapToClips: playheadPrefs.load().snapToClips,
    recorder: loadRecorderPrefs(),
    cameraOnlyRecording: loadCameraRecordPrefs(),
    recentRecordings: recordingLogStore.load(),
    update: updateSummary(),
    frameExport: { format: frameFormatPrefs.load(), folder: frameFolder || null },
    localModelStatus,
    minimizeToTray,
    usageStats: usageStats === null ? null : { enabled: usageStats.enabled === true },
    projectDefaults: canvasDefaultsPrefs.load(),
    keyboardShortcuts: SHORTCUT_ENTRIES.filter((entry) => isRebindable(entry.id)).map((entry) => ({
      commandId: entry.id,
      title: entry.action,
      bindings: shortcutKeys(entry.id).map(({ mod, alt, shift, key }) => ({ mod, alt, shift, key })),
    })),
  };
}
