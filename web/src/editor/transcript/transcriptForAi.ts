// The transcript as AI models read it and answer it: a fingerprint of the transcript's state
// carried on a marker line, the document words cut into numbered lines, and the reader of replies
// made of numbered lines. A reply applies only to the state its fingerprint names, so the
// fingerprint covers every change of words, timing, clip layout, cuts or trimmed gaps.

import type { LegacyWord, ProjectWord } from '../../project/model/transcript';
import { capitalizeSentenceStarts, segmentTranscript } from '../../project/model/sentences';

export interface TranscriptSpan {
  clipId: string;
  sourceId: string;
  timelineStart: number;
  wordStart: number;
  wordEnd: number;
  in: number;
  out: number;
}

export interface TranscriptState {
  words: readonly LegacyWord[];
  anchoredWords?: readonly ProjectWord[];
  spans?: readonly TranscriptSpan[];
  cuts?: readonly string[];
  trims?: readonly string[];
}

export interface TranscriptLine {
  /** From 1. */
  n: number;
  wordStart: number;
  /** Exclusive. */
  wordEnd: number;
  text: string;
}

export interface NumberedReply {
  lines: Map<number, string>;
  /** Numbers that came again with the same text, each once. */
  repeated: number[];
  revision?: string;
}

export type ReplyResult<T> = { ok: true; value: T } | { ok: false; error: string };

function hex32(value: number): string {
  return (value >>> 0).toString(16).padStart(8, '0');
}

/** 16 lowercase hexadecimal digits over the state's compact JSON. */
export function hashTranscriptRevision(state: TranscriptState): string {
  const text = JSON.stringify({
    words: state.words.map((w) => [w.i, w.text, w.start, w.end, w.speaker ?? '']),
    anchoredWords: (state.anchoredWords ?? []).map((w) => {
      const row: (string | number)[] = [w.id, w.text, w.sourceId, w.sourceStart, w.sourceEnd, w.originClipId ?? '', w.speaker ?? ''];
      if (w.hidden) row.push(1);
      return row;
    }),
    spans: (state.spans ?? []).map((s) => [s.clipId, s.sourceId, s.timelineStart, s.wordStart, s.wordEnd, s.in, s.out]),
    cuts: [...(state.cuts ?? [])].sort(),
    trims: [...(state.trims ?? [])].sort(),
  });
  let a = 2166136261;
  let b = 2654435769;
  for (let k = 0; k < text.length; k++) {
    const c = text.charCodeAt(k);
    a = Math.imul(a ^ c, 16777619);
    b = Math.imul(b ^ (c + k), 16777619);
  }
  return hex32(a) + hex32(b);
}

export const formatRevisionMarker = (revision: string) => `<!-- lumenquill-transcript-revision: ${revision} -->`;

export function buildTranscriptLines(words: readonly LegacyWord[]): TranscriptLine[] {
  return segmentTranscript(words).map((segment, index) => ({
    n: index + 1,
    wordStart: segment.wordStart,
    wordEnd: segment.wordEnd,
    text: words
      .slice(segment.wordStart, segment.wordEnd)
      .map((w) => w.text)
      .join(' '),
  }));
}

export const formatNumberedLine = (line: Pick<TranscriptLine, 'n' | 'text'>) => `${line.n}| ${line.text}`;
export const formatNumberedLines = (lines: readonly TranscriptLine[]) => lines.map(formatNumberedLine).join('\n');
export const formatPlainLines = (lines: readonly TranscriptLine[]) => lines.map((line) => line.text).join('\n');

/** A word as replies are compared with the transcript: case, punctuation and width left out. */
export const normaliseWord = (text: string) =>
  text.normalize('NFKC').toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');

export const splitLineWords = (text: string) => text.split(/\s+/u).filter((piece) => piece !== '');

/**
 * The words that are heard and shown (neither hidden nor cut; no mask keeps all), with capitals at
 * sentence starts, one line a sentence: the plain transcript the user copies or saves.
 */
export function visiblePlainText(words: readonly LegacyWord[], mask?: readonly boolean[]): string {
  const capitalised = capitalizeSentenceStarts(words, (i) => mask?.[i] !== false);
  const shown = capitalised.filter((word, i) => mask?.[i] !== false && !word.hidden);
  return formatPlainLines(buildTranscriptLines(shown));
}

/** The transcript texts an AI is handed, computed on first use and kept for this state. */
export interface TranscriptForAi {
  /** The fingerprint; null when there are no words. */
  revision(): string | null;
  /** The marker line and the numbered lines; empty without words. */
  text(): string;
  /** The plain lines, without numbers or marker; empty without words. */
  proofreadText(): string;
}

function cached<T>(compute: () => T): () => T {
  let done = false;
  let value: T;
  return () => {
    if (!done) {
      value = compute();
      done = true;
    }
    return value;
  };
}

export function transcriptForAi(state: TranscriptState): TranscriptForAi {
  const empty = state.words.length === 0;
  const lines = cached(() => buildTranscriptLines(state.words));
  const revision = cached(() => (empty ? null : hashTranscriptRevision(state)));
  return {
    revision,
    text: cached(() => (empty ? '' : `${formatRevisionMarker(revision()!)}\n${formatNumberedLines(lines())}`)),
    proofreadText: cached(() => (empty ? '' : formatPlainLines(lines()))),
  };
}

// ---- replies --------------------------------------------------------------------------------

export const REPLY_ERRORS = {
  empty: 'Paste, choose or drop the AI’s reply.',
  closingFence: 'Malformed code fence. The closing fence must be a standalone ``` line.',
  standaloneFence: 'Malformed code fence. Use a standalone ``` line.',
  markerLate: 'The transcript revision marker must appear before reply content.',
  conflictingMarkers: 'The reply contains conflicting transcript revision markers.',
  noneInBlock: 'A no-change sentinel cannot appear in the same block as numbered lines.',
  noneInReply: 'A no-change sentinel cannot appear in the same reply as numbered lines.',
  textInFence: 'Unexpected text inside the fenced reply. Keep each corrected line on one physical line.',
  textAfterLine: 'Unexpected text after a numbered line. Keep each corrected line on one physical line.',
  unclosedFence: 'The reply contains an unclosed code fence.',
  missingMarkers: 'Some reply blocks are missing the transcript revision marker.',
  noLines: 'No numbered lines found. Each line of the reply should start with its number, like "12| …".',
} as const;

const OPENING_FENCE = /^\s*```([A-Za-z0-9_-]*)\s*$/;
const MARKER_LINE = /^\s*<!--\s*lumenquill-transcript-revision\s*:\s*([A-Za-z0-9]+)\s*-->\s*$/;
const NUMBERED_LINE = /^\s*(?:[-*]\s*)?(\d+)\s*[|:.)]\s?(.*)$/u;
const NONE_LINE = /^\s*(?:none|nothing)[!.]?\s*$/i;

interface Block {
  numbered: boolean;
  none: boolean;
  revision?: string;
}

/** Reads a reply of numbered lines, with or without fences and a revision marker. */
export function parseNumberedReply(reply: string): ReplyResult<NumberedReply> {
  const text = reply.trim();
  if (text === '') return { ok: false, error: REPLY_ERRORS.empty };
  const lines = new Map<number, string>();
  const repeated: number[] = [];
  const blocks: Block[] = [];
  let block: Block = { numbered: false, none: false };
  let inFence = false;
  let seenNumbered = false;
  const endBlock = (carryMarker: boolean) => {
    const alone = !block.numbered && !block.none && block.revision !== undefined;
    if (block.numbered || block.none) blocks.push(block);
    block = { numbered: false, none: false, ...(carryMarker && alone ? { revision: block.revision } : {}) };
  };
  for (const line of text.split(/\r?\n/)) {
    const fence = OPENING_FENCE.exec(line);
    if (fence) {
      if (inFence && fence[1] !== '') return { ok: false, error: REPLY_ERRORS.closingFence };
      endBlock(!inFence);
      inFence = !inFence;
      continue;
    }
    if (line.trimStart().startsWith('```')) return { ok: false, error: REPLY_ERRORS.standaloneFence };
    const marker = MARKER_LINE.exec(line);
    if (marker) {
      const value = marker[1].toLowerCase();
      if (block.numbered || block.none) return { ok: false, error: REPLY_ERRORS.markerLate };
      if (block.revision !== undefined && block.revision !== value) return { ok: false, error: REPLY_ERRORS.conflictingMarkers };
      block.revision = value;
      continue;
    }
    const numbered = NUMBERED_LINE.exec(line);
    if (numbered) {
      if (block.none) return { ok: false, error: REPLY_ERRORS.noneInBlock };
      const n = Number(numbered[1]);
      const body = numbered[2].trim();
      const earlier = lines.get(n);
      if (earlier !== undefined && earlier !== body) return { ok: false, error: `Line ${n} appears more than once with different text.` };
      if (earlier !== undefined) {
        if (!repeated.includes(n)) repeated.push(n);
      } else lines.set(n, body);
      block.numbered = true;
      seenNumbered = true;
      continue;
    }
    if (NONE_LINE.test(line)) {
      if (block.numbered) return { ok: false, error: REPLY_ERRORS.noneInBlock };
      block.none = true;
      continue;
    }
    if (line.trim() === '') continue;
    if (inFence) return { ok: false, error: REPLY_ERRORS.textInFence };
    if (seenNumbered) return { ok: false, error: REPLY_ERRORS.textAfterLine };
  }
  if (inFence) return { ok: false, error: REPLY_ERRORS.unclosedFence };
  endBlock(false);
  const none = blocks.some((b) => b.none);
  if (none && lines.size > 0) return { ok: false, error: REPLY_ERRORS.noneInReply };
  const marked = blocks.filter((b) => b.revision !== undefined);
  if (new Set(marked.map((b) => b.revision)).size > 1) return { ok: false, error: REPLY_ERRORS.conflictingMarkers };
  if (marked.length > 0 && marked.length < blocks.length) return { ok: false, error: REPLY_ERRORS.missingMarkers };
  if (lines.size === 0 && !none) return { ok: false, error: REPLY_ERRORS.noLines };
  const revision = marked[0]?.revision;
  return { ok: true, value: { lines, repeated, ...(revision !== undefined ? { revision } : {}) } };
}
