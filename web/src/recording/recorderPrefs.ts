// The recorder's settings: one record in browser storage shared by every recorder window, repaired
// on every read so that any stored value (older, hand-edited, or a change from an assistant)
// becomes a complete, valid record; the checks of a change that comes from outside the pages; and
// the small helpers that turn settings into sizes, modes and the take's sound encoding.

import { createFlagStore, createPrefsStore } from '../prefs/createPrefsStore';
import { notifyStoredChange } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import { type CameraCrop, type CameraShape, DEFAULT_CAMERA_CROP, normaliseCameraCrop } from './cameraCrop';
import {
  type AudioCodec,
  type RecordingAudioEncoding,
  type RecordingFormat,
  containerHoldsAudio,
  nearestBitrate,
} from './recordingArgs';

export interface RecorderHotkey {
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  meta?: true;
  code: string;
}

export type CaptureMode = 'screen' | 'webcam' | 'both' | 'none';

export interface RecorderPrefs {
  captureMode: CaptureMode;
  screenCountdownSeconds: number;
  audioCountdownSeconds: number;
  audioSource: 'microphone' | 'computer' | 'both';
  audioAddToTimeline: boolean;
  audioPlayTimeline: boolean;
  audioHearTimeline: boolean;
  cameraDeviceId: string | null;
  display: string | null;
  desktopAudio: boolean;
  mic: boolean;
  micDeviceId: string | null;
  micLabel: string | null;
  micWebDeviceId: string | null;
  desktopDeviceId: string | null;
  layout: 'mixed' | 'separate';
  audioCodec: AudioCodec;
  audioBitrate: number;
  sampleRate: 44100 | 48000;
  bitDepth: 16 | 24;
  micChannels: 'mono' | 'stereo';
  desktopChannels: 'mono' | 'stereo';
  quality: 'best' | 'balanced';
  codec: 'auto' | 'h264' | 'hevc' | 'av1';
  encoder: string;
  format: RecordingFormat;
  fps: 30 | 60;
  resolution: 'native' | 1080 | 720;
  captureCursor: boolean;
  folder: string | null;
  toolbarLayout: 'horizontal' | 'vertical';
  hideRecorderFromCapture: boolean;
  hideAppWhileRecording: boolean;
  keepDrawings: boolean;
  drawingEnabled: boolean;
  drawingFadeSeconds: number;
  cameraOverlaySize: number;
  cameraOverlayShape: CameraShape;
  cameraCornerRadius: number;
  cameraMirror: boolean;
  cameraOutput: 'overlay' | 'separate';
  cameraCrop: CameraCrop;
  recordHotkey: RecorderHotkey;
  drawHotkey: RecorderHotkey;
  clearHotkey: RecorderHotkey;
}

const hotkey = (code: string): RecorderHotkey => ({ ctrl: true, alt: true, shift: true, code });

export function defaultRecorderPrefs(): RecorderPrefs {
  return {
    captureMode: 'screen',
    screenCountdownSeconds: 3,
    audioCountdownSeconds: 3,
    audioSource: 'microphone',
    audioAddToTimeline: true,
    audioPlayTimeline: true,
    audioHearTimeline: true,
    cameraDeviceId: null,
    display: null,
    desktopAudio: true,
    mic: true,
    micDeviceId: null,
    micLabel: null,
    micWebDeviceId: null,
    desktopDeviceId: null,
    layout: 'mixed',
    audioCodec: 'aac',
    audioBitrate: 320,
    sampleRate: 48000,
    bitDepth: 24,
    micChannels: 'mono',
    desktopChannels: 'stereo',
    quality: 'best',
    codec: 'auto',
    encoder: 'auto',
    format: 'mp4',
    fps: 30,
    resolution: 'native',
    captureCursor: true,
    folder: null,
    toolbarLayout: 'horizontal',
    hideRecorderFromCapture: true,
    hideAppWhileRecording: false,
    keepDrawings: false,
    drawingEnabled: true,
    drawingFadeSeconds: 5,
    cameraOverlaySize: 100,
    cameraOverlayShape: 'rectangle',
    cameraCornerRadius: 8,
    cameraMirror: true,
    cameraOutput: 'overlay',
    cameraCrop: { ...DEFAULT_CAMERA_CROP },
    recordHotkey: hotkey('Enter'),
    drawHotkey: hotkey('KeyD'),
    clearHotkey: hotkey('KeyC'),
  };
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function choice<T>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}
const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const textOrNull = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/** 0 (no countdown) or 3..10 seconds. */
export function countdownSeconds(value: unknown): number {
  if (!finite(value)) return 3;
  if (value <= 0) return 0;
  return clamp(Math.round(value), 3, 10);
}

const NAMED_SIZES: Readonly<Record<string, readonly [number, number]>> = {
  small: [75, (128 / 168) * 100],
  medium: [100, 100],
  large: [137.5, (224 / 168) * 100],
};

export function cameraOverlaySizePercent(size: unknown, shape: CameraShape): number {
  if (typeof size === 'string' && Object.hasOwn(NAMED_SIZES, size)) return NAMED_SIZES[size][shape === 'rectangle' ? 0 : 1];
  if (finite(size)) return clamp(size, 50, 1000);
  return 100;
}

export function cameraOverlayPixelSize(size: unknown, shape: CameraShape, aspect = 16 / 9): { width: number; height: number } {
  const r = cameraOverlaySizePercent(size, shape) / 100;
  if (shape !== 'rectangle') {
    const side = Math.round(168 * r);
    return { width: side, height: side };
  }
  const a = finite(aspect) && aspect > 0 ? aspect : 16 / 9;
  const w = Math.max(16, 256 * r);
  const h = w / a;
  const f = h < 16 ? 16 / h : 1;
  return { width: Math.round(w * f), height: Math.round(Math.max(16, h * f)) };
}

const HOTKEY_CODE = /^(Key[A-Z]|Digit[0-9]|Enter)$/;

export function normaliseHotkey(value: unknown, fallback: RecorderHotkey): RecorderHotkey {
  if (typeof value !== 'object' || value === null) return { ...fallback };
  const v = value as Record<string, unknown>;
  let code = typeof v.code === 'string' ? v.code : '';
  if (/^Key[a-z]$/.test(code)) code = `Key${code.slice(3).toUpperCase()}`;
  if (!HOTKEY_CODE.test(code)) return { ...fallback };
  const key: RecorderHotkey = { ctrl: v.ctrl === true, alt: v.alt === true, shift: v.shift === true, code };
  if (v.meta === true) key.meta = true;
  if (!key.ctrl && !key.alt && !key.meta) return { ...fallback };
  return key;
}

export const sameHotkey = (a: RecorderHotkey, b: RecorderHotkey) =>
  a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.code === b.code && (a.meta === true) === (b.meta === true);

export interface HotkeyWords {
  cmd: string;
  ctrl: string;
  alt: string;
  shift: string;
  enter: string;
}

/** A shortcut as the user reads it: Command, Ctrl, Alt, Shift and the key joined by "+". */
export function hotkeyText(key: RecorderHotkey, words: HotkeyWords): string {
  const parts: string[] = [];
  if (key.meta) parts.push(words.cmd);
  if (key.ctrl) parts.push(words.ctrl);
  if (key.alt) parts.push(words.alt);
  if (key.shift) parts.push(words.shift);
  parts.push(key.code === 'Enter' ? words.enter : key.code.replace(/^(Key|Digit)/, ''));
  return parts.join('+');
}

/** The codec a container takes in place of one it cannot hold. */
export function audioCodecFor(format: RecordingFormat, codec: AudioCodec): AudioCodec {
  if (containerHoldsAudio(format, codec)) return codec;
  if (codec === 'flac') return 'pcm';
  if (codec === 'pcm') return 'flac';
  return 'aac';
}

/** A complete, valid record from any value. */
export function normaliseRecorderSettings(value: unknown): RecorderPrefs {
  const d = defaultRecorderPrefs();
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return d;
  const v = value as Record<string, unknown>;
  const format = choice(v.format, ['mp4', 'mov', 'mkv'] as const, d.format);
  const shape = choice(v.cameraOverlayShape, ['rectangle', 'square', 'circle'] as const, d.cameraOverlayShape);
  const recordHotkey = normaliseHotkey(v.recordHotkey, d.recordHotkey);
  let drawHotkey = normaliseHotkey(v.drawHotkey, d.drawHotkey);
  if (sameHotkey(drawHotkey, recordHotkey)) drawHotkey = { ...d.drawHotkey };
  let clearHotkey = normaliseHotkey(v.clearHotkey, d.clearHotkey);
  if (sameHotkey(clearHotkey, recordHotkey) || sameHotkey(clearHotkey, drawHotkey)) clearHotkey = { ...d.clearHotkey };
  const audioCodec = audioCodecFor(format, choice(v.audioCodec, ['aac', 'opus', 'flac', 'pcm'] as const, d.audioCodec));
  const audioBitrate =
    audioCodec === 'aac' || audioCodec === 'opus'
      ? nearestBitrate(audioCodec, finite(v.audioBitrate) ? v.audioBitrate : Number.NaN)
      : finite(v.audioBitrate)
        ? v.audioBitrate
        : 320;
  const storedQuality = v.quality === 'lossless' ? 'best' : v.quality === 'high' || v.quality === 'smaller' ? 'balanced' : v.quality;
  return {
    captureMode: choice(v.captureMode, ['screen', 'webcam', 'both', 'none'] as const, d.captureMode),
    screenCountdownSeconds: countdownSeconds(v.screenCountdownSeconds),
    audioCountdownSeconds: countdownSeconds(v.audioCountdownSeconds),
    audioSource: choice(v.audioSource, ['microphone', 'computer', 'both'] as const, d.audioSource),
    audioAddToTimeline: flag(v.audioAddToTimeline, d.audioAddToTimeline),
    audioPlayTimeline: flag(v.audioPlayTimeline, d.audioPlayTimeline),
    audioHearTimeline: flag(v.audioHearTimeline, d.audioHearTimeline),
    cameraDeviceId: textOrNull(v.cameraDeviceId),
    display: textOrNull(v.display),
    desktopAudio: flag(v.desktopAudio, d.desktopAudio),
    mic: flag(v.mic, d.mic),
    micDeviceId: textOrNull(v.micDeviceId),
    micLabel: textOrNull(v.micLabel),
    micWebDeviceId: textOrNull(v.micWebDeviceId),
    desktopDeviceId: textOrNull(v.desktopDeviceId),
    layout: choice(v.layout, ['mixed', 'separate'] as const, d.layout),
    audioCodec,
    audioBitrate,
    sampleRate: choice(v.sampleRate, [44100, 48000] as const, d.sampleRate),
    bitDepth: choice(v.bitDepth, [16, 24] as const, d.bitDepth),
    micChannels: choice(v.micChannels, ['mono', 'stereo'] as const, d.micChannels),
    desktopChannels: choice(v.desktopChannels, ['mono', 'stereo'] as const, d.desktopChannels),
    quality: choice(storedQuality, ['best', 'balanced'] as const, d.quality),
    codec: choice(v.codec, ['auto', 'h264', 'hevc', 'av1'] as const, d.codec),
    encoder: typeof v.encoder === 'string' && v.encoder !== '' ? v.encoder : 'auto',
    format,
    fps: choice(v.fps, [30, 60] as const, d.fps),
    resolution: choice(v.resolution, ['native', 1080, 720] as const, d.resolution),
    captureCursor: flag(v.captureCursor, d.captureCursor),
    folder: textOrNull(v.folder),
    toolbarLayout: choice(v.toolbarLayout, ['horizontal', 'vertical'] as const, d.toolbarLayout),
    hideRecorderFromCapture: flag(v.hideRecorderFromCapture, d.hideRecorderFromCapture),
    hideAppWhileRecording: flag(v.hideAppWhileRecording, d.hideAppWhileRecording),
    keepDrawings: flag(v.keepDrawings, d.keepDrawings),
    drawingEnabled: flag(v.drawingEnabled, d.drawingEnabled),
    drawingFadeSeconds: finite(v.drawingFadeSeconds) ? clamp(v.drawingFadeSeconds, 0.1, 2147483) : d.drawingFadeSeconds,
    cameraOverlaySize: cameraOverlaySizePercent(v.cameraOverlaySize, shape),
    cameraOverlayShape: shape,
    cameraCornerRadius: finite(v.cameraCornerRadius) ? clamp(v.cameraCornerRadius, 0, 50) : d.cameraCornerRadius,
    cameraMirror: flag(v.cameraMirror, d.cameraMirror),
    cameraOutput: choice(v.cameraOutput, ['overlay', 'separate'] as const, d.cameraOutput),
    cameraCrop: normaliseCameraCrop(v.cameraCrop),
    recordHotkey,
    drawHotkey,
    clearHotkey,
  };
}

/** Canonical JSON: object keys sorted by name at every level. */
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (typeof value === 'object' && value !== null) {
    const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

/** A change from outside the pages, unchanged when valid; throws the sentence that refuses it. */
export function validateRecorderPrefsPatch(value: unknown): Partial<RecorderPrefs> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('Recorder settings must be an object.');
  const patch = value as Record<string, unknown>;
  const fields = defaultRecorderPrefs() as unknown as Record<string, unknown>;
  for (const key of Object.keys(patch)) {
    if (!Object.hasOwn(fields, key)) throw new Error(`Unknown recorder setting: ${key}.`);
  }
  const repaired = normaliseRecorderSettings({ ...fields, ...patch }) as unknown as Record<string, unknown>;
  for (const key of Object.keys(patch)) {
    if (canonical(patch[key]) !== canonical(repaired[key])) throw new Error(`Invalid value for recorder setting ${key}.`);
  }
  return patch as Partial<RecorderPrefs>;
}

export function captureModeFlags(mode: CaptureMode): { screen: boolean; camera: boolean } {
  return { screen: mode === 'screen' || mode === 'both', camera: mode === 'webcam' || mode === 'both' };
}

export function captureModeOf(screen: boolean, camera: boolean): CaptureMode {
  if (screen && camera) return 'both';
  if (screen) return 'screen';
  return camera ? 'webcam' : 'none';
}

export function recordingAudioEncodingOf(prefs: RecorderPrefs): RecordingAudioEncoding {
  return {
    codec: prefs.audioCodec,
    bitrateKbps: prefs.audioBitrate,
    sampleRate: prefs.sampleRate,
    bitDepth: prefs.bitDepth,
    micChannels: prefs.micChannels,
    desktopChannels: prefs.desktopChannels,
  };
}

/** The stored record with its live copy for components. */
export const recorderPrefsStore = createPrefsStore<RecorderPrefs>({
  key: STORAGE_KEYS.recorderPrefs,
  parse: normaliseRecorderSettings,
  defaults: defaultRecorderPrefs,
  tag: 'recorder prefs',
});

/** The recorder bar shown in its minimal form (the Record button and the window's own controls). */
export const recorderToolbarMinimalStore = createFlagStore(STORAGE_KEYS.recorderToolbarMinimal, false, 'recorder toolbar minimal');

export const loadRecorderPrefs = () => recorderPrefsStore.load();
export const useRecorderPrefs = () => recorderPrefsStore.usePrefs();

/** Merges a change into the stored record (where no live copy is at hand). */
export function saveRecorderPrefsPatch(patch: Partial<RecorderPrefs>): RecorderPrefs {
  const next = normaliseRecorderSettings({ ...loadRecorderPrefs(), ...patch });
  recorderPrefsStore.save(next);
  notifyStoredChange(STORAGE_KEYS.recorderPrefs);
  return next;
}

// ---- the log of recent recordings -------------------------------------------------------------

export interface RecordingLogEntry {
  at: number;
  frames: number;
  /** Frames estimated lost to capture stalls; null when the take did not measure them. */
  missedFrames: number | null;
  fps: number;
  width: number;
  height: number;
  encoder: string;
}

const RECORDING_LOG_SIZE = 5;
const count = (v: unknown) => (finite(v) && v >= 0 ? Math.floor(v) : undefined);

/** The stored log, newest first: good entries only, at most five. */
export function normaliseRecordingLog(value: unknown): RecordingLogEntry[] {
  if (!Array.isArray(value)) return [];
  const log: RecordingLogEntry[] = [];
  for (const item of value) {
    if (log.length >= RECORDING_LOG_SIZE) break;
    if (typeof item !== 'object' || item === null) continue;
    const v = item as Record<string, unknown>;
    const [at, frames, fps, width, height] = [v.at, v.frames, v.fps, v.width, v.height].map(count);
    const missed = v.missedFrames === null ? null : count(v.missedFrames);
    if (at === undefined || frames === undefined || !fps || !width || !height || missed === undefined) continue;
    if (typeof v.encoder !== 'string') continue;
    log.push({ at, frames, missedFrames: missed === null ? null : Math.min(missed, frames), fps, width, height, encoder: v.encoder.slice(0, 120) });
  }
  return log;
}

export const recordingLogStore = createPrefsStore<RecordingLogEntry[]>({
  key: STORAGE_KEYS.recorderRecentRecordings,
  parse: normaliseRecordingLog,
  defaults: () => [],
  tag: 'recording log',
});

/** Puts a finished take first and keeps the newest five. */
export function addRecordingLogEntry(entry: RecordingLogEntry): RecordingLogEntry[] {
  const log = normaliseRecordingLog([entry, ...recordingLogStore.load()]);
  recordingLogStore.save(log);
  return log;
}

export type RecordingLogSummary =
  | { key: 'recordingSaved' }
  | { key: 'noCaptureStalls' }
  | { key: 'estimatedCaptureStalls'; count: number; share: string };

/** The recorder's line about a take: saved, no stalls, or the stalls with their share. */
export function recordingLogSummary(entry: RecordingLogEntry): RecordingLogSummary {
  if (entry.missedFrames === null) return { key: 'recordingSaved' };
  if (entry.missedFrames === 0) return { key: 'noCaptureStalls' };
  const share = (100 * entry.missedFrames) / Math.max(1, entry.frames);
  const text = share < 0.1 ? 'under 0.1%' : share < 10 ? `${Number(share.toFixed(1))}%` : `${Math.round(share)}%`;
  return { key: 'estimatedCaptureStalls', count: entry.missedFrames, share: text };
}
