// The mounted timeline's visible range as the rest of the editor reads and sets it: zoom as a
// multiple of the fit scale and the first second shown. One slot holds the mounted timeline's
// accessor; it is emptied when that timeline unmounts.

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
