// Colour-grade clips over the preview as the export draws them: the grade's colour matrix on
// everything below the clip's track (the clip colour model, with saturation counted from 100), and
// a black vignette whose darkness grows with the square of the distance past 0.35 of the
// half-diagonal.

import { normalizeColorCorrection } from '../../project/model/clipLook';
import { isEffectClip, normalizeColorGrade, type ColorGrade, type LiftedClip } from '../../project/model/clips';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';
import { colorCorrectionMatrix, gradeCorrection } from '../render/colorLook';

export interface ColorGradePiece {
  clipId: string;
  timelineIn: number;
  timelineOut: number;
  track: number;
  colorGrade: ColorGrade;
}

/** The colour-grade clips that change anything, by start and then track. */
export function colorGradePieces(lifted: readonly LiftedClip[]): ColorGradePiece[] {
  const pieces: ColorGradePiece[] = [];
  for (const clip of lifted) {
    if (!isEffectClip(clip) || clip.effect !== 'colorGrade' || clip.videoEnabled === false) continue;
    const colorGrade = normalizeColorGrade(clip.colorGrade);
    const timelineIn = liftedStart(clip);
    const timelineOut = liftedEnd(clip);
    if (!colorGrade || !(Number.isFinite(timelineOut) && timelineOut > timelineIn)) continue;
    pieces.push({ clipId: clip.id, timelineIn, timelineOut, track: videoTrackOf(clip), colorGrade });
  }
  return pieces.sort((a, b) => a.timelineIn - b.timelineIn || a.track - b.track);
}

/** The grade's 4 x 5 colour matrix, or null when it leaves the colours alone. */
export function gradeMatrix(grade: ColorGrade): number[] | null {
  const correction = gradeCorrection(grade);
  return normalizeColorCorrection(correction) ? colorCorrectionMatrix(correction) : null;
}

/** The vignette's alpha (0..255) at pixel X, Y of a W x H frame. */
export function vignetteAlpha(amount: number, W: number, H: number, X: number, Y: number): number {
  const r = Math.hypot((X + 0.5 - W / 2) / (W / 2), (Y + 0.5 - H / 2) / (H / 2)) / Math.SQRT2;
  const c = Math.min(1, Math.max(0, (r - 0.35) / 0.65));
  return Math.round(((255 * Math.min(100, Math.max(0, amount))) / 100) * c * c);
}

/** The vignette as RGBA pixels: black, its alpha the darkening. */
export function vignettePixels(amount: number, W: number, H: number): Uint8ClampedArray<ArrayBuffer> {
  const pixels = new Uint8ClampedArray(W * H * 4);
  for (let Y = 0; Y < H; Y += 1) {
    for (let X = 0; X < W; X += 1) pixels[(Y * W + X) * 4 + 3] = vignetteAlpha(amount, W, H, X, Y);
  }
  return pixels;
}
