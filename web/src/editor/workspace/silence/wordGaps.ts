// Long pauses in the transcript: which word gaps reach a threshold, and what removing a set of
// them cuts out of the storyline. The transcript's word-gap bar and the assistant's word-gap command
// both cut through `wordGapRemoval`, so they make the same edit of the same gaps. On a camera placed
// as its picture over a clip of each sound stream the words are the streams' words: their gaps are
// cut from the picture, which the streams then follow (see heardSound.ts).

import type { ProjectClip } from '../../../project/model/clips';
import type { ClipSpan } from '../../../project/model/wordView';
import { removeSourceRanges, wordGapRemovalRanges, type RangeRemoval, type WordGapRemoval } from '../../clip_ops/sourceRanges';
import type { SpeechDocument } from '../../transcript/speechDocument';
import type { HeardSound } from './heardSound';

export interface GapPadding {
  padIn: number;
  padOut: number;
}

/** What the finder reads of a transcript: its placed words, their heard times and their clips. */
export interface GapDocument {
  words: readonly { sourceId: string }[];
  mask: readonly boolean[];
  clipSpans: readonly Pick<ClipSpan, 'wordStart' | 'wordEnd' | 'timelineStart' | 'duration'>[];
  transcript: { words: readonly { start: number; end: number }[] };
}

const SLACK = 1e-9;

/**
 * The word gaps whose removable part (the pause as it is heard on the timeline, less the audio kept
 * after the word before it and before the word after it) reaches the threshold, as the document
 * index of the word before each: -1 is the silence from its clip's start to the first kept word and
 * the last kept word's index the one from it to its clip's end; those two only when the file's
 * length is known. Cut words are skipped; a change of file is no pause. Measuring what is heard
 * keeps a removed pause from being found again in the source time its words still span.
 */
export function findWordGaps(
  document: GapDocument,
  thresholdSec: number,
  padding: GapPadding,
  durationKnown: (sourceId: string) => boolean,
): number[] {
  const { words, mask, clipSpans } = document;
  const heard = document.transcript.words;
  const kept: number[] = [];
  words.forEach((_, index) => {
    if (mask[index] !== false && heard[index]) kept.push(index);
  });
  if (kept.length === 0) return [];
  const reaches = (removable: number) => removable >= thresholdSec - SLACK;
  const spanOf = (index: number) => clipSpans.find((s) => index >= s.wordStart && index < s.wordEnd);
  const gaps: number[] = [];
  const firstIndex = kept[0]!;
  const firstSpan = spanOf(firstIndex);
  if (firstSpan && durationKnown(words[firstIndex]!.sourceId) && reaches(heard[firstIndex]!.start - firstSpan.timelineStart - padding.padIn)) gaps.push(-1);
  for (let k = 0; k + 1 < kept.length; k += 1) {
    const index = kept[k]!;
    const next = kept[k + 1]!;
    if (words[next]!.sourceId !== words[index]!.sourceId) continue;
    if (reaches(heard[next]!.start - heard[index]!.end - padding.padIn - padding.padOut)) gaps.push(index);
  }
  const lastIndex = kept[kept.length - 1]!;
  const lastSpan = spanOf(lastIndex);
  const spanEnd = lastSpan ? lastSpan.timelineStart + lastSpan.duration : 0;
  if (lastSpan && durationKnown(words[lastIndex]!.sourceId) && reaches(spanEnd - heard[lastIndex]!.end - padding.padOut)) gaps.push(lastIndex);
  return gaps;
}

export interface WordGapCut {
  /** The gaps whose stretch lands in a storyline clip. */
  offers: WordGapRemoval[];
  result: RangeRemoval;
}

/**
 * What removing the given gaps does to the storyline as heard (`clips` and `under` of the edit's
 * heard sound): the gaps that land in clips, and the cut. A stream plays its file's own seconds, so
 * a gap in a stream clip under a picture is the same stretch of the picture's file.
 */
export function wordGapRemoval(
  document: Pick<SpeechDocument, 'words' | 'mask' | 'clipSpans'>,
  gaps: readonly number[],
  padding: GapPadding,
  clips: readonly ProjectClip[],
  frameRateOf: (sourceId: string) => number | undefined,
  liftedIds: readonly string[] = [],
  under: HeardSound['under'] = new Map(),
): WordGapCut {
  const pictureOf = new Map<string, string>();
  for (const clip of clips) for (const stream of under.get(clip.id) ?? []) pictureOf.set(stream.sourceId, clip.sourceId);
  const removals = wordGapRemovalRanges(gaps, document.words, document.mask, document.clipSpans, padding).map((removal) => ({
    ...removal,
    ranges: removal.ranges.map((range) => ({ ...range, sourceId: pictureOf.get(range.sourceId) ?? range.sourceId })),
  }));
  const result = removeSourceRanges(clips, removals.flatMap((r) => r.ranges), frameRateOf, liftedIds);
  const landed = new Set(result.appliedRanges);
  return { offers: removals.filter((r) => r.ranges.some((range) => landed.has(range))), result };
}
