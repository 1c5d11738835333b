// Bringing the timeline into form after an edit: lifted clips follow the storyline change and sit
// on their tracks without overlaps, lifted pictures become the storyline once it is empty, and a
// magnetic timeline keeps no empty space. The start changes between two states drive animations.

import {
  liftedStart,
  normalizeTracks,
  reanchorLifted,
  storylineFromLifted,
  storylineStarts,
} from '../../project/model/tracks';
import type { TimelineState } from './detachedAudio';
import { closeAllEmptySpace } from './emptySpace';

export interface TimelineFormOptions {
  /** The magnetic timeline closes every empty stretch. */
  magnetic?: boolean;
}

/** The state after an edit from `before`, in the form the timeline keeps. */
export function normaliseTimeline(
  after: TimelineState,
  before: TimelineState,
  options: TimelineFormOptions = {},
): TimelineState {
  const lifted =
    after.lifted === before.lifted
      ? reanchorLifted(before.clips, before.headGap, after.clips, after.headGap, after.lifted)
          .lifted
      : after.lifted;
  let tracks = normalizeTracks({ clips: after.clips, lifted, headGapSec: after.headGap });
  tracks = storylineFromLifted(tracks) ?? tracks;
  const state = { clips: tracks.clips, headGap: tracks.headGapSec, lifted: tracks.lifted };
  return options.magnetic ? closeAllEmptySpace(state.clips, state.headGap, state.lifted) : state;
}

const MOVED = 0.000001;

function startChanges(
  before: Map<string, number>,
  after: Map<string, number>,
): Record<string, number> {
  const shifts: Record<string, number> = {};
  for (const [id, start] of after) {
    const old = before.get(id);
    if (old !== undefined && Math.abs(start - old) > MOVED) shifts[id] = start - old;
  }
  return shifts;
}

const storylineStartMap = (state: TimelineState) => {
  const starts = storylineStarts(state.clips, state.headGap);
  return new Map(state.clips.map((clip, i) => [clip.id, starts[i]]));
};

const liftedStartMap = (state: TimelineState) =>
  new Map(state.lifted.map((clip) => [clip.id, liftedStart(clip)]));

/** The normalised state and how far each storyline and lifted clip's start moved. */
export function timelineShifts(
  after: TimelineState,
  before: TimelineState,
  options: TimelineFormOptions = {},
): {
  state: TimelineState;
  clipShifts: Record<string, number>;
  liftedShifts: Record<string, number>;
} {
  const state = normaliseTimeline(after, before, options);
  return {
    state,
    clipShifts: startChanges(storylineStartMap(before), storylineStartMap(state)),
    liftedShifts: startChanges(liftedStartMap(before), liftedStartMap(state)),
  };
}
