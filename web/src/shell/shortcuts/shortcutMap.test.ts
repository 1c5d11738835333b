// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bindingText, keyNameOf, parseBinding, type Binding } from './binding';
import {
  changedShortcutCount,
  initShortcuts,
  isShortcutChanged,
  matchesShortcut,
  reloadShortcuts,
  resetAllShortcuts,
  resetShortcut,
  setShortcut,
  shortcutConflicts,
  shortcutKeys,
  shortcutText,
  undoHint,
  undoPressHint,
  withShortcut,
} from './shortcutMap';

const KEY = 've_keyboard_shortcuts';
const b = (text: string): Binding => parseBinding(text)!;
const texts = (id: string) => shortcutKeys(id).map(bindingText);
const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);

beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
});
afterEach(() => localStorage.clear());

describe('binding texts', () => {
  it.each([
    ['Ctrl+Shift+Z', { mod: true, alt: false, shift: true, key: 'z' }, 'Ctrl+Shift+Z'],
    ['shift + ←', { mod: false, alt: false, shift: true, key: 'ArrowLeft' }, 'Shift+←'],
    ['cmd+option+y', { mod: true, alt: true, shift: false, key: 'y' }, 'Ctrl+Alt+Y'],
    ['Ctrl++', { mod: true, alt: false, shift: false, key: '=' }, 'Ctrl+='],
    ['Page Down', { mod: false, alt: false, shift: false, key: 'PageDown' }, 'Page Down'],
    ['esc', { mod: false, alt: false, shift: false, key: 'Escape' }, 'Esc'],
    ['Shift+<', { mod: false, alt: false, shift: true, key: ',' }, 'Shift+,'],
    ['f12', { mod: false, alt: false, shift: false, key: 'F12' }, 'F12'],
  ])('%s parses and is shown as %s', (text, binding, shown) => {
    expect(parseBinding(text)).toEqual(binding);
    expect(bindingText(parseBinding(text)!)).toBe(shown);
  });

  it.each(['Ctrl+Super+K', 'Hyper+A', 'Ctrl+', 'Ctrl+AB', 'Ctrl+é'])('%s does not parse', (text) => {
    expect(parseBinding(text)).toBeNull();
  });

  it.each([
    [{ key: ' ', code: 'Space' }, 'Space'],
    [{ key: 'A', code: 'KeyA' }, 'a'],
    [{ key: '?', code: 'Slash' }, '/'],
    [{ key: 'ф', code: 'KeyA' }, 'a'],
    [{ key: 'Dead', code: 'Digit6' }, '6'],
    [{ key: '+', code: 'NumpadAdd' }, '='],
    [{ key: 'ArrowUp', code: 'ArrowUp' }, 'ArrowUp'],
    [{ key: 'Unidentified', code: 'IntlRo' }, null],
  ])('the key event %o is named %s', (event, name) => {
    expect(keyNameOf(event)).toBe(name);
  });
});

describe('the shortcut map', () => {
  it('matches Shift held or not for anyShift entries, and only the exact Shift otherwise', () => {
    expect(matchesShortcut(key({ key: '<', code: 'Comma', shiftKey: true }), 'nudge-left')).toBe(true);
    expect(matchesShortcut(key({ key: ',', code: 'Comma' }), 'nudge-left')).toBe(true);
    expect(matchesShortcut(key({ key: '+', code: 'Equal', ctrlKey: true, shiftKey: true }), 'zoom-in')).toBe(true);
    expect(matchesShortcut(key({ key: 'B', code: 'KeyB', ctrlKey: true, shiftKey: true }), 'split')).toBe(false);
    expect(matchesShortcut(key({ key: 'z', code: 'KeyZ', ctrlKey: true, metaKey: true }), 'undo')).toBe(false);
    expect(matchesShortcut(key({ key: 'z', code: 'KeyZ', ctrlKey: true }), 'no-such-entry')).toBe(false);
  });

  it.each([
    [{ key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }, 'move-clip-earlier'],
    [{ key: 'ArrowRight', code: 'ArrowRight', altKey: true }, 'move-clip-later'],
    [{ key: 'ArrowLeft', code: 'ArrowLeft' }, 'frame-back'],
    [{ key: 'ArrowLeft', code: 'ArrowLeft', ctrlKey: true }, 'select-prev-clip'],
    [{ key: 'ArrowRight', code: 'ArrowRight', shiftKey: true }, 'second-forward'],
  ])('the arrow key %o belongs to %s alone', (init, id) => {
    const event = key(init);
    const matched = ['move-clip-earlier', 'move-clip-later', 'frame-back', 'frame-forward', 'select-prev-clip', 'select-next-clip', 'second-back', 'second-forward'].filter((other) => matchesShortcut(event, other));
    expect(matched).toEqual([id]);
  });

  it('lets held keys repeat only for repeat entries', () => {
    expect(matchesShortcut(key({ key: ',', code: 'Comma', repeat: true }), 'nudge-left')).toBe(true);
    expect(matchesShortcut(key({ key: 't', code: 'KeyT', ctrlKey: true, repeat: true }), 'add-transition')).toBe(false);
    expect(matchesShortcut(key({ key: 't', code: 'KeyT', ctrlKey: true }), 'add-transition')).toBe(true);
  });

  it('drops stored texts that do not parse, entries that are fixed or unknown, and duplicates', () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({
        undo: ['Ctrl+Super+K', 'Ctrl+U', 'ctrl+u'],
        'clear-selection': ['Ctrl+K'],
        'no-such-entry': ['Ctrl+J'],
        redo: 'Ctrl+R',
      }),
    );
    reloadShortcuts();
    expect(texts('undo')).toEqual(['Ctrl+U']);
    expect(texts('clear-selection')).toEqual(['Esc']);
    expect(texts('redo')).toEqual(['Ctrl+Y', 'Ctrl+Shift+Z']);
  });

  it('moves a key from one action to another and marks both as changed', () => {
    setShortcut('ripple-trim-left', [b('S')]);
    expect(texts('ripple-trim-left')).toEqual(['S']);
    expect(texts('split')).toEqual(['Ctrl+B']);
    expect(isShortcutChanged('split')).toBe(true);
    expect(isShortcutChanged('ripple-trim-left')).toBe(true);
    expect(changedShortcutCount()).toBe(2);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ 'ripple-trim-left': ['S'] });

    setShortcut('split', [b('Ctrl+B'), b('S')]);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ 'ripple-trim-left': [] });
    expect(texts('split')).toEqual(['Ctrl+B', 'S']);
    expect(isShortcutChanged('split')).toBe(false);
  });

  it('removes the storage key when nothing is changed any more', () => {
    setShortcut('undo', [b('Ctrl+U')]);
    setShortcut('undo', [b('Ctrl+Z')]);
    expect(localStorage.getItem(KEY)).toBeNull();
    setShortcut('export', [b('Ctrl+P')]);
    resetAllShortcuts();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(texts('export')).toEqual(['Ctrl+E']);
  });

  it('resets one action to its default keys and leaves the others changed', () => {
    setShortcut('export', [b('Ctrl+P')]);
    setShortcut('undo', [b('Ctrl+U')]);
    resetShortcut('export');
    expect(texts('export')).toEqual(['Ctrl+E']);
    expect(isShortcutChanged('export')).toBe(false);
    expect(texts('undo')).toEqual(['Ctrl+U']);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ undo: ['Ctrl+U'] });
  });

  it('ignores changes of fixed entries and follows mirrors to their target', () => {
    setShortcut('shortcut-reference', [b('F2')]);
    expect(texts('shortcut-reference')).toEqual(['F1']);
    setShortcut('keyframe-delete', [b('X')]);
    expect(texts('delete-clip')).toEqual(['X']);
    expect(matchesShortcut(key({ key: 'x', code: 'KeyX' }), 'keyframe-delete')).toBe(true);
  });

  it('finds conflicts, counting Shift as equal for anyShift entries', () => {
    expect(shortcutConflicts('undo', [b('Ctrl+Shift+=')])).toEqual(['zoom-in']);
    expect(shortcutConflicts('undo', [b('Ctrl+B')])).toEqual(['split']);
    expect(shortcutConflicts('split', [b('Ctrl+B')])).toEqual([]);
  });

  it('follows another window through the storage event', () => {
    localStorage.setItem(KEY, JSON.stringify({ save: ['Ctrl+Alt+S'] }));
    window.dispatchEvent(new StorageEvent('storage', { key: KEY }));
    expect(shortcutText('save')).toBe('Ctrl+Alt+S');
  });

  it('builds the labels and undo hints from the current keys', () => {
    expect(withShortcut('Redo', 'redo', 'every')).toBe('Redo (Ctrl+Y or Ctrl+Shift+Z)');
    expect(withShortcut('Redo', 'redo')).toBe('Redo (Ctrl+Y)');
    expect(undoHint()).toBe('Undo with Ctrl+Z.');
    setShortcut('undo', []);
    expect(shortcutText('undo')).toBeNull();
    expect(undoHint()).toBe('Undo it from the Edit menu.');
    expect(undoPressHint()).toBe('use Edit → Undo');
  });
});
