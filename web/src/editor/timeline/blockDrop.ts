// Where an effect or a text carried onto the timeline starts: a block of its length placed at the
// time under the pointer, its start or end snapping to the nearest clip edge or the playhead. A
// length that follows the start (a zoom continues from the zoom before it) can move the end off the
// target it snapped to; the block then snaps by its start alone.

const MEETS_SEC = 1e-4;

export interface BlockPlace {
  start: number;
  length: number;
  /** The targets the placed block's start or end meets. */
  guides: number[];
}

function nearest(targets: readonly number[], at: number, tolerance: number): number | null {
  let best: number | null = null;
  for (const target of targets) {
    const distance = Math.abs(target - at);
    if (distance <= tolerance && (best === null || distance < Math.abs(best - at))) best = target;
  }
  return best;
}

const guidesOf = (targets: readonly number[], start: number, length: number) =>
  [...new Set(targets.filter((t) => Math.abs(t - start) <= MEETS_SEC || Math.abs(t - (start + length)) <= MEETS_SEC))];

/** The block of `lengthAt(start)` wanted at `wanted`, snapped within `tolerance` to `targets`. */
export function placeDroppedBlock(wanted: number, lengthAt: (start: number) => number, targets: readonly number[], tolerance: number): BlockPlace {
  const from = Math.max(0, wanted);
  const length = lengthAt(from);
  // The start's and the end's nearest targets; the nearer wins, the start on a tie.
  const byStart = nearest(targets, from, tolerance);
  const byEnd = nearest(targets, from + length, tolerance);
  let start = from;
  if (byStart !== null && (byEnd === null || Math.abs(byStart - from) <= Math.abs(byEnd - (from + length)))) start = byStart;
  else if (byEnd !== null) start = Math.max(0, byEnd - length);
  let placed = { start, length: lengthAt(start) };
  if (start !== from && guidesOf(targets, placed.start, placed.length).length === 0) {
    const again = byStart ?? from;
    placed = { start: again, length: lengthAt(again) };
  }
  return { ...placed, guides: guidesOf(targets, placed.start, placed.length) };
}
