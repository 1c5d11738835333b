// One paragraph of the transcript as text: its speaker, its words kept or cut, the runs of words
// without text as one chip each, the removed words struck through between them, and the selection
// wrapped line by line. A paragraph redraws only when what it shows changed.

import { memo, type ReactNode } from 'react';
import type { ParagraphLayout } from '../transcript/paragraphs';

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
}

interface Props {
  paragraph: ParagraphLayout;
  words: readonly EditorWord[];
  mask: readonly boolean[];
  selection: Range | null;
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

function Paragraph({ paragraph: p, words, mask, selection, active, last, texts }: Props) {
  const selected = (i: number) => selection !== null && i >= selection[0] && i < selection[1];
  const lineBreaks = new Set(p.lineBreaks);
  const chipStart = (i: number) =>
    i === p.wordStart || !words[i - 1]?.hidden || lineBreaks.has(i) || (selected(i) && !selected(i - 1));
  const pieces: Piece[] = [];
  const removedRun = (key: number, inside: boolean) => {
    const part = p.removedWords.get(key);
    if (!part) return;
    const parts: ReactNode[] = [];
    part.parts.forEach((text, k) => {
      if (k > 0) parts.push(' ');
      parts.push(
        <span key={k} className="docRemovedWord" data-removed-word={part.first + k}>
          {text}
        </span>,
      );
    });
    pieces.push({
      selected: inside,
      node: (
        <span
          key={`r${key}`}
          className="docRemoved"
          tabIndex={0}
          data-before-word={key}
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
    const word = words[i];
    const inside = selected(i) && selected(i - 1);
    const lineStart = lineBreaks.has(i) && i > p.wordStart;
    const chip = word.hidden === true && chipStart(i);
    const rest = word.hidden === true && !chip;
    if (pieces.length > 0 && !rest) {
      pieces.push({ selected: inside && !lineStart, lineStart, node: lineStart ? <br key={`b${i}`} className="docRowBreak" /> : ' ' });
    }
    if (p.removedWords.has(i)) {
      removedRun(i, inside);
      pieces.push({ selected: inside, node: ' ' });
    }
    const state = `${mask[i] === false ? 'cut' : 'kept'}${i === active ? ' active' : ''}`;
    if (chip) {
      let end = i;
      while (end + 1 < p.wordEnd && words[end + 1].hidden && !chipStart(end + 1)) end += 1;
      const runActive = active >= i && active <= end;
      pieces.push({
        selected: selected(i),
        node: (
          <span
            key={i}
            className={`docNoWords ${mask[i] === false ? 'cut' : 'kept'}${runActive ? ' active' : ''}`}
            data-word={i}
            title={texts.noWordsTitle}
          >
            <span className="docNoWords__icon" aria-hidden="true">
              ◷
            </span>
            {texts.noWords(words[end].end - word.start)}
          </span>
        ),
      });
    } else if (rest) {
      pieces.push({ selected: selected(i), node: <span key={i} className="docNoWordsRest" data-word={i} aria-hidden="true" /> });
    } else {
      const cut = mask[i] === false;
      pieces.push({
        selected: selected(i),
        node: (
          <span key={i} className={`docWord ${state}`} data-word={i} title={cut ? CUT_WORD_TITLE : undefined} tabIndex={cut ? -1 : undefined}>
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
    <p className={`docPara${p.tallRows !== undefined ? ' docPara--tooTall' : ''}`} data-para={p.id}>
      {wrapSelection(pieces, mask, selection)}
    </p>
  );
}

/** Consecutive selected pieces in one wrapper per line, marked when all or some words are cut. */
function wrapSelection(pieces: Piece[], mask: readonly boolean[], selection: Range | null): ReactNode[] {
  if (selection === null) return pieces.map((piece) => piece.node);
  const out: ReactNode[] = [];
  let run: ReactNode[] = [];
  const flush = () => {
    if (run.length === 0) return;
    out.push(
      <span key={`s${out.length}`} className={`docSelection${selectionClass(mask, selection)}`}>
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

function selectionClass(mask: readonly boolean[], [start, end]: Range): string {
  const slice = mask.slice(start, end);
  if (slice.every((keep) => !keep)) return ' docSelection--allCut';
  return slice.some((keep) => !keep) ? ' docSelection--mixed' : '';
}

/** The part of a range inside a paragraph, relative to its first word, so that moving it redraws nothing. */
const relativePart = (range: Range | null, p: ParagraphLayout) => {
  if (range === null) return null;
  const start = Math.max(range[0], p.wordStart);
  const end = Math.min(range[1], p.wordEnd);
  return end > start ? `${start - p.wordStart}:${end - p.wordStart}:${range[0]}:${range[1]}` : null;
};

function same(a: Props, b: Props): boolean {
  const p = b.paragraph;
  if (a.paragraph !== p || a.last !== b.last || a.texts !== b.texts) return false;
  if (relativePart(a.selection, p) !== relativePart(b.selection, p)) return false;
  const inside = (i: number) => i >= p.wordStart && i < p.wordEnd;
  if ((inside(a.active) || inside(b.active)) && a.active !== b.active) return false;
  for (let i = p.wordStart; i < p.wordEnd; i += 1) {
    if (a.mask[i] !== b.mask[i]) return false;
    if (b.words[i].hidden && a.words[i].end - a.words[i].start !== b.words[i].end - b.words[i].start) return false;
  }
  return true;
}

export const DocParagraph = memo(Paragraph, same);
