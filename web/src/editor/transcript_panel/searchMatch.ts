// Finding a typed phrase in the transcript as it is drawn: the texts of the searchable elements
// joined with single spaces, the query's words matched literally with any run of blanks between them.
// The texts come from the paragraphs the editor draws from, not from the drawing, so that a long
// transcript, which draws only the paragraphs near its view, is searched whole.

import type { ParagraphLayout } from '../transcript/paragraphs';

export interface TextMatch {
  /** Character offset in the joined text. */
  start: number;
  /** The first and last element the match touches. */
  first: number;
  last: number;
  /** Offsets inside the first and the last element. */
  startOffset: number;
  endOffset: number;
}

const escapeLiteral = (part: string) => part.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');

/** The pattern of a query, or null for a blank one. */
export function searchPattern(query: string): RegExp | null {
  const parts = query.trim().split(/\s+/u).filter((p) => p !== '');
  if (parts.length === 0) return null;
  return new RegExp(parts.map(escapeLiteral).join('\\s+'), 'giu');
}

export function findTextMatches(texts: readonly string[], query: string): TextMatch[] {
  const pattern = searchPattern(query);
  if (!pattern) return [];
  const starts: number[] = [];
  let offset = 0;
  for (const text of texts) {
    starts.push(offset);
    offset += text.length + 1;
  }
  const joined = texts.join(' ');
  const elementAt = (position: number) => {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= position) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  const matches: TextMatch[] = [];
  for (const hit of joined.matchAll(pattern)) {
    const start = hit.index;
    const end = start + hit[0].length;
    const first = elementAt(start);
    // The last element whose text begins before the match's end.
    const last = elementAt(end - 1);
    const startOffset = start - starts[first];
    const endOffset = Math.min(texts[last].length, end - starts[last]);
    if (startOffset >= texts[first].length) continue;
    matches.push({ start, first, last, startOffset, endOffset });
  }
  return matches;
}

/** The next active match, wrapping at both ends. */
export const stepMatch = (index: number, direction: -1 | 1, count: number) =>
  count === 0 ? 0 : (index + direction + count) % count;

/** The texts a paragraph draws as searchable elements, in order: its words with text and its removed runs. */
export interface SearchableText {
  texts: string[];
  /** The paragraph each text is drawn in. */
  paragraphOf: number[];
  /** Where each paragraph's texts begin in `texts`, by the paragraph's index. */
  firstText: number[];
  /** The index of a paragraph of the layout searched. */
  indexOf: ReadonlyMap<ParagraphLayout, number>;
}

/**
 * What the paragraphs draw for the find bar to search, element for element as DocParagraph draws
 * it: a removed run before the word it is keyed on, the run kept after the last word where the
 * paragraph shows it, and no element for a word without text.
 */
export function searchableText(paragraphs: readonly ParagraphLayout[], words: readonly { text: string; hidden?: boolean }[]): SearchableText {
  const texts: string[] = [];
  const paragraphOf: number[] = [];
  const firstText: number[] = [];
  const indexOf = new Map<ParagraphLayout, number>();
  paragraphs.forEach((p, k) => {
    firstText.push(texts.length);
    indexOf.set(p, k);
    const add = (text: string) => {
      texts.push(text);
      paragraphOf.push(k);
    };
    const run = (key: number) => {
      const part = p.removedWords.get(key);
      if (part) add(part.parts.join(' '));
    };
    for (let i = p.wordStart; i < p.wordEnd; i += 1) {
      run(i);
      if (words[i].hidden !== true) add(words[i].text);
    }
    if (p.removedAtEnd || k === paragraphs.length - 1) run(p.wordEnd);
  });
  return { texts, paragraphOf, firstText, indexOf };
}
