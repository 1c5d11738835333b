// Cutting stretches of source time (silences, long word gaps) out of the storyline clips that play
// them: each range is fitted to the clip's frame grid, ranges too short for one frame are left and
// counted, and the clip is replaced by the pieces between the cuts. A clip whose sound was detached
// keeps the cut stretches as silent pieces, so its picture stays where it is.

import type { ProjectClip } from '../../project/model/clips';
import { snapToFrame } from '../../project/model/timeline';
import type { ProjectWord } from '../../project/model/transcript';
import type { ClipSpan } from '../../project/model/wordView';
import { isFreezeFrame, playbackRate } from './clipFields';
import { gapAfter } from './gaps';
import { idMakerFor, type ClipIdMaker } from './ids';
import { clipPiece, minPieceOf } from './pieces';

export interface SourceRange {
  sourceId: string;
  start: number;
  end: number;
}

export interface RangeRemoval {
  clips: ProjectClip[];
  /** The ranges that landed in at least one clip. */
  appliedRanges: SourceRange[];
  /** Landed stretches left in place because they are shorter than one frame of their clip. */
  skippedRanges: number;
  /** Timeline seconds taken out of the storyline. */
  removedSec: number;
  clipsAfter: number;
  /** No clip was touched. */
  noop: boolean;
}

const EDGE = 1e-6;

const carriesSound = (clip: ProjectClip) => clip.audioEnabled !== false && !isFreezeFrame(clip);

/** The part of a range inside the clip's source window, or null when it does not reach into it. */
function overlapIn(clip: ProjectClip, range: SourceRange): [number, number] | null {
  if (range.sourceId !== clip.sourceId || !Number.isFinite(range.start) || !Number.isFinite(range.end)) return null;
  const a = Math.max(range.start, clip.in);
  const b = Math.min(range.end, clip.out);
  return b - a > EDGE ? [a, b] : null;
}

/** The ranges that reach into a storyline clip of their source that has its sound on. */
export function landingRanges<R extends SourceRange>(clips: readonly ProjectClip[], ranges: readonly R[]): R[] {
  const playing = clips.filter(carriesSound);
  return ranges.filter((range) => playing.some((clip) => overlapIn(clip, range) !== null));
}

/** Sorted cut stretches with overlapping ones joined. */
function mergeStretches(stretches: [number, number][]): [number, number][] {
  const sorted = [...stretches].sort((x, y) => x[0] - y[0] || x[1] - y[1]);
  const merged: [number, number][] = [];
  for (const [a, b] of sorted) {
    const last = merged[merged.length - 1];
    if (last && a <= last[1] + EDGE) last[1] = Math.max(last[1], b);
    else merged.push([a, b]);
  }
  return merged;
}

/**
 * Cuts the ranges out of the storyline clips. `frameRateOf` gives a source's frame rate (a default
 * frame when unknown); `liftedIds` are ids the new pieces must not take.
 */
export function removeSourceRanges(
  clips: readonly ProjectClip[],
  ranges: readonly SourceRange[],
  frameRateOf: (sourceId: string) => number | undefined,
  liftedIds: Iterable<string> = [],
): RangeRemoval {
  // Made at the first piece: most calls (the summary of a removal, ranges in no clip) make none, and
  // the maker gathers every clip id of the storyline.
  let maker: ClipIdMaker | undefined;
  const nextId = () => (maker ??= idMakerFor(clips, liftedIds))();
  const applied = new Set<SourceRange>();
  let skipped = 0;
  let removedSec = 0;
  let touched = false;
  const result: ProjectClip[] = [];
  for (const clip of clips) {
    if (!carriesSound(clip)) {
      result.push(clip);
      continue;
    }
    const rate = frameRateOf(clip.sourceId);
    const frame = minPieceOf(rate);
    const cuts: [number, number][] = [];
    for (const range of ranges) {
      const overlap = overlapIn(clip, range);
      if (!overlap) continue;
      applied.add(range);
      const a = snapToFrame(overlap[0], rate, 'up');
      const b = snapToFrame(overlap[1], rate, 'down');
      if (b - a < frame - EDGE) skipped += 1;
      else cuts.push([a, b]);
    }
    if (cuts.length === 0) {
      result.push(clip);
      continue;
    }
    touched = true;
    const stretches = mergeStretches(cuts);
    // The kept stretches between the cuts, each followed by the cut after it (if any).
    const parts: { from: number; to: number; cut: boolean }[] = [];
    let at = clip.in;
    for (const [a, b] of stretches) {
      if (a > at) parts.push({ from: at, to: a, cut: false });
      parts.push({ from: a, to: b, cut: true });
      at = b;
    }
    if (clip.out > at) parts.push({ from: at, to: clip.out, cut: false });
    const detached = clip.linked === false;
    const kept = parts.filter((p) => (detached || !p.cut) && p.to - p.from >= frame - EDGE);
    const speed = playbackRate(clip);
    const keptSource = kept.filter((p) => !p.cut).reduce((sum, p) => sum + (p.to - p.from), 0);
    if (!detached) removedSec += (clip.out - clip.in - keptSource) / speed;
    kept.forEach((part, i) => {
      const id = i === 0 ? clip.id : nextId();
      const last = i === kept.length - 1;
      const piece: ProjectClip = { ...clipPiece(clip, part.from, part.to, id, last ? gapAfter(clip) : 0), windowFinal: true };
      if (part.cut) piece.audioEnabled = false;
      result.push(piece);
    });
  }
  return {
    clips: touched ? result : [...clips],
    appliedRanges: ranges.filter((r) => applied.has(r)),
    skippedRanges: skipped,
    removedSec,
    clipsAfter: touched ? result.length : clips.length,
    noop: !touched,
  };
}

/** What a removal would do, without the clips. */
export function sourceRangeRemovalSummary(
  clips: readonly ProjectClip[],
  ranges: readonly SourceRange[],
  frameRateOf: (sourceId: string) => number | undefined,
): Pick<RangeRemoval, 'removedSec' | 'skippedRanges' | 'clipsAfter' | 'appliedRanges'> {
  const { removedSec, skippedRanges, clipsAfter, appliedRanges } = removeSourceRanges(clips, ranges, frameRateOf);
  return { removedSec, skippedRanges, clipsAfter, appliedRanges };
}

// ---- word gaps --------------------------------------------------------------------------------

export interface GapPreview {
  start: number;
  end: number;
  /** The document index of the word after the gap (the word count after the last word). */
  wordPosition: number;
  trailing?: true;
}

export interface WordGapRemoval {
  afterWord: number;
  ranges: SourceRange[];
  preview: GapPreview[];
}

/** Document time of a source time inside a span. */
const spanTime = (span: ClipSpan, t: number) => {
  const rate = span.out > span.in && span.duration > 0 ? (span.out - span.in) / span.duration : 1;
  return span.timelineStart + (t - span.in) / rate;
};

/**
 * The source stretches that removing each word gap takes out: between the kept words on either side
 * of the gap (the file's start or end at the edges), less the audio kept after the last sound
 * (`padOut`) and before the next one (`padIn`). `afterWord` -1 is the gap before the first word.
 */
export function wordGapRemovalRanges(
  gaps: readonly number[],
  words: readonly ProjectWord[],
  mask: readonly boolean[],
  spans: readonly ClipSpan[],
  padding: { padIn: number; padOut: number },
): WordGapRemoval[] {
  const spanOf = (index: number) => spans.find((s) => index >= s.wordStart && index < s.wordEnd);
  const keptAfter = (index: number) => {
    for (let k = index + 1; k < words.length; k += 1) if (mask[k] !== false) return k;
    return -1;
  };
  const keptBefore = (index: number) => {
    for (let k = index; k >= 0; k -= 1) if (mask[k] !== false) return k;
    return -1;
  };
  const removals: WordGapRemoval[] = [];
  for (const afterWord of gaps) {
    const before = afterWord < 0 ? -1 : keptBefore(afterWord);
    const after = keptAfter(afterWord < 0 ? -1 : afterWord);
    const anchor = before >= 0 ? before : after;
    if (anchor < 0) continue;
    const span = spanOf(anchor);
    if (!span) continue;
    const first = before >= 0 ? words[before]! : null;
    const next = after >= 0 ? words[after]! : null;
    // A gap that crosses into another clip or source ends at the edge of the word's own clip.
    const sameSpan = first && next && spanOf(after) === span && next.sourceId === first.sourceId;
    const from = (first ? first.sourceEnd : span.in) + (first ? padding.padOut : 0);
    const to = (next && (sameSpan || !first) ? next.sourceStart : span.out) - (next && (sameSpan || !first) ? padding.padIn : 0);
    const start = Math.max(from, span.in);
    const end = Math.min(to, span.out);
    if (!(end - start > EDGE)) continue;
    const trailing = !next || !sameSpan;
    removals.push({
      afterWord,
      ranges: [{ sourceId: span.sourceId, start, end }],
      preview: [
        {
          start: spanTime(span, start),
          end: spanTime(span, end),
          wordPosition: after >= 0 ? after : words.length,
          ...(trailing && first ? { trailing: true as const } : {}),
        },
      ],
    });
  }
  return removals;
}
