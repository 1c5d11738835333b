// What the editor's selection and jump keys pick on the timeline: every clip, the clips on one side
// of the playhead, the neighbour of the selection on its own lane and track, and the clip edge or
// frame the playhead steps to.

import type { ClipLaneRef, Lane, TimelineClipRange } from '../clip_ops/timelineModel';

const EDGE = 1e-6;
const DEFAULT_FPS = 30;

interface LaneItem {
  ref: ClipLaneRef;
  lane: Lane;
  row: string;
  start: number;
  end: number;
}

/** One item per card: a picture on its video track, and the sound of an unlinked clip on its audio track. */
function laneItems(ranges: readonly TimelineClipRange[]): LaneItem[] {
  const items: LaneItem[] = [];
  for (const r of ranges) {
    if (r.videoEnabled) items.push({ ref: { clipId: r.clipId, lane: r.linked ? null : 'video' }, lane: 'video', row: `v${r.videoTrack}`, start: r.start, end: r.end });
    if (!r.linked && r.audioEnabled) {
      items.push({ ref: { clipId: r.clipId, lane: 'audio' }, lane: 'audio', row: `a${r.audioTrack}`, start: r.start + r.audioOffset, end: r.end + r.audioOffset });
    }
  }
  return items.sort((a, b) => a.start - b.start || a.end - b.end);
}

export const allClipsSelection = (ranges: readonly TimelineClipRange[]): ClipLaneRef[] => ranges.map((r) => ({ clipId: r.clipId, lane: null }));

/** The clips that start at or after the playhead, or that end at or before it. */
export function playheadSideSelection(ranges: readonly TimelineClipRange[], time: number, side: 'after' | 'before'): ClipLaneRef[] {
  return ranges.filter((r) => (side === 'after' ? r.start >= time - EDGE : r.end <= time + EDGE)).map((r) => ({ clipId: r.clipId, lane: null }));
}

/**
 * The clip the select-next (1) or select-previous (-1) key picks: the neighbour of the last (first)
 * selected card on the same lane and track; without a selection the card under the playhead, else
 * the nearest one after (before) it. Null when there is none.
 */
export function neighbourClip(ranges: readonly TimelineClipRange[], selection: readonly ClipLaneRef[], direction: -1 | 1, time: number): ClipLaneRef | null {
  const items = laneItems(ranges);
  const chosen = items.filter((item) => selection.some((e) => e.clipId === item.ref.clipId && (e.lane === null || e.lane === item.lane)));
  if (chosen.length > 0) {
    const from = direction === 1 ? chosen[chosen.length - 1]! : chosen[0]!;
    const row = items.filter((item) => item.row === from.row);
    return row[row.indexOf(from) + direction]?.ref ?? null;
  }
  const under = items.find((item) => time >= item.start - EDGE && time < item.end - EDGE);
  if (under) return under.ref;
  const side = direction === 1 ? items.filter((item) => item.start > time) : items.filter((item) => item.end <= time + EDGE).reverse();
  const nearest = side.sort((a, b) => (direction === 1 ? a.start - b.start : b.end - a.end))[0];
  return nearest?.ref ?? null;
}

/** The previous or next clip edge from a time; null when there is none that way. */
export function clipEdgeFrom(ranges: readonly TimelineClipRange[], time: number, direction: -1 | 1): number | null {
  const edges = [...new Set(laneItems(ranges).flatMap((item) => [item.start, item.end]))].sort((a, b) => a - b);
  const found = direction === 1 ? edges.find((t) => t > time + EDGE) : [...edges].reverse().find((t) => t < time - EDGE);
  return found ?? null;
}

/**
 * The first and last clip edge, or null without clips: whether the playhead has an edge before
 * (first < time) or after it (last > time) without sorting every edge on each playhead tick.
 */
export function clipEdgeSpan(ranges: readonly TimelineClipRange[]): { first: number; last: number } | null {
  let first = Infinity;
  let last = -Infinity;
  for (const item of laneItems(ranges)) {
    first = Math.min(first, item.start, item.end);
    last = Math.max(last, item.start, item.end);
  }
  return first <= last ? { first, last } : null;
}

/** Whether clipEdgeFrom finds an edge that way from the time. */
export const hasClipEdgeFrom = (span: { first: number; last: number } | null, time: number, direction: -1 | 1): boolean =>
  span !== null && (direction === 1 ? span.last > time + EDGE : span.first < time - EDGE);

/** One frame of the clip under the time (its source's rate, 30 fps when unknown or in a gap), seconds. */
export function frameAt(ranges: readonly TimelineClipRange[], time: number, frameRateOf: (sourceId: string) => number | undefined): number {
  const under = ranges.find((r) => !r.lifted && time >= r.start - EDGE && time < r.end - EDGE) ?? ranges.find((r) => time >= r.start - EDGE && time < r.end - EDGE);
  const fps = under ? frameRateOf(under.sourceId) : undefined;
  return 1 / (fps !== undefined && fps > 0 ? fps : DEFAULT_FPS);
}

/**
 * The nearest keyframe before or after a time, in timeline seconds, among the selected clips (all
 * clips when none is selected); null when there is none that way.
 */
export function keyframeFrom(ranges: readonly TimelineClipRange[], selection: readonly ClipLaneRef[], time: number, direction: -1 | 1): number | null {
  const chosen = new Set(selection.map((entry) => entry.clipId));
  const times: number[] = [];
  for (const r of ranges) {
    if (chosen.size > 0 && !chosen.has(r.clipId)) continue;
    const rate = r.rate > 0 ? r.rate : 1;
    for (const t of r.keyframeTimes ?? []) times.push(r.start + (t - r.sourceIn) / rate);
    for (const t of r.volumeKeyframeTimes ?? []) times.push(r.start + r.audioOffset + (t - r.sourceIn) / rate);
  }
  const ahead = direction === 1 ? times.filter((t) => t > time + EDGE) : times.filter((t) => t < time - EDGE);
  if (ahead.length === 0) return null;
  return direction === 1 ? Math.min(...ahead) : Math.max(...ahead);
}
