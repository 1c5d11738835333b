// The zoom and blur records of effect clips, the zoom length rule, and the moves that zoom and keyframe
// effect clips apply to every track below them: a zoom becomes scale and position keys that start from
// the framing the previous move left, so zooms chain.

import { isEase, type Ease, type Transform, DEFAULT_TRANSFORM } from './clipLook';
import { transformAt, type Keyframe, type KeyframeTracks } from './keyframes';
import { clampNumber, isPlainObject, roundTo } from './values';

export interface ZoomTarget {
  amount: number;
  x: number;
  y: number;
}

export interface Zoom {
  amount: number;
  x: number;
  y: number;
  ease: Ease;
  target?: ZoomTarget;
  autoDuration?: boolean;
}

export const DEFAULT_ZOOM: Zoom = { amount: 120, x: 50, y: 50, ease: 'easeInOut' };

const tenth = (v: unknown, min: number, max: number, fallback: number) =>
  roundTo(clampNumber(v, min, max, fallback), 1);

/** A stored zoom record; undefined when it equals the defaults. */
export function normalizeZoom(value: unknown): Zoom | undefined {
  if (!isPlainObject(value)) return undefined;
  const zoom: Zoom = {
    amount: tenth(value.amount, 100, 400, DEFAULT_ZOOM.amount),
    x: tenth(value.x, 0, 100, 50),
    y: tenth(value.y, 0, 100, 50),
    ease: isEase(value.ease) ? value.ease : 'easeInOut',
  };
  if (isPlainObject(value.target)) {
    const amount = tenth(value.target.amount, 100, 400, 100);
    if (amount > 100) {
      const edge = 5000 / amount;
      zoom.target = {
        amount,
        x: tenth(value.target.x, edge, 100 - edge, 50),
        y: tenth(value.target.y, edge, 100 - edge, 50),
      };
    }
  }
  if (typeof value.autoDuration === 'boolean') zoom.autoDuration = value.autoDuration;
  const isDefault =
    zoom.amount === DEFAULT_ZOOM.amount &&
    zoom.x === 50 &&
    zoom.y === 50 &&
    zoom.ease === 'easeInOut' &&
    !zoom.target &&
    zoom.autoDuration === undefined;
  return isDefault ? undefined : zoom;
}

export interface Blur {
  strength: number;
  shape: 'rect' | 'ellipse' | 'frame';
  x: number;
  y: number;
  w: number;
  h: number;
  mode?: 'mosaic';
  rounding?: number;
}

export const DEFAULT_BLUR: Blur = { strength: 50, shape: 'frame', x: 50, y: 50, w: 30, h: 40 };

/** A stored blur record; undefined when it equals the defaults. */
export function normalizeBlur(value: unknown): Blur | undefined {
  if (!isPlainObject(value)) return undefined;
  const d = DEFAULT_BLUR;
  const blur: Blur = {
    strength: tenth(value.strength, 0, 100, d.strength),
    shape: value.shape === 'rect' || value.shape === 'ellipse' ? value.shape : 'frame',
    x: tenth(value.x, 0, 100, d.x),
    y: tenth(value.y, 0, 100, d.y),
    w: tenth(value.w, 1, 100, d.w),
    h: tenth(value.h, 1, 100, d.h),
  };
  if (value.mode === 'mosaic') blur.mode = 'mosaic';
  const rounding = tenth(value.rounding, 0, 100, 0);
  if (rounding > 0) blur.rounding = rounding;
  const isDefault =
    (Object.keys(d) as (keyof Blur)[]).every((k) => blur[k] === d[k]) &&
    !blur.mode &&
    !blur.rounding;
  return isDefault ? undefined : blur;
}

/** Seconds a zoom between two amounts takes. */
export function zoomLength(a: number, b: number): number {
  return Math.round((1 + 1.3 * Math.sqrt(Math.max(a, b) / Math.min(a, b) - 1)) * 1000) / 1000;
}

/** The amounts a zoom clip moves between. */
export function zoomAmounts(effect: 'zoomIn' | 'zoomOut', zoom: Zoom = DEFAULT_ZOOM) {
  if (effect === 'zoomIn') return { from: 100, to: zoom.amount };
  return { from: zoom.amount, to: zoom.target?.amount ?? 100 };
}

/** Whether a zoom clip's length follows the length rule (unset autoDuration, 1 s or the rule's value). */
export function followsZoomLengthRule(
  effect: 'zoomIn' | 'zoomOut',
  zoom: Zoom | undefined,
  length: number,
): boolean {
  if (zoom?.autoDuration !== undefined) return zoom.autoDuration;
  const { from, to } = zoomAmounts(effect, zoom);
  const rule = zoomLength(from, to);
  return Math.abs(length - rule) <= 1 / 60 || Math.abs(length - 1) <= 1 / 60;
}

/** The anchor (0..1) that keeps a point in place for a zoom to amount a (percent/100) at position p. */
export function zoomAnchor(a: number, p: number): number {
  if (a <= 1) return 0.5;
  const q = clampNumber(p, 1 / (2 * a), 1 - 1 / (2 * a), 0.5);
  return clampNumber((a * q - 0.5) / (a - 1), 0, 1, 0.5);
}

/** The position (percent) of an anchor at a scale s (percent). */
const positionOf = (anchor: number, s: number) => (anchor - 0.5) * (1 - s / 100) * 100;

/** An effect clip placed on the timeline, as the moves see it. */
export interface EffectPlacement {
  clipId: string;
  effect: 'zoomIn' | 'zoomOut' | 'keyframe';
  start: number;
  end: number;
  track: number;
  zoom?: Zoom;
  /** Keyframe effects: their transform, keys, and the source `in` their keys count from. */
  transform?: Transform;
  keyframes?: KeyframeTracks;
  in?: number;
}

export interface EffectMove {
  clipId: string;
  start: number;
  end: number;
  track: number;
  /** Keys over the move's own time (0 at its start). */
  keys: { x: Keyframe[]; y: Keyframe[]; scale: Keyframe[] };
}

/**
 * The zoom moves of the effect clips, in start (then track) order. Each starts from the framing of the
 * previous move at its own start and the last framing holds until the next move starts.
 */
export function zoomMoves(effects: readonly EffectPlacement[]): EffectMove[] {
  const zooms = effects
    .filter((e) => e.effect === 'zoomIn' || e.effect === 'zoomOut')
    .sort((a, b) => a.start - b.start || a.track - b.track);
  const moves: EffectMove[] = [];
  let framing: Transform | undefined;
  let previous: EffectMove | undefined;
  zooms.forEach((clip, index) => {
    const zoom = clip.zoom ?? DEFAULT_ZOOM;
    const amounts = zoomAmounts(clip.effect as 'zoomIn' | 'zoomOut', zoom);
    const length = Math.max(0, clip.end - clip.start);
    const target = clip.effect === 'zoomOut' && zoom.target ? zoom.target : undefined;
    const pointX = (target?.x ?? zoom.x) / 100;
    const pointY = (target?.y ?? zoom.y) / 100;
    let fromScale = amounts.from;
    if (previous && framing) {
      const into = Math.min(clip.start - previous.start, previous.end - previous.start);
      framing = moveFramingAt(previous, into);
      fromScale = framing.scale;
    } else if (index === 0 && target) {
      fromScale = Math.min(400, Math.max(zoom.amount, 1.2 * target.amount));
    }
    const toScale = amounts.to;
    const anchorOf = (scale: number, p: number) => zoomAnchor(scale / 100, p);
    const big = Math.max(fromScale, toScale);
    const anchorX = anchorOf(big, clip.effect === 'zoomIn' ? zoom.x / 100 : pointX);
    const anchorY = anchorOf(big, clip.effect === 'zoomIn' ? zoom.y / 100 : pointY);
    const startX = framing && previous ? framing.x : positionOf(anchorX, fromScale);
    const startY = framing && previous ? framing.y : positionOf(anchorY, fromScale);
    const first = (v: number): Keyframe =>
      zoom.ease !== 'easeInOut' ? { t: 0, v, ease: zoom.ease } : { t: 0, v };
    const r = (v: number) => roundTo(v, 3);
    const move: EffectMove = {
      clipId: clip.clipId,
      start: clip.start,
      end: clip.end,
      track: clip.track,
      keys: {
        x: [first(r(startX)), { t: r(length), v: r(positionOf(anchorX, toScale)) }],
        y: [first(r(startY)), { t: r(length), v: r(positionOf(anchorY, toScale)) }],
        scale: [first(r(fromScale)), { t: r(length), v: r(toScale) }],
      },
    };
    moves.push(move);
    previous = move;
    framing = moveFramingAt(move, length);
  });
  return moves;
}

/** The framing a move gives at t seconds into it (held after its end). */
export function moveFramingAt(move: EffectMove, t: number): Transform {
  return transformAt(move.keys, Math.max(0, t), DEFAULT_TRANSFORM);
}

/** The framing of a keyframe effect clip at timeline time t, or undefined when it does nothing. */
export function keyframeEffectAt(effect: EffectPlacement, t: number): Transform | undefined {
  if (effect.effect !== 'keyframe' || t < effect.start || t >= effect.end) return undefined;
  if (!effect.transform && !effect.keyframes) return undefined;
  const local = (effect.in ?? 0) + (t - effect.start);
  return transformAt(effect.keyframes, local, effect.transform ?? DEFAULT_TRANSFORM);
}
