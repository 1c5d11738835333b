// The mounted timeline's visible range as the rest of the editor reads and sets it: zoom as a
// multiple of the fit scale and the first second shown. One slot holds the mounted timeline's
// accessor; it is emptied when that timeline unmounts.

import { zoomBounds, type ZoomLimits } from './scale';
import type { Viewport } from './viewportStore';

export interface TimelineViewportState {
  /** px/s over the fit px/s: 1 at fit. */
  zoom: number;
  minZoom: number;
  maxZoom: number;
  fit: boolean;
  startSec: number;
  visibleSeconds: number;
  duration: number;
}

export interface ViewportChange {
  zoom?: number;
  fit?: boolean;
  startSec?: number;
}

export interface TimelineViewportAccessor {
  get(): TimelineViewportState | null;
  /** False when no timeline can take the change. */
  set(change: ViewportChange): boolean;
}

let slot: TimelineViewportAccessor | null = null;

export function registerTimelineViewport(accessor: TimelineViewportAccessor): () => void {
  slot = accessor;
  return () => {
    if (slot === accessor) slot = null;
  };
}

export const timelineViewport = (): TimelineViewportAccessor | null => slot;

/** The state of a viewport over a timeline of `duration` seconds with these zoom limits. */
export function viewportState(view: Viewport, limits: ZoomLimits, duration: number): TimelineViewportState | null {
  if (!(limits.fit > 0) || !(view.pxPerSec > 0)) return null;
  const bounds = zoomBounds(limits);
  const zoom = view.pxPerSec / limits.fit;
  return {
    zoom,
    minZoom: bounds.min / limits.fit,
    maxZoom: bounds.max / limits.fit,
    fit: Math.abs(view.pxPerSec - limits.fit) <= limits.fit * 1e-6,
    startSec: view.scrollLeft / view.pxPerSec,
    visibleSeconds: view.width / view.pxPerSec,
    duration,
  };
}

/** Where a change takes the view: the start held inside the timeline, and the px/s (null for fit). */
export function viewportTarget(change: ViewportChange, state: TimelineViewportState, fitPxPerSec: number): { startSec: number; pxPerSec: number | null } {
  const startSec = Math.min(Math.max(change.startSec ?? state.startSec, 0), state.duration);
  if (change.fit === true) return { startSec, pxPerSec: null };
  return { startSec, pxPerSec: fitPxPerSec * (change.zoom ?? state.zoom) };
}
