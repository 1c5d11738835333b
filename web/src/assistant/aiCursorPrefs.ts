// Whether the assistant's cursor is shown: {show: boolean} in browser storage, on unless stored as
// exactly false. Each read goes to storage, so a change in the settings counts at the next gesture.

import { readStored, writeStored } from '../prefs/storage';
import { STORAGE_KEYS } from '../prefs/storageKeys';

export interface AiCursorPrefs {
  show: boolean;
}

export function readAiCursorPrefs(): AiCursorPrefs {
  const text = readStored(STORAGE_KEYS.aiCursorPrefs);
  if (text === null) return { show: true };
  try {
    const value: unknown = JSON.parse(text);
    const off = typeof value === 'object' && value !== null && !Array.isArray(value) && (value as { show?: unknown }).show === false;
    return { show: !off };
  } catch {
    return { show: true };
  }
}

export function writeAiCursorPrefs(prefs: AiCursorPrefs): void {
  try {
    writeStored(STORAGE_KEYS.aiCursorPrefs, JSON.stringify(prefs));
  } catch (error) {
    console.warn('[prefs] could not save AI cursor preferences', error);
  }
}
