// One paragraph of the transcript as text: its speaker, its words kept or cut, the runs of words
// without text as one chip each, the removed words struck through between them, and the selection
// wrapped line by line. A paragraph redraws only when what it shows changed.

import { memo, type ReactNode } from 'react';
import type { ParagraphLayout } from '../transcript/paragraphs';
import type { RemovedPickRange } from './selectionRules';

export interface EditorWord {
  text: string;
  start: number;
  end: number;
  hidden?: boolean;
}

export type Range = [number, number];

export const CUT_WORD_TITLE = 'Cut word — faded words are not in the final video';

export interface ParagraphTexts {
  noWords(seconds: number): string;
  noWordsTitle: string;
  removedLabel(text: string): string;
  tooTallLabel(rows: number): string;
  tooTall(rows: number): string;
}

interface Props {
  paragraph: ParagraphLayout;
  /**
   * The paragraph's own words and their kept flags, from its first word on. A kept paragraph holds
   * on to the props it was last drawn with: given the whole transcript, each would keep a copy of
   * the words of the edit it was last drawn in, thousands of transcripts after many edits.
   */
  words: readonly EditorWord[];
  mask: readonly boolean[];
  selection: Range | null;
  /** The selection's look: whether all or some of its words are cut (see `selectionClass`). */
  selectionLook: string;
  /** Removed words picked for restoring, by run. */
  picks: readonly RemovedPickRange[];
  active: number;
  /** The paragraph ends the document: a run keyed after its last word is drawn. */
  last: boolean;
  texts: ParagraphTexts;
}

interface Piece {
  node: ReactNode;
  selected: boolean;
  /** A line starts here: the selection wrapper is closed before it. */
  lineStart?: boolean;
}

function Paragraph({ paragraph: p, words: own, mask: ownMask, selection, selectionLook, picks, active, last, texts }: Props) {
  // Indices below are the document's, as the selection, the active word and the layout give them.
  const wordAt = (i: number) => own[i - p.wordStart];
  const cutAt = (i: number) => ownMask[i - p.wordStart] === false;
  const selected = (i: number) => selection !== null && i >= selection[0] && i < selection[1];
  const lineBreaks = new Set(p.lineBreaks);
  const chipStart = (i: number) =>
    i === p.wordStart || !wordAt(i - 1)?.hidden || lineBreaks.has(i) || (selected(i) && !selected(i - 1));
  const pieces: Piece[] = [];
  const removedRun = (key: number, inside: boolean) => {
    const part = p.removedWords.get(key);
    if (!part) return;
    const pick = picks.find((x) => x.beforeWord === key);
    const picked = (n: number) => pick !== undefined && n >= pick.from && n <= pick.to;
    const parts: ReactNode[] = [];
    part.parts.forEach((text, k) => {
      const n = part.first + k;
      if (k > 0) parts.push(picked(n - 1) && picked(n) ? <span key={`g${k}`} className="docRemovedWord--selected"> </span> : ' ');
      parts.push(
        <span key={k} className={`docRemovedWord${picked(n) ? ' docRemovedWord--selected' : ''}`} data-removed-word={n}>
          {text}
        </span>,
      );
    });
    pieces.push({
      selected: inside,
      node: (
        <span
          key={`r${key - p.wordStart}`}
          className="docRemoved"
          tabIndex={0}
          data-before-word={key - p.wordStart}
          aria-label={texts.removedLabel(part.text)}
        >
          {parts}
        </span>
      ),
    });
  };
  if (p.showSpeaker && p.speaker !== undefined) {
    pieces.push({ selected: false, node: <span key="speaker" className="docSpeaker">{p.speaker}</span> });
  }
  for (let i = p.wordStart; i < p.wordEnd; i += 1) {
    const word = wordAt(i);
    const inside = selected(i) && selected(i - 1);
    const lineStart = lineBreaks.has(i) && i > p.wordStart;
    const chip = word.hidden === true && chipStart(i);
    const rest = word.hidden === true && !chip;
    if (pieces.length > 0 && !rest) {
      pieces.push({ selected: inside && !lineStart, lineStart, node: lineStart ? <br key={`b${i - p.wordStart}`} className="docRowBreak" /> : ' ' });
    }
    if (p.removedWords.has(i)) {
      removedRun(i, inside);
      pieces.push({ selected: inside, node: ' ' });
    }
    const state = `${cutAt(i) ? 'cut' : 'kept'}${i === active ? ' active' : ''}`;
    if (chip) {
      let end = i;
      while (end + 1 < p.wordEnd && wordAt(end + 1).hidden && !chipStart(end + 1)) end += 1;
      const runActive = active >= i && active <= end;
      pieces.push({
        selected: selected(i),
        node: (
          <span
            key={i - p.wordStart}
            className={`docNoWords ${cutAt(i) ? 'cut' : 'kept'}${runActive ? ' active' : ''}`}
            data-word={i - p.wordStart}
            title={texts.noWordsTitle}
          >
            <span className="docNoWords__icon" aria-hidden="true">
              ◷
            </span>
            {texts.noWords(wordAt(end).end - word.start)}
          </span>
        ),
      });
    } else if (rest) {
      pieces.push({ selected: selected(i), node: <span key={i - p.wordStart} className="docNoWordsRest" data-word={i - p.wordStart} aria-hidden="true" /> });
    } else {
      const cut = cutAt(i);
      pieces.push({
        selected: selected(i),
        node: (
          <span key={i - p.wordStart} className={`docWord ${state}`} data-word={i - p.wordStart} title={cut ? CUT_WORD_TITLE : undefined} tabIndex={cut ? -1 : undefined}>
            {word.text}
          </span>
        ),
      });
    }
  }
  if (p.removedWords.has(p.wordEnd) && (p.removedAtEnd || last)) {
    if (pieces.length > 0) pieces.push({ selected: false, node: ' ' });
    removedRun(p.wordEnd, false);
  }
  return (
    <p className={`docPara${p.tallRows !== undefined ? ' docPara--tooTall' : ''}`} data-para={p.id} data-first={p.wordStart}>
      {wrapSelection(pieces, selection, selectionLook)}
      {p.tallRows !== undefined && (
        <button type="button" className="docTooTallIcon" data-tall-rows={p.tallRows} aria-label={texts.tooTallLabel(p.tallRows)} title={texts.tooTall(p.tallRows)}>
          ⚠
        </button>
      )}
    </p>
  );
}

/** Consecutive selected pieces in one wrapper per line, marked when all or some words are cut. */
function wrapSelection(pieces: Piece[], selection: Range | null, look: string): ReactNode[] {
  if (selection === null) return pieces.map((piece) => piece.node);
  const out: ReactNode[] = [];
  let run: ReactNode[] = [];
  const flush = () => {
    if (run.length === 0) return;
    out.push(
      <span key={`s${out.length}`} className={`docSelection${look}`}>
        {run}
      </span>,
    );
    run = [];
  };
  for (const piece of pieces) {
    if (piece.lineStart) flush();
    if (piece.selected) run.push(piece.node);
    else {
      flush();
      out.push(piece.node);
    }
  }
  flush();
  return out;
}

/** The selection's look over the whole document's kept flags: all cut, some cut, or none. */
export function selectionClass(mask: readonly boolean[], selection: Range | null): string {
  if (selection === null) return '';
  const [start, end] = selection;
  const slice = mask.slice(start, end);
  if (slice.every((keep) => !keep)) return ' docSelection--allCut';
  return slice.some((keep) => !keep) ? ' docSelection--mixed' : '';
}

/** The part of a range inside a paragraph, relative to its first word; the whole range when it reaches in. */
const relativePart = (range: Range | null, p: ParagraphLayout) => {
  if (range === null) return null;
  const start = Math.max(range[0], p.wordStart);
  const end = Math.min(range[1], p.wordEnd);
  return end > start ? `${start - p.wordStart}:${end - p.wordStart}:${range[0] - p.wordStart}:${range[1] - p.wordStart}` : null;
};

const relativePicks = (picks: readonly RemovedPickRange[], p: ParagraphLayout) =>
  JSON.stringify(picks.filter((x) => x.beforeWord >= p.wordStart && x.beforeWord <= p.wordEnd).map((x) => [x.beforeWord - p.wordStart, x.from, x.to]));

const relativeKeys = <V,>(map: ReadonlyMap<number, V>, from: number) => [...map].map(([k, v]) => [k - from, v] as const);

// Most paragraphs hold no removed words, restore targets or line breaks, and every paragraph of a
// long transcript is compared at each edit: empty ones are told alike without writing them out.

/** Two maps alike with their keys taken from where each paragraph starts. */
function sameShiftedKeys<V>(a: ReadonlyMap<number, V>, from: number, b: ReadonlyMap<number, V>, to: number): boolean {
  if (a.size !== b.size) return false;
  return a.size === 0 || JSON.stringify(relativeKeys(a, from)) === JSON.stringify(relativeKeys(b, to));
}

/** Two lists of word indices alike taken from where each paragraph starts. */
function sameShiftedIndices(a: readonly number[], from: number, b: readonly number[], to: number): boolean {
  return a.length === b.length && a.every((i, k) => i - from === b[k] - to);
}

/** The paragraph draws the same apart from where it starts. */
function sameShape(a: ParagraphLayout, b: ParagraphLayout): boolean {
  if (a === b) return true;
  return (
    a.key === b.key &&
    a.wordEnd - a.wordStart === b.wordEnd - b.wordStart &&
    a.speaker === b.speaker &&
    a.showSpeaker === b.showSpeaker &&
    a.tallRows === b.tallRows &&
    a.removedAtEnd === b.removedAtEnd &&
    sameShiftedIndices(a.lineBreaks, a.wordStart, b.lineBreaks, b.wordStart) &&
    sameShiftedKeys(a.removedWords, a.wordStart, b.removedWords, b.wordStart) &&
    sameShiftedKeys(a.restoreTargets, a.wordStart, b.restoreTargets, b.wordStart)
  );
}

/**
 * Equal props draw the same, compared relative to the first word so that a paragraph that only
 * moved redraws nothing; its first word is renumbered in place (`renumberParagraphs`).
 */
function same(a: Props, b: Props): boolean {
  const pa = a.paragraph;
  const pb = b.paragraph;
  if (!sameShape(pa, pb) || a.last !== b.last || a.texts !== b.texts) return false;
  const part = relativePart(b.selection, pb);
  if (relativePart(a.selection, pa) !== part || (part !== null && a.selectionLook !== b.selectionLook)) return false;
  if ((a.picks.length > 0 || b.picks.length > 0) && relativePicks(a.picks, pa) !== relativePicks(b.picks, pb)) return false;
  if (a.active - pa.wordStart !== b.active - pb.wordStart) {
    const inside = (i: number, p: ParagraphLayout) => i >= p.wordStart && i < p.wordEnd;
    if (inside(a.active, pa) || inside(b.active, pb)) return false;
  }
  // A paragraph handed the very words and flags it drew last time (see paragraphSplit.ts).
  if (a.words === b.words && a.mask === b.mask) return true;
  for (let k = 0; k < pb.wordEnd - pb.wordStart; k += 1) {
    if (a.mask[k] !== b.mask[k]) return false;
    const x = a.words[k];
    const y = b.words[k];
    if (x.text !== y.text || (x.hidden === true) !== (y.hidden === true)) return false;
    if (y.hidden && x.end - x.start !== y.end - y.start) return false;
  }
  return true;
}

export const DocParagraph = memo(Paragraph, same);

/**
 * Writes the current first word into paragraphs that were kept while the words before them changed;
 * what they hold inside counts from it (see wordElements.ts).
 */
export function renumberParagraphs(editor: HTMLElement, paragraphs: readonly ParagraphLayout[]): void {
  const elements = editor.querySelectorAll(':scope > .docPara');
  paragraphs.forEach((p, k) => {
    const element = elements[k];
    if (element && Number(element.getAttribute('data-first')) !== p.wordStart) element.setAttribute('data-first', String(p.wordStart));
  });
}
