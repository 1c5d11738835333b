// The cut marks of storyline cards: where the transcript's cut words still lie in a clip on the
// timeline, as runs of consecutive cut words in timeline seconds, and the stretch of each storyline
// clip that is skipped around them. Runs are kept sorted by start, so a stretch finds its runs by a
// binary search.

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

/** A stretch of a clip that plays, in the timeline's seconds (the document time it keeps cut words in). */
export interface PlayedPiece {
  clipId: string;
  docIn: number;
  docOut: number;
}

/** Skipped stretches shorter than this are the rounding of the pieces' ends, not skips. */
const NEGLIGIBLE_SEC = 1e-6;

/**
 * Each storyline clip's cut marks: the stretches of the clip that do not play and hold part of a
 * run. A cut word leaves out the pause after it up to the next kept word's lead-in too, so a mark
 * spans what the preview and the export skip, not only the word.
 */
export function storylineCutMarks(
  runs: readonly CutRange[],
  clips: readonly { clipId: string; start: number; end: number; lifted: boolean }[],
  pieces: readonly PlayedPiece[],
): Map<string, CardMark[]> {
  const out = new Map<string, CardMark[]>();
  if (runs.length === 0) return out;
  const reach = Math.max(...runs.map((r) => r.end - r.start));
  const holdsRun = (start: number, end: number) => {
    for (let i = firstReaching(runs, start, reach); i < runs.length && runs[i]!.start < end; i += 1) {
      if (runs[i]!.end > start) return true;
    }
    return false;
  };
  const played = new Map<string, PlayedPiece[]>();
  for (const piece of pieces) {
    const list = played.get(piece.clipId) ?? [];
    list.push(piece);
    played.set(piece.clipId, list);
  }
  for (const clip of clips) {
    if (clip.lifted) continue;
    const marks: CardMark[] = [];
    const skipped = (start: number, end: number) => {
      if (end - start > NEGLIGIBLE_SEC && holdsRun(start, end)) marks.push({ kind: 'cut', start, end });
    };
    let from = clip.start;
    for (const piece of [...(played.get(clip.clipId) ?? [])].sort((a, b) => a.docIn - b.docIn)) {
      skipped(from, Math.min(piece.docIn, clip.end));
      from = Math.max(from, piece.docOut);
    }
    skipped(from, clip.end);
    if (marks.length > 0) out.set(clip.clipId, marks);
  }
  return out;
}
