// The preview's canvas zoom as the user drives it: the wheel over the canvas zooms at the pointer,
// a middle-button drag moves the zoomed picture and a middle-button double click goes back to fit;
// the transport's buttons step through the presets. The view starts at fit whenever the preview
// mounts, and the assistant's viewport operations reach the same view through the accessor slot.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { createPrefsStore } from '../../prefs/createPrefsStore';
import { STORAGE_KEYS } from '../../prefs/storageKeys';
import {
  panBy,
  parseTipPrefs,
  TIP_MS,
  tipEarned,
  wheelZoom,
  zoomAt,
  zoomStep,
  type CanvasView,
  type Point,
  type Size,
  type ZoomTipPrefs,
} from '../workspace/canvasZoom';
import { registerPreviewViewport } from '../workspace/previewViewport';

const DOUBLE_CLICK_MS = 350;
const MIDDLE = 1;

export const canvasZoomTipPrefs = createPrefsStore<ZoomTipPrefs>({
  key: STORAGE_KEYS.canvasZoomTip,
  tag: 'canvas zoom tip prefs',
  defaults: () => ({ shown: 0, learned: false }),
  parse: parseTipPrefs,
});

export interface CanvasZoom {
  view: CanvasView;
  zoomIn(anchor?: Point): void;
  zoomOut(anchor?: Point): void;
  zoomTo(scale: number): void;
  resetZoom(): void;
  /** Whether the zoom tip shows. */
  tip: boolean;
}

export interface CanvasZoomInput {
  /** The region that takes the wheel and the middle button. */
  region: RefObject<HTMLElement | null>;
  /** The fitted box the view is measured against. */
  frame: RefObject<HTMLElement | null>;
  box: Size;
  /** Zoom is offered only on an editable preview with pictures. */
  enabled: boolean;
}

export function useCanvasZoom({ region, frame, box, enabled }: CanvasZoomInput): CanvasZoom {
  const [view, setShown] = useState<CanvasView>(null);
  const [tip, setTip] = useState(false);
  // Pointer events arrive faster than renders: every change reads the view and box here.
  const current = useRef<CanvasView>(null);
  const boxNow = useRef(box);
  boxNow.current = box;
  const setView = useCallback((next: CanvasView) => {
    current.current = next;
    setShown(next);
  }, []);

  const learned = useCallback(() => {
    const prefs = canvasZoomTipPrefs.load();
    if (!prefs.learned) canvasZoomTipPrefs.save({ ...prefs, learned: true });
    setTip(false);
  }, []);

  // A zoom the user asked for by a button or menu; it may earn the tip.
  const userZoom = useCallback(
    (next: CanvasView) => {
      const prefs = canvasZoomTipPrefs.load();
      if (tipEarned(current.current, next, prefs)) {
        canvasZoomTipPrefs.save({ ...prefs, shown: prefs.shown + 1 });
        setTip(true);
      }
      setView(next);
    },
    [setView],
  );

  useEffect(() => {
    if (!tip) return;
    const timer = window.setTimeout(() => setTip(false), TIP_MS);
    return () => window.clearTimeout(timer);
  }, [tip]);

  useEffect(() => {
    if (!enabled) setView(null);
  }, [enabled, setView]);

  useEffect(() => {
    if (!enabled) return;
    return registerPreviewViewport({ get: () => current.current, set: setView });
  }, [enabled, setView]);

  useEffect(() => {
    const element = region.current;
    if (!element || !enabled) return;
    const anchorOf = (event: MouseEvent): Point | null => {
      const rect = frame.current?.getBoundingClientRect();
      return rect ? { x: event.clientX - rect.left, y: event.clientY - rect.top } : null;
    };
    const onWheel = (event: WheelEvent) => {
      if (document.fullscreenElement || event.deltaY === 0) return;
      // A picture being dragged on the canvas keeps its frame until the drag ends.
      if (element.querySelector('.canvasOverlay[data-dragging]')) return;
      const anchor = anchorOf(event);
      if (!anchor) return;
      event.preventDefault();
      learned();
      setView(wheelZoom(current.current, event.deltaY, event.deltaMode, boxNow.current, anchor));
    };
    let lastPress = 0;
    let pan: { pointerId: number; x: number; y: number } | null = null;
    const onPointerDown = (event: PointerEvent) => {
      if (event.button !== MIDDLE) return;
      event.preventDefault();
      const now = event.timeStamp;
      if (now - lastPress <= DOUBLE_CLICK_MS) {
        lastPress = 0;
        pan = null;
        setView(null);
        return;
      }
      lastPress = now;
      if (!current.current) return;
      pan = { pointerId: event.pointerId, x: event.clientX, y: event.clientY };
      element.setPointerCapture?.(event.pointerId);
    };
    const onPointerMove = (event: PointerEvent) => {
      if (!pan || pan.pointerId !== event.pointerId) return;
      const dx = event.clientX - pan.x;
      const dy = event.clientY - pan.y;
      if (dx === 0 && dy === 0) return;
      pan = { ...pan, x: event.clientX, y: event.clientY };
      learned();
      setView(panBy(current.current, dx, dy, boxNow.current));
    };
    const onPointerUp = (event: PointerEvent) => {
      if (pan?.pointerId === event.pointerId) pan = null;
    };
    // The middle button's own default (autoscroll) would fight the pan.
    const onMouseDown = (event: MouseEvent) => {
      if (event.button === MIDDLE) event.preventDefault();
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    element.addEventListener('pointerdown', onPointerDown);
    element.addEventListener('pointermove', onPointerMove);
    element.addEventListener('pointerup', onPointerUp);
    element.addEventListener('pointercancel', onPointerUp);
    element.addEventListener('mousedown', onMouseDown);
    return () => {
      element.removeEventListener('wheel', onWheel);
      element.removeEventListener('pointerdown', onPointerDown);
      element.removeEventListener('pointermove', onPointerMove);
      element.removeEventListener('pointerup', onPointerUp);
      element.removeEventListener('pointercancel', onPointerUp);
      element.removeEventListener('mousedown', onMouseDown);
    };
  }, [region, frame, enabled, learned, setView]);

  return {
    view,
    zoomIn: (anchor) => userZoom(zoomStep(current.current, 1, boxNow.current, anchor)),
    zoomOut: (anchor) => userZoom(zoomStep(current.current, -1, boxNow.current, anchor)),
    zoomTo: (scale) => userZoom(zoomAt(current.current, scale, boxNow.current)),
    resetZoom: () => setView(null),
    tip,
  };
}
