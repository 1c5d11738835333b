// Seeking to a word while captions show: the playhead goes where the word's caption is on screen,
// not merely where the word starts, so that a click on a word shows its caption in the preview.

import { timelineToDocument } from '../../project/model/timeline';
import { captionAt, type BaseCaption } from '../workspace/captionState';

/** How many frame steps a seek tries when the preview still shows another caption. */
export const CAPTION_SEEK_STEPS = 4;

const SLACK = 1e-9;

/** The cue that shows the document word, or -1. */
export function cueOfWord(base: BaseCaption, index: number): number {
  return base.cueWords.findIndex((cue) => cue.words.includes(index));
}

/** Whether the caption shown at editor time `time` is cue `cue`. */
export const showsCue = (base: BaseCaption, cue: number, time: number): boolean => captionAt(base.track, base.storyline, time)?.cue === base.track.cues[cue];

/**
 * Where a click on a word seeks: the later of the word's start and its caption's start, moved to
 * the middle of the first whole frame at or after it while the caption still shows there; the
 * word's start when no caption shows the word.
 */
export function captionSeekTarget(base: BaseCaption, index: number, wordStart: number, frameSec: number): number {
  const cue = cueOfWord(base, index);
  const shown = base.track.cues[cue];
  if (!shown) return wordStart;
  const target = Math.max(wordStart, timelineToDocument(base.storyline.segments, base.storyline.gaps, shown.start));
  if (!(frameSec > 0)) return target;
  const middle = (Math.ceil(target / frameSec - SLACK) + 0.5) * frameSec;
  return showsCue(base, cue, middle) ? middle : target;
}

/** The first of the next frame times after `from` that shows the cue, or null within the steps. */
export function captionRetryTime(base: BaseCaption, cue: number, from: number, frameSec: number): number | null {
  if (!(frameSec > 0)) return null;
  for (let step = 1; step <= CAPTION_SEEK_STEPS; step += 1) {
    const time = from + step * frameSec;
    if (showsCue(base, cue, time)) return time;
  }
  return null;
}
