// Blur and mosaic clips over the preview as the export draws them: the same radius and cell size
// from the strength and the frame's shorter side, the same region (centre and size in percent of
// the frame), and keyframed strength, centre and size read at the clip's source time.

import { isEffectClip, type LiftedClip } from '../../project/model/clips';
import { DEFAULT_BLUR, type Blur } from '../../project/model/effectMoves';
import { keyframeValueAt, type KeyframeTracks } from '../../project/model/keyframes';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';

export interface BlurPiece {
  clipId: string;
  timelineIn: number;
  timelineOut: number;
  track: number;
  sourceIn: number;
  blur: Blur;
  keyframes?: KeyframeTracks;
}

/** The keyframe tracks of a blur clip's fields. */
const BLUR_TRACKS = { strength: 'blur', x: 'blurX', y: 'blurY', w: 'blurW', h: 'blurH' } as const;

/** The blur clips that blur anything, by start and then track. */
export function blurPieces(lifted: readonly LiftedClip[]): BlurPiece[] {
  const pieces: BlurPiece[] = [];
  for (const clip of lifted) {
    if (!isEffectClip(clip) || clip.effect !== 'blur' || clip.videoEnabled === false) continue;
    const timelineIn = liftedStart(clip);
    const timelineOut = liftedEnd(clip);
    if (!(Number.isFinite(timelineOut) && timelineOut > timelineIn)) continue;
    const blur = (clip.blur as Blur | undefined) ?? DEFAULT_BLUR;
    const keyframes = clip.keyframes as KeyframeTracks | undefined;
    const strongest = Math.max(blur.strength, ...(keyframes?.[BLUR_TRACKS.strength] ?? []).map((k) => k.v));
    if (!(strongest > 0)) continue;
    const piece: BlurPiece = { clipId: clip.id, timelineIn, timelineOut, track: videoTrackOf(clip), sourceIn: Number.isFinite(clip.in) ? clip.in : 0, blur };
    if (keyframes) piece.keyframes = keyframes;
    pieces.push(piece);
  }
  return pieces.sort((a, b) => a.timelineIn - b.timelineIn || a.track - b.track);
}

export interface BlurState {
  shape: Blur['shape'];
  strength: number;
  x: number;
  y: number;
  w: number;
  h: number;
  rounding?: number;
}

const round4 = (v: number) => Math.round(v * 1e4) / 1e4;
const round2 = (v: number) => Math.round(v * 100) / 100;

/** A piece's region at timeline time t, or null outside its time. */
export function blurStateAt(piece: BlurPiece, t: number): BlurState | null {
  if (!(t >= piece.timelineIn && t < piece.timelineOut)) return null;
  const s = piece.sourceIn + (t - piece.timelineIn);
  const at = (name: keyof typeof BLUR_TRACKS) => round4(keyframeValueAt(BLUR_TRACKS[name], piece.keyframes?.[BLUR_TRACKS[name]], s, piece.blur[name]));
  const state: BlurState = { shape: piece.blur.shape, strength: at('strength'), x: at('x'), y: at('y'), w: at('w'), h: at('h') };
  if (piece.blur.rounding) state.rounding = piece.blur.rounding;
  return state;
}

const shorter = (width: number, height: number) => Math.min(width, height);

/** The blur's standard deviation in pixels of a width x height frame. */
export function blurRadiusPx(strength: number, width: number, height: number): number {
  if (!(Number.isFinite(strength) && strength > 0)) return 0;
  return (Math.min(100, strength) / 100) * 0.05 * shorter(width, height);
}

/** The mosaic's cell side in pixels of a width x height frame. */
export function mosaicCell(strength: number, width: number, height: number): number {
  if (!(Number.isFinite(strength) && strength > 0)) return 2;
  return Math.max(2, Math.round((Math.min(100, strength) / 100) * shorter(width, height) * 0.08));
}

/** The region's pixel box: its centre and size are percents of the frame. */
export function blurBox(state: Pick<BlurState, 'x' | 'y' | 'w' | 'h'>, width: number, height: number) {
  const w = (state.w / 100) * width;
  const h = (state.h / 100) * height;
  return { left: (state.x / 100) * width - w / 2, top: (state.y / 100) * height - h / 2, width: w, height: h };
}

/** The corner radius in pixels of a rounded region of a width x height box. */
export const cornerRadiusPx = (rounding: number, width: number, height: number) =>
  (shorter(width, height) / 2) * (Math.min(100, Math.max(0, rounding)) / 100);

/** The box the preview shows a region in: percents of the frame, the corner radius, the filter's size. */
export interface BlurLayerBox {
  left: number;
  top: number;
  width: number;
  height: number;
  /** "50%" for an ellipse, pixels for a rounded rectangle, else none. */
  borderRadius?: string;
  /** The gaussian radius in pixels (rounded to 0.01). */
  radius: number;
  /** The mosaic's cell side in pixels. */
  cell: number;
}

/** The box of a region at its state over a width x height frame; null when it blurs nothing. */
export function blurLayerBox(state: BlurState, width: number, height: number): BlurLayerBox | null {
  const radius = round2(blurRadiusPx(state.strength, width, height));
  if (!(radius > 0)) return null;
  const cell = mosaicCell(state.strength, width, height);
  if (state.shape === 'frame') return { left: 0, top: 0, width: 100, height: 100, radius, cell };
  let left = state.x - state.w / 2;
  let top = state.y - state.h / 2;
  let right = left + state.w;
  let bottom = top + state.h;
  let borderRadius: string | undefined;
  if (state.shape === 'ellipse') borderRadius = '50%';
  else if (state.rounding) {
    const box = blurBox(state, width, height);
    borderRadius = `${round2(cornerRadiusPx(state.rounding, box.width, box.height))}px`;
  } else {
    // A plain rectangle keeps only what lies on the frame.
    [left, top, right, bottom] = [Math.max(0, left), Math.max(0, top), Math.min(100, right), Math.min(100, bottom)];
    if (!(right > left && bottom > top)) return null;
  }
  const box: BlurLayerBox = { left: round2(left), top: round2(top), width: round2(right - left), height: round2(bottom - top), radius, cell };
  if (borderRadius) box.borderRadius = borderRadius;
  return box;
}

/**
 * The mosaic of a picture of width x height RGBA pixels: every pixel takes the colour of its
 * cell's centre, cells of `cell` pixels counted from the picture's corner, as the export samples
 * them.
 */
export function mosaicPixels(source: Uint8ClampedArray, width: number, height: number, cell: number): Uint8ClampedArray<ArrayBuffer> {
  const out = new Uint8ClampedArray(width * height * 4);
  const c = Math.max(1, Math.round(cell));
  const centre = (p: number, size: number) => Math.min(size - 1, Math.floor(p / c) * c + Math.floor(c / 2));
  const xs = Array.from({ length: width }, (_, x) => centre(x, width));
  for (let y = 0; y < height; y += 1) {
    const row = centre(y, height) * width;
    for (let x = 0; x < width; x += 1) {
      const from = (row + xs[x]) * 4;
      const to = (y * width + x) * 4;
      out[to] = source[from];
      out[to + 1] = source[from + 1];
      out[to + 2] = source[from + 2];
      out[to + 3] = source[from + 3];
    }
  }
  return out;
}

/** A clip id as a part of an element id: letters, digits, "_" and "-" only. */
export const safeIdPart = (clipId: string) => clipId.replace(/[^A-Za-z0-9_-]/g, '_');
