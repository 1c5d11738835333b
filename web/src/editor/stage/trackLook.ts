// The clips on other tracks at the playhead as the export makes them: a picture's opacity with its
// fades, grade and flips, and the sound mixed apart from the storyline: each lifted clip with its
// sound on, at its level at the source time and its fades. Clips whose picture a track layer shows
// play their sound from that layer; the rest (sound-only clips, clips with their picture off) get
// sound followers of their own. A picture's own entrance and exit, and the transitions between two
// pictures of one track, are fitted as the export fits them.

import { clipRate, timelineLength } from '../../project/model/clipLook';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, videoTrackOf } from '../../project/model/tracks';
import { fadeGainAt, type Fade } from '../render/clipFilters';
import { layerFades, layerSoundFades, liftedEdges, trackTransitions } from '../render/layerGraph';
import { fadesBesideAnimation, motionWindow, pictureMotion, pictureMotionAt, type PictureMotionState } from '../render/pictureAnimation';
import { placedLayers, readsPicture, type RenderLayer } from '../render/resolveStoryline';
import { dynamicsAt, levelAt, pictureLookAt, soundOff, toneAt, type PieceSound } from '../playback/pieceLook';
import { edgeLookAt, transitionOverlayAt, type EdgeLook, type TransitionOverlay, type TransitionSpan } from './transitionState';

/** The source time a lifted clip shows at editor time t. */
export const liftedSourceTime = (clip: LiftedClip, t: number) => clip.in + Math.max(0, t - liftedStart(clip)) * clipRate(clip);

/** A lifted clip's picture look at editor time t. */
export function liftedPictureAt(clip: LiftedClip, t: number) {
  const local = Math.max(0, t - liftedStart(clip));
  const fades = fadesBesideAnimation(clip.animation, layerFades(clip, timelineLength(clip)));
  return pictureLookAt(clip, liftedSourceTime(clip, t), fadeGainAt(fades, 'video', local));
}

/** What a lifted clip's entrance, exit or loop does to its picture at editor time t, or null. */
export function liftedMotionAt(clip: LiftedClip, t: number): PictureMotionState | null {
  const start = liftedStart(clip);
  const length = timelineLength(clip);
  const motion = pictureMotion(clip.animation, motionWindow(start, start + length, layerFades(clip, length)));
  return motion ? pictureMotionAt(motion, t) : null;
}

/** What a lifted clip's own entrance or exit does to its picture at editor time t, or null. */
export function liftedEdgeAt(clip: LiftedClip, t: number): EdgeLook | null {
  const start = liftedStart(clip);
  const length = timelineLength(clip);
  return edgeLookAt(liftedEdges({ clip, track: videoTrackOf(clip), timelineIn: start, timelineOut: start + length }, layerFades(clip, length)), t);
}

/** A lifted clip's sound at editor time t. */
export function liftedSoundAt(clip: LiftedClip, t: number, fades: readonly Fade[] = layerSoundFades(clip, timelineLength(clip))): PieceSound {
  const local = Math.max(0, t - liftedStart(clip));
  const s = clip.in + local * clipRate(clip);
  const base = levelAt(clip, s);
  return { clipId: clip.id, muted: soundOff(clip), tone: toneAt(clip, s), dynamics: dynamicsAt(clip, s), base, percent: base * fadeGainAt(fades, 'audio', local) };
}

export interface SoundPiece {
  clip: LiftedClip;
  sourceTime: number;
  sound: PieceSound;
}

/** The separate sound (`separateSounds`) at t that no shown track picture (by clip id) already plays. */
export function soundPiecesAt(separate: readonly RenderLayer[], pictured: ReadonlySet<string>, t: number): SoundPiece[] {
  return separate
    .filter(({ clip }) => !pictured.has(clip.id) && t >= liftedStart(clip) && t < liftedStart(clip) + timelineLength(clip))
    .map(({ clip, soundFades }) => ({ clip, sourceTime: clip.in + (t - liftedStart(clip)) * clipRate(clip), sound: liftedSoundAt(clip, t, soundFades) }));
}

/** A picture of a track that a transition joins to the next one on that track. */
export interface TrackSpan extends TransitionSpan {
  clip: LiftedClip;
  track: number;
  image: boolean;
}

/** The pictures of each track that take part in a transition there, by track, in time order. */
export function trackTransitionSpans(lifted: readonly LiftedClip[], sources: ReadonlyMap<string, ProjectSource>): TrackSpan[][] {
  const layers = placedLayers(lifted).filter(readsPicture);
  return [...trackTransitions(layers)].map(([track, fitted]) =>
    layers
      .filter((layer) => layer.track === track && sources.has(layer.clip.sourceId))
      .map((layer) => {
        const transitionOut = fitted.find((t) => t.fromClipId === layer.clip.id);
        return {
          clip: layer.clip,
          track,
          image: sources.get(layer.clip.sourceId)?.info.isImage === true,
          clipId: layer.clip.id,
          sourceIn: layer.clip.in,
          sourceOut: layer.clip.out,
          timelineIn: layer.timelineIn,
          timelineOut: layer.timelineOut,
          ...(transitionOut ? { transitionOut } : {}),
        };
      }),
  );
}

export interface TrackTransition {
  track: number;
  overlay: TransitionOverlay<TrackSpan>;
}

/** The transitions between pictures of one track that run (or are being made ready) at editor time t. */
export function trackTransitionsAt(spans: readonly TrackSpan[][], t: number): TrackTransition[] {
  return spans.flatMap((track) => {
    const overlay = transitionOverlayAt(track, t);
    return overlay ? [{ track: overlay.outgoing.segment.track, overlay }] : [];
  });
}
