// The sound clips that play under a picture what it does not play itself (the streams of a
// camera's microphones, or a picture's own sound moved to a clip of its own), for the edits that
// copy the picture: the part of each under a chosen clip, cut where the clip ends, and its copy.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { liftedStart, newClipIds, storylineStarts, type TrackState } from '../../project/model/tracks';
import { playbackRate, timelineDuration } from './clipFields';
import { clipPiece } from './pieces';

/** A sound clip playing under a chosen clip `owner` over the timeline span [from, to]. */
export interface SoundUnder {
  sound: LiftedClip;
  owner: string;
  from: number;
  to: number;
}

/** Whether `sound` is a lifted sound-only clip of the file `clip` plays that `clip` does not play itself. */
export const playsUnder = (clip: ProjectClip, sound: LiftedClip, fileOf: (sourceId: string) => string) =>
  sound.videoEnabled === false &&
  sound.audioEnabled !== false &&
  !(clip.audioEnabled !== false && clip.sourceId === sound.sourceId) &&
  fileOf(clip.sourceId) === fileOf(sound.sourceId);

/**
 * The sound clips that play under the chosen clips what they do not play themselves (`playsUnder`:
 * the other streams of a camera's microphones, or a picture's own sound moved to a clip of its own)
 * that overlap a chosen clip and are not chosen; each with the clip it plays under and the span it
 * plays there. A split picture leaves its sound clips whole, so a piece's sound is the part of them
 * under the piece.
 */
export function soundsUnder(state: TrackState, ids: readonly string[], fileOf: (sourceId: string) => string): SoundUnder[] {
  const chosen = new Set(ids);
  const starts = storylineStarts(state.clips, state.headGapSec);
  const placed = [...state.clips.map((c, i) => [c, starts[i]!] as const), ...state.lifted.map((c) => [c, liftedStart(c)] as const)];
  const owners = placed.filter(([c]) => chosen.has(c.id));
  const sounds: SoundUnder[] = [];
  for (const sound of state.lifted) {
    if (chosen.has(sound.id)) continue;
    const at = liftedStart(sound);
    const end = at + timelineDuration(sound);
    for (const [c, start] of owners) {
      const from = Math.max(at, start);
      const to = Math.min(end, start + timelineDuration(c));
      if (playsUnder(c, sound, fileOf) && to - from > 1e-9) {
        sounds.push({ sound, owner: c.id, from, to });
        break;
      }
    }
  }
  return sounds;
}

/**
 * The state with each sound clip under the chosen storyline clips (`playsUnder`) cut where one of
 * them ends inside it, and each piece's original id. A copy goes in right after its original and
 * pushes on what follows: the part of a sound clip under the next piece of a split picture must go
 * on with that piece, and each piece's copy takes its own part.
 */
export function cutSoundsAtEnds(state: TrackState, storyIds: readonly string[], fileOf: (sourceId: string) => string): { state: TrackState; origins: Map<string, string> } {
  const chosen = new Set(storyIds);
  const starts = storylineStarts(state.clips, state.headGapSec);
  const owners = state.clips.flatMap((c, i) => (chosen.has(c.id) ? [[c, starts[i]! + timelineDuration(c)] as const] : []));
  const origins = new Map<string, string>();
  const taken = [...state.clips, ...state.lifted].map((c) => c.id);
  const lifted = state.lifted.flatMap((sound) => {
    const start = liftedStart(sound);
    const end = start + timelineDuration(sound);
    const cuts = [...new Set(owners.filter(([c, at]) => at > start + 1e-9 && at < end - 1e-9 && playsUnder(c, sound, fileOf)).map(([, at]) => at))].sort((a, b) => a - b);
    if (cuts.length === 0) return [sound];
    const ids = [sound.id, ...newClipIds(taken, cuts.length)];
    taken.push(...ids.slice(1));
    const edges = [start, ...cuts, end];
    const sourceAt = (t: number) => sound.in + (t - start) * playbackRate(sound);
    return ids.map((id, i) => {
      origins.set(id, sound.id);
      const piece: LiftedClip = { ...(clipPiece(sound, sourceAt(edges[i]!), sourceAt(edges[i + 1]!), id) as LiftedClip), connectStartSec: edges[i]! };
      // As a split does: only the last piece keeps the clip's transition.
      if (i < cuts.length) delete piece.transition;
      return piece;
    });
  });
  return { state: origins.size === 0 ? state : { ...state, lifted }, origins };
}

/** A copy of the part of a sound clip under its owner, starting at `at` on the timeline. */
export function soundCopy({ sound, from, to }: SoundUnder, id: string, at: number): LiftedClip {
  const start = liftedStart(sound);
  const sourceAt = (t: number) => sound.in + (t - start) * playbackRate(sound);
  const whole = from <= start + 1e-9 && to >= start + timelineDuration(sound) - 1e-9;
  const piece = whole ? { ...sound, id } : (clipPiece(sound, sourceAt(from), sourceAt(to), id) as LiftedClip);
  const copy: LiftedClip = { ...piece, connectStartSec: at };
  delete copy.transition;
  return copy;
}
