// Where the playhead falls inside one clip: the clip's source second under a timeline time, which
// is where an edit of an animated setting puts its keyframe, and how near a keyframe counts as at it.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { timelineRanges, type TimelineClipRange } from '../timeline/timelineModel';

/** How near a keyframe an edit lands on it when the clip's frame rate is not known. */
export const DEFAULT_KEYFRAME_SLACK = 1 / 30;
const FALLBACK_RATE = 60;

export function frameRateOf(clip: ProjectClip | undefined, sources: readonly ProjectSource[], outputFps?: number): number {
  const rate = sources.find((s) => s.id === clip?.sourceId)?.info.frameRate;
  if (typeof rate === 'number' && rate > 0) return rate;
  return typeof outputFps === 'number' && outputFps > 0 ? outputFps : FALLBACK_RATE;
}

/** One frame of the clip's source: how near a keyframe an edit counts as on it. */
export function slackForClip(clip: ProjectClip | undefined, sources: readonly ProjectSource[]): number {
  const rate = sources.find((s) => s.id === clip?.sourceId)?.info.frameRate;
  return typeof rate === 'number' && rate > 0 ? 1 / rate : DEFAULT_KEYFRAME_SLACK;
}

export interface ClipPlace {
  range: TimelineClipRange;
  /** The source second under the playhead; null when the playhead is off the clip by over half a frame. */
  atSource: number | null;
}

export function clipPlaceAt(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGapSec: number,
  clipId: string,
  atLane: number,
  frameRate: number,
): ClipPlace | undefined {
  const range = timelineRanges(storyline, lifted, headGapSec).find((r) => r.clipId === clipId);
  if (!range) return undefined;
  const half = 0.5 / frameRate;
  if (atLane < range.start - half || atLane > range.end + half) return { range, atSource: null };
  const inside = Math.min(range.end, Math.max(range.start, atLane));
  const atSource = Math.min(range.sourceOut, range.sourceIn + (inside - range.start) * range.rate);
  return { range, atSource: Math.round(atSource * 1e6) / 1e6 };
}
