// Effect clips over the preview as the export draws them. Spotlights: a black mask whose darkness at
// each pixel follows the same inside distance, feather and strength, over everything below its track.
// Zoom and keyframe clips: the framing the export's moves give at a time, which moves everything below
// their track (a zoom's last framing holds until the next zoom starts).

import type { Transform } from '../../project/model/clipLook';
import { DEFAULT_SPOTLIGHT, isEffectClip, type LiftedClip, type Spotlight } from '../../project/model/clips';
import { keyframeEffectAt, moveFramingAt, zoomMoves, type EffectPlacement, type Zoom } from '../../project/model/effectMoves';
import type { KeyframeTracks } from '../../project/model/keyframes';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';

export interface SpotlightPiece {
  clipId: string;
  track: number;
  timelineIn: number;
  spot: Spotlight;
}

/** The spotlight clips that darken anything at editor time t, bottom track first. */
export function spotlightsAt(lifted: readonly LiftedClip[], t: number): SpotlightPiece[] {
  return lifted
    .filter((clip) => isEffectClip(clip) && clip.effect === 'spotlight' && t >= liftedStart(clip) && t < liftedEnd(clip))
    .map((clip) => ({ clipId: clip.id, track: videoTrackOf(clip), timelineIn: liftedStart(clip), spot: (clip.spotlight as Spotlight | undefined) ?? DEFAULT_SPOTLIGHT }))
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

/** A move of the frame below a track at one time. */
export interface EffectFraming {
  track: number;
  framing: Transform;
}

/** The zoom and keyframe clips as the export places them: picture on, with a length. */
function movePlacements(lifted: readonly LiftedClip[]): EffectPlacement[] {
  return lifted.flatMap((clip): EffectPlacement[] => {
    const effect = clip.effect;
    if ((effect !== 'zoomIn' && effect !== 'zoomOut' && effect !== 'keyframe') || clip.videoEnabled === false) return [];
    const start = liftedStart(clip);
    const end = liftedEnd(clip);
    if (!(end > start)) return [];
    const placement: EffectPlacement = { clipId: clip.id, effect, start, end, track: videoTrackOf(clip), in: clip.in };
    if (clip.zoom) placement.zoom = clip.zoom as Zoom;
    if (clip.transform) placement.transform = clip.transform as Transform;
    if (clip.keyframes) placement.keyframes = clip.keyframes as KeyframeTracks;
    return [placement];
  });
}

const isIdentity = (f: Transform) => Math.abs(f.x) < 1e-6 && Math.abs(f.y) < 1e-6 && Math.abs(f.scale - 100) < 1e-6 && Math.abs(f.rotation) < 1e-6;

/** The frame moves at editor time t, lowest track first: the zoom in force and the keyframe clips over t. */
export function effectFramingsAt(lifted: readonly LiftedClip[], t: number): EffectFraming[] {
  const placements = movePlacements(lifted);
  const moves = zoomMoves(placements);
  const framings: EffectFraming[] = [];
  const current = moves.find((move, k) => move.start <= t && t < (moves[k + 1]?.start ?? Infinity));
  if (current) framings.push({ track: current.track, framing: moveFramingAt(current, t - current.start) });
  for (const placement of placements) {
    const framing = keyframeEffectAt(placement, t);
    if (framing) framings.push({ track: placement.track, framing });
  }
  return framings.filter((f) => !isIdentity(f.framing)).sort((a, b) => a.track - b.track);
}

/** A framing as the CSS transform of a full-frame box: moved by percents of the frame, turned and scaled about its centre. */
export const framingTransform = (f: Transform) =>
  `translate(${Math.round(f.x * 1e4) / 1e4}%, ${Math.round(f.y * 1e4) / 1e4}%) rotate(${Math.round(f.rotation * 1e4) / 1e4}deg) scale(${Math.round(f.scale * 1e2) / 1e4})`;

/** The frame moves above a track, in the order they act on a layer there: the lowest track's first. */
export const framingsAbove = (framings: readonly EffectFraming[], track: number): Transform[] => framings.filter((f) => f.track > track).map((f) => f.framing);

/**
 * The CSS transform that the frame moves above a track give a full-frame layer on it: the highest
 * move outermost, as the export applies each move to what was composed below it.
 */
export function moveAbove(framings: readonly EffectFraming[], track: number): string {
  return framingsAbove(framings, track)
    .reverse()
    .map(framingTransform)
    .join(' ');
}
