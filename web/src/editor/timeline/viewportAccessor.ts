// The mounted timeline's visible range as its accessor reports it, and where a requested change
// takes it, from the timeline's own viewport and zoom limits.

import type { TimelineViewportState, ViewportChange } from '../workspace/timelineViewport';
import { zoomBounds, type ZoomLimits } from './scale';
import type { Viewport } from './viewportStore';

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
