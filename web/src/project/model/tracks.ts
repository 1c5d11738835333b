// Lifted clips on the numbered video and sound tracks beside the storyline: moving clips between the
// storyline and the tracks, keeping lifted clips over the content under them when the storyline
// changes, splitting and duplicating them, detaching sound, keeping tracks free of overlaps and
// removing tracks that became empty. Every operation takes the storyline state and returns a new one
// (or a refusal the user can read); nothing here mutates its input.

import { clipRate, freezeSpeedMessage, timelineLength } from './clipLook';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from './clips';
import { insertIntoStoryline, type InsertOptions } from './storyline';
import { materializeMirroredExit } from './textAnimationModel';
import { isPlainObject, truncated, type JsonRecord } from './values';

export interface TrackState {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  headGapSec: number;
}

export type TrackResult = { state: TrackState } | { refused: string };

export const MISSING_CLIP = 'That clip is no longer in the project.';
export const MISSING_CLIPS = 'Those clips are no longer in the project.';
export const OVERLAYS_STAY_ABOVE =
  'Text and effects stay on a video track — drag them along or between the tracks above video track 1.';
export const OUTSIDE_CLIP = 'The playhead is not over this clip.';
export const SPLIT_TOO_NEAR =
  'Move the playhead further into the clip — a split there would leave nothing on one side.';

const MAX_GAP = 3600;
export const MIN_PIECE = 0.000001;

// ---- accessors ------------------------------------------------------------------------------

export const videoTrackOf = (clip: ProjectClip) => truncated(clip.videoTrack) || 1;
export const liftedStart = (clip: LiftedClip) =>
  clip.connectStartSec > 0 ? clip.connectStartSec : 0;
export const liftedEnd = (clip: LiftedClip) => liftedStart(clip) + timelineLength(clip);
export const soundTrackOf = (clip: ProjectClip) => truncated(clip.audioTrack) ?? 1;
const pictureOn = (clip: ProjectClip) => clip.videoEnabled !== false;
const soundOn = (clip: ProjectClip) => clip.audioEnabled !== false;
const isOverlay = (clip: ProjectClip) => isTextClip(clip) || isEffectClip(clip);

/** Linked with picture and sound on: the clip's sound moves and sits with its picture. */
export const isAttached = (clip: ProjectClip) =>
  clip.linked !== false && pictureOn(clip) && soundOn(clip);

/** The track just above every visible lifted media clip (at least 1). */
export function topMediaTrack(lifted: readonly LiftedClip[]): number {
  const tracks = lifted.filter((c) => pictureOn(c) && !isOverlay(c)).map(videoTrackOf);
  return Math.max(1, ...tracks.map((t) => t + 1));
}

/** A storyline clip's sound track: its own only when unlinked with sound on, else 0. */
export function storylineSoundTrack(clip: ProjectClip): number {
  return clip.linked === false && soundOn(clip) ? (truncated(clip.audioTrack) ?? 0) : 0;
}

/** Document start of each storyline clip. */
export function storylineStarts(clips: readonly ProjectClip[], headGap: number): number[] {
  let at = headGap;
  return clips.map((clip) => {
    const start = at;
    at += timelineLength(clip) + ((clip.gapAfterSec as number | undefined) ?? 0);
    return start;
  });
}

/**
 * Hands out free ids "c<n>", counting up from one more than the largest "c<number>" id taken and
 * skipping every id taken or handed out. The taken ids are read once, not on every call.
 */
export function clipIdCounter(taken: Iterable<string>): () => string {
  // Every id handed out numbers above the largest taken, so none can be taken or handed out twice.
  let n = 0;
  for (const id of taken) n = Math.max(n, clipNumber(id));
  return () => `c${(n += 1)}`;
}

/** The number of a "c<digits>" id, 0 for any other id. */
function clipNumber(id: string): number {
  if (id.length < 2 || id.charCodeAt(0) !== 99 /* c */) return 0;
  for (let i = 1; i < id.length; i += 1) {
    const code = id.charCodeAt(i);
    if (code < 48 || code > 57) return 0;
  }
  return Number(id.slice(1));
}

/** The next `count` free ids "c<n>", counting up from one more than the largest "c<number>" id. */
export function newClipIds(taken: Iterable<string>, count: number): string[] {
  const next = clipIdCounter(taken);
  return Array.from({ length: count }, () => next());
}

const allIds = (state: TrackState) => [
  ...state.clips.map((c) => c.id),
  ...state.lifted.map((c) => c.id),
];

// ---- lift and drop rules --------------------------------------------------------------------

/** A storyline clip as a lifted clip at a document time on a video track. */
export function liftRule(clip: ProjectClip, start: number, track: number): LiftedClip {
  const lifted = { ...clip } as LiftedClip;
  delete lifted.gapAfterSec;
  delete lifted.audioOffsetSec;
  lifted.connectStartSec = Math.max(0, start);
  lifted.videoTrack = Math.trunc(track) || 1;
  if (soundOn(clip))
    lifted.audioTrack = clip.linked === false ? (truncated(clip.audioTrack) ?? 1) : 1;
  else delete lifted.audioTrack;
  return lifted;
}

/** A lifted clip as a storyline clip. */
export function dropRule(clip: ProjectClip): ProjectClip {
  const dropped = { ...clip };
  for (const key of [
    'videoTrack',
    'connectStartSec',
    'audioTrack',
    'audioOffsetSec',
    'gapAfterSec',
  ])
    delete dropped[key];
  return dropped;
}

// ---- storyline and tracks -------------------------------------------------------------------

/** Drops lifted clips into the storyline at a document time, in start order. */
export function dropLiftedClips(
  state: TrackState,
  ids: readonly string[],
  at: number,
  options: InsertOptions = {},
): TrackResult {
  const chosen = ids.map((id) => state.lifted.find((c) => c.id === id));
  if (chosen.some((c) => !c)) return { refused: ids.length === 1 ? MISSING_CLIP : MISSING_CLIPS };
  const clips = (chosen as LiftedClip[]).sort((a, b) => liftedStart(a) - liftedStart(b));
  if (clips.some(isOverlay)) return { refused: OVERLAYS_STAY_ABOVE };
  const dropped = clips.map((clip, i) => {
    const storyline = dropRule(clip);
    const next = clips[i + 1];
    if (next && !options.magnetic) {
      const space = liftedStart(next) - liftedEnd(clip);
      if (space > 0) storyline.gapAfterSec = Math.min(MAX_GAP, space);
    }
    return storyline;
  });
  const inserted = insertIntoStoryline(state.clips, state.headGapSec, dropped, at, options);
  if ('reason' in inserted) return { refused: inserted.reason };
  const gone = new Set(ids);
  return {
    state: {
      clips: inserted.clips,
      headGapSec: inserted.headGap,
      lifted: state.lifted.filter((c) => !gone.has(c.id)),
    },
  };
}

/** Lifts one storyline clip to a track at a document time. */
export function liftStorylineClip(
  state: TrackState,
  id: string,
  track: number,
  start: number,
  options: { magnetic?: boolean } = {},
): TrackResult {
  const index = state.clips.findIndex((c) => c.id === id);
  if (index < 0) return { refused: MISSING_CLIP };
  const clip = state.clips[index];
  if (clip.linked === false && pictureOn(clip) && soundOn(clip)) {
    // The sound stays in the storyline; a copy carries the picture up.
    const [copyId] = newClipIds(allIds(state), 1);
    const lifted = liftRule({ ...clip, id: copyId, audioEnabled: false }, start, track);
    const clips = state.clips.map((c, i) => (i === index ? { ...c, videoEnabled: false } : c));
    return { state: { ...state, clips, lifted: [...state.lifted, lifted] } };
  }
  const lifted = liftRule(clip, start, track);
  const clips = state.clips.filter((_, i) => i !== index);
  let headGapSec = state.headGapSec;
  const room = timelineLength(clip) + ((clip.gapAfterSec as number | undefined) ?? 0);
  if (clips.length === 0) headGapSec = 0;
  else if (index === state.clips.length - 1) {
    const last = { ...clips[clips.length - 1] };
    delete last.gapAfterSec;
    clips[clips.length - 1] = last;
  } else if (!options.magnetic) {
    if (index === 0) headGapSec = Math.min(MAX_GAP, headGapSec + room);
    else {
      const previous = clips[index - 1];
      const gap = ((previous.gapAfterSec as number | undefined) ?? 0) + room;
      clips[index - 1] = { ...previous, gapAfterSec: Math.min(MAX_GAP, gap) };
    }
  }
  return { state: { clips, headGapSec, lifted: [...state.lifted, lifted] } };
}

/** Sets the start and track of one lifted clip by the lift rule. */
export function setLiftedPlacement(
  state: TrackState,
  id: string,
  start: number,
  track: number,
): TrackResult {
  const clip = state.lifted.find((c) => c.id === id);
  if (!clip) return { refused: MISSING_CLIP };
  if (!Number.isFinite(start) || !Number.isFinite(track)) return { state };
  const placed = liftRule(clip, start, track);
  if (!soundOn(clip)) delete placed.audioTrack;
  else placed.audioTrack = soundTrackOf(clip);
  return { state: { ...state, lifted: state.lifted.map((c) => (c.id === id ? placed : c)) } };
}

/** Splits a lifted clip at a source time; the second part gets a new id. */
export function splitLiftedClip(
  state: TrackState,
  id: string,
  sourceTime: number,
  minPiece = MIN_PIECE,
): TrackResult {
  const clip = state.lifted.find((c) => c.id === id);
  if (!clip) return { refused: MISSING_CLIP };
  if (clip.freezeSec !== undefined) return { refused: freezeSpeedMessage };
  if (!(sourceTime > clip.in && sourceTime < clip.out)) return { refused: OUTSIDE_CLIP };
  const least = Math.max(MIN_PIECE, minPiece);
  if (sourceTime - clip.in < least || clip.out - sourceTime < least)
    return { refused: SPLIT_TOO_NEAR };
  const [newId] = newClipIds(allIds(state), 1);
  const first: LiftedClip = { ...clip, out: sourceTime };
  const second: LiftedClip = {
    ...clip,
    id: newId,
    in: sourceTime,
    connectStartSec: liftedStart(clip) + (sourceTime - clip.in) / clipRate(clip),
  };
  delete first.fadeOutSec;
  delete first.fadeOutEase;
  delete first.audioFadeOutSec;
  delete second.fadeInSec;
  delete second.fadeInEase;
  delete second.audioFadeInSec;
  delete first.transition;
  const lifted = state.lifted.flatMap((c) => (c.id === id ? [first, second] : [c]));
  return { state: { ...state, lifted } };
}

/** Copies of lifted clips with new ids, shifted by the span the selection covers. */
export function duplicateLiftedClips(state: TrackState, ids: readonly string[]): TrackResult {
  const chosen = state.lifted.filter((c) => ids.includes(c.id));
  if (chosen.length !== new Set(ids).size)
    return { refused: ids.length === 1 ? MISSING_CLIP : MISSING_CLIPS };
  const from = Math.min(...chosen.map(liftedStart));
  const to = Math.max(...chosen.map(liftedEnd));
  const fresh = newClipIds(allIds(state), chosen.length);
  const copies = chosen.map((c, i) => {
    const copy: LiftedClip = { ...c, id: fresh[i], connectStartSec: liftedStart(c) + (to - from) };
    delete copy.transition;
    return copy;
  });
  return { state: { ...state, lifted: [...state.lifted, ...copies] } };
}

/** Detaches the sound of an attached lifted clip into a sound-only copy on sound track 0. */
export function detachSound(state: TrackState, id: string): TrackResult {
  const clip = state.lifted.find((c) => c.id === id);
  if (!clip) return { refused: MISSING_CLIP };
  if (!isAttached(clip)) return { state };
  const [newId] = newClipIds(allIds(state), 1);
  const picture: LiftedClip = { ...clip, linked: false, audioEnabled: false };
  delete picture.audioTrack;
  const sound: LiftedClip = {
    ...clip,
    id: newId,
    linked: false,
    videoEnabled: false,
    audioTrack: 0,
  };
  delete sound.transition;
  delete sound.edgeTransitions;
  const lifted = state.lifted.flatMap((c) => (c.id === id ? [picture, sound] : [c]));
  return { state: { ...state, lifted } };
}

// ---- re-anchoring ---------------------------------------------------------------------------

interface Placed {
  clip: ProjectClip;
  start: number;
  end: number;
}

function placed(clips: readonly ProjectClip[], headGap: number): Placed[] {
  const starts = storylineStarts(clips, headGap);
  return clips.map((clip, i) => ({
    clip,
    start: starts[i],
    end: starts[i] + timelineLength(clip),
  }));
}

const positionOf = (p: Placed, sourceTime: number) =>
  p.start + (sourceTime - p.clip.in) / clipRate(p.clip);

/**
 * Lifted clips re-anchored from an old storyline to a new one: each keeps its place over the same
 * source content. A clip whose start cannot be placed keeps it and is listed in `unplaced`.
 */
export function reanchorLifted(
  oldClips: readonly ProjectClip[],
  oldHeadGap: number,
  newClips: readonly ProjectClip[],
  newHeadGap: number,
  lifted: readonly LiftedClip[],
  options: { join?: boolean } = {},
): { lifted: LiftedClip[]; unplaced: string[] } {
  const before = placed(oldClips, oldHeadGap);
  const after = placed(newClips, newHeadGap);
  const newById = new Map(after.map((p) => [p.clip.id, p]));
  const unplaced: string[] = [];
  const result = lifted.map((clip) => {
    const start = liftedStart(clip);
    const moved = (at: number) => ({ ...clip, connectStartSec: Math.max(0, at) });
    let under: Placed | undefined;
    for (const p of before) if (p.start <= start) under = p;
    if (!under) {
      if (before.length === 0) return clip;
      return moved(start - oldHeadGap + newHeadGap);
    }
    if (start < under.end) {
      const source = under.clip.in + (start - under.start) * clipRate(under.clip);
      const same = newById.get(under.clip.id);
      if (same && source >= same.clip.in && source <= same.clip.out)
        return moved(positionOf(same, source));
      const containing = after.filter(
        (p) =>
          p.clip.sourceId === under.clip.sourceId && source >= p.clip.in && source <= p.clip.out,
      );
      if (containing.length > 0) {
        const best = containing.reduce((a, b) =>
          Math.abs(positionOf(b, source) - start) < Math.abs(positionOf(a, source) - start) ? b : a,
        );
        return moved(positionOf(best, source));
      }
      if (options.join) {
        const within = after.filter(
          (p) =>
            p.clip.sourceId === under.clip.sourceId &&
            p.clip.in >= under.clip.in &&
            p.clip.out <= under.clip.out,
        );
        if (within.length > 0) {
          const distance = (p: Placed) =>
            source < p.clip.in ? p.clip.in - source : Math.max(0, source - p.clip.out);
          const best = within.reduce((a, b) => (distance(b) < distance(a) ? b : a));
          return moved(source < best.clip.in ? best.start : best.end);
        }
      }
      unplaced.push(clip.id);
      return clip;
    }
    // In the gap after a storyline clip: keep the distance from that clip's end.
    const distance = start - under.end;
    const same = newById.get(under.clip.id);
    if (same && same.clip.out === under.clip.out) return moved(same.end + distance);
    const sameOut = after
      .filter((p) => p.clip.sourceId === under.clip.sourceId && p.clip.out === under.clip.out)
      .sort((a, b) => Math.abs(a.end - under.end) - Math.abs(b.end - under.end))[0];
    if (sameOut) return moved(sameOut.end + distance);
    if (same) return moved(same.end + distance);
    unplaced.push(clip.id);
    return clip;
  });
  return { lifted: result, unplaced };
}

export interface Span {
  start: number;
  end: number;
}

/** The timeline spans that removing storyline clips closes: each clip with its gap after, merged. */
export function removedStorylineSpans(state: TrackState, ids: readonly string[]): Span[] {
  const gone = new Set(ids);
  const ranges = placed(state.clips, state.headGapSec)
    .filter((p) => gone.has(p.clip.id))
    .map((p) => ({
      start: p.start,
      end: p.end + ((p.clip.gapAfterSec as number | undefined) ?? 0),
    }))
    .sort((a, b) => a.start - b.start);
  const merged: Span[] = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r.start <= last.end) last.end = Math.max(last.end, r.end);
    else merged.push({ ...r });
  }
  return merged;
}

/**
 * What closing removed spans does to a lifted clip: it goes with them when it starts inside one,
 * keeps the pieces outside them when it only reaches into one, and is left alone otherwise.
 */
export function liftedOverSpans(clip: LiftedClip, spans: readonly Span[]): 'gone' | 'kept' | Span[] {
  const start = liftedStart(clip);
  const end = liftedEnd(clip);
  if (spans.some((r) => start >= r.start && start < r.end)) return 'gone';
  if (!spans.some((r) => r.start < end && r.end > start)) return 'kept';
  const outside: Span[] = [];
  let at = start;
  for (const r of spans) {
    if (r.end <= at || r.start >= end) continue;
    if (r.start > at) outside.push({ start: at, end: r.start });
    at = Math.max(at, r.end);
  }
  if (at < end) outside.push({ start: at, end });
  return outside;
}

/** Removes storyline clips with the lifted clips over them, cutting those that reach beyond. */
export function removeStorylineClips(state: TrackState, ids: readonly string[]): TrackState {
  const gone = new Set(ids);
  const merged = removedStorylineSpans(state, ids);
  const taken = allIds(state);
  const kept: LiftedClip[] = [];
  for (const clip of state.lifted) {
    const outside = liftedOverSpans(clip, merged);
    if (outside === 'gone') continue;
    if (outside === 'kept') {
      kept.push(clip);
      continue;
    }
    const start = liftedStart(clip);
    if (clip.freezeSec !== undefined) {
      const total = outside.reduce((sum, p) => sum + p.end - p.start, 0);
      if (total >= 0.1) kept.push({ ...clip, freezeSec: Math.round(total * 1000) / 1000 });
      continue;
    }
    const rate = clipRate(clip);
    const fresh = newClipIds(taken, Math.max(0, outside.length - 1));
    taken.push(...fresh);
    outside.forEach((piece, i) => {
      const cut: LiftedClip = {
        ...clip,
        id: i === 0 ? clip.id : fresh[i - 1],
        in: clip.in + (piece.start - start) * rate,
        out: clip.in + (piece.end - start) * rate,
        connectStartSec: piece.start,
      };
      if (i > 0) for (const key of ['fadeInSec', 'fadeInEase', 'audioFadeInSec']) delete cut[key];
      if (i < outside.length - 1)
        for (const key of ['fadeOutSec', 'fadeOutEase', 'audioFadeOutSec', 'transition'])
          delete cut[key];
      kept.push(cut);
    });
  }
  const clips = state.clips.filter((c) => !gone.has(c.id));
  const headGapSec = clips.length === 0 ? 0 : state.headGapSec;
  const { lifted } = reanchorLifted(state.clips, state.headGapSec, clips, headGapSec, kept);
  return { clips, headGapSec, lifted };
}

// ---- normalising the tracks -----------------------------------------------------------------

const overlaps = (a: { start: number; end: number }, b: { start: number; end: number }) =>
  a.start < b.end - 1e-9 && b.start < a.end - 1e-9;

/** Places clips on their tracks in order, nudging in time or moving away from the storyline. */
function placeWithoutOverlaps(clips: LiftedClip[], placedBefore: LiftedClip[]): LiftedClip[] {
  const done = [...placedBefore];
  const result: LiftedClip[] = [];
  for (const clip of [...clips].sort((a, b) => liftedStart(a) - liftedStart(b))) {
    const length = timelineLength(clip);
    let track = videoTrackOf(clip);
    let start = liftedStart(clip);
    const busy = (t: number, s: number) =>
      done.some(
        (o) =>
          pictureOn(o) &&
          videoTrackOf(o) === t &&
          overlaps({ start: s, end: s + length }, { start: liftedStart(o), end: liftedEnd(o) }),
      );
    if (busy(track, start)) {
      const candidates = done
        .filter((o) => pictureOn(o) && videoTrackOf(o) === track)
        .flatMap((o) => [liftedEnd(o), liftedStart(o) - length])
        .filter((s) => s >= 0 && !busy(track, s))
        .sort((a, b) => Math.abs(a - start) - Math.abs(b - start));
      const nearest = candidates[0];
      if (nearest !== undefined && Math.abs(nearest - start) < length) start = nearest;
      else {
        const step = track < 0 ? -1 : 1;
        while (busy(track, start)) track += step;
      }
    }
    const moved = { ...clip, videoTrack: track, connectStartSec: start };
    done.push(moved);
    result.push(moved);
  }
  return result;
}

/** The tracks after an edit: ids unique, overlays above media, no overlaps on a track. */
export function normalizeTracks(state: TrackState): TrackState {
  // Ids are counted only when a lifted clip shares one with the storyline, which is rare; and the
  // storyline's ids are read only when there are lifted clips to compare.
  const storylineIds = state.lifted.length === 0 ? new Set<string>() : new Set(state.clips.map((c) => c.id));
  let newId: (() => string) | null = null;
  let lifted = state.lifted.map((clip) => materializeMirroredExit(clip)).map((clip) => {
    const video = { ...clip, videoTrack: videoTrackOf(clip) };
    if (!storylineIds.has(clip.id)) return video;
    newId ??= clipIdCounter(allIds(state));
    return { ...video, id: newId() };
  });
  const raiseOverlays = (list: LiftedClip[]) => {
    const top = topMediaTrack(list);
    const overlays = list.filter((c) => isOverlay(c));
    const lowest = Math.min(...overlays.map(videoTrackOf));
    if (overlays.length === 0 || lowest >= top) return list;
    const by = top - lowest;
    return list.map((c) => (isOverlay(c) ? { ...c, videoTrack: videoTrackOf(c) + by } : c));
  };
  lifted = raiseOverlays(lifted);
  const visible = lifted.filter(pictureOn);
  const hidden = lifted.filter((c) => !pictureOn(c));
  const media = placeWithoutOverlaps(
    visible.filter((c) => !isOverlay(c)),
    [],
  );
  const overlays = raiseOverlays([...media, ...visible.filter(isOverlay)]).filter(isOverlay);
  const placedOverlays = placeWithoutOverlaps(overlays, media);
  const order = new Map(lifted.map((c, i) => [c.id, i]));
  lifted = [...media, ...placedOverlays, ...hidden].sort(
    (a, b) => (order.get(a.id) ?? 0) - (order.get(b.id) ?? 0),
  );
  lifted = placeSounds(state.clips, state.headGapSec, lifted);
  const clips = state.clips.map((clip) => {
    const track = storylineSoundTrack(clip);
    if (track === 0 && clip.audioTrack !== undefined) {
      const copy = { ...clip };
      delete copy.audioTrack;
      return copy;
    }
    return clip;
  });
  return { clips, headGapSec: state.headGapSec, lifted };
}

/** Lifted sound that is not attached moves off tracks where it would overlap other sound. */
function placeSounds(
  clips: readonly ProjectClip[],
  headGap: number,
  lifted: LiftedClip[],
): LiftedClip[] {
  const placedHere = (clip: LiftedClip) => soundOn(clip) && !isOverlay(clip) && !isAttached(clip);
  if (!lifted.some(placedHere)) return lifted;
  const used = new Map<number, { start: number; end: number }[]>();
  const use = (track: number, range: { start: number; end: number }) => {
    const list = used.get(track) ?? [];
    list.push(range);
    used.set(track, list);
  };
  for (const p of placed(clips, headGap)) {
    if (!soundOn(p.clip)) continue;
    const track = storylineSoundTrack(p.clip);
    if (track === 0 && p.clip.linked !== false && pictureOn(p.clip)) continue;
    const offset = (p.clip.audioOffsetSec as number | undefined) ?? 0;
    use(track, { start: p.start + offset, end: p.end + offset });
  }
  const free = (track: number, range: { start: number; end: number }) =>
    !(used.get(track) ?? []).some((r) => overlaps(r, range));
  return lifted.map((clip) => {
    if (!placedHere(clip)) return clip;
    const range = { start: liftedStart(clip), end: liftedEnd(clip) };
    let track = soundTrackOf(clip);
    if (!free(track, range)) {
      if (track < 0) while (!free(track, range)) track -= 1;
      else for (track = 0; !free(track, range);) track += 1;
    }
    use(track, range);
    return track === clip.audioTrack ? clip : { ...clip, audioTrack: track };
  });
}

// ---- empty tracks ---------------------------------------------------------------------------

function usedVideoTracks(state: TrackState): Set<number> {
  return new Set(state.lifted.filter(pictureOn).map(videoTrackOf));
}

/** The sound rows that hold sound, the storyline's own row 0 among them when it plays there. */
export function usedSoundTracks(state: TrackState): Set<number> {
  const tracks = new Set<number>();
  for (const clip of state.clips) if (soundOn(clip)) tracks.add(storylineSoundTrack(clip));
  for (const clip of state.lifted) {
    if (soundOn(clip) && !isOverlay(clip) && !isAttached(clip) && timelineLength(clip) > 0)
      tracks.add(soundTrackOf(clip));
  }
  return tracks;
}

/** Track numbers after deleting track n: those beyond it move one step toward 0. */
function closeTrack(track: number, n: number, sound: boolean, positivesExist: boolean): number {
  if (sound && n === 0) {
    if (positivesExist) return track > 0 ? track - 1 : track;
    return track < 0 ? track + 1 : track;
  }
  if (n > 0 && track > n) return track - 1;
  if (n < 0 && track < n) return track + 1;
  return track;
}

/**
 * Deletes track n of the video or sound lane, which holds nothing: the tracks beyond it move one
 * step toward the main track.
 */
export function deleteTrack(state: TrackState, lane: 'video' | 'audio', n: number): TrackState {
  if (lane === 'video') {
    return {
      ...state,
      lifted: state.lifted.map((c) => {
        const track = closeTrack(videoTrackOf(c), n, false, false);
        return track === videoTrackOf(c) ? c : { ...c, videoTrack: track };
      }),
    };
  }
  const positives = [...usedSoundTracks(state)].some((t) => t > 0);
  const renumber = <C extends ProjectClip>(c: C, track: number): C => {
    const next = closeTrack(track, n, true, positives);
    return next === track ? c : { ...c, audioTrack: next };
  };
  return {
    ...state,
    clips: state.clips.map((c) =>
      c.linked === false && soundOn(c) ? renumber(c, storylineSoundTrack(c)) : c,
    ),
    lifted: state.lifted.map((c) =>
      soundOn(c) && c.audioTrack !== undefined ? renumber(c, soundTrackOf(c)) : c,
    ),
  };
}

/** The tracks of a lane that hold something: lifted pictures, or the sound rows in use. */
export const tracksInUse = (state: TrackState, lane: 'video' | 'audio'): Set<number> =>
  lane === 'video' ? usedVideoTracks(state) : usedSoundTracks(state);

/** Deletes every track that was in use before the edit and is empty after it, farthest first. */
export function removeEmptyTracks(before: TrackState, after: TrackState): TrackState {
  let state = after;
  const emptyVideo = [...usedVideoTracks(before)]
    .filter((t) => t !== 0 && !usedVideoTracks(after).has(t))
    .sort((a, b) => Math.abs(b) - Math.abs(a));
  for (const n of emptyVideo) state = deleteTrack(state, 'video', n);
  const emptySound = [...usedSoundTracks(before)]
    .filter((t) => !usedSoundTracks(state).has(t))
    .sort((a, b) => Math.abs(b) - Math.abs(a));
  for (const n of emptySound) state = deleteTrack(state, 'audio', n);
  return state;
}

/** The sound tracks in use renumbered consecutively, the first non-negative one becoming 0. */
export function compactSoundTracks(state: TrackState): TrackState {
  const used = [...usedSoundTracks(state)].sort((a, b) => a - b);
  const zeroAt = used.findIndex((t) => t >= 0);
  const base = zeroAt < 0 ? used.length : zeroAt;
  const map = new Map(used.map((t, i) => [t, i - base]));
  const move = <C extends ProjectClip>(c: C, track: number): C => {
    const next = map.get(track);
    return next === undefined || next === track ? c : { ...c, audioTrack: next };
  };
  return {
    ...state,
    clips: state.clips.map((c) =>
      c.linked === false && soundOn(c) ? move(c, storylineSoundTrack(c)) : c,
    ),
    lifted: state.lifted.map((c) =>
      soundOn(c) && c.audioTrack !== undefined ? move(c, soundTrackOf(c)) : c,
    ),
  };
}

/**
 * With an empty storyline and the visible lifted media on one track without overlaps, those clips
 * become the storyline; otherwise undefined.
 */
export function storylineFromLifted(state: TrackState): TrackState | undefined {
  if (state.clips.length > 0) return undefined;
  const media = state.lifted
    .filter((c) => pictureOn(c) && !isOverlay(c))
    .sort((a, b) => liftedStart(a) - liftedStart(b));
  if (media.length === 0 || new Set(media.map(videoTrackOf)).size !== 1) return undefined;
  for (let i = 1; i < media.length; i += 1)
    if (liftedStart(media[i]) < liftedEnd(media[i - 1]) - 1e-9) return undefined;
  const clips = media.map((clip, i) => {
    const storyline = dropRule(clip);
    const next = media[i + 1];
    if (next && liftedStart(next) - liftedEnd(clip) > 0)
      storyline.gapAfterSec = Math.min(MAX_GAP, liftedStart(next) - liftedEnd(clip));
    if (clip.linked === false && soundOn(clip) && clip.audioTrack !== undefined)
      storyline.audioTrack = clip.audioTrack;
    return storyline;
  });
  const gone = new Set(media.map((c) => c.id));
  return {
    clips,
    headGapSec: Math.min(MAX_GAP, liftedStart(media[0])),
    lifted: state.lifted.filter((c) => !gone.has(c.id)),
  };
}
