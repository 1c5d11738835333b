// Capturing a recorder shortcut from a key press: what a press does to the row being captured (it
// is ignored, ends the capture, stores a shortcut or shows why it cannot), the rows' defaults and
// the parts a shortcut is shown as.

import { defaultRecorderPrefs, normaliseHotkey, sameHotkey, type RecorderHotkey, type RecorderPrefs } from '../recording/recorderPrefs';

export type ShortcutRow = 'recordHotkey' | 'drawHotkey' | 'clearHotkey';

export const SHORTCUT_ROWS: readonly ShortcutRow[] = ['recordHotkey', 'drawHotkey', 'clearHotkey'];

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export type CaptureOutcome =
  | { kind: 'ignore' }
  | { kind: 'cancel' }
  | { kind: 'error'; error: 'windowsKey' | 'letterDigitEnter' | 'holdModifier' | 'alreadyUsed'; row?: ShortcutRow }
  | { kind: 'store'; hotkey: RecorderHotkey };

const MODIFIER_CODES = new Set([
  'ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight',
]);
const KEY_CODE = /^(Key[A-Z]|Digit[0-9]|Enter)$/;

/** The shortcut a key press makes: its Ctrl, Alt and Shift, meta when Command or Windows is down. */
export function hotkeyOfPress(press: KeyPress): RecorderHotkey {
  const hotkey: RecorderHotkey = { ctrl: press.ctrlKey, alt: press.altKey, shift: press.shiftKey, code: press.code };
  if (press.metaKey) hotkey.meta = true;
  return hotkey;
}

/** The row whose shortcut equals `hotkey`, other than `row`. */
export function rowUsing(prefs: RecorderPrefs, hotkey: RecorderHotkey, row: ShortcutRow, rows: readonly ShortcutRow[]): ShortcutRow | undefined {
  return rows.find((other) => other !== row && sameHotkey(prefs[other], hotkey));
}

/** What one key press does while `row` captures. */
export function capturePress(press: KeyPress, row: ShortcutRow, prefs: RecorderPrefs, rows: readonly ShortcutRow[], mac: boolean): CaptureOutcome {
  if (press.key === 'Escape' || press.code === 'Escape') return { kind: 'cancel' };
  if (MODIFIER_CODES.has(press.code)) return { kind: 'ignore' };
  if (press.metaKey && !mac) return { kind: 'error', error: 'windowsKey' };
  if (!KEY_CODE.test(press.code)) return { kind: 'error', error: 'letterDigitEnter' };
  if (!press.ctrlKey && !press.altKey && !press.metaKey) return { kind: 'error', error: 'holdModifier' };
  const hotkey = hotkeyOfPress(press);
  const used = rowUsing(prefs, hotkey, row, rows);
  if (used) return { kind: 'error', error: 'alreadyUsed', row: used };
  return { kind: 'store', hotkey: normaliseHotkey(hotkey, prefs[row]) };
}

export const defaultHotkey = (row: ShortcutRow): RecorderHotkey => defaultRecorderPrefs()[row];

/** "Reset": the row's default, or the row that already uses it. */
export function resetRow(row: ShortcutRow, prefs: RecorderPrefs, rows: readonly ShortcutRow[]): CaptureOutcome {
  const hotkey = defaultHotkey(row);
  const used = rowUsing(prefs, hotkey, row, rows);
  if (used) return { kind: 'error', error: 'alreadyUsed', row: used };
  return { kind: 'store', hotkey };
}

export type HotkeyPart = { word: 'cmd' | 'ctrl' | 'alt' | 'shift' | 'enter' } | { key: string };

/** The parts a shortcut shows as, in the order Command, Ctrl, Alt, Shift, key. */
export function hotkeyParts(hotkey: RecorderHotkey): HotkeyPart[] {
  const parts: HotkeyPart[] = [];
  if (hotkey.meta) parts.push({ word: 'cmd' });
  if (hotkey.ctrl) parts.push({ word: 'ctrl' });
  if (hotkey.alt) parts.push({ word: 'alt' });
  if (hotkey.shift) parts.push({ word: 'shift' });
  if (hotkey.code === 'Enter') parts.push({ word: 'enter' });
  else parts.push({ key: hotkey.code.replace(/^(Key|Digit)/, '') });
  return parts;
}
