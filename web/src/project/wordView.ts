// The editor's view of the words (`EditorWordView`): the project transcript laid over the storyline.
// Every storyline clip plays the words of its source whose middle lies inside its window; each such
// occurrence becomes one word with document times, referred to by the word id in the clip that owns it
// and by "<wordId>@@<clipId>" in any other clip, with its keep flag from the cut set and its trimmed
// pause from the trimmed-gap set. The timeline builder and the caption builder take this view.

import { clipRate, timelineLength } from './clipLook';
import type { ProjectClip } from './clips';
import {
  LEADING_GAP,
  sharedReference,
  type ProjectTranscript,
  type ProjectWord,
} from './transcript';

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

/** Words of each source sorted by source start, so each clip finds its words by binary search. */
function wordsBySource(words: readonly ProjectWord[]): Map<string, ProjectWord[]> {
  const bySource = new Map<string, ProjectWord[]>();
  for (const word of words) {
    const list = bySource.get(word.sourceId) ?? [];
    list.push(word);
    bySource.set(word.sourceId, list);
  }
  const middle = (w: ProjectWord) => (w.sourceStart + w.sourceEnd) / 2;
  for (const list of bySource.values()) list.sort((a, b) => middle(a) - middle(b));
  return bySource;
}

function firstAtOrAfter(list: readonly ProjectWord[], x: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((list[mid].sourceStart + list[mid].sourceEnd) / 2 < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface WordViewInput {
  clips: readonly ProjectClip[];
  headGapSec?: number;
  projectTranscript: ProjectTranscript | null;
  cutIds: readonly string[];
  trimmedGapIds: readonly string[];
}

/** The editor's word view of a document. */
export function buildEditorWordView(input: WordViewInput): EditorWordView {
  const headGap = input.headGapSec ?? 0;
  const spans = clipSpans(input.clips, headGap);
  const transcriptWords = input.projectTranscript?.words ?? [];
  const order = new Map(transcriptWords.map((w, i) => [w.id, i]));
  const bySource = wordsBySource(transcriptWords);
  // The owner of a word is the clip it came from when that clip plays it, else the first that does.
  const playedBy = new Map<string, string[]>();
  const occurrences: { span: ClipSpan; words: ProjectWord[] }[] = spans.map((span) => {
    const list = bySource.get(span.sourceId) ?? [];
    const words: ProjectWord[] = [];
    for (let i = firstAtOrAfter(list, span.in); i < list.length; i += 1) {
      const word = list[i];
      if ((word.sourceStart + word.sourceEnd) / 2 >= span.out) break;
      words.push(word);
      const clips = playedBy.get(word.id) ?? [];
      clips.push(span.clipId);
      playedBy.set(word.id, clips);
    }
    words.sort((a, b) => (order.get(a.id) ?? 0) - (order.get(b.id) ?? 0));
    return { span, words };
  });
  const ownerOf = (word: ProjectWord) => {
    const clips = playedBy.get(word.id) ?? [];
    return word.originClipId && clips.includes(word.originClipId) ? word.originClipId : clips[0];
  };
  const cut = new Set(input.cutIds);
  const trimmed = new Set(input.trimmedGapIds);
  const words: ViewWord[] = [];
  const keep: boolean[] = [];
  const trimmedAfter = new Set<number>();
  for (const { span, words: clipWords } of occurrences) {
    const clip = span.clip;
    const rate = clipRate(clip);
    const toDocument = (x: number) =>
      span.timelineStart + (Math.min(clip.out, Math.max(clip.in, x)) - clip.in) / rate;
    span.wordStart = words.length;
    for (const word of clipWords) {
      const ref = ownerOf(word) === span.clipId ? word.id : sharedReference(word.id, span.clipId);
      const sourceEnd = Math.min(word.sourceEnd, clip.out);
      const view: ViewWord = {
        ref,
        wordId: word.id,
        text: word.text,
        clipId: span.clipId,
        clipIndex: span.clipIndex,
        start: toDocument(word.sourceStart),
        end: toDocument(sourceEnd),
        sourceStart: word.sourceStart,
        sourceEnd,
      };
      if (word.speaker !== undefined) view.speaker = word.speaker;
      if (word.hidden) view.hidden = true;
      if (trimmed.has(ref)) trimmedAfter.add(words.length);
      keep.push(!cut.has(ref));
      words.push(view);
    }
    span.wordEnd = words.length;
    span.transcribed = span.wordEnd > span.wordStart;
  }
  return { words, spans, keep, trimmedAfter, leadingTrimmed: trimmed.has(LEADING_GAP), headGap };
}
