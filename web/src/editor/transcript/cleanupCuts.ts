// Cuts an AI proposes in the transcript's numbered lines: the words to remove wrapped in [[ ]]
// with an optional {reason}. The AI may only delete, so a line is taken only when it reads like
// the transcript's line with the brackets added; the accepted runs become ordinary cut words of
// the transcript mask, each one restorable later.

import type { LegacyWord } from '../../project/model/transcript';
import { buildTranscriptLines, normaliseWord, parseNumberedReply, splitLineWords, type ReplyResult } from './transcriptForAi';

export interface MarkedLine {
  n: number;
  raw: string;
  tokens: string[];
  /** Per token: null when kept, else its reason ("" when none was given). */
  marks: (string | null)[];
  error: string | null;
}

export interface MarkedReply {
  lines: MarkedLine[];
  repeated: number[];
  revision?: string;
}

export interface CleanupRemoval {
  /** The first word's index, or "L<n>" for a line that could not be read. */
  key: string;
  time: number;
  text: string;
  reason: string | null;
  error: string | null;
  warning: string | null;
  docFrom: number;
  docTo: number;
}

export interface CleanupPlan {
  revision: string | null;
  errors: string[];
  removals: CleanupRemoval[];
  /** Runs whose words were all cut already. */
  alreadyRemoved: { time: number; text: string }[];
}

export const CLEANUP_ERRORS = {
  noMarker: 'This reply has no transcript revision marker. Copy the current transcript again and ask the AI to echo its marker.',
  otherRevision: 'This reply was made for a different transcript revision. Copy the current transcript and ask the AI again.',
  noWords: 'This project has no transcript yet — transcribe it first.',
} as const;

const LONG_CUT_SEC = 45;
const CORE = /[\p{L}\p{N}\p{M}\p{S}]/u;

/** One returned line: its words with the marks taken off, and each word's mark. */
export function parseMarkedLine(n: number, text: string): MarkedLine {
  const line: MarkedLine = { n, raw: text, tokens: [], marks: [], error: null };
  const reasons: string[] = [];
  const plain: string[] = [];
  const markOf: (number | null)[] = [];
  let open: number | null = null;
  const fail = (error: string) => ({ ...line, error });
  for (let i = 0; i < text.length; ) {
    if (text.startsWith('[[', i)) {
      if (open !== null) return fail(`Line ${n} opens a [[ inside another one.`);
      open = reasons.length;
      reasons.push('');
      i += 2;
    } else if (text.startsWith(']]', i)) {
      if (open === null) return fail(`Line ${n} closes a ]] that was never opened.`);
      i += 2;
      const close = text[i] === '{' ? text.indexOf('}', i) : -1;
      if (close > 0) {
        reasons[open] = text.slice(i + 1, close).trim();
        i = close + 1;
      }
      open = null;
    } else {
      const char = text[i]!;
      plain.push(char);
      markOf.push(/\s/u.test(char) ? null : open);
      i += 1;
    }
  }
  if (open !== null) return fail(`Line ${n} opens a [[ that is never closed.`);
  let start = 0;
  for (let i = 0; i <= plain.length; i++) {
    if (i < plain.length && !/\s/u.test(plain[i]!)) continue;
    if (i > start) {
      const token = plain.slice(start, i).join('');
      const tokenMarks = markOf.slice(start, i);
      const firstMark = tokenMarks.find((m) => m !== null) ?? null;
      if (firstMark !== null) {
        const core = [...plain.slice(start, i).keys()].filter((k) => CORE.test(plain[start + k]!));
        const coreMarks = core.map((k) => tokenMarks[k]);
        if (coreMarks.some((m) => m !== firstMark))
          return fail(`Line ${n} marks only part of the word "${token}". Wrap the whole word in one [[ ]] pair.`);
      }
      line.tokens.push(token);
      line.marks.push(firstMark === null ? null : reasons[firstMark]!);
    }
    start = i + 1;
  }
  return line;
}

export function parseMarkedReply(text: string): ReplyResult<MarkedReply> {
  const reply = parseNumberedReply(text);
  if (!reply.ok) return reply;
  const lines = [...reply.value.lines.entries()].sort(([a], [b]) => a - b).map(([n, body]) => parseMarkedLine(n, body));
  return { ok: true, value: { lines, repeated: reply.value.repeated, ...(reply.value.revision ? { revision: reply.value.revision } : {}) } };
}

const speechLength = (seconds: number) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;

interface Run {
  from: number;
  to: number;
  reasons: string[];
  warning: string | null;
}

/**
 * The cuts of a reply checked against the document words and their kept mask, under the current
 * revision: the runs to cut, the lines refused and the runs that are cut already.
 */
export function checkCleanup(reply: MarkedReply, revision: string | null, words: readonly LegacyWord[], mask: readonly boolean[]): CleanupPlan {
  const plan: CleanupPlan = { revision, errors: [], removals: [], alreadyRemoved: [] };
  if (reply.revision === undefined) plan.errors.push(CLEANUP_ERRORS.noMarker);
  else if (revision === null || reply.revision !== revision) plan.errors.push(CLEANUP_ERRORS.otherRevision);
  if (words.length === 0) plan.errors.push(CLEANUP_ERRORS.noWords);
  if (plan.errors.length > 0) return plan;

  const lines = buildTranscriptLines(words);
  const unvalidated: { n: number; from: number; to: number }[] = [];
  const runs: Run[] = [];
  for (const marked of reply.lines) {
    const line = lines[marked.n - 1];
    let error = marked.error;
    let warning: string | null = null;
    if (error === null && marked.marks.every((m) => m === null)) continue;
    if (error === null && !line) error = `Line ${marked.n} isn't in the transcript, which has ${lines.length} line${lines.length === 1 ? '' : 's'}.`;
    if (error === null && line) {
      const expected = splitLineWords(line.text);
      const same = expected.length === marked.tokens.length && expected.every((w, k) => w === marked.tokens[k]);
      const alike = expected.length === marked.tokens.length && expected.every((w, k) => normaliseWord(w) === normaliseWord(marked.tokens[k]!));
      if (!alike)
        error = `Line ${marked.n} doesn't read like the transcript's line ${marked.n} with only [[ ]] added — the AI changed words, or the transcript changed since it was copied.`;
      else if (!same) warning = `The AI changed punctuation or capitals on line ${marked.n} — check these are the right words.`;
    }
    if (error !== null || !line) {
      const at = line ? line.wordStart : marked.n < 1 ? 0 : words.length;
      unvalidated.push({ n: marked.n, from: at, to: line ? line.wordEnd : at });
      plan.removals.push({ key: `L${marked.n}`, time: words[at]?.start ?? 0, text: marked.raw, reason: null, error, warning: null, docFrom: 0, docTo: 0 });
      continue;
    }
    for (const [k, mark] of marked.marks.entries()) {
      if (mark === null) continue;
      const index = line.wordStart + k;
      const last = runs[runs.length - 1];
      if (last && last.to === index) {
        last.to = index + 1;
        if (mark !== '' && !last.reasons.includes(mark)) last.reasons.push(mark);
        last.warning ??= warning;
      } else runs.push({ from: index, to: index + 1, reasons: mark === '' ? [] : [mark], warning });
    }
  }
  for (const { from, to, reasons, warning } of runs) {
    const time = words[from]!.start;
    const text = words
      .slice(from, to)
      .map((w) => w.text)
      .join(' ');
    if (mask.slice(from, to).every((kept) => !kept)) {
      plan.alreadyRemoved.push({ time, text });
      continue;
    }
    const touching = unvalidated.filter((u) => u.to === from || u.from === to).map((u) => `line ${u.n}`);
    const error = touching.length > 0 ? `This connected cut touches ${touching.join(' and ')}, which could not be validated. Review the adjoining lines and try again.` : null;
    const length = words[to - 1]!.end - time;
    const long = length > LONG_CUT_SEC ? `This removes ${speechLength(length)} of speech — longer than a single cut usually is.` : null;
    plan.removals.push({ key: String(from), time, text, reason: reasons.length > 0 ? reasons.join(', ') : null, error, warning: warning ?? long, docFrom: from, docTo: to });
  }
  plan.removals.sort((a, b) => a.time - b.time);
  return plan;
}

/** The mask with the accepted, error-free removals cut; null when it would not change. */
export function cleanupMask(plan: CleanupPlan, accepted: ReadonlySet<string>, mask: readonly boolean[]): boolean[] | null {
  if (plan.errors.length > 0) return null;
  const next = [...mask];
  let changed = false;
  for (const removal of plan.removals) {
    if (removal.error !== null || !accepted.has(removal.key)) continue;
    for (let i = removal.docFrom; i < removal.docTo; i++) {
      changed ||= next[i] === true;
      next[i] = false;
    }
  }
  return changed ? next : null;
}
