// Committing pasted clips to an anchored project. Pasted clips bring their words as their own
// transcripts; the project transcript takes them in, so that words copied from another project
// (or another file) are read, cut and searched like the project's own, and words the project
// already has stay one word.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { AnchoredEntry } from '../../project/model/history';
import {
  LEADING_GAP,
  SHARED_MARK,
  convertLegacyClips,
  referenceBase,
  type CoverageRange,
  type ProjectWord,
} from '../../project/model/transcript';
import { followSplitPieces } from '../transcript/wordIds';
import { splitCutIds, type AnchoredPatch, type SplitView } from './history';

/** What a paste leaves: the new arrangement and the pasted clips' ids. */
export interface PastedClips {
  clips: ProjectClip[];
  headGapSec: number;
  lifted: LiftedClip[];
  newIds: readonly string[];
}

/**
 * The clip a paste split, and the id of its right part: a paste inside a clip leaves its left part
 * under the old id just before the pasted block and its right part, under a new id, after it.
 */
function splitOf(before: readonly ProjectClip[], paste: PastedClips) {
  const known = new Set([...before.map((clip) => clip.id), ...paste.newIds]);
  const right = paste.clips.find((clip) => !known.has(clip.id));
  const first = paste.clips.findIndex((clip) => paste.newIds.includes(clip.id));
  const left = first > 0 ? paste.clips[first - 1] : undefined;
  return right && left ? { originalId: left.id, newClip: right } : undefined;
}

/** A generated word id "<clipId>:<n>" names its clip before the last ":". */
const idClip = (id: string) => (id.includes(':') ? id.slice(0, id.lastIndexOf(':')) : id);
const sameWord = (a: ProjectWord, b: ProjectWord) =>
  a.sourceId === b.sourceId &&
  a.text === b.text &&
  a.sourceStart === b.sourceStart &&
  a.sourceEnd === b.sourceEnd;

/** `range` (a project word or a transcribed stretch) holds the middle of `word`. */
const holdsMiddle = (range: CoverageRange, word: ProjectWord) => {
  const middle = (word.sourceStart + word.sourceEnd) / 2;
  return range.sourceId === word.sourceId && middle >= range.sourceStart && middle <= range.sourceEnd;
};

/**
 * The anchored step of a paste: the arrangement, the project transcript with the pasted words
 * merged in, and the cut and trimmed-gap lists with the split clip's carried over and the pasted
 * clips' own mapped onto the merged words.
 */
export function pastedClipsPatch(
  tip: AnchoredEntry,
  view: SplitView | undefined,
  paste: PastedClips,
): AnchoredPatch {
  const arrangement = { clips: paste.clips, headGapSec: paste.headGapSec, liftedClips: paste.lifted };
  const transcript = tip.transcript;
  if (!transcript) return arrangement;
  const pastedIds = new Set(paste.newIds);
  const converted = convertLegacyClips(paste.clips.filter((clip) => pastedIds.has(clip.id)));

  const words = [...transcript.words];
  const byId = new Map(words.map((word) => [word.id, word]));
  const mapped = new Map<string, string>();
  for (const word of converted.projectTranscript?.words ?? []) {
    // A stretch the project has transcribed keeps the project's words: a copy made before it was
    // transcribed again brings the words that run replaced, which would show beside the new ones.
    const existing = transcript.words.find((known) => sameWord(known, word)) ?? transcript.words.find((known) => holdsMiddle(known, word));
    if (existing) {
      mapped.set(word.id, existing.id);
      continue;
    }
    if ((transcript.coverage ?? []).some((range) => holdsMiddle(range, word))) continue;
    const added: ProjectWord = { ...word, originClipId: idClip(word.id) };
    words.push(added);
    byId.set(added.id, added);
    mapped.set(word.id, added.id);
  }
  // A pasted reference names its word and the clip that plays it; it stays bare only when that
  // clip is where the mapped word lives.
  const mapReference = (reference: string) => {
    const base = referenceBase(reference);
    const at = reference.indexOf(SHARED_MARK);
    const clip = at >= 0 ? reference.slice(at + SHARED_MARK.length) : idClip(base);
    const id = mapped.get(base) ?? base;
    const origin = byId.get(id)?.originClipId ?? idClip(id);
    return origin === clip ? id : `${id}${SHARED_MARK}${clip}`;
  };

  const split = splitOf(tip.clips, paste);
  const carried = split ? splitCutIds(tip, view, split.originalId, split.newClip) : undefined;
  // The split clip's references follow its words into its right part; the pasted clips are no
  // pieces of it, whatever stretch of its source they play.
  const pieces = [...paste.clips.filter((clip) => !pastedIds.has(clip.id)), ...paste.lifted];
  const follow = (ids: readonly string[]) => [
    ...new Set(followSplitPieces(words, ids, [...tip.clips, ...tip.liftedClips], pieces)),
  ];
  // The pasted clips' own leading pause belongs to the project they came from.
  const pastedTrims = converted.trimmedGapIds.filter((id) => id !== LEADING_GAP);
  const coverage = [...(transcript.coverage ?? []), ...(converted.projectTranscript?.coverage ?? [])];
  return {
    ...arrangement,
    transcript: coverage.length > 0 ? { words, coverage } : { words },
    cuts: [...follow(carried?.cuts ?? tip.cuts), ...converted.cutIds.map(mapReference)],
    trims: [...follow(carried?.trims ?? tip.trims), ...pastedTrims.map(mapReference)],
  };
}
