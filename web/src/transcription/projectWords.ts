// Words of a project transcription on their way into the project: from stitched-audio seconds to
// source seconds, their ids beside the words already there, the change that replaces the words of
// the transcribed windows and carries cuts and trims over to the new words, and the ranges of the
// edit that still have no transcript.

import {
  LEADING_GAP,
  mergeCoverage,
  referenceBase,
  sortReferences,
  type CoverageRange,
  type ProjectTranscript,
  type ProjectWord,
} from '../project/model/transcript';
import { countWhile } from '../project/model/values';
import type { BuiltSegment, TimeRange } from './keptTimeline';

/** A word as the pipeline gives it, in stitched-audio seconds. */
export interface TimelineWord {
  text: string;
  start: number;
  end: number;
  speaker?: string;
}

/** A stretch of one clip's source, in source seconds. */
export interface SourceWindow {
  clipId: string;
  sourceId: string;
  in: number;
  out: number;
}

const SAME_WORD_SEC = 0.05;
const MIN_PIECE = 1e-6;

/**
 * The kept words of each file, under every whole second they reach into: two microphones of one
 * camera hear one voice, and a word one sound stream gave is kept once, as that stream gave it,
 * when another stream of the same file gives it again at overlapping times.
 */
function streamWords() {
  const bySecond = new Map<string, ProjectWord[]>();
  const secondsOf = (file: string, word: ProjectWord) => {
    const keys: string[] = [];
    for (let s = Math.floor(word.sourceStart); s <= Math.floor(word.sourceEnd); s += 1) keys.push(`${file}\u0000${s}`);
    return keys;
  };
  return {
    add(file: string, word: ProjectWord) {
      for (const at of secondsOf(file, word)) bySecond.set(at, [...(bySecond.get(at) ?? []), word]);
    },
    /** Another stream of `file` gave `word` already. */
    repeats(file: string, word: ProjectWord) {
      const spoken = word.text.toLowerCase();
      return secondsOf(file, word).some((key) =>
        (bySecond.get(key) ?? []).some(
          (w) => w.sourceId !== word.sourceId && w.text.toLowerCase() === spoken && w.sourceStart < word.sourceEnd && word.sourceStart < w.sourceEnd,
        ),
      );
    },
  };
}

/**
 * The stitched words in their sources' seconds, named "<clipId>:<n>"; repeats of one heard word go:
 * one stretch heard through two clips, and a word that another sound stream of the same file gave
 * at the same time (two microphones hearing one voice), which is kept as the stream heard first gave it.
 */
export function timelineWordsToV6(words: readonly TimelineWord[], segments: readonly BuiltSegment[]): { words: ProjectWord[] } {
  const lastEnd = segments.reduce<BuiltSegment | undefined>((last, s) => (!last || s.audioEnd >= last.audioEnd ? s : last), undefined);
  const counters = new Map<string, number>();
  const buckets = new Map<string, ProjectWord[]>();
  const streams = streamWords();
  const out: ProjectWord[] = [];
  for (const word of words) {
    if (typeof word.text !== 'string' || !Number.isFinite(word.start) || !Number.isFinite(word.end) || word.end < word.start) continue;
    const segment =
      segments.find((s) => s.audioStart <= word.start && word.start < s.audioEnd) ??
      (lastEnd && word.start === lastEnd.audioEnd ? lastEnd : undefined);
    if (!segment) continue;
    const end = Math.min(word.end, segment.audioEnd);
    if (!(end > word.start)) continue;
    const n = counters.get(segment.clipId) ?? 0;
    counters.set(segment.clipId, n + 1);
    const toSource = (t: number) => segment.sourceStart + (t - segment.audioStart);
    const projectWord: ProjectWord = {
      id: `${segment.clipId}:${n}`,
      text: word.text,
      sourceId: segment.sourceId,
      sourceStart: toSource(word.start),
      sourceEnd: toSource(end),
    };
    if (typeof word.speaker === 'string') projectWord.speaker = word.speaker;
    const bucket = Math.floor(projectWord.sourceStart / SAME_WORD_SEC);
    const near = [bucket - 1, bucket, bucket + 1].flatMap((b) => buckets.get(`${projectWord.sourceId}\u0000${b}`) ?? []);
    const repeat = near.some(
      (w) =>
        w.text === projectWord.text &&
        Math.abs(w.sourceStart - projectWord.sourceStart) <= SAME_WORD_SEC &&
        Math.abs(w.sourceEnd - projectWord.sourceEnd) <= SAME_WORD_SEC,
    );
    if (repeat) continue;
    const file = segment.sourcePath;
    if (file !== undefined && streams.repeats(file, projectWord)) continue;
    const key = `${projectWord.sourceId}\u0000${bucket}`;
    buckets.set(key, [...(buckets.get(key) ?? []), projectWord]);
    if (file !== undefined) streams.add(file, projectWord);
    out.push(projectWord);
  }
  return { words: out };
}

const NUMBERED = /^(.*):(\d+)$/;

/** New ids that never meet an old one: numbered ids continue after the highest old number of their base. */
export function allocateWordIds(oldIds: Iterable<string>, newWords: readonly ProjectWord[]): ProjectWord[] {
  const used = new Set(oldIds);
  const highest = new Map<string, number>();
  for (const id of used) {
    const match = NUMBERED.exec(id);
    if (match) highest.set(match[1], Math.max(highest.get(match[1]) ?? -1, Number(match[2])));
  }
  const free = (id: string) => {
    if (!used.has(id)) return id;
    for (let k = 2; ; k += 1) if (!used.has(`${id}~${k}`)) return `${id}~${k}`;
  };
  return newWords.map((word) => {
    const match = NUMBERED.exec(word.id);
    let id = word.id;
    if (match) {
      const next = (highest.get(match[1]) ?? -1) + 1;
      highest.set(match[1], next);
      id = `${match[1]}:${next}`;
    }
    id = free(id);
    used.add(id);
    return id === word.id ? word : { ...word, id };
  });
}

const overlaps = (word: ProjectWord, window: CoverageRange) =>
  word.sourceId === window.sourceId && word.sourceStart < window.sourceEnd && word.sourceEnd > window.sourceStart;

/** `range` (a window or a word) holds the middle of `word`. */
const holdsMiddle = (range: CoverageRange, word: ProjectWord) => {
  const middle = (word.sourceStart + word.sourceEnd) / 2;
  return word.sourceId === range.sourceId && middle >= range.sourceStart && middle <= range.sourceEnd;
};

export interface InstallInput {
  transcript: ProjectTranscript | null;
  cuts: readonly string[];
  trims: readonly string[];
  /** The new words in source seconds, with ids of their own run. */
  words: readonly ProjectWord[];
  /** The source ranges the run transcribed. */
  windows: readonly CoverageRange[];
  /** The file each source plays: the sound streams of one file share it. */
  fileOf?: (sourceId: string) => string | undefined;
}

export interface InstallChange {
  transcript: ProjectTranscript;
  cuts: string[];
  trims: string[];
}

/**
 * The transcript with the transcribed windows' old words replaced by the new ones (less those
 * another sound stream of their file gave already), their coverage added, and each cut or trim of
 * a replaced word moved to the new words inside that word's range.
 */
export function installChange(input: InstallInput): InstallChange {
  const oldWords = input.transcript?.words ?? [];
  const oldById = new Map(oldWords.map((w) => [w.id, w]));
  // A stream transcribed in a later run than another stream of its file brings the words that
  // stream gave already, and they are kept as they were. The old words outside the transcribed
  // windows stay whatever the run heard, so they are looked at before any word gives way.
  const streams = streamWords();
  const fileOf = input.fileOf ?? (() => undefined);
  // The sources each file's new words come from: only an old word of another of them can repeat one.
  const runSources = new Map<string, Set<string>>();
  for (const w of input.words) {
    const file = fileOf(w.sourceId);
    if (file !== undefined) runSources.set(file, (runSources.get(file) ?? new Set()).add(w.sourceId));
  }
  for (const old of oldWords) {
    const file = fileOf(old.sourceId);
    const sources = file === undefined ? undefined : runSources.get(file);
    if (file === undefined || !sources || (sources.size === 1 && sources.has(old.sourceId))) continue;
    if (!input.windows.some((window) => overlaps(old, window))) streams.add(file, old);
  }
  const heard = input.words.filter((w) => {
    const file = fileOf(w.sourceId);
    return file === undefined || !streams.repeats(file, w);
  });
  const fresh = allocateWordIds(oldById.keys(), heard);
  const newOnly = fresh.filter((w) => !oldById.has(w.id));
  const inside = (old: ProjectWord) => newOnly.filter((w) => holdsMiddle(old, w));
  // An old word gives way when the run heard it again: most of it was in the transcribed audio, or
  // a new word stands in its place. A window only a hair of which reaches into a word did not: a
  // clip's edge snapped to a frame reaches into the cut word beside it, that hair holds no new
  // word, and the cut word must stay, cut, rather than vanish from the transcript.
  const heardAgain = (old: ProjectWord) => {
    let reached = false;
    for (const window of input.windows) {
      if (!overlaps(old, window)) continue;
      if (holdsMiddle(window, old)) return true;
      reached = true;
    }
    return reached && inside(old).length > 0;
  };
  const words = oldWords.filter((w) => !heardAgain(w));
  const at = new Map(words.map((w, i) => [w.id, i]));
  for (const word of fresh) {
    const index = at.get(word.id);
    if (index !== undefined) words[index] = word;
    else words.push(word);
  }
  const present = new Set(words.map((w) => w.id));

  const carry = (references: readonly string[], pick: (found: ProjectWord[]) => ProjectWord[]) => {
    const out: string[] = [];
    for (const reference of references) {
      const base = referenceBase(reference);
      const old = oldById.get(base);
      if (present.has(base) || !old) {
        out.push(reference);
        continue;
      }
      const suffix = reference.slice(base.length);
      for (const word of pick(inside(old))) out.push(`${word.id}${suffix}`);
    }
    return out;
  };
  const lastEnding = (found: ProjectWord[]) =>
    found.length === 0 ? [] : [found.reduce((last, w) => (w.sourceEnd >= last.sourceEnd ? w : last))];

  const cuts = sortReferences(carry(input.cuts, (found) => found).filter((r) => present.has(referenceBase(r))));
  const trims = sortReferences(
    carry(input.trims, lastEnding).filter((r) => r === LEADING_GAP || present.has(referenceBase(r))),
  );
  const coverage = mergeCoverage([...(input.transcript?.coverage ?? []), ...input.windows]);
  const transcript: ProjectTranscript = coverage.length > 0 ? { words, coverage } : { words };
  return { transcript, cuts, trims };
}

/** The gaps of [0, total] that the ranges leave. */
export function complementRanges(ranges: readonly TimeRange[], total: number): TimeRange[] {
  const sorted = [...ranges].sort((a, b) => a.start - b.start);
  const gaps: TimeRange[] = [];
  let at = 0;
  for (const range of sorted) {
    if (range.start > at) gaps.push({ start: at, end: Math.min(range.start, total) });
    at = Math.max(at, range.end);
    if (at >= total) break;
  }
  if (at < total) gaps.push({ start: at, end: total });
  return gaps.filter((g) => g.end > g.start);
}

/**
 * The parts of [start, end] the ranges leave, in order; where a range cuts it, parts no longer than
 * a hair go. The ranges are sorted and apart, so only those that reach into it are read: a long
 * transcript has a covered range per word, and every clip asks.
 */
function subtract(start: number, end: number, covered: readonly TimeRange[]): TimeRange[] {
  const lo = countWhile(covered.length, (k) => covered[k].end <= start);
  if (lo === covered.length || covered[lo].start >= end) return [{ start, end }];
  const pieces: TimeRange[] = [];
  const keep = (from: number, to: number) => {
    if (to - from > MIN_PIECE) pieces.push({ start: from, end: to });
  };
  let at = start;
  for (let k = lo; k < covered.length && covered[k].start < end; k += 1) {
    keep(at, Math.min(end, covered[k].start));
    at = Math.max(at, covered[k].end);
  }
  keep(at, end);
  return pieces;
}

/** The ranges sorted, those that meet or overlap made one. */
function joinedRanges(ranges: readonly TimeRange[]): TimeRange[] {
  const joined: TimeRange[] = [];
  for (const range of [...ranges].sort((a, b) => a.start - b.start)) {
    const last = joined[joined.length - 1];
    if (last && range.start <= last.end) last.end = Math.max(last.end, range.end);
    else joined.push({ start: range.start, end: range.end });
  }
  return joined;
}

const coveredCache = new WeakMap<ProjectTranscript, Map<string, TimeRange[]>>();

function coveredBySource(transcript: ProjectTranscript): Map<string, TimeRange[]> {
  const cached = coveredCache.get(transcript);
  if (cached) return cached;
  const ranges = mergeCoverage([
    ...transcript.words.map((w) => ({ sourceId: w.sourceId, sourceStart: w.sourceStart, sourceEnd: w.sourceEnd })),
    ...(transcript.coverage ?? []),
  ]);
  const map = new Map<string, TimeRange[]>();
  for (const r of ranges) {
    const list = map.get(r.sourceId);
    const range = { start: r.sourceStart, end: r.sourceEnd };
    if (list) list.push(range);
    else map.set(r.sourceId, [range]);
  }
  coveredCache.set(transcript, map);
  return map;
}

/** The parts of each window that neither a word nor a coverage entry of its source covers. */
export function findUncoveredRanges(windows: readonly SourceWindow[], transcript: ProjectTranscript | null): SourceWindow[] {
  const covered = transcript ? coveredBySource(transcript) : new Map<string, TimeRange[]>();
  const out: SourceWindow[] = [];
  for (const window of windows) {
    if (typeof window.clipId !== 'string' || typeof window.sourceId !== 'string') continue;
    if (!(Number.isFinite(window.in) && Number.isFinite(window.out) && window.in < window.out)) continue;
    for (const piece of subtract(window.in, window.out, covered.get(window.sourceId) ?? [])) {
      out.push({ clipId: window.clipId, sourceId: window.sourceId, in: piece.start, out: piece.end });
    }
  }
  return out;
}

/** The source windows of the stitched audio that the covered ranges leave out. */
export function uncoveredSourceWindows(segments: readonly BuiltSegment[], covered: readonly TimeRange[]): SourceWindow[] {
  const apart = joinedRanges(covered);
  return segments.flatMap((segment) =>
    subtract(segment.audioStart, segment.audioEnd, apart).map((piece) => ({
      clipId: segment.clipId,
      sourceId: segment.sourceId,
      in: segment.sourceStart + (piece.start - segment.audioStart),
      out: segment.sourceStart + (piece.end - segment.audioStart),
    })),
  );
}

/** The source ranges under the covered stretches of the stitched audio (all segments without any). */
export function transcribedWindows(segments: readonly BuiltSegment[], covered?: readonly TimeRange[]): CoverageRange[] {
  if (!covered) return segments.map((s) => ({ sourceId: s.sourceId, sourceStart: s.sourceStart, sourceEnd: s.sourceEnd }));
  const out: CoverageRange[] = [];
  for (const segment of segments) {
    for (const range of covered) {
      const start = Math.max(segment.audioStart, range.start);
      const end = Math.min(segment.audioEnd, range.end);
      if (end > start) {
        out.push({
          sourceId: segment.sourceId,
          sourceStart: segment.sourceStart + (start - segment.audioStart),
          sourceEnd: segment.sourceStart + (end - segment.audioStart),
        });
      }
    }
  }
  return out;
}
