// Where the selection tool bar floats over the transcript, recomputed when the selection, the
// drawing, the editor's size or the window changes.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { Range } from './selectionRules';
import { wordIndex } from './wordElements';

const GAP = 10;
const FALLBACK_HEIGHT = 38;
const FALLBACK_WIDTH = 160;
const SIDE_MARGIN = 12;

/** Where the selection tool bar floats: centred 10 px over the selection's top line, else below it. */
export function useSelectionBar(editor: RefObject<HTMLDivElement | null>, selection: Range | null, layout: unknown, picks: unknown) {
  const ref = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden' });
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
  useLayoutEffect(() => {
    const element = editor.current;
    if (!element || !selection) return;
    const box = element.getBoundingClientRect();
    let rects = [...element.querySelectorAll('.docSelection, .docRemovedWord--selected')].flatMap((e) => [...e.getClientRects()]);
    if (rects.length === 0) {
      rects = [...element.querySelectorAll('[data-word]')]
        .filter((e) => {
          const i = wordIndex(e);
          return i >= selection[0] && i < selection[1];
        })
        .flatMap((e) => [...e.getClientRects()]);
    }
    if (rects.length === 0) return;
    const top = Math.min(...rects.map((r) => r.top));
    const line = rects.filter((r) => r.top - top <= 6);
    const left = Math.min(...line.map((r) => r.left));
    const right = Math.max(...line.map((r) => r.right));
    const bottom = Math.max(...rects.map((r) => r.bottom));
    const height = ref.current?.offsetHeight || FALLBACK_HEIGHT;
    const width = ref.current?.offsetWidth || FALLBACK_WIDTH;
    const toContent = (y: number) => y - box.top + element.scrollTop;
    let y = toContent(top) - GAP - height;
    if (y < element.scrollTop + 4) y = toContent(bottom) + GAP;
    const centre = (left + right) / 2 - box.left + element.scrollLeft;
    const low = element.scrollLeft + width / 2 + SIDE_MARGIN;
    const high = element.scrollLeft + element.clientWidth - width / 2 - SIDE_MARGIN;
    const x = Math.max(low, Math.min(high, centre));
    setStyle({ left: x - width / 2, top: y });
  }, [editor, selection, layout, picks, tick]);
  return { ref, style };
}
