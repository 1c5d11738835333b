// The pointer gestures of the timeline that are not drags, as plain state: the scrub that sticks to
// clip edges without getting stuck on them, and the rubber band that selects the cards it touches.

import { sameSelection, type ClipLaneRef } from '../clip_ops/timelineModel';

export const SNAP_CAPTURE_PX = 16;
export const SNAP_HOLD_PX = 6;
export const SNAP_SWITCH_PX = 2;
export const SCRUB_SNAP_AFTER_PX = 6;
export const MARQUEE_START_PX = 4;
export const SEEK_PAGE_FRACTION = 0.1;
// Pixel comparisons of times: a distance of exactly 6 px must not count as more than 6 px.
const PX_EPS = 1e-6;

export interface ScrubSeek {
  /** The time the workspace seeks to. */
  time: number;
  /** The clip edge the scrub holds, or null. */
  edge: number | null;
}

export interface ScrubOptions {
  /** The nearest clip edge within the tolerance (seconds), or null. */
  snapToEdge: ((time: number, tolerance: number) => number | null) | null;
  /** The start of the source frame shown at a time. */
  frameTime?: (time: number) => number;
}

/**
 * One scrub from press to release. Each pointer move gives the pointer time, the seconds per pixel
 * and how far the pointer has moved from the press; the answer is what to seek to, and null when
 * that equals the scrub's last seek.
 */
export class ScrubSnap {
  #edge: number | null = null;
  #lastSeek: number | null = null;
  #lastPointer: number | null = null;
  #closest = Infinity;
  #released: number | null = null;
  #farthestReleased = 0;

  constructor(private readonly options: ScrubOptions) {}

  move(pointerTime: number, secPerPx: number, movedPx: number): ScrubSeek | null {
    const px = (seconds: number) => (secPerPx > 0 ? Math.abs(seconds) / secPerPx : Infinity);
    let candidate: number | null = null;
    if (this.options.snapToEdge && movedPx > SCRUB_SNAP_AFTER_PX) {
      candidate = this.options.snapToEdge(pointerTime, SNAP_CAPTURE_PX * secPerPx);
    }
    if (this.#released !== null) {
      const away = px(pointerTime - this.#released);
      if (away > SNAP_CAPTURE_PX + PX_EPS || away < this.#farthestReleased - SNAP_SWITCH_PX - PX_EPS) {
        this.#released = null;
        this.#farthestReleased = 0;
      } else {
        this.#farthestReleased = Math.max(this.#farthestReleased, away);
        if (candidate !== null && Math.abs(candidate - this.#released) < 1e-9) candidate = null;
      }
    }
    if (this.#edge !== null) {
      const crossed =
        this.#lastPointer !== null && Math.sign(this.#lastPointer - this.#edge) !== Math.sign(pointerTime - this.#edge);
      const distance = px(pointerTime - this.#edge);
      this.#closest = crossed ? 0 : Math.min(this.#closest, distance);
      if (distance > this.#closest + SNAP_HOLD_PX + PX_EPS) {
        this.#released = this.#edge;
        this.#farthestReleased = distance;
        this.#edge = null;
        this.#closest = Infinity;
        if (candidate !== null && Math.abs(candidate - this.#released) < 1e-9) candidate = null;
      }
    }
    if (candidate !== null) {
      const closer = this.#edge === null || px(pointerTime - candidate) < px(pointerTime - this.#edge) - SNAP_SWITCH_PX - PX_EPS;
      if (closer) {
        this.#edge = candidate;
        this.#closest = px(pointerTime - candidate);
      }
    }
    this.#lastPointer = pointerTime;
    const time = this.#edge ?? (this.options.frameTime ? this.options.frameTime(pointerTime) : pointerTime);
    if (this.#lastSeek !== null && Math.abs(time - this.#lastSeek) < 1e-9) return null;
    this.#lastSeek = time;
    return { time, edge: this.#edge };
  }

  get lastSeek(): number | null {
    return this.#lastSeek;
  }
}

/** The nearest of the given edges within the tolerance. */
export function nearestEdge(edges: readonly number[], time: number, tolerance: number): number | null {
  let best: number | null = null;
  for (const edge of edges) {
    const d = Math.abs(edge - time);
    if (d <= tolerance && (best === null || d < Math.abs(best - time))) best = edge;
  }
  return best;
}

/** PageUp and PageDown on the playhead caret: a tenth of the duration, held inside it. */
export function pageSeek(current: number, duration: number, key: 'PageUp' | 'PageDown'): number {
  const step = duration * SEEK_PAGE_FRACTION * (key === 'PageUp' ? -1 : 1);
  return Math.min(duration, Math.max(0, current + step));
}

// ---- auto-scroll ----------------------------------------------------------------------------

/** How deep a pointer sits in the left (negative) or right (positive) edge zone of a view, -1..1. */
export function edgeZoneDepth(x: number, left: number, right: number): number {
  const zone = Math.min(28, (right - left) / 2);
  if (!(zone > 0)) return 0;
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return x < left + zone ? -clamp((left + zone - x) / zone) : clamp((x - (right - zone)) / zone);
}

/** Pixels to scroll in one frame of a scrub or drag held near the viewport's edge; 0 elsewhere. */
export function autoScrollStep(x: number, left: number, right: number, dtSec: number): number {
  const depth = edgeZoneDepth(x, left, right);
  return Math.sign(depth) * depth * depth * (right - left) * 0.5 * Math.min(0.05, Math.max(0, dtSec));
}

// ---- marquee --------------------------------------------------------------------------------

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const intersects = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

export interface MarqueeStart {
  x: number;
  y: number;
  /** The content y of the ruler's bottom edge: a press above it does not start a band. */
  rulerBottom: number;
  additive: boolean;
  selection: readonly ClipLaneRef[];
}

/**
 * A rubber band from press to release. `hits` answers the cards a content box touches; the band
 * counts only after 4 px of movement, and cancelling gives back the selection of the press.
 */
export class Marquee {
  readonly #start: MarqueeStart;
  readonly #base: readonly ClipLaneRef[];
  #shown = false;
  #current: ClipLaneRef[];

  private constructor(start: MarqueeStart) {
    this.#start = start;
    this.#base = start.additive ? [...start.selection] : [];
    this.#current = [...this.#base];
  }

  /** Null when the press may not start a band (on the ruler). */
  static begin(start: MarqueeStart): Marquee | null {
    return start.y < start.rulerBottom ? null : new Marquee(start);
  }

  /** The selection the press sets at once: empty unless the band adds to the old selection. */
  get initial(): ClipLaneRef[] {
    return [...this.#base];
  }

  /** The band for a pointer at (x, y), or null while it has not moved 4 px. */
  box(x: number, y: number): Box | null {
    if (!this.#shown && Math.hypot(x - this.#start.x, y - this.#start.y) < MARQUEE_START_PX) return null;
    this.#shown = true;
    const top = Math.max(this.#start.rulerBottom, Math.min(y, this.#start.y));
    return { left: Math.min(x, this.#start.x), right: Math.max(x, this.#start.x), top, bottom: Math.max(y, this.#start.y, top) };
  }

  /** The new selection when it changed, else null. */
  move(x: number, y: number, hits: (box: Box) => ClipLaneRef[]): ClipLaneRef[] | null {
    const band = this.box(x, y);
    if (band === null) return null;
    const seen = new Set(this.#base.map((e) => `${e.clipId}::${e.lane ?? ''}`));
    const next = [...this.#base];
    for (const hit of hits(band)) {
      const key = `${hit.clipId}::${hit.lane ?? ''}`;
      if (seen.has(key)) continue;
      seen.add(key);
      next.push(hit);
    }
    if (sameSelection(next, this.#current)) return null;
    this.#current = next;
    return next;
  }

  get shown(): boolean {
    return this.#shown;
  }

  /** Escape or blur: the selection of the press. */
  cancel(): ClipLaneRef[] {
    return [...this.#start.selection];
  }
}

export interface PointerFollow {
  move(event: PointerEvent): void;
  up(event: PointerEvent): void;
  /** A pointer cancel, the window losing focus, or an Escape the drag takes. */
  cancel(): void;
  /** Whether an Escape belongs to the drag now; it then reaches no other handler. */
  takesEscape(): boolean;
}

/** Follows a drag through the window's pointer, key and focus events; the answer stops following. */
export function followPointer(follow: PointerFollow): () => void {
  const cancel = () => follow.cancel();
  const key = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !follow.takesEscape()) return;
    event.preventDefault();
    event.stopPropagation();
    follow.cancel();
  };
  window.addEventListener('pointermove', follow.move);
  window.addEventListener('pointerup', follow.up);
  window.addEventListener('pointercancel', cancel);
  window.addEventListener('keydown', key, true);
  window.addEventListener('blur', cancel);
  return () => {
    window.removeEventListener('pointermove', follow.move);
    window.removeEventListener('pointerup', follow.up);
    window.removeEventListener('pointercancel', cancel);
    window.removeEventListener('keydown', key, true);
    window.removeEventListener('blur', cancel);
  };
}

/** Swallows the click the browser makes of a release that ended a drag, so it selects nothing. */
export function swallowNextClick(): void {
  const swallow = (click: MouseEvent) => {
    click.stopPropagation();
    click.preventDefault();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
}
