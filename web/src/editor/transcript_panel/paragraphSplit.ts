// Each drawn paragraph is handed only its own words and kept flags (see DocParagraph's props). They
// are cut out for the drawn paragraphs alone, not for every paragraph of a long transcript at each
// edit, and a paragraph whose words and flags are those it was handed last time gets the very same
// arrays again, so telling that it draws the same ends at once.

import { useMemo, useRef } from 'react';
import type { ParagraphLayout } from '../transcript/paragraphs';

export interface OwnWords<W> {
  words: readonly W[];
  mask: readonly boolean[];
}

function stillOwn<W>(own: OwnWords<W>, p: ParagraphLayout, words: readonly W[], mask: readonly boolean[]): boolean {
  const count = p.wordEnd - p.wordStart;
  if (own.words.length !== count) return false;
  for (let k = 0; k < count; k += 1) {
    if (own.words[k] !== words[p.wordStart + k] || own.mask[k] !== mask[p.wordStart + k]) return false;
  }
  return true;
}

/** The own words of each drawn paragraph, by its key; a paragraph not drawn has none. */
export function useParagraphSplit<W>(
  words: readonly W[],
  mask: readonly boolean[],
  drawn: readonly ParagraphLayout[],
): ReadonlyMap<string, OwnWords<W>> {
  const last = useRef<ReadonlyMap<string, OwnWords<W>>>(new Map());
  return useMemo(() => {
    const next = new Map<string, OwnWords<W>>();
    for (const p of drawn) {
      const was = last.current.get(p.key);
      next.set(
        p.key,
        was && stillOwn(was, p, words, mask) ? was : { words: words.slice(p.wordStart, p.wordEnd), mask: mask.slice(p.wordStart, p.wordEnd) },
      );
    }
    // Only what is drawn now is kept: a paragraph scrolled away holds on to no words.
    last.current = next;
    return next;
  }, [words, mask, drawn]);
}
