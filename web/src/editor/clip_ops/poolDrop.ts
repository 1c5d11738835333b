// Media carried from the pool onto the timeline, apart from the pointer plumbing: when a press on a
// pool card becomes a drag, the scale the timeline takes while the material is held over it, and the
// edit a drop at a time makes.

import { timelineLength } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedEnd, liftedStart, liftRule, normalizeTracks, reanchorLifted, type TrackState } from '../../project/model/tracks';
import { dropMediaAt, FILES_NOT_ADDED, type SnapTarget } from './blockMove';
import { nearFreeAudioStart, placeAudioPart } from './detachedAudio';
import { addMediaClips, type MediaFacts } from './media';

export const POOL_DRAG_START_PX = 4;
/** The share of the viewport the project and the held material are shown in. */
export const POOL_DROP_VIEW_SHARE = 0.75;

const positive = (n: number | undefined): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/** A press on a pool card becomes a drag once the pointer has moved 4 px any way. */
export const poolDragStarted = (dx: number, dy: number): boolean => dx * dx + dy * dy >= POOL_DRAG_START_PX * POOL_DRAG_START_PX;

export interface PoolDropScaleInput {
  viewportPx: number;
  durationSec: number;
  contentPx: number;
  blockSec: number;
  maxPxPerSec?: number;
}

/**
 * The px/s while material is held over the timeline: the project and the block fit 75% of the
 * viewport, but a view already further out stays as it is. Null when nothing is usable.
 */
export function poolDropScale({ viewportPx, durationSec, contentPx, blockSec, maxPxPerSec }: PoolDropScaleInput): number | null {
  const current = positive(contentPx) && positive(durationSec) ? contentPx / durationSec : null;
  const total = (positive(durationSec) ? durationSec : 0) + (positive(blockSec) ? blockSec : 0);
  let fit = positive(viewportPx) && total > 0 ? (viewportPx * POOL_DROP_VIEW_SHARE) / total : null;
  if (fit !== null && positive(maxPxPerSec)) fit = Math.min(fit, maxPxPerSec);
  if (fit === null) return current;
  return current === null ? fit : Math.min(current, fit);
}

/** What the clip operations need of a pool source; null for one that cannot become a clip. */
export function mediaFactsOf(source: ProjectSource | undefined): MediaFacts | null {
  if (!source || !positive(source.info.duration)) return null;
  return { sourceId: source.id, duration: source.info.duration, isImage: source.info.isImage, hasVideo: source.info.hasVideo, hasAudio: source.info.hasAudio };
}

/** The distinct sources of the dragged ids that can become clips, in the order given. */
export function droppableMedia(ids: readonly string[], sources: readonly ProjectSource[]): MediaFacts[] {
  const seen = new Set<string>();
  const facts: MediaFacts[] = [];
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    const media = mediaFactsOf(sources.find((s) => s.id === id));
    if (media) facts.push(media);
  }
  return facts;
}

/** Whether any of the media shows a picture, so that it goes to the video rows. */
export const hasPicture = (medias: readonly MediaFacts[]) => medias.some((m) => m.isImage === true || m.hasVideo !== false);

export type StorylineDrop = { edit: TrackState; newIds: string[] } | { refused: string };

/**
 * The sources become storyline clips placed as one block as near `blockStart` as the storyline lets
 * them, snapping within `tolerance` to `magnets`; the lifted clips keep to the storyline they stood on.
 */
export function dropOnStoryline(
  state: TrackState,
  medias: readonly MediaFacts[],
  blockStart: number,
  tolerance: number,
  magnets: readonly SnapTarget[],
  magnet: boolean,
): StorylineDrop {
  const reserved = state.lifted.map((c) => c.id);
  const result = dropMediaAt(state.clips, state.headGapSec, medias, Math.max(0, blockStart), tolerance, magnets, reserved, magnet);
  if (result.reason !== undefined) return { refused: result.reason };
  const clips: ProjectClip[] = result.clips;
  const lifted = reanchorLifted(state.clips, state.headGapSec, clips, result.headGap, state.lifted).lifted;
  return { edit: { clips, headGapSec: result.headGap, lifted }, newIds: result.newIds };
}

/**
 * The sources become lifted clips one after another on a video track, the block placed as near
 * `wanted` as the clips already on that track let it, snapping within `tolerance` to `targets`.
 * A track with no room within one block length of the wanted start gives way to a new track on top.
 */
export function dropOnTrack(
  state: TrackState,
  medias: readonly MediaFacts[],
  wanted: number,
  track: number,
  tolerance: number,
  targets: readonly number[],
): StorylineDrop {
  const made = addMediaClips([], medias, undefined, [...state.clips, ...state.lifted].map((c) => c.id));
  if (made.newIds.length === 0) return { refused: FILES_NOT_ADDED };
  const total = made.clips.reduce((sum, c) => sum + timelineLength(c), 0);
  const on = state.lifted.filter((c) => (c.videoTrack || 1) === track && c.videoEnabled !== false).map((c) => ({ start: liftedStart(c), end: liftedEnd(c) }));
  const roomy = nearFreeAudioStart(Math.max(0, wanted), total, on) !== undefined;
  const top = state.lifted.reduce((high, c) => Math.max(high, c.videoTrack || 1), 0);
  const target = roomy ? track : top + 1;
  let at = placeAudioPart({ start: wanted, duration: total, tolerance, obstacles: roomy ? on : [], targets }).start;
  const lifted = made.clips.map((clip) => {
    const placed = liftRule(clip, at, target);
    at += timelineLength(clip);
    return placed;
  });
  return { edit: normalizeTracks({ ...state, lifted: [...state.lifted, ...lifted] }), newIds: made.newIds };
}
