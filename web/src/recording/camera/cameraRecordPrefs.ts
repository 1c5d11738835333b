// The camera-only dialog's own settings ("ve_camera_record_prefs"): mirror, crop and countdown,
// repaired on every read and shared live with every page, and the strict check of a change that
// an assistant asks for (a value the repair would change is refused, not silently altered).

import { createPrefsStore } from '../../prefs/createPrefsStore';
import { notifyStoredChange } from '../../prefs/storage';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { DEFAULT_CAMERA_CROP, normaliseCameraCrop, type CameraCrop } from '../cameraCrop';

export interface CameraRecordPrefs {
  mirror: boolean;
  crop: CameraCrop;
  countdownSeconds: number;
}

export const defaultCameraRecordPrefs = (): CameraRecordPrefs => ({ mirror: true, crop: { ...DEFAULT_CAMERA_CROP }, countdownSeconds: 3 });

function countdownOf(v: Record<string, unknown>): number {
  const raw = 'countdownSeconds' in v ? v.countdownSeconds : v.countdown === false ? 0 : 3;
  if (typeof raw !== 'number' || !Number.isFinite(raw)) return 3;
  if (raw <= 0) return 0;
  return Math.min(10, Math.max(3, Math.round(raw)));
}

export function normaliseCameraRecordPrefs(value: unknown): CameraRecordPrefs {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return defaultCameraRecordPrefs();
  const v = value as Record<string, unknown>;
  const { amount, x, y } = normaliseCameraCrop(v.crop);
  return { mirror: typeof v.mirror === 'boolean' ? v.mirror : true, crop: { amount, x, y }, countdownSeconds: countdownOf(v) };
}

export const cameraRecordPrefsStore = createPrefsStore<CameraRecordPrefs>({
  key: STORAGE_KEYS.cameraRecordPrefs,
  parse: normaliseCameraRecordPrefs,
  defaults: defaultCameraRecordPrefs,
  tag: 'camera-only settings',
});

export const loadCameraRecordPrefs = () => cameraRecordPrefsStore.load();
export const useCameraRecordPrefs = () => cameraRecordPrefsStore.usePrefs();

export function saveCameraRecordPrefsPatch(patch: Partial<CameraRecordPrefs>): CameraRecordPrefs {
  const next = normaliseCameraRecordPrefs({ ...loadCameraRecordPrefs(), ...patch });
  cameraRecordPrefsStore.save(next);
  notifyStoredChange(STORAGE_KEYS.cameraRecordPrefs);
  return next;
}

const KEYS = ['mirror', 'crop', 'countdownSeconds'] as const;

function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (typeof value === 'object' && value !== null) {
    const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

/** The patch when every value survives the repair unchanged; else the sentence that refuses it. */
export function validateCameraRecordPrefsPatch(value: unknown, stored: CameraRecordPrefs = loadCameraRecordPrefs()): Partial<CameraRecordPrefs> | string {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return 'Camera-only settings must be an object.';
  const patch = value as Record<string, unknown>;
  for (const key of Object.keys(patch)) {
    if (!(KEYS as readonly string[]).includes(key)) return `Unknown camera-only setting: ${key}.`;
  }
  const repaired = normaliseCameraRecordPrefs({ ...stored, ...patch }) as unknown as Record<string, unknown>;
  for (const key of Object.keys(patch)) {
    if (canonical(patch[key]) !== canonical(repaired[key])) return `Invalid value for camera-only setting ${key}.`;
  }
  return patch as Partial<CameraRecordPrefs>;
}
