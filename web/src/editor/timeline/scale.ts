// How timeline seconds map to pixels: the fit scale, the zoom limits and steps, the scroll that keeps
// a zoom's anchor in place, wheel zoom and pan, and which stretch of time has its cards mounted.
// Every function answers 0 (or null) for inputs that are not finite and positive.

export const MIN_ZOOM_FACTOR = 0.2;
export const DEFAULT_MAX_ZOOM_FACTOR = 50;
export const MAX_CONTENT_PX = 16_000_000;
export const ZOOM_STEP = 1.25;
const STEP_EPSILON = 1e-9;
const WHEEL_ZOOM_RATE = 0.001;
const WINDOW_MARGIN_PX = 480;
const WINDOW_STEP_PX = 240;
/**
 * The margin while a zoom runs: each step of a wheel or a held key lays out and paints every mounted
 * card at the new scale, and no fast scroll needs the wide margin then.
 */
export const ZOOMING_MARGIN_PX = 24;

const positive = (n: number): boolean => Number.isFinite(n) && n > 0;

/** The scale at which the whole duration fills the base width. */
export const fitPxPerSec = (baseWidth: number, duration: number): number =>
  positive(baseWidth) && positive(duration) ? baseWidth / duration : 0;

/** One second per viewport at most, and never more than 16 million pixels of content. */
export function maxPxPerSec(baseWidth: number, duration: number): number {
  if (!positive(baseWidth) || !positive(duration)) return 0;
  return Math.min(baseWidth, MAX_CONTENT_PX / duration);
}

export interface ZoomLimits {
  fit: number;
  /** The largest px/s, or 0 when none is known (then 50 × fit). */
  max: number;
}

export function zoomBounds({ fit, max }: ZoomLimits): { min: number; max: number } {
  const min = MIN_ZOOM_FACTOR * fit;
  return { min, max: Math.max(max > 0 ? max : DEFAULT_MAX_ZOOM_FACTOR * fit, min) };
}

/**
 * A px/s held inside the limits. A current value already below the floor (the duration grew) is
 * the floor itself, so the view does not jump.
 */
export function clampZoom(pxPerSec: number, limits: ZoomLimits, current?: number | null): number {
  if (!Number.isFinite(pxPerSec) || !positive(limits.fit)) return 0;
  const bounds = zoomBounds(limits);
  const floor = current != null && positive(current) && current < bounds.min ? current : bounds.min;
  return Math.min(bounds.max, Math.max(floor, pxPerSec));
}

const round3 = (n: number) => Math.round(n * 1000) / 1000;

/** The toolbar's zoom in or out from `current` (null = fit), or null when that step is not offered. */
export function zoomStep(current: number | null, limits: ZoomLimits, direction: 'in' | 'out'): number | null {
  if (!positive(limits.fit)) {
    if (current === null || !positive(current)) return null;
    const next = direction === 'in' ? current * ZOOM_STEP : current / ZOOM_STEP;
    return direction === 'in' && limits.max > 0 ? Math.min(next, limits.max) : next;
  }
  const value = clampZoom(current ?? limits.fit, limits, current);
  const bounds = zoomBounds(limits);
  if (direction === 'in' && value >= bounds.max - STEP_EPSILON) return null;
  if (direction === 'out' && value <= bounds.min + STEP_EPSILON) return null;
  const next = clampZoom(round3(direction === 'in' ? value * ZOOM_STEP : value / ZOOM_STEP), limits, current);
  return Math.abs(next - value) > STEP_EPSILON ? next : null;
}

/** Pixels of content for a scale: round(px/s × duration), at least 1. */
export const contentWidth = (pxPerSec: number, duration: number): number =>
  positive(pxPerSec) && positive(duration) ? Math.max(1, Math.round(pxPerSec * duration)) : 0;

/** How far past a dragged end the lane reaches, so there is always room to drag further. */
export const DRAG_LANE_PAD_PX = 56;

/**
 * The lane a drag paints, in seconds: 56 px past the dragged end `endSec`, and at least to the right
 * edge of the view, so the scale the drag started with holds while the lane grows under it.
 */
export function dragLaneEnd(endSec: number, pxPerSec: number, scrollLeft: number, viewport: number): number {
  if (!positive(pxPerSec)) return Math.max(0, endSec);
  return Math.max(endSec + DRAG_LANE_PAD_PX / pxPerSec, (Math.max(0, scrollLeft) + Math.max(0, viewport)) / pxPerSec);
}

/** The timeline second under a content x (clamped to the duration). */
export function timeAtX(x: number, width: number, duration: number): number {
  if (!positive(width) || !positive(duration) || !Number.isFinite(x)) return 0;
  return Math.min(duration, Math.max(0, (x / width) * duration));
}

export function xOfTime(time: number, width: number, duration: number): number {
  if (!positive(width) || !positive(duration) || !Number.isFinite(time)) return 0;
  return Math.min(width, Math.max(0, (time / duration) * width));
}

export interface ZoomAnchor {
  time: number;
  /** Where in the viewport the time stays, 0 (left edge) to 1. */
  fraction: number;
}

/** scrollLeft after a zoom that keeps the anchor at its place in the viewport. */
export function anchorScroll(anchor: ZoomAnchor, width: number, duration: number, viewport: number): number {
  if (width - viewport <= 1) return 0;
  const x = xOfTime(anchor.time, width, duration) - anchor.fraction * viewport;
  return Math.min(width - viewport, Math.max(0, x));
}

/**
 * The anchor of a toolbar zoom: the playhead while it is in view, else the centre of the view.
 */
export function toolbarAnchor(playhead: number, scrollLeft: number, viewport: number, pxPerSec: number): ZoomAnchor {
  const x = playhead * pxPerSec - scrollLeft;
  if (positive(viewport) && x >= 0 && x <= viewport) return { time: playhead, fraction: x / viewport };
  return { time: positive(pxPerSec) ? (scrollLeft + viewport / 2) / pxPerSec : 0, fraction: 0.5 };
}

/** The px/s after Ctrl+wheel: the deltas of one frame summed, e^(−sum × 0.001). */
export const wheelZoom = (current: number, summedDeltaY: number): number =>
  current * Math.exp(-summedDeltaY * WHEEL_ZOOM_RATE);

export const DOM_DELTA_LINE = 1;
export const DOM_DELTA_PAGE = 2;

/** Horizontal pan pixels of a Shift+wheel event. */
export function wheelPanDelta(deltaX: number, deltaY: number, deltaMode: number, viewport: number): number {
  const delta = deltaX + deltaY;
  if (deltaMode === DOM_DELTA_LINE) return delta * 16;
  if (deltaMode === DOM_DELTA_PAGE) return delta * viewport;
  return delta;
}

/**
 * The stretch of time whose cards are mounted, `marginPx` either side of the view, with its
 * recompute key: the window stays while the key does, so the key moves in steps no longer than the
 * margin (240 px at most), or a view within the step would reach past the window kept.
 */
export function cardWindow(scrollLeft: number, viewport: number, pxPerSec: number, marginPx = WINDOW_MARGIN_PX): { from: number; to: number; key: string } {
  if (!positive(pxPerSec)) return { from: 0, to: Infinity, key: 'all' };
  const margin = marginPx / pxPerSec;
  const step = Math.max(1, Math.min(WINDOW_STEP_PX, marginPx));
  const key = `${Math.floor((scrollLeft - marginPx) / step)}:${Math.ceil((scrollLeft + viewport + marginPx) / step)}:${pxPerSec}:${marginPx}`;
  return { from: scrollLeft / pxPerSec - margin, to: (scrollLeft + viewport) / pxPerSec + margin, key };
}

/** Rounds an x to device pixels so lines stay sharp. */
export const devicePixel = (x: number, dpr: number): number => (positive(dpr) ? Math.round(x * dpr) / dpr : x);

/** The base width of a timeline that could not measure its scroller. */
export function fallbackBaseWidth(parentWidth: number, windowWidth: number): number {
  if (parentWidth > 50) return parentWidth - 24;
  if (windowWidth > 100) return Math.min(1200, windowWidth - 48);
  return 800;
}
