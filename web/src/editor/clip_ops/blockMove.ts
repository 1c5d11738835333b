// Dragging a run of storyline clips to a new start time: the block stays in its place and shifts in
// the room around it, lands in an empty stretch between other clips, or is inserted at a cut and
// pushes the later clips back, whichever lies nearest the wanted time. Junctions inside a link group
// are never used. New media files dropped at a time are added and then moved the same way.

import { timelineDuration } from './clipFields';
import type { ProjectClip } from '../../project/model/clips';
import { NOTHING_TO_MOVE, type StorylineInsertion } from '../../project/model/storyline';
import { MISSING_CLIP } from '../../project/model/tracks';
import { isFiniteNumber } from '../../project/model/values';
import { gapAfter, gapSeconds, LONGEST_GAP, storylineStarts, withGapAfter } from './gaps';
import { addMediaClips, type MediaFacts } from './media';

export const UNGROUP_TO_DRAG = 'Ungroup the clips to drag them separately.';
export const FILES_NOT_ADDED = 'Those files cannot be added to the timeline.';

/** A gap a move would leave below this closes. */
export const SMALLEST_MOVE_GAP = 0.002;
const TOLERANCE = 0.000001;

/** A time the block may snap to with its start or its end; one with a clip id moves with it. */
export interface SnapTarget {
  at: number;
  clipId?: string;
}

export interface MoveResult extends StorylineInsertion {
  reason?: string;
}

interface Placement {
  kind: 'home' | 'open' | 'slot';
  at: number;
  snapped: boolean;
  junction?: number;
  regionStart?: number;
  regionEnd?: number;
}

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));

const moveGap = (seconds: number) =>
  Number.isFinite(seconds) && seconds >= SMALLEST_MOVE_GAP ? Math.min(seconds, LONGEST_GAP) : 0;

const groupOf = (clip: ProjectClip) =>
  typeof clip.linkGroupId === 'string' && clip.linkGroupId !== '' ? clip.linkGroupId : undefined;

/**
 * The wanted start held within [low, high], snapped to an edge near it or, nearer still, to a
 * target (a block start that puts the block's start or end on a snap target). Edges win ties.
 */
function snapWithin(
  w: number,
  low: number,
  high: number,
  edges: readonly number[],
  targets: readonly number[],
  tolerance: number,
): { at: number; snapped: boolean } {
  const held = clamp(w, low, high);
  let at = held;
  let snapped = false;
  let reach = tolerance;
  let best = Infinity;
  for (const edge of edges) {
    const distance = Math.abs(edge - held);
    if (edge >= low && edge <= high && distance <= reach) {
      at = edge;
      reach = distance;
      best = distance;
      snapped = tolerance > 0;
    }
  }
  for (const target of targets) {
    if (target < low - TOLERANCE || target > high + TOLERANCE) continue;
    const distance = Math.abs(target - w);
    if (distance <= tolerance && distance < best - TOLERANCE) {
      at = clamp(target, low, high);
      best = distance;
      snapped = true;
    }
  }
  return { at, snapped };
}

function refusal(clips: readonly ProjectClip[], headGap: number, reason: string): MoveResult {
  return {
    clips: [...clips],
    headGap,
    movedIds: [],
    insertIndex: -1,
    gapBefore: 0,
    gapAfter: 0,
    snapped: false,
    reason,
  };
}

/**
 * Moves the unbroken run of the given clips so that it starts as near the wanted time as it may. It
 * lands between two clips of one group only when that group is `openGroup`, open for editing.
 */
export function moveClipBlock(
  clips: readonly ProjectClip[],
  headGapSec: number,
  ids: readonly string[],
  wanted: number,
  snapTolerance = 0,
  snapTargets: readonly SnapTarget[] = [],
  noGaps = false,
  openGroup?: string,
): MoveResult {
  const head = gapSeconds(headGapSec);
  if (ids.length === 0) return refusal(clips, head, NOTHING_TO_MOVE);
  const chosen = new Set(ids);
  const positions = clips.flatMap((c, i) => (chosen.has(c.id) ? [i] : []));
  if (positions.length !== chosen.size) return refusal(clips, head, MISSING_CLIP);
  const first = positions[0];
  const last = positions[positions.length - 1];
  if (last - first + 1 !== positions.length) return refusal(clips, head, UNGROUP_TO_DRAG);

  // The storyline as it is, and the rest once the block is out (its trailing gap stays behind).
  const old = storylineStarts(clips, head);
  const endOf = (i: number) => old.starts[i] + timelineDuration(clips[i]);
  const blockStart = old.starts[first];
  const blockLength = endOf(last) - blockStart;
  const trailing = gapAfter(clips[last]);
  const block = clips.slice(first, last + 1);
  const rest = [...clips.slice(0, first), ...clips.slice(last + 1)];
  let restHead = head;
  if (first > 0)
    rest[first - 1] = withGapAfter(rest[first - 1], gapAfter(rest[first - 1]) + trailing);
  else restHead = Math.min(LONGEST_GAP, head + trailing);
  const moved = storylineStarts(rest, restHead);
  const restEnd = (e: number) => moved.starts[e] + timelineDuration(rest[e]);
  const count = rest.length;
  const blocked = (e: number) =>
    e > 0 &&
    e < count &&
    groupOf(rest[e - 1]) !== undefined &&
    groupOf(rest[e - 1]) !== openGroup &&
    groupOf(rest[e - 1]) === groupOf(rest[e]);

  // Snap targets as block starts, in the storyline's frame and in the rest's.
  const snapping = Number.isFinite(snapTolerance) && snapTolerance > 0 ? snapTolerance : 0;
  const usable =
    snapping > 0
      ? snapTargets.filter((t) => isFiniteNumber(t.at) && !(t.clipId && chosen.has(t.clipId)))
      : [];
  const restIndex = new Map(rest.map((c, i) => [c.id, i]));
  const oldIndex = new Map(clips.map((c, i) => [c.id, i]));
  const shiftOf = (t: SnapTarget) => {
    const r = t.clipId === undefined ? undefined : restIndex.get(t.clipId);
    const o = t.clipId === undefined ? undefined : oldIndex.get(t.clipId);
    return r === undefined || o === undefined ? 0 : moved.starts[r] - old.starts[o];
  };
  const homeTargets = usable.flatMap((t) => [t.at, t.at - blockLength]);
  const restTargets = usable.flatMap((t) => [t.at + shiftOf(t), t.at + shiftOf(t) - blockLength]);

  const low = first > 0 ? endOf(first - 1) : 0;
  const high =
    last < clips.length - 1 ? Math.max(low, old.starts[last + 1] - blockLength) : Infinity;

  let choice: Placement;
  if (!Number.isFinite(wanted)) {
    choice =
      count === 0 || last === clips.length - 1
        ? { kind: 'home', at: blockStart, snapped: false }
        : {
            kind: 'open',
            at: restEnd(count - 1),
            snapped: false,
            junction: count,
            regionStart: restEnd(count - 1),
            regionEnd: Infinity,
          };
  } else {
    const w = Math.max(0, wanted);
    const home = snapWithin(w, low, high, [low, high, blockStart], homeTargets, snapping);
    choice = { kind: 'home', ...home };
    const consider = (candidate: Placement) => {
      if (Math.abs(candidate.at - w) < Math.abs(choice.at - w) - TOLERANCE) choice = candidate;
    };
    for (let e = 0; e <= count; e += 1) {
      if (e === first || blocked(e)) continue;
      const regionStart = e === 0 ? 0 : restEnd(e - 1);
      const regionEnd = e === count ? Infinity : moved.starts[e];
      if (regionEnd - regionStart < blockLength - TOLERANCE) continue;
      const latest = Math.max(regionStart, regionEnd - blockLength);
      const open = snapWithin(w, regionStart, latest, [regionStart, latest], restTargets, snapping);
      consider({ kind: 'open', ...open, junction: e, regionStart, regionEnd });
    }
    for (let e = 0; e < count; e += 1) {
      if (e === first || blocked(e)) continue;
      consider({ kind: 'slot', at: moved.starts[e], snapped: false, junction: e });
    }
  }

  // Put the choice into effect.
  let result: ProjectClip[];
  let newHead: number;
  let insertIndex: number;
  let gapBefore = 0;
  let gapAfterBlock = 0;
  if (choice.kind === 'home') {
    result = [...clips];
    newHead = head;
    insertIndex = first;
    gapBefore = noGaps ? 0 : moveGap(choice.at - low);
    const end = choice.at + blockLength;
    gapAfterBlock = noGaps
      ? 0
      : moveGap(
          last < clips.length - 1
            ? old.starts[last + 1] - end
            : Math.min(trailing, old.total - end),
        );
  } else {
    const e = choice.junction as number;
    result = [...rest.slice(0, e), ...block, ...rest.slice(e)];
    newHead = restHead;
    insertIndex = e;
    if (choice.kind === 'open') {
      const end = choice.at + blockLength;
      const regionStart = choice.regionStart as number;
      gapBefore = noGaps ? 0 : moveGap(choice.at - regionStart);
      gapAfterBlock = noGaps
        ? 0
        : moveGap(e < count ? (choice.regionEnd as number) - end : moved.total - end);
    } else {
      gapBefore = e === 0 ? restHead : gapAfter(rest[e - 1]);
    }
  }
  if (choice.kind !== 'slot') {
    if (insertIndex === 0) newHead = gapBefore;
    else result[insertIndex - 1] = withGapAfter(result[insertIndex - 1], gapBefore);
  }
  const blockEnd = insertIndex + block.length - 1;
  result[blockEnd] = withGapAfter(result[blockEnd], gapAfterBlock);
  // The timeline keeps no gap at its end when the block left the end.
  const tail = result.length - 1;
  if (last === clips.length - 1 && !chosen.has(result[tail].id))
    result[tail] = withGapAfter(result[tail], 0);
  return {
    clips: result,
    headGap: Math.min(LONGEST_GAP, newHead),
    movedIds: block.map((c) => c.id),
    insertIndex,
    gapBefore,
    gapAfter: gapAfterBlock,
    snapped: choice.snapped,
  };
}

/** Adds media files at the end of the storyline and moves them as one block to the wanted time. */
export function dropMediaAt(
  clips: readonly ProjectClip[],
  headGapSec: number,
  medias: readonly MediaFacts[],
  wanted: number,
  snapTolerance = 0,
  snapTargets: readonly SnapTarget[] = [],
  reserved: Iterable<string> = [],
  noGaps = false,
): MoveResult & { newIds: string[]; skipped: number } {
  const added = addMediaClips(clips, medias, undefined, reserved);
  if (added.newIds.length === 0) {
    const refused = refusal(clips, gapSeconds(headGapSec), FILES_NOT_ADDED);
    return { ...refused, newIds: [], skipped: added.skipped };
  }
  const move = moveClipBlock(
    added.clips,
    headGapSec,
    added.newIds,
    wanted,
    snapTolerance,
    snapTargets,
    noGaps,
  );
  return { ...move, newIds: added.newIds, skipped: added.skipped };
}

/**
 * The head gap and wanted start of a drag: holding a clip at the start of the timeline (the dwell)
 * opens room before the first clip, unless the timeline is magnetic.
 */
export function headRoomForMove(
  headGapSec: number,
  wanted: number,
  dwell: { head?: number },
  magnetic: boolean,
): { headGap: number; targetSec: number } {
  if (!Number.isFinite(wanted)) return { headGap: headGapSec, targetSec: wanted };
  if (magnetic) return { headGap: headGapSec, targetSec: Math.max(0, wanted) };
  const extra =
    isFiniteNumber(dwell.head) && dwell.head > 0 && dwell.head <= LONGEST_GAP ? dwell.head : 0;
  return { headGap: headGapSec + extra, targetSec: Math.max(0, wanted + extra) };
}
