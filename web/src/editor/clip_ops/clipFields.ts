// The editor's reading of a clip's timing, easing and picture fields, which timing, preview and
// export all share, so one change here moves all of them together: the eases the inspector
// recommends, the speed and freeze-length limits with the timing of a raw clip record, and the crop
// and flip fields in full and as stored. The stored-field rules themselves live with the project
// model's clip normalisers, which these build on.

import {
  clipRate,
  easeCubic,
  isEase,
  normalizeSpeedFields,
  sparseCrop,
  timelineLength,
  type Crop,
  type Ease,
  type SpeedFields,
  type TimedClip,
} from '../../project/model/clipLook';
import { isFiniteNumber, roundTo, type JsonRecord } from '../../project/model/values';

// ---- easing ---------------------------------------------------------------------------------

export type EasePurpose = 'enter' | 'exit' | 'move' | 'visibility' | 'sound';

/** The eases the inspector recommends for each use, in the order the inspector lists them. */
export const easePurposes: readonly { id: EasePurpose; recommended: readonly Ease[] }[] = [
  { id: 'enter', recommended: ['easeOut'] },
  { id: 'exit', recommended: ['easeIn'] },
  { id: 'move', recommended: ['easeInOut'] },
  { id: 'visibility', recommended: ['linear'] },
  { id: 'sound', recommended: ['easeIn', 'easeOut'] },
];

export function normalizeEase(value: unknown): Ease | undefined {
  return isEase(value) ? value : undefined;
}

/** The eased progress of t (held within 0..1); an unknown ease is linear. */
export function applyEase(ease: unknown, t: number): number {
  return easeCubic(normalizeEase(ease) ?? 'linear', t);
}

// ---- clip timing ----------------------------------------------------------------------------

export const speedPercentLimits = { min: 25, max: 400 } as const;
export const freezeSecLimits = { min: 0.1, max: 600 } as const;

/** The fields of a clip that timing reads; every other key is ignored. */
export interface TimingInput {
  in?: unknown;
  out?: unknown;
  speed?: unknown;
  keepPitch?: unknown;
  freezeSec?: unknown;
}

/** A placed piece of the assembled timeline. */
export interface PlacedPiece extends TimingInput {
  timelineIn: number;
  timelineOut: number;
  sourceIn: number;
  sourceOut: number;
}

/** Percent within 25..400 at one decimal; normal speed (100) and non-numbers are absent. */
export function normalizeSpeedPercent(value: unknown): number | undefined {
  return normalizeSpeedFields({ speed: value }).speed;
}

/** Seconds within 0.1..600 at 1 ms; zero, negative and non-numbers are absent. */
export function normalizeFreezeSec(value: unknown): number | undefined {
  return normalizeSpeedFields({ freezeSec: value }).freezeSec;
}

/** The timing fields to store: only "freezeSec" for a freeze frame; no "keepPitch" at 100 %. */
export function timingFields(clip: TimingInput | undefined): SpeedFields {
  return normalizeSpeedFields((clip ?? {}) as JsonRecord);
}

export function isFreezeFrame(clip: TimingInput | undefined): boolean {
  return timingFields(clip).freezeSec !== undefined;
}

export function clipSpeedPercent(clip: TimingInput | undefined): number {
  return timingFields(clip).speed ?? 100;
}

export function keepsPitch(clip: TimingInput | undefined): boolean {
  return clip?.keepPitch !== false;
}

export function sameTiming(a: TimingInput | undefined, b: TimingInput | undefined): boolean {
  const x = timingFields(a);
  const y = timingFields(b);
  return x.speed === y.speed && x.keepPitch === y.keepPitch && x.freezeSec === y.freezeSec;
}

/** "out" − "in", at least 0; 0 when either is not a number. */
export function sourceSpan(clip: TimingInput): number {
  return isFiniteNumber(clip.in) && isFiniteNumber(clip.out) ? Math.max(0, clip.out - clip.in) : 0;
}

/** The clip as the project model's timing arithmetic reads it: normalised fields. */
function timed(clip: TimingInput): TimedClip {
  const start = isFiniteNumber(clip.in) ? clip.in : 0;
  return { in: start, out: start + sourceSpan(clip), ...timingFields(clip) };
}

// Most clips play at their own speed: read so without normalising fields they do not have, as
// edits of long timelines ask this of every clip, several times.
const plainTiming = (clip: TimingInput) => clip.speed === undefined && clip.freezeSec === undefined;

/** Source seconds per timeline second. */
export function playbackRate(clip: TimingInput): number {
  return plainTiming(clip) ? 1 : clipRate(timed(clip));
}

export function timelineDuration(clip: TimingInput): number {
  return plainTiming(clip) ? sourceSpan(clip) : timelineLength(timed(clip));
}

export function placedPieceRate(piece: PlacedPiece): number {
  if (!isFreezeFrame(piece)) return clipSpeedPercent(piece) / 100;
  const source = piece.sourceOut - piece.sourceIn;
  const shown = piece.timelineOut - piece.timelineIn;
  return source > 0 && shown > 0 ? source / shown : 1;
}

/** A number for a filter argument: six decimals at most, as plain decimal text. */
export function filterNumber(value: number): string {
  return String(roundTo(value, 6));
}

// ---- picture edits --------------------------------------------------------------------------

export const cropSides = ['left', 'right', 'top', 'bottom'] as const;
export type CropSide = (typeof cropSides)[number];
export type FullCrop = Record<CropSide, number>;

/** All four sides of a crop, normalised so that each direction keeps 5 % of the picture. */
function fullCrop(value: unknown): FullCrop {
  const sparse = sparseCrop(value) ?? {};
  return {
    left: sparse.left ?? 0,
    right: sparse.right ?? 0,
    top: sparse.top ?? 0,
    bottom: sparse.bottom ?? 0,
  };
}

export function normalizeCrop(clip: { crop?: unknown } | undefined): FullCrop {
  return fullCrop(clip?.crop);
}

export function isCropEmpty(crop: unknown): boolean {
  const c = fullCrop(crop);
  return cropSides.every((side) => c[side] === 0);
}

export interface PictureFields {
  crop?: Crop;
  flipH?: true;
  flipV?: true;
}

interface PictureInput {
  crop?: unknown;
  flipH?: unknown;
  flipV?: unknown;
}

export function pictureFields(clip: PictureInput): PictureFields {
  const fields: PictureFields = {};
  const crop = sparseCrop(clip.crop);
  if (crop) fields.crop = crop;
  if (clip.flipH === true) fields.flipH = true;
  if (clip.flipV === true) fields.flipV = true;
  return fields;
}

export function hasNoPictureEdit(clip: PictureInput): boolean {
  return Object.keys(pictureFields(clip)).length === 0;
}
