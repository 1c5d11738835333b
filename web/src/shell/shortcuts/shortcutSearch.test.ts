import { describe, expect, it } from 'vitest';
import { parseBinding } from './binding';
import { reservedReason } from './ShortcutsDialog';
import { matchesShortcutQuery, type SearchRow } from './shortcutSearch';

const row = (action: string, group: string, hint: string, keys: string[]): SearchRow => ({
  action,
  group,
  hint,
  bindings: keys.map((k) => parseBinding(k)!),
});

const split = row('Split the clip at the playhead', 'Editing', 'Cuts the clip under the playhead in two.', ['Ctrl+B', 'S']);
const back = row('Jump back one second', 'Playback', 'Moves the playhead one second back.', ['Shift+←']);
const nudge = row('Nudge one frame left', 'Editing', 'Moves the selected clips one frame earlier.', [',']);

describe('the shortcuts search', () => {
  it.each<[string, SearchRow, boolean]>([
    ['spl', split, true],
    ['split play', split, true],
    ['edit', split, true],
    ['lit', split, true],
    ['li', split, false],
    ['under', split, true],
    ['ctrl b', split, true],
    ['ctrl+', split, true],
    ['cmdb', split, true],
    ['shift left', back, true],
    ['shift+←', back, true],
    ['shiftright', back, false],
    ['comma', nudge, true],
    ['earlier', nudge, true],
    ['zoom', split, false],
    ['   ', split, false],
  ])('"%s" against %o is %s', (query, searched, expected) => {
    expect(matchesShortcutQuery(searched, query)).toBe(expected);
  });
});

describe('reserved keys', () => {
  it.each<[string, boolean, string | null]>([
    ['Tab', false, 'reservedTab'],
    ['Shift+Enter', false, 'reservedEnter'],
    ['Esc', false, 'reservedEscape'],
    ['Alt+F4', false, 'reservedAltF4'],
    ['Ctrl+Alt+F4', false, null],
    ['Alt+F4', true, null],
    ['Cmd+Q', true, 'reservedMac'],
    ['Ctrl+Q', false, null],
    ['Ctrl+K', false, null],
  ])('%s (Mac keyboard %s) is refused with %s', (text, mac, reason) => {
    expect(reservedReason(parseBinding(text)!, mac)?.key ?? null).toBe(reason);
  });
});
