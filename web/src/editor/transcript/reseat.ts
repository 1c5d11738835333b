// Where the playhead goes after an edit that removed source material: to the same moment of the same
// source in the new clips, or, when that moment was removed, to the start of the next stretch of the
// source that stays (else the end of the last one before it).

import { sourceToTimeline, timelineLength, timelineToSource } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { storylineStarts } from '../../project/model/tracks';

export interface Storyline {
  clips: readonly ProjectClip[];
  headGapSec: number;
}

const EDGE = 1e-9;

/** The storyline time in `after` that shows what `before` showed at `time`; `time` itself outside clips. */
export function reseatTime(before: Storyline, after: Storyline, time: number): number {
  const starts = storylineStarts(before.clips, before.headGapSec);
  const k = before.clips.findIndex((clip, i) => time >= starts[i] - EDGE && time < starts[i] + timelineLength(clip));
  if (k < 0) return time;
  const shown = before.clips[k];
  const source = timelineToSource(shown, starts[k], time);
  const newStarts = storylineStarts(after.clips, after.headGapSec);
  const pieces = after.clips
    .map((clip, i) => ({ clip, start: newStarts[i] }))
    .filter(({ clip }) => clip.sourceId === shown.sourceId);
  const holding = pieces.filter(({ clip }) => source >= clip.in - EDGE && source < clip.out);
  if (holding.length > 0) {
    // A copy of the same stretch may sit elsewhere: the clip that showed it, else the piece nearest
    // the old place, shows the same moment.
    const own = holding.find(({ clip }) => clip.id === shown.id);
    const at = (own ? [own] : holding).map(({ clip, start }) => sourceToTimeline(clip, start, source));
    return at.reduce((best, x) => (Math.abs(x - time) < Math.abs(best - time) ? x : best));
  }
  const next = pieces.filter(({ clip }) => clip.in >= source).sort((a, b) => a.clip.in - b.clip.in || a.start - b.start)[0];
  if (next) return next.start;
  const last = pieces.filter(({ clip }) => clip.out <= source).sort((a, b) => b.clip.out - a.clip.out || a.start - b.start)[0];
  return last ? last.start + timelineLength(last.clip) : time;
}
