// Finding a typed phrase in the transcript as it is drawn: the texts of the searchable elements
// joined with single spaces, the query's words matched literally with any run of blanks between them.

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
