// The playback driver: plays the cut-up storyline with two ordinary media elements, one visible
// ("active") and one loading the next file, and times stills, freeze frames and gaps by a wall
// clock. It is a plain state record and pure functions: each takes the state and a snapshot of the
// two elements and returns the commands an executor carries out on the real elements, so every
// decision can be checked without a browser.

import { segmentRate, type StorylinePiece, type TimelineGap, type TimelineSegment } from '../../project/model/timeline';

/** One storyline piece in play order. */
export interface AssemblyEntry extends StorylinePiece {
  docIn: number;
  docOut: number;
  /** Source seconds per timeline second. */
  rate: number;
  preservesPitch: boolean;
  freeze: boolean;
}

export type Side = 'a' | 'b';

export interface Hold {
  clipIndex: number;
  anchorMs: number;
  anchorTimeline: number;
}

export interface PendingSeek {
  side: Side;
  time: number;
}

export interface DriverState {
  timeline: AssemblyEntry[];
  gaps: TimelineGap[];
  total: number;
  activeIndex: number;
  activeSide: Side;
  wantPlaying: boolean;
  ended: boolean;
  published: number;
  pendingSeek: PendingSeek | null;
  pendingSrcSeek: PendingSeek | null;
  hold: Hold | null;
}

export interface ElementSnapshot {
  sourceId: string | null;
  currentTime: number;
  seeking: boolean;
  paused: boolean;
  ended: boolean;
  readyState: number;
  playbackRate: number;
  preservesPitch: boolean;
}

export type Sides = Record<Side, ElementSnapshot>;

export type Command =
  | { kind: 'setSrc'; side: Side; url: string; sourceId: string }
  | { kind: 'seek'; side: Side; time: number }
  | { kind: 'play'; side: Side }
  | { kind: 'pause'; side: Side }
  | { kind: 'setActive'; side: Side }
  | { kind: 'publish'; timeline: number; clipIndex: number }
  | { kind: 'sourceMissing'; sourceId: string }
  | { kind: 'setRate'; side: Side; rate: number; preservesPitch: boolean };

export interface DriverConfig {
  urlFor(sourceId: string): string | null;
  isImage(sourceId: string): boolean;
}

export const BOUNDARY_TOLERANCE = 0.002;
export const SEEK_TOLERANCE = 0.05;
// A media element keeps its time in whole microseconds and drops the rest of a seek's time: after a
// seek to the start of a frame it reports a hair before it. Read back as the playhead, that hair
// put a split there between two of the source's frames.
const ELEMENT_TIME_GRAIN = 2e-6;

export const emptySnapshot = (): ElementSnapshot => ({
  sourceId: null,
  currentTime: 0,
  seeking: false,
  paused: true,
  ended: false,
  readyState: 0,
  playbackRate: 1,
  preservesPitch: true,
});

/** The entries of the storyline's segments. */
export function assemblyEntries(segments: readonly TimelineSegment[]): AssemblyEntry[] {
  return segments.map((segment) => ({
    clipId: segment.clipId,
    sourceId: segment.sourceId,
    sourceIn: segment.sourceIn,
    sourceOut: segment.sourceOut,
    timelineIn: segment.timelineIn,
    timelineOut: segment.timelineOut,
    docIn: segment.docIn,
    docOut: segment.docOut,
    rate: segmentRate(segment),
    preservesPitch: segment.look.keepPitch !== false,
    freeze: segment.look.freezeSec !== undefined,
  }));
}

function totalOf(entries: readonly AssemblyEntry[], gaps: readonly TimelineGap[]): number {
  let end = entries.length > 0 ? entries[entries.length - 1].timelineOut : 0;
  for (const gap of gaps) end = Math.max(end, gap.timelineOut);
  return end;
}

export function createDriver(
  entries: AssemblyEntry[],
  gaps: TimelineGap[] = [],
  total?: number,
): DriverState {
  const length = total ?? totalOf(entries, gaps);
  return {
    timeline: entries,
    gaps,
    total: length,
    activeIndex: 0,
    activeSide: 'a',
    wantPlaying: false,
    ended: entries.length === 0 && !(length > 0),
    published: 0,
    pendingSeek: null,
    pendingSrcSeek: null,
    hold: null,
  };
}

const otherSide = (side: Side): Side => (side === 'a' ? 'b' : 'a');
const isReady = (s: ElementSnapshot) => s.readyState >= 2 && !s.seeking;
const clampIndex = (state: DriverState, i: number) =>
  Math.max(0, Math.min(state.timeline.length - 1, i));

function isHeld(entry: AssemblyEntry, config: DriverConfig): boolean {
  return entry.freeze || config.isImage(entry.sourceId);
}

function gapAt(state: DriverState, t: number): TimelineGap | undefined {
  return state.gaps.find((g) => t >= g.timelineIn && t < g.timelineOut - BOUNDARY_TOLERANCE);
}

/** The index of the first entry that starts at or after the gap's end, or the entry count. */
function entryAfterGap(state: DriverState, gap: TimelineGap): number {
  const i = state.timeline.findIndex((e) => e.timelineIn >= gap.timelineOut - BOUNDARY_TOLERANCE);
  return i < 0 ? state.timeline.length : i;
}

function publish(state: DriverState, out: Command[], t: number, index = state.activeIndex) {
  state.published = t;
  out.push({ kind: 'publish', timeline: t, clipIndex: index });
}

function pauseIfPlaying(out: Command[], sides: Sides, side: Side) {
  if (!sides[side].paused) out.push({ kind: 'pause', side });
}

function rateCommand(out: Command[], sides: Sides, side: Side, entry: AssemblyEntry) {
  if (entry.freeze) return;
  const s = sides[side];
  const current = s.playbackRate || 1;
  if (
    Math.abs(current - entry.rate) >= 1e-6 ||
    (entry.rate !== 1 && s.preservesPitch !== entry.preservesPitch)
  ) {
    out.push({ kind: 'setRate', side, rate: entry.rate, preservesPitch: entry.preservesPitch });
  }
}

/** Loads a source on a side with a seek pending until its metadata is known. */
function load(
  state: DriverState,
  out: Command[],
  config: DriverConfig,
  side: Side,
  sourceId: string,
  time: number,
  report = true,
): boolean {
  const url = config.urlFor(sourceId);
  if (url === null) {
    if (report) out.push({ kind: 'sourceMissing', sourceId });
    return false;
  }
  out.push({ kind: 'setSrc', side, url, sourceId });
  state.pendingSrcSeek = { side, time };
  if (state.pendingSeek?.side === side) state.pendingSeek = null;
  return true;
}

function seek(state: DriverState, out: Command[], side: Side, time: number) {
  // An element still loading its source reads 0 and would lose the seek to the load's own start:
  // the load seeks there instead once the metadata is known.
  if (state.pendingSrcSeek?.side === side) {
    state.pendingSrcSeek = { side, time };
    return;
  }
  out.push({ kind: 'seek', side, time });
  state.pendingSeek = { side, time };
}

function switchTo(state: DriverState, out: Command[], sides: Sides, side: Side) {
  pauseIfPlaying(out, sides, state.activeSide);
  state.activeSide = side;
  out.push({ kind: 'setActive', side });
}

function playIfWanted(state: DriverState, out: Command[], sides: Sides, side: Side) {
  const s = sides[side];
  if (state.wantPlaying && (s.paused || s.ended)) out.push({ kind: 'play', side });
}

function end(state: DriverState, out: Command[], sides: Sides) {
  state.ended = true;
  state.wantPlaying = false;
  state.hold = null;
  pauseIfPlaying(out, sides, state.activeSide);
  publish(state, out, state.total, Math.max(0, state.timeline.length - 1));
}

/** Gives the other element the entry after the active one when it plays another file. */
function preloadNext(state: DriverState, out: Command[], sides: Sides, config: DriverConfig) {
  const next = state.timeline[state.activeIndex + 1];
  if (next) preload(state, out, sides, config, next, false);
}

function preload(
  state: DriverState,
  out: Command[],
  sides: Sides,
  config: DriverConfig,
  entry: AssemblyEntry,
  report: boolean,
) {
  const active = sides[state.activeSide];
  if (entry.sourceId === active.sourceId || config.isImage(entry.sourceId)) return;
  const side = otherSide(state.activeSide);
  const other = sides[side];
  if (other.sourceId !== entry.sourceId) {
    // One load waits at a time; the next tick preloads once it has landed.
    if (state.pendingSrcSeek) return;
    load(state, out, config, side, entry.sourceId, entry.sourceIn, report);
    return;
  }
  if (state.pendingSrcSeek?.side === side || state.pendingSeek?.side === side || other.seeking) return;
  if (Math.abs(other.currentTime - entry.sourceIn) >= SEEK_TOLERANCE) seek(state, out, side, entry.sourceIn);
}

/** Makes the active element show a freeze frame's picture, paused. */
function prepareFreeze(
  state: DriverState,
  out: Command[],
  sides: Sides,
  config: DriverConfig,
  entry: AssemblyEntry,
) {
  const side = state.activeSide;
  const active = sides[side];
  pauseIfPlaying(out, sides, side);
  if (active.sourceId !== entry.sourceId) {
    if (state.pendingSrcSeek?.side !== side) load(state, out, config, side, entry.sourceId, entry.sourceIn);
  } else if (
    state.pendingSeek?.side !== side &&
    Math.abs(active.currentTime - entry.sourceIn) >= SEEK_TOLERANCE
  ) {
    seek(state, out, side, entry.sourceIn);
  }
}

function enterEntry(
  state: DriverState,
  sides: Sides,
  k: number,
  now: number,
  config: DriverConfig,
  out: Command[],
) {
  if (k >= state.timeline.length) {
    end(state, out, sides);
    return;
  }
  const entry = state.timeline[k];
  state.activeIndex = k;
  state.ended = false;
  const active = sides[state.activeSide];
  const side = otherSide(state.activeSide);
  const other = sides[side];
  const otherReady =
    other.sourceId === entry.sourceId &&
    Math.abs(other.currentTime - entry.sourceIn) < SEEK_TOLERANCE &&
    isReady(other);
  if (isHeld(entry, config)) {
    state.hold = { clipIndex: k, anchorMs: now, anchorTimeline: entry.timelineIn };
    publish(state, out, entry.timelineIn);
    pauseIfPlaying(out, sides, state.activeSide);
    if (entry.freeze) {
      if (active.sourceId !== entry.sourceId && otherReady) switchTo(state, out, sides, side);
      else prepareFreeze(state, out, sides, config, entry);
    }
    preloadNext(state, out, sides, config);
    return;
  }
  state.hold = null;
  if (active.sourceId === entry.sourceId) {
    seek(state, out, state.activeSide, entry.sourceIn);
    publish(state, out, entry.timelineIn);
    playIfWanted(state, out, sides, state.activeSide);
    rateCommand(out, sides, state.activeSide, entry);
    return;
  }
  if (otherReady) {
    switchTo(state, out, sides, side);
    publish(state, out, entry.timelineIn);
    playIfWanted(state, out, sides, side);
    rateCommand(out, sides, side, entry);
    return;
  }
  load(state, out, config, state.activeSide, entry.sourceId, entry.sourceIn);
  publish(state, out, entry.timelineIn);
}

/** Times a gap by the wall clock; a playhead that reached it from before starts at its start. */
function holdThroughGap(
  state: DriverState,
  sides: Sides,
  gap: TimelineGap,
  now: number,
  config: DriverConfig,
  out: Command[],
) {
  if (state.published < gap.timelineIn) state.published = gap.timelineIn;
  const next = entryAfterGap(state, gap);
  const hold = state.hold;
  if (!(hold && hold.clipIndex === next && hold.anchorTimeline <= state.published)) {
    state.hold = { clipIndex: next, anchorMs: now, anchorTimeline: state.published };
  }
  if (state.timeline.length > 0) state.activeIndex = clampIndex(state, next);
  state.ended = false;
  pauseIfPlaying(out, sides, state.activeSide);
  const after = state.timeline[next];
  if (after) preload(state, out, sides, config, after, true);
  if (!state.wantPlaying) {
    state.hold = { clipIndex: next, anchorMs: now, anchorTimeline: state.published };
    return;
  }
  const held = state.hold!;
  const t = held.anchorTimeline + (now - held.anchorMs) / 1000;
  if (t >= gap.timelineOut - BOUNDARY_TOLERANCE) enterEntry(state, sides, next, now, config, out);
  else publish(state, out, t);
}

const gapStartingAt = (state: DriverState, t: number) =>
  state.gaps.find((g) => Math.abs(g.timelineIn - t) <= BOUNDARY_TOLERANCE);
const gapEndingAt = (state: DriverState, t: number) =>
  state.gaps.find((g) => Math.abs(g.timelineOut - t) <= BOUNDARY_TOLERANCE);

export type Location =
  | { kind: 'empty' }
  | { kind: 'ended' }
  | { kind: 'boundary'; index: number }
  | { kind: 'inside'; index: number; timeline: number }
  | { kind: 'gap'; index: number; timeline: number; sourceTime: number };

const timelineOf = (entry: AssemblyEntry, t: number) =>
  entry.timelineIn + (Math.max(entry.sourceIn, t) - entry.sourceIn) / entry.rate;

/** Where on the storyline an element showing `sourceId` at source time `t` is. */
export function locate(
  entries: readonly AssemblyEntry[],
  activeIndex: number,
  sourceId: string | null,
  t: number,
): Location {
  if (entries.length === 0) return { kind: 'empty' };
  const i = Math.max(0, Math.min(entries.length - 1, activeIndex));
  if (!Number.isFinite(t)) return { kind: 'boundary', index: i };
  const current = entries[i];
  if (current.sourceId === sourceId && !current.freeze) {
    if (t >= current.sourceIn - BOUNDARY_TOLERANCE && t < current.sourceOut - BOUNDARY_TOLERANCE) {
      return { kind: 'inside', index: i, timeline: timelineOf(current, t) };
    }
    if (t >= current.sourceOut - BOUNDARY_TOLERANCE) {
      return i === entries.length - 1 ? { kind: 'ended' } : { kind: 'boundary', index: i + 1 };
    }
  }
  const holds = (e: AssemblyEntry) =>
    e.sourceId === sourceId && !e.freeze && e.sourceIn <= t && t < e.sourceOut;
  for (let k = i; k < entries.length; k += 1) {
    if (holds(entries[k])) return { kind: 'inside', index: k, timeline: timelineOf(entries[k], t) };
  }
  for (let k = i - 1; k >= 0; k -= 1) {
    if (holds(entries[k])) return { kind: 'inside', index: k, timeline: timelineOf(entries[k], t) };
  }
  let best = -1;
  entries.forEach((e, k) => {
    if (e.sourceId !== sourceId || e.freeze || !(e.sourceIn > t)) return;
    if (best < 0 || e.sourceIn < entries[best].sourceIn) best = k;
  });
  if (best >= 0) {
    const e = entries[best];
    return { kind: 'gap', index: best, timeline: e.timelineIn, sourceTime: e.sourceIn };
  }
  if (entries.every((e) => e.sourceId === entries[0].sourceId)) return { kind: 'ended' };
  return { kind: 'boundary', index: i };
}

/** One step of playback: called on every animation frame while playing and on element events. */
export function driverTick(state: DriverState, sides: Sides, now: number, config: DriverConfig): Command[] {
  const out: Command[] = [];
  if (state.ended) return out;
  if (state.timeline.length === 0) {
    const gap = gapAt(state, state.published);
    if (gap) holdThroughGap(state, sides, gap, now, config, out);
    return out;
  }
  const side = state.activeSide;
  const active = sides[side];
  if (state.pendingSrcSeek?.side === side || active.seeking) return out;
  const gap = gapAt(state, state.published);
  if (gap) {
    holdThroughGap(state, sides, gap, now, config, out);
    return out;
  }
  state.activeIndex = clampIndex(state, state.activeIndex);
  const entry = state.timeline[state.activeIndex];
  if (isHeld(entry, config)) {
    tickHeld(state, sides, entry, now, config, out);
    return out;
  }
  state.hold = null;
  if (active.sourceId !== entry.sourceId) {
    if (active.sourceId !== null) {
      enterEntry(state, sides, state.activeIndex, now, config, out);
    } else {
      const at = entry.sourceIn + Math.max(0, state.published - entry.timelineIn) * entry.rate;
      load(state, out, config, side, entry.sourceId, at);
    }
    return out;
  }
  const where = locate(state.timeline, state.activeIndex, active.sourceId, active.currentTime);
  switch (where.kind) {
    case 'inside': {
      state.activeIndex = where.index;
      publish(state, out, Math.abs(where.timeline - state.published) <= ELEMENT_TIME_GRAIN ? state.published : where.timeline);
      rateCommand(out, sides, side, state.timeline[where.index]);
      preloadNext(state, out, sides, config);
      break;
    }
    case 'boundary': {
      const next = state.timeline[where.index];
      const before = next && gapEndingAt(state, next.timelineIn);
      if (before && state.published < before.timelineOut - BOUNDARY_TOLERANCE) {
        holdThroughGap(state, sides, before, now, config, out);
      } else enterEntry(state, sides, where.index, now, config, out);
      break;
    }
    case 'gap': {
      state.activeIndex = where.index;
      seek(state, out, side, where.sourceTime);
      publish(state, out, where.timeline);
      playIfWanted(state, out, sides, side);
      break;
    }
    case 'ended':
    case 'empty': {
      const after = gapStartingAt(state, state.timeline[state.activeIndex].timelineOut);
      if (after && state.published < after.timelineOut - BOUNDARY_TOLERANCE) {
        holdThroughGap(state, sides, after, now, config, out);
      } else end(state, out, sides);
      break;
    }
  }
  return out;
}

function tickHeld(
  state: DriverState,
  sides: Sides,
  entry: AssemblyEntry,
  now: number,
  config: DriverConfig,
  out: Command[],
) {
  const k = state.activeIndex;
  if (!state.hold || state.hold.clipIndex !== k) {
    state.hold = { clipIndex: k, anchorMs: now, anchorTimeline: entry.timelineIn };
  }
  if (entry.freeze) prepareFreeze(state, out, sides, config, entry);
  else pauseIfPlaying(out, sides, state.activeSide);
  if (!state.wantPlaying) {
    state.hold = { clipIndex: k, anchorMs: now, anchorTimeline: state.published };
    return;
  }
  const t = state.hold.anchorTimeline + (now - state.hold.anchorMs) / 1000;
  if (t >= entry.timelineOut - BOUNDARY_TOLERANCE) {
    const after = gapStartingAt(state, entry.timelineOut);
    if (after) holdThroughGap(state, sides, after, now, config, out);
    else enterEntry(state, sides, k + 1, now, config, out);
  } else publish(state, out, t);
}

/** The entry playing at timeline time t (the first before 0, the last at or after the end). */
function entryAt(state: DriverState, t: number): number {
  const entries = state.timeline;
  if (t <= 0) return 0;
  if (t >= entries[entries.length - 1].timelineOut) return entries.length - 1;
  const inside = entries.findIndex((e) => t >= e.timelineIn && t < e.timelineOut);
  if (inside >= 0) return inside;
  const after = entries.findIndex((e) => e.timelineIn > t);
  return after < 0 ? entries.length - 1 : after;
}

export function driverSeek(
  state: DriverState,
  sides: Sides,
  time: number,
  now: number,
  config: DriverConfig,
): Command[] {
  const out: Command[] = [];
  if (!(state.total > 0) || !Number.isFinite(time)) return out;
  if (state.timeline.length === 0 && state.gaps.length === 0) return out;
  const t = Math.max(0, Math.min(state.total, time));
  state.pendingSeek = null;
  if (t >= state.total) {
    end(state, out, sides);
    return out;
  }
  state.ended = false;
  const gap = gapAt(state, t);
  if (gap) {
    if (state.timeline.length > 0) state.activeIndex = clampIndex(state, entryAfterGap(state, gap));
    state.hold = null;
    pauseIfPlaying(out, sides, 'a');
    pauseIfPlaying(out, sides, 'b');
    publish(state, out, t);
    return out;
  }
  const k = entryAt(state, t);
  const entry = state.timeline[k];
  state.activeIndex = k;
  if (isHeld(entry, config)) {
    state.hold = { clipIndex: k, anchorMs: now, anchorTimeline: t };
    pauseIfPlaying(out, sides, 'a');
    pauseIfPlaying(out, sides, 'b');
    if (entry.freeze) prepareFreeze(state, out, sides, config, entry);
    publish(state, out, t);
    return out;
  }
  state.hold = null;
  const u = entry.sourceIn + Math.max(0, t - entry.timelineIn) * entry.rate;
  const side = otherSide(state.activeSide);
  const other = sides[side];
  if (sides[state.activeSide].sourceId === entry.sourceId) {
    seek(state, out, state.activeSide, u);
    publish(state, out, t);
    playIfWanted(state, out, sides, state.activeSide);
  } else if (other.sourceId === entry.sourceId) {
    if (Math.abs(other.currentTime - u) >= SEEK_TOLERANCE) seek(state, out, side, u);
    switchTo(state, out, sides, side);
    publish(state, out, t);
    playIfWanted(state, out, sides, side);
  } else {
    if (!load(state, out, config, side, entry.sourceId, u)) return out;
    switchTo(state, out, sides, side);
    publish(state, out, t);
  }
  rateCommand(out, sides, state.activeSide, entry);
  return out;
}

export function driverPlay(state: DriverState, sides: Sides, now: number, config: DriverConfig): Command[] {
  const out: Command[] = [];
  if (state.ended) {
    state.ended = false;
    out.push(...driverSeek(state, sides, 0, now, config));
  }
  state.wantPlaying = true;
  const gap = gapAt(state, state.published);
  if (gap) {
    state.hold = { clipIndex: entryAfterGap(state, gap), anchorMs: now, anchorTimeline: state.published };
    return out;
  }
  const entry = state.timeline[state.activeIndex];
  if (!entry) return out;
  if (isHeld(entry, config)) {
    state.hold = { clipIndex: state.activeIndex, anchorMs: now, anchorTimeline: state.published };
    return out;
  }
  const side = state.activeSide;
  if (sides[side].sourceId === entry.sourceId) {
    rateCommand(out, sides, side, entry);
    if (sides[side].paused || sides[side].ended) out.push({ kind: 'play', side });
  } else if (state.pendingSrcSeek?.side !== side) {
    enterEntry(state, sides, state.activeIndex, now, config, out);
  }
  return out;
}

export function driverPause(state: DriverState, sides: Sides, now: number): Command[] {
  const out: Command[] = [];
  state.wantPlaying = false;
  if (state.hold) state.hold = { ...state.hold, anchorMs: now, anchorTimeline: state.published };
  pauseIfPlaying(out, sides, 'a');
  pauseIfPlaying(out, sides, 'b');
  return out;
}

export function driverStop(state: DriverState): void {
  state.wantPlaying = false;
  state.pendingSeek = null;
  state.pendingSrcSeek = null;
}

export function driverSetTimeline(
  state: DriverState,
  sides: Sides,
  entries: AssemblyEntry[],
  gaps: TimelineGap[],
  total?: number,
): void {
  state.timeline = entries;
  state.gaps = gaps;
  state.total = total ?? totalOf(entries, gaps);
  state.pendingSeek = null;
  if (entries.length === 0) {
    state.ended = gaps.length === 0 || !(state.total > 0) || state.published >= state.total;
    state.published = Math.min(state.published, state.total);
    state.activeIndex = 0;
    state.hold = null;
    return;
  }
  state.activeIndex = clampIndex(state, state.activeIndex);
  const active = sides[state.activeSide];
  if (active.sourceId !== null && Number.isFinite(active.currentTime)) {
    const where = locate(entries, state.activeIndex, active.sourceId, active.currentTime);
    if (where.kind === 'inside' || where.kind === 'gap' || where.kind === 'boundary') {
      state.activeIndex = clampIndex(state, where.index);
    }
  }
  if (state.hold && state.hold.clipIndex !== state.activeIndex) state.hold = null;
}

/** After an edit while paused: the picture follows the edit to the same timeline time. */
export function driverResync(state: DriverState, sides: Sides, now: number, config: DriverConfig): Command[] {
  if (state.wantPlaying || state.timeline.length === 0) return [];
  const t = Math.max(0, Math.min(state.total, state.published));
  const k = state.timeline.findIndex((e) => t >= e.timelineIn && t < e.timelineOut);
  const entry = state.timeline[k];
  const active = sides[state.activeSide];
  if (entry && !isHeld(entry, config) && active.sourceId === entry.sourceId) {
    const expected = entry.sourceIn + (t - entry.timelineIn) * entry.rate;
    if (Math.abs(active.currentTime - expected) < SEEK_TOLERANCE) {
      state.activeIndex = k;
      return [];
    }
  }
  return driverSeek(state, sides, t, now, config);
}

export function driverElementEvent(
  state: DriverState,
  event: 'seeked' | 'loadedmetadata',
  side: Side,
): Command[] {
  if (event === 'seeked') {
    if (state.pendingSeek?.side === side) state.pendingSeek = null;
    return [];
  }
  const pending = state.pendingSrcSeek;
  if (pending?.side !== side) return [];
  state.pendingSrcSeek = null;
  state.pendingSeek = pending;
  return [{ kind: 'seek', side, time: pending.time }];
}

/**
 * A side's element takes a new address for the source it shows (a playable copy finished, sections
 * served in place of a slow file): until its metadata is known it reads 0, so its ticks wait, and it
 * then seeks back to where it stood, or to where a seek under way was taking it. Answers that time.
 */
export function driverReload(state: DriverState, side: Side, standing: number): number {
  const time = state.pendingSrcSeek?.side === side ? state.pendingSrcSeek.time : state.pendingSeek?.side === side ? state.pendingSeek.time : standing;
  if (state.pendingSeek?.side === side) state.pendingSeek = null;
  state.pendingSrcSeek = { side, time };
  return time;
}

export function driverElementFailed(state: DriverState, side: Side): void {
  if (state.pendingSeek?.side === side) state.pendingSeek = null;
  if (state.pendingSrcSeek?.side === side) state.pendingSrcSeek = null;
}

/** Whether timeline time t lies in an empty stretch of the edit (the picture shows black). */
export const inGap = (state: DriverState, t: number) => gapAt(state, t) !== undefined;
