// Turning a corrected transcript into word fixes: a pasted text, an assistant's numbered lines or
// the user's own correction of selected words is lined up with the document words, each changed
// stretch becomes a fix with estimated word times, and the accepted fixes become new project words
// with the cut and trimmed-gap lists carried over to them. Unchanged words never move; a fix takes
// its timing from the words it replaces. A plan is tied to the exact state it was checked against.

import { SHARED_MARK, referenceBase, type ProjectWord } from '../../project/model/transcript';
import type { ClipSpan } from '../../project/model/wordView';
import { playbackRate } from '../clip_ops/clipFields';
import type { ProofreadSource } from './proofreadCommit';
import { segmentTranscript, type TranscriptSegment } from '../../project/model/sentences';
import type { DisplayWord } from '../transcript/speechDocument';
import { buildTranscriptLines, normaliseWord, splitLineWords, type NumberedReply } from '../transcript/transcriptForAi';
import { alignPastedTranscript, diffWords, readPastedTranscript, type Hunk } from './alignment';

export interface TimedText {
  text: string;
  start: number;
  end: number;
}

export interface ProofreadChange {
  key: string;
  /** JSON of [base ids of the replaced words, replacement tokens]; absent on line errors. */
  groupKey?: string;
  time: number;
  before: string;
  after: string;
  contextBefore: string;
  contextAfter: string;
  moreBefore: boolean;
  moreAfter: boolean;
  error: string | null;
  warning: string | null;
  docFrom: number;
  /** Exclusive. */
  docTo: number;
  /** The replacement words with estimated timeline times. */
  words: TimedText[];
}

export interface ProofreadMatch {
  scope: 'full' | 'excerpt';
  from: number;
  to: number;
  matchedWords: number;
}

export interface ProofreadPlan {
  /** Non-empty: nothing can be applied. */
  errors: string[];
  changes: ProofreadChange[];
  unchanged: number;
  docWords: readonly DisplayWord[];
  segments: TranscriptSegment[];
  revision: string | null;
  snapshot: string;
  match?: ProofreadMatch;
}

export const PROOFREAD_ERRORS = {
  crossesClip: 'It crosses a clip boundary, so it can’t be applied as one fix.',
  tooMuch: 'This changes too much speech in one place to map safely. Paste a shorter, more closely matching passage.',
  keptAndCut:
    'This count-changing fix crosses kept and cut words, so applying it could restore removed speech. Review the cut first.',
  losesPause: 'This count-changing fix would lose a trimmed pause inside the replacement.',
  unsafeGroup: 'Conflicting or unsafe duplicate corrections target shared transcript words.',
  otherRevision: 'This reply was made for a different transcript revision — copy the current transcript again.',
  noWords: 'This project has no transcript to proofread yet — transcribe it first.',
  selectWords: 'Select words to correct.',
  enterWords: 'Enter corrected words. Use Cut to remove speech.',
  selectionTooLong: 'Correct at most 2,000 words at a time.',
} as const;

export const PROOFREAD_WARNINGS = {
  pasteDiffers: 'This passage differs substantially from the current transcript — check every correction.',
  lineDiffers: 'This returned line differs substantially from the copied transcript — check every correction.',
  added: 'This adds a word the transcript doesn’t have — check it was said.',
  dropped: 'This drops a word from the transcript — check it wasn’t said.',
  rewritten: 'This rewrites the words rather than correcting them — check it matches what was said.',
} as const;

const PRECISE_SIDE = 20;
const PRECISE_COUNT_DIFFERENCE = 8;
const SELECTION_WORDS = 2000;
const CONTEXT_WORDS = 4;
const TIME_EPSILON = 1e-9;

// ---- similarity and hunks ----

/** Dice coefficient over character pairs of the letters and digits, case left out. */
export function bigramSimilarity(a: string, b: string): number {
  const clean = (text: string) => text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
  const x = [...clean(a)];
  const y = [...clean(b)];
  if (x.join('') === y.join('')) return 1;
  if (x.length < 2 || y.length < 2) return 0;
  const pairs = new Map<string, number>();
  for (let i = 0; i + 1 < x.length; i++) {
    const pair = x[i]! + x[i + 1]!;
    pairs.set(pair, (pairs.get(pair) ?? 0) + 1);
  }
  let shared = 0;
  for (let i = 0; i + 1 < y.length; i++) {
    const pair = y[i]! + y[i + 1]!;
    const left = pairs.get(pair) ?? 0;
    if (left > 0) {
      shared += 1;
      pairs.set(pair, left - 1);
    }
  }
  return (2 * shared) / (x.length - 1 + y.length - 1);
}

export interface WideHunk extends Hunk {
  added: boolean;
  dropped: boolean;
}

/**
 * Gives every pure insertion or deletion a word on each side to stand on (backwards unless it sits
 * at the start), so each fix replaces at least one existing word; hunks that then meet merge.
 * `mergeTouching` off merges only hunks that overlap, keeping neighbouring one-word fixes apart.
 */
export function widenHunks(hunks: readonly Hunk[], aLength: number, bLength: number, mergeTouching = true): WideHunk[] {
  const out: WideHunk[] = [];
  for (const hunk of hunks) {
    const h: WideHunk = { ...hunk, added: false, dropped: false };
    const insertion = h.aFrom === h.aTo;
    const deletion = h.bFrom === h.bTo;
    if (insertion !== deletion) {
      h.added = insertion;
      h.dropped = deletion;
      if (h.aFrom > 0 && h.bFrom > 0) {
        h.aFrom -= 1;
        h.bFrom -= 1;
      } else if (h.aTo < aLength && h.bTo < bLength) {
        h.aTo += 1;
        h.bTo += 1;
      }
    }
    const last = out[out.length - 1];
    if (last && (mergeTouching ? h.aFrom <= last.aTo : h.aFrom < last.aTo || h.bFrom < last.bTo)) {
      last.aTo = Math.max(last.aTo, h.aTo);
      last.bTo = Math.max(last.bTo, h.bTo);
      last.added ||= h.added;
      last.dropped ||= h.dropped;
    } else out.push(h);
  }
  return out;
}

// ---- word times ----

export interface EstimatedWord extends TimedText {
  /** The old word this token matches in the alignment, or -1. */
  matched: number;
}

/**
 * Times for replacement tokens: a token that matches an old word takes its start and end; runs of
 * other tokens share the time of the words they replace (or the gap they are inserted into) in
 * proportion to their length. A run inserted where there is no gap (between words that touch, or
 * after the last word) shares the time of the words beside it with them instead: a word of no
 * length is never heard, and a cut, which takes the time of words, could not take it.
 */
export function estimateWordTimes(tokens: readonly string[], old: readonly TimedText[]): EstimatedWord[] {
  const a = old.map((w) => normaliseWord(w.text));
  const b = tokens.map(normaliseWord);
  const out: EstimatedWord[] = tokens.map((text) => ({ text, start: 0, end: 0, matched: -1 }));
  // Tokens [from, to) spread over first..last by their lengths, in order.
  const spread = (from: number, to: number, first: number, last: number) => {
    const weights = out.slice(from, to).map((w) => Math.max(1, [...normaliseWord(w.text)].length));
    const total = weights.reduce((sum, w) => sum + w, 0);
    let at = first;
    weights.forEach((weight, k) => {
      const end = k === weights.length - 1 ? last : at + ((last - first) * weight) / total;
      out[from + k] = { ...out[from + k]!, start: at, end };
      at = end;
    });
  };
  const hunks = diffWords(a, b);
  let i = 0;
  let j = 0;
  const equal = (toA: number) => {
    for (; i < toA; i++, j++) out[j] = { text: tokens[j]!, start: old[i]!.start, end: old[i]!.end, matched: i };
  };
  const empty: { from: number; to: number }[] = [];
  for (const h of hunks) {
    equal(h.aFrom);
    if (h.bTo > h.bFrom) {
      let from: number;
      let to: number;
      if (h.aTo > h.aFrom) {
        from = old[h.aFrom]!.start;
        to = old[h.aTo - 1]!.end;
      } else {
        const previous = old[h.aFrom - 1];
        const next = old[h.aFrom];
        from = previous ? previous.end : (next?.start ?? 0);
        to = next ? next.start : (previous?.end ?? from);
      }
      spread(h.bFrom, h.bTo, from, to);
      if (!(to - from > TIME_EPSILON)) empty.push({ from: h.bFrom, to: h.bTo });
    }
    i = h.aTo;
    j = h.bTo;
  }
  equal(a.length);
  for (const run of empty) {
    const from = Math.max(0, run.from - 1);
    const to = Math.min(out.length, run.to + 1);
    spread(from, to, out[from]!.start, out[to - 1]!.end);
  }
  return out;
}

// ---- the plan ----

const spanIndexAt = (spans: readonly ClipSpan[], index: number) =>
  spans.findIndex((span) => index >= span.wordStart && index < span.wordEnd);

/** Whether the document range lies within one clip span. */
const withinOneSpan = (spans: readonly ClipSpan[], from: number, to: number) => {
  const first = spanIndexAt(spans, from);
  return first >= 0 && first === spanIndexAt(spans, to - 1);
};

/** The compact JSON a plan is tied to: any edit of the transcript since the check changes it. */
export function proofreadSnapshot(source: ProofreadSource): string {
  return JSON.stringify({
    revision: source.revision ?? null,
    docWords: source.docWords,
    anchoredWords: source.anchoredWords,
    mask: source.mask,
    spans: source.spans,
    projectWords: source.projectWords,
    cuts: source.cuts,
    trims: source.trims,
  });
}

const baseIds = (source: ProofreadSource, from: number, to: number) =>
  source.anchoredWords.slice(from, to).map((w) => referenceBase(w.id));

const joined = (words: readonly { text: string }[]) => words.map((w) => w.text).join(' ');

/** A change at [from, to) of the document, with its contexts, time and estimated words. */
function placedChange(source: ProofreadSource, key: string, from: number, to: number, tokens: readonly string[]) {
  const docWords = source.docWords;
  const old = docWords.slice(from, to);
  const startContext = Math.max(0, from - CONTEXT_WORDS);
  const endContext = Math.min(docWords.length, to + CONTEXT_WORDS);
  return {
    key,
    time: docWords[from]?.start ?? 0,
    before: joined(old),
    after: tokens.join(' '),
    contextBefore: joined(docWords.slice(startContext, from)),
    contextAfter: joined(docWords.slice(to, endContext)),
    moreBefore: startContext > 0,
    moreAfter: endContext < docWords.length,
    docFrom: from,
    docTo: to,
    words: estimateWordTimes(tokens, old).map(({ text, start, end }) => ({ text, start, end })),
  };
}

const mixesKeptAndCut = (mask: readonly boolean[], from: number, to: number) => {
  const slice = mask.slice(from, to);
  return slice.some((kept) => kept) && slice.some((kept) => !kept);
};

interface FixOptions {
  base: number;
  prefix: string;
  commonWarning: string | null;
  precise: boolean;
}

/** One change per hunk of `old` (document words from `base`) against `tokens`. */
export function buildFixChanges(
  source: ProofreadSource,
  out: ProofreadChange[],
  tokens: readonly string[],
  hunks: readonly WideHunk[],
  options: FixOptions,
): void {
  const trimmedBases = new Set(source.trims.map(referenceBase));
  hunks.forEach((hunk, index) => {
    const from = options.base + hunk.aFrom;
    const to = options.base + hunk.aTo;
    if (to <= from) return;
    const replacement = tokens.slice(hunk.bFrom, hunk.bTo);
    const placed = placedChange(source, `${options.prefix}:${index}`, from, to, replacement);
    const oldCount = to - from;
    let error: string | null = withinOneSpan(source.spans, from, to) ? null : PROOFREAD_ERRORS.crossesClip;
    if (
      options.precise &&
      error === null &&
      (oldCount > PRECISE_SIDE || replacement.length > PRECISE_SIDE || Math.abs(oldCount - replacement.length) > PRECISE_COUNT_DIFFERENCE)
    )
      error = PROOFREAD_ERRORS.tooMuch;
    if (error === null && replacement.length !== oldCount) {
      if (mixesKeptAndCut(source.mask, from, to)) error = PROOFREAD_ERRORS.keptAndCut;
      else {
        for (let i = from; i < to - 1 && error === null; i++) {
          const word = source.anchoredWords[i];
          const end = source.docWords[i]!.end;
          if (word && trimmedBases.has(referenceBase(word.id)) && !placed.words.some((w) => Math.abs(w.end - end) <= TIME_EPSILON))
            error = PROOFREAD_ERRORS.losesPause;
        }
      }
    }
    const warning =
      options.commonWarning ??
      (hunk.added
        ? PROOFREAD_WARNINGS.added
        : hunk.dropped
          ? PROOFREAD_WARNINGS.dropped
          : bigramSimilarity(placed.before, placed.after) < 0.35
            ? PROOFREAD_WARNINGS.rewritten
            : null);
    out.push({ ...placed, groupKey: JSON.stringify([baseIds(source, from, to), replacement]), error, warning });
  });
}

const changeOrder = (x: ProofreadChange, y: ProofreadChange) =>
  x.docFrom - y.docFrom || x.docTo - y.docTo || (x.key < y.key ? -1 : x.key > y.key ? 1 : 0);

/**
 * The storyline can play the same source words more than once (copies of a clip): a fix of words
 * that another place also plays is copied there, as one group, so both places stay alike. A group
 * whose words are shared only in part, or fought over, is refused as a whole.
 */
export function addLinkedCopies(source: ProofreadSource, changes: ProofreadChange[]): ProofreadChange[] {
  const bases = source.anchoredWords.map((w) => referenceBase(w.id));
  const positions = new Map<string, number[]>();
  bases.forEach((base, i) => positions.set(base, [...(positions.get(base) ?? []), i]));
  const unsafe = new Set<string>();
  const claimedBy = new Map<string, string>();
  const all = [...changes];
  for (const change of changes) {
    const group = change.groupKey;
    if (group === undefined) continue;
    const run = bases.slice(change.docFrom, change.docTo);
    if (change.error !== null) unsafe.add(group);
    for (const base of run) {
      const other = claimedBy.get(base);
      if (other !== undefined && other !== group) {
        unsafe.add(group);
        unsafe.add(other);
      }
      claimedBy.set(base, group);
    }
    // Every place the whole run plays.
    const starts = (positions.get(run[0]!) ?? []).filter((p) => run.every((base, k) => bases[p + k] === base));
    const covered = new Set(starts.flatMap((p) => run.map((_, k) => p + k)));
    if (run.some((base) => (positions.get(base) ?? []).some((p) => !covered.has(p)))) unsafe.add(group);
    const tokens = change.words.map((w) => w.text);
    for (const p of starts) {
      if (p === change.docFrom) continue;
      const to = p + run.length;
      const copy: ProofreadChange = {
        ...placedChange(source, `${change.key}@${p}`, p, to, tokens),
        groupKey: group,
        error: withinOneSpan(source.spans, p, to) ? null : PROOFREAD_ERRORS.crossesClip,
        warning: change.warning,
      };
      if (copy.error !== null) unsafe.add(group);
      if (run.length !== tokens.length && mixesKeptAndCut(source.mask, p, to)) unsafe.add(group);
      all.push(copy);
    }
  }
  for (const change of all)
    if (change.groupKey !== undefined && unsafe.has(change.groupKey) && change.error === null) change.error = PROOFREAD_ERRORS.unsafeGroup;
  return all.sort(changeOrder);
}

function emptyPlan(source: ProofreadSource, errors: string[]): ProofreadPlan {
  return {
    errors,
    changes: [],
    unchanged: 0,
    docWords: source.docWords,
    segments: segmentTranscript(source.docWords),
    revision: source.revision,
    snapshot: proofreadSnapshot(source),
  };
}

/** A pasted corrected transcript (whole or an excerpt) as fixes of the passage it matches. */
export function checkPastedProofread(source: ProofreadSource, text: string): ProofreadPlan {
  const texts = source.docWords.map((w) => w.text);
  const aligned = alignPastedTranscript(texts, text);
  if (!aligned.ok) return emptyPlan(source, [aligned.error]);
  const { from, to, pasted, hunks, scope, matchedWords } = aligned.value;
  const similar = bigramSimilarity(texts.slice(from, to).join(' '), pasted.join(' '));
  const changes: ProofreadChange[] = [];
  buildFixChanges(source, changes, pasted, widenHunks(hunks, texts.length, pasted.length, false), {
    base: 0,
    prefix: 'paste',
    commonWarning: similar < 0.5 ? PROOFREAD_WARNINGS.pasteDiffers : null,
    precise: true,
  });
  const linked = addLinkedCopies(source, changes);
  return {
    ...emptyPlan(source, []),
    changes: linked,
    unchanged: linked.length === 0 ? 1 : 0,
    match: { scope, from, to, matchedWords },
  };
}

const linesWord = (count: number) => (count === 1 ? 'line' : 'lines');

/** An assistant's numbered lines, each compared word for word with the line it names. */
export function checkNumberedFixes(source: ProofreadSource, reply: NumberedReply): ProofreadPlan {
  if (reply.revision !== undefined && reply.revision !== source.revision) return emptyPlan(source, [PROOFREAD_ERRORS.otherRevision]);
  if (source.docWords.length === 0) return emptyPlan(source, [PROOFREAD_ERRORS.noWords]);
  const lines = buildTranscriptLines(source.docWords);
  const changes: ProofreadChange[] = [];
  let unchanged = 0;
  const lineError = (n: number, text: string, error: string): ProofreadChange => ({
    key: `${n}:x`,
    time: 0,
    before: '',
    after: text,
    contextBefore: '',
    contextAfter: '',
    moreBefore: false,
    moreAfter: false,
    error,
    warning: null,
    docFrom: 0,
    docTo: 0,
    words: [],
  });
  for (const [n, text] of [...reply.lines.entries()].sort(([a], [b]) => a - b)) {
    const line = lines[n - 1];
    if (!line) {
      changes.push(lineError(n, text, `Line ${n} isn't in the transcript, which has ${lines.length} ${linesWord(lines.length)}.`));
      continue;
    }
    const tokens = splitLineWords(text);
    if (tokens.length === 0) {
      changes.push(lineError(n, text, `Line ${n} came back empty.`));
      continue;
    }
    const old = source.docWords.slice(line.wordStart, line.wordEnd).map((w) => w.text);
    const hunks = diffWords(old, tokens);
    if (hunks.length === 0) {
      unchanged += 1;
      continue;
    }
    buildFixChanges(source, changes, tokens, widenHunks(hunks, old.length, tokens.length), {
      base: line.wordStart,
      prefix: String(n),
      commonWarning: bigramSimilarity(line.text, text) < 0.5 ? PROOFREAD_WARNINGS.lineDiffers : null,
      precise: false,
    });
  }
  return { ...emptyPlan(source, []), changes: addLinkedCopies(source, changes), unchanged };
}

/** The user's own correction of the selected words [from, to). */
export function checkSelectionCorrection(source: ProofreadSource, from: number, to: number, text: string): ProofreadPlan {
  const count = source.docWords.length;
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || from >= to || to > count)
    return emptyPlan(source, [PROOFREAD_ERRORS.selectWords]);
  const tokens = readPastedTranscript(text);
  if (tokens.length === 0) return emptyPlan(source, [PROOFREAD_ERRORS.enterWords]);
  if (to - from > SELECTION_WORDS || tokens.length > SELECTION_WORDS) return emptyPlan(source, [PROOFREAD_ERRORS.selectionTooLong]);
  const old = source.docWords.slice(from, to).map((w) => w.text);
  const hunks = diffWords(old, tokens);
  const changes: ProofreadChange[] = [];
  buildFixChanges(source, changes, tokens, widenHunks(hunks, old.length, tokens.length), {
    base: from,
    prefix: 'selection',
    commonWarning: null,
    precise: true,
  });
  const replaced = hunks.reduce((sum, h) => sum + h.aTo - h.aFrom, 0);
  return {
    ...emptyPlan(source, []),
    changes: addLinkedCopies(source, changes),
    unchanged: hunks.length === 0 ? 1 : 0,
    match: { scope: 'excerpt', from, to, matchedWords: old.length - replaced },
  };
}

// ---- applying ----

export interface ProofreadResult {
  words: ProjectWord[];
  cuts: string[];
  trims: string[];
  applied: number;
}

/** Makes ids "<clipId>:<n>" after the highest n in use with that prefix, never reusing an id. */
function idMaker(projectWords: readonly ProjectWord[]) {
  const taken = new Set(projectWords.map((w) => w.id));
  const next = new Map<string, number>();
  return (clipId: string) => {
    if (!next.has(clipId)) {
      const prefix = `${clipId}:`;
      let highest = -1;
      for (const id of taken) {
        if (!id.startsWith(prefix)) continue;
        const n = id.slice(prefix.length);
        if (/^\d+$/.test(n)) highest = Math.max(highest, Number(n));
      }
      next.set(clipId, highest + 1);
    }
    let n = next.get(clipId)!;
    while (taken.has(`${clipId}:${n}`)) n += 1;
    next.set(clipId, n + 1);
    const id = `${clipId}:${n}`;
    taken.add(id);
    return id;
  };
}

/** A cut or trimmed-gap id rewritten onto new word ids, keeping its instance suffix. */
function rewriteIds(ids: readonly string[], map: ReadonlyMap<string, readonly string[]>): string[] {
  const out = new Set<string>();
  for (const id of ids) {
    const at = id.indexOf(SHARED_MARK);
    const base = at < 0 ? id : id.slice(0, at);
    const suffix = at < 0 ? '' : id.slice(at);
    const mapped = map.get(base);
    if (!mapped) out.add(id);
    else for (const target of mapped) out.add(target + suffix);
  }
  return [...out].filter((id) => id !== '').sort();
}

/**
 * The project words, cuts and trims with the accepted error-free changes applied; null when the
 * plan is refused, stale, or nothing accepted can apply.
 */
export function applyProofreadPlan(source: ProofreadSource, plan: ProofreadPlan, accepted: ReadonlySet<string>): ProofreadResult | null {
  if (plan.errors.length > 0 || plan.revision !== source.revision || plan.snapshot !== proofreadSnapshot(source)) return null;
  const chosen = plan.changes.filter((c) => c.error === null && accepted.has(c.key) && c.docTo > c.docFrom);
  if (chosen.length === 0) return null;
  const newId = idMaker(source.projectWords);
  const replaced = new Set<string>();
  const cutMap = new Map<string, string[]>();
  const trimMap = new Map<string, string[]>();
  const added: ProjectWord[] = [];
  let applied = 0;
  for (const change of chosen) {
    const bases = baseIds(source, change.docFrom, change.docTo);
    if (bases.some((base) => replaced.has(base))) continue;
    const spanAt = spanIndexAt(source.spans, change.docFrom);
    const span = source.spans[spanAt];
    if (!span) continue;
    const oldPlaced = source.anchoredWords.slice(change.docFrom, change.docTo);
    const oldTimed = source.docWords.slice(change.docFrom, change.docTo);
    const tokens = change.words.map((w) => w.text);
    const estimated = estimateWordTimes(tokens, oldTimed);
    const origin = oldPlaced[0]!.originClipId ?? span.clipId;
    const rate = playbackRate(span.clip) || 1;
    const toSource = (time: number) => span.in + (time - span.timelineStart) * rate;
    const fresh = estimated.map((word, k): ProjectWord => {
      const match = word.matched >= 0 ? oldPlaced[word.matched] : undefined;
      // A matched word keeps its source times, less what it shares with a word inserted beside it.
      const was = oldTimed[word.matched];
      let sourceStart = match && was ? match.sourceStart + (word.start - was.start) * rate : toSource(word.start);
      let sourceEnd = match && was ? match.sourceEnd + (word.end - was.end) * rate : toSource(word.end);
      if (k === 0) sourceStart = oldPlaced[0]!.sourceStart;
      if (k === estimated.length - 1) sourceEnd = oldPlaced[oldPlaced.length - 1]!.sourceEnd;
      const speaker = match?.speaker ?? oldPlaced[0]!.speaker;
      const out: ProjectWord = { id: newId(origin), text: word.text, sourceId: span.sourceId, sourceStart, sourceEnd, originClipId: origin };
      if (speaker !== undefined) out.speaker = speaker;
      return out;
    });
    // Cut words map onto their replacements; a count change leaves no one-to-one answer, so a cut
    // old word then covers every new word.
    const sameCount = fresh.length === oldPlaced.length;
    const aligned = new Map<number, number>();
    estimated.forEach((word, k) => word.matched >= 0 && aligned.set(word.matched, k));
    const paired = new Map(aligned);
    const freeNew = fresh.map((_, k) => k).filter((k) => estimated[k]!.matched < 0);
    for (let i = 0; i < oldPlaced.length; i++) if (!paired.has(i)) paired.set(i, freeNew.shift()!);
    oldPlaced.forEach((word, i) => {
      const base = bases[i]!;
      cutMap.set(base, sameCount ? [fresh[paired.get(i)!]!.id] : fresh.map((w) => w.id));
      const matchedNew = aligned.get(i);
      const target =
        matchedNew !== undefined
          ? fresh[matchedNew]
          : i === oldPlaced.length - 1
            ? fresh[fresh.length - 1]
            : fresh.find((w) => Math.abs(w.sourceEnd - word.sourceEnd) <= TIME_EPSILON);
      trimMap.set(base, target ? [target.id] : []);
    });
    bases.forEach((base) => replaced.add(base));
    added.push(...fresh);
    applied += 1;
  }
  if (applied === 0) return null;
  return {
    words: [...source.projectWords.filter((w) => !replaced.has(w.id)), ...added],
    cuts: rewriteIds(source.cuts, cutMap),
    trims: rewriteIds(source.trims, trimMap),
    applied,
  };
}

// ---- the before-and-after view ----

export interface CompareChange {
  key: string;
  groupKey?: string;
  time: number;
  docFrom: number;
  docTo: number;
  before: string;
  /** Null for a removal. */
  after: string | null;
  wordTiming?: { before: TimedText[]; after: TimedText[] };
  note: string | null;
  error: string | null;
}

export interface CompareSource {
  words: readonly DisplayWord[];
  segments: readonly TranscriptSegment[];
  changes: CompareChange[];
}

/** What the before-and-after view shows of a plan: for an excerpt only the matched words. */
export function proofreadViewSource(plan: ProofreadPlan): CompareSource {
  const excerpt = plan.match?.scope === 'excerpt' ? plan.match : null;
  const from = excerpt ? excerpt.from : 0;
  const to = excerpt ? excerpt.to : plan.docWords.length;
  const words = plan.docWords.slice(from, to);
  const segments = plan.segments
    .filter((s) => s.wordEnd > from && s.wordStart < to)
    .map((s) => ({ ...s, wordStart: Math.max(s.wordStart, from) - from, wordEnd: Math.min(s.wordEnd, to) - from }));
  const changes = plan.changes
    .filter((c) => c.error !== null || (c.docFrom >= from && c.docTo <= to))
    .map((c): CompareChange => {
      const inside = c.docTo > c.docFrom && c.docFrom >= from && c.docTo <= to;
      const timing = plan.docWords.slice(c.docFrom, c.docTo).map(({ text, start, end }) => ({ text, start, end }));
      return {
        key: c.key,
        ...(c.groupKey !== undefined ? { groupKey: c.groupKey } : {}),
        time: c.time,
        docFrom: inside ? c.docFrom - from : 0,
        docTo: inside ? c.docTo - from : 0,
        before: c.before,
        after: c.after,
        wordTiming: { before: timing, after: c.words },
        note: c.warning,
        error: c.error,
      };
    });
  return { words, segments, changes };
}
