// The stored form of the editor's undo history ("<id>.history"). Undo states share most of their
// content, so every distinct word, transcript, clip, clip list and reference list is written once in
// a table and referred to by row number. The history belongs to exactly one document text, which its
// fingerprint names; any other document, or any damaged table, makes the history unreadable.

import type { LiftedClip, ProjectClip } from './clips';
import type { ExportSettings } from './output';
import { parseProjectSourceList, type ProjectSource } from './sources';
import {
  decodeMask,
  encodeMask,
  mergeCoverage,
  type LegacyTranscript,
  type LegacyWord,
  type ProjectTranscript,
  type ProjectWord,
  type TranscriptSegment,
} from './transcript';
import { fnv1a32, isFiniteNumber, isPlainObject, type JsonRecord } from './values';

/**
 * The output settings of an undo state, kept in memory only: the stored form has no place for them,
 * so after a reopen every earlier state shows the settings the project was opened with.
 */
interface EntryOutput {
  output?: ExportSettings;
}

export interface LegacyEntry extends EntryOutput {
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  mask: boolean[];
  trimmed: number[];
  headGapSec: number;
}

export interface AnchoredEntry extends EntryOutput {
  clips: ProjectClip[];
  liftedClips: LiftedClip[];
  cuts: string[];
  trims: string[];
  transcript: ProjectTranscript | null;
  headGapSec: number;
  captions?: JsonRecord;
}

export interface Stack<T> {
  stack: T[];
  pos: number;
}

export interface UndoHistory {
  legacy: Stack<LegacyEntry>;
  anchored: Stack<AnchoredEntry> & { legacyBase?: Stack<LegacyEntry> };
  retiredSources: ProjectSource[];
}

/** At most this many entries are kept in a stack (the oldest are dropped). */
export const HISTORY_STACK_LIMIT = 100;
const HISTORY_VERSION = 1;

/** "<length>:<FNV-1a hash>" of a document text, over its UTF-16 code units. */
export const documentFingerprint = (documentText: string) =>
  `${documentText.length}:${fnv1a32(documentText)}`;

/**
 * A stored history's text for another file of the same document whose text differs (a duplicate's
 * document is written in the order its reader gives the keys): the history of the document with
 * fingerprint `from`, stamped `to`. Undefined when the history is not that document's.
 */
export function restampHistory(text: string, from: string, to: string): string | undefined {
  try {
    const file: unknown = JSON.parse(text);
    if (!isPlainObject(file) || file.fp !== from) return undefined;
    return JSON.stringify({ ...file, fp: to });
  } catch {
    return undefined;
  }
}

/** The fingerprint of the document inside a project file's text, or undefined when it is unreadable. */
export function projectTextFingerprint(projectText: string): string | undefined {
  try {
    const top: unknown = JSON.parse(projectText);
    if (!isPlainObject(top)) return undefined;
    const text = JSON.stringify(top.transcript);
    return text === undefined ? undefined : documentFingerprint(text);
  } catch {
    return undefined;
  }
}

// ---- encoding -------------------------------------------------------------------------------

class Table {
  readonly rows: unknown[] = [];
  readonly #index = new Map<string, number>();

  add(row: unknown, key = JSON.stringify(row)): number {
    const found = this.#index.get(key);
    if (found !== undefined) return found;
    this.rows.push(row);
    this.#index.set(key, this.rows.length - 1);
    return this.rows.length - 1;
  }
}

/** Row numbers as pairs [first, count]; consecutive numbers extend the last pair. */
export function encodeRuns(rows: readonly number[]): number[] {
  const runs: number[] = [];
  for (const row of rows) {
    const n = runs.length;
    if (n > 0 && runs[n - 2] + runs[n - 1] === row) runs[n - 1] += 1;
    else runs.push(row, 1);
  }
  return runs;
}

function legacyWordRow(word: LegacyWord): unknown[] {
  const row: unknown[] = [word.i, word.text, word.start, word.end];
  if (word.speaker !== undefined) row.push(word.speaker);
  return row;
}

function projectWordRow(word: ProjectWord): unknown[] {
  const row: unknown[] = [word.id, word.text, word.sourceId, word.sourceStart, word.sourceEnd];
  if (word.hidden) row.push(word.speaker ?? null, word.originClipId ?? null, 1);
  else if (word.originClipId !== undefined) row.push(word.speaker ?? null, word.originClipId);
  else if (word.speaker !== undefined) row.push(word.speaker);
  return row;
}

function segmentRow(segment: TranscriptSegment): unknown[] {
  const row: unknown[] = [segment.wordStart, segment.wordEnd, segment.id];
  if (segment.speaker !== undefined) row.push(segment.speaker);
  return row;
}

/**
 * A word's row and table key, made once per word object: every save encodes the whole history
 * again, and its words are the same objects from one save to the next (edits make new ones).
 */
class WordRows<W extends object> {
  readonly #rows = new WeakMap<W, { row: unknown[]; key: string }>();
  constructor(readonly make: (word: W) => unknown[]) {}

  of(word: W): { row: unknown[]; key: string } {
    let found = this.#rows.get(word);
    if (!found) {
      const row = this.make(word);
      found = { row, key: JSON.stringify(row) };
      this.#rows.set(word, found);
    }
    return found;
  }
}

const legacyWordRows = new WordRows(legacyWordRow);
const projectWordRows = new WordRows(projectWordRow);

/** A clip's fields but its transcript, as text, made once per clip object (see `WordRows`). */
const clipTexts = new WeakMap<ProjectClip, string>();

/** The table row of a clip, its transcript given as a row number, with the key it has as text. */
function clipRow(clip: ProjectClip, t: number): { row: JsonRecord; key: string } {
  const { transcript, ...rest } = clip;
  const row = { ...rest, t };
  if ('t' in rest) return { row, key: JSON.stringify(row) };
  let text = clipTexts.get(clip);
  if (text === undefined) {
    text = JSON.stringify(rest);
    clipTexts.set(clip, text);
  }
  // The text of the row itself: the clip's fields, then "t" last.
  return { row, key: `${text.slice(0, -1)}${text === '{}' ? '' : ','}"t":${t}}` };
}

/** The row of each object already encoded: entries share most of their clips and words, and a
 * long transcript would be written out again for every entry that holds it. */
function once<K extends object>(done: WeakMap<K, number>, key: K, encode: () => number): number {
  const found = done.get(key);
  if (found !== undefined) return found;
  const row = encode();
  done.set(key, row);
  return row;
}

class Encoder {
  readonly #lists = new WeakMap<readonly ProjectClip[], number>();
  readonly #clips = new WeakMap<ProjectClip, number>();
  readonly #transcripts = new WeakMap<ProjectTranscript, number>();
  readonly words = new Table();
  readonly aw = new Table();
  readonly ct = new Table();
  readonly v6 = new Table();
  readonly clips = new Table();
  readonly lists = new Table();
  readonly ids = new Table();
  readonly le = new Table();
  readonly ae = new Table();

  #addWord<W extends object>(table: Table, word: W, rows: WordRows<W>): number {
    const { row, key } = rows.of(word);
    return table.add(row, key);
  }

  clipTranscript(t: LegacyTranscript | null): number {
    if (!t) return -1;
    const row: JsonRecord = {
      sourceId: t.sourceId,
      duration: t.duration,
      w: encodeRuns(t.words.map((w) => this.#addWord(this.words, w, legacyWordRows))),
      s: t.segments.map(segmentRow),
    };
    if (t.languages) row.languages = t.languages;
    return this.ct.add(row);
  }

  list(clips: readonly ProjectClip[]): number {
    return once(this.#lists, clips, () =>
      this.lists.add(
        clips.map((clip) =>
          once(this.#clips, clip, () => {
            const { row, key } = clipRow(clip, this.clipTranscript(clip.transcript));
            return this.clips.add(row, key);
          }),
        ),
      ),
    );
  }

  projectTranscript(t: ProjectTranscript | null): number {
    if (!t) return -1;
    return once(this.#transcripts, t, () => {
      const row: JsonRecord = { w: encodeRuns(t.words.map((w) => this.#addWord(this.aw, w, projectWordRows))) };
      if (t.coverage) row.coverage = t.coverage;
      return this.v6.add(row);
    });
  }

  legacyEntry(entry: LegacyEntry): number {
    return this.le.add({
      c: this.list(entry.clips),
      l: this.list(entry.liftedClips),
      n: entry.mask.length,
      m: encodeMask(entry.mask),
      t: entry.trimmed,
      h: entry.headGapSec,
    });
  }

  anchoredEntry(entry: AnchoredEntry): number {
    const row: JsonRecord = {
      c: this.list(entry.clips),
      l: this.list(entry.liftedClips),
      cu: this.ids.add(entry.cuts),
      tr: this.ids.add(entry.trims),
      x: this.projectTranscript(entry.transcript),
      h: entry.headGapSec,
    };
    if (entry.captions !== undefined) row.k = entry.captions;
    return this.ae.add(row);
  }
}

/** The history file's text for the document whose fingerprint is given. */
export function encodeHistory(history: UndoHistory, fingerprint: string): string {
  const e = new Encoder();
  const legacy = { s: history.legacy.stack.map((x) => e.legacyEntry(x)), p: history.legacy.pos };
  const anchored: JsonRecord = {
    s: history.anchored.stack.map((x) => e.anchoredEntry(x)),
    p: history.anchored.pos,
  };
  const base = history.anchored.legacyBase;
  if (base) {
    anchored.base = { s: base.stack.map((x) => e.legacyEntry(x)), p: base.pos };
    if (base.stack === history.legacy.stack) anchored.baseShared = true;
  }
  return JSON.stringify({
    v: HISTORY_VERSION,
    fp: fingerprint,
    words: e.words.rows,
    aw: e.aw.rows,
    ct: e.ct.rows,
    v6: e.v6.rows,
    clips: e.clips.rows,
    lists: e.lists.rows,
    ids: e.ids.rows,
    le: e.le.rows,
    ae: e.ae.rows,
    legacy,
    anchored,
    retired: history.retiredSources,
  });
}

// ---- decoding -------------------------------------------------------------------------------

class Unreadable extends Error {}

function check(condition: unknown): asserts condition {
  if (!condition) throw new Unreadable();
}

const isStringOrNull = (v: unknown) => v === null || typeof v === 'string';
const isInt = (v: unknown): v is number => Number.isInteger(v);

function rowIn<T>(table: readonly T[], row: unknown): T {
  check(isInt(row) && row >= 0 && row < table.length);
  return table[row as number];
}

function decodeRuns<T>(runs: unknown, table: readonly T[]): T[] {
  check(Array.isArray(runs) && runs.length % 2 === 0);
  const out: T[] = [];
  for (let k = 0; k < runs.length; k += 2) {
    const [first, count] = [runs[k], runs[k + 1]];
    check(
      isInt(first) && isInt(count) && count >= 1 && first >= 0 && first + count <= table.length,
    );
    for (let r = first; r < first + count; r += 1) out.push(table[r]);
  }
  return out;
}

function tableOf<T>(value: unknown, read: (row: unknown) => T): T[] {
  check(Array.isArray(value));
  const rows: T[] = [];
  for (const row of value) rows.push(read(row));
  return rows;
}

function readLegacyWordRow(row: unknown): LegacyWord {
  check(Array.isArray(row) && (row.length === 4 || row.length === 5));
  const [i, text, start, end, speaker] = row as unknown[];
  check(isInt(i) && typeof text === 'string' && isFiniteNumber(start) && isFiniteNumber(end));
  const word: LegacyWord = { i, text, start, end };
  if (row.length === 5) {
    check(typeof speaker === 'string');
    word.speaker = speaker;
  }
  return word;
}

function readProjectWordRow(row: unknown): ProjectWord {
  check(Array.isArray(row) && row.length >= 5 && row.length <= 8);
  const [id, text, sourceId, sourceStart, sourceEnd, speaker, origin, hidden] = row as unknown[];
  check(typeof id === 'string' && typeof text === 'string' && typeof sourceId === 'string');
  check(isFiniteNumber(sourceStart) && isFiniteNumber(sourceEnd));
  check(row.length < 6 || isStringOrNull(speaker));
  check(row.length < 7 || isStringOrNull(origin));
  check(row.length < 8 || hidden === 1);
  const word: ProjectWord = { id, text, sourceId, sourceStart, sourceEnd };
  if (typeof speaker === 'string') word.speaker = speaker;
  if (typeof origin === 'string') word.originClipId = origin;
  if (row.length === 8) word.hidden = true;
  return word;
}

function readSegmentRow(row: unknown): TranscriptSegment {
  check(Array.isArray(row) && (row.length === 3 || row.length === 4));
  const [wordStart, wordEnd, id, speaker] = row as unknown[];
  check(isInt(wordStart) && isInt(wordEnd) && typeof id === 'string');
  const segment: TranscriptSegment = { id, wordStart, wordEnd };
  if (row.length === 4) {
    check(typeof speaker === 'string');
    segment.speaker = speaker;
  }
  return segment;
}

function readClipRow(row: unknown, transcripts: readonly LegacyTranscript[]): ProjectClip {
  check(isPlainObject(row));
  const { t, id, sourceId, in: start, out, mask, trimmedGaps, ...rest } = row;
  check(
    typeof id === 'string' &&
      typeof sourceId === 'string' &&
      isFiniteNumber(start) &&
      isFiniteNumber(out),
  );
  check(isStringOrNull(mask) && Array.isArray(trimmedGaps) && trimmedGaps.every(isInt));
  check(isInt(t) && t >= -1 && t < transcripts.length);
  const transcript = t === -1 ? null : transcripts[t];
  return {
    id,
    sourceId,
    in: start,
    out,
    transcript,
    mask: mask as string | null,
    trimmedGaps,
    ...rest,
  };
}

const countLegacyWords = (clips: readonly ProjectClip[]) =>
  clips.reduce((n, clip) => n + (clip.transcript?.words.length ?? 0), 0);

function readStack<T>(value: unknown, entries: readonly T[]): Stack<T> {
  check(isPlainObject(value) && Array.isArray(value.s) && value.s.length > 0);
  const stack = value.s.map((row) => rowIn(entries, row));
  check(isInt(value.p) && value.p >= 0 && value.p < stack.length);
  return { stack, pos: value.p };
}

function decode(text: string, fingerprint: string): UndoHistory {
  const file: unknown = JSON.parse(text);
  check(isPlainObject(file) && file.v === HISTORY_VERSION && file.fp === fingerprint);
  const words = tableOf(file.words, readLegacyWordRow);
  const aw = tableOf(file.aw, readProjectWordRow);
  const ct = tableOf(file.ct, (row): LegacyTranscript => {
    check(isPlainObject(row) && typeof row.sourceId === 'string' && isFiniteNumber(row.duration));
    const transcript: LegacyTranscript = {
      sourceId: row.sourceId,
      duration: row.duration,
      words: decodeRuns(row.w, words),
      segments: tableOf(row.s, readSegmentRow),
    };
    if (row.languages !== undefined) {
      check(Array.isArray(row.languages) && row.languages.every((l) => typeof l === 'string'));
      transcript.languages = row.languages as string[];
    }
    return transcript;
  });
  const v6 = tableOf(file.v6, (row): ProjectTranscript => {
    check(isPlainObject(row));
    const transcript: ProjectTranscript = { words: decodeRuns(row.w, aw) };
    if (row.coverage !== undefined) {
      check(Array.isArray(row.coverage));
      transcript.coverage = mergeCoverage(row.coverage);
    }
    return transcript;
  });
  const clips = tableOf(file.clips, (row) => readClipRow(row, ct));
  const lists = tableOf(file.lists, (row) => {
    check(Array.isArray(row));
    return row.map((r) => rowIn(clips, r));
  });
  const ids = tableOf(file.ids, (row) => {
    check(Array.isArray(row) && row.every((s) => typeof s === 'string'));
    return row as string[];
  });
  const le = tableOf(file.le, (row): LegacyEntry => {
    check(isPlainObject(row) && isInt(row.n) && row.n >= 0 && isFiniteNumber(row.h));
    const c = rowIn(lists, row.c);
    const l = rowIn(lists, row.l) as LiftedClip[];
    const mask = decodeMask(row.m, row.n);
    check(mask && row.n <= countLegacyWords(c) + countLegacyWords(l));
    check(Array.isArray(row.t) && row.t.every(isInt));
    return { clips: c, liftedClips: l, mask, trimmed: row.t as number[], headGapSec: row.h };
  });
  const ae = tableOf(file.ae, (row): AnchoredEntry => {
    check(
      isPlainObject(row) && isFiniteNumber(row.h) && isInt(row.x) && row.x >= -1 && row.x < v6.length,
    );
    const entry: AnchoredEntry = {
      clips: rowIn(lists, row.c),
      liftedClips: rowIn(lists, row.l) as LiftedClip[],
      cuts: rowIn(ids, row.cu),
      trims: rowIn(ids, row.tr),
      transcript: row.x === -1 ? null : v6[row.x],
      headGapSec: row.h,
    };
    if (row.k !== undefined) {
      check(isPlainObject(row.k));
      entry.captions = row.k;
    }
    return entry;
  });
  const legacy = readStack(file.legacy, le);
  const anchoredFile = file.anchored;
  check(isPlainObject(anchoredFile));
  const anchored: UndoHistory['anchored'] = readStack(anchoredFile, ae);
  if (anchoredFile.base !== undefined) {
    if (anchoredFile.baseShared === true) {
      check(isPlainObject(anchoredFile.base) && isInt(anchoredFile.base.p));
      const pos = anchoredFile.base.p;
      check(pos >= 0 && pos < legacy.stack.length);
      anchored.legacyBase = { stack: legacy.stack, pos };
    } else {
      anchored.legacyBase = readStack(anchoredFile.base, le);
    }
  }
  check(Array.isArray(file.retired));
  const retiredSources = parseProjectSourceList(file.retired, true);
  check(retiredSources);
  return { legacy, anchored, retiredSources };
}

/** The undo history of a history text, or undefined (start fresh) when it does not belong to the document. */
export function decodeHistory(text: string, fingerprint: string): UndoHistory | undefined {
  try {
    return decode(text, fingerprint);
  } catch (error) {
    if (!(error instanceof Unreadable) && !(error instanceof SyntaxError)) throw error;
    console.debug('[projects] saved undo history does not match the project; starting fresh');
    return undefined;
  }
}
