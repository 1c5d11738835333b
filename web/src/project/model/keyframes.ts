// Keyframe tracks of clips and group looks: the stored lists and their limits, the value of a track at
// a time (scale moves geometrically, positions follow a zoom so the point under it stays put), the
// encoder's expression text for a track, and the inspector's editing operations on one track.

import { easeCubic, isEase, type Ease, type Transform } from './clipLook';
import { LOOK_VALUES, type LookValueName } from './lookValues';
import { clampNumber, isFiniteNumber, isPlainObject, roundTo } from './values';

export interface Keyframe {
  t: number;
  v: number;
  ease?: Ease;
}

export type KeyframeTracks = Record<string, Keyframe[]>;

export interface KeyframeProperty {
  label: string;
  min: number;
  max: number;
  ease: Ease;
}

const prop = (label: string, min: number, max: number, ease: Ease): KeyframeProperty => ({
  label,
  min,
  max,
  ease,
});

const lookProperties = Object.fromEntries(
  (Object.keys(LOOK_VALUES) as LookValueName[]).map((name) => {
    const spec = LOOK_VALUES[name];
    return [name, prop(spec.label, spec.min, spec.max, 'linear')];
  }),
) as Record<LookValueName, KeyframeProperty>;

/** Every keyframe property in its display order. */
export const KEYFRAME_PROPERTIES: Record<string, KeyframeProperty> = {
  x: prop('Position X', -200, 200, 'easeInOut'),
  y: prop('Position Y', -200, 200, 'easeInOut'),
  scale: prop('Scale', 1, 1000, 'easeInOut'),
  rotation: prop('Rotation', -360, 360, 'easeInOut'),
  opacity: prop('Opacity', 0, 100, 'linear'),
  volume: prop('Volume', 0, 400, 'linear'),
  blur: prop('Blur Strength', 0, 100, 'linear'),
  blurX: prop('Blur Position X', 0, 100, 'easeInOut'),
  blurY: prop('Blur Position Y', 0, 100, 'easeInOut'),
  blurW: prop('Blur Width', 1, 100, 'easeInOut'),
  blurH: prop('Blur Height', 1, 100, 'easeInOut'),
  ...lookProperties,
};

export const MOTION_PROPERTIES = ['x', 'y', 'scale', 'rotation'] as const;
export const BLUR_PROPERTIES = ['blur', 'blurX', 'blurY', 'blurW', 'blurH'] as const;
export const GROUP_PROPERTIES = ['x', 'y', 'scale', 'rotation', 'opacity', 'volume'] as const;

/** Which properties a kind of clip may key. */
export type KeyframeOwner = 'media' | 'text' | 'keyframeEffect' | 'blurEffect' | 'group';

function ownerKeeps(owner: KeyframeOwner, name: string): boolean {
  switch (owner) {
    case 'media':
      return true;
    case 'text':
      return name === 'x' || name === 'y' || name === 'opacity' || name.startsWith('text');
    case 'keyframeEffect':
      return (MOTION_PROPERTIES as readonly string[]).includes(name);
    case 'blurEffect':
      return (BLUR_PROPERTIES as readonly string[]).includes(name);
    case 'group':
      return (GROUP_PROPERTIES as readonly string[]).includes(name);
  }
}

const MAX_KEYS = 2000;

export const defaultEase = (name: string): Ease => KEYFRAME_PROPERTIES[name]?.ease ?? 'linear';

/** One stored track: the first 2000 entries, one key per time (the last wins), sorted by time. */
export function normalizeKeyframeList(name: string, value: unknown): Keyframe[] {
  const spec = KEYFRAME_PROPERTIES[name];
  if (!spec || !Array.isArray(value)) return [];
  const byTime = new Map<number, Keyframe>();
  for (const raw of value.slice(0, MAX_KEYS)) {
    if (!isPlainObject(raw) || !isFiniteNumber(raw.t) || !isFiniteNumber(raw.v)) continue;
    const key: Keyframe = {
      t: roundTo(Math.max(0, raw.t), 6),
      v: roundTo(clampNumber(raw.v, spec.min, spec.max, spec.min), 3),
    };
    if (isEase(raw.ease) && raw.ease !== spec.ease) key.ease = raw.ease;
    byTime.delete(key.t);
    byTime.set(key.t, key);
  }
  return [...byTime.values()].sort((a, b) => a.t - b.t);
}

/** The stored tracks an owner may hold, in property order; undefined when none is left. */
export function normalizeKeyframes(
  value: unknown,
  owner: KeyframeOwner = 'media',
): KeyframeTracks | undefined {
  if (!isPlainObject(value)) return undefined;
  const tracks: KeyframeTracks = {};
  for (const name of Object.keys(KEYFRAME_PROPERTIES)) {
    if (!ownerKeeps(owner, name) || !(name in value)) continue;
    const list = normalizeKeyframeList(name, value[name]);
    if (list.length > 0) tracks[name] = list;
  }
  return Object.keys(tracks).length > 0 ? tracks : undefined;
}

// ---- evaluation -----------------------------------------------------------------------------

const easeOf = (name: string, key: Keyframe): Ease => key.ease ?? defaultEase(name);

/** The index k of the pair (k, k+1) that surrounds t, for t strictly inside the track. */
function pairAt(keys: readonly Keyframe[], t: number): number {
  let lo = 0;
  let hi = keys.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (keys[mid].t <= t) lo = mid;
    else hi = mid;
  }
  return lo;
}

/** The scale pair that a position pair follows, when the two move together. */
function followedScale(
  name: string,
  keys: readonly Keyframe[],
  k: number,
  scale: readonly Keyframe[] | undefined,
): [number, number] | undefined {
  if ((name !== 'x' && name !== 'y') || !scale) return undefined;
  const a = scale.find((key) => key.t === keys[k].t);
  const b = scale.find((key) => key.t === keys[k + 1].t);
  if (!a || !b || scale.indexOf(b) !== scale.indexOf(a) + 1) return undefined;
  if (!(a.v > 0 && b.v > 0) || a.v === b.v) return undefined;
  if (easeOf('scale', a) !== easeOf(name, keys[k])) return undefined;
  return [a.v, b.v];
}

export interface EvaluationContext {
  /** The scale track beside a position track; text clips pass none, as they never pair them. */
  scale?: readonly Keyframe[];
}

/** The value of one track at t seconds from the clip's start, or `fallback` without keys. */
export function keyframeValueAt(
  name: string,
  keys: readonly Keyframe[] | undefined,
  t: number,
  fallback: number,
  context: EvaluationContext = {},
): number {
  if (!keys || keys.length === 0) return fallback;
  if (t <= keys[0].t) return keys[0].v;
  const last = keys[keys.length - 1];
  if (t >= last.t) return last.v;
  const k = pairAt(keys, t);
  const a = keys[k];
  const b = keys[k + 1];
  const p = easeCubic(easeOf(name, a), (t - a.t) / (b.t - a.t));
  if (name === 'scale' && a.v > 0 && b.v > 0) return a.v * (b.v / a.v) ** p;
  const zoom = followedScale(name, keys, k, context.scale);
  if (zoom) {
    const [s0, s1] = zoom;
    const fraction = (s0 * (s1 / s0) ** p - s0) / (s1 - s0);
    return a.v + (b.v - a.v) * fraction;
  }
  return a.v + (b.v - a.v) * p;
}

/** The transform at t from the four motion tracks, each value rounded to four decimals. */
export function transformAt(
  tracks: KeyframeTracks | undefined,
  t: number,
  base: Transform,
  pairsWithScale = true,
): Transform {
  const scale = pairsWithScale ? tracks?.scale : undefined;
  const at = (name: keyof Transform) =>
    roundTo(keyframeValueAt(name, tracks?.[name], t, base[name], { scale }), 4);
  return { x: at('x'), y: at('y'), scale: at('scale'), rotation: at('rotation') };
}

// ---- encoder expressions --------------------------------------------------------------------

/** A number for an expression: six decimals, a negative one in parentheses. */
export function expressionNumber(value: number): string {
  const n = roundTo(value, 6);
  return n < 0 ? `(${n})` : `${n}`;
}

/**
 * The cubic ease of a progress expression, clipped to 0..1: the curve of `easeCubic` as encoder
 * expression text, so that preview and export match. An unknown ease is linear.
 */
export function easeExpression(ease: unknown, progress: string): string {
  const c = `clip(${progress},0,1)`;
  switch (isEase(ease) ? ease : 'linear') {
    case 'linear':
      return c;
    case 'easeIn':
      return `(${c}*${c}*${c})`;
    case 'easeOut':
      return `(1-(1-${c})*(1-${c})*(1-${c}))`;
    case 'easeInOut':
      return `if(lt(${c},0.5),4*${c}*${c}*${c},1-4*(1-${c})*(1-${c})*(1-${c}))`;
  }
}

/** The encoder's expression for one track over the time expression `time`. */
export function keyframeExpression(
  name: string,
  keys: readonly Keyframe[] | undefined,
  time: string,
  fallback: number,
  context: EvaluationContext = {},
): string {
  const n = expressionNumber;
  if (!keys || keys.length === 0) return n(fallback);
  let expression = n(keys[keys.length - 1].v);
  for (let k = keys.length - 2; k >= 0; k -= 1) {
    const a = keys[k];
    const b = keys[k + 1];
    const span = Math.max(0.000001, b.t - a.t);
    const e = easeExpression(easeOf(name, a), `(${time}-${n(a.t)})/${n(span)}`);
    let segment: string;
    const zoom = followedScale(name, keys, k, context.scale);
    if (name === 'scale' && a.v > 0 && b.v > 0) {
      segment = `(${n(a.v)}*pow(${n(b.v / a.v)},${e}))`;
    } else if (zoom) {
      const [s0, s1] = zoom;
      const fraction = `((${n(s0)}*pow(${n(s1 / s0)},${e})-${n(s0)})/${n(s1 - s0)})`;
      segment = `(${n(a.v)}+${n(b.v - a.v)}*${fraction})`;
    } else {
      segment = `(${n(a.v)}+${n(b.v - a.v)}*${e})`;
    }
    expression = `if(lt(${time},${n(b.t)}),${segment},${expression})`;
  }
  return expression;
}

// ---- editing one track ----------------------------------------------------------------------

/** The index of the key nearest to t within `tolerance`, or -1. */
export function findKeyframe(keys: readonly Keyframe[], t: number, tolerance: number): number {
  let best = -1;
  let distance = Infinity;
  keys.forEach((key, index) => {
    const d = Math.abs(key.t - t);
    if (d <= tolerance && d < distance) {
      best = index;
      distance = d;
    }
  });
  return best;
}

/** The track with the key at t (within `tolerance`) set to v, or a new key inserted there. */
export function setKeyframe(
  name: string,
  keys: readonly Keyframe[],
  t: number,
  v: number,
  tolerance = 0,
): Keyframe[] {
  const index = findKeyframe(keys, t, tolerance);
  const next =
    index >= 0 ? keys.map((key, i) => (i === index ? { ...key, v } : key)) : [...keys, { t, v }];
  return normalizeKeyframeList(name, next);
}

export function deleteKeyframe(
  name: string,
  keys: readonly Keyframe[],
  t: number,
  tolerance = 0,
): Keyframe[] {
  const index = findKeyframe(keys, t, tolerance);
  return normalizeKeyframeList(
    name,
    keys.filter((_, i) => i !== index),
  );
}

export function setKeyframeEase(
  name: string,
  keys: readonly Keyframe[],
  t: number,
  ease: Ease,
  tolerance = 0,
): Keyframe[] {
  const index = findKeyframe(keys, t, tolerance);
  return normalizeKeyframeList(
    name,
    keys.map((key, i) => (i === index ? { ...key, ease } : key)),
  );
}

const MOVE_MARGIN = 0.0001;

/** The offsets a selection of keys may move by, keeping each 0.0001 s from its unmoved neighbours. */
export function keyframeMoveRange(
  keys: readonly Keyframe[],
  selected: ReadonlySet<number>,
): { min: number; max: number } {
  let min = -Infinity;
  let max = Infinity;
  keys.forEach((key, index) => {
    if (!selected.has(index)) return;
    min = Math.max(min, -key.t);
    for (let i = index - 1; i >= 0; i -= 1) {
      if (!selected.has(i)) {
        min = Math.max(min, keys[i].t + MOVE_MARGIN - key.t);
        break;
      }
    }
    for (let i = index + 1; i < keys.length; i += 1) {
      if (!selected.has(i)) {
        max = Math.min(max, keys[i].t - MOVE_MARGIN - key.t);
        break;
      }
    }
  });
  return { min: Math.min(0, min), max: Math.max(0, max) };
}

/** The track with the selected keys (by time, within `tolerance`) moved by `offset`, held in range. */
export function moveKeyframes(
  name: string,
  keys: readonly Keyframe[],
  times: readonly number[],
  offset: number,
  tolerance = 0,
): Keyframe[] {
  if (!Number.isFinite(offset)) return [...keys];
  const selected = new Set(
    times.map((t) => findKeyframe(keys, t, tolerance)).filter((i) => i >= 0),
  );
  const range = keyframeMoveRange(keys, selected);
  const by = Math.min(range.max, Math.max(range.min, offset));
  return normalizeKeyframeList(
    name,
    keys.map((key, i) => (selected.has(i) ? { ...key, t: key.t + by } : key)),
  );
}

