// Caption cues: the kept words placed on the timeline, grouped into cues of one or two rows by the
// cheapest cut of each phrase (short cues, fast reading and breaks inside sentences all cost), imported
// cues laid out in rows, per-source subtitle cues cut to what each clip plays, and the characters a
// row holds for a style on a canvas.

import type { CaptionBreak, CaptionSettings, CaptionStyle } from './captionSettings';
import type { FlatCue } from './subtitles';
import { cleanCaptionText, flattenCues } from './subtitles';
import type { TimelineSegment } from './timeline';
import { buildSegments, isSentenceEnd } from './transcript';
import { withFields } from './values';
import type { EditorWordView } from './wordView';

export interface TimedWord {
  text: string;
  start: number;
  end: number;
  wordIndex?: number;
  breakBefore?: CaptionBreak;
}

export interface CaptionCue {
  start: number;
  end: number;
  text: string;
  words: TimedWord[];
  /** Word positions where a new row starts. */
  lineBreaks?: number[];
  wordTiming?: false;
}

export interface CueLayoutOptions {
  maxChars: number;
  maxPauseSec: number;
  maxLines: number;
  minDurationSec: number;
  maxDurationSec: number;
  lingerSec: number;
}

export const DEFAULT_CUE_LAYOUT: CueLayoutOptions = {
  maxChars: 32,
  maxPauseSec: 0.6,
  maxLines: 2,
  minDurationSec: 1.2,
  maxDurationSec: 6,
  lingerSec: 0.6,
};

export const WIDE_CUE_LAYOUT: CueLayoutOptions = { ...DEFAULT_CUE_LAYOUT, maxChars: 42 };

const STRENGTH: Record<CaptionBreak, number> = { join: 1, line: 2, paragraph: 3 };
/** Made once rather than at every sentence start: the pages' engine gets it as a constructed expression. */
const STARTS_LOWER = /^\p{Ll}/u;
const stronger = (a: CaptionBreak | undefined, b: CaptionBreak | undefined) =>
  !a ? b : !b ? a : STRENGTH[b] > STRENGTH[a] ? b : a;

// ---- words on the timeline ------------------------------------------------------------------

/** Maps document time to timeline time through segments sorted by their document start. */
function documentMapper(segments: readonly TimelineSegment[]) {
  const sorted = [...segments].sort((a, b) => a.docIn - b.docIn);
  return (t: number) => {
    if (sorted.length === 0) return t;
    if (t < sorted[0].docIn) return t + (sorted[0].timelineIn - sorted[0].docIn);
    let lo = 0;
    let hi = sorted.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (sorted[mid].docIn <= t) lo = mid;
      else hi = mid - 1;
    }
    const s = sorted[lo];
    return t <= s.docOut ? s.timelineIn + (t - s.docIn) : s.timelineOut + (t - s.docOut);
  };
}

/** The kept, visible words of the captions, on the timeline, with their breaks and capitals. */
export function captionWords(
  view: EditorWordView,
  segments: readonly TimelineSegment[],
  excludedClipIds: ReadonlySet<string> = new Set(),
  breaks: Readonly<Record<string, CaptionBreak>> = {},
): TimedWord[] {
  const toTimeline = documentMapper(segments);
  const paragraphStarts = new Set(buildSegments(view.words).map((s) => s.wordStart));
  const placed: TimedWord[] = [];
  let pending: CaptionBreak | undefined;
  view.words.forEach((word, index) => {
    const own =
      breaks[word.ref] ?? (index > 0 && paragraphStarts.has(index) ? 'paragraph' : undefined);
    pending = stronger(pending, own);
    const usable =
      view.keep[index] &&
      !word.hidden &&
      word.text.trim() !== '' &&
      word.end > word.start &&
      !excludedClipIds.has(word.clipId);
    if (!usable) return;
    const start = toTimeline(word.start);
    const timed: TimedWord = {
      text: word.text.trim(),
      start,
      end: Math.max(toTimeline(word.end), start + 0.000001),
      wordIndex: index,
    };
    if (pending) timed.breakBefore = pending;
    pending = undefined;
    placed.push(timed);
  });
  placed.sort((a, b) => a.start - b.start || a.end - b.end);
  for (let i = 1; i < placed.length; i += 1) {
    const word = placed[i];
    if (isSentenceEnd(placed[i - 1].text, word.text) && STARTS_LOWER.test(word.text))
      placed[i] = withFields(word, { text: word.text[0].toUpperCase() + word.text.slice(1) });
  }
  return placed;
}

// ---- costs ----------------------------------------------------------------------------------

const SMALL_WORDS = new Set(
  'a an the to of in on at for with and or but my your our their'.split(' '),
);
const CONJUNCTIONS = new Set('and but or because so when while if although however'.split(' '));
const ENDS_SENTENCE = /[.!?…]["'”’)\]]*$/;
const bare = (text: string) => text.toLowerCase().replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, '');

/** The cost of a break between words k-1 and k. */
function breakCost(words: readonly TimedWord[], k: number): number {
  const before = words[k - 1].text;
  if (ENDS_SENTENCE.test(before)) return 0;
  if (/[,;:]$/.test(before)) return 0.5;
  if (words[k].start - words[k - 1].end >= 0.25) return 1;
  if (SMALL_WORDS.has(bare(before))) return 5;
  if (CONJUNCTIONS.has(bare(words[k].text))) return 1.5;
  return 2.5;
}

const charactersOf = (words: readonly TimedWord[], from: number, to: number) => {
  let n = Math.max(0, to - from - 1);
  for (let i = from; i < to; i += 1) n += words[i].text.length;
  return n;
};

interface Rows {
  cost: number;
  /** Word indexes where a new row starts. */
  breaks: number[];
}

/** The row split of words c..m-1, or undefined when no split fits. */
function rowsOf(
  words: readonly TimedWord[],
  c: number,
  m: number,
  o: CueLayoutOptions,
): Rows | undefined {
  if (m - c === 1 || charactersOf(words, c, m) <= o.maxChars) return { cost: 0, breaks: [] };
  if (o.maxLines < 2) return undefined;
  let best: Rows | undefined;
  for (let k = c + 1; k < m; k += 1) {
    const left = charactersOf(words, c, k);
    const right = charactersOf(words, k, m);
    if (left > o.maxChars || right > o.maxChars) continue;
    const sides = Math.min(k - c, m - k);
    const cost =
      (Math.abs(left - right) / Math.max(left, right)) * 4 +
      0.4 * breakCost(words, k) +
      (sides === 1 ? 6 : sides === 2 ? 2 : 0);
    if (!best || cost < best.cost) best = { cost, breaks: [k] };
  }
  return best;
}

/** Rows broken greedily: a new row before the word that would push a row past maxChars. */
function greedyRows(words: readonly TimedWord[], c: number, m: number, maxChars: number): number[] {
  const breaks: number[] = [];
  let rowStart = c;
  for (let k = c + 1; k < m; k += 1) {
    if (charactersOf(words, rowStart, k + 1) > maxChars) {
      breaks.push(k);
      rowStart = k;
    }
  }
  return breaks;
}

interface Choice {
  end: number;
  rows: number[];
}

/** The cheapest cut of one phrase (words from..to-1) into cues. */
function cutPhrase(
  words: readonly TimedWord[],
  from: number,
  to: number,
  o: CueLayoutOptions,
): Choice[] {
  const best: number[] = new Array(to + 1).fill(Infinity);
  const choice: (Choice | undefined)[] = new Array(to + 1);
  best[to] = 0;
  const sentenceEnds = (c: number, m: number) => {
    let n = 0;
    for (let i = c; i < m - 1; i += 1)
      if (ENDS_SENTENCE.test(words[i].text) && words[i + 1].breakBefore !== 'join') n += 1;
    return n;
  };
  for (let c = to - 1; c >= from; c -= 1) {
    let acceptable = false;
    for (let m = c + 1; m <= to; m += 1) {
      if (m < to && words[m].breakBefore === 'join') continue;
      const chars = charactersOf(words, c, m);
      const tooLong =
        m - c > 1 &&
        (chars > o.maxLines * o.maxChars + 1 ||
          words[m - 1].end - words[c].start > o.maxDurationSec);
      if (tooLong && acceptable) break;
      const rows: Rows | undefined = tooLong
        ? { cost: 40, breaks: greedyRows(words, c, m, o.maxChars) }
        : rowsOf(words, c, m, o);
      if (rows && Number.isFinite(best[m])) {
        const limit =
          m < words.length
            ? Math.min(words[m - 1].end + o.lingerSec, words[m].start)
            : words[m - 1].end + o.lingerSec;
        const S = Math.max(0.05, limit - words[c].start);
        const q = Math.max(0, o.minDurationSec - S) / o.minDurationSec;
        const r = Math.max(0, chars / S - 20) / 20;
        const count = m - c;
        const cost =
          4 +
          (count === 1 ? 18 : count === 2 ? 9 : 0) +
          12 * q * q +
          3 * r * r +
          (m < to ? breakCost(words, m) : 0) +
          0.3 * rows.cost +
          6 * sentenceEnds(c, m) +
          best[m];
        if (cost < best[c] - 1e-12) {
          best[c] = cost;
          choice[c] = { end: m, rows: rows.breaks };
        }
        if (!tooLong) acceptable = true;
      }
      if (tooLong) break;
    }
  }
  const cues: Choice[] = [];
  for (let c = from; c < to;) {
    const picked = choice[c] ?? { end: c + 1, rows: [] };
    cues.push(picked);
    c = picked.end;
  }
  return cues;
}

// ---- cues -----------------------------------------------------------------------------------

interface Draft {
  from: number;
  to: number;
  rows: number[];
}

/** The cues of timed words. */
export function layOutCues(
  words: readonly TimedWord[],
  options: CueLayoutOptions = DEFAULT_CUE_LAYOUT,
): CaptionCue[] {
  const o = options;
  const drafts: Draft[] = [];
  const phrases = (from: number, to: number) => {
    let start = from;
    for (let k = from + 1; k <= to; k += 1) {
      const split =
        k === to ||
        (words[k].breakBefore !== 'join' && words[k].start - words[k - 1].end >= o.maxPauseSec);
      if (!split) continue;
      let c = start;
      for (const choice of cutPhrase(words, start, k, o)) {
        drafts.push({ from: c, to: choice.end, rows: choice.rows });
        c = choice.end;
      }
      start = k;
    }
  };
  let p = 0;
  while (p < words.length) {
    let q = p + 1;
    while (q < words.length && words[q].breakBefore !== 'paragraph') q += 1;
    const lineBreaks: number[] = [];
    for (let k = p + 1; k < q; k += 1) if (words[k].breakBefore === 'line') lineBreaks.push(k);
    if (lineBreaks.length === 0) phrases(p, q);
    else {
      const parts: [number, number][] = [];
      let from = p;
      for (const k of [...lineBreaks, q]) {
        parts.push([from, k]);
        from = k;
      }
      let held: [number, number] | undefined;
      const flush = () => {
        if (held) drafts.push({ from: held[0], to: held[1], rows: [] });
        held = undefined;
      };
      for (const [a, b] of parts) {
        const fits = b - a === 1 || charactersOf(words, a, b) <= o.maxChars;
        if (!fits) {
          flush();
          phrases(a, b);
        } else if (held && o.maxLines >= 2) {
          drafts.push({ from: held[0], to: b, rows: [a] });
          held = undefined;
        } else {
          flush();
          held = [a, b];
        }
      }
      flush();
    }
    p = q;
  }
  return drafts.map((draft, i) => {
    const cueWords = words.slice(draft.from, draft.to);
    const first = cueWords[0];
    const last = cueWords[cueWords.length - 1];
    const nextStart = drafts[i + 1] ? words[drafts[i + 1].from].start : Infinity;
    const end = Math.max(
      last.end,
      Math.min(Math.max(last.end + o.lingerSec, first.start + o.minDurationSec), nextStart),
    );
    const rows = draft.rows.map((k) => k - draft.from);
    const text = cueWords
      .map((w, k) => (k > 0 ? (rows.includes(k) ? '\n' : ' ') : '') + w.text)
      .join('');
    const cue: CaptionCue = {
      start: first.start,
      end,
      text,
      words: cueWords.map((w) => ({ ...w })),
    };
    if (rows.length > 0) cue.lineBreaks = rows;
    return cue;
  });
}

/**
 * Imported cues laid out in rows; every word shares its cue's times. Cues not marked `plain` were
 * stored by earlier versions and may still hold their file's tags and entities: they are drawn and
 * written without them, and the stored record is left as it is.
 */
export function layOutImportedCues(
  cues: readonly FlatCue[],
  options: CueLayoutOptions = DEFAULT_CUE_LAYOUT,
  asShown = false,
): CaptionCue[] {
  return cues.flatMap((cue) => {
    const rows = (asShown ? cue.text : cleanCaptionText(cue.text))
      .split('\n')
      .map((row) => row.split(/\s+/).filter(Boolean));
    const words = rows.flat().map((text) => ({ text, start: cue.start, end: cue.end }));
    if (words.length === 0) return [];
    const plain = words.map((w) => w.text).join(' ');
    let lineBreaks: number[] = [];
    if (rows.length === 2 && rows[0].length > 0 && rows[1].length > 0)
      lineBreaks = [rows[0].length];
    else if ((rows.length > 2 || plain.length > options.maxChars) && words.length > 1) {
      let best = 1;
      let balance = Infinity;
      for (let k = 1; k < words.length; k += 1) {
        const left = charactersOf(words, 0, k);
        const right = charactersOf(words, k, words.length);
        if (Math.abs(left - right) < balance) {
          balance = Math.abs(left - right);
          best = k;
        }
      }
      lineBreaks = [best];
    }
    const text = words
      .map((w, k) => (k > 0 ? (lineBreaks.includes(k) ? '\n' : ' ') : '') + w.text)
      .join('');
    const laid: CaptionCue = { start: cue.start, end: cue.end, text, words, wordTiming: false };
    if (lineBreaks.length > 0) laid.lineBreaks = lineBreaks;
    return [laid];
  });
}

// ---- cues of a project ----------------------------------------------------------------------

/** One stretch of a source that a clip plays on the timeline. */
export interface PlayedStretch {
  clipId: string;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  /** Source seconds per timeline second. */
  rate: number;
}

export interface ProjectCueInput {
  settings: CaptionSettings;
  view: EditorWordView;
  segments: readonly TimelineSegment[];
  /** Every stretch of a source that plays (storyline segments and lifted pieces). */
  played: readonly PlayedStretch[];
  /** The path of each source, to find every clip that shows the same file. */
  sourcePaths: ReadonlyMap<string, string>;
  options?: CueLayoutOptions;
  /** Where the edit ends: no cue runs past it. */
  end?: number;
}

const EPSILON = 0.001;

/** Stored cues of one source cut to the stretches that play it, on the timeline. */
function sourceCues(cues: readonly FlatCue[], stretches: readonly PlayedStretch[]): FlatCue[] {
  const pieces: (FlatCue & { cue: number })[] = [];
  cues.forEach((cue, index) => {
    for (const s of stretches) {
      const from = Math.max(cue.start, s.sourceIn);
      const to = Math.min(cue.end, s.sourceOut);
      if (!(to > from)) continue;
      const start = s.timelineIn + (from - s.sourceIn) / s.rate;
      const end = s.timelineIn + (to - s.sourceIn) / s.rate;
      if (end - start >= EPSILON) pieces.push({ start, end, text: cue.text, cue: index });
    }
  });
  pieces.sort((a, b) => a.start - b.start || a.end - b.end);
  const joined: (FlatCue & { cue: number })[] = [];
  for (const piece of pieces) {
    let same: (FlatCue & { cue: number }) | undefined;
    for (let i = joined.length - 1; i >= 0 && !same; i -= 1)
      if (joined[i].cue === piece.cue) same = joined[i];
    if (same && Math.abs(piece.start - same.end) <= EPSILON)
      same.end = Math.max(same.end, piece.end);
    else joined.push({ ...piece });
  }
  const flat = flattenCues(joined.map(({ start, end, text }) => ({ start, end, text })));
  return 'error' in flat ? [] : flat.cues;
}

/** All cues sorted; an earlier overlapping cue is cut at the later one's start (or dropped). */
function mergeCues(cues: CaptionCue[]): CaptionCue[] {
  cues.sort((a, b) => a.start - b.start || a.end - b.end);
  const out: CaptionCue[] = [];
  for (const cue of cues) {
    const last = out[out.length - 1];
    if (last && last.end > cue.start) {
      if (cue.start - last.start < EPSILON) out.pop();
      else out[out.length - 1] = { ...last, end: cue.start };
    }
    out.push(cue);
  }
  return out;
}

/**
 * The cues that start before `end`, the last cut there: a whole-edit file is timed to the edit it
 * was made for, which may since have become shorter, and a last cue lingers after its word.
 */
function cuesBefore(cues: CaptionCue[], end: number | undefined): CaptionCue[] {
  if (end === undefined) return cues;
  return cues
    .filter((cue) => end - cue.start >= EPSILON)
    .map((cue) =>
      cue.end <= end
        ? cue
        : { ...cue, end, words: cue.words.map((w) => ({ ...w, start: Math.min(w.start, end), end: Math.min(w.end, end) })) },
    );
}

/** The caption cues of a project. */
export function projectCues(input: ProjectCueInput): CaptionCue[] {
  return cuesBefore(editCues(input), input.end);
}

function editCues(input: ProjectCueInput): CaptionCue[] {
  const { settings } = input;
  const options = input.options ?? DEFAULT_CUE_LAYOUT;
  if (settings.imported) return layOutImportedCues(settings.imported.cues, options, settings.imported.plain);
  const excluded = new Set<string>();
  const fileCues: CaptionCue[] = [];
  for (const [sourceId, entry] of Object.entries(settings.videos ?? {})) {
    const path = input.sourcePaths.get(sourceId);
    if (path === undefined) continue;
    const sameFile = input.played.filter((s) => input.sourcePaths.get(s.sourceId) === path);
    for (const s of sameFile) excluded.add(s.clipId);
    if (entry.kind === 'none') continue;
    fileCues.push(...layOutImportedCues(sourceCues(entry.cues, sameFile), options, entry.plain));
  }
  const words = captionWords(input.view, input.segments, excluded, settings.breaks);
  return mergeCues([...layOutCues(words, options), ...fileCues]);
}

/** The characters one caption row holds for a style on a W x H canvas. */
export function charactersPerRow(style: CaptionStyle, W: number, H: number): number {
  const f = (style.fontSize * Math.min(W, H)) / 1080;
  const paddingX = style.boxPaddingX ?? 40;
  const p = style.box ? (Math.max(0, paddingX - style.fontSize * 0.35) * f) / style.fontSize : 0;
  const chars = Math.floor((0.9 * W - 2 * p) / (0.58 * f));
  return Number.isFinite(chars) && f > 0 ? Math.max(8, Math.min(42, chars)) : 32;
}

/**
 * The layout of the captions drawn on a W x H canvas in a style: rows as long as the frame holds at
 * the style's size, so a large font makes shorter rows instead of rows that run off the picture.
 */
export const fittedCaptionOptions = (style: CaptionStyle, W: number, H: number): CueLayoutOptions => ({ ...DEFAULT_CUE_LAYOUT, maxChars: charactersPerRow(style, W, H) });
