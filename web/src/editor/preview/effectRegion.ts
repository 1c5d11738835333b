// The region of a blur or spotlight clip as the canvas edits it: its centre and size in percent of
// the frame, moved by a drag inside it or resized from a corner, the opposite corner staying (or,
// with Alt, the centre).

import type { LiftedClip } from '../../project/model/clips';
import { blurPieces, blurStateAt } from '../stage/blurLook';
import { spotlightsAt } from '../stage/effectLook';
import type { Frame } from '../stage/overlayModel';

export interface Region {
  shape: 'rect' | 'ellipse';
  /** Corner rounding of a rectangle, 0..100. */
  rounding: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export type RegionEffect = 'blur' | 'spotlight';

const round1 = (n: number) => Math.round(n * 10) / 10;
const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const centre = (n: number) => round1(clamp(n, 0, 100));
const size = (n: number) => round1(clamp(n, 1, 100));

/** The region of an effect clip at editor time t; none for a whole-frame blur, a keyframed region or outside the clip. */
export function effectRegionAt(lifted: readonly LiftedClip[], clipId: string, t: number): { effect: RegionEffect; region: Region } | null {
  const clip = lifted.find((c) => c.id === clipId);
  if (!clip) return null;
  if (clip.effect === 'spotlight') {
    const piece = spotlightsAt(lifted, t).find((p) => p.clipId === clipId);
    return piece ? { effect: 'spotlight', region: { shape: piece.spot.shape, rounding: piece.spot.rounding ?? 0, x: piece.spot.x, y: piece.spot.y, w: piece.spot.w, h: piece.spot.h } } : null;
  }
  const piece = blurPieces(lifted).find((p) => p.clipId === clipId);
  // A keyframed region follows its keys; the canvas writes only a region that stands still.
  if (!piece || ['blurX', 'blurY', 'blurW', 'blurH'].some((name) => (piece.keyframes?.[name]?.length ?? 0) > 0)) return null;
  const state = blurStateAt(piece, t);
  if (!state || state.shape === 'frame') return null;
  return { effect: 'blur', region: { shape: state.shape, rounding: state.rounding ?? 0, x: state.x, y: state.y, w: state.w, h: state.h } };
}

/** Whether a point in percent of the frame lies inside the region. */
export function insideRegion(region: Region, point: { x: number; y: number }): boolean {
  const dx = point.x - region.x;
  const dy = point.y - region.y;
  if (region.shape === 'ellipse') return (dx / (region.w / 2)) ** 2 + (dy / (region.h / 2)) ** 2 <= 1;
  return Math.abs(dx) <= region.w / 2 && Math.abs(dy) <= region.h / 2;
}

/** The region's corners in frame pixels: top-left, top-right, bottom-right, bottom-left. */
export function regionCorners(region: Region, frame: Frame): { x: number; y: number }[] {
  const left = ((region.x - region.w / 2) / 100) * frame.width;
  const right = ((region.x + region.w / 2) / 100) * frame.width;
  const top = ((region.y - region.h / 2) / 100) * frame.height;
  const bottom = ((region.y + region.h / 2) / 100) * frame.height;
  return [
    { x: left, y: top },
    { x: right, y: top },
    { x: right, y: bottom },
    { x: left, y: bottom },
  ];
}

/** A move by (dx, dy) frame pixels. */
export const moveRegion = (start: Region, frame: Frame, dx: number, dy: number): Region => ({
  ...start,
  x: centre(start.x + (dx / frame.width) * 100),
  y: centre(start.y + (dy / frame.height) * 100),
});

/**
 * A corner dragged to `pointer` (percent of the frame): the opposite corner stays and the region
 * lies between it and the pointer, sides swapping when the pointer crosses it; with `fromCentre`
 * the region grows about its centre.
 */
export function scaleRegion(start: Region, corner: 0 | 1 | 2 | 3, pointer: { x: number; y: number }, fromCentre: boolean): Region {
  if (fromCentre) return { ...start, w: size(2 * Math.abs(pointer.x - start.x)), h: size(2 * Math.abs(pointer.y - start.y)) };
  const fixed = {
    x: corner === 0 || corner === 3 ? start.x + start.w / 2 : start.x - start.w / 2,
    y: corner === 0 || corner === 1 ? start.y + start.h / 2 : start.y - start.h / 2,
  };
  const w = size(Math.abs(pointer.x - fixed.x));
  const h = size(Math.abs(pointer.y - fixed.y));
  const towards = (p: number, f: number) => (p >= f ? 1 : -1);
  return { ...start, w, h, x: centre(fixed.x + (towards(pointer.x, fixed.x) * w) / 2), y: centre(fixed.y + (towards(pointer.y, fixed.y) * h) / 2) };
}
