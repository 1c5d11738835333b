// The recorder's inputs as the pages reach them in the core: the loopback inputs a take's command
// line reads, the level monitor, the sound device lists, capture access and the recorder's
// shortcuts.

import { invoke } from '../core/invoke';

/** One camera and one capture format, as the camera list offers it. */
export interface CaptureRequest {
  id: string;
  name: string;
  width: number;
  height: number;
  fps: number;
}

/** The "tcp://127.0.0.1:<port>" inputs of the next take, or null for a stream not asked for. */
export interface PreparedInputs {
  desktop: string | null;
  mic: string | null;
  cameraPreview: string | null;
  cameraInput: string | null;
}

export interface PreparedDualInputs {
  screenDesktop: string | null;
  cameraMic: string | null;
  cameraPreview: string | null;
}

export const prepareRecording = (args: { desktop: boolean; mic: boolean; cameraPreview?: boolean; cameraInput?: CaptureRequest | null }) =>
  invoke<PreparedInputs>('prepare_recording', { ...args });

export const prepareDualRecording = (args: { screenDesktop: boolean; cameraMic: boolean; cameraPreview: boolean }) =>
  invoke<PreparedDualInputs>('prepare_dual_recording', { ...args });

export interface MonitorRequest {
  desktop: boolean;
  mic: boolean;
  desktopDeviceId?: string | null;
  micDeviceId?: string | null;
}

export const startLevelMonitor = (req: MonitorRequest) => invoke<null>('start_level_monitor', { req });
export const stopLevelMonitor = () => invoke<null>('stop_level_monitor');

export interface AudioDeviceEntry {
  id: string;
  name: string;
  isDefault: boolean;
}

export const hasAudioOutput = () => invoke<boolean>('has_audio_output');
export const listAudioDevices = () => invoke<AudioDeviceEntry[]>('list_audio_devices');
export const listOutputDevices = () => invoke<AudioDeviceEntry[]>('list_output_devices');

export const openPrivacySettings = (page: 'microphone' | 'camera' | 'screenBorder') => invoke<null>('open_privacy_settings', { page });

/** A shortcut by its modifiers and the UI Events `code` of its key. */
export interface ShortcutDef {
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  meta?: boolean;
  code?: string;
}

export const setRecorderShortcuts = (shortcuts: { record: ShortcutDef; draw: ShortcutDef; clear: ShortcutDef }) =>
  invoke<null>('set_recorder_shortcuts', { ...shortcuts });
export const recorderHotkeyAvailable = () => invoke<boolean>('recorder_hotkey_available');
export const drawHotkeyAvailable = () => invoke<boolean>('draw_hotkey_available');
export const clearDrawHotkeyAvailable = () => invoke<boolean>('clear_draw_hotkey_available');
