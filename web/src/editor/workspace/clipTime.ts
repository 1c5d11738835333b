// Where the playhead falls inside one clip: the clip's source second under a timeline time, which
// is where an edit of an animated setting puts its keyframe, and how near a keyframe counts as at it.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { timelineRanges, type TimelineClipRange } from '../clip_ops/timelineModel';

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

export interface GroupPlace {
  /** The group's span on the timeline, over its members' pictures and sounds. */
  start: number;
  end: number;
  /** Seconds from the group's start under the playhead; null when the playhead is off the group by over half a frame. */
  atLocal: number | null;
}

/** Where a link group lies on the timeline; undefined when it has no member there. */
export function groupSpan(storyline: readonly ProjectClip[], lifted: readonly LiftedClip[], headGapSec: number, groupId: string): { start: number; end: number } | undefined {
  const members = new Set([...storyline, ...lifted].filter((c) => c.linkGroupId === groupId).map((c) => c.id));
  const ranges = timelineRanges(storyline, lifted, headGapSec).filter((r) => members.has(r.clipId));
  if (ranges.length === 0) return undefined;
  const sound = (r: TimelineClipRange) => (r.audioEnabled ? r.audioOffset : 0);
  return { start: Math.min(...ranges.map((r) => r.start + Math.min(0, sound(r)))), end: Math.max(...ranges.map((r) => r.end + Math.max(0, sound(r)))) };
}

/** The group's span and the time inside it under the playhead, which is where a group keyframe lands. */
export function groupPlaceAt(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGapSec: number,
  groupId: string,
  atLane: number,
  frameRate: number,
): GroupPlace | undefined {
  const span = groupSpan(storyline, lifted, headGapSec, groupId);
  if (!span) return undefined;
  const half = 0.5 / frameRate;
  if (!Number.isFinite(atLane) || atLane < span.start - half || atLane > span.end + half) return { ...span, atLocal: null };
  const local = Math.min(span.end - span.start, Math.max(0, atLane - span.start));
  return { ...span, atLocal: Math.round(local * 1e6) / 1e6 };
}
