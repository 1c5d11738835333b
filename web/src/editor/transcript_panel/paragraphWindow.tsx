// A long transcript mounts only the paragraphs near its view: laying out and drawing tens of
// thousands of words is what made showing the panel, and each redraw of it, take seconds. The
// paragraphs not drawn take up their measured height (estimated until first drawn) as one empty
// block for each run of them, so the scroll bar and the scroll position stay where a whole drawing
// would put them, and a far paragraph mounts as the view comes near it.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { ParagraphLayout } from '../transcript/paragraphs';

/** Paragraph indices [from, to) that are drawn in full. */
interface MountedSpan {
  from: number;
  to: number;
}

/** Words drawn before the view has a size to go by: about a window of text. */
const FIRST_WORDS = 1200;
/** The height of one line of the editor's text until a paragraph has been measured. */
const GUESSED_ROW_PX = 24;
const GUESSED_WORDS_PER_ROW = 10;

/** The paragraph holding word `index` (the last one starting at or before it), or -1. */
function paragraphOfWord(paragraphs: readonly ParagraphLayout[], index: number): number {
  let lo = 0;
  let hi = paragraphs.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (paragraphs[mid].wordStart <= index) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** The span that holds the paragraphs up to about FIRST_WORDS words from the top. */
function firstSpan(paragraphs: readonly ParagraphLayout[]): MountedSpan {
  const to = paragraphs.findIndex((p) => p.wordStart >= FIRST_WORDS);
  return { from: 0, to: to < 0 ? paragraphs.length : Math.max(1, to) };
}

/**
 * The paragraphs to draw for a view of the content from `top` to `bottom` (px): those within
 * `reach` px of it, by where each paragraph ends (`ends`, rising; a paragraph starts where the one
 * before ends).
 */
function spanNear(ends: ArrayLike<number>, top: number, bottom: number, reach: number): MountedSpan {
  const firstEndingAfter = (y: number) => {
    let lo = 0;
    let hi = ends.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (ends[mid] < y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const from = Math.min(firstEndingAfter(top - reach), Math.max(0, ends.length - 1));
  const to = Math.min(ends.length, firstEndingAfter(bottom + reach) + 1);
  return { from, to: Math.max(to, from + 1) };
}

interface Heights {
  /** Counts the changes of what is known, so the paragraphs' ends are added up again only after one. */
  version: number;
  width: number;
  byKey: Map<string, { words: number; height: number }>;
  words: number;
  height: number;
  row: number;
  /** The space below each paragraph. */
  margin: number;
}

const noHeights = (width: number, version: number): Heights => ({ version, width, byKey: new Map(), words: 0, height: 0, row: Infinity, margin: 0 });

function estimate(heights: Heights, p: ParagraphLayout): number {
  const words = p.wordEnd - p.wordStart;
  const known = heights.byKey.get(p.key);
  if (known && known.words === words) return known.height;
  if (heights.words === 0) return Math.max(1, Math.ceil(words / GUESSED_WORDS_PER_ROW)) * GUESSED_ROW_PX;
  return Math.max(heights.row, Math.round((words * heights.height) / heights.words));
}

/** Where each paragraph ends (px from the top, its margin below included), as known or estimated. */
function paragraphEnds(heights: Heights, paragraphs: readonly ParagraphLayout[]): Float64Array {
  const ends = new Float64Array(paragraphs.length);
  let end = 0;
  paragraphs.forEach((p, k) => (ends[k] = end += estimate(heights, p) + heights.margin));
  return ends;
}

/** What the editor draws in order: a paragraph by its index, or the space of the paragraphs not drawn. */
export type WindowPiece = { paragraph: number } | { gap: number; height: number };

export interface ParagraphWindow {
  pieces: readonly WindowPiece[];
  /** The paragraphs drawn, in order; the same list while the same ones are drawn. */
  drawn: readonly ParagraphLayout[];
  onScroll(): void;
}

interface Options {
  enabled: boolean;
  /** Words whose paragraphs stay drawn wherever the view is: the selection's ends, the caret, the word played, a word asked to be shown. */
  pinned: readonly number[];
  /** Paragraphs, by index, that stay drawn wherever the view is: those of the find bar's active match. */
  pinnedParagraphs: readonly number[];
  /** The view only adds paragraphs while this holds (a drag's selection lives in the drawn text). */
  growing(): boolean;
}

export function useParagraphWindow(editor: RefObject<HTMLElement | null>, paragraphs: readonly ParagraphLayout[], options: Options): ParagraphWindow {
  const { enabled, pinned, growing } = options;
  const [span, setSpan] = useState<MountedSpan>(() => firstSpan(paragraphs));
  const shown = useRef(span);
  shown.current = span;
  const heights = useRef<Heights>(noHeights(0, 0));
  const frame = useRef(0);
  // The ends are added up once for each new list of paragraphs or change of the heights known, and
  // both the drawing and following the view read them: an edit or a scroll then costs the
  // paragraphs drawn, not a pass over every paragraph for each.
  const summed = useRef<{ paragraphs: readonly ParagraphLayout[]; version: number; ends: Float64Array } | null>(null);
  const endsOf = useCallback((list: readonly ParagraphLayout[]) => {
    const known = heights.current;
    const was = summed.current;
    if (was && was.paragraphs === list && was.version === known.version) return was.ends;
    summed.current = { paragraphs: list, version: known.version, ends: paragraphEnds(known, list) };
    return summed.current.ends;
  }, []);

  const count = paragraphs.length;
  const drawnIndices: number[] = [];
  if (!enabled) for (let k = 0; k < count; k += 1) drawnIndices.push(k);
  else {
    const pinnedParagraphs = [...pinned.map((i) => paragraphOfWord(paragraphs, i)), ...options.pinnedParagraphs];
    const outside = pinnedParagraphs.filter((k) => k >= 0 && k < count && (k < span.from || k >= span.to));
    const before = [...new Set(outside.filter((k) => k < span.from))].sort((a, b) => a - b);
    const after = [...new Set(outside.filter((k) => k >= span.to))].sort((a, b) => a - b);
    drawnIndices.push(...before);
    for (let k = span.from; k < Math.min(span.to, count); k += 1) drawnIndices.push(k);
    drawnIndices.push(...after);
  }
  const pieces: WindowPiece[] = [];
  if (!enabled) drawnIndices.forEach((k) => pieces.push({ paragraph: k }));
  else {
    const ends = endsOf(paragraphs);
    const endOf = (k: number) => (k < 0 ? 0 : ends[k]);
    let previous = -1;
    for (const k of drawnIndices) {
      if (k > previous + 1) pieces.push({ gap: k, height: endOf(k - 1) - endOf(previous) });
      pieces.push({ paragraph: k });
      previous = k;
    }
    if (count > previous + 1) pieces.push({ gap: count, height: endOf(count - 1) - endOf(previous) });
  }
  const drawn = useRef(drawnIndices);
  drawn.current = drawnIndices;
  // The key stands for the drawn indices: the list stays the same while the same paragraphs are drawn.
  const drawnKey = drawnIndices.join(',');
  const drawnParagraphs = useMemo(() => drawn.current.map((k) => paragraphs[k]), [paragraphs, drawnKey]);

  const follow = useCallback(() => {
    const element = editor.current;
    if (!element || !enabled || element.clientHeight === 0 || paragraphs.length === 0) return;
    const ends = endsOf(paragraphs);
    const view = element.clientHeight;
    const top = element.scrollTop;
    const current = shown.current;
    // Drawn two views beyond each side; drawn again once less than one, or more than three, is left.
    const needed = spanNear(ends, top, top + view, view);
    const covers = current.from <= needed.from && current.to >= needed.to;
    let next = current;
    if (growing()) {
      if (!covers) next = { from: Math.min(current.from, needed.from), to: Math.max(current.to, needed.to) };
    } else {
      const widest = spanNear(ends, top, top + view, 3 * view);
      if (!covers || current.from < widest.from || current.to > widest.to) next = spanNear(ends, top, top + view, 2 * view);
    }
    if (next.from !== current.from || next.to !== current.to) setSpan(next);
  }, [editor, enabled, paragraphs, growing, endsOf]);

  const onScroll = useCallback(() => {
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      follow();
    });
  }, [follow]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  // What is drawn is measured, for the space it takes once it is not, and the span follows the new layout.
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element || !enabled || element.clientHeight === 0) return;
    const width = element.clientWidth;
    if (heights.current.width !== width) heights.current = noHeights(width, heights.current.version + 1);
    const known = heights.current;
    const elements = element.querySelectorAll<HTMLElement>(':scope > .docPara');
    if (elements.length !== drawn.current.length) return;
    elements.forEach((drawnElement, n) => {
      const p = paragraphs[drawn.current[n]];
      if (!p) return;
      const words = p.wordEnd - p.wordStart;
      const height = drawnElement.offsetHeight;
      const was = known.byKey.get(p.key);
      if (was && was.words === words && was.height === height) return;
      known.version += 1;
      if (was) {
        known.words -= was.words;
        known.height -= was.height;
      }
      known.byKey.set(p.key, { words, height });
      known.words += words;
      known.height += height;
      if (height > 0) known.row = Math.min(known.row, height);
    });
    const margin = elements.length > 0 ? parseFloat(getComputedStyle(elements[0]).marginBottom) || 0 : known.margin;
    if (margin !== known.margin) {
      known.margin = margin;
      known.version += 1;
    }
    follow();
  });

  // Showing the panel again, or resizing it, moves what is near the view.
  useEffect(() => {
    const element = editor.current;
    if (!element || !enabled || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => follow());
    observer.observe(element);
    return () => observer.disconnect();
  }, [editor, enabled, follow]);

  return { pieces, drawn: drawnParagraphs, onScroll };
}

/** The space of paragraphs not drawn. */
export const ParagraphGap = memo(function ParagraphGap({ height }: { height: number }) {
  return <div className="docParaGap" style={{ height }} aria-hidden="true" />;
});
