// Gap edits that move whole stretches of the timeline: resizing the gap after a clip or an empty
// region, and closing empty stretches (one, several, or every one on a magnetic timeline). Whatever
// lies after the edit point moves by the time taken out or put in, detached sound and lifted clips
// included; whatever lies before stays.

import { timelineLength, timelineToSource } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import {
  compactSoundTracks,
  liftedEnd,
  liftedStart,
  splitLiftedClip,
  storylineStarts,
} from '../../project/model/tracks';
import { audioOffsetOf, withAudioOffset, type TimelineState } from './detachedAudio';
import { LONGEST_GAP, gapAfter, withGapAfter } from './gaps';
import { DEFAULT_MIN_PIECE, splitClip } from './pieces';

const EPSILON = 0.000001;
const EDGE = 0.0001;

const soundOn = (clip: ProjectClip) => clip.audioEnabled !== false;
const laneOn = (clip: ProjectClip) => clip.videoEnabled !== false || soundOn(clip);

/** Lifted clips starting at or after `from` moved by `by` seconds (never before 0). */
export function moveLiftedFrom(
  lifted: readonly LiftedClip[],
  from: number,
  by: number,
): LiftedClip[] {
  return lifted.map((clip) =>
    liftedStart(clip) >= from - EPSILON
      ? { ...clip, connectStartSec: Math.max(0, liftedStart(clip) + by) }
      : clip,
  );
}

/**
 * Detached sound that starts at or after `from` (in the old layout) moved by `by` seconds while the
 * rest keeps its place in time, for storyline clips whose starts changed from `oldStarts`.
 */
export function keepSoundAround(
  clips: readonly ProjectClip[],
  oldStarts: readonly number[],
  headGap: number,
  from: number,
  by: number,
): ProjectClip[] {
  const starts = storylineStarts(clips, headGap);
  return clips.map((clip, i) => {
    if (clip.linked !== false || !soundOn(clip)) return clip;
    const soundStart = oldStarts[i] + audioOffsetOf(clip);
    const target = soundStart >= from - EPSILON ? soundStart + by : soundStart;
    const offset = target - starts[i];
    return Math.abs(offset - audioOffsetOf(clip)) < EDGE ? clip : withAudioOffset(clip, offset);
  });
}

const validGap = (seconds: number) =>
  Number.isFinite(seconds) && seconds >= 0 && seconds <= LONGEST_GAP;

/** Sets the gap after a clip (or the head gap, for null) to `seconds`, moving what follows it. */
export function resizeGapAfter(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  clipId: string | null,
  seconds: number,
): TimelineState | undefined {
  if (!validGap(seconds)) return undefined;
  const index = clipId === null ? -1 : clips.findIndex((c) => c.id === clipId);
  if (clipId !== null && index < 0) return undefined;
  const starts = storylineStarts(clips, headGap);
  const current = index < 0 ? headGap : gapAfter(clips[index]);
  if (!(current > 0) || Math.abs(seconds - current) <= EPSILON) return undefined;
  const change = seconds - current;
  const oldEnd = index < 0 ? headGap : starts[index] + timelineLength(clips[index]) + current;
  const resized = clips.map((c, i) => (i === index ? withGapAfter(c, seconds) : c));
  const nextHead = index < 0 ? seconds : headGap;
  return {
    clips: keepSoundAround(resized, starts, nextHead, oldEnd, change),
    headGap: nextHead,
    lifted: moveLiftedFrom(lifted, oldEnd, change),
  };
}

export const GAP_NEEDS_CLIP = 'Add a clip to the timeline before inserting a gap.';
export const GAP_LENGTH_INVALID =
  'Enter a gap duration greater than zero and no longer than one hour.';
export const GAP_OVER_HOUR = 'This gap would exceed one hour.';
export const CANNOT_SPLIT_THERE = 'That clip cannot be split there.';

export interface SplitPiece {
  originId: string;
  id: string;
}

export interface InsertedGap extends TimelineState {
  /** The pieces split off at the gap, so cuts made on their origin can follow them. */
  pieces: SplitPiece[];
}

/**
 * Inserts `seconds` of empty time at timeline time `t`: a clip under it is split first (at the
 * nearer word pause, which may move the gap), and everything starting after it moves later. Each
 * split leaves at least one frame of its clip's source (`minPieceOf`, the source's frame length).
 */
export function insertGap(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  t: number,
  seconds: number,
  minPieceOf: (sourceId: string) => number = () => DEFAULT_MIN_PIECE,
): InsertedGap | { reason: string } {
  if (clips.length === 0 && lifted.length === 0) return { reason: GAP_NEEDS_CLIP };
  if (
    !Number.isFinite(t) ||
    t < 0 ||
    !Number.isFinite(seconds) ||
    !(seconds > 0) ||
    seconds > LONGEST_GAP
  ) {
    return { reason: GAP_LENGTH_INVALID };
  }
  let storyline = [...clips];
  let at = t;
  const pieces: SplitPiece[] = [];
  const starts = storylineStarts(storyline, headGap);
  const under = storyline.findIndex(
    (clip, i) => at > starts[i] + EPSILON && at < starts[i] + timelineLength(clip) - EPSILON,
  );
  if (under >= 0) {
    const clip = storyline[under];
    const reserved = lifted.map((c) => c.id);
    const split = splitClip(
      storyline,
      clip.id,
      timelineToSource(clip, starts[under], at),
      minPieceOf(clip.sourceId),
      reserved,
    );
    if (!split.halves) return { reason: split.reason ?? CANNOT_SPLIT_THERE };
    storyline = split.clips;
    at = starts[under] + timelineLength(storyline[under]);
    pieces.push({ originId: split.halves[0], id: split.halves[1] });
  }
  let layers = [...lifted];
  for (const clip of lifted) {
    const start = liftedStart(clip);
    if (!(at > start + EPSILON && at < liftedEnd(clip) - EPSILON)) continue;
    const state = { clips: storyline, lifted: layers, headGapSec: headGap };
    const source = timelineToSource(clip, start, at);
    const split = splitLiftedClip(state, clip.id, source, minPieceOf(clip.sourceId));
    if ('refused' in split) return { reason: split.refused };
    const added = split.state.lifted.find((c) => !layers.some((old) => old.id === c.id));
    layers = split.state.lifted;
    if (added) pieces.push({ originId: clip.id, id: added.id });
  }
  const oldStarts = storylineStarts(storyline, headGap);
  const later = oldStarts.findIndex((start) => start >= at - EPSILON);
  let nextHead = headGap;
  if (later === 0) {
    if (headGap + seconds > LONGEST_GAP) return { reason: GAP_OVER_HOUR };
    nextHead = headGap + seconds;
  } else if (later > 0) {
    const before = storyline[later - 1];
    if (gapAfter(before) + seconds > LONGEST_GAP) return { reason: GAP_OVER_HOUR };
    storyline[later - 1] = withGapAfter(before, gapAfter(before) + seconds);
  }
  return {
    clips: keepSoundAround(storyline, oldStarts, nextHead, at, seconds),
    headGap: nextHead,
    lifted: moveLiftedFrom(layers, at, seconds),
    pieces,
  };
}

const overlapsRegion = (interval: { start: number; end: number }, start: number, end: number) =>
  Math.min(interval.end, end) - Math.max(interval.start, start) > EPSILON;

/** Whether nothing plays in [start, end] and something plays after it. */
function closableRegion(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  start: number,
  end: number,
): boolean {
  const covered = coveredIntervals(clips, headGap, lifted);
  return (
    !covered.some((interval) => overlapsRegion(interval, start, end)) &&
    covered.some((interval) => interval.start >= end - EPSILON)
  );
}

/**
 * Takes the stretch [start, end] out of the timeline when nothing plays there and something
 * follows it; undefined when either no longer holds (the stretch is stale).
 */
export function closeEmptySpace(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  start: number,
  end: number,
): ClosedStretch | undefined {
  if (!Number.isFinite(start) || !Number.isFinite(end) || !(end - start > EPSILON)) return undefined;
  if (!closableRegion(clips, headGap, lifted, start, end)) return undefined;
  return closeEmptyStretch(clips, headGap, lifted, start, end);
}

/** Changes an empty region of the timeline to last `seconds`, moving what follows it. */
export function resizeEmptyRegion(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  region: { start: number; end: number },
  seconds: number,
): TimelineState | undefined {
  const { start, end } = region;
  if (!Number.isFinite(start) || !Number.isFinite(end) || start < 0 || !(end - start > EPSILON)) {
    return undefined;
  }
  if (!validGap(seconds)) return undefined;
  const change = seconds - (end - start);
  if (Math.abs(change) < EPSILON) return undefined;
  if (!closableRegion(clips, headGap, lifted, start, end)) return undefined;
  if (change < 0) {
    const closed = closeEmptyStretch(clips, headGap, lifted, start + seconds, end);
    return closed && { clips: closed.clips, headGap: closed.headGap, lifted: closed.lifted };
  }
  if (clips.length === 0) {
    return { clips: [], headGap, lifted: moveLiftedFrom(lifted, end, change) };
  }
  const grown = insertGap(clips, headGap, lifted, (start + end) / 2, change);
  return 'reason' in grown
    ? undefined
    : { clips: grown.clips, headGap: grown.headGap, lifted: grown.lifted };
}

export interface ClosedStretch extends TimelineState {
  closed: number;
}

/** Takes the empty stretch [start, end] out of the timeline. */
export function closeEmptyStretch(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  start: number,
  end: number,
): ClosedStretch | undefined {
  if (!Number.isFinite(start) || !Number.isFinite(end) || !(end - start > EPSILON))
    return undefined;
  const length = end - start;
  const middle = (start + end) / 2;
  const movedLifted = lifted.map((clip) =>
    liftedStart(clip) > middle
      ? { ...clip, connectStartSec: Math.max(0, liftedStart(clip) - length) }
      : clip,
  );
  if (clips.length === 0) {
    const follows = lifted.some((c) => liftedStart(c) >= end - EDGE);
    const covered = lifted.some((c) => liftedStart(c) < end - EDGE && liftedEnd(c) > start + EDGE);
    if (start < 0 || !follows || covered) return undefined;
    return { clips: [], headGap, lifted: movedLifted, closed: length };
  }
  const starts = storylineStarts(clips, headGap);
  const ends = clips.map((c, i) => starts[i] + timelineLength(c));
  const within = (from: number, to: number) => start >= from - EDGE && end <= to + EDGE;
  let changed: number | undefined;
  let shrink = 0;
  if (headGap > EPSILON && within(0, headGap)) {
    changed = -1;
    shrink = Math.min(length, headGap);
  } else {
    const index = clips.findIndex(
      (c, i) => gapAfter(c) > 0 && within(ends[i], ends[i] + gapAfter(c)),
    );
    if (index >= 0) {
      changed = index;
      shrink = Math.min(length, gapAfter(clips[index]));
    } else if (start >= ends[ends.length - 1] - EDGE) {
      const last = clips.length - 1;
      const gapEnd = ends[last] + gapAfter(clips[last]);
      changed = last;
      shrink = Math.max(0, Math.min(end, gapEnd) - Math.max(start, ends[last]));
    }
  }
  if (changed === undefined) return undefined;
  const remainder = (gap: number) => (gap - shrink <= EPSILON ? 0 : gap - shrink);
  const nextHead = changed < 0 ? remainder(headGap) : headGap;
  const shrunk = clips.map((c, i) => (i === changed ? withGapAfter(c, remainder(gapAfter(c))) : c));
  const gapIndex = changed;
  const result = shrunk.map((clip, i) => {
    const offset = audioOffsetOf(clip);
    if (offset === 0) return clip;
    const soundStart = starts[i] + offset;
    if (i > gapIndex && soundStart <= middle) return withAudioOffset(clip, offset + length);
    if (i <= gapIndex && soundStart > middle) return withAudioOffset(clip, offset - length);
    return clip;
  });
  return { clips: result, headGap: nextHead, lifted: movedLifted, closed: length };
}

/** Closes stretches from the latest to the earliest, so earlier positions stay valid. */
export function closeEmptyStretches(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  stretches: readonly { start: number; end: number }[],
): (ClosedStretch & { count: number }) | undefined {
  let state: TimelineState = { clips: [...clips], headGap, lifted: [...lifted] };
  let closed = 0;
  let count = 0;
  for (const stretch of [...stretches].sort((a, b) => b.start - a.start)) {
    const next = closeEmptyStretch(
      state.clips,
      state.headGap,
      state.lifted,
      stretch.start,
      stretch.end,
    );
    if (!next) continue;
    state = { clips: next.clips, headGap: next.headGap, lifted: next.lifted };
    closed += next.closed;
    count += 1;
  }
  return count === 0 ? undefined : { ...state, closed, count };
}

/** Where storyline pictures, sound and lifted clips play, starts held at 0 or later. */
function coveredIntervals(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
): { start: number; end: number }[] {
  const starts = storylineStarts(clips, headGap);
  const covered: { start: number; end: number }[] = [];
  clips.forEach((clip, i) => {
    const length = timelineLength(clip);
    covered.push({ start: starts[i], end: starts[i] + length });
    if (soundOn(clip)) {
      const sound = starts[i] + audioOffsetOf(clip);
      covered.push({ start: sound, end: sound + length });
    }
  });
  for (const clip of lifted) {
    if (laneOn(clip)) covered.push({ start: liftedStart(clip), end: liftedEnd(clip) });
  }
  return covered
    .filter((c) => c.end > c.start)
    .map((c) => ({ start: Math.max(0, c.start), end: Math.max(0, c.end) }))
    .sort((a, b) => a.start - b.start);
}

/** Every stretch of the timeline where nothing plays, in time order. */
export function emptyStretches(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
): { start: number; end: number }[] {
  const stretches: { start: number; end: number }[] = [];
  let reached = 0;
  for (const interval of coveredIntervals(clips, headGap, lifted)) {
    if (interval.start - reached > EPSILON) stretches.push({ start: reached, end: interval.start });
    reached = Math.max(reached, interval.end);
  }
  return stretches;
}

/** The magnetic timeline's form: every empty stretch closed and the audio tracks renumbered. */
export function closeAllEmptySpace(
  clips: ProjectClip[],
  headGap: number,
  lifted: LiftedClip[],
): TimelineState {
  const closed = closeEmptyStretches(
    clips,
    headGap,
    lifted,
    emptyStretches(clips, headGap, lifted),
  );
  if (!closed) return { clips, headGap, lifted };
  const compact = compactSoundTracks({
    clips: closed.clips,
    lifted: closed.lifted,
    headGapSec: closed.headGap,
  });
  return { clips: compact.clips, headGap: compact.headGapSec, lifted: compact.lifted };
}
