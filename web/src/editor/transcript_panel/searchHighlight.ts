// Marking search matches in the transcript. Where the page engine offers named highlight ranges
// they are used; the engine the desktop ships (Chromium 102) has none, so there every element of a
// match carries an attribute that the style sheet paints the same way. Only the paragraphs drawn are
// marked; a paragraph drawn later is marked as it comes.

import type { ParagraphLayout } from '../transcript/paragraphs';
import type { SearchableText, TextMatch } from './searchMatch';

interface Marked {
  elements: readonly Element[];
  range: Range;
}

/** The drawn part of a match. */
export interface DrawnMark extends Marked {
  /** The match's first element is drawn, so the range starts where the match does. */
  fromStart: boolean;
}

const SEARCHABLE = '.docWord, .docRemoved';

/** The text node and offset at a character offset inside an element. */
function pointAt(element: Element, offset: number): [Node, number] | null {
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let left = offset;
  let last: Text | null = null;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (left <= node.length) return [node, left];
    left -= node.length;
    last = node;
  }
  return last ? [last, last.length] : null;
}

/**
 * The marks of the matches on the paragraphs drawn (`drawn`, in the order the editor holds them),
 * by the match's index; a match none of whose elements is drawn has none.
 */
export function drawnMarks(
  editor: HTMLElement,
  drawn: readonly ParagraphLayout[],
  text: SearchableText,
  matches: readonly TextMatch[],
): Map<number, DrawnMark> {
  const elementOf = new Map<number, Element>();
  editor.querySelectorAll(':scope > .docPara').forEach((paragraph, n) => {
    const k = drawn[n] && text.indexOf.get(drawn[n]);
    if (k === undefined) return;
    const first = text.firstText[k];
    const count = (text.firstText[k + 1] ?? text.texts.length) - first;
    paragraph.querySelectorAll(SEARCHABLE).forEach((element, i) => {
      if (i < count) elementOf.set(first + i, element);
    });
  });
  const marks = new Map<number, DrawnMark>();
  if (elementOf.size === 0) return marks;
  matches.forEach((match, index) => {
    const shown: number[] = [];
    for (let i = match.first; i <= match.last; i += 1) if (elementOf.has(i)) shown.push(i);
    if (shown.length === 0) return;
    const from = shown[0];
    const to = shown[shown.length - 1];
    const start = pointAt(elementOf.get(from)!, from === match.first ? match.startOffset : 0);
    const end = pointAt(elementOf.get(to)!, to === match.last ? match.endOffset : text.texts[to].length);
    if (!start || !end) return;
    try {
      const range = editor.ownerDocument.createRange();
      range.setStart(start[0], start[1]);
      range.setEnd(end[0], end[1]);
      marks.set(index, { elements: shown.map((i) => elementOf.get(i)!), range, fromStart: from === match.first });
    } catch {
      // Offsets that cannot be placed leave the match unmarked.
    }
  });
  return marks;
}

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

type HighlightMaker = new (...ranges: Range[]) => { priority: number };

function nativeHighlights(): { registry: HighlightRegistry; Highlight: HighlightMaker } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const Highlight = (globalThis as { Highlight?: HighlightMaker }).Highlight;
  return css?.highlights && Highlight ? { registry: css.highlights, Highlight } : null;
}

/** Shows the matches with the current one set apart; the returned function takes the marks away. */
export function showSearchHighlights(editor: HTMLElement, matches: readonly Marked[], current: Marked | undefined): () => void {
  const native = nativeHighlights();
  if (native) {
    const all = new native.Highlight(...matches.map((m) => m.range));
    native.registry.set('transcript-search', all);
    if (current) {
      const active = new native.Highlight(current.range);
      active.priority = 1;
      native.registry.set('transcript-search-current', active);
    }
    editor.setAttribute('data-search-native', '');
    return () => {
      native.registry.delete('transcript-search');
      native.registry.delete('transcript-search-current');
      editor.removeAttribute('data-search-native');
    };
  }
  for (const match of matches) for (const element of match.elements) element.setAttribute('data-search-match', '');
  for (const element of current?.elements ?? []) element.setAttribute('data-search-current', '');
  return () => {
    for (const match of matches) {
      for (const element of match.elements) {
        element.removeAttribute('data-search-match');
        element.removeAttribute('data-search-current');
      }
    }
  };
}
