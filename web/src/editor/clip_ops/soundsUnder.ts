// The sound clips that play under a picture what it does not play itself (the streams of a
// camera's microphones, or a picture's own sound moved to a clip of its own), for the edits that
// copy or delete the picture: the part of each under a chosen clip, cut where the clip ends, its
// copy, and the sound left when the picture goes.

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
 * The state with each sound clip under the clips `storyIds` (`playsUnder`) cut where one of them
 * ends inside it, and with `atStarts` where one starts as well; each piece's original id.
 */
function cutSounds(
  state: TrackState,
  storyIds: readonly string[],
  fileOf: (sourceId: string) => string,
  atStarts: boolean,
): { state: TrackState; origins: Map<string, string> } {
  const chosen = new Set(storyIds);
  const starts = storylineStarts(state.clips, state.headGapSec);
  const placed = [...state.clips.map((c, i) => [c, starts[i]!] as const), ...state.lifted.map((c) => [c, liftedStart(c)] as const)];
  const owners = placed.flatMap(([c, start]) => {
    if (!chosen.has(c.id)) return [];
    const end = start + timelineDuration(c);
    return atStarts ? [[c, start] as const, [c, end] as const] : [[c, end] as const];
  });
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

/**
 * The state with each sound clip under the chosen storyline clips (`playsUnder`) cut where one of
 * them ends inside it, and each piece's original id. A copy goes in right after its original and
 * pushes on what follows: the part of a sound clip under the next piece of a split picture must go
 * on with that piece, and each piece's copy takes its own part.
 */
export const cutSoundsAtEnds = (state: TrackState, storyIds: readonly string[], fileOf: (sourceId: string) => string) =>
  cutSounds(state, storyIds, fileOf, false);

/**
 * The state with each sound clip of a storyline clip's own file (`playsUnder`) cut at the edges of
 * the storyline clips over it: a move of storyline clips takes the lifted clips along by where they
 * start, and a stream's clip left whole under the pieces of a split picture would stay with the
 * first piece while the others moved away from their sound.
 */
export const cutSoundsUnderEach = (state: TrackState, fileOf: (sourceId: string) => string): TrackState =>
  cutSounds(state, state.clips.map((c) => c.id), fileOf, true).state;

/**
 * The state without the parts of the sound clips that play under the storyline clips `storyIds`
 * (`playsUnder`): a deleted picture takes its own sound with it, while the part of a stream's clip
 * under the other pieces of a split picture stays with them.
 */
export function withoutSoundsUnder(state: TrackState, storyIds: readonly string[], fileOf: (sourceId: string) => string): TrackState {
  if (storyIds.length === 0) return state;
  const cut = cutSounds(state, storyIds, fileOf, true);
  const starts = storylineStarts(state.clips, state.headGapSec);
  const spans = state.clips.flatMap((c, i) => (storyIds.includes(c.id) ? [[c, starts[i]!, starts[i]! + timelineDuration(c)] as const] : []));
  const under = (sound: LiftedClip) => {
    const start = liftedStart(sound);
    const end = start + timelineDuration(sound);
    return spans.some(([c, from, to]) => playsUnder(c, sound, fileOf) && start >= from - 1e-9 && end <= to + 1e-9);
  };
  const lifted = cut.state.lifted.filter((sound) => !under(sound));
  return lifted.length === cut.state.lifted.length ? cut.state : { ...cut.state, lifted };
}

/**
 * `after`, the state in which the picture `id` of `before` was trimmed, with the sound clips under
 * it (`playsUnder`) trimmed the same way and, for a storyline picture, those under the storyline
 * pictures after it moved as far as they moved: a stream's clip left as it was would play its words
 * off the picture by the trim's length. A sound clip trimmed on its own takes nothing along.
 */
export function withSoundsTrimmed(before: TrackState, after: TrackState, id: string, fileOf: (sourceId: string) => string): TrackState {
  const index = before.clips.findIndex((c) => c.id === id);
  const starts = storylineStarts(before.clips, before.headGapSec);
  const old = index >= 0 ? before.clips[index] : before.lifted.find((c) => c.id === id);
  const next = [...after.clips, ...after.lifted].find((c) => c.id === id);
  if (!old || !next || old.videoEnabled === false) return after;
  const start = index >= 0 ? starts[index]! : liftedStart(old as LiftedClip);
  const end = start + timelineDuration(old);
  const newStart = index >= 0 ? start : liftedStart(next as LiftedClip);
  const newEnd = newStart + timelineDuration(next);
  // How far the picture's material moved on the timeline: a storyline clip keeps its start, so
  // trimming its head brings what follows in it earlier.
  const shift = newStart - start - (next.in - old.in) / playbackRate(old);
  const followers = index < 0 ? [] : before.clips.slice(index + 1).map((c, i) => [c, starts[index + 1 + i]!] as const);
  const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;
  const lifted = cutSounds(before, [id], fileOf, true).state.lifted.flatMap((sound): LiftedClip[] => {
    const from = liftedStart(sound);
    const to = from + timelineDuration(sound);
    if (sound.id !== id && playsUnder(old, sound, fileOf) && from >= start - 1e-9 && to <= end + 1e-9) {
      const rate = playbackRate(sound);
      // A sound clip that met the picture's edge meets it still, restored with it or trimmed.
      let at = near(from, start) ? newStart : Math.max(newStart, from + shift);
      const until = near(to, end) ? newEnd : Math.min(newEnd, to + shift);
      let soundIn = sound.in + (at - from - shift) * rate;
      if (soundIn < 0) [at, soundIn] = [at - soundIn / rate, 0];
      if (until - at < 1e-9) return [];
      return [{ ...sound, in: soundIn, out: sound.out + (until - to - shift) * rate, connectStartSec: at }];
    }
    const follows = from >= end - 1e-9 && followers.some(([c, s]) => playsUnder(c, sound, fileOf) && from < s + timelineDuration(c) - 1e-9 && to > s + 1e-9);
    return follows ? [{ ...sound, connectStartSec: from + newEnd - end }] : [sound];
  });
  return { ...after, lifted: lifted.map((c) => (c.id === id ? (after.lifted.find((x) => x.id === id) ?? c) : c)) };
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
