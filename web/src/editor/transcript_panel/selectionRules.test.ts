import { describe, expect, it } from 'vitest';
import type { CaptionBreak } from '../../project/model/captionSettings';
import {
  captionBreakEdit,
  clickAfterDragIgnored,
  dragSelection,
  dragStarted,
  removedPicks,
  slotPasteTime,
  stepSlot,
  toggledMask,
  widenToHiddenRuns,
  type BreakKey,
  type BreakLayout,
  type Slot,
} from './selectionRules';

describe('pointer', () => {
  it.each([
    ['a 3 px wiggle stays a click', 3, 0, false],
    ['4 px is still a click', 0, 4, false],
    ['5 px starts a drag', 5, 0, true],
    ['a diagonal of 3 and 4 px (5 px) starts a drag', 3, 4, true],
  ])('%s', (_, dx, dy, started) => {
    expect(dragStarted({ x: 100, y: 50 }, { x: 100 + dx, y: 50 + dy })).toBe(started);
  });

  it.each([
    ['a click inside the new selection 300 ms after the drag', 1300, 4, true],
    ['the same click 401 ms after the drag', 1401, 4, false],
    ['a click on a word outside the selection', 1100, 8, false],
    ['a click between words right after the drag', 1100, null, true],
  ])('%s: ignored = %s', (_, now, index, ignored) => {
    expect(clickAfterDragIgnored(now, 1000, index, [3, 6])).toBe(ignored);
  });

  it('ignores nothing without a drag before', () => {
    expect(clickAfterDragIgnored(1000, null, 4, [3, 6])).toBe(false);
  });
});

describe('selection', () => {
  it('takes whole runs of hidden words at either end', () => {
    const hidden = [false, true, true, false, false, true, true, true];
    expect(widenToHiddenRuns([2, 6], hidden)).toEqual([1, 8]);
    expect(widenToHiddenRuns([3, 5], hidden)).toEqual([3, 5]);
  });

  it('cuts a selection with a kept word and restores one of cut words only', () => {
    expect(toggledMask([true, false, true], [0, 2])).toEqual([false, false, true]);
    expect(toggledMask([true, false, false], [1, 3])).toEqual([true, true, true]);
  });
});

describe('caret keys', () => {
  // Paragraphs start at 0 and 4, a line break at 7, ten words.
  const breaks = new Set([4, 7]);
  it.each<[string, Slot, -1 | 1, Slot]>([
    ['Right at the end of a line goes to the next line at the same index', { index: 4, side: 'end' }, 1, { index: 4, side: 'start' }],
    ['then to the next word', { index: 4, side: 'start' }, 1, { index: 5, side: 'start' }],
    ['Right onto a line start lands at the end of the line before', { index: 6, side: 'start' }, 1, { index: 7, side: 'end' }],
    ['Left from a line start goes to the end of the line before', { index: 7, side: 'start' }, -1, { index: 7, side: 'end' }],
    ['Left never goes below 0', { index: 0, side: 'start' }, -1, { index: 0, side: 'start' }],
    ['Right at the document end stays there', { index: 10, side: 'end' }, 1, { index: 10, side: 'end' }],
  ])('%s', (_, from, direction, to) => {
    expect(stepSlot(from, direction, breaks, 10)).toEqual(to);
  });

  it('pastes in the middle of the pause before a word, at the ends at the first start and last end', () => {
    const words = [{ start: 1, end: 1.5 }, { start: 2.5, end: 3 }, { start: 2.9, end: 3.4 }];
    expect(slotPasteTime(words, 0)).toBe(1);
    expect(slotPasteTime(words, 1)).toBe(2);
    // Overlapping words: the pause is empty, so the paste lands at the end of the word before.
    expect(slotPasteTime(words, 2)).toBe(3);
    expect(slotPasteTime(words, 3)).toBe(3.4);
  });
});

describe('caption break keys', () => {
  const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
  // Sentences start at 0 and 4; the user split before 2 and joined 4's paragraph back... as laid out:
  const layout = (paragraphStarts: number[], lineStarts: number[] = [], automatic: number[] = [0, 4]): BreakLayout => ({
    paragraphStarts,
    lineStarts: new Set(lineStarts),
    automaticStarts: new Set(automatic),
  });
  const start = (index: number): Slot => ({ index, side: 'start' });
  it.each<[string, BreakKey, Slot, BreakLayout, Record<string, CaptionBreak>, Record<string, CaptionBreak> | null]>([
    ['Enter inside a paragraph starts one', 'Enter', start(2), layout([0, 4]), {}, { c: 'paragraph' }],
    ['Enter at a paragraph start does nothing', 'Enter', start(4), layout([0, 4]), {}, null],
    ['Enter where the sentences start a paragraph that a join took away removes the mark', 'Enter', start(4), layout([0]), { e: 'join' }, {}],
    ['Shift+Enter adds a line break', 'ShiftEnter', start(2), layout([0, 4]), {}, { c: 'line' }],
    ['Backspace at a line start of the sentences joins the line', 'Backspace', start(6), layout([0, 4], [6], [0, 4, 6]), {}, { g: 'join' }],
    ['Backspace at a user line break removes it', 'Backspace', start(6), layout([0, 4], [6]), { g: 'line' }, {}],
    ['Backspace at a user paragraph removes the mark', 'Backspace', start(2), layout([0, 2, 4]), { c: 'paragraph' }, {}],
    [
      'Backspace at an automatic paragraph start joins it to the one before, sparing line marks',
      'Backspace',
      start(4),
      layout([0, 4]),
      { g: 'line' },
      { b: 'join', c: 'join', d: 'join', e: 'join', f: 'join', g: 'line', h: 'join' },
    ],
    ['Backspace after a word (not before one) does nothing', 'Backspace', { index: 4, side: 'end' }, layout([0, 4]), {}, null],
    ['Delete after the last word of a paragraph joins the next', 'Delete', { index: 4, side: 'end' }, layout([0, 4]), {}, {
      b: 'join', c: 'join', d: 'join', e: 'join', f: 'join', g: 'join', h: 'join',
    }],
    ['a key at the document start does nothing', 'Enter', start(0), layout([0, 4]), {}, null],
  ])('%s', (_, key, slot, at, breaks, expected) => {
    expect(captionBreakEdit(key, slot, at, breaks, ids)).toEqual(expected);
  });
});

describe('drags that end in removed runs', () => {
  // Runs of 3 words before word 2 and of 2 words before word 5.
  const lengths = new Map([[2, 3], [5, 2]]);

  it('selects up to a word from inside a run and picks the run from the drag start on', () => {
    const removed = { start: { beforeWord: 2, index: 1 } };
    const selection = dragSelection([0, 4], removed);
    expect(selection).toEqual([2, 4]);
    expect(removedPicks(removed, [2, 4], lengths)).toEqual([{ beforeWord: 2, from: 1, to: 2 }]);
  });

  it('picks whole runs inside a word selection, and not a run shown before its first word', () => {
    expect(removedPicks({}, [2, 7], lengths)).toEqual([{ beforeWord: 5, from: 0, to: 1 }]);
    expect(removedPicks({}, [0, 7], lengths)).toEqual([
      { beforeWord: 2, from: 0, to: 2 },
      { beforeWord: 5, from: 0, to: 1 },
    ]);
  });

  it('takes removed words alone when both ends lie in runs in order', () => {
    const inOne = { start: { beforeWord: 2, index: 0 }, end: { beforeWord: 2, index: 1 } };
    expect(dragSelection(null, inOne)).toBe('removedOnly');
    expect(removedPicks(inOne, null, lengths)).toEqual([{ beforeWord: 2, from: 0, to: 1 }]);
    expect(dragSelection(null, { start: { beforeWord: 2, index: 2 }, end: { beforeWord: 2, index: 0 } })).toBeNull();
    const across = { start: { beforeWord: 2, index: 2 }, end: { beforeWord: 5, index: 0 } };
    expect(dragSelection(null, across)).toEqual([2, 5]);
    expect(removedPicks(across, [2, 5], lengths)).toEqual([
      { beforeWord: 2, from: 2, to: 2 },
      { beforeWord: 5, from: 0, to: 0 },
    ]);
  });
});
