// Long pauses in the transcript: which word gaps reach a threshold, and what removing a set of
// them cuts out of the storyline. The transcript's word-gap bar and the assistant's word-gap command
// both cut through `wordGapRemoval`, so they make the same edit of the same gaps.

import type { ProjectClip } from '../../project/model/clips';
import { removeSourceRanges, wordGapRemovalRanges, type RangeRemoval, type WordGapRemoval } from '../clip_ops/sourceRanges';
import type { SpeechDocument } from '../transcript/speechDocument';

/** What the finder reads of a word: where it is heard in its file. */
export interface GapWord {
  sourceId: string;
  sourceStart: number;
  sourceEnd: number;
}

export interface GapPadding {
  padIn: number;
  padOut: number;
}

const SLACK = 1e-9;

/**
 * The word gaps whose removable part (the gap less the audio kept after the word before it and
 * before the word after it) reaches the threshold, as the document index of the word before each:
 * -1 is the silence before the first kept word and the last kept word's index the one after it;
 * those two only when the file's length is known. Cut words are skipped; a gap between two files is
 * no pause.
 */
export function findWordGaps(
  words: readonly GapWord[],
  mask: readonly boolean[],
  thresholdSec: number,
  padding: GapPadding,
  durationOf: (sourceId: string) => number | undefined,
): number[] {
  const kept: number[] = [];
  words.forEach((_, index) => {
    if (mask[index] !== false) kept.push(index);
  });
  if (kept.length === 0) return [];
  const reaches = (removable: number) => removable >= thresholdSec - SLACK;
  const gaps: number[] = [];
  const first = words[kept[0]!]!;
  if (durationOf(first.sourceId) !== undefined && reaches(first.sourceStart - padding.padIn)) gaps.push(-1);
  for (let k = 0; k + 1 < kept.length; k += 1) {
    const word = words[kept[k]!]!;
    const next = words[kept[k + 1]!]!;
    if (next.sourceId === word.sourceId && reaches(next.sourceStart - word.sourceEnd - padding.padIn - padding.padOut)) gaps.push(kept[k]!);
  }
  const lastIndex = kept[kept.length - 1]!;
  const last = words[lastIndex]!;
  const duration = durationOf(last.sourceId);
  if (duration !== undefined && reaches(duration - last.sourceEnd - padding.padOut)) gaps.push(lastIndex);
  return gaps;
}

export interface WordGapCut {
  /** The gaps whose stretch lands in a storyline clip. */
  offers: WordGapRemoval[];
  result: RangeRemoval;
}

/** What removing the given gaps does to the storyline: the gaps that land in clips, and the cut. */
export function wordGapRemoval(
  document: Pick<SpeechDocument, 'words' | 'mask' | 'clipSpans'>,
  gaps: readonly number[],
  padding: GapPadding,
  clips: readonly ProjectClip[],
  frameRateOf: (sourceId: string) => number | undefined,
  liftedIds: readonly string[] = [],
): WordGapCut {
  const removals = wordGapRemovalRanges(gaps, document.words, document.mask, document.clipSpans, padding);
  const result = removeSourceRanges(clips, removals.flatMap((r) => r.ranges), frameRateOf, liftedIds);
  const landed = new Set(result.appliedRanges);
  return { offers: removals.filter((r) => r.ranges.some((range) => landed.has(range))), result };
}
