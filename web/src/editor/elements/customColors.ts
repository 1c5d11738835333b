// The colours the user saved in the Elements panel: a list in the page's local storage, newest last,
// at most 24. Every write is announced in this window; other windows' writes arrive through the
// storage event. Storage that cannot be read or written counts as an empty list.

import { parseHexColor } from '../../project/model/textStyle';

export const CUSTOM_COLORS_KEY = 'lumenquill_custom_colors';
export const CUSTOM_COLORS_CHANGED = 'lumenquill-custom-colors-changed';
export const MAX_CUSTOM_COLORS = 24;

const keepLast = (list: readonly string[]) => list.slice(Math.max(0, list.length - MAX_CUSTOM_COLORS));

export function readCustomColors(): string[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(localStorage.getItem(CUSTOM_COLORS_KEY) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const list: string[] = [];
  for (const entry of parsed) {
    const color = parseHexColor(entry);
    if (color !== undefined && !list.includes(color)) list.push(color);
  }
  return keepLast(list);
}

function write(list: readonly string[]): void {
  try {
    localStorage.setItem(CUSTOM_COLORS_KEY, JSON.stringify(list));
  } catch {
    // A full or closed storage keeps the old list; the panel still re-reads it.
  }
  window.dispatchEvent(new Event(CUSTOM_COLORS_CHANGED));
}

/** Saves a colour as the newest one; a colour saved before moves to the end. */
export function addCustomColor(value: string): void {
  const color = parseHexColor(value);
  if (color === undefined) return;
  write(keepLast([...readCustomColors().filter((c) => c !== color), color]));
}

export function removeCustomColor(value: string): void {
  const color = parseHexColor(value);
  write(readCustomColors().filter((c) => c !== color));
}

export function onCustomColorsChanged(listener: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === CUSTOM_COLORS_KEY) listener();
  };
  window.addEventListener(CUSTOM_COLORS_CHANGED, listener);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(CUSTOM_COLORS_CHANGED, listener);
    window.removeEventListener('storage', onStorage);
  };
}
