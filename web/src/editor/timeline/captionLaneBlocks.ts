// The caption lane of the timeline: the preview's caption cues as blocks in editor seconds, each
// with the transcript words it shows when every one of them is known.

import { timelineToDocument } from '../../project/model/timeline';
import type { BaseCaption } from '../workspace/captionState';

export interface CaptionLaneBlock {
  start: number;
  end: number;
  text: string;
  /** The [first, end) document words the cue shows, when every word of it is known. */
  words?: { start: number; end: number };
  /** The words are distinct and follow one another. */
  wholeRange: boolean;
}

const LEAST_LENGTH = 0.001;

export function captionLaneBlocks(base: BaseCaption | null): CaptionLaneBlock[] {
  if (!base) return [];
  const { segments, gaps } = base.storyline;
  return base.track.cues.flatMap((cue, index) => {
    if (!(cue.end > cue.start)) return [];
    const start = timelineToDocument(segments, gaps, cue.start);
    const end = Math.max(start + LEAST_LENGTH, timelineToDocument(segments, gaps, cue.end));
    const shown = base.cueWords[index]?.words ?? [];
    const timed = cue.wordTiming !== false && shown.length > 0 && shown.length === cue.words.length;
    const first = Math.min(...shown);
    const last = Math.max(...shown);
    const wholeRange = timed && new Set(shown).size === shown.length && last - first + 1 === shown.length;
    return [{ start, end, text: cue.text.replace(/\s*\n\s*/g, ' '), ...(timed ? { words: { start: first, end: last + 1 } } : {}), wholeRange }];
  });
}
