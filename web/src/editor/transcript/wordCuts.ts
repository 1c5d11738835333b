// Cutting transcript words out of the edit. The kept ranges of a clip decide how much of it stays
// around its kept words (padding, frames, merging; the timeline builder's rules, so what is cut is
// exactly what stops playing). The ripple cut removes the cut words' time from every track at once,
// so that clips on the upper tracks stay in step with the storyline.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import {
  DEFAULT_PADDING,
  buildEditPlan,
  buildTimeline,
  type WordPadding,
} from '../../project/model/timeline';
import type { ProjectWord } from '../../project/model/transcript';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import { clipSpans, type EditorWordView, type ViewWord } from '../../project/model/wordView';
import { freezeSecLimits, isFreezeFrame, playbackRate, timelineDuration } from '../clip_ops/clipFields';
import { pieceFades } from '../clip_ops/fadeFields';
import { gapAfter } from '../clip_ops/gaps';
import { idMakerFor, type ClipIdMaker } from '../clip_ops/ids';
import { clipPiece } from '../clip_ops/pieces';
import { buildStoryDocument } from '../clip_ops/wordMasks';
import { occurrenceTime, type AudibleOccurrence } from './occurrences';
import { noFolding, type SourceFolding } from './wordIds';

export interface SourceRange {
  in: number;
  out: number;
}

export interface CutLayout {
  removed: { clipId: string; sourceIn: number; sourceOut: number }[];
  pieces: { clipId: string; originClipId: string }[];
}

/**
 * The clip over the source range [from, to] under `id`: fades and edge transitions stay only at the
 * edges the piece keeps, and the clip's gap after it goes with the piece (callers move or drop it).
 */
export const subClip = (clip: ProjectClip, from: number, to: number, id: string): ProjectClip =>
  clipPiece(clip, from, to, id, gapAfter(clip));

/** The id maker of a cut: the caller's, else one counting on past every clip of every track. */
export function cutIdMaker(
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  maker?: ClipIdMaker,
): ClipIdMaker {
  if (maker) return maker;
  // Many cuts make no new piece: the ids of every track are read at the first ask, not before.
  let counter: ClipIdMaker | undefined;
  return () =>
    (counter ??= idMakerFor(
      clips,
      lifted.map((c) => c.id),
    ))();
}

const EDGE = 1e-6;

/** The stretches of [from, to] that the sorted, disjoint ranges leave out, longer than 10⁻⁶ s. */
function complement(from: number, to: number, kept: readonly SourceRange[]): SourceRange[] {
  const out: SourceRange[] = [];
  let at = from;
  for (const range of kept) {
    if (range.in - at > EDGE) out.push({ in: at, out: Math.min(range.in, to) });
    at = Math.max(at, range.out);
  }
  if (to - at > EDGE) out.push({ in: at, out: to });
  return out;
}

/**
 * The source ranges of one clip that stay around its kept words, and the stretches removed. A clip
 * keeps the silence before its first and after its last word while those words are kept.
 */
export function clipKeptRanges(
  clip: ProjectClip,
  words: readonly Pick<ProjectWord, 'id' | 'text' | 'sourceStart' | 'sourceEnd'>[],
  keep: readonly boolean[],
  padding: WordPadding = DEFAULT_PADDING,
  frameRate?: number,
): { kept: SourceRange[]; removed: SourceRange[] } {
  const [span] = clipSpans([clip], 0);
  const rate = playbackRate(clip);
  const viewWords: ViewWord[] = words.map((word) => ({
    ref: word.id,
    wordId: word.id,
    text: word.text,
    clipId: clip.id,
    clipIndex: 0,
    start: (word.sourceStart - clip.in) / rate,
    end: (word.sourceEnd - clip.in) / rate,
    sourceStart: word.sourceStart,
    sourceEnd: word.sourceEnd,
  }));
  span.wordEnd = viewWords.length;
  span.transcribed = viewWords.length > 0;
  const view: EditorWordView = {
    words: viewWords,
    spans: [span],
    keep: [...keep],
    trimmedAfter: new Set(),
    leadingTrimmed: false,
    headGap: 0,
  };
  const plan = buildEditPlan(view);
  const segments = buildTimeline({ view, plan, padding, frameRate: () => frameRate });
  // Frames can leave every range of a clip empty (a clip shorter than a frame): it stays whole.
  if (segments.length === 0 && plan.length > 0) {
    return { kept: [{ in: clip.in, out: clip.out }], removed: [] };
  }
  const snapped = segments.map((s) => ({ in: s.sourceIn, out: s.sourceOut }));
  // Frames move the clip's own edges inward and can round a short cut word's stretch away: a
  // stretch that holds none of a cut word's time stays, so a cut never takes only silence.
  const cut = words.filter((_, i) => !keep[i]);
  const removed = complement(clip.in, clip.out, snapped).filter((r) =>
    cut.some((w) => holdsWordTime(r, w)),
  );
  return { kept: complement(clip.in, clip.out, removed), removed };
}

/** Whether the stretch holds some of the word's time (a word without length: its moment). */
function holdsWordTime(r: SourceRange, w: Pick<ProjectWord, 'sourceStart' | 'sourceEnd'>): boolean {
  const overlap = Math.min(r.out, w.sourceEnd) - Math.max(r.in, w.sourceStart);
  return w.sourceEnd - w.sourceStart > EDGE ? overlap > EDGE : overlap >= -EDGE;
}

/**
 * A piece that the legacy cut makes of a clip: the clip's fade-ins stay on its first piece and its
 * fade-outs on its last, as they played over the clip's kept ranges before the cut.
 */
function legacyPiece(
  clip: ProjectClip,
  range: SourceRange,
  id: string,
  first: boolean,
  last: boolean,
): ProjectClip {
  return pieceFades(subClip(clip, range.in, range.out, id), clip, first, last);
}

export interface LegacyCutInput {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  fold?: SourceFolding;
  /** One kept flag per word of the storyline word document, and its trimmed gaps. */
  keep: readonly boolean[];
  trimmedGaps: readonly number[];
  frameRate: (sourceId: string) => number | undefined;
  padding?: WordPadding;
  newId?: ClipIdMaker;
}

export interface LegacyCutResult {
  clips: ProjectClip[];
  /** The upper-track clips, with detached sound of a cut recording cut in step. */
  lifted: LiftedClip[];
  /** How many words the mask cuts. */
  cutWords: number;
  noop: boolean;
  layout: CutLayout;
}

/**
 * The storyline after cutting the masked words of clips that carry their own transcripts: every clip
 * becomes the pieces its kept ranges give (ranges that continue each other across clips merge first,
 * and each clip keeps the part of a merged range inside it).
 */
export function keptRangesOfClip(input: LegacyCutInput): LegacyCutResult {
  const story = buildStoryDocument(input.clips, { headGapSec: input.headGapSec });
  const keep = story.mask.map((flag, i) => input.keep[i] ?? flag);
  const viewWords: ViewWord[] = [];
  for (const span of story.spans) {
    for (let i = span.wordStart; i < span.wordEnd; i += 1) {
      const word = story.transcript.words[i];
      viewWords.push({
        ref: String(i),
        wordId: String(i),
        text: word.text,
        clipId: span.clipId,
        clipIndex: span.clipIndex,
        start: word.start,
        end: word.end,
        sourceStart: word.start,
        sourceEnd: word.end,
      });
    }
  }
  const view: EditorWordView = {
    words: viewWords,
    spans: story.spans,
    keep,
    trimmedAfter: new Set(input.trimmedGaps.filter((g) => g >= 0)),
    leadingTrimmed: input.trimmedGaps.includes(-1),
    headGap: input.headGapSec,
  };
  const plan = buildEditPlan(view);
  const segments = buildTimeline({
    view,
    plan,
    padding: input.padding,
    frameRate: (sourceId) => input.frameRate(sourceId),
  });
  const planned = new Set(plan.map((entry) => entry.clipId));
  const rangesOf = story.spans.map((): SourceRange[] => []);
  const indexOf = new Map(story.spans.map((span, k) => [span.clipId, k]));
  for (const segment of segments) {
    // A merged range runs on through the clips that continue it.
    for (
      let k = indexOf.get(segment.clipId) ?? story.spans.length;
      k < story.spans.length;
      k += 1
    ) {
      const span = story.spans[k];
      const from = Math.max(segment.sourceIn, span.in);
      const to = Math.min(segment.sourceOut, span.out);
      if (to - from > EDGE) rangesOf[k].push({ in: from, out: to });
      if (!(segment.sourceOut > span.out + EDGE)) break;
    }
  }
  const newId = cutIdMaker(input.clips, input.lifted, input.newId);
  const layout: CutLayout = { removed: [], pieces: [] };
  const clips: ProjectClip[] = [];
  let noop = true;
  story.spans.forEach((span, k) => {
    const clip = input.clips[k];
    const ranges = rangesOf[k];
    const hasCut = keep.slice(span.wordStart, span.wordEnd).some((flag) => !flag);
    const whole =
      ranges.length === 1 &&
      Math.abs(ranges[0].in - clip.in) <= EDGE &&
      Math.abs(ranges[0].out - clip.out) <= EDGE;
    // A clip with kept words whose ranges frames leave empty stays as it is.
    if ((!hasCut && whole) || (ranges.length === 0 && planned.has(clip.id))) {
      clips.push(clip);
      return;
    }
    noop = false;
    for (const r of complement(clip.in, clip.out, ranges)) {
      layout.removed.push({ clipId: clip.id, sourceIn: r.in, sourceOut: r.out });
    }
    ranges.forEach((range, n) => {
      const id = n === 0 ? clip.id : newId();
      const piece: ProjectClip = {
        ...legacyPiece(clip, range, id, n === 0, n === ranges.length - 1),
        mask: null,
        trimmedGaps: [],
        windowFinal: true,
      };
      if (n < ranges.length - 1) delete piece.gapAfterSec;
      layout.pieces.push({ clipId: id, originClipId: clip.id });
      clips.push(piece);
    });
  });
  const lifted = noop ? [...input.lifted] : cutDetachedSound(input, layout, newId);
  return { clips, lifted, cutWords: keep.filter((flag) => !flag).length, noop, layout };
}

/**
 * Sound-only clips of the upper tracks that play a removed stretch of the same recording, cut at the
 * same source points so that detached sound stays in step with the storyline.
 */
function cutDetachedSound(
  input: LegacyCutInput,
  layout: CutLayout,
  newId: ClipIdMaker,
): LiftedClip[] {
  const fold = input.fold ?? noFolding;
  const starts = storylineStarts(input.clips, input.headGapSec);
  const byId = new Map(input.clips.map((c, k) => [c.id, { clip: c, start: starts[k] }]));
  const removedTime: Stretch[] = [];
  const removedSource = new Map<string, SourceRange[]>();
  for (const r of layout.removed) {
    const placed = byId.get(r.clipId)!;
    const rate = playbackRate(placed.clip);
    removedTime.push({
      start: placed.start + (r.sourceIn - placed.clip.in) / rate,
      end: placed.start + (r.sourceOut - placed.clip.in) / rate,
    });
    const source = fold(placed.clip.sourceId);
    removedSource.set(source, [
      ...(removedSource.get(source) ?? []),
      { in: r.sourceIn, out: r.sourceOut },
    ]);
  }
  for (const [source, list] of removedSource) {
    list.sort((a, b) => a.in - b.in);
    const merged: SourceRange[] = [];
    for (const r of list) {
      const last = merged[merged.length - 1];
      if (last && r.in <= last.out + EDGE) last.out = Math.max(last.out, r.out);
      else merged.push({ ...r });
    }
    removedSource.set(source, merged);
  }
  const removedBefore = (t: number) =>
    removedTime.reduce((sum, s) => sum + Math.max(0, Math.min(t, s.end) - s.start), 0);
  const out: LiftedClip[] = [];
  for (const clip of input.lifted) {
    const soundOnly = clip.videoEnabled === false && clip.audioEnabled !== false;
    const removed = (removedSource.get(fold(clip.sourceId)) ?? []).filter(
      (r) => r.out > clip.in + EDGE && r.in < clip.out - EDGE,
    );
    if (!soundOnly || removed.length === 0 || isFreezeFrame(clip)) {
      out.push(clip);
      continue;
    }
    const rate = playbackRate(clip);
    const start = liftedStart(clip) - removedBefore(liftedStart(clip));
    const inside = (to: number) =>
      removed.reduce(
        (sum, r) => sum + Math.max(0, Math.min(to, r.out) - Math.max(clip.in, r.in)),
        0,
      );
    for (const r of removed) {
      layout.removed.push({
        clipId: clip.id,
        sourceIn: Math.max(r.in, clip.in),
        sourceOut: Math.min(r.out, clip.out),
      });
    }
    const pieces = complement(clip.in, clip.out, removed);
    let first = true;
    pieces.forEach((piece, n) => {
      let from = piece.in;
      let at = start + (piece.in - clip.in - inside(piece.in)) / rate;
      if (at < 0) {
        from += -at * rate;
        at = 0;
      }
      if (!(piece.out - from > EDGE)) return;
      const id = first ? clip.id : newId();
      const last = n === pieces.length - 1;
      const cut: LiftedClip = {
        ...clip,
        ...legacyPiece(clip, { in: from, out: piece.out }, id, first, last),
        windowFinal: true,
        connectStartSec: at,
      };
      first = false;
      if (!last) delete cut.gapAfterSec;
      layout.pieces.push({ clipId: id, originClipId: clip.id });
      out.push(cut);
    });
  }
  return out;
}

export interface RippleInput {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  /** The document's words, the occurrence each is heard in, and the kept flags to cut by. */
  words: readonly ProjectWord[];
  owners: readonly AudibleOccurrence[];
  keep: readonly boolean[];
  frameRate: (sourceId: string) => number | undefined;
  padding?: WordPadding;
  newId?: ClipIdMaker;
}

export interface RippleResult {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  headGap: number;
  changed: boolean;
  /** Document indices of kept words whose timeline midpoint lies strictly inside removed time. */
  swept: number[];
  layout: CutLayout;
}

interface Stretch {
  start: number;
  end: number;
}

/** What decides how much time cutting words takes: the words, their kept flags, frames and padding. */
export type CutTiming = Pick<RippleInput, 'words' | 'owners' | 'keep' | 'frameRate' | 'padding'>;

/**
 * Whether cutting the words the flags leave out takes any time out of the edit. A word so short
 * that frames and the padding of the kept words beside it cover all of it leaves nothing to take,
 * and a cut of it changes nothing.
 */
export const cutTakesTime = (input: CutTiming): boolean => removedStretches(input).length > 0;

/** The timeline stretches that cutting the words removes, merged and sorted. */
function removedStretches(input: CutTiming): Stretch[] {
  // Only the occurrences that lose a word are measured: a cut in a long transcript reads the other
  // words once, to find them, and gathers nothing for them.
  const { owners, keep } = input;
  const cutIn = new Set<AudibleOccurrence>();
  for (let i = 0; i < owners.length; i += 1) if (!keep[i]) cutIn.add(owners[i]);
  const byClip = new Map<AudibleOccurrence, number[]>();
  // An occurrence's words mostly follow each other: each run of them is looked up once.
  let last: AudibleOccurrence | undefined;
  let list: number[] | undefined;
  for (let i = 0; i < owners.length; i += 1) {
    const owner = owners[i];
    if (owner !== last) {
      last = owner;
      list = undefined;
      if (cutIn.has(owner)) {
        list = byClip.get(owner);
        if (!list) byClip.set(owner, (list = []));
      }
    }
    list?.push(i);
  }
  const stretches: Stretch[] = [];
  for (const [owner, indices] of byClip) {
    const clip = owner.clip;
    const { removed } = clipKeptRanges(
      clip,
      indices.map((i) => input.words[i]),
      indices.map((i) => input.keep[i]),
      input.padding,
      isFreezeFrame(clip) ? undefined : input.frameRate(clip.sourceId),
    );
    const rate = playbackRate(clip);
    for (const r of removed) {
      stretches.push({
        start: owner.audioStart + (r.in - clip.in) / rate,
        end: owner.audioStart + (r.out - clip.in) / rate,
      });
    }
  }
  stretches.sort((a, b) => a.start - b.start);
  const merged: Stretch[] = [];
  for (const s of stretches) {
    const last = merged[merged.length - 1];
    if (last && s.start <= last.end + EDGE) last.end = Math.max(last.end, s.end);
    else merged.push({ ...s });
  }
  return merged.filter((s) => s.end - s.start > EDGE);
}

/** A clip with its timeline start and sound start, on the storyline or an upper track. */
export interface Placed {
  clip: ProjectClip;
  start: number;
  sound: number;
  lifted: boolean;
}

/** Every clip of the timeline with its start and sound start. */
export function placeTracks(
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGapSec: number,
): Placed[] {
  const starts = storylineStarts(clips, headGapSec);
  return [
    ...clips.map((clip, k) => ({
      clip,
      start: starts[k],
      sound: starts[k] + (typeof clip.audioOffsetSec === 'number' ? clip.audioOffsetSec : 0),
      lifted: false,
    })),
    ...lifted.map((clip) => {
      const start = liftedStart(clip);
      return { clip: clip as ProjectClip, start, sound: start, lifted: true };
    }),
  ];
}

/**
 * The storyline and upper tracks rebuilt from placed clips: storyline clips in start order with the
 * gaps and sound offsets their starts give, the head gap before the first; upper-track clips at their
 * starts.
 */
export function rebuildTracks(placed: readonly Placed[]): {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  headGap: number;
} {
  const storyline = placed.filter((p) => !p.lifted);
  // A cut keeps the storyline in order; sorting is for the moves that do not.
  if (storyline.some((p, k) => k > 0 && p.start < storyline[k - 1].start)) storyline.sort((a, b) => a.start - b.start);
  const clips = storyline.map((p, k) => {
    const next = storyline[k + 1];
    let clip = p.clip;
    if (next) {
      const gap = Math.max(0, next.start - (p.start + timelineDuration(clip)));
      // Most clips keep their gap as it was: they stay the objects they were.
      const unchanged = gap > EDGE ? clip.gapAfterSec === gap : !('gapAfterSec' in clip);
      if (!unchanged) {
        const { gapAfterSec: _old, ...rest } = clip;
        clip = gap > EDGE ? { ...rest, gapAfterSec: gap } : (rest as ProjectClip);
      }
    }
    const offset = p.sound - p.start;
    const current = typeof clip.audioOffsetSec === 'number' ? clip.audioOffsetSec : 0;
    if (Math.abs(offset - current) > EDGE) clip = { ...clip, audioOffsetSec: offset };
    return clip;
  });
  const lifted = placed
    .filter((p) => p.lifted)
    .map((p) => {
      const clip = p.clip as LiftedClip;
      const start = Math.max(0, p.start);
      return Math.abs(start - liftedStart(clip)) >= EDGE
        ? { ...clip, connectStartSec: start }
        : clip;
    });
  return { clips, lifted, headGap: storyline.length > 0 ? Math.max(0, storyline[0].start) : 0 };
}

export function rippleCutWords(input: RippleInput): RippleResult {
  const stretches = removedStretches(input);
  const layout: CutLayout = { removed: [], pieces: [] };
  if (stretches.length === 0) {
    return {
      clips: [...input.clips],
      lifted: [...input.lifted],
      headGap: input.headGapSec,
      changed: false,
      swept: [],
      layout,
    };
  }
  /** The timeline second t after the removed time before it is taken out. */
  const rippled = (t: number) => {
    let removed = 0;
    for (const s of stretches) {
      if (s.start >= t) break;
      removed += Math.min(s.end, t) - s.start;
    }
    return t - removed;
  };
  const overlapOf = (from: number, to: number) =>
    stretches.reduce(
      (sum, s) => sum + Math.max(0, Math.min(to, s.end) - Math.max(from, s.start)),
      0,
    );

  const newId = cutIdMaker(input.clips, input.lifted, input.newId);
  const reach = reachedStoryline(input.clips, input.headGapSec, stretches);
  const placed = placeTracks(input.clips.slice(reach.from, reach.to), input.lifted, reach.start);
  const out: Placed[] = [];
  const takenWhole: { clip: ProjectClip; lifted: boolean }[] = [];
  // The storyline piece beside each stretch, which keeps the upper-track clips the stretch takes
  // whole, and the second of its recording that played at a time of the stretch. The piece before a
  // stretch is preferred to the one after it.
  const anchors = new Map<Stretch, { at: number; before: boolean; atSource: (t: number) => number }>();
  for (const p of placed) {
    const measure = p.lifted ? p.start : p.sound;
    const length = timelineDuration(p.clip);
    const overlap = overlapOf(measure, measure + length);
    const moved = (clip: ProjectClip, start: number, sound: number): Placed => ({
      clip,
      start: rippled(start),
      sound: rippled(sound),
      lifted: p.lifted,
    });
    if (overlap <= EDGE) {
      out.push(moved(p.clip, p.start, p.sound));
      continue;
    }
    if (isFreezeFrame(p.clip)) {
      const rest = length - overlap;
      if (rest >= freezeSecLimits.min) {
        out.push(moved({ ...p.clip, freezeSec: rest }, p.start, p.sound));
      }
      continue;
    }
    const clip = p.clip;
    const rate = playbackRate(clip);
    const toSource = (t: number) =>
      Math.min(clip.out, Math.max(clip.in, clip.in + (t - measure) * rate));
    const cutOut: SourceRange[] = [];
    const cutBy: Stretch[] = [];
    for (const s of stretches) {
      if (s.end <= measure || s.start >= measure + length) continue;
      const range = { in: toSource(s.start), out: toSource(s.end) };
      cutOut.push(range);
      cutBy.push(s);
      layout.removed.push({ clipId: clip.id, sourceIn: range.in, sourceOut: range.out });
    }
    const pieces = complement(clip.in, clip.out, cutOut);
    if (pieces.length === 0) takenWhole.push({ clip, lifted: p.lifted });
    if (pieces.length === 0 && p.lifted) {
      const within = stretches.find((s) => s.start <= measure + EDGE && measure + length <= s.end + EDGE);
      const anchor = within && anchors.get(within);
      if (anchor) {
        const host = out[anchor.at];
        const record = { atSource: anchor.atSource(measure), clip: clip as LiftedClip };
        out[anchor.at] = {
          ...host,
          clip: { ...host.clip, cutAwayLifted: [...(host.clip.cutAwayLifted ?? []), record] },
        };
      }
    }
    pieces.forEach((piece, k) => {
      const id = k === 0 ? clip.id : newId();
      const cut: ProjectClip = { ...subClip(clip, piece.in, piece.out, id), windowFinal: true };
      // Each edge the cut made remembers how far the cut reached, across what earlier cuts took.
      const before = cutOut.find((r) => Math.abs(r.out - piece.in) <= EDGE);
      const after = cutOut.find((r) => Math.abs(r.in - piece.out) <= EDGE);
      if (before) {
        cut.cutAwayIn = before.in <= clip.in + EDGE ? (clip.cutAwayIn ?? before.in) : before.in;
      }
      if (after) {
        cut.cutAwayOut = after.out >= clip.out - EDGE ? (clip.cutAwayOut ?? after.out) : after.out;
      }
      layout.pieces.push({ clipId: id, originClipId: clip.id });
      const offset = (piece.in - clip.in) / rate;
      out.push(moved(cut, p.start + offset, p.sound + offset));
      if (p.lifted) return;
      const at = out.length - 1;
      const afterStretch = after && cutBy[cutOut.indexOf(after)];
      const beforeStretch = before && cutBy[cutOut.indexOf(before)];
      if (afterStretch) {
        const origin = afterStretch.start;
        anchors.set(afterStretch, { at, before: true, atSource: (t) => piece.out + (t - origin) * rate });
      }
      if (beforeStretch && !anchors.get(beforeStretch)?.before) {
        const origin = beforeStretch.end;
        anchors.set(beforeStretch, { at, before: false, atSource: (t) => piece.in - (origin - t) * rate });
      }
    });
  }

  reachAcrossTaken(out, takenWhole);
  const rebuilt = rebuildTracks(out);
  const clips = input.clips.slice(0, reach.from).concat(rebuilt.clips, input.clips.slice(reach.to));
  const headGap = reach.from === 0 ? rebuilt.headGap : input.headGapSec;
  const swept: number[] = [];
  // A word heard inside its occurrence can only be swept when the occurrence reaches into a removed
  // stretch (asked once for each run of its words); a word that starts before its clip is measured
  // as it is.
  const reaches = (owner: AudibleOccurrence) => {
    const end = occurrenceTime(owner, owner.clip.out);
    return stretches.some((s) => s.start < end && s.end > owner.audioStart);
  };
  let lastOwner: AudibleOccurrence | undefined;
  let ownerReaches = false;
  for (let i = 0; i < input.words.length; i += 1) {
    if (!input.keep[i]) continue;
    const word = input.words[i];
    const owner = input.owners[i];
    if (owner !== lastOwner) {
      lastOwner = owner;
      ownerReaches = reaches(owner);
    }
    if (word.sourceStart >= owner.clip.in && !ownerReaches) continue;
    const end = Math.min(word.sourceEnd, owner.clip.out);
    const middle = (occurrenceTime(owner, word.sourceStart) + occurrenceTime(owner, end)) / 2;
    if (stretches.some((s) => middle > s.start && middle < s.end)) swept.push(i);
  }
  return { clips, lifted: rebuilt.lifted, headGap, changed: true, swept, layout };
}

/**
 * A piece a cut took away whole was the rest of a clip an earlier cut split: the pieces beside it
 * now remember that the cuts reach across it, so that restoring their words brings all of it back.
 */
function reachAcrossTaken(out: Placed[], taken: readonly { clip: ProjectClip; lifted: boolean }[]) {
  for (const gone of taken) {
    const beside = (p: Placed) => p.lifted === gone.lifted && p.clip.sourceId === gone.clip.sourceId;
    const before = out.findIndex((p) => beside(p) && p.clip.cutAwayOut !== undefined && Math.abs(p.clip.cutAwayOut - gone.clip.in) <= EDGE);
    if (before >= 0) out[before] = { ...out[before], clip: { ...out[before].clip, cutAwayOut: gone.clip.cutAwayOut ?? gone.clip.out } };
    const after = out.findIndex((p) => beside(p) && p.clip.cutAwayIn !== undefined && Math.abs(p.clip.cutAwayIn - gone.clip.out) <= EDGE);
    if (after >= 0) out[after] = { ...out[after], clip: { ...out[after].clip, cutAwayIn: gone.clip.cutAwayIn ?? gone.clip.in } };
  }
}

/**
 * The storyline clips [from, to) that a cut of the stretches can change, and where the first starts:
 * every clip from the last one that ends before the first stretch to the first one that starts
 * after the last stretch (picture or sound). Those before keep their places and those after move
 * by the time taken out, which the gaps and lengths before them already give, so they stay the
 * objects they were and a cut in a long storyline rebuilds only the clips around it.
 */
function reachedStoryline(
  clips: readonly ProjectClip[],
  headGapSec: number,
  stretches: readonly Stretch[],
): { from: number; to: number; start: number } {
  const starts = storylineStarts(clips, headGapSec);
  const first = stretches[0].start - EDGE;
  const last = stretches[stretches.length - 1].end + EDGE;
  const offset = (clip: ProjectClip) => (typeof clip.audioOffsetSec === 'number' ? clip.audioOffsetSec : 0);
  const endsBefore = (k: number) => starts[k] + Math.max(0, offset(clips[k])) + timelineDuration(clips[k]) <= first;
  const startsAfter = (k: number) => starts[k] + Math.min(0, offset(clips[k])) >= last;
  let before = 0;
  while (before < clips.length && endsBefore(before)) before += 1;
  let after = clips.length;
  while (after > before && startsAfter(after - 1)) after -= 1;
  const from = Math.max(0, before - 1);
  return { from, to: Math.min(clips.length, after + 1), start: starts[from] ?? headGapSec };
}
