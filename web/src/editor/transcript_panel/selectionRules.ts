// The rules by which pointer and keys move the transcript's selection and caret and change its
// caption breaks. The editor measures and listens; these decide.

import type { CaptionBreak } from '../../project/model/captionSettings';

export type Range = [number, number];

/** Moving this far from the press turns it into a drag; a wiggle stays a click. */
export const DRAG_THRESHOLD_PX = 4;
/** A click this soon after a drag, inside the new selection, is the drag's own release. */
export const CLICK_AFTER_DRAG_MS = 400;

export const dragStarted = (down: { x: number; y: number }, now: { x: number; y: number }) =>
  Math.hypot(now.x - down.x, now.y - down.y) > DRAG_THRESHOLD_PX;

export function clickAfterDragIgnored(
  nowMs: number,
  dragEndedAt: number | null,
  index: number | null,
  selection: Range | null,
): boolean {
  if (dragEndedAt === null || nowMs - dragEndedAt > CLICK_AFTER_DRAG_MS) return false;
  if (index === null) return true;
  return selection !== null && index >= selection[0] && index < selection[1];
}

/** The maximal run of hidden words around a word, [start, end); null for a word with text. */
export function hiddenRunAt(hidden: readonly boolean[], index: number): Range | null {
  if (!hidden[index]) return null;
  let start = index;
  let end = index + 1;
  while (start > 0 && hidden[start - 1]) start -= 1;
  while (end < hidden.length && hidden[end]) end += 1;
  return [start, end];
}

/** A selection whose first or last word lies in a run of hidden words takes the whole run. */
export function widenToHiddenRuns(range: Range, hidden: readonly boolean[]): Range {
  const first = hiddenRunAt(hidden, range[0]);
  const last = hiddenRunAt(hidden, range[1] - 1);
  return [first ? first[0] : range[0], last ? last[1] : range[1]];
}

/** What the Delete / Restore command makes of a selection: all kept when none is kept, else all cut. */
export function toggledMask(mask: readonly boolean[], range: Range): boolean[] {
  // A copy by the array's own slice: a spread of a long transcript's flags takes milliseconds.
  const next = mask.slice();
  const restore = !mask.slice(range[0], range[1]).some(Boolean);
  for (let i = range[0]; i < range[1]; i += 1) next[i] = restore;
  return next;
}

/** The stretch of consecutive cut words around a cut word, set back to kept. */
export function restoredCutStretch(mask: readonly boolean[], index: number): boolean[] {
  const next = mask.slice();
  for (let i = index; i >= 0 && !mask[i]; i -= 1) next[i] = true;
  for (let i = index + 1; i < mask.length && !mask[i]; i += 1) next[i] = true;
  return next;
}

/** A caret slot: before word `index` ("start") or after word `index` − 1 ("end"). */
export interface Slot {
  index: number;
  side: 'start' | 'end';
}

/**
 * Left and Right by one slot. At a paragraph or line start the caret has two places, the end of
 * the line before and the start of the next, and the first step only crosses between them.
 */
export function stepSlot(slot: Slot, direction: -1 | 1, breaks: ReadonlySet<number>, count: number): Slot {
  const { index, side } = slot;
  const twoPlaced = index > 0 && index < count && breaks.has(index);
  if (direction < 0) {
    if (twoPlaced && side === 'start') return { index, side: 'end' };
    return { index: Math.max(0, index - 1), side: 'start' };
  }
  if (twoPlaced && side === 'end') return { index, side: 'start' };
  const next = Math.min(count, index + 1);
  return { index: next, side: breaks.has(next) || next === count ? 'end' : 'start' };
}

/** The timeline second a paste lands at for the slot before word `index`: the pause's middle. */
export function slotPasteTime(words: readonly { start: number; end: number }[], index: number): number {
  if (words.length === 0) return 0;
  if (index <= 0) return words[0].start;
  if (index >= words.length) return words[words.length - 1].end;
  const before = words[index - 1].end;
  return (before + Math.max(before, words[index].start)) / 2;
}

/** The paragraphs as laid out and as the sentences alone would place them. */
export interface BreakLayout {
  /** First word of every laid-out paragraph. */
  paragraphStarts: readonly number[];
  /** Line-break indices of the laid-out paragraphs. */
  lineStarts: ReadonlySet<number>;
  /** First words of the paragraphs before caption breaks and blocks. */
  automaticStarts: ReadonlySet<number>;
}

export type BreakKey = 'Enter' | 'ShiftEnter' | 'Backspace' | 'Delete';

/**
 * The caption breaks after a break key at a caret slot, or null when the key changes nothing there.
 * `ids` are the ids of the placed words, by document index.
 */
export function captionBreakEdit(
  key: BreakKey,
  slot: Slot,
  layout: BreakLayout,
  breaks: Readonly<Record<string, CaptionBreak>>,
  ids: readonly string[],
): Record<string, CaptionBreak> | null {
  const u = slot.index;
  if (u <= 0 || u >= ids.length) return null;
  const w = ids[u];
  const paragraphStart = layout.paragraphStarts.includes(u);
  const automatic = layout.automaticStarts.has(u);
  const next = { ...breaks };
  if (key === 'Enter') {
    if (paragraphStart) return null;
    if (automatic) delete next[w];
    else next[w] = 'paragraph';
    return next;
  }
  if (key === 'ShiftEnter') {
    if (paragraphStart || layout.lineStarts.has(u)) return null;
    next[w] = 'line';
    return next;
  }
  if ((key === 'Backspace') !== (slot.side === 'start')) return null;
  if (layout.lineStarts.has(u)) {
    if (automatic) next[w] = 'join';
    else delete next[w];
    return next;
  }
  if (!paragraphStart) return null;
  if (breaks[w] === 'paragraph' && !automatic) {
    delete next[w];
    return next;
  }
  const k = layout.paragraphStarts.indexOf(u);
  if (k <= 0) return null;
  const previousStart = layout.paragraphStarts[k - 1];
  const end = layout.paragraphStarts[k + 1] ?? ids.length;
  for (let i = previousStart + 1; i < end; i += 1) {
    if (next[ids[i]] !== 'line') next[ids[i]] = 'join';
  }
  return next;
}

/** A drag's end inside a removed run: the run's key and the position among its words. */
export interface RemovedEnd {
  beforeWord: number;
  index: number;
}

export interface RemovedSelection {
  start?: RemovedEnd;
  end?: RemovedEnd;
}

export interface RemovedPickRange {
  beforeWord: number;
  from: number;
  to: number;
}

/**
 * The word selection of a drag whose ends may lie in removed runs: a run end stands for the word
 * the run is shown before. Null when the drag holds neither words nor removed words in order.
 */
export function dragSelection(snapped: Range | null, removed: RemovedSelection): Range | null | 'removedOnly' {
  const start = removed.start ? removed.start.beforeWord : snapped?.[0];
  const end = removed.end ? removed.end.beforeWord : snapped?.[1];
  if (start !== undefined && end !== undefined && end > start) return [start, end];
  const { start: a, end: b } = removed;
  if (a && b && (a.beforeWord < b.beforeWord || (a.beforeWord === b.beforeWord && a.index <= b.index))) return 'removedOnly';
  return null;
}

/** The removed words a drag picks, run by run in key order. `lengths` gives each run's word count. */
export function removedPicks(
  removed: RemovedSelection,
  selection: Range | null,
  lengths: ReadonlyMap<number, number>,
): RemovedPickRange[] {
  const { start, end } = removed;
  const picks: RemovedPickRange[] = [];
  for (const k of [...lengths.keys()].sort((x, y) => x - y)) {
    if (start ? k < start.beforeWord : selection === null || k <= selection[0]) continue;
    if (end ? k > end.beforeWord : selection === null || k > selection[1] - 1) continue;
    const from = start && k === start.beforeWord ? start.index : 0;
    const to = end && k === end.beforeWord ? end.index : lengths.get(k)! - 1;
    if (to >= from) picks.push({ beforeWord: k, from, to });
  }
  return picks;
}
