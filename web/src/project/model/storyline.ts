// Storyline edits the editor and the track operations share: inserting clips into the storyline at a
// document time (`insertIntoStoryline`: snapping to clip edges, magnetic timelines without gaps, link
// groups kept whole) and cutting a clip to a source range under a new id (`sliceClip`).

import { timelineLength } from './clipLook';
import type { ProjectClip } from './clips';
import { buildSegments, decodeMask, encodeMask, type LegacyTranscript } from './transcript';

export interface InsertOptions {
  /** Seconds within which a time snaps to a clip edge. */
  snapTolerance?: number;
  /** A magnetic storyline keeps no gaps: clips close up on each other. */
  magnetic?: boolean;
}

export interface StorylineInsertion {
  clips: ProjectClip[];
  headGap: number;
  movedIds: string[];
  insertIndex: number;
  gapBefore: number;
  gapAfter: number;
  snapped: boolean;
}

export const NOTHING_TO_MOVE = 'Nothing to move.';
const MAX_GAP = 3600;

const gapOf = (clip: ProjectClip) => (clip.gapAfterSec as number | undefined) ?? 0;

function withGap(clip: ProjectClip, gap: number): ProjectClip {
  const copy = { ...clip };
  if (gap > 1e-9) copy.gapAfterSec = Math.min(MAX_GAP, gap);
  else delete copy.gapAfterSec;
  return copy;
}

/** Indexes before which an insertion may go: not between two clips of one link group. */
function boundaries(clips: readonly ProjectClip[]): number[] {
  const result: number[] = [];
  for (let i = 0; i <= clips.length; i += 1) {
    const before = clips[i - 1]?.linkGroupId;
    const after = clips[i]?.linkGroupId;
    if (i === 0 || i === clips.length || !before || before !== after) result.push(i);
  }
  return result;
}

/**
 * Inserts clips into the storyline at document time `at`. Inside a clip the insertion goes to its
 * nearer edge; in a gap (unless magnetic) the clips land at `at` and use up the gap's room.
 */
export function insertIntoStoryline(
  clips: readonly ProjectClip[],
  headGap: number,
  inserted: readonly ProjectClip[],
  at: number,
  options: InsertOptions = {},
): StorylineInsertion | { reason: string } {
  if (inserted.length === 0) return { reason: NOTHING_TO_MOVE };
  const insertedIds = new Set(inserted.map((c) => c.id));
  const rest = clips.filter((c) => !insertedIds.has(c.id));
  const time = Number.isFinite(at) ? Math.max(0, at) : 0;
  const tolerance = options.snapTolerance ?? 0;
  const magnetic = options.magnetic === true;
  // Document edges of the remaining clips: start and end of each, and where its gap ends.
  const starts: number[] = [];
  let position = magnetic ? 0 : headGap;
  for (const clip of rest) {
    starts.push(position);
    position += timelineLength(clip) + (magnetic ? 0 : gapOf(clip));
  }
  const endOf = (i: number) => starts[i] + timelineLength(rest[i]);
  const allowed = boundaries(rest);
  const edgeTime = (index: number) =>
    index < rest.length ? starts[index] : rest.length > 0 ? endOf(rest.length - 1) : position;
  // The edge nearest to the time, and whether the time lies in open room (a gap or past the end).
  let index = allowed[0];
  for (const candidate of allowed)
    if (Math.abs(edgeTime(candidate) - time) < Math.abs(edgeTime(index) - time)) index = candidate;
  let inRoom = false;
  let roomIndex = -1;
  if (!magnetic) {
    if (rest.length === 0 || time < (starts[0] ?? 0)) {
      inRoom = true;
      roomIndex = 0;
    } else {
      for (let i = 0; i < rest.length; i += 1) {
        const end = endOf(i);
        const next = i + 1 < rest.length ? starts[i + 1] : Infinity;
        if (time >= end && time < next && allowed.includes(i + 1)) {
          inRoom = true;
          roomIndex = i + 1;
        }
      }
    }
  }
  let snapped = false;
  if (inRoom && tolerance > 0) {
    const near = allowed.find((i) => Math.abs(edgeTime(i) - time) <= tolerance);
    if (near !== undefined) {
      inRoom = false;
      index = near;
      snapped = edgeTime(near) !== time;
    }
  }
  if (inRoom) index = roomIndex;
  else if (!snapped) snapped = edgeTime(index) !== time;
  const length = inserted.reduce(
    (sum, c) => sum + timelineLength(c) + (magnetic ? 0 : gapOf(c)),
    0,
  );
  const result = rest.map((c) => (magnetic ? withGap(c, 0) : { ...c }));
  let newHead = magnetic ? 0 : headGap;
  let gapBefore = 0;
  let gapAfter = 0;
  const copies = inserted.map((c) => (magnetic ? withGap(c, 0) : { ...c }));
  if (inRoom) {
    const roomStart = index === 0 ? 0 : endOf(index - 1);
    const room = index === 0 ? (rest.length > 0 ? starts[0] : Infinity) : gapOf(rest[index - 1]);
    gapBefore = time - roomStart;
    const left = room === Infinity ? 0 : Math.max(0, room - gapBefore - length);
    gapAfter = index < rest.length ? left : 0;
    if (index === 0) newHead = gapBefore;
    else result[index - 1] = withGap(result[index - 1], gapBefore);
    const last = copies.length - 1;
    copies[last] = withGap(copies[last], gapOf(copies[last]) + gapAfter);
  } else if (!magnetic && index > 0) {
    // At a clip's edge the gap after the clip before moves behind the inserted clips.
    const before = result[index - 1];
    const gap = gapOf(before);
    result[index - 1] = withGap(before, 0);
    const last = copies.length - 1;
    copies[last] = withGap(copies[last], gapOf(copies[last]) + gap);
    gapAfter = gap;
  }
  result.splice(index, 0, ...copies);
  return {
    clips: result,
    headGap: newHead,
    movedIds: inserted.map((c) => c.id),
    insertIndex: index,
    gapBefore,
    gapAfter,
    snapped,
  };
}

/**
 * A clip cut to the source range [from, to] under a new id, keeping the words of the range with their
 * keep flags and trimmed pauses re-indexed; undefined when nothing of the clip is left.
 */
export function sliceClip(
  clip: ProjectClip,
  from: number,
  to: number,
  newId: string,
): ProjectClip | undefined {
  const start = Math.max(clip.in, from);
  const end = Math.min(clip.out, to);
  if (!(end > start)) return undefined;
  const slice: ProjectClip = { ...clip, id: newId, in: start, out: end };
  const legacy = clip.transcript;
  if (!legacy) return slice;
  const flags = decodeMask(clip.mask, legacy.words.length);
  const kept = legacy.words
    .map((word, index) => ({ word, index }))
    .filter(
      ({ word }) => (word.start + word.end) / 2 >= start && (word.start + word.end) / 2 < end,
    );
  const local = new Map(kept.map(({ index }, i) => [index, i]));
  const words = kept.map(({ word }, i) => ({ ...word, i }));
  const transcript: LegacyTranscript = {
    ...legacy,
    duration: end - start,
    words,
    segments: buildSegments(words),
  };
  slice.transcript = transcript;
  const sliceFlags = flags ? kept.map(({ index }) => flags[index]) : [];
  slice.mask = sliceFlags.some((keep) => !keep) ? encodeMask(sliceFlags) : null;
  const firstIndex = kept[0]?.index;
  slice.trimmedGaps = clip.trimmedGaps.flatMap((g) => {
    if (g === -1) return firstIndex === 0 ? [-1] : [];
    if (firstIndex !== undefined && g === firstIndex - 1) return [-1];
    const mapped = local.get(g);
    return mapped === undefined ? [] : [mapped];
  });
  return slice;
}
