import { describe, expect, it } from 'vitest';
import { defaultRecorderPrefs } from '../recording/recorderPrefs';
import { capturePress, hotkeyParts, resetRow, SHORTCUT_ROWS, type KeyPress } from './shortcutCapture';

const press = (code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key: code.replace(/^Key|^Digit/, ''),
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});
const all = { ctrlKey: true, altKey: true, shiftKey: true };

describe('capturing the Record shortcut', () => {
  const prefs = defaultRecorderPrefs();
  it.each([
    ['Escape ends the capture', press('Escape', { key: 'Escape' }), false, { kind: 'cancel' }],
    ['a modifier alone is ignored', press('ShiftLeft', { shiftKey: true }), false, { kind: 'ignore' }],
    ['the Windows key is refused', press('KeyR', { ctrlKey: true, metaKey: true }), false, { kind: 'error', error: 'windowsKey' }],
    ['Command is a modifier on macOS', press('KeyR', { metaKey: true }), true, { kind: 'store', hotkey: { ctrl: false, alt: false, shift: false, meta: true, code: 'KeyR' } }],
    ['a key that is no letter, digit or Enter', press('F5', { ctrlKey: true }), false, { kind: 'error', error: 'letterDigitEnter' }],
    ['Shift alone is not enough', press('KeyR', { shiftKey: true }), false, { kind: 'error', error: 'holdModifier' }],
    ['the Draw shortcut is taken', press('KeyD', all), false, { kind: 'error', error: 'alreadyUsed', row: 'drawHotkey' }],
    ['its own shortcut is fine', press('Enter', { ...all, key: 'Enter' }), false, { kind: 'store', hotkey: { ctrl: true, alt: true, shift: true, code: 'Enter' } }],
    ['Ctrl+Alt+R is stored', press('KeyR', { ctrlKey: true, altKey: true }), false, { kind: 'store', hotkey: { ctrl: true, alt: true, shift: false, code: 'KeyR' } }],
  ])('%s', (_, key, mac, outcome) => {
    expect(capturePress(key, 'recordHotkey', prefs, SHORTCUT_ROWS, mac)).toEqual(outcome);
  });

  it('leaves out the rows that are not shown', () => {
    expect(capturePress(press('KeyD', all), 'recordHotkey', prefs, ['recordHotkey'], false).kind).toBe('store');
  });
});

describe('resetting a shortcut', () => {
  it('refuses a default that another row now uses, and restores a free one', () => {
    const prefs = { ...defaultRecorderPrefs(), recordHotkey: { ctrl: true, alt: true, shift: false, code: 'KeyR' } };
    expect(resetRow('recordHotkey', prefs, SHORTCUT_ROWS)).toEqual({ kind: 'store', hotkey: defaultRecorderPrefs().recordHotkey });
    const taken = { ...prefs, drawHotkey: defaultRecorderPrefs().recordHotkey };
    expect(resetRow('recordHotkey', taken, SHORTCUT_ROWS)).toEqual({ kind: 'error', error: 'alreadyUsed', row: 'drawHotkey' });
  });
});

it('shows a shortcut as Command, Ctrl, Alt, Shift and the key, in that order', () => {
  expect(hotkeyParts({ ctrl: true, alt: false, shift: true, meta: true, code: 'Digit7' })).toEqual([{ word: 'cmd' }, { word: 'ctrl' }, { word: 'shift' }, { key: '7' }]);
  expect(hotkeyParts(defaultRecorderPrefs().recordHotkey)).toEqual([{ word: 'ctrl' }, { word: 'alt' }, { word: 'shift' }, { word: 'enter' }]);
});
