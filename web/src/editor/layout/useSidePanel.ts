// One side panel's width: the stored width or its natural one, a drag, keys and a reset on its
// resize handle, and the slide when it folds or unfolds. Widths are drawn once per animation frame
// and stored only when a drag ends; every change ends with the layout's settled event.

import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';
import { editorPanelSizesPrefs } from '../../prefs/preferences';
import {
  announceSettled,
  CLOSE_SLIDE_MS,
  dragWidth,
  keyResize,
  LAYOUT_RESIZE_SETTLED,
  maxPanelWidth,
  clampPanelWidth,
  NARROW_WINDOW,
  OPEN_SLIDE_MS,
  PANEL_SLIDE_SETTLED,
  REDUCED_MOTION,
  RESET_GLIDE_MS,
  resetGlide,
  SETTLE_EXTRA_MS,
  type Side,
} from '../workspace/layoutModel';

const WIDTH_KEY = { left: 'leftPanelWidthPx', right: 'rightPanelWidthPx' } as const;

export function useMediaQuery(query: string): boolean {
  const [matches, setMatches] = useState(() => window.matchMedia?.(query).matches ?? false);
  useEffect(() => {
    const list = window.matchMedia?.(query);
    if (!list) return;
    const change = () => setMatches(list.matches);
    list.addEventListener('change', change);
    return () => list.removeEventListener('change', change);
  }, [query]);
  return matches;
}

export interface SidePanel {
  /** The width the column takes: a number of pixels, or null for its share of the free width. */
  columnWidth: number | null;
  /** The panel's content is hidden and takes no width. */
  hidden: boolean;
  animating: 'opening' | 'closing' | null;
  resizing: boolean;
  handle: {
    onPointerDown(event: PointerEvent<HTMLElement>): void;
    onPointerMove(event: PointerEvent<HTMLElement>): void;
    onPointerUp(event: PointerEvent<HTMLElement>): void;
    onPointerCancel(event: PointerEvent<HTMLElement>): void;
    onLostPointerCapture(event: PointerEvent<HTMLElement>): void;
    onKeyDown(event: KeyboardEvent<HTMLElement>): void;
    onDoubleClick(event: { button: number }): void;
  };
}

interface Drag {
  startX: number;
  startWidth: number;
  max: number;
  latest: number;
}

/** Runs `step(fraction)` on animation frames for `ms`, then `done`; the result cancels it. */
function tween(ms: number, step: (t: number) => void, done: () => void): () => void {
  let frame = 0;
  const start = performance.now();
  const tick = (now: number) => {
    const t = Math.min(1, (now - start) / ms);
    step(t);
    if (t < 1) frame = requestAnimationFrame(tick);
    else done();
  };
  frame = requestAnimationFrame(tick);
  return () => cancelAnimationFrame(frame);
}

export function useSidePanel(
  side: Side,
  collapsed: boolean,
  column: RefObject<HTMLElement | null>,
  layout: RefObject<HTMLElement | null>,
): SidePanel {
  const [sizes, updateSizes] = editorPanelSizesPrefs.usePrefs();
  const stored = sizes[WIDTH_KEY[side]];
  const reduced = useMediaQuery(REDUCED_MOTION);
  const narrow = useMediaQuery(NARROW_WINDOW);
  const still = reduced || narrow || typeof requestAnimationFrame !== 'function';
  const [liveWidth, setLiveWidth] = useState<number | null>(null);
  const [animating, setAnimating] = useState<'opening' | 'closing' | null>(null);
  const [resizing, setResizing] = useState(false);
  const drag = useRef<Drag | null>(null);
  const frame = useRef(0);
  const stop = useRef<(() => void) | null>(null);
  const natural = useRef<number | null>(null);

  const cancelMotion = useCallback(() => {
    stop.current?.();
    stop.current = null;
  }, []);

  // The natural width is measured while the panel is open at its share of the free width.
  useEffect(() => {
    const element = column.current;
    if (!element || collapsed || stored !== null || animating || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => {
      natural.current = element.getBoundingClientRect().width;
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [column, collapsed, stored, animating]);

  const currentWidth = () => column.current?.getBoundingClientRect().width ?? stored ?? 0;
  const maxWidth = () => maxPanelWidth(layout.current?.getBoundingClientRect().width || null, currentWidth() || null);

  // Folding and unfolding slide the column between 0 and its open width.
  const shown = useRef(collapsed);
  useEffect(() => {
    if (shown.current === collapsed) return;
    shown.current = collapsed;
    const closing = collapsed;
    cancelMotion();
    const open = stored ?? natural.current;
    const from = liveWidth ?? (closing ? currentWidth() : 0);
    const to = closing ? 0 : (open ?? 0);
    const settle = () => {
      setLiveWidth(null);
      setAnimating(null);
      announceSettled(PANEL_SLIDE_SETTLED, side);
    };
    if (still || from === to || (!closing && to === 0)) {
      settle();
      return;
    }
    setAnimating(closing ? 'closing' : 'opening');
    setLiveWidth(from);
    const ms = closing ? CLOSE_SLIDE_MS : OPEN_SLIDE_MS;
    const end = tween(ms, (t) => setLiveWidth(from + (to - from) * t), () => {
      const timer = setTimeout(settle, SETTLE_EXTRA_MS);
      stop.current = () => clearTimeout(timer);
    });
    stop.current = end;
  }, [collapsed]);

  // A change of the motion or width condition ends a running slide at once.
  useEffect(() => {
    if (!stop.current) return;
    cancelMotion();
    setLiveWidth(null);
    setAnimating(null);
    announceSettled(PANEL_SLIDE_SETTLED, side);
  }, [reduced, narrow]);

  useEffect(
    () => () => {
      cancelMotion();
      cancelAnimationFrame(frame.current);
      delete document.body.dataset[`${side}PanelResizing`];
    },
    [cancelMotion, side],
  );

  const store = useCallback(
    (width: number | null) => updateSizes({ [WIDTH_KEY[side]]: width === null ? null : Math.round(width) }),
    [side, updateSizes],
  );

  const settleResize = () => requestAnimationFrame(() => announceSettled(LAYOUT_RESIZE_SETTLED));

  const endDrag = (element: HTMLElement | null, pointerId?: number) => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    cancelAnimationFrame(frame.current);
    if (element && pointerId !== undefined && element.hasPointerCapture?.(pointerId)) element.releasePointerCapture(pointerId);
    delete document.body.dataset[`${side}PanelResizing`];
    setResizing(false);
    setLiveWidth(null);
    store(Math.round(Math.min(current.latest, current.max)));
    element?.blur();
    settleResize();
  };

  const reset = () => {
    cancelMotion();
    const from = currentWidth();
    const wasDragging = drag.current !== null;
    drag.current = null;
    delete document.body.dataset[`${side}PanelResizing`];
    setResizing(false);
    store(null);
    const to = natural.current;
    if (still || wasDragging || to === null || !from || Math.abs(to - from) < 1) {
      setLiveWidth(null);
      settleResize();
      return;
    }
    setLiveWidth(from);
    stop.current = tween(RESET_GLIDE_MS, (t) => setLiveWidth(from + (to - from) * resetGlide(t)), () => {
      stop.current = null;
      setLiveWidth(null);
      announceSettled(LAYOUT_RESIZE_SETTLED);
    });
  };

  const handle: SidePanel['handle'] = {
    onPointerDown(event) {
      if (event.button !== 0 || narrow) return;
      cancelMotion();
      event.currentTarget.setPointerCapture?.(event.pointerId);
      event.currentTarget.focus();
      const max = maxWidth();
      const start = clampPanelWidth(currentWidth(), max);
      drag.current = { startX: event.clientX, startWidth: start, max, latest: start };
      document.body.dataset[`${side}PanelResizing`] = 'true';
      setResizing(true);
      setLiveWidth(start);
    },
    onPointerMove(event) {
      const current = drag.current;
      if (!current) return;
      if (event.buttons === 0) {
        endDrag(event.currentTarget, event.pointerId);
        return;
      }
      current.latest = dragWidth(side, current.startWidth, current.startX, event.clientX, current.max);
      cancelAnimationFrame(frame.current);
      frame.current = requestAnimationFrame(() => setLiveWidth(current.latest));
    },
    onPointerUp: (event) => endDrag(event.currentTarget, event.pointerId),
    onPointerCancel: (event) => endDrag(event.currentTarget, event.pointerId),
    onLostPointerCapture: (event) => endDrag(event.currentTarget),
    onKeyDown(event) {
      if (narrow || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const result = keyResize(event.key, side, currentWidth(), maxWidth());
      if (!result) return;
      event.preventDefault();
      if ('reset' in result) {
        reset();
        return;
      }
      store(result.width);
      settleResize();
    },
    onDoubleClick(event) {
      if (event.button === 0 && !narrow) reset();
    },
  };

  return {
    columnWidth: collapsed && !animating ? 0 : (liveWidth ?? stored),
    hidden: collapsed && !animating,
    animating,
    resizing,
    handle,
  };
}
