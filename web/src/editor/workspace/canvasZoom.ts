// The preview canvas's zoom view as plain values: null shows the whole picture fitted into its box
// ("fit"); {scale, cx, cy} shows it at a multiple of that fit with the picture point (cx, cy), in
// 0..1 of the picture, at the box's centre. Every change lands back on fit when it reaches or
// crosses 1, so the user can always get the untouched picture back by zooming through it.

export interface ZoomView {
  scale: number;
  cx: number;
  cy: number;
}

/** null is fit. */
export type CanvasView = ZoomView | null;

export interface Size {
  width: number;
  height: number;
}

/** A point in pixels from the fitted box's top-left corner. */
export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 8;
export const ZOOM_PRESETS: readonly number[] = [0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.5, 2, 3, 4, 6, 8];
/** The presets the transport's zoom menu offers directly. */
export const MENU_PRESETS: readonly number[] = [0.5, 2, 4];
const FIT_SLACK = 0.005;
// Wheel deltas in lines and pages are turned into pixels as browsers scroll them.
const LINE_PX = 33;
const PAGE_PX = 800;
const WHEEL_RATE = 0.0015;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const scaleOf = (view: CanvasView): number => view?.scale ?? 1;

/** The view for these values: scale and centre held in range, and fit for a scale about 1. */
export function viewOf(scale: number, cx: number, cy: number): CanvasView {
  if (![scale, cx, cy].every(Number.isFinite)) return null;
  const held = clamp(scale, MIN_ZOOM, MAX_ZOOM);
  if (Math.abs(held - 1) <= FIT_SLACK) return null;
  return { scale: held, cx: clamp(cx, 0, 1), cy: clamp(cy, 0, 1) };
}

/** Where the picture lies for the view, in the fitted box's pixels. */
export function frameRect(view: CanvasView, box: Size): Rect {
  if (!view) return { left: 0, top: 0, width: box.width, height: box.height };
  const width = box.width * view.scale;
  const height = box.height * view.scale;
  return { left: box.width / 2 - view.cx * width, top: box.height / 2 - view.cy * height, width, height };
}

/** The scale factor of one wheel event (deltaMode 1 counts lines, 2 pages). */
export function wheelFactor(deltaY: number, deltaMode: number): number {
  const pixels = deltaY * (deltaMode === 1 ? LINE_PX : deltaMode === 2 ? PAGE_PX : 1);
  return clamp(Math.exp(-pixels * WHEEL_RATE), 0.5, 2);
}

const crossesFit = (from: number, to: number) => Math.abs(to - 1) <= FIT_SLACK || (from - 1) * (to - 1) < 0;

/**
 * The view at `scale` with the picture point under `anchor` kept where it is (the box's centre when
 * no anchor is given). A change that reaches or crosses 1 gives fit.
 */
export function zoomAt(view: CanvasView, scale: number, box: Size, anchor?: Point | null): CanvasView {
  const from = scaleOf(view);
  const to = clamp(scale, MIN_ZOOM, MAX_ZOOM);
  if (!(box.width > 0 && box.height > 0) || crossesFit(from, to)) return null;
  const at = anchor ?? { x: box.width / 2, y: box.height / 2 };
  const was = frameRect(view, box);
  const u = (at.x - was.left) / was.width;
  const v = (at.y - was.top) / was.height;
  const width = box.width * to;
  const height = box.height * to;
  return viewOf(to, (box.width / 2 - (at.x - u * width)) / width, (box.height / 2 - (at.y - v * height)) / height);
}

/** The next preset above (+1) or below (−1) the scale, or the scale itself at the end of the list. */
export function presetStep(scale: number, direction: 1 | -1): number {
  const next = direction > 0 ? ZOOM_PRESETS.find((p) => p > scale + 1e-9) : [...ZOOM_PRESETS].reverse().find((p) => p < scale - 1e-9);
  return next ?? scale;
}

export const zoomStep = (view: CanvasView, direction: 1 | -1, box: Size, anchor?: Point | null): CanvasView =>
  zoomAt(view, presetStep(scaleOf(view), direction), box, anchor);

export const wheelZoom = (view: CanvasView, deltaY: number, deltaMode: number, box: Size, anchor: Point): CanvasView =>
  zoomAt(view, scaleOf(view) * wheelFactor(deltaY, deltaMode), box, anchor);

/** The view after the picture follows a drag of (dx, dy) pixels; fit has nothing to move. */
export function panBy(view: CanvasView, dx: number, dy: number, box: Size): CanvasView {
  if (!view || !(box.width > 0 && box.height > 0)) return view;
  return viewOf(view.scale, view.cx - dx / (box.width * view.scale), view.cy - dy / (box.height * view.scale));
}

export const canZoomIn = (view: CanvasView) => scaleOf(view) < MAX_ZOOM - 1e-9;
export const canZoomOut = (view: CanvasView) => scaleOf(view) > MIN_ZOOM + 1e-9;

/** The zoom as the transport names it: the scale in whole percent of fit. */
export const zoomPercent = (view: CanvasView) => Math.round(scaleOf(view) * 100);

/** The zoom tip's stored counters. */
export interface ZoomTipPrefs {
  shown: number;
  learned: boolean;
}

export const TIP_LIMIT = 3;
export const TIP_MS = 5000;

export function parseTipPrefs(raw: unknown): ZoomTipPrefs {
  const record = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  const shown = typeof record.shown === 'number' && Number.isFinite(record.shown) ? clamp(Math.round(record.shown), 0, TIP_LIMIT) : 0;
  return { shown, learned: record.learned === true };
}

/** Whether a zoom from one view to the next earns the tip: in, past 1, while the user has not learned the gestures. */
export const tipEarned = (from: CanvasView, to: CanvasView, prefs: ZoomTipPrefs) =>
  !prefs.learned && prefs.shown < TIP_LIMIT && scaleOf(to) > scaleOf(from) && scaleOf(to) > 1;
