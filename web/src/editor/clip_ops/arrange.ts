// Order, copies and deletes of storyline clips, with link groups kept whole: duplicating, ripple
// deleting or deleting while leaving the time as a gap, and moving or gathering selected clips.

import { timelineDuration } from './clipFields';
import type { ProjectClip } from '../../project/model/clips';
import { MISSING_CLIP } from '../../project/model/tracks';
import { gapAfter, gapSeconds, LONGEST_GAP, withGapAfter } from './gaps';
import { idMakerFor, type ClipIdMaker } from './ids';

/** A copy of a clip under a new id that takes over the clip's gap. */
function copyAfter(clip: ProjectClip, id: string): [ProjectClip, ProjectClip] {
  const trimmedGaps = [...(clip.trimmedGaps ?? [])];
  const copy = withGapAfter({ ...clip, id, trimmedGaps }, gapAfter(clip));
  return [withGapAfter(clip, 0), copy];
}

/** Duplicates a clip directly after itself, so the copy starts where its gap began. */
export function duplicateClip(
  clips: readonly ProjectClip[],
  id: string,
  reserved: Iterable<string> = [],
  makeId?: ClipIdMaker,
): { clips: ProjectClip[]; newId: string | null; reason?: string } {
  const index = clips.findIndex((c) => c.id === id);
  if (index < 0) return { clips: [...clips], newId: null, reason: MISSING_CLIP };
  const newId = idMakerFor(clips, reserved, makeId)();
  const result = [...clips];
  result.splice(index, 1, ...copyAfter(clips[index], newId));
  return { clips: result, newId };
}

/** Duplicates each selected clip directly after itself, in storyline order. */
export function duplicateClips(
  clips: readonly ProjectClip[],
  ids: readonly string[],
  reserved: Iterable<string> = [],
  makeId?: ClipIdMaker,
): { clips: ProjectClip[]; newIds: string[] } {
  const chosen = new Set(ids);
  const make = idMakerFor(clips, reserved, makeId);
  const newIds: string[] = [];
  const result = clips.flatMap((clip) => {
    if (!chosen.has(clip.id)) return [clip];
    const newId = make();
    newIds.push(newId);
    return copyAfter(clip, newId);
  });
  return { clips: result, newIds };
}

/** The storyline without the given clips and their gaps (a ripple delete). */
export function removeClips(clips: readonly ProjectClip[], ids: readonly string[]): ProjectClip[] {
  const removed = new Set(ids);
  return clips.filter((c) => !removed.has(c.id));
}

/** Removes clips but keeps every remaining clip at its time: removed time becomes gaps. */
export function removeClipsLeavingGap(
  clips: readonly ProjectClip[],
  head: number,
  ids: readonly string[],
): { clips: ProjectClip[]; headGap: number } {
  const removed = new Set(ids);
  const headGap = gapSeconds(head);
  if (!clips.some((c) => removed.has(c.id))) return { clips: [...clips], headGap };
  const result: ProjectClip[] = [];
  let newHead = headGap;
  let pending = 0;
  for (const clip of clips) {
    if (removed.has(clip.id)) {
      pending += timelineDuration(clip) + gapAfter(clip);
      continue;
    }
    if (pending > 0) {
      const last = result.length - 1;
      if (last < 0) newHead = Math.min(LONGEST_GAP, newHead + pending);
      else result[last] = withGapAfter(result[last], gapAfter(result[last]) + pending);
      pending = 0;
    }
    result.push(clip);
  }
  if (result.length === 0) return { clips: [], headGap: 0 };
  // Removed clips at the end leave no trailing gap.
  if (pending > 0) result[result.length - 1] = withGapAfter(result[result.length - 1], 0);
  return { clips: result, headGap: Math.min(LONGEST_GAP, newHead) };
}

const groupOf = (clip: ProjectClip | undefined) =>
  typeof clip?.linkGroupId === 'string' && clip.linkGroupId !== '' ? clip.linkGroupId : undefined;

/** An insertion index that does not fall inside a link group: before it, or after it. */
export function groupSafeIndex(
  clips: readonly ProjectClip[],
  index: number,
  forward = false,
): number {
  const n = clips.length;
  const at = Number.isFinite(index) ? Math.min(n, Math.max(0, Math.trunc(index))) : n;
  if (at === 0 || at === n) return at;
  const group = groupOf(clips[at - 1]);
  if (group === undefined || groupOf(clips[at]) !== group) return at;
  let first = at - 1;
  while (first > 0 && groupOf(clips[first - 1]) === group) first -= 1;
  let last = at;
  while (last + 1 < n && groupOf(clips[last + 1]) === group) last += 1;
  return forward || at - first > last + 1 - at ? last + 1 : first;
}

/** Moves the clips at the given indexes as one block so that it begins at `target` of the rest. */
export function moveClipsToIndex(
  clips: readonly ProjectClip[],
  indexes: readonly number[],
  target: number,
): ProjectClip[] {
  const valid = indexes.every((i) => Number.isInteger(i) && i >= 0 && i < clips.length);
  if (!Number.isFinite(target) || indexes.length === 0 || !valid) return [...clips];
  const chosen = new Set(indexes);
  const block = clips.filter((_, i) => chosen.has(i));
  const rest = clips.filter((_, i) => !chosen.has(i));
  const at = groupSafeIndex(rest, target, target > Math.min(...indexes));
  return [...rest.slice(0, at), ...block, ...rest.slice(at)];
}

/** Brings the selected clips together at the place of the first of them. */
export function gatherClips(clips: readonly ProjectClip[], ids: readonly string[]): ProjectClip[] {
  const chosen = new Set(ids);
  const indexes = clips.flatMap((c, i) => (chosen.has(c.id) ? [i] : []));
  const together = indexes.every((i, k) => k === 0 || i === indexes[k - 1] + 1);
  if (indexes.length < 2 || together) return [...clips];
  return moveClipsToIndex(clips, indexes, indexes[0]);
}

/** Puts the selected clips into one link group, or ungroups them without a group. */
export function setLinkGroup(
  clips: readonly ProjectClip[],
  ids: readonly string[],
  group?: string,
): ProjectClip[] {
  const chosen = new Set(ids);
  return clips.map((clip) => {
    if (!chosen.has(clip.id)) return clip;
    const copy = { ...clip };
    if (group) copy.linkGroupId = group;
    else delete copy.linkGroupId;
    return copy;
  });
}
