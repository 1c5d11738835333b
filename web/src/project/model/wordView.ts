// The editor's view of the words (`EditorWordView`) as the timeline builder and the caption builder
// read it: the storyline's clips in document time, each with the run of words it plays, every word
// under the reference by which the cut and trimmed-gap sets name it, with its keep flag and trimmed
// pause. The transcript model decides which words a clip plays and builds the view.

import { timelineLength } from './clipLook';
import type { ProjectClip } from './clips';

/** One storyline clip as the timeline sees it. */
export interface ClipSpan {
  clipId: string;
  clipIndex: number;
  sourceId: string;
  in: number;
  out: number;
  /** The clip's words: wordStart .. wordEnd - 1 of the view's words. */
  wordStart: number;
  wordEnd: number;
  /** Its start in document time. */
  timelineStart: number;
  /** Its length in document time. */
  duration: number;
  transcribed: boolean;
  windowFinal: boolean;
  gapAfter?: number;
  /** The clip itself, whose look fields the segments carry. */
  clip: ProjectClip;
}

export interface ViewWord {
  /** The reference by which the cut and trimmed-gap sets name this occurrence. */
  ref: string;
  wordId: string;
  text: string;
  clipId: string;
  clipIndex: number;
  /** Document seconds. */
  start: number;
  end: number;
  /** Source seconds (the end is limited to the clip's out-point). */
  sourceStart: number;
  sourceEnd: number;
  speaker?: string;
  hidden?: true;
}

export interface EditorWordView {
  words: ViewWord[];
  spans: ClipSpan[];
  keep: boolean[];
  /** Word indexes whose following pause is trimmed. */
  trimmedAfter: Set<number>;
  /** The pause before the first word is trimmed. */
  leadingTrimmed: boolean;
  headGap: number;
}

/** The clip spans of a storyline in document time, without words. */
export function clipSpans(clips: readonly ProjectClip[], headGap = 0): ClipSpan[] {
  let at = headGap;
  return clips.map((clip, clipIndex) => {
    const duration = timelineLength(clip);
    const gap = (clip.gapAfterSec as number | undefined) ?? 0;
    const span: ClipSpan = {
      clipId: clip.id,
      clipIndex,
      sourceId: clip.sourceId,
      in: clip.in,
      out: clip.out,
      wordStart: 0,
      wordEnd: 0,
      timelineStart: at,
      duration,
      transcribed: false,
      windowFinal: clip.windowFinal === true,
      clip,
    };
    if (gap > 0) span.gapAfter = gap;
    at += duration + gap;
    return span;
  });
}
