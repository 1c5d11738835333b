// Words of storyline clips that carry their own transcripts: the run-length keep masks, the one
// document that joins every clip's words in timeline time with a span per clip, writing document
// masks and trimmed pauses back into the clips, and lookups between time, spans and words.

import { sourceLength, sourceToTimeline, timelineToSource } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { DEFAULT_PADDING, type WordPadding } from '../../project/model/timeline';
import {
  decodeMask,
  encodeMask,
  SHARED_MARK,
  type LegacyTranscript,
  type LegacyWord,
} from '../../project/model/transcript';
import { countWhile, isFiniteNumber } from '../../project/model/values';
import { clipSpans, type ClipSpan } from '../../project/model/wordView';
import { segmentTranscript } from '../../project/model/sentences';

export interface StoryDocument {
  transcript: LegacyTranscript;
  /** Keep flags of every document word. */
  mask: boolean[];
  /** Document word indexes whose following pause is trimmed; -1 is the pause before the first. */
  trimmedGaps: number[];
  spans: ClipSpan[];
  duration: number;
}

export const isKept = (flags: readonly boolean[], index: number) =>
  Number.isInteger(index) && index >= 0 && index < flags.length && flags[index] === true;

export const allKept = (count: number): boolean[] =>
  new Array<boolean>(Number.isFinite(count) ? Math.max(0, Math.floor(count)) : 0).fill(true);

export const keptCount = (flags: readonly boolean[]) => flags.filter(Boolean).length;

/** The mask to store: none when there are no words or none is cut. */
export function maskOrNull(flags: readonly boolean[]): string | null {
  return flags.length === 0 || flags.every(Boolean) ? null : encodeMask(flags);
}

const MAX_GAP = 3600;
const headGapOf = (value: unknown) =>
  isFiniteNumber(value) && value > 0 ? Math.min(MAX_GAP, value) : 0;

/** Every storyline clip's words joined in timeline time, in clip order. */
export function buildStoryDocument(
  clips: readonly ProjectClip[],
  options: { sourceId?: string; headGapSec?: number } = {},
): StoryDocument {
  const headGap = headGapOf(options.headGapSec);
  const spans = clipSpans(clips, headGap);
  const words: LegacyWord[] = [];
  const mask: boolean[] = [];
  const gaps = new Set<number>();
  spans.forEach((span, k) => {
    const clip = clips[k];
    const start = isFiniteNumber(clip.in) ? clip.in : 0;
    const timed = { ...clip, in: start, out: start + sourceLength(clip) };
    const own = clip.transcript?.words ?? [];
    const flags = decodeMask(clip.mask, own.length) ?? allKept(own.length);
    span.wordStart = words.length;
    own.forEach((word, index) => {
      const from = Math.min(timed.out, Math.max(timed.in, word.start));
      const to = Math.min(timed.out, Math.max(from, word.end));
      const joined: LegacyWord = {
        i: words.length,
        text: word.text,
        start: sourceToTimeline(timed, span.timelineStart, from),
        end: sourceToTimeline(timed, span.timelineStart, to),
      };
      if (word.speaker !== undefined) joined.speaker = word.speaker;
      words.push(joined);
      mask.push(flags[index]);
    });
    for (const gap of clip.trimmedGaps ?? []) {
      if (Number.isInteger(gap) && gap >= -1 && gap < own.length) gaps.add(span.wordStart + gap);
    }
    span.wordEnd = words.length;
    span.transcribed = own.length > 0;
  });
  const last = spans[spans.length - 1];
  const duration = last ? last.timelineStart + last.duration + (last.gapAfter ?? 0) : headGap;
  return {
    transcript: {
      sourceId: options.sourceId ?? '',
      duration,
      words,
      segments: segmentTranscript(words),
    },
    mask,
    trimmedGaps: [...gaps].sort((a, b) => a - b),
    spans,
    duration,
  };
}

/** The transcript with these words, numbered from 0, and their segments. */
export function withWords(
  transcript: LegacyTranscript,
  words: readonly Omit<LegacyWord, 'i'>[],
): LegacyTranscript {
  const numbered = words.map((word, i) => ({ ...word, i }));
  return { ...transcript, words: numbered, segments: segmentTranscript(numbered) };
}

/** A clip's own trimmed pauses from the document's: -1 only belongs to the first clip. */
export function localTrimmedGaps(gaps: readonly number[], span: ClipSpan): number[] {
  const local = new Set<number>();
  for (const gap of gaps) {
    if (gap === -1) {
      if (span.clipIndex === 0) local.add(-1);
    } else if (gap >= span.wordStart && gap < span.wordEnd) {
      local.add(gap - span.wordStart);
    }
  }
  return [...local].sort((a, b) => a - b);
}

const sameGaps = (a: readonly number[] | undefined, b: readonly number[]) =>
  (a ?? []).length === b.length && b.every((gap, i) => a![i] === gap);

/** Each clip whose span still stands at its position gets its part of the document's flags. */
export function writeBackMasks(
  clips: ProjectClip[],
  spans: readonly ClipSpan[],
  flags: readonly boolean[],
  gaps: readonly number[],
): ProjectClip[] {
  let changed = false;
  const result = clips.map((clip, k) => {
    const span = spans[k];
    if (!span || span.clipId !== clip.id) return clip;
    const empty = span.wordEnd <= span.wordStart;
    const mask = empty ? null : maskOrNull(flags.slice(span.wordStart, span.wordEnd));
    const trimmedGaps = empty ? [] : localTrimmedGaps(gaps, span);
    if ((clip.mask ?? null) === mask && sameGaps(clip.trimmedGaps, trimmedGaps)) return clip;
    changed = true;
    return { ...clip, mask, trimmedGaps };
  });
  return changed ? result : clips;
}

const WORD_TOLERANCE = 0.001;

/**
 * The word playing at time `t` of words sorted by time; between words, the one about to start
 * within `padIn`, else the last one before.
 */
export function wordAt(
  words: readonly { start: number; end: number }[],
  t: number,
  pads: Pick<WordPadding, 'padIn'> = DEFAULT_PADDING,
): number | undefined {
  if (!Number.isFinite(t)) return undefined;
  const lo = countWhile(words.length, (k) => words[k].start - WORD_TOLERANCE <= t);
  const before = lo - 1;
  if (before >= 0 && t < words[before].end - WORD_TOLERANCE) return before;
  const next = words[lo];
  if (next && t >= next.start - pads.padIn) return lo;
  return before >= 0 ? before : undefined;
}

/** The span playing at time `t`; past the end, the last span that has a length. */
export function spanAt(spans: readonly ClipSpan[], t: number): ClipSpan | undefined {
  if (!Number.isFinite(t) || t < 0) return undefined;
  let last: ClipSpan | undefined;
  for (const span of spans) {
    if (!(span.duration > 0)) continue;
    if (span.timelineStart + span.duration > t) return span;
    last = span;
  }
  return last;
}

export const spanToSource = (span: ClipSpan, t: number) =>
  timelineToSource(span.clip, span.timelineStart, t);

export const sourceToSpan = (span: ClipSpan, x: number) =>
  sourceToTimeline(span.clip, span.timelineStart, x);

/** Equal signatures mean the document's layout of clips and words is unchanged. */
export const spansSignature = (spans: readonly ClipSpan[]) =>
  spans.map((s) => `${s.clipId}:${s.wordStart}-${s.wordEnd}:${s.duration}`).join('|');

/** The clip that holds a copy of the word, named after the word id's last "@@". */
export function copyOwnerOf(wordId: string): string | undefined {
  const at = wordId.lastIndexOf(SHARED_MARK);
  if (at < 0) return undefined;
  const owner = wordId.slice(at + SHARED_MARK.length);
  return owner === '' ? undefined : owner;
}

export interface DocumentStats {
  clips: number;
  wordsKept: number;
  wordsDropped: number;
  sourceDuration: number;
}

/** How much of a transcript the storyline still plays. */
export function documentStats(
  document: Pick<StoryDocument, 'spans'>,
  transcript: Pick<LegacyTranscript, 'words' | 'duration'>,
): DocumentStats {
  const wordsKept = document.spans.reduce((sum, s) => sum + (s.wordEnd - s.wordStart), 0);
  return {
    clips: document.spans.length,
    wordsKept,
    wordsDropped: transcript.words.length - wordsKept,
    sourceDuration: transcript.duration,
  };
}
