// Fades as the timeline lists them: a fade-in or fade-out that stands alone, or a dip to black where
// one clip fades out and the clip meeting it fades in. A lone fade lives in the clip's "fadeEffects";
// the clip's own fade fields are kept for the halves of dips.

import { fadeSeconds, normalizeFadeEffects, normalizeFades, type Fades } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { canonicalJson, isPlainObject } from '../../project/model/values';
import { isElement, layerOf, neighbourhood } from './layers';

export type FadeMark =
  /** A lone fade; `kept` says it lives in the clip's "fadeEffects" rather than its own fade fields. */
  | { kind: 'in' | 'out'; clipId: string; key: string; duration: number; kept?: 'effects' }
  | { kind: 'dip'; outClipId: string; inClipId: string; key: string; duration: number };

export interface FadePatch {
  clipId: string;
  fadeIn?: number;
  fadeOut?: number;
  inEase?: unknown;
  outEase?: unknown;
  inSoundEase?: unknown;
  outSoundEase?: unknown;
}

const FADE_KEYS = {
  in: ['fadeInSec', 'fadeInEase', 'fadeInSoundEase'],
  out: ['fadeOutSec', 'fadeOutEase', 'fadeOutSoundEase'],
} as const;

export const fadeInOf = (clip: ProjectClip) => fadeSeconds(clip.fadeInSec) ?? 0;
export const fadeOutOf = (clip: ProjectClip) => fadeSeconds(clip.fadeOutSec) ?? 0;

export const loneMark = (kind: 'in' | 'out', clipId: string, duration: number): FadeMark => ({
  kind,
  clipId,
  key: `${kind}:${clipId}`,
  duration,
});

export const dipMark = (outClipId: string, inClipId: string, duration: number): FadeMark => ({
  kind: 'dip',
  outClipId,
  inClipId,
  key: `dip:${outClipId}:${inClipId}`,
  duration,
});

/** The clip with its own fade fields replaced by the normalised form of `fades`. */
function withOwnFades<T extends ProjectClip>(clip: T, fades: Record<string, unknown>): T {
  const copy: ProjectClip = { ...clip };
  for (const key of [...FADE_KEYS.in, ...FADE_KEYS.out]) delete copy[key];
  return Object.assign(copy, normalizeFades(fades)) as T;
}

/** The clip with one edge of its own fade fields cleared. */
export function withoutOwnFade<T extends ProjectClip>(clip: T, edge: 'in' | 'out'): T {
  const copy: ProjectClip = { ...clip };
  for (const key of FADE_KEYS[edge]) delete copy[key];
  return copy as T;
}

/**
 * The fades of the clips, each lone fade once and each dip once. Without following, every fade
 * stands alone; on the tracks the marks come in layer, start and id order.
 */
export function fadeMarks(clips: readonly ProjectClip[], follow: boolean | 'tracks'): FadeMark[] {
  // Only clips with a fade give marks, and most have none: the neighbours are worked out only for
  // a list with one, and only those clips are put in order.
  const order: number[] = [];
  for (let i = 0; i < clips.length; i += 1) if (fadeInOf(clips[i]) > 0 || fadeOutOf(clips[i]) > 0) order.push(i);
  if (order.length === 0) return [];
  const around = neighbourhood(clips);
  if (follow === 'tracks') {
    const key = (i: number) => [layerOf(clips[i]), around.span(i).start, clips[i].id] as const;
    order.sort((a, b) => {
      const [la, sa, ia] = key(a);
      const [lb, sb, ib] = key(b);
      return la < lb ? -1 : la > lb ? 1 : sa - sb || (ia < ib ? -1 : ia > ib ? 1 : 0);
    });
  }
  const marks: FadeMark[] = [];
  const taken = new Set<number>();
  for (const i of order) {
    const clip = clips[i];
    const fadeIn = fadeInOf(clip);
    if (fadeIn > 0 && !taken.has(i)) marks.push(loneMark('in', clip.id, fadeIn));
    const fadeOut = fadeOutOf(clip);
    if (fadeOut <= 0) continue;
    const next = follow === false ? undefined : around.after(i);
    const nextIn = next === undefined ? 0 : fadeInOf(clips[next]);
    if (next !== undefined && nextIn > 0) {
      marks.push(dipMark(clip.id, clips[next].id, fadeOut + nextIn));
      taken.add(next);
    } else marks.push(loneMark('out', clip.id, fadeOut));
  }
  return marks;
}

/** Seconds of a clip's lone fade kept in its "fadeEffects" on one edge, 0 without one. */
export function effectFadeOf(clip: ProjectClip, edge: 'in' | 'out'): number {
  const fades = normalizeFadeEffects(clip.fadeEffects);
  return (edge === 'in' ? fades?.fadeInSec : fades?.fadeOutSec) ?? 0;
}

/**
 * The lone fades the clips keep in "fadeEffects", as marks of their own, on the edges where the
 * clip's own fade fields give no mark already (`marks`, from `fadeMarks`). Texts and effects keep
 * their fades in their own fields only.
 */
export function effectFadeMarks(clips: readonly ProjectClip[], marks: readonly FadeMark[]): FadeMark[] {
  const taken = new Set<string>();
  for (const mark of marks) {
    if (mark.kind === 'dip') {
      taken.add(`out:${mark.outClipId}`);
      taken.add(`in:${mark.inClipId}`);
    } else taken.add(`${mark.kind}:${mark.clipId}`);
  }
  const out: FadeMark[] = [];
  for (const clip of clips) {
    if (clip.fadeEffects === undefined || isElement(clip)) continue;
    for (const edge of ['in', 'out'] as const) {
      const seconds = effectFadeOf(clip, edge);
      if (seconds > 0 && !taken.has(`${edge}:${clip.id}`)) out.push({ kind: edge, clipId: clip.id, key: `${edge}:${clip.id}`, duration: seconds, kept: 'effects' });
    }
  }
  return out;
}

/** A clip's "fadeEffects" with the lone fades of its own fields that the record lacks added. */
function loneFades(clip: ProjectClip, marks: readonly FadeMark[]): Fades {
  const fades: Record<string, unknown> = { ...(normalizeFadeEffects(clip.fadeEffects) ?? {}) };
  if (isElement(clip)) return fades;
  const own: Record<string, unknown> = { ...normalizeFades(clip) };
  for (const mark of marks) {
    if (mark.kind === 'dip' || mark.clipId !== clip.id) continue;
    const keys = FADE_KEYS[mark.kind];
    if (fades[keys[0]] !== undefined) continue;
    for (const key of keys) if (own[key] !== undefined) fades[key] = own[key];
  }
  return normalizeFades(fades);
}

/** The lone fades of a clip: its "fadeEffects", plus lone fades still kept in its own fields. */
export function loneFadesOf(clips: readonly ProjectClip[], id: string): Fades {
  const clip = clips.find((c) => c.id === id);
  return clip ? loneFades(clip, fadeMarks(clips, true)) : {};
}

/** Moves lone fades of the clips' own fields (of one clip when an id is given) into "fadeEffects". */
export function moveLoneFadesToEffects(
  clips: readonly ProjectClip[],
  id?: string,
): readonly ProjectClip[] {
  const marks = fadeMarks(clips, true);
  const moving = new Map<string, ('in' | 'out')[]>();
  for (const mark of marks) {
    if (mark.kind === 'dip' || (id !== undefined && mark.clipId !== id)) continue;
    moving.set(mark.clipId, [...(moving.get(mark.clipId) ?? []), mark.kind]);
  }
  let changed = false;
  const result = clips.map((clip) => {
    const edges = moving.get(clip.id);
    if (!edges || isElement(clip)) return clip;
    changed = true;
    let next: ProjectClip = { ...clip, fadeEffects: loneFades(clip, marks) };
    for (const edge of edges) next = withoutOwnFade(next, edge);
    return next;
  });
  return changed ? result : clips;
}

/** Sets fades clip by clip; a fade on an edge takes the place of that edge's edge transition. */
export function setClipFades(
  clips: readonly ProjectClip[],
  patches: readonly FadePatch[],
): readonly ProjectClip[] {
  let result = clips;
  for (const patch of patches) {
    const index = result.findIndex((c) => c.id === patch.clipId);
    if (index < 0) continue;
    const clip = result[index];
    const fades: Record<string, unknown> = { ...normalizeFades(clip) };
    const fields = [
      ['fadeIn', 'fadeInSec'],
      ['fadeOut', 'fadeOutSec'],
      ['inEase', 'fadeInEase'],
      ['outEase', 'fadeOutEase'],
      ['inSoundEase', 'fadeInSoundEase'],
      ['outSoundEase', 'fadeOutSoundEase'],
    ] as const;
    for (const [from, to] of fields) if (patch[from] !== undefined) fades[to] = patch[from];
    let next = withOwnFades(clip, fades);
    if (isPlainObject(next.edgeTransitions)) {
      const edges = { ...next.edgeTransitions };
      if (fadeInOf(next) > 0) delete edges.in;
      if (fadeOutOf(next) > 0) delete edges.out;
      next = { ...next, edgeTransitions: edges };
      if (Object.keys(edges).length === 0) delete next.edgeTransitions;
    }
    const view = (c: ProjectClip) => canonicalJson([normalizeFades(c), c.edgeTransitions ?? null]);
    if (view(next) === view(clip)) continue;
    const copy = [...result];
    copy[index] = next;
    result = copy;
  }
  return result;
}
