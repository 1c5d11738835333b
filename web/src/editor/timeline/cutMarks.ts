// The cut marks of storyline cards: where the transcript's cut words still play on the timeline,
// as runs of consecutive cut words in timeline seconds, and the part of them each storyline clip
// holds. Runs are kept sorted by start, so a clip finds its runs by a binary search.

import type { CardMark } from './ClipCard';

export interface CutRange {
  start: number;
  end: number;
}

/** Runs of consecutive cut words (mask false) from the first one's start to the last one's end. */
export function cutRanges(words: readonly { start: number; end: number }[], mask: readonly boolean[]): CutRange[] {
  const runs: CutRange[] = [];
  let open: CutRange | null = null;
  words.forEach((word, i) => {
    if (mask[i] !== false) {
      open = null;
      return;
    }
    if (open) open.end = Math.max(open.end, word.end);
    else {
      open = { start: word.start, end: word.end };
      runs.push(open);
    }
  });
  return runs.filter((r) => r.end > r.start).sort((a, b) => a.start - b.start);
}

/** The index of the first run that could reach past `time`: runs before it end at or before it. */
function firstReaching(runs: readonly CutRange[], time: number, reach: number): number {
  let low = 0;
  let high = runs.length;
  // Runs are sorted by start; none is longer than `reach`, so a run starting before time − reach ends before time.
  while (low < high) {
    const mid = (low + high) >> 1;
    if (runs[mid]!.start < time - reach) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** Each storyline clip's cut marks: the parts of the runs that overlap it. */
export function storylineCutMarks(runs: readonly CutRange[], clips: readonly { clipId: string; start: number; end: number; lifted: boolean }[]): Map<string, CardMark[]> {
  const out = new Map<string, CardMark[]>();
  if (runs.length === 0) return out;
  const reach = Math.max(...runs.map((r) => r.end - r.start));
  for (const clip of clips) {
    if (clip.lifted) continue;
    const marks: CardMark[] = [];
    for (let i = firstReaching(runs, clip.start, reach); i < runs.length && runs[i]!.start < clip.end; i += 1) {
      const run = runs[i]!;
      if (run.end > clip.start) marks.push({ kind: 'cut', start: Math.max(run.start, clip.start), end: Math.min(run.end, clip.end) });
    }
    if (marks.length > 0) out.set(clip.clipId, marks);
  }
  return out;
}
