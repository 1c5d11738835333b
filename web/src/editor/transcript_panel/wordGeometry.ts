// Where the transcript's words are drawn, in the editor's content coordinates, and what a point
// means among them: the word under it and the caret slot between words.

import type { Slot } from './selectionRules';
import { wordIndex } from './wordElements';

export interface WordBox {
  index: number;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Caret {
  left: number;
  top: number;
  height: number;
  slot: Slot;
}

const LINE_TOLERANCE = 4;
const CARET_LINE = 6;
const PICK_TOLERANCE = 2;
const MIN_CARET = 14;
const MIN_LINE = 16;

/**
 * The boxes of the drawn words. Windowed, only paragraphs within one view height of the view are
 * measured (the nearest paragraph with words when none is).
 */
export function measureWords(editor: HTMLElement, windowed: boolean): WordBox[] {
  const frame = editor.getBoundingClientRect();
  const dx = editor.scrollLeft - frame.left;
  const dy = editor.scrollTop - frame.top;
  let scopes: Element[] = [editor];
  if (windowed) {
    const paragraphs = [...editor.querySelectorAll('.docPara')];
    const reach = frame.height;
    const near = paragraphs.filter((p) => {
      const r = p.getBoundingClientRect();
      return r.bottom >= frame.top - reach && r.top <= frame.bottom + reach;
    });
    const withWords = paragraphs.filter((p) => p.querySelector('[data-word]'));
    const distance = (p: Element) => {
      const r = p.getBoundingClientRect();
      return Math.max(0, r.top - frame.bottom, frame.top - r.bottom);
    };
    scopes = near.length > 0 ? near : withWords.sort((a, b) => distance(a) - distance(b)).slice(0, 1);
  }
  const boxes: WordBox[] = [];
  for (const scope of scopes) {
    for (const element of scope.querySelectorAll('[data-word]')) {
      const r = element.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      boxes.push({ index: wordIndex(element), left: r.left + dx, top: r.top + dy, right: r.right + dx, bottom: r.bottom + dy });
    }
  }
  return boxes;
}

const verticalGap = (b: WordBox, y: number) => Math.max(0, b.top - y, y - b.bottom);
const horizontalGap = (b: WordBox, x: number) => Math.max(0, b.left - x, x - b.right);

function nearestBox(boxes: readonly WordBox[], point: { x: number; y: number }): WordBox | null {
  let best: WordBox | null = null;
  for (const b of boxes) {
    if (
      !best ||
      verticalGap(b, point.y) < verticalGap(best, point.y) ||
      (verticalGap(b, point.y) === verticalGap(best, point.y) && horizontalGap(b, point.x) < horizontalGap(best, point.x))
    ) {
      best = b;
    }
  }
  return best;
}

/** The word vertically nearest to a point, ties broken by horizontal distance. */
export const nearestWord = (boxes: readonly WordBox[], point: { x: number; y: number }) => nearestBox(boxes, point)?.index ?? null;

const caretHeight = (top: number, bottom: number) => Math.max(MIN_CARET, Math.max(MIN_LINE, bottom - top));

/** The caret at a point: on the line of the nearest word, at the nearer edge of the word or gap. */
export function pointSlot(boxes: readonly WordBox[], point: { x: number; y: number }): Caret | null {
  const nearest = nearestBox(boxes, point);
  if (!nearest) return null;
  let line = boxes.filter(
    (b) => Math.abs(b.top - nearest.top) <= CARET_LINE && point.y >= b.top - PICK_TOLERANCE && point.y <= b.bottom + PICK_TOLERANCE,
  );
  if (line.length === 0) line = boxes.filter((b) => Math.abs(b.top - nearest.top) <= LINE_TOLERANCE);
  line = [...line].sort((a, b) => a.left - b.left);
  const top = Math.min(...line.map((b) => b.top));
  const bottom = Math.max(...line.map((b) => b.bottom));
  const first = line[0];
  const last = line[line.length - 1];
  const at = (left: number, slot: Slot): Caret => ({ left, top, height: caretHeight(top, bottom), slot });
  if (point.x < first.left) return at(first.left, { index: first.index, side: 'start' });
  if (point.x > last.right) return at(last.right + 2, { index: last.index + 1, side: 'end' });
  for (let k = 0; k < line.length; k += 1) {
    const b = line[k];
    if (point.x >= b.left && point.x <= b.right) {
      return point.x < (b.left + b.right) / 2
        ? at(b.left, { index: b.index, side: 'start' })
        : at(b.right + 1, { index: b.index + 1, side: 'end' });
    }
    const next = line[k + 1];
    if (next && point.x > b.right && point.x < next.left) {
      // The nearer edge; a tie goes to the start of the right-hand word.
      return point.x - b.right < next.left - point.x
        ? at(b.right + 1, { index: b.index + 1, side: 'end' })
        : at(b.right + 1, { index: next.index, side: 'start' });
    }
  }
  return at(last.right + 2, { index: last.index + 1, side: 'end' });
}

/** The drawn caret of a slot, from the rectangle of the word beside it. */
export function slotCaret(boxes: readonly WordBox[], slot: Slot): Caret | null {
  const before = slot.side === 'start' ? boxes.find((b) => b.index === slot.index) : undefined;
  const after = before ? undefined : boxes.find((b) => b.index === slot.index - 1);
  const fallback = before ?? after ?? boxes.find((b) => b.index === slot.index);
  if (!fallback) return null;
  const left = before ? before.left - 1 : after ? after.right + 1 : fallback.left - 1;
  return { left, top: fallback.top, height: caretHeight(fallback.top, fallback.bottom), slot };
}
