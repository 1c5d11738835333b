// The storyline timeline builder: turns the storyline clips, the kept words and the trimmed pauses into
// the segments that play (which stretch of which source plays when, with which look), and lays out
// the gaps between them. Kept words are padded so speech is not clipped, cuts land on frames, pieces
// that play continuously merge, and the two time axes (document time, where nothing is cut, and
// timeline time, the programme that plays) map onto each other.

import { canonicalJson, countWhile, roundTo, type JsonRecord } from './values';
import { clipRate, playedFades, type Ease } from './clipLook';
import {
  edgesOverlapping,
  fitEdgeTransitions,
  fitPartnerTransitions,
  normalizeEdgeTransitions,
  normalizeTransition,
  edgeTransitionsDisabled,
  transitionSoundFades,
  type FittedEdge,
  type FittedTransition,
} from './transitions';
import type { ClipSpan, EditorWordView, ViewWord } from './wordView';

// ---- word padding ---------------------------------------------------------------------------

export interface WordPadding {
  padIn: number;
  padOut: number;
}

export const DEFAULT_PADDING: WordPadding = { padIn: 0.1, padOut: 0.6 };

/** A padding setting as offered to the user: 0..1 in steps of 0.1, the default when unreadable. */
function paddingSetting(value: unknown, fallback: number): number {
  if (typeof value !== 'number' || Number.isNaN(value) || value < 0) return fallback;
  return Math.min(1, roundTo(Math.round(value * 10) / 10, 1));
}

/** The padding settings of a stored record (padIn / padOut, or padInSec / padOutSec). */
export function readWordPadding(value: unknown): WordPadding {
  const record = (typeof value === 'object' && value !== null ? value : {}) as JsonRecord;
  return {
    padIn: paddingSetting(record.padIn ?? record.padInSec, DEFAULT_PADDING.padIn),
    padOut: paddingSetting(record.padOut ?? record.padOutSec, DEFAULT_PADDING.padOut),
  };
}

// ---- edit plan ------------------------------------------------------------------------------

export type PlanEntry =
  | { kind: 'time'; clipId: string; sourceId: string; sourceIn: number; sourceOut: number }
  | {
      kind: 'words';
      clipId: string;
      sourceId: string;
      wordStart: number;
      wordEnd: number;
      holdIn: boolean;
      holdOut: boolean;
    };

type WordsEntry = Extract<PlanEntry, { kind: 'words' }>;

/** The plan: a clip without words plays whole; one with words plays each run of kept words. */
export function buildEditPlan(view: EditorWordView): PlanEntry[] {
  const { keep, trimmedAfter } = view;
  const pauseBeforeTrimmed = (k: number) =>
    k === 0 ? view.leadingTrimmed : trimmedAfter.has(k - 1);
  const plan: PlanEntry[] = [];
  for (const span of view.spans) {
    if (!span.transcribed) {
      plan.push({
        kind: 'time',
        clipId: span.clipId,
        sourceId: span.sourceId,
        sourceIn: span.in,
        sourceOut: span.out,
      });
      continue;
    }
    let runStart = -1;
    const close = (end: number) => {
      plan.push({
        kind: 'words',
        clipId: span.clipId,
        sourceId: span.sourceId,
        wordStart: runStart,
        wordEnd: end,
        holdIn: runStart === span.wordStart && !pauseBeforeTrimmed(runStart),
        holdOut: end === span.wordEnd && !trimmedAfter.has(end - 1),
      });
      runStart = -1;
    };
    for (let k = span.wordStart; k < span.wordEnd; k += 1) {
      if (!keep[k]) {
        if (runStart >= 0) close(k);
        continue;
      }
      if (runStart < 0) runStart = k;
      const nextKept = k + 1 < span.wordEnd && keep[k + 1];
      if (nextKept && trimmedAfter.has(k)) close(k + 1);
    }
    if (runStart >= 0) close(span.wordEnd);
  }
  return plan;
}

// ---- segments -------------------------------------------------------------------------------

export interface SegmentFade {
  /** The run of the clip's segments the fades lie over. */
  start: number;
  end: number;
  fadeIn: number;
  fadeOut: number;
  fadeInEase?: Ease;
  fadeOutEase?: Ease;
  fadeInSoundEase?: Ease;
  fadeOutSoundEase?: Ease;
}

/** One piece of the storyline: a stretch of a clip's source at its place on the timeline. */
export interface StorylinePiece {
  clipId: string;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
}

export interface TimelineSegment extends StorylinePiece {
  docIn: number;
  docOut: number;
  wordStart: number;
  wordEnd: number;
  /** The clip's look fields. */
  look: JsonRecord;
  /** Where the clip's run of segments starts and ends on the timeline, fades or none. */
  run?: { start: number; end: number };
  fade?: SegmentFade;
  audioFade?: SegmentFade;
  transitionOut?: FittedTransition;
  edgeTransitions?: FittedEdge[];
  transitionAudioFade?: { fadeIn?: number; fadeOut?: number };
  transitionSourceFrameRate?: number;
}

/** Fields of a clip that say where it sits and what it plays, rather than how it looks. */
const PLACEMENT_FIELDS = new Set([
  'id',
  'sourceId',
  'in',
  'out',
  'transcript',
  'mask',
  'trimmedGaps',
  'gapAfterSec',
  'windowFinal',
  'cutAwayIn',
  'cutAwayOut',
  'cutAwayLifted',
  'connectStartSec',
  'videoTrack',
  'speedBar',
]);

/** The look fields of a clip, in its own key order. */
export function lookFields(clip: JsonRecord): JsonRecord {
  return Object.fromEntries(Object.entries(clip).filter(([key]) => !PLACEMENT_FIELDS.has(key)));
}

// The segments are laid out again after every edit, and an edit changes a clip or two: each clip's
// look is made once (and its join key with it), shared by every segment list that clip is in.
const clipLooks = new WeakMap<JsonRecord, JsonRecord>();
function sharedLook(clip: JsonRecord): JsonRecord {
  let look = clipLooks.get(clip);
  if (look === undefined) {
    look = Object.freeze(lookFields(clip));
    clipLooks.set(clip, look);
  }
  return look;
}

/** Playback rate of a segment: source seconds per timeline second. */
export function segmentRate(segment: TimelineSegment): number {
  if (segment.look.freezeSec !== undefined) {
    const source = segment.sourceOut - segment.sourceIn;
    const timeline = segment.timelineOut - segment.timelineIn;
    return source === 0 || timeline === 0 ? 1 : source / timeline;
  }
  return ((segment.look.speed as number | undefined) ?? 100) / 100;
}

const ON_GRID = 0.000001;

/** x moved onto the frame grid of rate f, upward or downward, unless already on it. */
export function snapToFrame(x: number, f: number | undefined, direction: 'up' | 'down'): number {
  if (!f || !(f > 0) || !Number.isFinite(x)) return x;
  const frames = x * f;
  if (Math.abs(frames - Math.round(frames)) <= ON_GRID) return x;
  return (direction === 'up' ? Math.ceil(frames) : Math.floor(frames)) / f;
}

const negligible = (f: number | undefined) => (f && f > 0 ? 1 / f : 0.000001);

export interface TimelineInput {
  view: EditorWordView;
  plan?: readonly PlanEntry[];
  padding?: WordPadding;
  /** The frame rate of a source, when known. */
  frameRate?: (sourceId: string) => number | undefined;
}

const SOUND_FADE_KEYS = ['audioFadeInSec', 'audioFadeOutSec'];
const PICTURE_FADE_KEYS = ['fadeInSec', 'fadeOutSec'];

function hasFadesOrTransitions(look: JsonRecord): boolean {
  return (
    [...SOUND_FADE_KEYS, ...PICTURE_FADE_KEYS].some((k) => look[k] !== undefined) ||
    look.transition !== undefined ||
    look.edgeTransitions !== undefined
  );
}

const joinKeys = new WeakMap<JsonRecord, string>();

/** The look fields two pieces must share to play as one segment. */
function joinKey(look: JsonRecord): string {
  const known = joinKeys.get(look);
  if (known !== undefined) return known;
  const key = lookJoinKey(look);
  joinKeys.set(look, key);
  return key;
}

function lookJoinKey(look: JsonRecord): string {
  const rest = { ...look };
  for (const key of ['transition', 'edgeTransitions', 'animation', 'fadeEffects']) delete rest[key];
  for (const key of [...SOUND_FADE_KEYS, ...PICTURE_FADE_KEYS]) delete rest[key];
  for (const key of ['fadeInEase', 'fadeOutEase', 'fadeInSoundEase', 'fadeOutSoundEase'])
    delete rest[key];
  return canonicalJson(rest);
}

export interface Window {
  start: number;
  end: number;
}

/** The padded source windows of a plan's entries, before they are snapped to frames. */
export function entryWindows(
  view: EditorWordView,
  plan: readonly PlanEntry[] = buildEditPlan(view),
  padding: WordPadding = DEFAULT_PADDING,
): Window[] {
  const spans = new Map(view.spans.map((span) => [span.clipId, span]));
  const toSource = (span: ClipSpan, docTime: number) =>
    span.in + (docTime - span.timelineStart) * clipRate(span.clip);
  const raw: Window[] = plan.map((entry) => {
    if (entry.kind === 'time') return { start: entry.sourceIn, end: entry.sourceOut };
    const span = spans.get(entry.clipId)!;
    const first: ViewWord = view.words[entry.wordStart];
    const last: ViewWord = view.words[entry.wordEnd - 1];
    return { start: toSource(span, first.start), end: toSource(span, last.end) };
  });
  const { padIn, padOut } = padding;
  const shared = (room: number) => {
    if (padIn + padOut <= room) return { before: padIn, after: padOut };
    const total = padIn + padOut;
    return { before: (padIn / total) * room, after: (padOut / total) * room };
  };
  // The cut word right before or after a run, by its source time: padding keeps silence around
  // kept words but never any of a cut word, so that every cut removes at least the word's own
  // stretch. (Shared between two runs, the padding took all of a short word's time in ordinary
  // speech, and the cut then removed nothing.)
  const cutWordAt = (span: ClipSpan, k: number, edge: 'start' | 'end') => {
    if (k < span.wordStart || k >= span.wordEnd || view.keep[k]) return undefined;
    return toSource(span, view.words[k][edge]);
  };
  return plan.map((entry, i) => {
    if (entry.kind === 'time') return raw[i];
    const span = spans.get(entry.clipId)!;
    const previous = plan[i - 1]?.clipId === entry.clipId ? raw[i - 1] : undefined;
    const next = plan[i + 1]?.clipId === entry.clipId ? raw[i + 1] : undefined;
    const cutBefore = cutWordAt(span, entry.wordStart - 1, 'end');
    const cutAfter = cutWordAt(span, entry.wordEnd, 'start');
    let start = raw[i].start;
    let end = raw[i].end;
    if (entry.holdIn) start = span.in;
    else if (cutBefore !== undefined) start -= Math.min(padIn, Math.max(0, start - Math.max(span.in, cutBefore)));
    else if (previous) start -= shared(Math.max(0, start - previous.end)).before;
    else start -= Math.min(padIn, Math.max(0, start - span.in));
    if (entry.holdOut) end = span.out;
    else if (cutAfter !== undefined) end += Math.min(padOut, Math.max(0, Math.min(span.out, cutAfter) - end));
    else if (next) end += shared(Math.max(0, next.start - end)).after;
    else end += Math.min(padOut, Math.max(0, span.out - end));
    return { start, end };
  });
}

/** The segments of the storyline. */
export function buildTimeline(input: TimelineInput): TimelineSegment[] {
  const { view } = input;
  const plan = input.plan ?? buildEditPlan(view);
  const padding = input.padding ?? DEFAULT_PADDING;
  const rateOf = input.frameRate ?? (() => undefined);
  const spans = new Map(view.spans.map((span) => [span.clipId, span]));
  const looks = new Map(view.spans.map((span) => [span.clipId, sharedLook(span.clip)]));
  const windows = entryWindows(view, plan, padding);
  const segments: TimelineSegment[] = [];
  const pieceEnd = new Map<string, number>();
  let position = view.headGap;
  let pendingFrom = 0;
  let lastSpan: ClipSpan | undefined;
  plan.forEach((entry, i) => {
    const span = spans.get(entry.clipId)!;
    const look = looks.get(span.clipId)!;
    const freeze = look.freezeSec !== undefined;
    const f = freeze ? undefined : rateOf(span.sourceId);
    const next = view.spans[span.clipIndex + 1];
    const endsAtNext = next && next.sourceId === span.sourceId && next.in === span.out;
    const windowStart = snapToFrame(span.in, f, 'up');
    const windowEnd = snapToFrame(span.out, f, endsAtNext ? 'up' : 'down');
    const padded = windows[i];
    const start = Math.max(
      snapToFrame(padded.start, f, 'down'),
      windowStart,
      pieceEnd.get(span.clipId) ?? -Infinity,
    );
    const end = Math.min(snapToFrame(padded.end, f, 'up'), windowEnd);
    if (!(end > start)) return;
    pieceEnd.set(span.clipId, end);
    const rate = clipRate(span.clip);
    const docIn = span.timelineStart + (start - span.in) / rate;
    const length = (end - start) / rate;
    const wordStart = entry.kind === 'words' ? entry.wordStart : span.wordStart;
    const wordEnd = entry.kind === 'words' ? entry.wordEnd : span.wordEnd;
    let gapsPassed = 0;
    for (let k = pendingFrom; k < span.clipIndex; k += 1) gapsPassed += view.spans[k].gapAfter ?? 0;
    const previous = segments[segments.length - 1];
    const tiny = negligible(f);
    const joins =
      previous !== undefined &&
      lastSpan !== undefined &&
      gapsPassed === 0 &&
      previous.sourceId === span.sourceId &&
      !freeze &&
      previous.look.freezeSec === undefined &&
      joinKey(previous.look) === joinKey(look) &&
      (previous.clipId === span.clipId ||
        (!hasFadesOrTransitions(previous.look) && !hasFadesOrTransitions(look))) &&
      Math.abs(start - previous.sourceOut) < tiny &&
      Math.abs(docIn - previous.docOut) < tiny &&
      end > previous.sourceOut;
    if (joins) {
      const added = (end - previous.sourceOut) / rate;
      previous.sourceOut = end;
      previous.docOut += added;
      previous.timelineOut += added;
      previous.wordEnd = Math.max(previous.wordEnd, wordEnd);
      position = previous.timelineOut;
    } else {
      position += gapsPassed;
      segments.push({
        sourceId: span.sourceId,
        clipId: span.clipId,
        sourceIn: start,
        sourceOut: end,
        docIn,
        docOut: docIn + length,
        timelineIn: position,
        timelineOut: position + length,
        wordStart,
        wordEnd,
        look,
      });
      position += length;
    }
    pendingFrom = span.clipIndex;
    lastSpan = span;
  });
  layFades(segments);
  resolveTransitions(segments, rateOf);
  return segments;
}

/** Each clip's fades laid over the whole run of its segments. */
function layFades(segments: TimelineSegment[]): void {
  const runs = new Map<string, TimelineSegment[]>();
  for (const segment of segments) {
    const run = runs.get(segment.clipId) ?? [];
    run.push(segment);
    runs.set(segment.clipId, run);
  }
  for (const run of runs.values()) {
    const first = run[0];
    const last = run[run.length - 1];
    const look = first.look;
    const limit = (fade: unknown, segment: TimelineSegment) =>
      Math.min((fade as number | undefined) ?? 0, segment.timelineOut - segment.timelineIn);
    const played = playedFades(look);
    const picture: SegmentFade = {
      start: first.timelineIn,
      end: last.timelineOut,
      fadeIn: limit(played.fadeInSec, first),
      fadeOut: limit(played.fadeOutSec, last),
    };
    for (const key of [
      'fadeInEase',
      'fadeOutEase',
      'fadeInSoundEase',
      'fadeOutSoundEase',
    ] as const) {
      if (played[key] !== undefined) picture[key] = played[key];
    }
    const sound: SegmentFade = {
      start: first.timelineIn,
      end: last.timelineOut,
      fadeIn: limit(look.audioFadeInSec, first),
      fadeOut: limit(look.audioFadeOutSec, last),
    };
    for (const segment of run) {
      segment.run = { start: first.timelineIn, end: last.timelineOut };
      if (picture.fadeIn > 0 || picture.fadeOut > 0) segment.fade = picture;
      if (sound.fadeIn > 0 || sound.fadeOut > 0) segment.audioFade = sound;
    }
  }
}

function resolveTransitions(
  segments: TimelineSegment[],
  rateOf: (sourceId: string) => number | undefined,
): void {
  const pieces = segments.map((segment) => ({
    clipId: segment.clipId,
    timelineIn: segment.timelineIn,
    timelineOut: segment.timelineOut,
    fadeInSec: segment.fade?.fadeIn,
    fadeOutSec: segment.fade?.fadeOut,
    transition: normalizeTransition(segment.look.transition),
    frameRate: rateOf(segment.sourceId),
  }));
  const fitted = fitPartnerTransitions(pieces);
  applyTransitions(segments, fitted);
}

/** Writes fitted partner and edge transitions onto the pieces of one track. */
export function applyTransitions<
  P extends {
    clipId: string;
    timelineIn: number;
    timelineOut: number;
    look: JsonRecord;
    fade?: SegmentFade;
    transitionOut?: FittedTransition;
    edgeTransitions?: FittedEdge[];
    transitionAudioFade?: { fadeIn?: number; fadeOut?: number };
    transitionSourceFrameRate?: number;
  },
>(pieces: P[], fitted: readonly FittedTransition[]): void {
  const runs = new Map<string, P[]>();
  for (const piece of pieces) {
    const run = runs.get(piece.clipId) ?? [];
    run.push(piece);
    runs.set(piece.clipId, run);
  }
  for (const transition of fitted) {
    const from = runs.get(transition.fromClipId);
    const to = runs.get(transition.toClipId);
    const last = from?.[from.length - 1];
    const first = to?.[0];
    if (!last || !first) continue;
    last.transitionOut = transition;
    if (transition.fromFrameRate) last.transitionSourceFrameRate = transition.fromFrameRate;
    if (transition.toFrameRate) first.transitionSourceFrameRate = transition.toFrameRate;
    const sound = transitionSoundFades(transition);
    if (sound.fromFadeOutSec > 0)
      last.transitionAudioFade = { ...last.transitionAudioFade, fadeOut: sound.fromFadeOutSec };
    if (sound.toFadeInSec > 0)
      first.transitionAudioFade = { ...first.transitionAudioFade, fadeIn: sound.toFadeInSec };
  }
  for (const [clipId, run] of runs) {
    const look = run[0].look;
    if (look.text !== undefined || look.effect !== undefined) continue;
    const edges = normalizeEdgeTransitions(look.edgeTransitions, edgeTransitionsDisabled(look));
    if (!edges) continue;
    const fade = run[0].fade;
    const fittedEdges = fitEdgeTransitions(
      {
        clipId,
        start: run[0].timelineIn,
        end: run[run.length - 1].timelineOut,
        pictureOn: look.videoEnabled !== false,
        excluded: look.groupLook !== undefined,
        fadeInSec: fade?.fadeIn ?? 0,
        fadeOutSec: fade?.fadeOut ?? 0,
        edgeTransitions: edges,
      },
      fitted,
      {
        in: run[0].transitionAudioFade?.fadeIn ?? 0,
        out: run[run.length - 1].transitionAudioFade?.fadeOut ?? 0,
      },
    );
    for (const piece of run) {
      const overlapping = edgesOverlapping(fittedEdges, piece);
      if (overlapping.length > 0) piece.edgeTransitions = overlapping;
    }
  }
}

// ---- gaps and time mapping ------------------------------------------------------------------

export interface TimelineGap {
  timelineIn: number;
  timelineOut: number;
  docIn: number;
  docOut: number;
}

export interface TimelineLayout {
  gaps: TimelineGap[];
  totalDuration: number;
}

/** The gaps around the segments, and the programme's length (at least the end of `liftedEnd`). */
export function timelineGaps(
  segments: readonly TimelineSegment[],
  spans: readonly ClipSpan[],
  headGap: number,
  liftedEnd = 0,
): TimelineLayout {
  const indexOf = new Map(spans.map((span) => [span.clipId, span.clipIndex]));
  const gapsBetween = (from: number, to: number) => {
    let sum = 0;
    for (let k = from; k < to; k += 1) sum += spans[k].gapAfter ?? 0;
    return sum;
  };
  const gaps: TimelineGap[] = [];
  let from = 0;
  let end = 0;
  let docEnd = 0;
  segments.forEach((segment, i) => {
    const index = indexOf.get(segment.clipId) ?? 0;
    const length = (i === 0 ? headGap : 0) + gapsBetween(from, index);
    if (length > 0 && (i === 0 || segments[i - 1].clipId !== segment.clipId)) {
      const docOut = spans[index].timelineStart;
      gaps.push({
        timelineIn: segment.timelineIn - length,
        timelineOut: segment.timelineIn,
        docIn: Math.max(0, docOut - length),
        docOut,
      });
    }
    from = index;
    end = segment.timelineOut;
    docEnd = segment.docOut;
  });
  const last = spans[spans.length - 1];
  const trailing = (segments.length === 0 ? headGap : 0) + gapsBetween(from, spans.length);
  if (trailing > 0) {
    const docIn = segments.length === 0 ? 0 : last.timelineStart + last.duration;
    gaps.push({ timelineIn: end, timelineOut: end + trailing, docIn, docOut: docIn + trailing });
    docEnd = docIn + trailing;
  }
  let totalDuration = end + trailing;
  if (liftedEnd > totalDuration) {
    const lastGap = gaps[gaps.length - 1];
    const extra = liftedEnd - totalDuration;
    if (lastGap && lastGap.timelineOut === totalDuration) {
      lastGap.timelineOut += extra;
      lastGap.docOut += extra;
    } else {
      gaps.push({
        timelineIn: totalDuration,
        timelineOut: liftedEnd,
        docIn: docEnd,
        docOut: docEnd + extra,
      });
    }
    totalDuration = liftedEnd;
  }
  return { gaps, totalDuration };
}

interface Piece {
  timelineIn: number;
  timelineOut: number;
  docIn: number;
  docOut: number;
}

interface PieceIndex {
  byDocument: Piece[];
  byTimeline: Piece[];
  end: number;
  docEnd: number;
}

/** Segments and gaps in one list by document start and one by timeline start, per pair of lists. */
const pieceCache = new WeakMap<
  readonly TimelineSegment[],
  WeakMap<readonly TimelineGap[], PieceIndex>
>();

function piecesOf(segments: readonly TimelineSegment[], gaps: readonly TimelineGap[]): PieceIndex {
  let byGaps = pieceCache.get(segments);
  if (!byGaps) {
    byGaps = new WeakMap();
    pieceCache.set(segments, byGaps);
  }
  let index = byGaps.get(gaps);
  if (!index) {
    const all: Piece[] = [...segments, ...gaps];
    let end = 0;
    let docEnd = 0;
    for (const piece of all) {
      end = Math.max(end, piece.timelineOut);
      docEnd = Math.max(docEnd, piece.docOut);
    }
    index = {
      byDocument: [...all].sort((a, b) => a.docIn - b.docIn || a.timelineIn - b.timelineIn),
      byTimeline: [...all].sort((a, b) => a.timelineIn - b.timelineIn || a.docIn - b.docIn),
      end,
      docEnd,
    };
    byGaps.set(gaps, index);
  }
  return index;
}

/** The last piece whose key is at or before x, or -1. */
function lastAtOrBefore(pieces: readonly Piece[], x: number, key: 'docIn' | 'timelineIn'): number {
  return countWhile(pieces.length, (k) => pieces[k][key] <= x) - 1;
}

export function documentToTimeline(
  segments: readonly TimelineSegment[],
  gaps: readonly TimelineGap[],
  t: number,
): number {
  const index = piecesOf(segments, gaps);
  const pieces = index.byDocument;
  if (pieces.length === 0) return t;
  const i = lastAtOrBefore(pieces, t, 'docIn');
  const piece = pieces[i];
  if (piece && t < piece.docOut) {
    return piece.timelineIn + Math.min(t - piece.docIn, piece.timelineOut - piece.timelineIn);
  }
  const after = pieces[i + 1];
  if (after) return after.timelineIn;
  return index.end + Math.max(0, t - index.docEnd);
}

export function timelineToDocument(
  segments: readonly TimelineSegment[],
  gaps: readonly TimelineGap[],
  t: number,
): number {
  const pieces = piecesOf(segments, gaps).byTimeline;
  if (pieces.length === 0) return t;
  const i = lastAtOrBefore(pieces, t, 'timelineIn');
  const piece = pieces[i];
  if (!piece) return t;
  if (t < piece.timelineOut) return piece.docIn + (t - piece.timelineIn);
  const last = pieces[pieces.length - 1];
  if (piece === last) return last.docOut + (t - last.timelineOut);
  return piece.docOut;
}

// ---- playback lookup ------------------------------------------------------------------------

export interface ActiveSegment {
  index: number;
  sourceId: string;
  sourceTime: number;
  rate: number;
  preservesPitch: boolean;
}

/** Incremental lookup over one segment list: later times advance, earlier ones rebuild. */
class SegmentLookup {
  readonly #segments: readonly TimelineSegment[];
  readonly #byStart: number[];
  #next = 0;
  #active = new Set<number>();
  #at = -Infinity;

  constructor(segments: readonly TimelineSegment[]) {
    this.#segments = segments;
    this.#byStart = segments
      .map((_, i) => i)
      .sort((a, b) => segments[a].timelineIn - segments[b].timelineIn);
  }

  #rebuild(t: number): void {
    const lo = countWhile(this.#byStart.length, (k) => this.#segments[this.#byStart[k]].timelineIn <= t);
    this.#next = lo;
    this.#active = new Set();
    for (let k = 0; k < lo; k += 1) {
      const index = this.#byStart[k];
      if (this.#segments[index].timelineOut > t) this.#active.add(index);
    }
  }

  at(t: number): ActiveSegment[] {
    if (t < this.#at) this.#rebuild(t);
    else {
      while (
        this.#next < this.#byStart.length &&
        this.#segments[this.#byStart[this.#next]].timelineIn <= t
      ) {
        this.#active.add(this.#byStart[this.#next]);
        this.#next += 1;
      }
    }
    this.#at = t;
    const result: ActiveSegment[] = [];
    for (const index of [...this.#active].sort((a, b) => a - b)) {
      const segment = this.#segments[index];
      if (segment.timelineOut <= t) {
        this.#active.delete(index);
        continue;
      }
      const rate = segmentRate(segment);
      result.push({
        index,
        sourceId: segment.sourceId,
        sourceTime: segment.sourceIn + (t - segment.timelineIn) * rate,
        rate,
        preservesPitch: segment.look.keepPitch !== false,
      });
    }
    return result;
  }
}

const lookups = new WeakMap<readonly TimelineSegment[], SegmentLookup>();

/** The segments playing at timeline time t. */
export function activeSegmentsAt(segments: readonly TimelineSegment[], t: number): ActiveSegment[] {
  let lookup = lookups.get(segments);
  if (!lookup) {
    lookup = new SegmentLookup(segments);
    lookups.set(segments, lookup);
  }
  return lookup.at(t);
}
