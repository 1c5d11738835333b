// The Restore offer of a removed run or a cut word: shown while the pointer or the keyboard focus is
// on it or on the offer itself, and gone 180 ms after both left. It stands over the line of the run
// under the pointer (the first line for the focus), or below that line at the top of the view.
// Standing there it covers the text of the line next to it, so it belongs to the run under the
// pointer: once the pointer on the offer reaches another removed run or cut word beneath it, the
// offer goes over to that one, and a run drawn under a resting pointer (a cut made right there)
// offers nothing until the pointer moves onto it, so an offer never springs up over words the
// pointer is about to press.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type FocusEvent, type MouseEvent, type RefObject } from 'react';
import { barPlacement, linesOf, useResizeTick } from './useSelectionBar';
import { runBeforeWord, wordElement, wordIndex } from './wordElements';

const HIDE_DELAY_MS = 180;

/** A removed run (by the word it is drawn before) or a cut word, and the content y of the line the pointer is on. */
export interface RestoreTarget {
  beforeWord?: number;
  cutWord?: number;
  lineY?: number;
}

const OFFERING = '.docRemoved, .docWord.cut';

const offeringElement = (node: EventTarget | null): Element | null => (node instanceof Element ? node.closest(OFFERING) : null);

// Where the pointer last was on the page, kept from before the editor's text was drawn: a project
// opened by a click leaves the pointer resting where a removed run may then be drawn, and the
// browser's own mouseover for it is no move onto it.
let pagePointer: { x: number; y: number } | null = null;
if (typeof window !== 'undefined') {
  const note = (event: globalThis.MouseEvent) => {
    pagePointer = { x: event.clientX, y: event.clientY };
  };
  window.addEventListener('mousemove', note, { capture: true, passive: true });
  window.addEventListener('mousedown', note, { capture: true, passive: true });
}

const sameTarget = (a: RestoreTarget | null, b: RestoreTarget) => a !== null && a.beforeWord === b.beforeWord && a.cutWord === b.cutWord;

function targetElement(editor: HTMLElement, target: RestoreTarget): Element | null {
  if (target.cutWord !== undefined) return wordElement(editor, target.cutWord);
  return [...editor.querySelectorAll('.docRemoved')].find((run) => runBeforeWord(run) === target.beforeWord) ?? null;
}

export function useRestoreBar(editor: RefObject<HTMLDivElement | null>, layout: unknown) {
  const [target, setTarget] = useState<RestoreTarget | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden' });
  const tick = useResizeTick(editor);

  // One pending hide at a time: every new one replaces the last, and coming back cancels it.
  const hideTimer = useRef(0);
  const cancelHide = useCallback(() => window.clearTimeout(hideTimer.current), []);
  const scheduleHide = useCallback(() => {
    window.clearTimeout(hideTimer.current);
    hideTimer.current = window.setTimeout(() => setTarget(null), HIDE_DELAY_MS);
  }, []);
  useEffect(() => () => window.clearTimeout(hideTimer.current), []);
  const clear = useCallback(() => {
    window.clearTimeout(hideTimer.current);
    setTarget(null);
  }, []);

  const inBar = (node: EventTarget | null) => node instanceof Node && bar.current?.contains(node) === true;
  // Where the pointer last moved: an element entered at that very point was drawn under it.
  const pointer = useRef<{ x: number; y: number } | null>(pagePointer);
  const movedTo = (event: MouseEvent) => pointer.current === null || pointer.current.x !== event.clientX || pointer.current.y !== event.clientY;

  const targetOf = (element: Element): RestoreTarget => (element.matches('.docRemoved') ? { beforeWord: runBeforeWord(element) } : { cutWord: wordIndex(element) });

  const show = (element: Element, clientY?: number) => {
    cancelHide();
    const view = editor.current;
    if (!view) return;
    const next = targetOf(element);
    setTarget((current) => {
      // The focus of what the pointer is on keeps the pointer's line.
      const lineY = clientY === undefined ? (sameTarget(current, next) ? current!.lineY : undefined) : clientY - view.getBoundingClientRect().top + view.scrollTop;
      return sameTarget(current, next) && current!.lineY === lineY ? current : { ...next, ...(lineY === undefined ? {} : { lineY }) };
    });
  };

  // Leaving for the element's own inside or for the offer is no leave.
  const left = (from: EventTarget | null, to: EventTarget | null) => {
    const element = offeringElement(from) ?? (inBar(from) ? bar.current : null);
    if (!element) return;
    if (to instanceof Node && (element.contains(to) || inBar(to))) return;
    scheduleHide();
  };

  const handlers = {
    onMouseOver(event: MouseEvent<HTMLDivElement>) {
      if (inBar(event.target)) return cancelHide();
      const element = offeringElement(event.target);
      if (!element) return;
      if (movedTo(event)) show(element, event.clientY);
      else if (sameTarget(target, targetOf(element))) cancelHide();
    },
    onMouseMove(event: MouseEvent<HTMLDivElement>) {
      const moved = movedTo(event);
      pointer.current = { x: event.clientX, y: event.clientY };
      if (!moved) return;
      // On the offer, what the pointer aims at is the text beneath it.
      const under = inBar(event.target)
        ? document.elementsFromPoint(event.clientX, event.clientY).find((e) => editor.current?.contains(e) === true && !inBar(e))
        : event.target;
      const element = offeringElement(under ?? null);
      if (element && !sameTarget(target, targetOf(element))) show(element, event.clientY);
    },
    onMouseOut(event: MouseEvent<HTMLDivElement>) {
      left(event.target, event.relatedTarget);
    },
    onFocus(event: FocusEvent<HTMLDivElement>) {
      if (inBar(event.target)) return cancelHide();
      const element = offeringElement(event.target);
      if (element) show(element);
    },
    onBlur(event: FocusEvent<HTMLDivElement>) {
      // A pointer still over the element keeps the offer; its own leave hides it later.
      if (offeringElement(event.target)?.matches(':hover')) return;
      left(event.target, event.relatedTarget);
    },
  };

  const shown = target !== null;
  useLayoutEffect(() => {
    const view = editor.current;
    if (!view || !target) return;
    const element = targetElement(view, target);
    const lines = element ? linesOf([...element.getClientRects()]) : [];
    if (lines.length === 0) return;
    const box = view.getBoundingClientRect();
    const y = target.lineY === undefined ? undefined : target.lineY - view.scrollTop + box.top;
    const distance = (line: (typeof lines)[number]) => (y === undefined ? 0 : y < line.top ? line.top - y : y > line.bottom ? y - line.bottom : 0);
    const line = lines.reduce((best, next) => (distance(next) < distance(best) ? next : best));
    setStyle(barPlacement(view, line, line.bottom, bar.current));
  }, [editor, target, shown, layout, tick]);

  return { target, bar, style, handlers, clear, isOffering: (node: EventTarget | null) => offeringElement(node) !== null };
}
