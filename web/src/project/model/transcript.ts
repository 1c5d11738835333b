// The project's words: the transcript stored in a document (`projectTranscript`), the cut and
// trimmed-gap reference sets, the per-clip transcripts of older documents and their conversion, the
// run-length keep masks, and the sentence-like segments that group words.

import { isFiniteNumber, isPlainObject, safeText } from './values';

export interface ProjectWord {
  id: string;
  text: string;
  sourceId: string;
  sourceStart: number;
  sourceEnd: number;
  speaker?: string;
  originClipId?: string;
  hidden?: true;
}

export interface CoverageRange {
  sourceId: string;
  sourceStart: number;
  sourceEnd: number;
}

export interface ProjectTranscript {
  words: ProjectWord[];
  coverage?: CoverageRange[];
}

export interface LegacyWord {
  i: number;
  text: string;
  start: number;
  end: number;
  speaker?: string;
  hidden?: true;
}

export interface TranscriptSegment {
  id: string;
  wordStart: number;
  wordEnd: number;
  speaker?: string;
}

export interface LegacyTranscript {
  sourceId: string;
  duration: number;
  words: LegacyWord[];
  segments: TranscriptSegment[];
  languages?: string[];
}

export const WORD_CAP = 200_000;
export const COVERAGE_CAP = 50_000;
export const LEADING_GAP = '__v6_leading__';
export const SHARED_MARK = '@@';
const TIME_LIMIT = 86400;
const MAX_REFERENCE = 514;

const clampTime = (value: number) => Math.min(TIME_LIMIT, Math.max(-TIME_LIMIT, value));

/** Safe text cut so that no character is split: characters are taken while the total fits. */
export function wordText(value: unknown, max = 1000): string {
  const clean = safeText(value, Number.MAX_SAFE_INTEGER);
  if (clean.length <= max) return clean;
  let out = '';
  for (const char of clean) {
    if (out.length + char.length > max) break;
    out += char;
  }
  return out;
}

/** The text before the first "@@" of a word reference, or the whole reference. */
export function referenceBase(reference: string): string {
  const at = reference.indexOf(SHARED_MARK);
  return at < 0 ? reference : reference.slice(0, at);
}

export const sharedReference = (wordId: string, clipId: string) =>
  `${wordId}${SHARED_MARK}${clipId}`;

// ---- the project transcript -----------------------------------------------------------------

function readWord(value: unknown): ProjectWord | undefined {
  if (!isPlainObject(value)) return undefined;
  const id = safeText(value.id, 256);
  const sourceId = safeText(value.sourceId, 256);
  if (id === '' || id.includes(SHARED_MARK) || sourceId === '') return undefined;
  if (!isFiniteNumber(value.sourceStart) || !isFiniteNumber(value.sourceEnd)) return undefined;
  const sourceStart = clampTime(value.sourceStart);
  const sourceEnd = clampTime(value.sourceEnd);
  if (!(sourceEnd > sourceStart)) return undefined;
  const word: ProjectWord = { id, text: wordText(value.text), sourceId, sourceStart, sourceEnd };
  if (typeof value.speaker === 'string') word.speaker = safeText(value.speaker, 256);
  const origin = safeText(value.originClipId, 256);
  if (origin !== '') word.originClipId = origin;
  if (value.hidden === true) word.hidden = true;
  return word;
}

/** Sorted by source (locale order) then start; overlapping or touching ranges of one source merged. */
export function mergeCoverage(ranges: readonly unknown[]): CoverageRange[] {
  if (ranges.length > COVERAGE_CAP) {
    console.warn('[v6] mergeCoverage: range list exceeds cap; keeping first 50k');
  }
  const kept: CoverageRange[] = [];
  for (const range of ranges.slice(0, COVERAGE_CAP)) {
    if (
      !isPlainObject(range) ||
      !isFiniteNumber(range.sourceStart) ||
      !isFiniteNumber(range.sourceEnd)
    ) {
      continue;
    }
    if (!(range.sourceEnd > range.sourceStart)) continue;
    const sourceId = safeText(range.sourceId, 256);
    const sourceStart = clampTime(range.sourceStart);
    const sourceEnd = clampTime(range.sourceEnd);
    if (sourceId === '' || !(sourceEnd > sourceStart)) continue;
    kept.push({ sourceId, sourceStart, sourceEnd });
  }
  kept.sort((a, b) => a.sourceId.localeCompare(b.sourceId) || a.sourceStart - b.sourceStart);
  const merged: CoverageRange[] = [];
  for (const range of kept) {
    const last = merged[merged.length - 1];
    if (last && last.sourceId === range.sourceId && range.sourceStart <= last.sourceEnd) {
      last.sourceEnd = Math.max(last.sourceEnd, range.sourceEnd);
    } else {
      merged.push({ ...range });
    }
  }
  return merged;
}

/** A stored `projectTranscript` to its record, or null when it holds neither words nor coverage. */
export function readProjectTranscript(value: unknown): ProjectTranscript | null {
  if (!isPlainObject(value) || !Array.isArray(value.words)) return null;
  if (value.words.length > WORD_CAP) {
    console.warn('[v6] parseV6Transcript: word list exceeds entry cap; keeping first 200k');
  }
  const seen = new Set<string>();
  const words: ProjectWord[] = [];
  for (const raw of value.words.slice(0, WORD_CAP)) {
    const word = readWord(raw);
    if (!word || seen.has(word.id)) continue;
    seen.add(word.id);
    words.push(word);
  }
  const coverage = Array.isArray(value.coverage)
    ? mergeCoverage(value.coverage.filter((r) => isPlainObject(r) && typeof r.sourceId === 'string'))
    : [];
  if (words.length === 0 && coverage.length === 0) return null;
  return coverage.length > 0 ? { words, coverage } : { words };
}

/** A stored cut or trimmed-gap list to sorted, unique references to words that exist. */
export function readReferenceSet(
  list: unknown,
  wordIds: ReadonlySet<string>,
  allowsLeading: boolean,
): string[] {
  if (!Array.isArray(list)) return [];
  if (list.length > WORD_CAP) {
    console.warn('[v6] parseIdSet: id list exceeds entry cap; keeping first 200k');
  }
  const kept = new Set<string>();
  for (const entry of list.slice(0, WORD_CAP)) {
    if (typeof entry !== 'string' || entry === '' || entry.length > MAX_REFERENCE) continue;
    const base = referenceBase(entry);
    const valid =
      wordIds.has(entry) ||
      (allowsLeading && entry === LEADING_GAP) ||
      (wordIds.has(base) && entry.length > base.length + SHARED_MARK.length);
    if (valid) kept.add(entry);
  }
  return sortReferences(kept);
}

/** Plain code-unit order, as the stored sets require (not locale order). */
export function sortReferences(references: Iterable<string>): string[] {
  return [...new Set(references)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// ---- run-length keep masks ------------------------------------------------------------------

/** The keep flags of a mask over `count` words, or null when the mask does not fit them. */
export function decodeMask(mask: unknown, count: number): boolean[] | null {
  if (typeof mask !== 'string') return null;
  if (mask.trim() === '') return count === 0 ? [] : null;
  const parts = mask.split(',').map((part) => part.trim());
  if (!parts.every((part) => /^\d+$/.test(part))) return null;
  const flags: boolean[] = [];
  let keep = true;
  for (const part of parts) {
    const run = Number(part);
    if (flags.length + run > count) return null;
    for (let k = 0; k < run; k += 1) flags.push(keep);
    keep = !keep;
  }
  return flags.length === count ? flags : null;
}

/** Keep flags as counts of alternately kept and cut words, starting with kept. */
export function encodeMask(flags: readonly boolean[]): string {
  const runs: number[] = [];
  let keep = true;
  let run = 0;
  for (const flag of flags) {
    if (flag !== keep) {
      runs.push(run);
      keep = flag;
      run = 0;
    }
    run += 1;
  }
  if (flags.length > 0) runs.push(run);
  return runs.join(',');
}

/** Stored trimmed-gap indexes: integers from -1 to count - 1, without repeats, sorted. */
export function readTrimmedGaps(value: unknown, wordCount: number): number[] {
  if (!Array.isArray(value)) return [];
  const kept = new Set<number>();
  for (const entry of value) {
    if (Number.isInteger(entry) && entry >= -1 && entry <= wordCount - 1) kept.add(entry);
  }
  return [...kept].sort((a, b) => a - b);
}

// ---- legacy transcripts ---------------------------------------------------------------------

function readLegacyWords(value: unknown): LegacyWord[] {
  if (!Array.isArray(value)) return [];
  if (value.length > WORD_CAP) {
    console.warn('[project] parseTranscriptBody: word list exceeds entry cap; keeping first 200k');
  }
  const words: LegacyWord[] = [];
  for (const raw of value.slice(0, WORD_CAP)) {
    if (!isPlainObject(raw) || !isFiniteNumber(raw.start) || !isFiniteNumber(raw.end)) continue;
    const start = clampTime(raw.start);
    const end = clampTime(raw.end);
    if (!(end > start)) continue;
    const word: LegacyWord = { i: words.length, text: wordText(raw.text), start, end };
    if (typeof raw.speaker === 'string') word.speaker = safeText(raw.speaker, 256);
    if (raw.hidden === true) word.hidden = true;
    words.push(word);
  }
  return words;
}

/** Whether stored segments cover `count` words in order, each starting where the last ended. */
export function storedSegmentsFit(value: unknown, count: number): value is TranscriptSegment[] {
  if (!Array.isArray(value) || (count > 0 && value.length === 0)) return false;
  let at = 0;
  for (const segment of value) {
    if (!isPlainObject(segment) || typeof segment.id !== 'string') return false;
    if (!Number.isInteger(segment.wordStart) || !Number.isInteger(segment.wordEnd)) return false;
    if (segment.wordStart !== at || (segment.wordEnd as number) <= at) return false;
    at = segment.wordEnd as number;
  }
  return at === count;
}

/** A stored segment with only its own keys. */
export function copySegment(raw: TranscriptSegment): TranscriptSegment {
  const segment: TranscriptSegment = { id: raw.id, wordStart: raw.wordStart, wordEnd: raw.wordEnd };
  if (typeof raw.speaker === 'string') segment.speaker = safeText(raw.speaker, 256);
  return segment;
}

/** A stored per-clip transcript, read for the clip's source and source length. */
export function readLegacyTranscript(
  value: unknown,
  sourceId: string,
  duration: number,
): LegacyTranscript | null {
  if (!isPlainObject(value)) return null;
  const words = readLegacyWords(value.words);
  const segments = storedSegmentsFit(value.segments, words.length)
    ? value.segments.map(copySegment)
    : buildSegments(words);
  const transcript: LegacyTranscript = {
    sourceId,
    duration: Math.max(0, duration),
    words,
    segments,
  };
  if (Array.isArray(value.languages)) {
    const languages = value.languages
      .filter((l): l is string => typeof l === 'string')
      .slice(0, 32)
      .map((l) => l.slice(0, 64));
    if (languages.length > 0) transcript.languages = languages;
  }
  return transcript;
}

// ---- segments and sentence ends -------------------------------------------------------------

const OPENING = `"'“‘”’([`;
const CLOSING = `"'”’)]`;
const TITLES = new Set(['mr.', 'mrs.', 'ms.', 'dr.', 'prof.', 'st.', 'jr.', 'sr.']);
const ABBREVIATIONS = new Set([
  'e.g.',
  'i.e.',
  'etc.',
  'vs.',
  'a.m.',
  'p.m.',
  'approx.',
  'u.s.',
  'u.k.',
  'no.',
  'fig.',
  'cf.',
  'inc.',
  'ltd.',
  'co.',
]);

function stripOpening(text: string): string {
  let start = 0;
  while (start < text.length && OPENING.includes(text[start])) start += 1;
  return text.slice(start);
}

const CLOSING_CODES = new Set([...CLOSING].map((mark) => mark.charCodeAt(0)));
const SENTENCE_MARKS = new Set([...'.!?…'].map((mark) => mark.charCodeAt(0)));

/** Where the closing marks at the end of the text begin. */
function closingStart(text: string): number {
  // By code: asked of every word at each edit, where reading a character makes a string of it.
  let end = text.length;
  while (end > 0 && CLOSING_CODES.has(text.charCodeAt(end - 1))) end -= 1;
  return end;
}

function stripClosing(text: string): string {
  return text.slice(0, closingStart(text));
}

/** Whether a word ends a sentence, given the word that follows it (if any). */
export function isSentenceEnd(word: string, next?: string): boolean {
  const trimmed = word.trim();
  // Asked of every word of a transcript at each edit, and most end no sentence: the last character
  // before closing marks is read without making the stripped text.
  if (!SENTENCE_MARKS.has(trimmed.charCodeAt(closingStart(trimmed) - 1))) return false;
  const bare = stripClosing(stripOpening(trimmed)).toLowerCase();
  if (!bare.endsWith('.') || bare.endsWith('..')) return true;
  if (TITLES.has(bare)) return false;
  if (!ABBREVIATIONS.has(bare)) return true;
  if (next === undefined) return false;
  return /^\p{Lu}/u.test(stripOpening(next.trim()));
}

interface SegmentWord {
  text: string;
  start: number;
  end: number;
  speaker?: string;
}

const PAUSE_TIE = 1e-9;

function splitRun(
  words: readonly SegmentWord[],
  from: number,
  to: number,
  maxWords: number,
): number[][] {
  if (to - from <= maxWords) return [[from, to]];
  const middle = (from + to) / 2;
  let best = -1;
  let bestPause = -Infinity;
  for (let k = from; k < to - 1; k += 1) {
    const pause = Math.max(0, words[k + 1].start - words[k].end);
    const cut = k + 1;
    if (
      pause > bestPause + PAUSE_TIE ||
      (Math.abs(pause - bestPause) <= PAUSE_TIE && Math.abs(cut - middle) < Math.abs(best - middle))
    ) {
      best = cut;
      bestPause = Math.max(pause, bestPause);
    }
  }
  return [...splitRun(words, from, best, maxWords), ...splitRun(words, best, to, maxWords)];
}

/** Sentence-like segments: runs end at sentence ends and speaker changes; long runs split at pauses. */
export function buildSegments(words: readonly SegmentWord[], maxWords = 60): TranscriptSegment[] {
  const segments: TranscriptSegment[] = [];
  const add = (wordStart: number, wordEnd: number) => {
    const segment: TranscriptSegment = {
      id: `s${String(segments.length + 1).padStart(3, '0')}`,
      wordStart,
      wordEnd,
    };
    const speaker = words[wordStart].speaker;
    if (speaker !== undefined) segment.speaker = speaker;
    segments.push(segment);
  };
  let from = 0;
  for (let i = 0; i < words.length; i += 1) {
    const next = words[i + 1];
    if (!next || next.speaker !== words[i].speaker || isSentenceEnd(words[i].text, next.text)) {
      // Most runs are short sentences, kept whole without a list of splits made for them.
      if (i + 1 - from <= maxWords) add(from, i + 1);
      else for (const [wordStart, wordEnd] of splitRun(words, from, i + 1, maxWords)) add(wordStart, wordEnd);
      from = i + 1;
    }
  }
  return segments;
}

// ---- converting legacy clips ----------------------------------------------------------------

export interface LegacyClip {
  id: string;
  sourceId: string;
  in: number;
  out: number;
  transcript: LegacyTranscript | null;
  mask: string | null;
  trimmedGaps: number[];
}

export interface ConvertedWords {
  projectTranscript: ProjectTranscript | null;
  cutIds: string[];
  trimmedGapIds: string[];
}

const SHARE_TOLERANCE = 0.05 + 1e-9;
const BUCKET_SECONDS = 0.05;

/** Made words by source, text and start, so a repeated word is found without scanning them all. */
class MadeWords {
  readonly #buckets = new Map<string, { word: ProjectWord; order: number }[]>();
  #count = 0;

  #key(sourceId: string, text: string, bucket: number): string {
    return `${sourceId}\u0000${text}\u0000${bucket}`;
  }

  add(word: ProjectWord): void {
    const key = this.#key(word.sourceId, word.text, Math.floor(word.sourceStart / BUCKET_SECONDS));
    const list = this.#buckets.get(key) ?? [];
    list.push({ word, order: this.#count++ });
    this.#buckets.set(key, list);
  }

  /** The first made word of the source with the same text whose times are within the tolerance. */
  find(sourceId: string, text: string, start: number, end: number): ProjectWord | undefined {
    const bucket = Math.floor(start / BUCKET_SECONDS);
    let best: { word: ProjectWord; order: number } | undefined;
    for (let b = bucket - 2; b <= bucket + 2; b += 1) {
      for (const entry of this.#buckets.get(this.#key(sourceId, text, b)) ?? []) {
        const near =
          Math.abs(entry.word.sourceStart - start) <= SHARE_TOLERANCE &&
          Math.abs(entry.word.sourceEnd - end) <= SHARE_TOLERANCE;
        if (near && (!best || entry.order < best.order)) best = entry;
      }
    }
    return best?.word;
  }
}

/**
 * The project transcript of clips that still carry per-clip transcripts. A word that a later clip
 * plays again (same source, same text, times within 0.05 s) stays one word, and that clip refers to
 * it as "<wordId>@@<clipId>".
 */
export function convertLegacyClips(clips: readonly LegacyClip[]): ConvertedWords {
  const words: ProjectWord[] = [];
  const owners = new Map<string, string>();
  const made = new MadeWords();
  const coverage: CoverageRange[] = [];
  const cuts = new Set<string>();
  const trims = new Set<string>();
  let previous: string | undefined;
  for (const clip of clips) {
    if (typeof clip.id !== 'string' || !clip.transcript) continue;
    if (clip.out > clip.in) {
      coverage.push({ sourceId: clip.sourceId, sourceStart: clip.in, sourceEnd: clip.out });
    }
    const legacy = clip.transcript.words;
    if (legacy.length === 0) continue;
    const previousBeforeClip = previous;
    const references = legacy.map((word) => {
      const shared = made.find(clip.sourceId, word.text, word.start, word.end);
      if (shared) {
        return owners.get(shared.id) === clip.id ? shared.id : sharedReference(shared.id, clip.id);
      }
      const fresh: ProjectWord = {
        id: `${clip.id}:${word.i}`,
        text: word.text,
        sourceId: clip.sourceId,
        sourceStart: word.start,
        sourceEnd: word.end,
      };
      if (word.speaker !== undefined) fresh.speaker = word.speaker;
      if (word.hidden) fresh.hidden = true;
      words.push(fresh);
      made.add(fresh);
      owners.set(fresh.id, clip.id);
      previous = fresh.id;
      return fresh.id;
    });
    const flags = decodeMask(clip.mask, legacy.length);
    flags?.forEach((keep, index) => {
      if (!keep) cuts.add(references[index]);
    });
    for (const gap of readTrimmedGaps(clip.trimmedGaps, legacy.length)) {
      if (gap >= 0) trims.add(references[gap]);
      else trims.add(previousBeforeClip ?? LEADING_GAP);
    }
  }
  const merged = mergeCoverage(coverage);
  const projectTranscript =
    words.length === 0 && merged.length === 0
      ? null
      : merged.length > 0
        ? { words, coverage: merged }
        : { words };
  return { projectTranscript, cutIds: sortReferences(cuts), trimmedGapIds: sortReferences(trims) };
}

/** The word ids of a transcript, for checking references. */
export function wordIdsOf(transcript: ProjectTranscript | null): Set<string> {
  return new Set(transcript?.words.map((w) => w.id) ?? []);
}
