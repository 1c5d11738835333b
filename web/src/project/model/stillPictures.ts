// The pictures of a still look: the room it adds around a picture, the sizes of its outline and
// shadow, the file its picture is rendered to, how a clip keeps its visible size on the padded
// picture, and the distance field the outline is drawn from.

import { shadowReach } from './graphicsCatalogue';
import { pictureSize } from './graphicSvg';
import type { StillLook } from './stillLook';
import { fnv1a32, isFiniteNumber, isPlainObject, roundTo, type JsonRecord } from './values';

/** Outline reach at the widest outline, as a share of the picture's geometric mean side. */
const OUTLINE_SHARE = 0.028;
const SHADOW_SHARE = 0.11;

/**
 * The room a still look adds around a picture: always enough for the widest outline and a shadow,
 * so switching either on or off keeps the picture's size.
 */
export function stillLookPadding(width: number, height: number): { paddingScale: number; width: number; height: number } {
  const n = Math.sqrt(width * height);
  const reach = OUTLINE_SHARE * n + shadowReach(SHADOW_SHARE * n);
  const paddingScale = roundTo(1 + (2 * reach) / Math.min(width, height), 4);
  return { paddingScale, ...pictureSize(width * paddingScale, height * paddingScale) };
}

/** The outline radius in pixels of a still look's outline thickness. */
export const stillOutlineRadius = (width: number, height: number, thickness: number) => (thickness / 100) * OUTLINE_SHARE * Math.sqrt(width * height);
export const stillShadowSize = (width: number, height: number) => SHADOW_SHARE * Math.sqrt(width * height);

export function stillFileName(of: string, look: Pick<StillLook, 'outline' | 'shadow'>): string {
  let name = `lumenquill-still-${fnv1a32(of)}`;
  if (look.outline) name += `-o${look.outline.color.slice(1)}-${look.outline.thickness}`;
  if (look.shadow) name += `-s${look.shadow.color.slice(1)}-${look.shadow.intensity}`;
  return `${name}.png`;
}

/**
 * A clip on a padded picture (a still look or a graphic with room for its outline and shadow) keeps
 * its visible size: a cropped or flipped clip crops the padding away, any other is scaled up.
 */
const CROP_KEYFRAMES = ['cropLeft', 'cropRight', 'cropTop', 'cropBottom'] as const;

/** Whether the clip is cropped or flipped, so padding is cropped away rather than scaled. */
function cropsPadding(clip: JsonRecord): boolean {
  const keyframes = isPlainObject(clip.keyframes) ? clip.keyframes : {};
  return isPlainObject(clip.crop) || clip.flipH === true || clip.flipV === true || CROP_KEYFRAMES.some((k) => Array.isArray(keyframes[k]) && keyframes[k].length > 0);
}

/** The clip with every crop keyframe value mapped. */
function withCropKeyframes<T extends JsonRecord>(clip: T, map: (v: number) => number): T {
  if (!isPlainObject(clip.keyframes)) return clip;
  const keyframes: JsonRecord = { ...clip.keyframes };
  for (const key of CROP_KEYFRAMES) {
    const list = keyframes[key];
    if (Array.isArray(list)) keyframes[key] = (list as { v: number }[]).map((k) => ({ ...k, v: roundTo(map(k.v), 4) }));
  }
  return { ...clip, keyframes };
}

export function compensatePadding<T extends JsonRecord>(clip: T, paddingScale: number): T {
  const s = paddingScale;
  if (!(s > 1)) return clip;
  const crop = isPlainObject(clip.crop) ? (clip.crop as Record<string, number>) : undefined;
  if (cropsPadding(clip)) {
    const r = ((s - 1) / 2) * 100;
    const sides: Record<string, number> = {};
    for (const side of ['left', 'right', 'top', 'bottom']) sides[side] = roundTo((r + (isFiniteNumber(crop?.[side]) ? crop![side]! : 0)) / s, 4);
    return withCropKeyframes({ ...clip, crop: sides }, (v) => (r + v) / s);
  }
  // A clip without a transform of its own gets the whole one, so every reader finds its place.
  const transform = isPlainObject(clip.transform) ? clip.transform : { x: 0, y: 0, rotation: 0 };
  const scale = isFiniteNumber(transform.scale) ? transform.scale : 100;
  const next: JsonRecord = { ...clip, transform: { ...transform, scale: roundTo(scale * s, 3) } };
  const keyframes = isPlainObject(clip.keyframes) ? clip.keyframes : undefined;
  if (keyframes && Array.isArray(keyframes.scale)) {
    next.keyframes = { ...keyframes, scale: (keyframes.scale as { v: number }[]).map((k) => ({ ...k, v: roundTo(k.v * s, 3) })) };
  }
  return next as T;
}

/** Takes away what `compensatePadding` did for a padding, so the clip fits its unpadded picture again. */
export function removePadding<T extends JsonRecord>(clip: T, paddingScale: number): T {
  const s = paddingScale;
  if (!(s > 1)) return clip;
  const crop = isPlainObject(clip.crop) ? (clip.crop as Record<string, number>) : undefined;
  if (cropsPadding(clip)) {
    const r = ((s - 1) / 2) * 100;
    const sides: Record<string, number> = {};
    for (const side of ['left', 'right', 'top', 'bottom']) {
      const v = roundTo((isFiniteNumber(crop?.[side]) ? crop![side]! : 0) * s - r, 4);
      if (v > 0) sides[side] = v;
    }
    const { crop: _old, ...rest } = clip;
    return withCropKeyframes((Object.keys(sides).length > 0 ? { ...rest, crop: sides } : rest) as T, (v) => Math.max(0, v * s - r));
  }
  const transform = isPlainObject(clip.transform) ? clip.transform : {};
  const scale = isFiniteNumber(transform.scale) ? transform.scale : 100;
  const next: JsonRecord = { ...clip, transform: { ...transform, scale: roundTo(scale / s, 3) } };
  const keyframes = isPlainObject(clip.keyframes) ? clip.keyframes : undefined;
  if (keyframes && Array.isArray(keyframes.scale)) {
    next.keyframes = { ...keyframes, scale: (keyframes.scale as { v: number }[]).map((k) => ({ ...k, v: roundTo(k.v / s, 3) })) };
  }
  return next as T;
}

// ---- outlines -----------------------------------------------------------------------------------

const FAR = 1e12;

/** Squared distances along one line by the lower envelope of parabolas, in place. */
function distanceLine(f: Float64Array, n: number, d: Float64Array, v: Int32Array, z: Float64Array): void {
  let k = 0;
  v[0] = 0;
  z[0] = -Infinity;
  z[1] = Infinity;
  for (let q = 1; q < n; q += 1) {
    let s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    while (s <= z[k]!) {
      k -= 1;
      s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    }
    k += 1;
    v[k] = q;
    z[k] = s;
    z[k + 1] = Infinity;
  }
  k = 0;
  for (let q = 0; q < n; q += 1) {
    while (z[k + 1]! < q) k += 1;
    d[q] = (q - v[k]!) * (q - v[k]!) + f[v[k]!]!;
  }
}

/** For every pixel the distance to the nearest pixel whose alpha is at least 128 (0 inside the shape). */
export function alphaDistanceField(alpha: ArrayLike<number>, width: number, height: number, stride = 1): Float64Array {
  const grid = new Float64Array(width * height);
  for (let i = 0; i < width * height; i += 1) grid[i] = alpha[i * stride]! >= 128 ? 0 : FAR;
  const longest = Math.max(width, height);
  const f = new Float64Array(longest);
  const d = new Float64Array(longest);
  const v = new Int32Array(longest);
  const z = new Float64Array(longest + 1);
  for (let x = 0; x < width; x += 1) {
    for (let y = 0; y < height; y += 1) f[y] = grid[y * width + x]!;
    distanceLine(f, height, d, v, z);
    for (let y = 0; y < height; y += 1) grid[y * width + x] = d[y]!;
  }
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) f[x] = grid[y * width + x]!;
    distanceLine(f, width, d, v, z);
    for (let x = 0; x < width; x += 1) grid[y * width + x] = Math.sqrt(d[x]!);
  }
  return grid;
}

/** The smoothed coverage of an outline of a radius at a distance from the shape. */
export const outlineCoverage = (distance: number, radius: number) => Math.min(1, Math.max(0, radius + 0.5 - distance));
