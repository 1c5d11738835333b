// The caption the preview shows at the playhead: the export's caption states (a blank, a whole cue
// or a cue with its heard word), looked up at the storyline time the playhead maps to, so that the
// preview shows what the burnt-in captions of the export show at the same moment.

import type { CaptionCue } from '../../project/model/captionCues';
import { documentToTimeline } from '../../project/model/timeline';
import { captionSegments, type CaptionSegment } from '../export/exportPictures';
import type { Storyline } from './storyline';

export interface ShownCaption {
  cue: CaptionCue;
  /** The heard word's position in the cue, or -1 when no word is highlighted. */
  word: number;
}

export interface CaptionTrack {
  cues: readonly CaptionCue[];
  states: readonly CaptionSegment[];
}

export const captionTrack = (cues: readonly CaptionCue[], highlight: boolean): CaptionTrack => ({
  cues,
  states: captionSegments(cues, Number.POSITIVE_INFINITY, highlight),
});

/** The caption at editor time `time` of the storyline, or null between cues. */
export function captionAt(track: CaptionTrack, storyline: Pick<Storyline, 'segments' | 'gaps'>, time: number): ShownCaption | null {
  const t = documentToTimeline(storyline.segments, storyline.gaps, time);
  const { states } = track;
  let lo = 0;
  let hi = states.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (states[mid]!.start <= t) lo = mid;
    else hi = mid - 1;
  }
  const state = states[lo];
  if (!state || state.cue < 0 || t < state.start || t >= state.end) return null;
  const cue = track.cues[state.cue];
  return cue ? { cue, word: state.word } : null;
}
