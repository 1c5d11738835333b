// The request the main window leaves for the recorder bar it opens: whether the bar offers its
// camera for a screen take, or records sound (with or without the microphone, for an open
// timeline). The bar reads it once when it opens and removes it; a request older than a minute is
// stale.

import { readStored, readStoredJson, removeStored, writeStored } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';

export interface RecorderToolbarRequest {
  camera: boolean;
  audio: boolean;
  mic: boolean;
  timeline: boolean;
  at: number;
}

export const TOOLBAR_REQUEST_MAX_AGE_MS = 60_000;
const DEFAULTS: Omit<RecorderToolbarRequest, 'at'> = { camera: true, audio: false, mic: true, timeline: false };

/** The stored request when it is 0 to 60 s old at `now`, else null. */
export function parseToolbarRequest(text: string | null, now: number): RecorderToolbarRequest | null {
  const value = readStoredJson(text);
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.at !== 'number' || !Number.isFinite(v.at)) return null;
  const age = now - v.at;
  if (age < 0 || age > TOOLBAR_REQUEST_MAX_AGE_MS) return null;
  const flag = (name: keyof typeof DEFAULTS) => (typeof v[name] === 'boolean' ? (v[name] as boolean) : DEFAULTS[name]);
  return { camera: flag('camera'), audio: flag('audio'), mic: flag('mic'), timeline: flag('timeline'), at: v.at };
}

/** Reads and removes the request (the recorder bar, as it opens). */
export function takeToolbarRequest(now = Date.now()): RecorderToolbarRequest | null {
  const request = parseToolbarRequest(readStored(STORAGE_KEYS.recorderToolbarCamera), now);
  removeStored(STORAGE_KEYS.recorderToolbarCamera);
  return request;
}

export type ToolbarRequestWrite = { camera: boolean } | { camera: false; audio: true; mic: boolean; timeline: boolean };

/** Leaves a request for the bar about to open; answers the text written, to undo only this one. */
export function writeToolbarRequest(request: ToolbarRequestWrite, now = Date.now()): string {
  const text = JSON.stringify({ ...request, at: now });
  try {
    writeStored(STORAGE_KEYS.recorderToolbarCamera, text);
  } catch (error) {
    console.warn('[recording] could not leave the recorder toolbar request', error);
  }
  return text;
}

/** Removes the request when it is still the one written. */
export function withdrawToolbarRequest(text: string): void {
  if (readStored(STORAGE_KEYS.recorderToolbarCamera) === text) removeStored(STORAGE_KEYS.recorderToolbarCamera);
}
