// Safe access to the browser storage that every window of the application shares. Storage may be
// unavailable (a sandboxed page) or full: reads then give null and writes throw only to callers
// that asked to know.

function area(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored text, or null when the key is absent or storage cannot be read. */
export function readStored(key: string): string | null {
  try {
    return area()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * The value a stored JSON text holds, or undefined when there is no text or it is not JSON (a
 * damaged or older record, which the caller treats as absent). JSON itself never gives undefined.
 */
export function readStoredJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Writes the text; throws when storage is unavailable or full. */
export function writeStored(key: string, text: string): void {
  const storage = area();
  if (!storage) throw new Error('browser storage is unavailable');
  storage.setItem(key, text);
}

/** Removes the key; a storage that cannot be reached has nothing to remove. */
export function removeStored(key: string): void {
  try {
    area()?.removeItem(key);
  } catch {
    // nothing stored that could be removed
  }
}

/**
 * Calls `onChange` when another window writes `key` or clears the storage (an event without a key).
 * Returns the stop function.
 */
export function onStoredChange(key: string, onChange: () => void): () => void {
  const listener = (event: StorageEvent) => {
    if (event.key === null || event.key === key) onChange();
  };
  window.addEventListener('storage', listener);
  return () => window.removeEventListener('storage', listener);
}

/** Tells this window's own listeners of a write, as the storage event tells the other windows. */
export function notifyStoredChange(key: string | null): void {
  window.dispatchEvent(new StorageEvent('storage', { key }));
}
