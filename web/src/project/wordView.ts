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

/** The words of one source sorted by their middles, with each word's place in the transcript. */
interface SourceWords {
  words: ProjectWord[];
  ranks: number[];
  middles: number[];
}

function wordsBySource(words: readonly ProjectWord[]): Map<string, SourceWords> {
  const positions = new Map<string, number[]>();
  words.forEach((word, i) => {
    const list = positions.get(word.sourceId);
    if (list) list.push(i);
    else positions.set(word.sourceId, [i]);
  });
  const middle = (i: number) => (words[i].sourceStart + words[i].sourceEnd) / 2;
  const bySource = new Map<string, SourceWords>();
  for (const [sourceId, list] of positions) {
    // Transcripts are usually in time order already; sorting is then skipped.
    let sorted = true;
    for (let k = 1; k < list.length && sorted; k += 1)
      sorted = middle(list[k]) >= middle(list[k - 1]);
    if (!sorted) list.sort((x, y) => middle(x) - middle(y));
    bySource.set(sourceId, {
      words: list.map((i) => words[i]),
      ranks: list,
      middles: list.map(middle),
    });
  }
  return bySource;
}

function firstAtOrAfter(middles: readonly number[], x: number): number {
  let lo = 0;
  let hi = middles.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (middles[mid] < x) lo = mid + 1;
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
  const bySource = wordsBySource(transcriptWords);
  const none: SourceWords = { words: [], ranks: [], middles: [] };
  // Each clip plays a run of its source's words: those whose middle lies inside its window.
  const ranges = spans.map((span) => {
    const source = bySource.get(span.sourceId) ?? none;
    return {
      source,
      from: firstAtOrAfter(source.middles, span.in),
      to: firstAtOrAfter(source.middles, span.out),
    };
  });
  // The owner of a word is the clip it came from when that clip plays it, else the first that does.
  const firstPlayer = new Map<SourceWords, Int32Array>();
  ranges.forEach(({ source, from, to }, k) => {
    let players = firstPlayer.get(source);
    if (!players) {
      players = new Int32Array(source.words.length).fill(-1);
      firstPlayer.set(source, players);
    }
    for (let i = from; i < to; i += 1) if (players[i] < 0) players[i] = k;
  });
  const spanById = new Map(spans.map((span) => [span.clipId, span]));
  const ownerOf = (source: SourceWords, i: number) => {
    const origin = source.words[i].originClipId;
    const span = origin === undefined ? undefined : spanById.get(origin);
    const middle = source.middles[i];
    if (
      span &&
      span.sourceId === source.words[i].sourceId &&
      middle >= span.in &&
      middle < span.out
    )
      return span.clipId;
    return spans[firstPlayer.get(source)![i]]?.clipId;
  };
  /** Positions in the source list of the clip's words, in transcript order. */
  const clipWordsOf = (k: number): number[] => {
    const { source, from, to } = ranges[k];
    const run: number[] = [];
    let sorted = true;
    for (let i = from; i < to; i += 1) {
      if (run.length > 0 && source.ranks[i] < source.ranks[run[run.length - 1]]) sorted = false;
      run.push(i);
    }
    return sorted ? run : run.sort((x, y) => source.ranks[x] - source.ranks[y]);
  };
  const cut = new Set(input.cutIds);
  const trimmed = new Set(input.trimmedGapIds);
  const words: ViewWord[] = [];
  const keep: boolean[] = [];
  const trimmedAfter = new Set<number>();
  spans.forEach((span, k) => {
    const source = ranges[k].source;
    const clip = span.clip;
    const rate = clipRate(clip);
    const toDocument = (x: number) =>
      span.timelineStart + (Math.min(clip.out, Math.max(clip.in, x)) - clip.in) / rate;
    span.wordStart = words.length;
    for (const i of clipWordsOf(k)) {
      const word = source.words[i];
      const ref =
        ownerOf(source, i) === span.clipId ? word.id : sharedReference(word.id, span.clipId);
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
  });
  return { words, spans, keep, trimmedAfter, leadingTrimmed: trimmed.has(LEADING_GAP), headGap };
}
