// Joining storyline clips that continue each other in their source, and widening clip edges to take
// back source time (the transcript restores words that lie outside every clip this way).

import { isFreezeFrame } from './clipFields';
import { sameLookGroup } from '../../project/model/clipLook';
import { normalizeColorGrade, type ProjectClip } from '../../project/model/clips';
import { normalizeKeyframes } from '../../project/model/keyframes';
import {
  canonicalJson,
  clampNumber,
  isFiniteNumber,
  isPlainObject,
  truncated,
} from '../../project/model/values';
import { joinFades, noFadeAtJunction } from './fadeFields';
import { gapAfter, withGapAfter } from './gaps';

/** The largest step from one clip's "out" to the next one's "in" that is still continuous. */
export const MERGE_CONTIGUITY = 0.000001;

const SETTING_GROUPS = [
  'transform',
  'fit',
  'color',
  'crop',
  'volume',
  'audioEnhancement',
  'audioSettings',
  'audioFades',
  'backgroundRemoval',
  'chromaKey',
  'speed',
  'opacity',
] as const;

const same = (a: unknown, b: unknown) => canonicalJson(a) === canonicalJson(b);

/** Whether two clips look, sound and play alike (every setting a join must not lose). */
export function sameClipSettings(a: ProjectClip, b: ProjectClip): boolean {
  return (
    SETTING_GROUPS.every((group) => sameLookGroup(group, a, b)) &&
    same(normalizeColorGrade(a.colorGrade), normalizeColorGrade(b.colorGrade)) &&
    same(normalizeKeyframes(a.keyframes), normalizeKeyframes(b.keyframes))
  );
}

const audioOffset = (clip: ProjectClip) => clampNumber(clip.audioOffsetSec, -86400, 86400, 0);

/** Same lanes, sound placement and link group: the two play as one clip would. */
function sameLinks(a: ProjectClip, b: ProjectClip): boolean {
  return (
    (a.linked !== false) === (b.linked !== false) &&
    (a.audioEnabled !== false) === (b.audioEnabled !== false) &&
    (a.videoEnabled !== false) === (b.videoEnabled !== false) &&
    audioOffset(a) === audioOffset(b) &&
    (truncated(a.audioTrack) ?? 0) === (truncated(b.audioTrack) ?? 0) &&
    (a.linkGroupId ?? null) === (b.linkGroupId ?? null)
  );
}

/** Whether `second` may fold into `first` at their cut, by every rule but source continuity. */
function joinable(first: ProjectClip, second: ProjectClip): boolean {
  return (
    first.sourceId === second.sourceId &&
    gapAfter(first) === 0 &&
    sameLinks(first, second) &&
    sameClipSettings(first, second) &&
    !isFreezeFrame(first) &&
    !isFreezeFrame(second) &&
    noFadeAtJunction(first, second) &&
    noTransitionAtJunction(first, second)
  );
}

const edgeTransition = (clip: ProjectClip, edge: 'in' | 'out') =>
  isPlainObject(clip.edgeTransitions) ? clip.edgeTransitions[edge] : undefined;

/** No picture or edge transition plays at the cut, so joining there loses none. */
function noTransitionAtJunction(first: ProjectClip, second: ProjectClip): boolean {
  const into = isPlainObject(first.transition) && first.transition.partnerClipId === second.id;
  return !into && !edgeTransition(first, 'out') && !edgeTransition(second, 'in');
}

/**
 * The first clip's record running to the second clip's end: the second's gap, fade-out, edge
 * transition out and transition into the clip after it, which now follow the joined clip.
 */
function joined(first: ProjectClip, second: ProjectClip): ProjectClip {
  const clip: ProjectClip = joinFades(
    withGapAfter({ ...first, out: second.out }, gapAfter(second)),
    first,
    second,
  );
  if (second.transition !== undefined) clip.transition = second.transition;
  else delete clip.transition;
  const edges = { in: edgeTransition(first, 'in'), out: edgeTransition(second, 'out') };
  if (edges.in === undefined) delete edges.in;
  if (edges.out === undefined) delete edges.out;
  if (Object.keys(edges).length > 0) clip.edgeTransitions = edges;
  else delete clip.edgeTransitions;
  return clip;
}

const plain = (clip: ProjectClip) =>
  clip.transcript == null &&
  clip.mask == null &&
  !(Array.isArray(clip.trimmedGaps) && clip.trimmedGaps.length > 0);

/** Folds runs of untranscribed clips that continue each other in one source into single clips. */
export function mergeContinuousClips(clips: readonly ProjectClip[]): ProjectClip[] {
  const result: ProjectClip[] = [];
  for (const clip of clips) {
    const current = result[result.length - 1];
    const merges =
      current !== undefined &&
      Math.abs(current.out - clip.in) <= MERGE_CONTIGUITY &&
      plain(current) &&
      plain(clip) &&
      (current.windowFinal ?? null) === (clip.windowFinal ?? null) &&
      joinable(current, clip);
    if (merges) result[result.length - 1] = joined(current, clip);
    else result.push(clip);
  }
  return result;
}

export type EdgeEdit =
  | { kind: 'between'; prevId: string; nextId: string }
  | { kind: 'head'; clipId: string; start: number }
  | { kind: 'tail'; clipId: string; end: number };

export interface EdgeOptions {
  padIn?: number;
  padOut?: number;
  durationOf?: (sourceId: string) => number | undefined;
}

/** Widens clips edge by edge, each edit seeing the list the earlier ones left. */
export function extendClipEdges(
  clips: readonly ProjectClip[],
  edits: readonly EdgeEdit[],
  options: EdgeOptions = {},
): { clips: ProjectClip[]; changedIds: string[] } {
  const padIn = clampNumber(options.padIn, 0, Infinity, 0);
  const padOut = clampNumber(options.padOut, 0, Infinity, 0);
  let list = [...clips];
  const changed = new Set<string>();
  const replace = (clip: ProjectClip) => {
    list = list.map((c) => (c.id === clip.id ? clip : c));
    changed.add(clip.id);
  };
  for (const edit of edits) {
    if (edit.kind === 'between') {
      const p = list.findIndex((c) => c.id === edit.prevId);
      const n = list.findIndex((c) => c.id === edit.nextId);
      if (p < 0 || n < 0) continue;
      const prev = list[p];
      const next = list[n];
      if (prev.sourceId !== next.sourceId || prev.out > next.in) continue;
      if (n === p + 1 && joinable(prev, next)) {
        const merged = joined(prev, next);
        if (!(prev.windowFinal === true && next.windowFinal === true)) delete merged.windowFinal;
        list.splice(p, 2, merged);
        changed.delete(next.id);
        changed.add(prev.id);
      } else {
        replace({ ...next, in: prev.out });
      }
      continue;
    }
    const clip = list.find((c) => c.id === edit.clipId);
    if (!clip) continue;
    const others = list.filter((c) => c.id !== clip.id && c.sourceId === clip.sourceId);
    if (edit.kind === 'head') {
      if (!isFiniteNumber(edit.start)) continue;
      const floor = Math.max(0, ...others.filter((c) => c.out <= clip.in).map((c) => c.out));
      const start = Math.max(edit.start - padIn, floor);
      if (start < clip.in) replace({ ...clip, in: start });
    } else {
      if (!isFiniteNumber(edit.end)) continue;
      const duration = options.durationOf?.(clip.sourceId);
      let end = edit.end + padOut;
      if (isFiniteNumber(duration) && duration > 0) end = Math.min(end, duration);
      const ceiling = Math.min(...others.filter((c) => c.in >= clip.out).map((c) => c.in));
      end = Math.min(end, ceiling);
      if (end > clip.out) replace({ ...clip, out: end });
    }
  }
  return { clips: list, changedIds: [...changed] };
}
