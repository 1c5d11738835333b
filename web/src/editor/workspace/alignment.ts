// Lining up a pasted, corrected transcript with the document's words: reading the paste (a code
// fence, the revision marker, word tokens), finding which passage of the document it covers, and
// the changed stretches between the two. Every step is bounded; past a bound it answers with an
// error instead of working longer.

import { countWhile } from '../../project/model/values';
import { normaliseWord } from '../transcript/transcriptForAi';

export interface Hunk {
  aFrom: number;
  aTo: number;
  bFrom: number;
  bTo: number;
}

export interface Alignment {
  from: number;
  to: number;
  pasted: string[];
  hunks: Hunk[];
  scope: 'full' | 'excerpt';
  matchedWords: number;
}

export type AlignmentResult = { ok: false; error: string } | { ok: true; value: Alignment };

export const ALIGN_ERRORS = {
  noPastedWords: 'Paste a proofread transcript containing words.',
  noDocumentWords: 'Transcribe the project before proofreading it.',
  noAnchors: 'Could not locate enough matching words. Paste more of the surrounding speech.',
  notLocated: 'Could not locate this passage in the transcript.',
  ambiguous:
    'This passage matches more than one place in the transcript. Paste a longer excerpt to identify the right occurrence.',
  noPassage:
    'Could not find a passage with at least 70% matching words. Paste more of the sentence or check that it belongs to this recording.',
  noAlignAnchors:
    'Could not align enough matching words in this passage. Paste a shorter, more closely matching section.',
  sparseStretch:
    'A long passage has too few matching words to align safely. Paste a shorter passage around that section.',
  fewMatched:
    'Fewer than 70% of the words matched this part of the transcript. Paste more context or check that it belongs to this recording.',
} as const;

const DIRECT_CELLS = 12_000_000;
const DIFF_WORDS = 2000;
const MAX_EDIT = 1000;
const STRETCH_CELLS = 40_000;
const STRETCH_WORDS = 200;
const MIN_SHARE = 0.7;

// ---- reading ----

const FENCE = /(?:^|\n)```[^\n]*\n([\s\S]*?)\n```[ \t]*(?=\n|$)/;
const MARKER = /^\s*<!--\s*lumenquill-transcript-revision\s*:\s*([a-z0-9]+)\s*-->\s*/i;
const OPENERS = /^[([{“‘"']+$/u;

/** The text as the reader sees it: trimmed, single line feeds, the first fenced block's inside. */
function readableText(text: string): string {
  const plain = text.trim().replace(/\r\n?/g, '\n');
  const fenced = FENCE.exec(plain);
  return fenced ? fenced[1] : plain;
}

export function readRevisionMarker(text: string): string | null {
  const marker = MARKER.exec(readableText(text));
  return marker ? marker[1].toLowerCase() : null;
}


export function readPastedTranscript(text: string): string[] {
  const body = readableText(text).replace(MARKER, '');
  const words: string[] = [];
  let prefix = '';
  for (const piece of body.split(/\s+/u)) {
    if (piece === '') continue;
    if (normaliseWord(piece) !== '') {
      words.push(prefix + piece);
      prefix = '';
    } else if (OPENERS.test(piece) || words.length === 0) {
      prefix += piece;
    } else {
      words[words.length - 1] += piece;
    }
  }
  return words;
}

// ---- word difference ----

/** The hunks between two lists of normalised words (Myers); one covering hunk past `maxEdit` edits. */
export function diffWords(a: readonly string[], b: readonly string[], maxEdit = MAX_EDIT): Hunk[] {
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) {
    tail += 1;
  }
  const n = a.length - head - tail;
  const m = b.length - head - tail;
  if (n === 0 && m === 0) return [];
  const covering = [{ aFrom: head, aTo: head + n, bFrom: head, bTo: head + m }];
  if (n === 0 || m === 0) return covering;
  const max = n + m;
  const offset = max + 1;
  const v = new Int32Array(2 * max + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  for (let d = 0; d <= Math.min(max, maxEdit); d += 1) {
    trace.push(v.slice());
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[head + x] === b[head + y]) {
        x += 1;
        y += 1;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    if (found >= 0) break;
  }
  if (found < 0) return covering;
  // Walk back through the trace: each step is one insertion or deletion after a diagonal run.
  const edits: { x: number; y: number; kind: 'del' | 'ins' }[] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d -= 1) {
    const prev = trace[d];
    const k = x - y;
    const down = k === -d || (k !== d && prev[offset + k - 1] < prev[offset + k + 1]);
    const prevK = down ? k + 1 : k - 1;
    const prevX = prev[offset + prevK];
    const prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      x -= 1;
      y -= 1;
    }
    edits.push({ x: prevX, y: prevY, kind: down ? 'ins' : 'del' });
    x = prevX;
    y = prevY;
  }
  edits.reverse();
  const hunks: Hunk[] = [];
  for (const e of edits) {
    const ax = head + e.x;
    const by = head + e.y;
    const last = hunks[hunks.length - 1];
    const joined = last && last.aTo === ax && last.bTo === by;
    const hunk = joined ? last : { aFrom: ax, aTo: ax, bFrom: by, bTo: by };
    if (e.kind === 'del') hunk.aTo += 1;
    else hunk.bTo += 1;
    if (!joined) hunks.push(hunk);
  }
  return hunks;
}

// ---- aligning stretches ----

interface Stretch {
  hunks: Hunk[];
  matched: number;
}

/** The hunks of one stretch at absolute positions, with a one-word hunk for every raw difference. */
export function alignStretch(
  docWords: readonly string[],
  pastedWords: readonly string[],
  docOffset: number,
  pastedOffset: number,
): Stretch {
  const a = docWords.map(normaliseWord);
  const b = pastedWords.map(normaliseWord);
  const diff = diffWords(a, b, MAX_EDIT);
  const hunks: Hunk[] = [];
  let matched = 0;
  let i = 0;
  let j = 0;
  const equalRun = (toA: number) => {
    for (; i < toA; i += 1, j += 1) {
      matched += 1;
      if (docWords[i] !== pastedWords[j]) {
        hunks.push({ aFrom: docOffset + i, aTo: docOffset + i + 1, bFrom: pastedOffset + j, bTo: pastedOffset + j + 1 });
      }
    }
  };
  for (const h of diff) {
    equalRun(h.aFrom);
    hunks.push({ aFrom: docOffset + h.aFrom, aTo: docOffset + h.aTo, bFrom: pastedOffset + h.bFrom, bTo: pastedOffset + h.bTo });
    i = h.aTo;
    j = h.bTo;
  }
  equalRun(a.length);
  return { hunks, matched };
}

// ---- locating the passage ----

interface Candidate {
  from: number;
  to: number;
  score: number;
  matches: number;
}

interface Located {
  best: Candidate | null;
  ambiguous: boolean;
}

/** The best passage of `doc` that holds every pasted word (local on the document, global on the paste). */
function localAlignment(doc: readonly string[], pasted: readonly string[], docFrom: number, docTo: number): Located {
  const width = docTo - docFrom + 1;
  let score = new Int32Array(width);
  let matches = new Int32Array(width);
  let start = new Int32Array(width);
  for (let j = 0; j < width; j += 1) start[j] = docFrom + j;
  for (let i = 1; i <= pasted.length; i += 1) {
    const rowScore = new Int32Array(width);
    const rowMatches = new Int32Array(width);
    const rowStart = new Int32Array(width);
    rowScore[0] = -2 * i;
    rowStart[0] = docFrom;
    const word = pasted[i - 1];
    for (let j = 1; j < width; j += 1) {
      const equal = word !== '' && word === doc[docFrom + j - 1];
      let s = score[j - 1] + (equal ? 3 : -2);
      let mt = matches[j - 1] + (equal ? 1 : 0);
      let st = start[j - 1];
      const up = score[j] - 2;
      if (up > s || (up === s && matches[j] > mt)) {
        s = up;
        mt = matches[j];
        st = start[j];
      }
      const left = rowScore[j - 1] - 2;
      if (left > s || (left === s && rowMatches[j - 1] > mt)) {
        s = left;
        mt = rowMatches[j - 1];
        st = rowStart[j - 1];
      }
      rowScore[j] = s;
      rowMatches[j] = mt;
      rowStart[j] = st;
    }
    score = rowScore;
    matches = rowMatches;
    start = rowStart;
  }
  const B = pasted.length;
  const candidates: Candidate[] = [];
  for (let j = 1; j < width; j += 1) {
    const to = docFrom + j;
    if (start[j] < to && matches[j] / B >= MIN_SHARE) {
      candidates.push({ from: start[j], to, score: score[j], matches: matches[j] });
    }
  }
  if (candidates.length === 0) return { best: null, ambiguous: false };
  const better = (x: Candidate, y: Candidate) =>
    x.score !== y.score
      ? x.score > y.score
      : x.matches !== y.matches
        ? x.matches > y.matches
        : Math.abs(x.to - x.from - B) !== Math.abs(y.to - y.from - B)
          ? Math.abs(x.to - x.from - B) < Math.abs(y.to - y.from - B)
          : x.from < y.from;
  const best = candidates.reduce((x, y) => (better(y, x) ? y : x));
  const within = Math.max(3, Math.round(B * 0.1));
  const ambiguous = candidates.some((c) => {
    if (c === best) return false;
    const overlap = Math.max(0, Math.min(c.to, best.to) - Math.max(c.from, best.from));
    const shorter = Math.min(c.to - c.from, best.to - best.from);
    return overlap < shorter / 2 && best.score - c.score <= within;
  });
  return { best, ambiguous };
}

interface Anchor {
  doc: number;
  pasted: number;
}

const pairKey = (words: readonly string[], i: number) =>
  words[i] !== '' && words[i + 1] !== '' ? `${words[i]}\u0000${words[i + 1]}` : null;

function pairPositions(words: readonly string[]): Map<string, number[]> {
  const positions = new Map<string, number[]>();
  for (let i = 0; i + 1 < words.length; i += 1) {
    const key = pairKey(words, i);
    if (key === null) continue;
    const list = positions.get(key);
    if (list) list.push(i);
    else positions.set(key, [i]);
  }
  return positions;
}

/** Word pairs found once in each list, kept along the longest chain rising in both. */
function uniqueAnchors(doc: readonly string[], pasted: readonly string[]): Anchor[] {
  const inDoc = pairPositions(doc);
  const inPaste = pairPositions(pasted);
  const candidates: Anchor[] = [];
  for (const [key, at] of inPaste) {
    const there = inDoc.get(key);
    if (at.length === 1 && there?.length === 1) candidates.push({ doc: there[0], pasted: at[0] });
  }
  candidates.sort((x, y) => x.pasted - y.pasted || x.doc - y.doc);
  // Longest increasing subsequence by document position.
  const tails: number[] = [];
  const previous = new Int32Array(candidates.length).fill(-1);
  candidates.forEach((c, k) => {
    const lo = countWhile(tails.length, (m) => candidates[tails[m]].doc < c.doc);
    if (lo > 0) previous[k] = tails[lo - 1];
    tails[lo] = k;
  });
  const chain: Anchor[] = [];
  for (let k = tails.length > 0 ? tails[tails.length - 1] : -1; k >= 0; k = previous[k]) chain.push(candidates[k]);
  return chain.reverse();
}

/** Anchors placed where a paste of the whole transcript would put them. */
function guidedAnchors(doc: readonly string[], pasted: readonly string[]): Anchor[] {
  const inDoc = pairPositions(doc);
  const A = doc.length;
  const B = pasted.length;
  const reach = Math.max(8, A * 0.05);
  const anchors: Anchor[] = [];
  let docFloor = 0;
  for (let p = 0; p + 1 < B; p += 1) {
    const key = pairKey(pasted, p);
    const there = key === null ? undefined : inDoc.get(key);
    if (!there) continue;
    const expected = (p * A) / B;
    let nearest = -1;
    for (const d of there) {
      if (d >= docFloor && (nearest < 0 || Math.abs(d - expected) < Math.abs(nearest - expected))) nearest = d;
    }
    if (nearest < 0 || Math.abs(nearest - expected) > reach) continue;
    anchors.push({ doc: nearest, pasted: p });
    docFloor = nearest + 2;
    p += 1;
  }
  return anchors;
}

function anchorsFor(doc: readonly string[], pasted: readonly string[], guided: boolean): Anchor[] {
  const unique = uniqueAnchors(doc, pasted);
  if (!guided || unique.length >= doc.length / 100) return unique;
  const placed = guidedAnchors(doc, pasted);
  return placed.length > unique.length ? placed : unique;
}

const nearlyWhole = (A: number, B: number, low: number) => B >= low * A && B <= 1.2 * A;

type Range = { from: number; to: number; scope: 'full' | 'excerpt' };

function locate(doc: readonly string[], pasted: readonly string[]): Range | { error: string } {
  const A = doc.length;
  const B = pasted.length;
  const fromLocal = (found: Located): Range | { error: string } => {
    if (found.ambiguous) return { error: ALIGN_ERRORS.ambiguous };
    if (!found.best) return { error: ALIGN_ERRORS.noPassage };
    const { from, to } = found.best;
    const slack = A <= 50 ? 0 : Math.max(2, Math.min(20, Math.floor(A * 0.02)));
    if (nearlyWhole(A, B, 0.7) && from <= slack && A - to <= slack) return { from: 0, to: A, scope: 'full' };
    return { from, to, scope: 'excerpt' };
  };
  if (A * B <= DIRECT_CELLS) return fromLocal(localAlignment(doc, pasted, 0, A));
  const anchors = anchorsFor(doc, pasted, nearlyWhole(A, B, 0.8));
  if (anchors.length === 0) return { error: ALIGN_ERRORS.noAnchors };
  const s = anchors[0];
  const c = anchors[anchors.length - 1];
  const t = Math.max(4, Math.min(30, Math.round(A * 0.02)));
  if (
    nearlyWhole(A, B, 0.8) &&
    Math.abs(s.doc - s.pasted) <= t &&
    Math.abs(A - c.doc - 2 - (B - c.pasted - 2)) <= t
  ) {
    return { from: 0, to: A, scope: 'full' };
  }
  const widen = Math.max(32, Math.ceil(B * 0.1));
  const estimatedFrom = s.doc - s.pasted;
  const estimatedTo = c.doc + B - c.pasted;
  const from = Math.max(0, estimatedFrom - widen);
  const to = Math.min(A, estimatedTo + widen);
  if (to <= from) return { error: ALIGN_ERRORS.notLocated };
  if ((to - from) * B <= DIRECT_CELLS) return fromLocal(localAlignment(doc, pasted, from, to));
  return { from: Math.max(0, estimatedFrom), to: Math.min(A, estimatedTo), scope: 'excerpt' };
}

/** Aligns a long range stretch by stretch between thinned anchors. */
function alignByAnchors(
  docRaw: readonly string[],
  pastedRaw: readonly string[],
  range: Range,
): Stretch | { error: string } {
  const doc = docRaw.slice(range.from, range.to).map(normaliseWord);
  const pasted = pastedRaw.map(normaliseWord);
  const found = anchorsFor(doc, pasted, range.scope === 'full');
  if (found.length === 0) return { error: ALIGN_ERRORS.noAlignAnchors };
  const anchors: Anchor[] = [];
  for (const a of found) {
    const last = anchors[anchors.length - 1];
    if (!last || (a.doc >= last.doc + 2 && a.pasted >= last.pasted + 2)) anchors.push(a);
  }
  const hunks: Hunk[] = [];
  let matched = 0;
  let docAt = 0;
  let pastedAt = 0;
  const stretchTo = (docEnd: number, pastedEnd: number): string | null => {
    const n = docEnd - docAt;
    const m = pastedEnd - pastedAt;
    if (n * m > STRETCH_CELLS || Math.max(n, m) > STRETCH_WORDS) return ALIGN_ERRORS.sparseStretch;
    const part = alignStretch(
      docRaw.slice(range.from + docAt, range.from + docEnd),
      pastedRaw.slice(pastedAt, pastedEnd),
      range.from + docAt,
      pastedAt,
    );
    hunks.push(...part.hunks);
    matched += part.matched;
    return null;
  };
  for (const anchor of anchors) {
    const failed = stretchTo(anchor.doc, anchor.pasted);
    if (failed) return { error: failed };
    for (let k = 0; k < 2; k += 1) {
      const d = range.from + anchor.doc + k;
      const p = anchor.pasted + k;
      matched += 1;
      if (docRaw[d] !== pastedRaw[p]) hunks.push({ aFrom: d, aTo: d + 1, bFrom: p, bTo: p + 1 });
    }
    docAt = anchor.doc + 2;
    pastedAt = anchor.pasted + 2;
  }
  const failed = stretchTo(doc.length, pasted.length);
  if (failed) return { error: failed };
  return { hunks, matched };
}

// ---- words joined across the passage's edges ----

const joined = (words: readonly string[], from: number, to: number) => words.slice(from, to).map(normaliseWord).join('');

/**
 * How far the passage reaches past `edge` (one step at a time, `step` -1 or 1) to take the document
 * words that pasted words at that edge join: "Beautifultoday." pasted over a passage that starts
 * at "today" also replaces the "Beautiful" before it. `doc` is the hunk's side inside the passage,
 * `pasted` its pasted side; answers `edge` when the pasted words do not spell exactly those words.
 */
function joinedReach(docWords: readonly string[], edge: number, step: -1 | 1, doc: string, pasted: string): number {
  let reach = edge;
  let spelled = doc;
  while (spelled.length < pasted.length) {
    const at = step < 0 ? reach - 1 : reach;
    if (at < 0 || at >= docWords.length) return edge;
    const next = normaliseWord(docWords[at]);
    spelled = step < 0 ? next + spelled : spelled + next;
    reach += step;
    if (!(step < 0 ? pasted.endsWith(spelled) : pasted.startsWith(spelled))) return edge;
  }
  return spelled === pasted ? reach : edge;
}

/** An excerpt whose first or last pasted words join the document words beside it takes those words in. */
function takeJoinedEdges(docWords: readonly string[], pasted: readonly string[], range: Range, hunks: Hunk[]): Range {
  if (range.scope !== 'excerpt' || hunks.length === 0) return range;
  let { from, to } = range;
  const first = hunks[0];
  if (first.aFrom === from && first.bFrom === 0 && first.bTo > 0) {
    from = joinedReach(docWords, from, -1, joined(docWords, from, first.aTo), joined(pasted, 0, first.bTo));
    hunks[0] = { ...first, aFrom: from };
  }
  const last = hunks[hunks.length - 1];
  if (last.aTo === to && last.bTo === pasted.length && last.bFrom < last.bTo) {
    to = joinedReach(docWords, to, 1, joined(docWords, last.aFrom, to), joined(pasted, last.bFrom, last.bTo));
    hunks[hunks.length - 1] = { ...hunks[hunks.length - 1], aTo: to };
  }
  return { from, to, scope: range.scope };
}

export function alignPastedTranscript(documentWordTexts: readonly string[], pastedText: string): AlignmentResult {
  const pasted = readPastedTranscript(pastedText);
  const A = documentWordTexts.length;
  const B = pasted.length;
  if (B === 0) return { ok: false, error: ALIGN_ERRORS.noPastedWords };
  if (A === 0) return { ok: false, error: ALIGN_ERRORS.noDocumentWords };
  if (A <= 3 && B <= 3) {
    const { hunks, matched } = alignStretch(documentWordTexts, pasted, 0, 0);
    return { ok: true, value: { from: 0, to: A, pasted, hunks, scope: 'full', matchedWords: matched } };
  }
  const located = locate(documentWordTexts.map(normaliseWord), pasted.map(normaliseWord));
  if ('error' in located) return { ok: false, error: located.error };
  if (located.to <= located.from) return { ok: false, error: ALIGN_ERRORS.notLocated };
  const aligned =
    located.to - located.from <= DIFF_WORDS && B <= DIFF_WORDS
      ? alignStretch(documentWordTexts.slice(located.from, located.to), pasted, located.from, 0)
      : alignByAnchors(documentWordTexts, pasted, located);
  if ('error' in aligned) return { ok: false, error: aligned.error };
  if (aligned.matched / B < MIN_SHARE) return { ok: false, error: ALIGN_ERRORS.fewMatched };
  const hunks = [...aligned.hunks].sort((x, y) => x.aFrom - y.aFrom || x.bFrom - y.bFrom);
  const { from, to } = takeJoinedEdges(documentWordTexts, pasted, located, hunks);
  return { ok: true, value: { from, to, pasted, hunks, scope: located.scope, matchedWords: aligned.matched } };
}
