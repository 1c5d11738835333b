// Where a voiceover lands: the free audio track the timeline would give a take at its placement,
// and the clips of finished takes, each cut to where playback stopped when the timeline played, with
// a clip for every track of a take that keeps the microphone and the computer's sound apart.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { normalizeTracks, soundTrackOf, type TrackState } from '../../project/model/tracks';
import { withStreamClips } from '../../media/streamClips';
import { clampVoiceoverDuration, makeVoiceoverClip } from './audioRecordingTarget';

export const LIVE_PREVIEW_ID = 'live-recording-preview';

export interface TimelineClips {
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
}

/** The audio track on which a take of `length` seconds at `placement` would land among the clips. */
export function previewLane(state: TimelineClips, placement: number, length: number): number {
  const preview = makeVoiceoverClip({ takenIds: [], sourceId: LIVE_PREVIEW_ID, duration: Math.max(1 / 30, length), atSec: placement });
  if (!('clip' in preview)) return 0;
  const clip = { ...preview.clip, id: LIVE_PREVIEW_ID };
  const placed = normalizeTracks({ clips: [...state.clips], lifted: [...state.lifted, clip], headGapSec: state.headGapSec });
  const landed = placed.lifted.find((c) => c.id === LIVE_PREVIEW_ID);
  return landed ? soundTrackOf(landed) : 0;
}

export interface FinishedTake {
  sourceId: string | undefined;
  /** The source's duration in seconds. */
  duration: number;
  placement: number;
  stop?: number;
  /** Seconds of the file recorded before the playing timeline reached the placement. */
  lead?: number;
}

/** The clips of the finished takes with fresh ids, and the reasons of those that could not be made. */
export function voiceoverClips(takes: readonly FinishedTake[], takenIds: Iterable<string>): { clips: LiftedClip[]; reasons: string[] } {
  const taken = [...takenIds];
  const clips: LiftedClip[] = [];
  const reasons: string[] = [];
  for (const take of takes) {
    // A lead longer than the file would leave nothing to place; such a reading is not trusted.
    const lead = take.lead !== undefined && take.lead < take.duration ? take.lead : 0;
    const made = makeVoiceoverClip({
      takenIds: taken,
      sourceId: take.sourceId,
      duration: clampVoiceoverDuration(take.duration - lead, take.placement, take.stop),
      atSec: take.placement,
      lead,
    });
    if ('reason' in made) reasons.push(made.reason);
    else {
      taken.push(made.clip.id);
      clips.push(made.clip);
    }
  }
  return { clips, reasons };
}

/**
 * The timeline with the takes' clips added. A take recorded with the microphone and the computer's
 * sound on separate tracks gets a clip for each further track beside its own, as any file with
 * several sound streams does when placed; `ids` are the new clips, the takes' own first.
 */
export function withVoiceoverClips(state: TimelineClips, clips: readonly LiftedClip[], sources: readonly ProjectSource[]): { state: TrackState; ids: string[] } {
  const placed: TrackState = { clips: [...state.clips], lifted: [...state.lifted, ...clips], headGapSec: state.headGapSec };
  const split = withStreamClips(placed, clips.map((c) => c.id), sources);
  const before = new Set(placed.lifted.map((c) => c.id));
  return { state: split, ids: [...clips.map((c) => c.id), ...split.lifted.filter((c) => !before.has(c.id)).map((c) => c.id)] };
}
