// Marquee selection on the projects home: pressing the primary button on empty space and moving
// 4 px draws a rectangle that selects the cards it touches (Shift, Ctrl or Cmd adds to the earlier
// selection). Near the scroller's top or bottom edge the view scrolls, faster the deeper the
// pointer; Escape restores the selection from before the drag.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';

const START_PX = 4;
const EDGE_MAX_PX = 40;
const SCROLL_PX_PER_S = 900;
const NOT_EMPTY = 'button, input, a, label, [role="menu"], [role="toolbar"], .lq-project-card, [data-folder-card]';

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The ids of the cards of `container` that a rectangle (in viewport co-ordinates) touches. */
function cardsTouching(container: HTMLElement, rect: Rect): string[] {
  const ids: string[] = [];
  for (const card of container.querySelectorAll<HTMLElement>('[data-project-id]')) {
    const box = card.getBoundingClientRect();
    const touches =
      box.left <= rect.left + rect.width &&
      box.right >= rect.left &&
      box.top <= rect.top + rect.height &&
      box.bottom >= rect.top;
    if (touches && card.dataset.projectId) ids.push(card.dataset.projectId);
  }
  return ids;
}

/** How far the view scrolls per second at a pointer `depth` px inside an edge zone of `zone` px. */
export function edgeScrollSpeed(depth: number, zone: number): number {
  if (zone <= 0 || depth <= 0) return 0;
  const share = Math.min(1, depth / zone);
  return SCROLL_PX_PER_S * share * share;
}

interface Drag {
  x: number;
  y: number;
  pointerY: number;
  scrollStart: number;
  started: boolean;
  before: readonly string[];
  additive: boolean;
}

export function useMarquee({
  scroller,
  selected,
  onSelect,
  onSelectedByDrag,
}: {
  scroller: RefObject<HTMLElement | null>;
  selected: readonly string[];
  onSelect(ids: readonly string[]): void;
  /** A drag selected something: selection mode turns on. */
  onSelectedByDrag(): void;
}) {
  const drag = useRef<Drag | null>(null);
  const [rect, setRect] = useState<Rect | null>(null);
  const latest = useRef({ selected, onSelect, onSelectedByDrag });
  latest.current = { selected, onSelect, onSelectedByDrag };
  /** True right after a marquee drag, so that its closing click changes nothing. */
  const justDragged = useRef(false);

  useEffect(() => {
    let frame = 0;
    let lastTime = 0;
    const update = (clientX: number, clientY: number) => {
      const d = drag.current;
      const view = scroller.current;
      if (!d || !view) return;
      const shift = view.scrollTop - d.scrollStart;
      const top = Math.min(d.y - shift, clientY);
      const r = { left: Math.min(d.x, clientX), top, width: Math.abs(clientX - d.x), height: Math.abs(clientY - (d.y - shift)) };
      setRect(r);
      const touched = cardsTouching(view, r);
      latest.current.onSelect(d.additive ? [...new Set([...d.before, ...touched])] : touched);
    };
    const scrollStep = (time: number) => {
      const d = drag.current;
      const view = scroller.current;
      if (!d?.started || !view) return;
      const box = view.getBoundingClientRect();
      const zone = Math.min(EDGE_MAX_PX, box.height / 4);
      const up = edgeScrollSpeed(box.top + zone - d.pointerY, zone);
      const down = edgeScrollSpeed(d.pointerY - (box.bottom - zone), zone);
      const seconds = lastTime === 0 ? 0 : (time - lastTime) / 1000;
      lastTime = time;
      if (up > 0 || down > 0) view.scrollTop += (down - up) * seconds;
      frame = requestAnimationFrame(scrollStep);
    };
    const stop = () => {
      cancelAnimationFrame(frame);
      lastTime = 0;
      drag.current = null;
      setRect(null);
    };
    const onMove = (event: PointerEvent) => {
      const d = drag.current;
      if (!d) return;
      d.pointerY = event.clientY;
      if (!d.started) {
        if (Math.hypot(event.clientX - d.x, event.clientY - d.y) < START_PX) return;
        d.started = true;
        frame = requestAnimationFrame(scrollStep);
      }
      update(event.clientX, event.clientY);
    };
    const onUp = () => {
      const d = drag.current;
      if (!d) return;
      if (d.started) {
        justDragged.current = true;
        setTimeout(() => (justDragged.current = false), 0);
        if (latest.current.selected.length > 0) latest.current.onSelectedByDrag();
      }
      stop();
    };
    const onKey = (event: KeyboardEvent) => {
      const d = drag.current;
      if (event.key !== 'Escape' || !d?.started) return;
      event.stopPropagation();
      latest.current.onSelect(d.before);
      stop();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('keydown', onKey, true);
    return () => {
      stop();
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [scroller]);

  const start = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest(NOT_EMPTY)) return;
    drag.current = {
      x: event.clientX,
      y: event.clientY,
      pointerY: event.clientY,
      scrollStart: scroller.current?.scrollTop ?? 0,
      started: false,
      before: latest.current.selected,
      additive: event.shiftKey || event.ctrlKey || event.metaKey,
    };
  };

  /** Whether a click lands on empty space (and did not end a marquee drag). */
  const isEmptyClick = (target: EventTarget | null) =>
    !justDragged.current && target instanceof HTMLElement && target.closest(NOT_EMPTY) === null;

  return { rect, start, isEmptyClick };
}
