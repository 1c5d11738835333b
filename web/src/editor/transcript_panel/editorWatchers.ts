// What the document editor keeps from one render to the next: the word boxes with the caret measured
// again from them, and its listeners on the page. They are made here, outside the editor's render,
// because every closure made in a render keeps that whole render's scope for as long as it lives:
// the words, their capitalised copies and the layout it drew. These live from the first render on,
// and made in the editor they kept the words the project opened with for as long as it stayed open.
// For the same reason they are handed the editor's refs and state setters, never a function made in
// its render.

import { useCallback, useEffect, useRef, type RefObject } from 'react';
import { scrollWhenLaidOut, transcriptReveals, type RevealRange } from '../transcript/transcriptReveal';
import { browserSelects } from './browserSelection';
import type { Slot } from './selectionRules';
import { wordElement } from './wordElements';
import { measureWords, slotCaret, type Caret, type WordBox } from './wordGeometry';

type Editor = RefObject<HTMLDivElement | null>;

export interface WordBoxes {
  /** The drawn words' boxes, measured again on the first ask after they went stale. */
  boxes(): WordBox[];
  /** The boxes went stale: the caret is measured again from its slot. */
  remeasureCaret(): void;
  /** Marks the boxes stale without moving the caret. */
  geometry: RefObject<{ boxes: WordBox[]; stale: boolean }>;
}

/** The word boxes of the editor, and its caret kept at its slot as the drawing or the fonts change. */
export function useWordBoxes(editor: Editor, windowed: boolean, caret: Caret | null, setCaret: (caret: Caret | null) => void): WordBoxes {
  const geometry = useRef<{ boxes: WordBox[]; stale: boolean }>({ boxes: [], stale: true });
  const boxes = useCallback(() => {
    const element = editor.current;
    if (!element) return [];
    if (geometry.current.stale || geometry.current.boxes.length === 0) {
      geometry.current = { boxes: measureWords(element, windowed), stale: false };
    }
    return geometry.current.boxes;
  }, [editor, windowed]);
  // The caret keeps its slot when the drawing changes: it is measured again from the words beside it.
  const caretSlot = useRef<Slot | null>(null);
  caretSlot.current = caret?.slot ?? null;
  const remeasureCaret = useCallback(() => {
    geometry.current.stale = true;
    if (caretSlot.current) setCaret(slotCaret(boxes(), caretSlot.current));
  }, [boxes, setCaret]);
  useEffect(() => {
    const element = editor.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(remeasureCaret);
    observer.observe(element);
    const fonts = document.fonts;
    fonts?.addEventListener('loadingdone', remeasureCaret);
    return () => {
      observer.disconnect();
      fonts?.removeEventListener('loadingdone', remeasureCaret);
    };
  }, [editor, remeasureCaret]);
  return { boxes, remeasureCaret, geometry };
}

/** Whether the drag going on has moved, read when asked. */
export const dragMoved = (drag: RefObject<{ moved: boolean } | null>) => () => drag.current?.moved === true;

/**
 * Tells `changed` whenever the browser's own selection starts or stops showing beside the words'
 * one (`shown` holds what is drawn). Gives the function that stops listening.
 */
export function watchBrowserSelection(
  editor: Editor,
  shown: RefObject<{ snapped: boolean; anySelection: boolean }>,
  changed: () => void,
): () => void {
  const check = () => {
    const { snapped, anySelection } = shown.current;
    const element = editor.current;
    if ((anySelection && element !== null && browserSelects(element)) !== snapped) changed();
  };
  document.addEventListener('selectionchange', check);
  return () => document.removeEventListener('selectionchange', check);
}

/** A press or a focus outside the editor: the caret goes, and the editor no longer owns the focus. */
export function watchOutsidePresses(editor: Editor, ownsFocus: RefObject<boolean>, setCaret: (caret: null) => void): () => void {
  const outside = (event: Event) => editor.current !== null && !editor.current.contains(event.target as Node);
  const down = (event: PointerEvent) => {
    if (!outside(event)) return;
    setCaret(null);
    ownsFocus.current = false;
  };
  const focusIn = (event: FocusEvent) => {
    if (outside(event)) ownsFocus.current = false;
  };
  window.addEventListener('pointerdown', down, true);
  document.addEventListener('focusin', focusIn, true);
  return () => {
    window.removeEventListener('pointerdown', down, true);
    document.removeEventListener('focusin', focusIn, true);
  };
}

/**
 * Reveal requests, the one kept for the editor first: the range's first word in the middle of the
 * view once it is drawn; `revealing` is told the word asked for.
 */
export function followReveals(editor: Editor, revealing: (index: number) => void): () => void {
  let stop = () => undefined as void;
  const show = (range: RevealRange) => {
    stop();
    revealing(range.start);
    stop = scrollWhenLaidOut(
      () => {
        const element = editor.current && wordElement(editor.current, range.start);
        return element && element.getClientRects().length > 0 ? element : null;
      },
      (element) => {
        const view = editor.current!;
        const box = element.getBoundingClientRect();
        const frame = view.getBoundingClientRect();
        view.scrollTop = Math.max(0, box.top - frame.top + view.scrollTop + box.height / 2 - view.clientHeight / 2);
        transcriptReveals.clearKept();
      },
    );
  };
  const kept = transcriptReveals.takeKept();
  if (kept) show(kept);
  const unsubscribe = transcriptReveals.subscribe(show);
  return () => {
    unsubscribe();
    stop();
  };
}
