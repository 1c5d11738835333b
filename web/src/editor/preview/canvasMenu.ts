// What the canvas menu offers for an item beyond opening and editing it: the framing button's choice
// for a picture, and the track a picture or text moves to when brought forward or sent backward,
// with why such a move cannot be made now.

import { autoFitScale, type Transform } from '../../project/model/clipLook';
import type { LiftedClip } from '../../project/model/clips';
import { liftedEnd, liftedStart, videoTrackOf } from '../../project/model/tracks';

/** Time the clips must share before they count as overlapping. */
const OVERLAP_SLACK = 1e-6;

export type TrackMoveBlock = 'overlap' | 'mainTrack';

export interface TrackMove {
  track: number;
  /** Why the move is shown but cannot be chosen. */
  blocked: TrackMoveBlock | null;
}

/** The next track up or down, stepping over the main track 0. */
export const nextTrack = (track: number, forward: boolean) => {
  const next = track + (forward ? 1 : -1);
  return next === 0 ? next + (forward ? 1 : -1) : next;
};

/**
 * The moves forward and backward of a lifted clip (null: a storyline clip, which only the timeline
 * takes off its track); a text cannot go below the main track, so that move is left out.
 */
export function trackMoves(clip: LiftedClip | null, text: boolean, lifted: readonly LiftedClip[]): { forward: TrackMove | null; backward: TrackMove | null } {
  if (!clip) return { forward: { track: 1, blocked: 'mainTrack' }, backward: { track: -1, blocked: 'mainTrack' } };
  const move = (forward: boolean): TrackMove | null => {
    const track = nextTrack(videoTrackOf(clip), forward);
    if (text && track < 0) return null;
    const start = liftedStart(clip);
    const end = liftedEnd(clip);
    const taken = lifted.some(
      (other) =>
        other.id !== clip.id &&
        other.videoEnabled !== false &&
        videoTrackOf(other) === track &&
        Math.min(end, liftedEnd(other)) - Math.max(start, liftedStart(other)) > OVERLAP_SLACK,
    );
    return { track, blocked: taken ? 'overlap' : null };
  };
  return { forward: move(true), backward: move(false) };
}

export interface FramingChoice {
  fit: 'fit' | 'fill';
  /** The scale that frames the picture so; null when its size is not known. */
  scale: number | null;
}

/**
 * The framing the menu offers a picture: a picture framed as it says ("fill" covering, or any
 * picture away from the fitted pose) is offered the other fit, else its own.
 */
export function framingChoice(fit: 'fit' | 'fill', pose: Transform, picture: { width: number; height: number } | null, frame: { width: number; height: number }): FramingChoice {
  const sized = picture !== null && picture.width > 0 && picture.height > 0 && frame.width > 0 && frame.height > 0;
  const scaleFor = (mode: 'fit' | 'fill') => (sized ? autoFitScale(picture.width, picture.height, frame.width, frame.height, pose.rotation, mode) : null);
  const own = scaleFor(fit);
  const snapped = own === null || (Math.abs(pose.x) < 0.01 && Math.abs(pose.y) < 0.01 && Math.abs(pose.scale - own) <= 0.05);
  const next = (fit === 'fill') === snapped ? 'fit' : 'fill';
  return { fit: next, scale: scaleFor(next) };
}
