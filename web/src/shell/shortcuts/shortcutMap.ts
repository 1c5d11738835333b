// The one keyboard shortcut map of the page: the defaults of the shortcut table with the user's
// changes from browser storage ("ve_keyboard_shortcuts"). The menus read their key texts here, and
// the application's and the editor's key handlers ask `matchesShortcut`. Every change is stored at
// once and reaches the other windows through the storage event.

import { useSyncExternalStore } from 'react';
import { keyboardShortcutPrefs } from '../../prefs/preferences';
import { onStoredChange, removeStored, writeStored } from '../../prefs/storage';
import {
  bindingOf,
  bindingText,
  isMacKeyboard,
  parseBinding,
  sameBinding,
  type Binding,
  type KeyEventLike,
} from './binding';
import { SHORTCUT_BY_ID, SHORTCUT_ENTRIES, type ShortcutEntry } from './entries';

/** Entry id to its stored bindings; only the user's changes. */
type Overrides = Map<string, Binding[]>;

const defaultsOf = (entry: ShortcutEntry): Binding[] =>
  (entry.keys ?? []).map((text) => parseBinding(text)).filter((b): b is Binding => b !== null);

const DEFAULTS = new Map(
  SHORTCUT_ENTRIES.filter((entry) => entry.keys).map((entry) => [entry.id, defaultsOf(entry)]),
);

/** An entry whose keys the user may change: it has keys and is not fixed. */
export const isRebindable = (id: string): boolean =>
  DEFAULTS.has(id) && SHORTCUT_BY_ID.get(id)?.fixed !== true;

/** The entry that holds the keys of `id` (its mirror target, or itself). */
export function keyEntryOf(id: string): ShortcutEntry | undefined {
  const entry = SHORTCUT_BY_ID.get(id);
  return entry?.mirrors ? SHORTCUT_BY_ID.get(entry.mirrors) : entry;
}

const anyShift = (id: string) => SHORTCUT_BY_ID.get(id)?.anyShift === true;

/** Same key, Ctrl and Alt, and the same Shift unless one of the two entries ignores Shift. */
export function bindingsConflict(a: Binding, aId: string, b: Binding, bId: string): boolean {
  if (a.key !== b.key || a.mod !== b.mod || a.alt !== b.alt) return false;
  return a.shift === b.shift || anyShift(aId) || anyShift(bId);
}

/** The stored overrides, validated: unknown, fixed and malformed entries and unreadable texts go. */
export function readOverrides(raw: Record<string, string[]>): Overrides {
  const overrides: Overrides = new Map();
  for (const [id, texts] of Object.entries(raw)) {
    if (!isRebindable(id) || !Array.isArray(texts)) continue;
    const bindings: Binding[] = [];
    for (const text of texts) {
      const binding = typeof text === 'string' ? parseBinding(text) : null;
      if (binding && !bindings.some((b) => sameBinding(b, binding))) bindings.push(binding);
    }
    overrides.set(id, bindings);
  }
  return overrides;
}

function effective(overrides: Overrides): Map<string, Binding[]> {
  const map = new Map<string, Binding[]>();
  for (const [id, defaults] of DEFAULTS) {
    const stored = overrides.get(id);
    if (stored) {
      map.set(id, stored);
      continue;
    }
    // A default key the user gave to another action leaves this one.
    const kept = defaults.filter(
      (binding) =>
        ![...overrides].some(
          ([other, bindings]) =>
            other !== id && bindings.some((b) => bindingsConflict(binding, id, b, other)),
        ),
    );
    map.set(id, kept);
  }
  return map;
}

let overrides: Overrides = new Map();
let current = effective(overrides);
let version = 0;
const listeners = new Set<() => void>();
let stopStorage: (() => void) | null = null;

function changed(): void {
  current = effective(overrides);
  version++;
  for (const listener of listeners) listener();
}

/** Reads the stored overrides again (start of the page, another window's change, the settings reset). */
export function reloadShortcuts(): void {
  overrides = readOverrides(keyboardShortcutPrefs.load());
  changed();
}

function save(): void {
  try {
    if (overrides.size === 0) {
      removeStored(keyboardShortcutPrefs.key);
      return;
    }
    const stored: Record<string, string[]> = {};
    for (const [id, bindings] of overrides) stored[id] = bindings.map(bindingText);
    writeStored(keyboardShortcutPrefs.key, JSON.stringify(stored));
  } catch (error) {
    console.warn('[keymap] could not save keyboard shortcuts', error);
  }
}

/** Loads the map and follows the other windows' changes; once per page. */
export function initShortcuts(): void {
  if (stopStorage) return;
  reloadShortcuts();
  stopStorage = onStoredChange(keyboardShortcutPrefs.key, reloadShortcuts);
}

export function subscribeShortcuts(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Re-renders the component whenever the map changes; returns the map's version. */
export const useShortcutMap = (): number => useSyncExternalStore(subscribeShortcuts, () => version);

/** The current bindings of an entry (a mirror shows its target's). */
export function shortcutKeys(id: string): readonly Binding[] {
  const entry = keyEntryOf(id);
  return (entry && current.get(entry.id)) ?? [];
}

export const defaultShortcutKeys = (id: string): readonly Binding[] =>
  DEFAULTS.get(keyEntryOf(id)?.id ?? '') ?? [];

// The binding of one key event, worked out once however many shortcuts are asked about it.
const eventBindings = new WeakMap<object, Binding | null>();
function eventBinding(event: KeyEventLike): Binding | null {
  if (!eventBindings.has(event)) eventBindings.set(event, bindingOf(event));
  return eventBindings.get(event) ?? null;
}

export interface ShortcutKeyEvent extends KeyEventLike {
  repeat: boolean;
}

export function matchesShortcut(event: ShortcutKeyEvent, id: string): boolean {
  const entry = keyEntryOf(id);
  if (!entry || !entry.keys) return false;
  if (event.repeat && !entry.repeat) return false;
  const pressed = eventBinding(event);
  if (!pressed) return false;
  return shortcutKeys(entry.id).some(
    (binding) =>
      binding.key === pressed.key &&
      binding.mod === pressed.mod &&
      binding.alt === pressed.alt &&
      (entry.anyShift === true || binding.shift === pressed.shift),
  );
}

export const matchesAnyShortcut = (event: ShortcutKeyEvent): boolean =>
  SHORTCUT_ENTRIES.some((entry) => entry.keys && matchesShortcut(event, entry.id));

/** A binding as the user reads it: on a Mac keyboard Ctrl is Cmd and Alt is Option. */
export function displayText(binding: Binding, mac = isMacKeyboard()): string {
  const text = bindingText(binding);
  if (!mac) return text;
  return text.replace(/^Ctrl\+/, 'Cmd+').replace(/(^|\+)Alt\+/, '$1Option+');
}

/** The menus' shortcut column: the first binding, or null. */
export function shortcutText(id: string): string | null {
  const first = shortcutKeys(id)[0];
  return first ? displayText(first) : null;
}

/** "Label (keys)", with the first or every binding ("Ctrl+Y or Ctrl+Shift+Z"); the label alone without keys. */
export function withShortcut(
  label: string,
  id: string,
  which: 'first' | 'every' = 'first',
): string {
  const keys = shortcutKeys(id);
  if (keys.length === 0) return label;
  const shown = which === 'first' ? [keys[0]!] : keys;
  return `${label} (${shown.map((b) => displayText(b)).join(' or ')})`;
}

/** The user's undo keys as they read them ("Ctrl+Z or ..."), empty when undo has none. */
export const undoKeys = (): string =>
  shortcutKeys('undo')
    .map((b) => displayText(b))
    .join(' or ');

export const undoHint = (): string =>
  undoKeys() ? `Undo with ${undoKeys()}.` : 'Undo it from the Edit menu.';
export const undoPressHint = (): string => (undoKeys() ? `press ${undoKeys()}` : 'use Edit → Undo');

export function isShortcutChanged(id: string): boolean {
  const entry = keyEntryOf(id);
  if (!entry || !DEFAULTS.has(entry.id)) return false;
  return (
    overrides.has(entry.id) || shortcutKeys(entry.id).length !== DEFAULTS.get(entry.id)!.length
  );
}

export const changedShortcutCount = (): number =>
  [...DEFAULTS.keys()].filter((id) => isShortcutChanged(id)).length;

/** The other entries whose current bindings conflict with any of `bindings`. */
export function shortcutConflicts(id: string, bindings: readonly Binding[]): string[] {
  const own = keyEntryOf(id)?.id ?? id;
  return [...current]
    .filter(
      ([other, keys]) =>
        other !== own && keys.some((k) => bindings.some((b) => bindingsConflict(b, own, k, other))),
    )
    .map(([other]) => other);
}

const sameList = (a: readonly Binding[], b: readonly Binding[]) =>
  a.length === b.length && a.every((binding, i) => sameBinding(binding, b[i]!));

/** Gives `bindings` to the entry, taking them away from every other stored entry. */
export function setShortcut(id: string, bindings: readonly Binding[]): void {
  const target = keyEntryOf(id)?.id ?? id;
  if (!isRebindable(target)) return;
  for (const [other, keys] of overrides) {
    if (other === target) continue;
    overrides.set(
      other,
      keys.filter((k) => !bindings.some((b) => bindingsConflict(b, target, k, other))),
    );
  }
  if (sameList(bindings, DEFAULTS.get(target)!)) overrides.delete(target);
  else overrides.set(target, [...bindings]);
  save();
  changed();
}

export const resetShortcut = (id: string): void => setShortcut(id, defaultShortcutKeys(id));

export function resetAllShortcuts(): void {
  overrides = new Map();
  save();
  changed();
}
