// Sentence segments of transcribed words and the capitals that start sentences. Segments are the
// transcript's paragraphs and the captions' paragraph breaks; the sentence-end rule itself lives
// with the project's transcript so stored documents and the editor always agree.

import {
  buildSegments,
  copySegment,
  isSentenceEnd,
  storedSegmentsFit,
  type TranscriptSegment,
} from './transcript';

export type { TranscriptSegment };

export interface SegmentableWord {
  text: string;
  start: number;
  end: number;
  speaker?: string;
}

export interface SegmentOptions {
  maxWords: number;
}

export const DEFAULT_SEGMENT_OPTIONS: SegmentOptions = { maxWords: 60 };

/** Segments covering every word once, in order; runs longer than `maxWords` split at pauses. */
export function segmentTranscript(
  words: readonly SegmentableWord[],
  options: SegmentOptions = DEFAULT_SEGMENT_OPTIONS,
): TranscriptSegment[] {
  const limit = Number.isFinite(options.maxWords) ? Math.floor(options.maxWords) : 60;
  return buildSegments(words, Math.max(1, limit));
}

/**
 * Segments read from a file, cleaned, when they still cover these words; otherwise fresh ones. An
 * absent or empty stored list gives no segments so the caller decides when to compute them.
 */
export function restoreSegments(
  stored: unknown,
  words: readonly SegmentableWord[],
): TranscriptSegment[] {
  if (!Array.isArray(stored) || stored.length === 0) return [];
  return storedSegmentsFit(stored, words.length)
    ? stored.map(copySegment)
    : segmentTranscript(words);
}

const CLOSERS = `"'\u201d\u2019)]`;
const CAPITAL_OPENERS = `"'\u201c\u2018([\u00bf\u00a1`;
const TRAILING_CLOSERS = `[${CLOSERS.replace(']', '\\]')}]*$`;
const TRAILS_OFF = new RegExp(`(?:\u2026|\\.\\.)${TRAILING_CLOSERS}`);
const QUOTED_CRY = new RegExp(`[?!][${CLOSERS.replace(']', '\\]')}]+$`);
const INITIAL = /^["'\u201c\u2018([]*(\p{Lu})\.$/u;
// Made once: the pages' engine gets these as constructed expressions, which a literal in the
// function would build again for every sentence start.
const ANY_CAPITAL = /\p{Lu}/u;
const LOWER_CASE = /\p{Ll}/u;

/** A sentence end after which the next word is written with a capital. */
function strongSentenceEnd(text: string, next: string): boolean {
  if (!isSentenceEnd(text, next)) return false;
  const word = text.trim();
  if (TRAILS_OFF.test(word) || QUOTED_CRY.test(word)) return false;
  const initial = INITIAL.exec(word);
  return !initial || initial[1] === 'I';
}

/** The text with its first lower-case letter after any openers in upper case, or null. */
function capitalised(text: string): string | null {
  if (ANY_CAPITAL.test(text)) return null;
  let at = 0;
  while (at < text.length && CAPITAL_OPENERS.includes(text[at])) at += 1;
  const letter = String.fromCodePoint(text.codePointAt(at) ?? 0);
  if (at >= text.length || !LOWER_CASE.test(letter)) return null;
  return text.slice(0, at) + letter.toLocaleUpperCase() + text.slice(at + letter.length);
}

// The capitalised form of each text: the panel lays its words out again after every edit, and a
// long transcript has thousands of sentence starts that the edit did not touch, but a cut makes new
// words (every later word has a new time) while their texts stay. The texts of one language repeat,
// so that table stays small; it is emptied should it grow past that.
const KEPT_TEXTS = 20_000;
const capitalisedTexts = new Map<string, string | null>();

function capitalisedText(text: string): string | null {
  let shown = capitalisedTexts.get(text);
  if (shown === undefined) {
    if (capitalisedTexts.size >= KEPT_TEXTS) capitalisedTexts.clear();
    shown = capitalised(text);
    capitalisedTexts.set(text, shown);
  }
  return shown;
}

/** A word shown at a sentence start: the word itself when its text needs no capital, else a copy. */
type ShownWord = <T extends { text: string }>(word: T) => T;

function freshCopy<T extends { text: string }>(word: T): T {
  const text = capitalisedText(word.text);
  return text === null ? word : { ...word, text };
}

function capitalise<T extends { text: string }>(
  words: readonly T[],
  include: (index: number) => boolean,
  shownWord: ShownWord,
): readonly T[] {
  let result: T[] | null = null;
  let previous: string | null = null;
  words.forEach((word, index) => {
    if (!include(index)) return;
    if (previous !== null && strongSentenceEnd(previous, word.text)) {
      const shown = shownWord(word);
      if (shown !== word) {
        result ??= [...words];
        result[index] = shown;
      }
    }
    previous = word.text;
  });
  return result ?? words;
}

/**
 * Words that start a sentence get a capital, unless they already have one anywhere. Only words
 * passing `include` are looked at, and each is judged by the included word before it as written.
 */
export function capitalizeSentenceStarts<T extends { text: string }>(
  words: readonly T[],
  include: (index: number) => boolean,
): readonly T[] {
  return capitalise(words, include, freshCopy);
}

export type SentenceCapitals = typeof capitalizeSentenceStarts;

/**
 * `capitalizeSentenceStarts` for one view that shows its words again after every edit: a word gets
 * the same capitalised copy at every call, so the view can tell by identity that a paragraph the
 * edit did not touch holds the same words. The copies are kept for the last list of words asked
 * about; when another list comes, the copies of the words it still holds go over to it and the
 * rest are dropped with the old table at once. (A weak table keyed by word lost its entries one by
 * one as edits replaced the words, but its storage never shrank back: after 500 edits of a long
 * transcript it took 8 MB for the 48,000 entries still alive.)
 */
export function keptSentenceCapitals(): SentenceCapitals {
  let list: readonly object[] | null = null;
  let copies = new Map<object, object>();
  return <T extends { text: string }>(words: readonly T[], include: (index: number) => boolean) => {
    let earlier: Map<object, object> | null = null;
    if (words !== list) {
      earlier = copies;
      copies = new Map();
      list = words;
    }
    const kept = copies;
    const shownWord = <W extends { text: string }>(word: W): W => {
      let shown = kept.get(word) as W | undefined;
      if (shown === undefined) {
        shown = (earlier?.get(word) as W | undefined) ?? freshCopy(word);
        if (shown !== word) kept.set(word, shown);
      }
      return shown;
    };
    return capitalise(words, include, shownWord);
  };
}
