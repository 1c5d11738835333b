// Where the transcript's floating tool bars stand: the selection bar over the selection, the Restore
// offer over a removed run or cut word. Both are centred 10 px over a line of text, or below it when
// they would not fit under the visible top, recomputed when the target, the drawing, the editor's
// size or the window changes.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { Range } from './selectionRules';
import { wordIndex } from './wordElements';

const GAP = 10;
const FALLBACK_HEIGHT = 38;
const FALLBACK_WIDTH = 160;
const SIDE_MARGIN = 12;
const TOP_MARGIN = 4;
const LINE_TOLERANCE = 6;

export interface TextLine {
  rects: DOMRect[];
  top: number;
  bottom: number;
}

/** Client rectangles grouped into lines: a rectangle within 6 px of a line's top joins it. */
export function linesOf(rects: readonly DOMRect[]): TextLine[] {
  const lines: TextLine[] = [];
  for (const rect of [...rects].filter((r) => r.width > 0 || r.height > 0).sort((a, b) => a.top - b.top)) {
    const line = lines.at(-1);
    if (line && rect.top - line.top <= LINE_TOLERANCE) {
      line.rects.push(rect);
      line.bottom = Math.max(line.bottom, rect.bottom);
    } else {
      lines.push({ rects: [rect], top: rect.top, bottom: rect.bottom });
    }
  }
  return lines;
}

/**
 * The bar's place in the editor's content: centred over `line`, 10 px above it, or 10 px under
 * `below` (a client y) when its height does not fit above the visible top; sideways kept 12 px
 * inside the view. The bar's own size is measured when it is drawn, else the fall-back is used.
 */
export function barPlacement(editor: HTMLElement, line: TextLine, below: number, bar: HTMLElement | null): CSSProperties {
  const box = editor.getBoundingClientRect();
  const height = bar?.offsetHeight || FALLBACK_HEIGHT;
  const width = bar?.offsetWidth || FALLBACK_WIDTH;
  const toContent = (y: number) => y - box.top + editor.scrollTop;
  let top = toContent(line.top) - GAP - height;
  if (top < editor.scrollTop + TOP_MARGIN) top = toContent(below) + GAP;
  const left = Math.min(...line.rects.map((r) => r.left));
  const right = Math.max(...line.rects.map((r) => r.right));
  const centre = (left + right) / 2 - box.left + editor.scrollLeft;
  const low = editor.scrollLeft + width / 2 + SIDE_MARGIN;
  const high = editor.scrollLeft + editor.clientWidth - width / 2 - SIDE_MARGIN;
  return { left: Math.max(low, Math.min(high, centre)) - width / 2, top };
}

/** A counter that moves when the editor or the window is resized. */
export function useResizeTick(editor: RefObject<HTMLElement | null>): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const element = editor.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => setTick((n) => n + 1));
    observer.observe(element);
    const resize = () => setTick((n) => n + 1);
    window.addEventListener('resize', resize);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', resize);
    };
  }, [editor]);
  return tick;
}

/** Where the selection tool bar floats: centred 10 px over the selection's top line, else below it. */
export function useSelectionBar(editor: RefObject<HTMLDivElement | null>, selection: Range | null, layout: unknown, picks: unknown) {
  const ref = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden' });
  const tick = useResizeTick(editor);
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element || !selection) return;
    let rects = [...element.querySelectorAll('.docSelection, .docRemovedWord--selected')].flatMap((e) => [...e.getClientRects()]);
    if (rects.length === 0) {
      rects = [...element.querySelectorAll('[data-word]')]
        .filter((e) => {
          const i = wordIndex(e);
          return i >= selection[0] && i < selection[1];
        })
        .flatMap((e) => [...e.getClientRects()]);
    }
    const lines = linesOf(rects);
    if (lines.length === 0) return;
    setStyle(barPlacement(element, lines[0]!, Math.max(...lines.map((l) => l.bottom)), ref.current));
  }, [editor, selection, layout, picks, tick]);
  return { ref, style };
}
