// The arithmetic of clip drags on the timeline, apart from the pointer plumbing: when a press becomes
// a drag, where a trimmed edge lands with its snapping, how the head dwell grows, which track a
// pointer height means, and the snap targets of a layout.

import type { LiftedClip } from '../../project/model/clips';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';
import { onAudioRow, type TimelineClipRange, type TrackSets } from '../clip_ops/timelineModel';
import { speedForLength } from '../clip_ops/groupSpeed';

export const DRAG_START_PX = 6;
export const SNAP_PX = 10;
export const DRAG_DWELL_SEC_PER_SEC = 7;
export const DRAG_DWELL_MAX_SEC = 120;
// A distance of exactly 6 px does not count as more than 6 px.
const PX_EPS = 1e-6;

/** Sideways drags (storyline moves, trims), any direction (lifts, lifted moves), or upward only. */
export type DragAxis = 'sideways' | 'free' | 'vertical';

export function dragStarted(axis: DragAxis, dx: number, dy: number): boolean {
  const limit = DRAG_START_PX + PX_EPS;
  if (axis === 'sideways') return Math.abs(dx) > limit && Math.abs(dx) >= Math.abs(dy);
  if (axis === 'vertical') return Math.abs(dy) > limit && Math.abs(dy) > Math.abs(dx);
  return Math.hypot(dx, dy) > limit;
}

/** Seconds within which a drag snaps: 10 px at the drag's scale. */
export const snapTolerance = (pxPerSec: number) => (pxPerSec > 0 ? SNAP_PX / pxPerSec : 0);

/** The head dwell after `dtSec` more seconds against the left edge. */
export const grownDwell = (dwell: number, dtSec: number) =>
  Math.min(DRAG_DWELL_MAX_SEC, dwell + DRAG_DWELL_SEC_PER_SEC * Math.max(0, dtSec));

export interface RowBox {
  track: number;
  top: number;
  bottom: number;
}

/** The rows of a lane as they stand on the page; a row a drag may make counts only once it is open. */
export const rowsOf = (scroller: HTMLElement, lane: 'video' | 'audio'): RowBox[] =>
  [...scroller.querySelectorAll<HTMLElement>(lane === 'video' ? '[data-video-track]' : '[data-audio-track]')]
    .filter((row) => !row.hasAttribute(lane === 'video' ? 'data-video-track-slot' : 'data-audio-track-slot') || row.hasAttribute('data-open'))
    .map((row) => {
    const box = row.getBoundingClientRect();
    return { track: Number(lane === 'video' ? row.dataset.videoTrack : row.dataset.audioTrack), top: box.top, bottom: box.bottom };
  });

/**
 * The video track a pointer height points at: the row it is in, the nearest row between rows, and
 * one past the top row above it (a new track). Below the lowest row it stays on the lowest.
 */
export function videoTrackAt(y: number, rows: readonly RowBox[]): number | null {
  if (rows.length === 0) return null;
  const sorted = [...rows].sort((a, b) => a.top - b.top);
  const first = sorted[0]!;
  if (y < first.top) return first.track + 1;
  const inside = sorted.find((row) => y >= row.top && y < row.bottom);
  if (inside) return inside.track;
  const last = sorted[sorted.length - 1]!;
  if (y >= last.bottom) return last.track;
  return sorted.reduce((best, row) => (Math.abs(y - (row.top + row.bottom) / 2) < Math.abs(y - (best.top + best.bottom) / 2) ? row : best)).track;
}

/**
 * The track lifted pictures pressed on track `source` move to when the pointer points at `pointed`:
 * all of them change by the same number of tracks, none going further than one new track past the
 * rows there are. Pictures on one track stay on it when the target track's own clips are in their
 * way after `shift`; a new track or the storyline's track has room.
 */
export function tracksTarget(moved: readonly LiftedClip[], all: readonly LiftedClip[], source: number, pointed: number, rows: readonly RowBox[], shift: number): number {
  const pictures = moved.filter((c) => c.videoEnabled !== false);
  if (pictures.length === 0 || rows.length === 0) return source;
  const tracks = pictures.map(videoTrackOf);
  const lowRow = Math.min(...rows.map((r) => r.track));
  const highRow = Math.max(...rows.map((r) => r.track));
  const delta = Math.min(highRow + 1 - Math.max(...tracks), Math.max(lowRow - 1 - Math.min(...tracks), pointed - source));
  const target = source + delta;
  if (delta === 0 || new Set(tracks).size > 1) return target;
  const spans = pictures.map((c) => ({ start: liftedStart(c) + shift, end: liftedEnd(c) + shift }));
  return trackHasRoom(all, new Set(moved.map((c) => c.id)), target, rows, spans) ? target : source;
}

/**
 * The track a closed group that reaches from the storyline onto upper tracks, pressed on row `from`,
 * lifts its storyline clips to when the pointer points at `pointed`: the rows risen, so far that its
 * highest picture (on `upperTracks`) goes at most one track past the top row; 0, the storyline, when
 * the pointer has not risen.
 */
export function groupRiseTrack(pointed: number, from: number, upperTracks: readonly number[], rows: readonly RowBox[]): number {
  const rise = pointed - from;
  if (rise <= 0 || rows.length === 0) return 0;
  const top = Math.max(...rows.map((r) => r.track));
  return Math.max(0, Math.min(rise, top + 1 - Math.max(0, ...upperTracks)));
}

/**
 * Whether pictures may land on `track` over `spans`: the storyline's track and a new one past the
 * rows always have room; another row has it when none of its pictures, outside `ids`, is in the way.
 */
export function trackHasRoom(all: readonly LiftedClip[], ids: ReadonlySet<string>, track: number, rows: readonly RowBox[], spans: readonly { start: number; end: number }[]): boolean {
  if (track === 0 || !rows.some((r) => r.track === track)) return true;
  return !all.some(
    (other) =>
      !ids.has(other.id) &&
      other.videoEnabled !== false &&
      videoTrackOf(other) === track &&
      spans.some((span) => span.start < liftedEnd(other) - 1e-6 && span.end > liftedStart(other) + 1e-6),
  );
}

/**
 * Whether a sound (of clip `clipId`) may land on audio `track` over `span`: a new track past the rows
 * has room; a row has it when no other sound drawn on it overlaps the span.
 */
export function soundTrackHasRoom(
  ranges: readonly TimelineClipRange[],
  sets: TrackSets,
  clipId: string,
  track: number,
  rows: readonly RowBox[],
  span: { start: number; end: number },
): boolean {
  if (!rows.some((r) => r.track === track)) return true;
  return !ranges.some(
    (r) =>
      r.clipId !== clipId &&
      r.audioTrack === track &&
      onAudioRow(r, sets) &&
      span.start < r.end + r.audioOffset - 1e-6 &&
      span.end > Math.max(0, r.start + r.audioOffset) + 1e-6,
  );
}

/**
 * The audio track a pointer height points at: audio rows count up downwards; one row's height past
 * either end offers a new track there.
 */
export function audioTrackAt(y: number, rows: readonly RowBox[]): number | null {
  if (rows.length === 0) return null;
  const sorted = [...rows].sort((a, b) => a.top - b.top);
  const first = sorted[0]!;
  const last = sorted[sorted.length - 1]!;
  if (y < first.top) return first.track - 1;
  if (y >= last.bottom) return last.track + 1;
  return sorted.reduce((best, row) => (Math.abs(y - (row.top + row.bottom) / 2) < Math.abs(y - (best.top + best.bottom) / 2) ? row : best)).track;
}

/** Times clips snap to: every picture's and sound's start and end, outside the excluded clips, and the playhead. */
export function snapTargetsOf(ranges: readonly TimelineClipRange[], excluded: ReadonlySet<string>, playhead: number | null): { at: number; clipId?: string }[] {
  const targets: { at: number; clipId?: string }[] = [];
  for (const r of ranges) {
    if (excluded.has(r.clipId)) continue;
    if (r.videoEnabled) targets.push({ at: r.start, clipId: r.clipId }, { at: r.end, clipId: r.clipId });
    if (r.audioEnabled && r.audioOffset !== 0) targets.push({ at: r.start + r.audioOffset, clipId: r.clipId }, { at: r.end + r.audioOffset, clipId: r.clipId });
  }
  if (playhead !== null && Number.isFinite(playhead)) targets.push({ at: playhead });
  return targets;
}

export interface EdgeDragInput {
  side: 'in' | 'out';
  sourceIn: number;
  sourceOut: number;
  rate: number;
  /** Timeline start of the card (with the audio offset on an audio card). */
  start: number;
  /** Pointer time minus press time. */
  deltaSec: number;
  targets: readonly number[];
  /** Source times the edge sticks to. */
  stops: readonly number[];
  tolerance: number;
  resolve(sourceTime: number): number;
}

export interface EdgeDragResult {
  sourceIn: number;
  sourceOut: number;
  /** New length minus old length, timeline seconds. */
  delta: number;
  /** The target the edge snapped to, when it did. */
  snapAt: number | null;
}

/**
 * Where a dragged edge lands. Targets and stops compete with the running best distance; later
 * candidates win ties, so a stop beats a target at the same distance.
 */
export function dragEdge(input: EdgeDragInput): EdgeDragResult {
  const rate = input.rate > 0 ? input.rate : 1;
  const old = input.side === 'in' ? input.sourceIn : input.sourceOut;
  const oldAt = input.side === 'in' ? input.start : input.start + (input.sourceOut - input.sourceIn) / rate;
  let edge = old + input.deltaSec * rate;
  const at = oldAt + input.deltaSec;
  let best = input.tolerance;
  let snapAt: number | null = null;
  for (const target of input.targets) {
    const distance = Math.abs(target - at);
    if (distance <= best) {
      best = distance;
      edge = old + (target - oldAt) * rate;
      snapAt = target;
    }
  }
  const free = old + input.deltaSec * rate;
  for (const stop of input.stops) {
    const distance = Math.abs(free - stop) / rate;
    if (distance <= best) {
      best = distance;
      edge = stop;
      snapAt = null;
    }
  }
  const resolved = input.resolve(edge);
  const sourceIn = input.side === 'in' ? resolved : input.sourceIn;
  const sourceOut = input.side === 'out' ? resolved : input.sourceOut;
  return { sourceIn, sourceOut, delta: (sourceOut - sourceIn - (input.sourceOut - input.sourceIn)) / rate, snapAt };
}

export interface SpeedDragInput {
  /** Percent at the press. */
  speed: number;
  /** Timeline start and length of the clip at the press. */
  start: number;
  length: number;
  /** Pointer travel since the press, timeline seconds. */
  travel: number;
  targets: readonly number[];
  tolerance: number;
}

/**
 * The speed a dragged strip gives: the clip's end follows the pointer, never shorter than 1% of the
 * clip, and meets a target within the tolerance exactly (at 0.1%); otherwise whole percents.
 */
export function dragSpeed(input: SpeedDragInput): { speed: number; snapAt: number | null } {
  const { speed, start, length, travel, tolerance } = input;
  const least = length * 0.01;
  const end = start + length + travel;
  let best: number | null = null;
  let bestDistance = tolerance;
  for (const target of input.targets) {
    const distance = Math.abs(target - end);
    if (distance <= bestDistance && target - start > least) {
      best = target;
      bestDistance = distance;
    }
  }
  if (best === null) return { speed: speedForLength(speed, length, Math.max(least, length + travel)), snapAt: null };
  const snapped = speedForLength(speed, length, best - start, 0.1);
  const landed = start + (length * speed) / snapped;
  return { speed: snapped, snapAt: Math.abs(landed - best) <= Math.max(tolerance * 0.1, 0.001) ? best : null };
}

export interface GroupShiftInput {
  /** Pointer shift before snapping, seconds. */
  raw: number;
  /** Each member's span on the timeline. */
  starts: readonly number[];
  ends: readonly number[];
  targets: readonly number[];
  tolerance: number;
}

/**
 * The shift of a group move: each span's start and end may meet a target within the tolerance, and
 * the snapped shift nearest the raw one wins (the earlier span on a tie); no member starts before 0.
 */
export function groupShift(input: GroupShiftInput): number {
  let shift = input.raw;
  let best = Infinity;
  input.starts.forEach((start, i) => {
    for (const edge of [start, input.ends[i]!]) {
      for (const target of input.targets) {
        const snapped = target - edge;
        const distance = Math.abs(snapped - input.raw);
        if (Math.abs(edge + input.raw - target) <= input.tolerance && distance < best) {
          best = distance;
          shift = snapped;
        }
      }
    }
  });
  const least = input.starts.length > 0 ? -Math.min(...input.starts) : 0;
  return Math.max(least, shift);
}
