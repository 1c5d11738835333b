// The user's saved text styles: a list kept in the page's local storage that the text inspector adds
// to and the text panel shows and removes from. Every change is announced in this window, and a
// change made by another window arrives through the page's storage event.

import { normalizeTextClipSettings, type TextStyleWithSettings } from '../../project/model/textClips';
import { normalizeTextStyle } from '../../project/model/textStyle';
import { isPlainObject } from '../../project/model/values';

export const SAVED_TEXT_STYLES_KEY = 'lumenquill_saved_text_styles';
export const TEXT_STYLES_CHANGED = 'lumenquill-text-styles-changed';
const NAME_LIMIT = 80;
const DEFAULT_NAME = 'Text style';

export interface SavedTextStyle {
  id: string;
  name: string;
  style: TextStyleWithSettings;
}

function readStyle(raw: unknown): TextStyleWithSettings | null {
  if (!isPlainObject(raw)) return null;
  const text = normalizeTextStyle(raw);
  return text ? { ...text, clipSettings: normalizeTextClipSettings(raw) } : null;
}

/** The stored list; unreadable storage or entries that do not read back are left out. */
export function readSavedTextStyles(): SavedTextStyle[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(localStorage.getItem(SAVED_TEXT_STYLES_KEY) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((entry): SavedTextStyle[] => {
    if (!isPlainObject(entry) || typeof entry.id !== 'string' || typeof entry.name !== 'string') return [];
    const style = readStyle(entry.style);
    return style ? [{ id: entry.id, name: entry.name, style }] : [];
  });
}

function write(list: readonly SavedTextStyle[]): void {
  localStorage.setItem(SAVED_TEXT_STYLES_KEY, JSON.stringify(list));
  window.dispatchEvent(new Event(TEXT_STYLES_CHANGED));
}

/** Appends a style under a trimmed name of at most 80 characters; throws when storage refuses it. */
export function saveTextStyle(name: string, style: TextStyleWithSettings): SavedTextStyle {
  const cut = Array.from(name.trim()).slice(0, NAME_LIMIT).join('');
  const saved: SavedTextStyle = { id: crypto.randomUUID(), name: cut || DEFAULT_NAME, style };
  write([...readSavedTextStyles(), saved]);
  return saved;
}

export function removeSavedTextStyle(id: string): void {
  write(readSavedTextStyles().filter((entry) => entry.id !== id));
}

/** Calls `listener` on every change of the list, here or in another window; returns the unsubscribe. */
export function onSavedTextStylesChanged(listener: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === SAVED_TEXT_STYLES_KEY) listener();
  };
  window.addEventListener(TEXT_STYLES_CHANGED, listener);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(TEXT_STYLES_CHANGED, listener);
    window.removeEventListener('storage', onStorage);
  };
}
