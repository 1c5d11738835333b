// The transcript document of an anchored project: the words heard in the edited video, in timeline
// order, each tied to the clip it is heard in and to its timeline time, with its kept flag. The
// speech document follows every track and the audible windows; the anchored view follows the
// storyline alone and is what the edit history reads; the word view of the timeline and caption
// builders comes from the same storyline placement.

import { clipRate, timelineLength } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { storylineLength } from '../../project/model/document';
import type { ProjectSource } from '../../project/model/sources';
import {
  LEADING_GAP,
  SHARED_MARK,
  referenceBase,
  type LegacyWord,
  type ProjectTranscript,
  type ProjectWord,
  type TranscriptSegment,
} from '../../project/model/transcript';
import { countWhile, keepingLast } from '../../project/model/values';
import {
  clipSpans,
  type ClipSpan,
  type EditorWordView,
  type ViewWord,
} from '../../project/model/wordView';
import { heardOccurrences, occurrenceTime, type AudibleOccurrence } from './occurrences';
import { placeProjectWords, type Placement, type WordSpan } from './placement';
import { segmentTranscript } from '../../project/model/sentences';

/** A word as the editor renders it and the playback clock matches it (timeline seconds). */
export interface DisplayWord extends LegacyWord {
  /** The clip the word is heard in. */
  timelineClipId?: string;
}

export interface DisplayTranscript {
  sourceId: string;
  duration: number;
  words: DisplayWord[];
  segments: TranscriptSegment[];
}

export interface SpeechDocument {
  occurrences: readonly AudibleOccurrence[];
  /** The placed word instances, one per document word. */
  words: ProjectWord[];
  /** The occurrence each document word is heard in. */
  owners: AudibleOccurrence[];
  mask: boolean[];
  clipSpans: ClipSpan[];
  transcript: DisplayTranscript;
}

export interface AnchoredView {
  words: ProjectWord[];
  mask: boolean[];
  /** One per storyline clip, empty (and not transcribed) for a clip without words. */
  clipSpans: ClipSpan[];
  anchoredSpans: WordSpan[];
  /** Document indices whose following gap is trimmed (-1: the gap before the first word). */
  trimmedAfterWords: number[];
  transcript: DisplayTranscript;
}

const EDGE = 1e-6;

function displayWord(
  word: ProjectWord,
  i: number,
  start: number,
  end: number,
  clipId: string,
): DisplayWord {
  const out: DisplayWord = { i, text: word.text, start, end, timelineClipId: clipId };
  if (word.speaker !== undefined) out.speaker = word.speaker;
  if (word.hidden) out.hidden = true;
  return out;
}

const displayTranscript = (words: DisplayWord[], duration: number): DisplayTranscript => ({
  sourceId: '',
  duration,
  words,
  segments: segmentTranscript(words),
});

function inWindows(occurrence: AudibleOccurrence, x: number): boolean {
  for (const w of occurrence.windows) if (x >= w.in && x <= w.out) return true;
  return false;
}

export function buildSpeechDocument(
  clips: readonly ProjectClip[],
  liftedClips: readonly LiftedClip[],
  headGapSec: number,
  sources: readonly ProjectSource[],
  projectTranscript: ProjectTranscript,
  cuts: readonly string[],
): SpeechDocument {
  const occurrences = heardOccurrences(clips, liftedClips, headGapSec, sources);
  // An occurrence is the clip range placement asks for; where they are the storyline's clips as
  // they stand, their placement is the one the storyline's views place the same edit into.
  const storylineHeard =
    occurrences.length === clips.length &&
    occurrences.every((o, k) => o.clip === clips[k] && o.sourceId === clips[k].sourceId);
  const placement = storylineHeard
    ? placeClips(clips, projectTranscript.words, cuts)
    : placeProjectWords(occurrences, projectTranscript.words, new Set(cuts));
  // One entry per heard word in the order the occurrences give them, as parallel lists: a long
  // transcript would otherwise make a record per word only to take it apart again.
  const heard: ProjectWord[] = [];
  const owners: AudibleOccurrence[] = [];
  const mask: boolean[] = [];
  const display: DisplayWord[] = [];
  placement.spans.forEach((span, k) => {
    const owner = occurrences[k];
    const clip = owner.clip;
    for (let i = span.wordStart; i < span.wordEnd; i += 1) {
      const word = placement.words[i];
      if (word.sourceEnd > clip.out + EDGE) continue;
      // A muted stretch hides its words without cutting them.
      if (!inWindows(owner, (word.sourceStart + word.sourceEnd) / 2)) continue;
      const start = occurrenceTime(owner, word.sourceStart);
      const end = occurrenceTime(owner, Math.min(word.sourceEnd, clip.out));
      display.push(displayWord(word, display.length, start, end, clip.id));
      heard.push(word);
      owners.push(owner);
      mask.push(placement.mask[i]);
    }
  });
  // Timeline order; the storyline alone gives its words in it already, and only upper tracks
  // interleave theirs.
  const before = (a: number, b: number) => {
    const x = heard[a].id;
    const y = heard[b].id;
    return (
      display[a].start - display[b].start ||
      display[a].end - display[b].end ||
      (x < y ? -1 : x > y ? 1 : 0)
    );
  };
  let order: number[] | undefined;
  for (let i = 1; i < heard.length && !order; i += 1) {
    if (before(i - 1, i) > 0) order = heard.map((_, k) => k).sort(before);
  }
  const inOrder = <T,>(list: T[]): T[] => (order ? order.map((k) => list[k]) : list);
  const words = inOrder(heard);
  const wordOwners = inOrder(owners);
  const shown = inOrder(display);
  // The display words are this call's own, numbered again in their new order.
  if (order) shown.forEach((word, i) => (word.i = i));
  const spans: ClipSpan[] = [];
  wordOwners.forEach((owner, i) => {
    const last = spans[spans.length - 1];
    if (last && last.clipId === owner.clip.id) {
      last.wordEnd = i + 1;
      return;
    }
    spans.push({
      clipId: owner.clip.id,
      clipIndex: spans.length,
      sourceId: owner.sourceId,
      in: owner.clip.in,
      out: owner.clip.out,
      wordStart: i,
      wordEnd: i + 1,
      timelineStart: owner.audioStart,
      duration: timelineLength(owner.clip),
      transcribed: true,
      windowFinal: owner.clip.windowFinal === true,
      clip: owner.clip,
    });
  });
  const duration = occurrences.reduce(
    (end, o) => Math.max(end, o.audioStart + timelineLength(o.clip)),
    0,
  );
  return {
    occurrences,
    words,
    owners: wordOwners,
    mask: inOrder(mask),
    clipSpans: spans,
    transcript: displayTranscript(shown, duration),
  };
}

/** The trimmed-gap ids that name the gap after a placed word. */
function trimmedIdsOf(word: ProjectWord): string[] {
  const own = !word.id.includes(SHARED_MARK);
  if (own && word.originClipId) return [word.id, `${word.id}${SHARED_MARK}${word.originClipId}`];
  if (!word.originClipId) return [word.id, referenceBase(word.id)];
  return [word.id];
}

/** The words the storyline clips play, each clip's span over them and the trimmed gaps. */
interface StorylinePlacement {
  placement: Placement;
  /** One per storyline clip, with its run of placed words. */
  spans: ClipSpan[];
  /** Placed-word indices whose following gap is trimmed (-1: the gap before the first word). */
  trimmedAfterWords: number[];
}

/**
 * The words placed into the storyline's clips, kept for the same lists: the transcript document,
 * the document the page stores, the preview's storyline and the captions each place the same edit
 * after every change, a pass over every word. What it gives is shared, so it is frozen.
 */
const placeClips = keepingLast(
  (clips: readonly ProjectClip[], words: readonly ProjectWord[], cuts: readonly string[]): Placement => {
    const placement = placeProjectWords(
      clips.map((clip) => ({ clip, sourceId: clip.sourceId })),
      words,
      new Set(cuts),
    );
    for (const list of [placement.words, placement.mask, placement.spans]) Object.freeze(list);
    for (const span of placement.spans) Object.freeze(span);
    return placement;
  },
);

/** The storyline's placement with its clip spans and trimmed gaps, kept and frozen as `placeClips`. */
const placeStoryline = keepingLast(
  (
    clips: readonly ProjectClip[],
    words: readonly ProjectWord[],
    cuts: readonly string[],
    trims: readonly string[],
    headGapSec: number,
  ): StorylinePlacement => {
    const placed = placeStorylineAnew(clips, words, cuts, trims, headGapSec);
    const { spans, trimmedAfterWords } = placed;
    for (const list of [spans, trimmedAfterWords]) Object.freeze(list);
    for (const span of spans) Object.freeze(span);
    return placed;
  },
);

function placeStorylineAnew(
  clips: readonly ProjectClip[],
  words: readonly ProjectWord[],
  cuts: readonly string[],
  trims: readonly string[],
  headGapSec: number,
): StorylinePlacement {
  const placement = placeClips(clips, words, cuts);
  const spans = clipSpans(clips, headGapSec);
  placement.spans.forEach((wordSpan, k) => {
    spans[k].wordStart = wordSpan.wordStart;
    spans[k].wordEnd = wordSpan.wordEnd;
    spans[k].transcribed = wordSpan.wordEnd > wordSpan.wordStart;
  });
  return { placement, spans, trimmedAfterWords: trimmedGapIndexes(placement.words, trims) };
}

/** The indices of the placed words whose following gap is trimmed (-1: the gap before the first word). */
export function trimmedGapIndexes(words: readonly ProjectWord[], trims: readonly string[]): number[] {
  const trimmed = new Set(trims);
  // Only a placement of a word that some trimmed-gap id names can match one.
  const trimmedWords = new Set(trims.map(referenceBase));
  const indexes: number[] = trimmed.has(LEADING_GAP) ? [-1] : [];
  if (trimmedWords.size === 0) return indexes;
  for (let i = 0; i < words.length; i += 1) {
    const word = words[i];
    if (!trimmedWords.has(referenceBase(word.id))) continue;
    if (trimmedIdsOf(word).some((id) => trimmed.has(id))) indexes.push(i);
  }
  return indexes;
}

/** Maps a source second of a span's clip to document time. */
const spanTime = (span: ClipSpan) => {
  const rate = clipRate(span.clip);
  return (x: number) => span.timelineStart + (x - span.in) / rate;
};

export function buildAnchoredView(
  clips: readonly ProjectClip[],
  projectTranscript: ProjectTranscript,
  cuts: readonly string[],
  trims: readonly string[],
  headGapSec: number,
): AnchoredView {
  const { placement, spans, trimmedAfterWords } = placeStoryline(
    clips,
    projectTranscript.words,
    cuts,
    trims,
    headGapSec,
  );
  const display: DisplayWord[] = [];
  for (const span of spans) {
    const toTimeline = spanTime(span);
    for (let i = span.wordStart; i < span.wordEnd; i += 1) {
      const word = placement.words[i];
      display.push(
        displayWord(word, i, toTimeline(word.sourceStart), toTimeline(word.sourceEnd), span.clipId),
      );
    }
  }
  return {
    words: placement.words,
    mask: placement.mask,
    clipSpans: spans,
    anchoredSpans: placement.spans,
    trimmedAfterWords,
    transcript: displayTranscript(display, storylineLength({ clips: [...clips], headGapSec })),
  };
}

/** What the storyline takes from the transcript: its words and the cut words and trimmed pauses. */
export interface StorylineWords {
  projectTranscript: ProjectTranscript | null;
  cutIds: readonly string[];
  trimmedGapIds: readonly string[];
}

export interface WordViewInput extends StorylineWords {
  clips: readonly ProjectClip[];
  headGapSec?: number;
}

/**
 * The word view of the storyline for the timeline and caption builders: the anchored view's
 * placement, with each word's end held to its clip's out-point so that no clip plays past it.
 */
export function buildEditorWordView(input: WordViewInput): EditorWordView {
  const headGap = input.headGapSec ?? 0;
  const { placement, spans, trimmedAfterWords } = placeStoryline(
    input.clips,
    input.projectTranscript?.words ?? [],
    input.cutIds,
    input.trimmedGapIds,
    headGap,
  );
  const words: ViewWord[] = [];
  for (const span of spans) {
    const toDocument = spanTime(span);
    for (let i = span.wordStart; i < span.wordEnd; i += 1) {
      const word = placement.words[i];
      const sourceEnd = Math.min(word.sourceEnd, span.out);
      const view: ViewWord = {
        ref: word.id,
        wordId: referenceBase(word.id),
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
      words.push(view);
    }
  }
  return {
    words,
    spans,
    keep: placement.mask,
    trimmedAfter: new Set(trimmedAfterWords.filter((i) => i >= 0)),
    leadingTrimmed: trimmedAfterWords[0] === -1,
    headGap,
  };
}

const keptLists = new WeakMap<readonly boolean[], number[]>();

/**
 * The display index of the word being heard at a timeline time: the last kept word that has started
 * (1 ms early counts), or the first kept word before any has; -1 without kept words.
 */
export function activeWordAt(document: SpeechDocument, time: number): number {
  let kept = keptLists.get(document.mask);
  if (!kept) {
    kept = [];
    for (let i = 0; i < document.mask.length; i += 1) if (document.mask[i]) kept.push(i);
    keptLists.set(document.mask, kept);
  }
  if (kept.length === 0) return -1;
  const words = document.transcript.words;
  const started = countWhile(kept.length, (k) => words[kept[k]].start <= time + 0.001);
  return kept[Math.max(0, started - 1)];
}

