// Spotlight clips over the preview as the export draws them: a black mask whose darkness at each
// pixel follows the same inside distance, feather and strength, over everything below its track.

import { DEFAULT_SPOTLIGHT, isEffectClip, type LiftedClip, type Spotlight } from '../../project/model/clips';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';

export interface SpotlightPiece {
  clipId: string;
  track: number;
  spot: Spotlight;
}

/** The spotlight clips that darken anything at editor time t, bottom track first. */
export function spotlightsAt(lifted: readonly LiftedClip[], t: number): SpotlightPiece[] {
  return lifted
    .filter((clip) => isEffectClip(clip) && clip.effect === 'spotlight' && t >= liftedStart(clip) && t < liftedEnd(clip))
    .map((clip) => ({ clipId: clip.id, track: videoTrackOf(clip), spot: (clip.spotlight as Spotlight | undefined) ?? DEFAULT_SPOTLIGHT }))
    .filter((piece) => piece.spot.strength > 0)
    .sort((a, b) => a.track - b.track);
}

/** How far pixel distances u, v from the centre lie inside the shape (negative outside). */
function insideDistance(spot: Spotlight, hw: number, hh: number, u: number, v: number): number {
  if (spot.shape === 'ellipse') return (1 - Math.hypot(u / hw, v / hh)) * Math.min(hw, hh);
  if (!spot.rounding) return Math.min(hw - u, hh - v);
  const r = Math.min(hw, hh) * (spot.rounding / 100);
  return r - Math.hypot(Math.max(u - hw + r, 0), Math.max(v - hh + r, 0)) - Math.min(Math.max(u - hw + r, v - hh + r), 0);
}

/** The darkening (0 clear .. 1 black) at pixel X, Y of a W x H frame. */
export function spotlightDarkness(spot: Spotlight, W: number, H: number, X: number, Y: number): number {
  const hw = Math.max(1, (W * spot.w) / 200);
  const hh = Math.max(1, (H * spot.h) / 200);
  const feather = Math.max(1, (Math.min(hw, hh) * spot.feather) / 100);
  const d = insideDistance(spot, hw, hh, Math.abs(X + 0.5 - (W * spot.x) / 100), Math.abs(Y + 0.5 - (H * spot.y) / 100));
  return (spot.strength / 100) * Math.min(1, Math.max(0, 0.5 - d / feather));
}

/** The mask as RGBA pixels: black, its alpha the darkening. */
export function spotlightPixels(spot: Spotlight, W: number, H: number): Uint8ClampedArray<ArrayBuffer> {
  const pixels = new Uint8ClampedArray(W * H * 4);
  for (let Y = 0; Y < H; Y += 1) {
    for (let X = 0; X < W; X += 1) pixels[(Y * W + X) * 4 + 3] = Math.round(255 * spotlightDarkness(spot, W, H, X, Y));
  }
  return pixels;
}
