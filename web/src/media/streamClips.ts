// Clips of files with several sound streams (a camera with two microphones, a screen recording with
// system sound and voice): when such clips are placed, each stream becomes a sound clip of its own
// under the picture, so every voice can be cut and mixed apart.

import { liftedStart, newClipIds, normalizeTracks, storylineStarts, type TrackState } from '../project/model/tracks';
import type { LiftedClip, ProjectClip } from '../project/model/clips';
import type { ProjectSource } from '../project/model/sources';
import { expandStreamSources } from './mediaSources';

export interface StreamSplitResult {
  state: TrackState;
  /** Ids of the new sound clips, in the order they were made. */
  newIds: string[];
}

const soundClip = (clip: ProjectClip, id: string, sourceId: string, start: number): LiftedClip => ({
  id,
  sourceId,
  in: clip.in,
  out: clip.out,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  linked: false,
  videoEnabled: false,
  audioEnabled: true,
  audioTrack: 0,
  connectStartSec: start,
  videoTrack: 1,
});

/**
 * Gives every sound stream of the chosen clips' files a sound clip of its own. A clip with picture
 * keeps it and loses its own sound; a sound-only clip keeps playing its chosen stream and the other
 * streams get clips. With `detachSingle`, a video clip with one sound stream has that sound moved to
 * a clip of its own as well. The track layout is normalised afterwards.
 */
export function splitStreamClips(
  state: TrackState,
  chosenIds: readonly string[],
  sources: readonly ProjectSource[],
  options: { detachSingle?: boolean } = {},
): StreamSplitResult {
  const chosen = new Set(chosenIds);
  const expanded = expandStreamSources(sources);
  const byId = new Map(expanded.map((s) => [s.id, s]));
  const streamSource = (parent: ProjectSource, index: number) =>
    expanded.find((s) => s.audioStreamOf === parent.id && s.info.audioStreamIndex === index)?.id ??
    `${parent.id}-audio-${index}`;
  const taken = [...state.clips.map((c) => c.id), ...state.lifted.map((c) => c.id)];
  const added: LiftedClip[] = [];

  /** The clip after the split, recording the sound clips it gives; unchanged when it has nothing to split. */
  const split = <T extends ProjectClip>(clip: T, start: number): T => {
    if (!chosen.has(clip.id) || clip.audioEnabled === false) return clip;
    const source = byId.get(clip.sourceId);
    if (!source || source.info.isImage || source.audioStreamOf) return clip;
    const streams = source.info.audioStreams ?? [];
    const hasPicture = source.info.hasVideo && clip.videoEnabled !== false;
    let soundSources: string[];
    if (streams.length > 1) {
      const playing = hasPicture ? undefined : (source.info.audioStreamIndex ?? streams[0]!.index);
      soundSources = streams.filter((s) => s.index !== playing).map((s) => streamSource(source, s.index));
    } else if (options.detachSingle && hasPicture && streams.length === 1) {
      soundSources = [source.id];
    } else {
      return clip;
    }
    const ids = newClipIds(taken, soundSources.length);
    taken.push(...ids);
    soundSources.forEach((sourceId, i) => added.push(soundClip(clip, ids[i]!, sourceId, start)));
    return hasPicture ? { ...clip, linked: false, audioEnabled: false } : clip;
  };

  const starts = storylineStarts(state.clips, state.headGapSec);
  const clips = state.clips.map((clip, i) => split(clip, starts[i]!));
  const lifted = state.lifted.map((clip) => split(clip, liftedStart(clip)));
  if (added.length === 0) return { state, newIds: [] };
  const normalized = normalizeTracks({ clips, lifted: [...lifted, ...added], headGapSec: state.headGapSec });
  return { state: normalized, newIds: added.map((c) => c.id) };
}

/**
 * The track state with the placed clips `placedIds` split by stream (`splitStreamClips`), when the
 * project holds a source for every stream they need; a file added without them (in a project made
 * before files were given one per stream) keeps playing its first stream.
 */
export function withStreamClips(state: TrackState, placedIds: readonly string[], sources: readonly ProjectSource[]): TrackState {
  const split = splitStreamClips(state, placedIds, sources);
  const known = new Set(sources.map((s) => s.id));
  // Only the new sound clips are looked at: texts and effects on the upper tracks name no source.
  const added = new Set(split.newIds);
  const named = split.state.lifted.filter((c) => added.has(c.id)).every((c) => known.has(c.sourceId));
  return split.newIds.length > 0 && named ? split.state : state;
}
