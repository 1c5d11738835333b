// The before-and-after view's model: the changes an AI reply proposes laid over the transcript's
// paragraphs as marks, the list of changes that cannot be applied, the per-group ticks, the texts
// of times, and where the word-timing tooltip goes.

import { storedSegmentsFit } from '../../project/model/transcript';
import { segmentTranscript } from '../../project/model/sentences';
import { diffWords } from '../workspace/alignment';
import type { CompareChange, CompareSource, TimedText } from '../workspace/proofread';

/** The group an item is ticked and unticked by. */
export const groupOf = (item: { key: string; groupKey?: string }) => item.groupKey ?? item.key;

export interface ReplyItem {
  key: string;
  groupKey?: string;
  time: number;
  error: string | null;
  warning?: string | null;
}

/** The keys of the applicable items whose group is not unticked. */
export function acceptedKeys(items: readonly ReplyItem[], unticked: ReadonlySet<string>): Set<string> {
  return new Set(items.filter((item) => item.error === null && !unticked.has(groupOf(item))).map((item) => item.key));
}

/** Unticks the whole group when all its applicable items are ticked, else ticks them all. */
export function toggleGroup(items: readonly ReplyItem[], unticked: ReadonlySet<string>, key: string): Set<string> {
  const item = items.find((i) => i.key === key);
  const next = new Set(unticked);
  if (!item) return next;
  const group = groupOf(item);
  if (next.has(group)) next.delete(group);
  else next.add(group);
  return next;
}

export const countGroups = (items: readonly { key: string; groupKey?: string }[]) => new Set(items.map(groupOf)).size;

/** m:ss (h:mm:ss past an hour). */
export function formatTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

/** m:ss.mmm, or h:mm:ss.mmm past an hour, milliseconds rounded. */
export function formatPreciseTime(seconds: number): string {
  const ms = Math.max(0, Math.round((Number.isFinite(seconds) ? seconds : 0) * 1000));
  return `${formatTime(Math.floor(ms / 1000))}.${String(ms % 1000).padStart(3, '0')}`;
}

// ---- panes ----

export type Piece =
  | { kind: 'text'; text: string }
  | { kind: 'mark'; change: CompareChange; text: string; continuation: boolean };

export interface ComparePara {
  key: string;
  speaker: string | null;
  before: Piece[];
  after: Piece[];
}

export interface ComparePanes {
  paragraphs: ComparePara[];
  blocked: CompareChange[];
  /** The error-free changes shown in the panes. */
  shown: CompareChange[];
}

const wordsText = (source: CompareSource, from: number, to: number) =>
  source.words
    .slice(from, to)
    .map((w) => w.text)
    .join(' ');

/** The changes that can show: sorted, overlaps dropped, a removal reaching past one cut to start after it. */
function shownChanges(source: CompareSource): CompareChange[] {
  const sorted = source.changes
    .filter((c) => c.error === null && c.docTo > c.docFrom)
    .sort((a, b) => a.docFrom - b.docFrom || a.docTo - b.docTo);
  const out: CompareChange[] = [];
  for (const change of sorted) {
    const last = out[out.length - 1];
    if (!last || change.docFrom >= last.docTo) out.push(change);
    else if (change.after === null && change.docTo > last.docTo)
      out.push({ ...change, docFrom: last.docTo, before: wordsText(source, last.docTo, change.docTo) });
  }
  return out;
}

function paragraphsOf(source: CompareSource): { wordStart: number; wordEnd: number; speaker?: string }[] {
  const count = source.words.length;
  if (count === 0) return [];
  if (storedSegmentsFit(source.segments, count)) return [...source.segments];
  const fresh = segmentTranscript(source.words);
  return fresh.length > 0 ? fresh : [{ wordStart: 0, wordEnd: count }];
}

export function buildComparePanes(source: CompareSource, accepted: ReadonlySet<string>): ComparePanes {
  const shown = shownChanges(source);
  const blocked = source.changes.filter((c) => c.error !== null).sort((a, b) => a.time - b.time);
  const startsAt = new Map(shown.map((c) => [c.docFrom, c]));
  const paragraphs: ComparePara[] = [];
  let previousSpeaker: string | undefined;
  let open: CompareChange | null = null;
  paragraphsOf(source).forEach((para, index) => {
    const before: Piece[] = [];
    const after: Piece[] = [];
    const plain: string[] = [];
    const flush = () => {
      if (plain.length === 0) return;
      const text = plain.join(' ');
      before.push({ kind: 'text', text });
      after.push({ kind: 'text', text });
      plain.length = 0;
    };
    for (let i = para.wordStart; i < para.wordEnd; ) {
      const starting = startsAt.get(i);
      const continuing = !starting && open && i < open.docTo ? open : null;
      const change = starting ?? continuing;
      if (!change) {
        plain.push(source.words[i]!.text);
        i += 1;
        continue;
      }
      flush();
      const end = Math.min(change.docTo, para.wordEnd);
      before.push({ kind: 'mark', change, text: wordsText(source, i, end), continuation: !starting });
      if (starting) {
        const replacement = accepted.has(change.key) ? (change.after ?? '') : change.before;
        after.push({ kind: 'mark', change, text: replacement, continuation: false });
      }
      open = change;
      i = end;
    }
    flush();
    const speaker = para.speaker;
    const showSpeaker = speaker !== undefined && (index === 0 || para.wordStart === 0 || speaker !== previousSpeaker);
    previousSpeaker = speaker;
    paragraphs.push({ key: `p${para.wordStart}`, speaker: showSpeaker ? speaker! : null, before, after });
  });
  return { paragraphs, blocked, shown };
}

/** A change worth showing letter by letter: only punctuation differs, or the case of one letter. */
export function isSmallChange(before: string, after: string): boolean {
  const letters = (text: string) => text.replace(/[^\p{L}\p{N}]/gu, '');
  if (before === after) return false;
  if (letters(before) === letters(after)) return true;
  if (before.length !== after.length) return false;
  let differing = 0;
  for (let i = 0; i < before.length; i++) {
    if (before[i] === after[i]) continue;
    if (before[i]!.toLowerCase() !== after[i]!.toLowerCase()) return false;
    differing += 1;
  }
  return differing === 1;
}

export interface CharPiece {
  text: string;
  changed: boolean;
}

/** The two texts cut into unchanged and changed pieces, character by character. */
export function charPieces(before: string, after: string): { before: CharPiece[]; after: CharPiece[] } {
  const a = [...before];
  const b = [...after];
  const hunks = diffWords(a, b, 400);
  const side = (chars: string[], ranges: [number, number][]) => {
    const pieces: CharPiece[] = [];
    const add = (text: string, changed: boolean) => {
      const last = pieces[pieces.length - 1];
      if (text === '') return;
      if (last && last.changed === changed) last.text += text;
      else pieces.push({ text, changed });
    };
    let at = 0;
    for (const [from, to] of ranges) {
      add(chars.slice(at, from).join(''), false);
      add(chars.slice(from, to).join(''), true);
      at = to;
    }
    add(chars.slice(at).join(''), false);
    return pieces;
  };
  return {
    before: side(a, hunks.map((h) => [h.aFrom, h.aTo])),
    after: side(b, hunks.map((h) => [h.bFrom, h.bTo])),
  };
}

/** Whether every replacement word keeps its old word's start and end. */
export const keepsTiming = (timing: { before: TimedText[]; after: TimedText[] }) =>
  timing.before.length === timing.after.length &&
  timing.before.every((w, i) => w.start === timing.after[i]!.start && w.end === timing.after[i]!.end);

// ---- tooltip placement ----

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
}

const GAP = 10;
const EDGE = 12;
const MAX_HEIGHT = 560;

/** Beside the anchor where it fits (right first), else above or below, else the wider side. */
export function placeWordTiming(anchor: Rect, viewport: { width: number; height: number }, contentHeight: number): Placement {
  const width = Math.min(440, viewport.width - 24);
  const height = Math.min(contentHeight, MAX_HEIGHT, viewport.height - 24);
  const clampTop = (top: number) => Math.max(EDGE, Math.min(top, viewport.height - EDGE - height));
  const rightRoom = viewport.width - EDGE - (anchor.left + anchor.width + GAP);
  const leftRoom = anchor.left - GAP - EDGE;
  const sideFits = Math.min(320, width);
  const fullHeight = Math.min(MAX_HEIGHT, viewport.height - 2 * EDGE);
  const right = (): Placement => {
    const w = Math.min(width, rightRoom);
    return { left: anchor.left + anchor.width + GAP, top: clampTop(anchor.top), width: w, maxHeight: fullHeight };
  };
  const left = (): Placement => {
    const w = Math.min(width, leftRoom);
    return { left: anchor.left - GAP - w, top: clampTop(anchor.top), width: w, maxHeight: fullHeight };
  };
  if (rightRoom >= sideFits) return right();
  if (leftRoom >= sideFits) return left();
  const below = viewport.height - EDGE - (anchor.top + anchor.height + GAP);
  const above = anchor.top - GAP - EDGE;
  const x = Math.max(EDGE, Math.min(anchor.left, viewport.width - EDGE - width));
  if (Math.max(below, above) >= Math.min(height, 100)) {
    if (below >= above) return { left: x, top: anchor.top + anchor.height + GAP, width, maxHeight: Math.min(MAX_HEIGHT, below) };
    const room = Math.min(MAX_HEIGHT, above);
    return { left: x, top: anchor.top - GAP - Math.min(height, room), width, maxHeight: room };
  }
  return rightRoom >= leftRoom ? right() : left();
}
