// The fade fields of a clip at each edge: the picture fade with its eases, the effect layer's fade
// and the sound fade. Cutting a clip into pieces keeps each edge's fades only on the piece that
// still holds that edge; joining two clips takes the first one's fade-in and the second's fade-out.

import type { ProjectClip } from '../../project/model/clips';
import { isPlainObject, type JsonRecord } from '../../project/model/values';

export type Edge = 'in' | 'out';

const OWN_KEYS: Record<Edge, readonly string[]> = {
  in: ['fadeInSec', 'fadeInEase', 'fadeInSoundEase', 'audioFadeInSec'],
  out: ['fadeOutSec', 'fadeOutEase', 'fadeOutSoundEase', 'audioFadeOutSec'],
};
const EFFECT_KEYS: Record<Edge, readonly string[]> = {
  in: ['fadeInSec', 'fadeInEase', 'fadeInSoundEase'],
  out: ['fadeOutSec', 'fadeOutEase', 'fadeOutSoundEase'],
};

const positive = (value: unknown) => typeof value === 'number' && value > 0;

/** The record with one edge's fades taken from `from` (removed where `from` has none). */
function withEdgeFades<T extends ProjectClip>(record: T, from: JsonRecord, edge: Edge): T {
  const out: JsonRecord = { ...record };
  for (const key of OWN_KEYS[edge]) {
    if (from[key] !== undefined) out[key] = from[key];
    else delete out[key];
  }
  const effects: JsonRecord = isPlainObject(out.fadeEffects) ? { ...out.fadeEffects } : {};
  const source = isPlainObject(from.fadeEffects) ? from.fadeEffects : {};
  for (const key of EFFECT_KEYS[edge]) {
    if (source[key] !== undefined) effects[key] = source[key];
    else delete effects[key];
  }
  if (Object.keys(effects).length > 0) out.fadeEffects = effects;
  else delete out.fadeEffects;
  return out as T;
}

/** A piece of `origin`: the kept edges carry the origin's fades, the others none. */
export function pieceFades<T extends ProjectClip>(
  piece: T,
  origin: JsonRecord,
  keepIn: boolean,
  keepOut: boolean,
): T {
  const inFades = withEdgeFades(piece, keepIn ? origin : {}, 'in');
  return withEdgeFades(inFades, keepOut ? origin : {}, 'out');
}

/** The joined clip's fades: the first clip's fade-in and the second clip's fade-out. */
export function joinFades<T extends ProjectClip>(
  joined: T,
  first: JsonRecord,
  second: JsonRecord,
): T {
  return withEdgeFades(withEdgeFades(joined, first, 'in'), second, 'out');
}

/** Whether one edge of a clip has any fade (picture, effect layer or sound). */
function hasFadeAt(clip: JsonRecord, edge: Edge): boolean {
  const effects = isPlainObject(clip.fadeEffects) ? clip.fadeEffects : {};
  const sec = edge === 'in' ? 'fadeInSec' : 'fadeOutSec';
  const sound = edge === 'in' ? 'audioFadeInSec' : 'audioFadeOutSec';
  return positive(clip[sec]) || positive(effects[sec]) || positive(clip[sound]);
}

/** No fade of either clip lies at the cut where `first` ends and `second` begins. */
export const noFadeAtJunction = (first: JsonRecord, second: JsonRecord) =>
  !hasFadeAt(first, 'out') && !hasFadeAt(second, 'in');
