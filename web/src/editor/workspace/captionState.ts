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

// ---- the caption store: the preview's cues as the transcript reads them ----

/** A cue as the transcript reads it: the document indices of its words and its number of lines. */
export interface CueWords {
  words: readonly number[];
  rows: number;
}

export interface BaseCaption {
  track: CaptionTrack;
  storyline: Pick<Storyline, 'segments' | 'gaps'>;
  /** One entry per cue of the track; a cue from a subtitle file has no words. */
  cueWords: readonly CueWords[];
}

export interface CaptionSnapshot {
  baseCaption: BaseCaption | null;
}

function createCaptionStore() {
  let snapshot: CaptionSnapshot = { baseCaption: null };
  const listeners = new Set<() => void>();
  return {
    getSnapshot: () => snapshot,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    publish(baseCaption: BaseCaption | null) {
      if (baseCaption === snapshot.baseCaption) return;
      snapshot = { baseCaption };
      for (const listener of [...listeners]) listener();
    },
  };
}

/** The cues the preview shows now; the transcript follows them with its paragraphs and word seeks. */
export const captionStore = createCaptionStore();

/**
 * The cues with the transcript document's index of every word they show. A cue word names its word
 * by its place in the storyline's word view (`viewIds`); the document has the same placed words,
 * found by id.
 */
export function baseCaptionOf(
  track: CaptionTrack,
  storyline: Pick<Storyline, 'segments' | 'gaps'>,
  viewIds: readonly string[],
  documentIds: readonly string[],
): BaseCaption {
  return { track, storyline, cueWords: cueWordsOf(track.cues, viewIds, documentIds) };
}

/** Each cue's words as document indices (none for a cue from a subtitle file) and its number of rows. */
export function cueWordsOf(cues: readonly CaptionCue[], viewIds: readonly string[], documentIds: readonly string[]): CueWords[] {
  const indexOf = new Map<string, number>();
  documentIds.forEach((id, index) => {
    if (!indexOf.has(id)) indexOf.set(id, index);
  });
  return cues.map((cue) => {
    const words: number[] = [];
    for (const word of cue.words) {
      const id = word.wordIndex === undefined ? undefined : viewIds[word.wordIndex];
      const index = id === undefined ? undefined : indexOf.get(id);
      if (index !== undefined) words.push(index);
    }
    const breaks = new Set((cue.lineBreaks ?? []).filter((at) => at > 0 && at < cue.words.length));
    return { words: words.length === cue.words.length ? words : [], rows: breaks.size + 1 };
  });
}
