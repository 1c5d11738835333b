// A long transcript mounts only the paragraphs near its view: laying out and drawing tens of
// thousands of words is what made showing the panel, and each redraw of it, take seconds. Every
// other paragraph stands as an empty one of its measured height (estimated until it was first
// drawn), so the scroll bar, the scroll position and each paragraph's first word stay where a
// whole drawing would put them. A far paragraph mounts as the view comes near it.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { ParagraphLayout } from '../transcript/paragraphs';

/** Paragraph indices [from, to) that are drawn in full. */
export interface MountedSpan {
  from: number;
  to: number;
}

/** Words drawn before the view has a size to go by: about a window of text. */
const FIRST_WORDS = 1200;
/** The height of one line of the editor's text until a paragraph has been measured. */
const GUESSED_ROW_PX = 24;
const GUESSED_WORDS_PER_ROW = 10;

/** The paragraph holding word `index` (the last one starting at or before it), or -1. */
export function paragraphOfWord(paragraphs: readonly ParagraphLayout[], index: number): number {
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
 * `reach` px of it, found by their drawn places (`offsets`, each paragraph's top and bottom, in order).
 */
export function spanNear(offsets: (k: number) => { top: number; bottom: number }, count: number, top: number, bottom: number, reach: number): MountedSpan {
  const firstBelow = (y: number) => {
    let lo = 0;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (offsets(mid).bottom < y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const from = Math.min(firstBelow(top - reach), Math.max(0, count - 1));
  let to = from;
  while (to < count && offsets(to).top <= bottom + reach) to += 1;
  return { from, to: Math.max(to, from + 1) };
}

interface Heights {
  width: number;
  byKey: Map<string, { words: number; height: number }>;
  words: number;
  height: number;
  row: number;
}

const noHeights = (width: number): Heights => ({ width, byKey: new Map(), words: 0, height: 0, row: Infinity });

function estimate(heights: Heights, p: ParagraphLayout): number {
  const words = p.wordEnd - p.wordStart;
  const known = heights.byKey.get(p.key);
  if (known && known.words === words) return known.height;
  if (heights.words === 0) return Math.max(1, Math.ceil(words / GUESSED_WORDS_PER_ROW)) * GUESSED_ROW_PX;
  return Math.max(heights.row, Math.round((words * heights.height) / heights.words));
}

export interface ParagraphWindow {
  /** Paragraph `k` is drawn in full. */
  mounted(k: number): boolean;
  /** The height a paragraph that is not drawn stands in with. */
  heightOf(p: ParagraphLayout): number;
  onScroll(): void;
}

interface Options {
  enabled: boolean;
  /** Everything is drawn while this holds (the find bar searches what is drawn). */
  all: boolean;
  /** Words whose paragraphs stay drawn wherever the view is: the selection's ends, the caret, the word played, a word asked to be shown. */
  pinned: readonly number[];
  /** The view only adds paragraphs while this holds (a drag's selection lives in the drawn text). */
  growing(): boolean;
}

export function useParagraphWindow(editor: RefObject<HTMLElement | null>, paragraphs: readonly ParagraphLayout[], options: Options): ParagraphWindow {
  const { enabled, all, pinned, growing } = options;
  const [span, setSpan] = useState<MountedSpan>(() => firstSpan(paragraphs));
  const shown = useRef(span);
  shown.current = span;
  const heights = useRef<Heights>(noHeights(0));
  const frame = useRef(0);

  /** The drawn paragraph elements in order, one for each paragraph; null while the view has no size. */
  const drawn = useCallback(() => {
    const element = editor.current;
    if (!element || !enabled || element.clientHeight === 0) return null;
    const list = element.querySelectorAll<HTMLElement>(':scope > .docPara');
    return list.length === paragraphs.length && list.length > 0 ? { element, list } : null;
  }, [editor, enabled, paragraphs]);

  const follow = useCallback(() => {
    const found = drawn();
    if (!found) return;
    const { element, list } = found;
    const offsets = (k: number) => ({ top: list[k].offsetTop, bottom: list[k].offsetTop + list[k].offsetHeight });
    const view = element.clientHeight;
    const top = element.scrollTop;
    const current = shown.current;
    // Drawn two views beyond each side; drawn again once less than one, or more than three, is left.
    const needed = spanNear(offsets, list.length, top, top + view, view);
    const covers = current.from <= needed.from && current.to >= needed.to;
    let next = current;
    if (growing()) {
      if (!covers) next = { from: Math.min(current.from, needed.from), to: Math.max(current.to, needed.to) };
    } else {
      const widest = spanNear(offsets, list.length, top, top + view, 3 * view);
      if (!covers || current.from < widest.from || current.to > widest.to) next = spanNear(offsets, list.length, top, top + view, 2 * view);
    }
    if (next.from !== current.from || next.to !== current.to) setSpan(next);
  }, [drawn, growing]);

  const onScroll = useCallback(() => {
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      follow();
    });
  }, [follow]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  // What is drawn is measured, for the stand-in it may become, and the span follows the new layout.
  useLayoutEffect(() => {
    const found = drawn();
    if (!found) return;
    const width = found.element.clientWidth;
    if (heights.current.width !== width) heights.current = noHeights(width);
    const known = heights.current;
    found.list.forEach((element, k) => {
      if (element.classList.contains('docPara--standIn')) return;
      const p = paragraphs[k];
      const words = p.wordEnd - p.wordStart;
      const height = element.offsetHeight;
      const was = known.byKey.get(p.key);
      if (was) {
        known.words -= was.words;
        known.height -= was.height;
      }
      known.byKey.set(p.key, { words, height });
      known.words += words;
      known.height += height;
      if (height > 0) known.row = Math.min(known.row, height);
    });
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

  const pinnedParagraphs = new Set(pinned.map((i) => paragraphOfWord(paragraphs, i)));
  const mounted = (k: number) => !enabled || all || (k >= span.from && k < span.to) || pinnedParagraphs.has(k);
  const heightOf = (p: ParagraphLayout) => estimate(heights.current, p);
  return { mounted, heightOf, onScroll };
}

/** A paragraph not drawn: empty, of the height it would take, numbered like a drawn one. */
export const StandInParagraph = memo(function StandInParagraph({ paragraph, height }: { paragraph: ParagraphLayout; height: number }) {
  return <p className="docPara docPara--standIn" data-para={paragraph.id} data-first={paragraph.wordStart} style={{ height }} aria-hidden="true" />;
}, (a, b) => a.height === b.height && a.paragraph.key === b.paragraph.key);
