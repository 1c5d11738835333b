// The recording settings card's record: the state the recorder bar sends the card, the actions the
// card sends back, which sections a state offers, and the JSON text by which the bar decides that a
// state is worth sending again (the levels travel apart and never count).

import type { EncoderCheckResult } from '../recording/encoderScan';
import type { RecorderPrefs, RecordingLogEntry } from '../recording/recorderPrefs';
import type { CameraCrop } from '../recording/cameraCrop';
import type { RecordingPipeline } from '../recording/recordingArgs';
import { SETTINGS_SECTIONS, type SettingsSectionId } from '../recorderKit/settingsSections';

export const RECORDER_SETTINGS_LABEL = 'recorder-settings';
export const RECORDER_LABEL = 'recorder';
export const SETTINGS_STATE_EVENT = 'recorder-settings-state';
export const SETTINGS_LEVELS_EVENT = 'recorder-settings-levels';
export const SETTINGS_ACTION_EVENT = 'recorder-settings-action';
export const SETTINGS_CLOSED_EVENT = 'recorder-settings-closed';

export interface DeviceChoice {
  id: string;
  name: string;
  isDefault: boolean;
}

export interface CameraChoice extends DeviceChoice {
  width: number;
  height: number;
  fps: number;
  fallbackName?: { kind: 'camera' };
}

export interface SettingsLevels {
  mic: number | null;
  desktop: number | null;
}

export interface AudioTakeOptions {
  addToTimeline: boolean;
  playTimeline: boolean;
  hearTimeline: boolean;
}

export interface RecorderSettingsState {
  open: boolean;
  section: string;
  prefs: RecorderPrefs;
  busy: boolean;
  webcam: boolean;
  isBoth: boolean;
  showCamera: boolean;
  audioSummary: { key: string; what: string; detail: string }[];
  mics: DeviceChoice[];
  outputs: DeviceChoice[];
  outputReady: boolean;
  cameras: CameraChoice[] | null;
  levels: SettingsLevels;
  showLevels: boolean;
  desktopAudio: boolean;
  defaultFolder: string;
  visibility: { hidden: boolean; pending: boolean; error: string | null };
  pipeline: EncoderCheckResult;
  screenPick?: RecordingPipeline | null;
  cameraPick?: RecordingPipeline | null;
  crossGpuAv1: boolean;
  cameraPreview: { status: string; message?: string | null };
  loadError?: string | null;
  error?: string | null;
  warning?: string | null;
  saved: string[];
  recordingLog: RecordingLogEntry[];
  audioTake?: AudioTakeOptions & { hasTimeline: boolean };
}

export type RecorderSettingsAction =
  | { action: 'ready' }
  | { action: 'prefs'; value: Partial<RecorderPrefs> }
  | { action: 'section'; value: SettingsSectionId }
  | { action: 'close' }
  | { action: 'visibility' }
  | { action: 'recheck' }
  | { action: 'retryCamera' }
  | { action: 'crop'; value: CameraCrop | null }
  | { action: 'size'; value: number | null }
  | { action: 'corners'; value: number | null }
  | { action: 'audioTake'; value: AudioTakeOptions };

/** The fields a bar may leave out of the state it sends, with what the card then shows. */
const STATE_DEFAULTS = {
  audioSummary: [],
  mics: [],
  outputs: [],
  outputReady: false,
  cameras: null,
  showLevels: false,
  desktopAudio: false,
  defaultFolder: '',
  visibility: { hidden: false, pending: false, error: null },
  crossGpuAv1: false,
  cameraPreview: { status: 'waiting' },
  saved: [],
  recordingLog: [],
} satisfies Partial<RecorderSettingsState>;

type Defaulted = keyof typeof STATE_DEFAULTS;

/** The bar's state as the card reads it: the fields left out or sent as null take their defaults. */
export function receivedState(
  payload: Omit<RecorderSettingsState, Defaulted> & { [K in Defaulted]?: RecorderSettingsState[K] | null },
): RecorderSettingsState {
  const state: Record<string, unknown> = { ...payload };
  for (const [key, value] of Object.entries(STATE_DEFAULTS)) state[key] ??= value;
  return state as unknown as RecorderSettingsState;
}

/** Audio only: the capture mode records no picture. */
export const isAudioOnly = (state: Pick<RecorderSettingsState, 'prefs'>) => state.prefs.captureMode === 'none';

export function offeredSections(state: Pick<RecorderSettingsState, 'prefs' | 'showCamera'>): SettingsSectionId[] {
  const audioOnly = isAudioOnly(state);
  return SETTINGS_SECTIONS.filter((id) => {
    if (audioOnly && (id === 'video' || id === 'camera' || id === 'drawing')) return false;
    return id !== 'camera' || state.showCamera;
  });
}

/** The section shown for an id: itself when offered, else the first offered one. */
export function shownSection(state: Pick<RecorderSettingsState, 'prefs' | 'showCamera' | 'section'>): SettingsSectionId {
  const offered = offeredSections(state);
  return offered.includes(state.section as SettingsSectionId) ? (state.section as SettingsSectionId) : offered[0]!;
}

/** The state's JSON text without its levels: what decides whether a state is sent again. */
export function stateText(state: RecorderSettingsState): string {
  const { levels: _levels, ...rest } = state;
  return JSON.stringify(rest);
}

/** Whether computer sound is recorded, as the Timeline group judges it. */
export function computerSoundRecorded(state: Pick<RecorderSettingsState, 'prefs' | 'desktopAudio'>): boolean {
  if (isAudioOnly(state)) return state.prefs.audioSource !== 'microphone';
  return state.desktopAudio;
}

/** The audio fields "Reset to defaults" restores in audio-only mode. */
export const AUDIO_RESET_FIELDS = [
  'mic', 'micDeviceId', 'micLabel', 'micWebDeviceId', 'desktopDeviceId', 'micChannels', 'desktopChannels', 'layout',
  'audioCodec', 'audioBitrate', 'bitDepth', 'sampleRate', 'format', 'folder', 'audioCountdownSeconds', 'audioSource',
  'audioAddToTimeline', 'audioPlayTimeline', 'audioHearTimeline', 'toolbarLayout', 'recordHotkey',
] as const satisfies readonly (keyof RecorderPrefs)[];
