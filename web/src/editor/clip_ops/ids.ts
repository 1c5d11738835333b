// New ids for storyline clips ("c<n>") and link groups ("g<n>"). Clips of the upper video tracks
// share the clip id space, so callers pass their ids as reserved and no new id collides with them.

import { clipIdCounter, newClipIds } from '../../project/model/tracks';
import type { ProjectClip } from '../../project/model/clips';

/** Hands out a new free clip id on each call. */
export type ClipIdMaker = () => string;

/** "c" + one more than the largest "c<digits>" id; ids of any other form are ignored. */
export function nextClipId(ids: Iterable<string>): string {
  return newClipIds(ids, 1)[0];
}

/** Counts on from the largest clip id, skipping every id given or already handed out. */
export const clipIdMaker = (ids: Iterable<string>): ClipIdMaker => clipIdCounter(ids);

/** "g" + one more than the largest "g<digits>" link group of the clips. */
export function nextGroupId(clips: readonly { linkGroupId?: unknown }[]): string {
  let largest = 0;
  for (const clip of clips) {
    const match = typeof clip.linkGroupId === 'string' ? /^g(\d+)$/.exec(clip.linkGroupId) : null;
    if (match) largest = Math.max(largest, Number(match[1]));
  }
  return `g${largest + 1}`;
}

/** The maker to use: the caller's when given, else one over the storyline and reserved ids. */
export function idMakerFor(
  clips: readonly Pick<ProjectClip, 'id'>[],
  reserved: Iterable<string> = [],
  maker?: ClipIdMaker,
): ClipIdMaker {
  return maker ?? clipIdMaker([...clips.map((c) => c.id), ...reserved]);
}
