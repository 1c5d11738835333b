// The transcript's paragraphs as the editor draws them: sentence paragraphs over the document words
// and the removed words shown struck through between them, then the user's caption breaks, then the
// caption cues (one paragraph per caption once captions exist). Also the display capitals of kept
// words and the stable key of every word.

import type { CaptionBreak } from '../../project/model/captionSettings';
import { referenceBase, type TranscriptSegment } from '../../project/model/transcript';
import { countWhile } from '../../project/model/values';
import type { RemovedWords } from './removedRuns';
import {
  capitalizeSentenceStarts,
  restoreSegments,
  segmentTranscript,
  type SegmentableWord,
  type SentenceCapitals,
} from '../../project/model/sentences';

export interface LayoutWord extends SegmentableWord {
  hidden?: true;
}

export interface LayoutTranscript {
  words: readonly LayoutWord[];
  segments: readonly TranscriptSegment[];
}

/** What layout reads of a placed word: its id and source stretch. */
export interface PlacedWordRef {
  id: string;
  sourceId?: string;
  sourceStart?: number;
  sourceEnd?: number;
}

export interface RemovedPart {
  text: string;
  /** The removed words' texts shown here. */
  parts: string[];
  /** The running number, inside the run, of the first part shown here. */
  first: number;
}

export interface ParagraphLayout {
  id: string;
  key: string;
  wordStart: number;
  wordEnd: number;
  speaker?: string;
  removedWords: Map<number, RemovedPart>;
  /** A removed run is shown after the last word. */
  removedAtEnd: boolean;
  /** Document index of a cut word → the key of the removed run that restores it. */
  restoreTargets: Map<number, number>;
  /** Document indices before which a line break is drawn. */
  lineBreaks: number[];
  tallRows?: number;
  showSpeaker: boolean;
}

export interface CaptionBlocks {
  /** The first word index of every cue. */
  starts: ReadonlySet<number>;
  /** Every word index inside a cue. */
  words: ReadonlySet<number>;
  /** Cue first index → number of lines, for cues of more than 2 lines. */
  tall: ReadonlyMap<number, number>;
}

/** The caption blocks of caption cues given by their words' document indices; none without such cues. */
export function captionBlocksOf(cues: readonly { words: readonly number[]; rows: number }[]): CaptionBlocks | undefined {
  const starts = new Set<number>();
  const words = new Set<number>();
  const tall = new Map<number, number>();
  for (const cue of cues) {
    const first = cue.words[0];
    if (first === undefined) continue;
    starts.add(first);
    for (const index of cue.words) words.add(index);
    if (cue.rows > 2) tall.set(first, cue.rows);
  }
  return starts.size > 0 ? { starts, words, tall } : undefined;
}

/**
 * The words with kept words capitalised after sentence ends; the stored text stays as it is. A view
 * that draws them again after every edit passes its own `keptSentenceCapitals`.
 */
export const displayWords = <T extends { text: string }>(
  words: readonly T[],
  mask: readonly boolean[],
  capitals: SentenceCapitals = capitalizeSentenceStarts,
): readonly T[] => capitals(words, (i) => mask[i] !== false);

/**
 * Stable rendering keys, distinct among those it hands out, asked for words in document order:
 * each word's bare id, else its full id, else id "#" index. Only paragraphs need keys, and only
 * among paragraphs must they be distinct, so only their first words ask.
 */
export function wordKeyMaker(): (word: PlacedWordRef, index: number) => string {
  const taken = new Set<string>();
  return (word, index) => {
    const bare = referenceBase(word.id);
    const key = !taken.has(bare) ? bare : !taken.has(word.id) ? word.id : `${word.id}#${index}`;
    taken.add(key);
    return key;
  };
}

// ---- first stage: sentence paragraphs with the removed words ----------------------------------

function paragraph(
  id: string,
  wordStart: number,
  wordEnd: number,
  speaker: string | undefined,
): ParagraphLayout {
  const out: ParagraphLayout = {
    id,
    key: id,
    wordStart,
    wordEnd,
    removedWords: new Map(),
    removedAtEnd: false,
    restoreTargets: new Map(),
    lineBreaks: [],
    showSpeaker: false,
  };
  if (speaker !== undefined) out.speaker = speaker;
  return out;
}

interface RemovedElement {
  run: number;
  part: number;
  text: string;
  speaker?: string;
  source?: PlacedWordRef;
}

/** A word by its document index, or a removed word; words are plain numbers, as most are words. */
type Element = number | RemovedElement;

const sourced = (ref: PlacedWordRef | undefined) =>
  ref && ref.sourceId !== undefined && Number.isFinite(ref.sourceStart) && Number.isFinite(ref.sourceEnd)
    ? (ref as Required<PlacedWordRef>)
    : undefined;

/** A shown word's speed against its source, when its source stretch has a length. */
function speedOf(word: LayoutWord, source: Required<PlacedWordRef>): number | undefined {
  const length = source.sourceEnd - source.sourceStart;
  return length > 0 ? (word.end - word.start) / length : undefined;
}

/** Each source's speed as its first shown word with one gives it. */
function firstSpeeds(words: readonly LayoutWord[], documentWords: readonly PlacedWordRef[] | undefined): Map<string, number> {
  const speeds = new Map<string, number>();
  words.forEach((word, i) => {
    const source = sourced(documentWords?.[i]);
    const speed = source && speedOf(word, source);
    if (source && speed !== undefined && !speeds.has(source.sourceId)) speeds.set(source.sourceId, speed);
  });
  return speeds;
}

/** The removed runs and words in showing order, each with a time that keeps the real pauses. */
function mergedSequence(
  words: readonly LayoutWord[],
  runs: RemovedWords,
  documentWords: readonly PlacedWordRef[] | undefined,
): { elements: Element[]; timed: SegmentableWord[] } {
  const elements: Element[] = [];
  let n = 0;
  for (const key of [...runs.keys()].sort((a, b) => a - b)) {
    if (!Number.isInteger(key) || key < 0 || key > words.length) continue;
    for (; n < key; n += 1) elements.push(n);
    const run = runs.get(key)!;
    const parts =
      run.words.length > 0
        ? run.words.map((w) => ({ text: w.text, speaker: w.speaker, source: w as PlacedWordRef }))
        : run.text
            .split(/\s+/)
            .filter((t) => t !== '')
            .map((text) => ({ text, speaker: undefined, source: undefined }));
    parts.forEach((p, part) => {
      const element: RemovedElement = { run: key, part, text: p.text };
      if (p.speaker !== undefined) element.speaker = p.speaker;
      if (p.source) element.source = p.source;
      elements.push(element);
    });
  }
  for (; n < words.length; n += 1) elements.push(n);
  // A source's speed is that of its last word shown so far, else of its first word anywhere. The
  // latest is held apart and stored only when a word of another source comes: sources change far
  // less often than words, and a long transcript stored one speed per word.
  const speeds = new Map<string, number>();
  let heldId: string | undefined;
  let heldSpeed = 1;
  let first: Map<string, number> | undefined;
  const speedFor = (id: string) => {
    if (id === heldId) return heldSpeed;
    const seen = speeds.get(id);
    if (seen !== undefined) return seen;
    first ??= firstSpeeds(words, documentWords);
    return first.get(id) ?? 1;
  };
  const timed: SegmentableWord[] = [];
  let at = 0;
  let previousWord: LayoutWord | undefined;
  let before: Required<PlacedWordRef> | undefined;
  for (const element of elements) {
    let word: LayoutWord | undefined;
    let source: Required<PlacedWordRef> | undefined;
    let shown: { text: string; speaker?: string };
    if (typeof element === 'number') {
      word = words[element];
      shown = word;
      source = sourced(documentWords?.[element]);
      const speed = source && speedOf(word, source);
      if (source && speed !== undefined) {
        if (source.sourceId !== heldId) {
          if (heldId !== undefined) speeds.set(heldId, heldSpeed);
          heldId = source.sourceId;
        }
        heldSpeed = speed;
      }
    } else {
      shown = element;
      source = sourced(element.source);
    }
    const rate = source ? speedFor(source.sourceId) : 1;
    let gap = 0;
    if (
      source &&
      before &&
      before.sourceId === source.sourceId &&
      source.sourceStart >= before.sourceEnd
    ) {
      gap = (source.sourceStart - before.sourceEnd) * rate;
    } else if (word && previousWord) {
      gap = Math.max(0, word.start - previousWord.end);
    }
    const length = source
      ? (source.sourceEnd - source.sourceStart) * rate
      : word
        ? Math.max(0, word.end - word.start)
        : 0;
    const start = at + gap;
    const entry: SegmentableWord = { text: shown.text, start, end: start + length };
    if (shown.speaker !== undefined) entry.speaker = shown.speaker;
    timed.push(entry);
    at = start + length;
    previousWord = word;
    before = source;
  }
  return { elements, timed };
}

function withRemovedRuns(
  words: readonly LayoutWord[],
  runs: RemovedWords,
  showRemoved: boolean,
  documentWords: readonly PlacedWordRef[] | undefined,
): ParagraphLayout[] {
  const { elements, timed } = mergedSequence(words, runs, documentWords);
  const out: ParagraphLayout[] = [];
  let nextWord = 0;
  for (const segment of segmentTranscript(timed)) {
    let first: number | undefined;
    let last = nextWord - 1;
    for (let k = segment.wordStart; k < segment.wordEnd; k += 1) {
      const e = elements[k];
      if (typeof e !== 'number') continue;
      first ??= e;
      last = e;
    }
    const wordStart = first ?? nextWord;
    const wordEnd = last + 1;
    nextWord = wordEnd;
    if (first === undefined && !showRemoved) continue;
    const record = paragraph(segment.id, wordStart, wordEnd, segment.speaker);
    if (showRemoved) {
      for (let k = segment.wordStart; k < segment.wordEnd; k += 1) {
        const e = elements[k];
        if (typeof e === 'number') continue;
        const shown = record.removedWords.get(e.run);
        if (shown) {
          shown.parts.push(e.text);
          shown.text = shown.parts.join(' ');
        } else {
          record.removedWords.set(e.run, { text: e.text, parts: [e.text], first: e.part });
        }
        // Removed after the paragraph's last word (the end of a sentence, or a sentence wholly
        // removed): drawn at its end, as the next paragraph does not hold these parts.
        if (e.run === wordEnd) record.removedAtEnd = true;
      }
    }
    out.push(record);
  }
  if (showRemoved) {
    for (const [key, run] of runs) {
      for (const index of run.cutWordIndices) holderOf(out, index)?.restoreTargets.set(index, key);
    }
  }
  return out;
}

/** The paragraph holding a document index: the first to end past it, as paragraphs follow each other. */
function holderOf(paragraphs: readonly ParagraphLayout[], index: number): ParagraphLayout | undefined {
  const holder = paragraphs[countWhile(paragraphs.length, (k) => paragraphs[k].wordEnd <= index)];
  return holder && index >= holder.wordStart && index < holder.wordEnd ? holder : undefined;
}

function sentenceParagraphs(
  transcript: LayoutTranscript,
  runs: RemovedWords,
  showRemoved: boolean,
  documentWords: readonly PlacedWordRef[] | undefined,
): ParagraphLayout[] {
  if (runs.size > 0) return withRemovedRuns(transcript.words, runs, showRemoved, documentWords);
  const words = transcript.words;
  let segments = restoreSegments(transcript.segments, words);
  if (segments.length === 0 && words.length > 0) segments = segmentTranscript(words);
  return segments.map((s) => paragraph(s.id, s.wordStart, s.wordEnd, s.speaker));
}

// ---- joining and splitting --------------------------------------------------------------------

/** The removed parts of two paragraphs joined; a run whose parts both hold (it ended the first and began the second) keeps all of them. */
function joinedRemoved(first: ReadonlyMap<number, RemovedPart>, second: ReadonlyMap<number, RemovedPart>): Map<number, RemovedPart> {
  const out = new Map(first);
  for (const [key, part] of second) {
    const before = out.get(key);
    const parts = before ? [...before.parts, ...part.parts] : part.parts;
    out.set(key, before ? { text: parts.join(' '), parts, first: before.first } : part);
  }
  return out;
}

/** The second paragraph appended to the first. */
function joined(
  first: ParagraphLayout,
  second: ParagraphLayout,
  lineBreak: boolean,
): ParagraphLayout {
  const out: ParagraphLayout = {
    ...first,
    wordEnd: second.wordEnd,
    removedWords: joinedRemoved(first.removedWords, second.removedWords),
    removedAtEnd: second.removedAtEnd,
    restoreTargets: new Map([...first.restoreTargets, ...second.restoreTargets]),
    lineBreaks: [
      ...first.lineBreaks,
      ...(lineBreak ? [second.wordStart] : []),
      ...second.lineBreaks,
    ],
  };
  return out;
}

/**
 * The paragraph cut before each of the given indices. A removed run keyed at a split index stays
 * before the split; a line break at a split index is dropped, as the piece starts a paragraph there.
 */
function splitAt(
  p: ParagraphLayout,
  at: readonly number[],
  idOf: (index: number) => string,
): ParagraphLayout[] {
  const cuts = [p.wordStart, ...at, p.wordEnd];
  const pieces: ParagraphLayout[] = [];
  for (let k = 0; k + 1 < cuts.length; k += 1) {
    const [from, to] = [cuts[k], cuts[k + 1]];
    const last = k + 2 === cuts.length;
    const first = k === 0;
    const owns = (key: number) => (first || key > from) && (last || key <= to);
    const piece: ParagraphLayout = {
      ...p,
      id: first ? p.id : idOf(from),
      key: first ? p.key : idOf(from),
      wordStart: from,
      wordEnd: to,
      removedWords: new Map([...p.removedWords].filter(([key]) => owns(key))),
      // A run at the split index stays in this piece, after its last word.
      removedAtEnd: last ? p.removedAtEnd : p.removedWords.has(to),
      restoreTargets: new Map([...p.restoreTargets].filter(([i]) => i >= from && i < to)),
      lineBreaks: p.lineBreaks.filter((i) => i > from && i < to),
    };
    pieces.push(piece);
  }
  return pieces;
}

function applyCaptionBreaks(
  paragraphs: readonly ParagraphLayout[],
  breaks: Readonly<Record<string, CaptionBreak>>,
  documentWords: readonly PlacedWordRef[],
): ParagraphLayout[] {
  const breakAt = (i: number) => {
    const id = documentWords[i]?.id;
    return id === undefined ? undefined : breaks[id];
  };
  const merged: ParagraphLayout[] = [];
  for (const p of paragraphs) {
    const previous = merged[merged.length - 1];
    const kind = p.wordEnd > p.wordStart ? breakAt(p.wordStart) : undefined;
    if (previous && (kind === 'join' || kind === 'line') && previous.wordEnd === p.wordStart) {
      merged[merged.length - 1] = joined(previous, p, false);
    } else {
      merged.push(p);
    }
  }
  return merged.flatMap((p) => {
    const lines = new Set(p.lineBreaks);
    const splits: number[] = [];
    for (let i = p.wordStart + 1; i < p.wordEnd; i += 1) {
      const kind = breakAt(i);
      if (kind === 'line') lines.add(i);
      if (kind === 'paragraph') splits.push(i);
    }
    const withLines = { ...p, lineBreaks: [...lines].sort((a, b) => a - b) };
    return splits.length === 0 ? [withLines] : splitAt(withLines, splits, (i) => `${p.id}-${i}`);
  });
}

function applyCaptionBlocks(
  paragraphs: readonly ParagraphLayout[],
  blocks: CaptionBlocks,
): ParagraphLayout[] {
  const merged: ParagraphLayout[] = [];
  for (const p of paragraphs) {
    const previous = merged[merged.length - 1];
    if (previous && blocks.words.has(p.wordStart) && !blocks.starts.has(p.wordStart)) {
      merged[merged.length - 1] = joined(previous, p, false);
    } else {
      merged.push(p);
    }
  }
  return merged.flatMap((p) => {
    const splits: number[] = [];
    for (let i = p.wordStart + 1; i < p.wordEnd; i += 1) if (blocks.starts.has(i)) splits.push(i);
    if (splits.length === 0) return [p];
    // A line break at a cue start opens the next caption's paragraph instead.
    return splitAt(p, splits, (i) => `${p.id}-c${i}`);
  });
}

/** The paragraph layout of a transcript document. */
export function layoutTranscriptParagraphs(
  transcript: LayoutTranscript,
  removedRuns: RemovedWords,
  showRemovedWords: boolean,
  documentWords: readonly PlacedWordRef[] | undefined,
  captionBreaks: Readonly<Record<string, CaptionBreak>> | undefined,
  captionBlocks: CaptionBlocks | undefined,
  keepLong: Readonly<Record<string, number>> = {},
): ParagraphLayout[] {
  let paragraphs = sentenceParagraphs(transcript, removedRuns, showRemovedWords, documentWords);
  if (documentWords && captionBreaks) {
    paragraphs = applyCaptionBreaks(paragraphs, captionBreaks, documentWords);
  }
  if (captionBlocks) paragraphs = applyCaptionBlocks(paragraphs, captionBlocks);
  const keyOf = wordKeyMaker();
  let speaker: string | undefined;
  // Every paragraph here was made by this call, so each is finished in place.
  paragraphs.forEach((p, k) => {
    const hasWords = p.wordEnd > p.wordStart;
    const first = hasWords ? documentWords?.[p.wordStart] : undefined;
    p.key = first ? keyOf(first, p.wordStart) : p.id;
    const rows = hasWords ? captionBlocks?.tall.get(p.wordStart) : undefined;
    // Asked only of tall captions: a lookup that misses is slow across thousands of distinct ids.
    const accepted = rows === undefined || first === undefined ? undefined : keepLong[first.id];
    if (rows !== undefined && !(accepted !== undefined && accepted >= rows)) p.tallRows = rows;
    p.showSpeaker = p.speaker !== undefined && (k === 0 || p.speaker !== speaker);
    speaker = p.speaker;
  });
  return paragraphs;
}
