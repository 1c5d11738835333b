// A clip's own transcript, the copy of the project's words that a clip carries with it (pasted
// clips and per-clip documents), made anew from the project words whenever those change, so that
// what a clip carries never disagrees with the project transcript.

import type { ProjectClip } from './clips';
import { segmentTranscript } from './sentences';
import { SHARED_MARK, type LegacyTranscript, type LegacyWord, type ProjectWord } from './transcript';

const middle = (word: ProjectWord) => (word.sourceStart + word.sourceEnd) / 2;

/**
 * A clip's own transcript made from the project words of its source whose middle lies inside it,
 * with source times; null when none does. Clip edges sit on whole frames, so a clip that ends where
 * the next word starts holds a hair of that word: a word is the clip's when the clip plays its
 * middle, not when it only touches it.
 */
export function ownTranscript(
  clip: ProjectClip,
  words: readonly ProjectWord[],
): LegacyTranscript | null {
  const inside = words
    .filter(
      (w) =>
        !w.id.includes(SHARED_MARK) &&
        w.sourceId === clip.sourceId &&
        middle(w) >= clip.in &&
        middle(w) < clip.out,
    )
    .sort((a, b) => a.sourceStart - b.sourceStart)
    .map((w, i) => {
      const out: LegacyWord = { i, text: w.text, start: w.sourceStart, end: w.sourceEnd };
      if (w.speaker !== undefined) out.speaker = w.speaker;
      if (w.hidden) out.hidden = true;
      return out;
    });
  if (inside.length === 0) return null;
  return {
    sourceId: clip.sourceId,
    duration: clip.out - clip.in,
    words: inside,
    segments: segmentTranscript(inside),
  };
}
