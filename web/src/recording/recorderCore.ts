// The core's screen recorder as the recorder pages reach it: one take at a time, started from a
// checked ffmpeg command line, stopped (kept or discarded), and its life reported as events.

import { listen, type EventCallback, type UnlistenFn } from '../core/event';
import { invoke } from '../core/invoke';

export type RecordingUsageMode = 'audio' | 'screen' | 'camera' | 'voiceover' | 'screen_camera';

/** One take: the encoder's whole argument list (the output path among it, unchanged) and its file. */
export interface StartRequest {
  ffmpegArgs: string[];
  outputPath: string;
  usageMode?: RecordingUsageMode;
  desktopDeviceId?: string;
  micDeviceId?: string;
  audioOnly?: boolean;
}

/** Resolves once the encoder runs; rejects with the sentence of the check or step that refused. */
export const startRecording = (request: StartRequest) => invoke<null>('start_recording', { request });

/** False when no take ran; true once it was discarded, or kept and finished well. */
export const stopRecording = (discard = false) => invoke<boolean>('stop_recording', { discard });

/** Whether a take runs (from its start until it has ended). */
export const recordingStatus = () => invoke<boolean>('recording_status');

export interface RecordingProgress {
  elapsedSec: number | null;
}

export interface RecordingFinished {
  path: string;
  stats: { frames: number; missedFrames: number };
}

export interface RecordingMessage {
  message: string;
}

export interface RecordingUsageAttempt {
  mode: RecordingUsageMode;
  detail: 'started' | 'failed' | 'cancelled' | 'completed';
  value: number;
  reason?: 'startup_error' | 'recorder_error';
}

/** Linear peak levels from 0 to 1; null for a source not measured. */
export interface RecorderLevels {
  desktop: number | null;
  mic: number | null;
}

export interface RecordingWaveform extends RecorderLevels {
  atSec: number;
  desktopRms: number | null;
  micRms: number | null;
}

/** The recorder's events by name, with their payloads. */
export interface RecorderEvents {
  'recording-started': null;
  'recording-progress': RecordingProgress;
  'recording-finished': RecordingFinished;
  'recording-failed': RecordingMessage;
  'recording-discarded': null;
  'recording-usage-attempt': RecordingUsageAttempt;
  'recorder-levels': RecorderLevels;
  'recording-waveform': RecordingWaveform;
  'recording-warning': RecordingMessage;
  'recorder-mic-access': { blocked: boolean };
  'recorder-hotkey': null;
  'recorder-draw-hotkey': null;
  'recorder-clear-hotkey': null;
}

export function listenRecorder<K extends keyof RecorderEvents>(
  event: K,
  handler: EventCallback<RecorderEvents[K]>,
): Promise<UnlistenFn> {
  return listen<RecorderEvents[K]>(event, handler);
}

// ---- capture sources ----------------------------------------------------------------------------

/** One display of "list_displays"; `x11` is the capture input's display and screen (":N.S"). */
export interface DisplayEntry {
  vendorId: number;
  hmonitor: string;
  adapter: number;
  output: number;
  rotation: 0 | 90 | 180 | 270;
  name: string;
  fallbackName?: { kind: 'display'; number: number };
  width: number;
  height: number;
  refreshHz: number;
  x: number;
  y: number;
  primary: boolean;
  x11?: string;
}

export type AccessState = 'allowed' | 'prompt' | 'blocked' | 'systemBlocked' | 'unavailable' | 'unmanaged';

export const listDisplays = () => invoke<DisplayEntry[]>('list_displays');

export const recordingAccess = (microphone: boolean, camera: boolean, request = false) =>
  invoke<{ microphone: AccessState | null; camera: AccessState | null }>('recording_access', {
    microphone,
    camera,
    request,
  });

export const screenBorderAccess = (request: boolean) =>
  invoke<'allowed' | 'blocked' | 'unknown'>('screen_border_access', { request });
