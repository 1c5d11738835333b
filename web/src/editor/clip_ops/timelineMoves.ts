// The timeline's moves of clips as plain functions of the edit: along the storyline (to a time, to a
// slot), up onto and back off the tracks above it, by nudges of whole frames, and of detached sound;
// each answers the new edit with its notice, a refusal to show, or null when nothing would change.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import {
  dropLiftedClips,
  liftedStart,
  liftStorylineClip,
  normalizeTracks,
  reanchorLifted,
  setLiftedPlacement,
  storylineSoundTrack,
  storylineStarts,
  videoTrackOf,
  type TrackState,
} from '../../project/model/tracks';
import { snapToFrame } from '../../project/model/timeline';
import { formatDurationShort } from '../../ui/format';
import { isFreezeFrame, playbackRate } from './clipFields';
import { moveClipsToIndex } from './arrange';
import { moveClipBlock, type SnapTarget } from './blockMove';
import { keepDetachedAudio, linkGroupOf, setDetachedAudio } from './detachedAudio';
import { carryGroupMembers } from './groups';
import { DEFAULT_MIN_PIECE } from './pieces';
import { cutSoundsUnderEach } from './soundsUnder';
import type { ClipLaneRef } from './timelineModel';
import { type CommandContext, type CommandOutcome, type Notice, blockIdsOf, carriedGroups, gatheredBlockOf, trackNotice, withStoryline } from './timelineCommands';

/**
 * Drags a storyline clip (with its group) so that the block starts as near `blockStart` as it may.
 * A group whose members were moved apart is first pulled together, all in the same edit; the group's
 * upper-track members come along.
 */
export function moveClipToTime(
  given: CommandContext,
  clipId: string,
  blockStart: number,
  tolerance: number,
  dwell: number,
  magnets: readonly SnapTarget[],
  bySelection = false,
): CommandOutcome {
  const state = cutSoundsUnderEach(given.state, given.fileOf);
  const ctx = { ...given, state };
  const block = gatheredBlockOf(ctx, clipId, bySelection);
  const { ids } = block;
  const before = storylineStarts(state.clips, state.headGapSec);
  const startOf = new Map(state.clips.map((c, i) => [c.id, before[i]!]));
  // The targets were read off the timeline as it stands; those of clips the pulling moved go with them.
  const gatheredStarts = storylineStarts(block.clips, state.headGapSec);
  const pulled = new Map(block.clips.map((c, i) => [c.id, gatheredStarts[i]! - startOf.get(c.id)!]));
  const targets = magnets.map((m) => (m.clipId !== undefined && pulled.has(m.clipId) ? { ...m, at: m.at + pulled.get(m.clipId)! } : m));
  // A dwell at the left edge becomes a gap in front of the storyline, the block landing after it.
  const extra = ctx.magnet ? 0 : Math.max(0, dwell);
  const open = ctx.openGroupId ?? undefined;
  const moved = moveClipBlock(block.clips, state.headGapSec + extra, ids, blockStart + extra, tolerance, targets, ctx.magnet, open);
  if (moved.reason) return { refused: { reason: moved.reason } };
  const after = storylineStarts(moved.clips, moved.headGap);
  if (moved.clips.length === state.clips.length && moved.clips.every((c, i) => Math.abs(after[i]! - (startOf.get(c.id) ?? NaN)) < 1e-9)) return null;
  const index = moved.clips.findIndex((c) => c.id === clipId);
  const edit = withStoryline(state, moved.clips, moved.headGap);
  const first = ids[0]!;
  const shift = after[moved.clips.findIndex((c) => c.id === first)]! - startOf.get(first)!;
  const carried = block.carried.length > 0 ? carryGroupMembers(state, edit.lifted, ids, carriedGroups(state.clips, ids, ctx.openGroupId), shift) : edit.lifted;
  const followed = bySelection ? withFollowers(ctx, { ...edit, lifted: carried }, new Set([...ids, ...block.carried]), startOf, shift) : { ...edit, lifted: carried };
  return {
    edit: followed,
    notice: { key: 'movedClipOf', values: { index: index + 1, total: moved.clips.length } },
    snapped: moved.snapped,
  };
}

/**
 * The selected detached sounds and lifted clips outside a moved block, each moved by the block's
 * shift from where it stood: a sound keeps its time against the block, not against its own picture.
 */
function withFollowers(ctx: CommandContext, edit: TrackState, block: ReadonlySet<string>, startOf: ReadonlyMap<string, number>, shift: number): TrackState {
  let { clips, lifted } = edit;
  const starts = storylineStarts(clips, edit.headGapSec);
  for (const entry of ctx.selection) {
    if (block.has(entry.clipId)) continue;
    const story = ctx.state.clips.find((c) => c.id === entry.clipId);
    const was = ctx.state.lifted.find((c) => c.id === entry.clipId);
    if (story) {
      const sound = story.linked === false && story.audioEnabled !== false && (entry.lane === 'audio' || (entry.lane === null && story.videoEnabled === false));
      const at = clips.findIndex((c) => c.id === story.id);
      if (!sound || at < 0) continue;
      const heard = startOf.get(story.id)! + ((story.audioOffsetSec as number | undefined) ?? 0) + shift;
      clips = setDetachedAudio(clips, story.id, Math.max(0, heard) - starts[at]!, storylineSoundTrack(story));
    } else if (was) {
      lifted = lifted.map((c) => (c.id === was.id ? { ...c, connectStartSec: Math.max(0, liftedStart(was) + shift) } : c));
    }
  }
  return { ...edit, clips, lifted };
}

/** The upper-track members of the closed groups of the given storyline clips. */
function groupLiftedIds(state: TrackState, ids: Iterable<string>, openGroupId: string | null | undefined): string[] {
  const groups = carriedGroups(state.clips, [...ids], openGroupId);
  return state.lifted.filter((c) => groups.has(linkGroupOf(c) ?? '')).map((c) => c.id);
}

export const UNGROUP_TO_MOVE = 'Ungroup the clips to move them separately.';

/**
 * Moves a storyline clip with its group so that the block begins at a storyline index. A group whose
 * members stand apart is refused: moving it by places would say nothing about the clips between them.
 * The group's detached sound keeps its place in time.
 */
export function moveClipToIndex(ctx: CommandContext, clipId: string, toIndex: number): CommandOutcome {
  const state = cutSoundsUnderEach(ctx.state, ctx.fileOf);
  const ids = new Set(blockIdsOf(state.clips, clipId, ctx.openGroupId));
  const indexes = state.clips.flatMap((c, i) => (ids.has(c.id) ? [i] : []));
  if (indexes.length === 0) return null;
  const first = indexes[0]!;
  if (indexes[indexes.length - 1]! - first + 1 !== indexes.length) return { refused: { reason: UNGROUP_TO_MOVE } };
  if (!Number.isInteger(toIndex) || toIndex === first || toIndex < 0 || toIndex > state.clips.length - indexes.length) return null;
  const reordered = moveClipsToIndex(state.clips, indexes, toIndex);
  const moved = keepDetachedAudio(state.clips, state.headGapSec, reordered, state.headGapSec, [...ids]);
  const index = moved.findIndex((c) => c.id === clipId);
  return {
    edit: withStoryline(state, moved, state.headGapSec),
    notice: { key: 'movedClipOf', values: { index: index + 1, total: moved.length } },
    selection: [...ids, ...groupLiftedIds(state, ids, ctx.openGroupId)].map((id) => ({ clipId: id, lane: null })),
  };
}

/**
 * Moves the one selected clip (a closed group selected whole counts as one) a place earlier or later
 * in the storyline. A selected sound alone is refused: the keys reorder clips, sounds move by a drag.
 */
export function moveSelectionSlot(ctx: CommandContext, direction: -1 | 1): CommandOutcome {
  const { clips, lifted } = ctx.state;
  const byId = new Map<string, ProjectClip>([...clips, ...lifted].map((c) => [c.id, c]));
  const entries = ctx.selection.filter((e) => byId.has(e.clipId));
  if (entries.length === 0) return null;
  const blockOf = (id: string) => {
    const group = linkGroupOf(byId.get(id)!);
    return group && group !== ctx.openGroupId ? `group:${group}` : id;
  };
  if (new Set(entries.map((e) => blockOf(e.clipId))).size > 1) return { refused: { key: 'selectOneToMove' } };
  const sound = (e: ClipLaneRef) => {
    const clip = byId.get(e.clipId)!;
    return clip.videoEnabled === false || (clip.linked === false && e.lane === 'audio');
  };
  if (entries.every(sound)) return { refused: { key: 'dragAudioToMove' } };
  const chosen = new Set(entries.map((e) => e.clipId));
  const lead = clips.find((c) => chosen.has(c.id));
  if (!lead) return null;
  const block = new Set(blockIdsOf(clips, lead.id, ctx.openGroupId));
  const first = clips.findIndex((c) => block.has(c.id));
  return moveClipToIndex(ctx, lead.id, first + direction);
}

/** An unlinked clip with picture and sound lifted off the storyline leaves its sound there. */
export const soundStaysOnLift = (clip: ProjectClip) => clip.linked === false && clip.videoEnabled !== false && clip.audioEnabled !== false;

/** Lifts a storyline clip to an upper video track at a start time. */
export function liftClip(ctx: CommandContext, clipId: string, start: number, track: number): CommandOutcome {
  const clip = ctx.state.clips.find((c) => c.id === clipId);
  const result = liftStorylineClip(ctx.state, clipId, track, start, { magnetic: ctx.magnet });
  if ('refused' in result) return { refused: { reason: result.refused } };
  const position = ctx.state.clips.findIndex((c) => c.id === clipId) + 1;
  const added = result.state.lifted[result.state.lifted.length - 1]!;
  const soundStays = clip !== undefined && soundStaysOnLift(clip);
  return {
    edit: result.state,
    notice: { key: soundStays ? 'liftedVideoOnly' : 'liftedClip', values: { clip: position, track: trackNotice('video', track) } },
    selection: [{ clipId: added.id, lane: null }],
  };
}

/** Moves a lifted clip to a start and video track. */
export function moveLiftedClip(ctx: CommandContext, clipId: string, start: number, track: number): CommandOutcome {
  const clip = ctx.state.lifted.find((c) => c.id === clipId);
  if (!clip) return null;
  const sameTrack = track === (clip.videoTrack || 1);
  if (Math.abs(start - liftedStart(clip)) < 1e-4 && sameTrack) return null;
  const result = setLiftedPlacement(ctx.state, clipId, start, track);
  if ('refused' in result) return { refused: { reason: result.refused } };
  return {
    edit: result.state,
    notice: sameTrack ? { key: 'movedTheClip' } : { key: 'movedTheClipTo', values: { track: trackNotice('video', track) } },
    selection: [{ clipId, lane: null }],
  };
}

/**
 * Moves several clips to another video track by a time shift and a track change. Storyline clips are
 * lifted together onto the target track; upper-track clips taken up with them (a closed group that
 * reaches from the storyline onto upper tracks) rise by as many tracks from where they stood. Lifted
 * clips alone all move by the same track change, whether they share a track or not: those that would
 * land on the storyline's own track go back into it, at the earliest of their shifted starts. The
 * moved clips become the selection.
 */
export function moveVideoSelectionToTrack(
  ctx: CommandContext,
  ids: readonly string[],
  shift: number,
  target: number,
  source: number,
  tolerance: number,
): CommandOutcome {
  const { state } = ctx;
  const chosen = [...new Set(ids)];
  if (chosen.length < 2 || !Number.isFinite(shift) || !Number.isInteger(target) || !Number.isInteger(source)) return null;
  const selection = (list: readonly string[]) => list.map((clipId) => ({ clipId, lane: null }));
  if (chosen.some((id) => state.clips.some((c) => c.id === id))) {
    const upper = chosen.filter((id) => !state.clips.some((c) => c.id === id)).map((id) => state.lifted.find((c) => c.id === id));
    if (target === 0 || (upper.length > 0 && (source !== 0 || target < 0)) || upper.some((c) => c === undefined)) return null;
    const starts = storylineStarts(state.clips, state.headGapSec);
    let next = state;
    const liftedIds: string[] = [];
    for (const [i, clip] of state.clips.entries()) {
      if (!chosen.includes(clip.id)) continue;
      const result = liftStorylineClip(next, clip.id, target, starts[i]! + shift, { magnetic: ctx.magnet });
      if ('refused' in result) return { refused: { reason: result.refused } };
      next = result.state;
      liftedIds.push(next.lifted[next.lifted.length - 1]!.id);
    }
    // From where they stood, not where the storyline's closing carried them.
    const risen = (upper as LiftedClip[]).map((clip) => ({ clip, track: clip.videoEnabled === false ? videoTrackOf(clip) : videoTrackOf(clip) + target }));
    for (const { clip, track } of risen) {
      const result = setLiftedPlacement(next, clip.id, Math.max(0, liftedStart(clip) + shift), track);
      if ('refused' in result) return { refused: { reason: result.refused } };
      next = result.state;
    }
    const count = liftedIds.length + risen.length;
    const onOneTrack = risen.every(({ clip, track }) => clip.videoEnabled === false || track === target);
    const notice: Notice = onOneTrack
      ? { key: 'movedClipsTo', values: { count, track: trackNotice('video', target) } }
      : { key: 'movedClipsTrackDelta', values: { count, direction: { key: 'tracksUp' }, tracks: { key: 'trackCount', values: { count: target } } } };
    return { edit: normalizeTracks(next), notice, selection: selection([...liftedIds, ...risen.map(({ clip }) => clip.id)]) };
  }
  const moving = chosen.map((id) => state.lifted.find((c) => c.id === id));
  if (moving.some((c) => c === undefined)) return null;
  const clips = moving as LiftedClip[];
  const delta = target - source;
  if (Math.abs(shift) < 1e-4 && delta === 0) return null;
  // A clip without a picture has no video track to change: it only follows in time.
  const landsOn = (clip: LiftedClip) => (clip.videoEnabled === false ? videoTrackOf(clip) : videoTrackOf(clip) + delta);
  const dropped = clips.filter((c) => landsOn(c) === 0);
  let next: TrackState = state;
  if (dropped.length > 0) {
    const at = Math.min(...dropped.map(liftedStart)) + shift;
    const result = dropLiftedClips(state, dropped.map((c) => c.id), Math.max(0, at), { snapTolerance: tolerance, magnetic: ctx.magnet });
    if ('refused' in result) return { refused: { reason: result.refused } };
    // The clips left on the tracks keep their place over the storyline, except the ones moved here.
    const shifted = new Set(clips.map((c) => c.id));
    const anchored = reanchorLifted(state.clips, state.headGapSec, result.state.clips, result.state.headGapSec, result.state.lifted).lifted;
    next = { ...result.state, lifted: anchored.map((c) => (shifted.has(c.id) ? result.state.lifted.find((x) => x.id === c.id)! : c)) };
  }
  for (const clip of clips) {
    if (landsOn(clip) === 0) continue;
    const result = setLiftedPlacement(next, clip.id, Math.max(0, liftedStart(clip) + shift), landsOn(clip));
    if ('refused' in result) return { refused: { reason: result.refused } };
    next = result.state;
  }
  const tracks = new Set(clips.filter((c) => c.videoEnabled !== false).map(videoTrackOf));
  let notice: Notice;
  if (tracks.size <= 1) notice = { key: 'movedClipsTo', values: { count: clips.length, track: trackNotice('video', target) } };
  else if (delta === 0) notice = { key: 'movedClips', values: { count: clips.length } };
  else notice = { key: 'movedClipsTrackDelta', values: { count: clips.length, direction: { key: delta > 0 ? 'tracksUp' : 'tracksDown' }, tracks: { key: 'trackCount', values: { count: Math.abs(delta) } } } };
  return { edit: normalizeTracks(next), notice, selection: selection(chosen) };
}

/** Puts a lifted clip back into the storyline at a time. */
export function dropLiftedClip(ctx: CommandContext, clipId: string, start: number, tolerance: number): CommandOutcome {
  const result = dropLiftedClips(ctx.state, [clipId], start, { snapTolerance: tolerance, magnetic: ctx.magnet });
  if ('refused' in result) return { refused: { reason: result.refused } };
  const { clips, headGapSec } = result.state;
  const others = result.state.lifted;
  const lifted = reanchorLifted(ctx.state.clips, ctx.state.headGapSec, clips, headGapSec, others).lifted;
  const index = clips.findIndex((c) => c.id === clipId);
  return {
    edit: { clips, headGapSec, lifted },
    notice: { key: 'droppedBack', values: { index: index + 1, total: clips.length } },
    selection: [{ clipId, lane: null }],
  };
}

export const NOTHING_TO_NUDGE = 'Nothing to nudge.';
export const SELECT_TO_NUDGE = 'Select a clip to nudge.';
export const NO_ROOM_RIGHT = 'No room to nudge right.';
export const NO_ROOM_LEFT = 'No room to nudge left.';

/** How much of its length a clip can give up at one edge (timeline seconds); a freeze frame none. */
function canLose(clip: ProjectClip, minDuration: number): number {
  if (isFreezeFrame(clip)) return 0;
  return Math.max(0, clip.out - clip.in - minDuration) / playbackRate(clip);
}

/** A nudge distance as the notice reads it: whole frames when it is a whole number of frames. */
export function nudgeDistance(seconds: number, fps: number): Notice | string {
  const frames = Math.abs(seconds) * fps;
  return Math.abs(frames - Math.round(frames)) <= 0.001 ? { key: 'workspaceFeedback.frameDistance', values: { count: Math.round(frames) } } : formatDurationShort(Math.abs(seconds));
}

/**
 * Moves the selected clips by a number of frames: storyline runs take the room of the gaps around
 * them and then trim the neighbour they push into, detached sounds and lifted clips shift with them.
 * A trimmed edge lands on a frame of its own source (`frameRateOf`), the part of a frame it had to
 * give up beyond the nudge left as empty space beside it: a frame of the project is not a frame of
 * footage shot at another rate, and an edge between two frames plays shorter in the export.
 */
export function nudgeSelection(
  ctx: CommandContext,
  frames: number,
  fps: number | undefined,
  minDurationOf: (clip: ProjectClip) => number = () => DEFAULT_MIN_PIECE,
  frameRateOf: (sourceId: string) => number | undefined = () => undefined,
): CommandOutcome {
  const rate = fps !== undefined && fps > 0 ? fps : 30;
  const delta = frames / rate;
  if (!Number.isFinite(delta) || delta === 0) return { refused: { reason: NOTHING_TO_NUDGE } };
  const { state } = ctx;
  const storyIds = new Set<string>();
  const soundIds = new Set<string>();
  const liftedIds = new Set<string>();
  for (const entry of ctx.selection) {
    const onStory = state.clips.find((c) => c.id === entry.clipId);
    if (onStory && entry.lane === 'audio' && onStory.linked === false) soundIds.add(entry.clipId);
    else if (onStory) for (const id of blockIdsOf(state.clips, entry.clipId, ctx.openGroupId)) storyIds.add(id);
    else if (state.lifted.some((c) => c.id === entry.clipId)) liftedIds.add(entry.clipId);
  }
  // A closed group moves as one: its upper-track members go with its storyline clips.
  for (const id of groupLiftedIds(state, storyIds, ctx.openGroupId)) liftedIds.add(id);
  for (const id of storyIds) soundIds.delete(id);
  if (storyIds.size + soundIds.size + liftedIds.size === 0) return { refused: { reason: SELECT_TO_NUDGE } };
  const clips = state.clips;
  const runs: { first: number; last: number }[] = [];
  clips.forEach((c, i) => {
    if (!storyIds.has(c.id)) return;
    const run = runs[runs.length - 1];
    if (run && run.last === i - 1) run.last = i;
    else runs.push({ first: i, last: i });
  });
  const gapBefore = (i: number) => (i === 0 ? state.headGapSec : ((clips[i - 1]!.gapAfterSec as number | undefined) ?? 0));
  const gapAfterOf = (i: number) => (clips[i]!.gapAfterSec as number | undefined) ?? 0;
  const right = delta > 0;
  let room = Infinity;
  for (const run of runs) {
    if (right) room = Math.min(room, run.last + 1 < clips.length ? gapAfterOf(run.last) + canLose(clips[run.last + 1]!, minDurationOf(clips[run.last + 1]!)) : Infinity);
    else room = Math.min(room, gapBefore(run.first) + (run.first > 0 ? canLose(clips[run.first - 1]!, minDurationOf(clips[run.first - 1]!)) : 0));
  }
  if (!right) {
    const starts = storylineStarts(clips, state.headGapSec);
    for (const id of soundIds) {
      const i = clips.findIndex((c) => c.id === id);
      room = Math.min(room, starts[i]! + ((clips[i]!.audioOffsetSec as number | undefined) ?? 0));
    }
    for (const id of liftedIds) room = Math.min(room, liftedStart(state.lifted.find((c) => c.id === id)!));
  }
  const amount = Math.min(Math.abs(delta), room);
  if (!(amount >= 1e-6)) return { refused: { reason: right ? NO_ROOM_RIGHT : NO_ROOM_LEFT } };
  const next = clips.map((c) => ({ ...c }));
  let headGapSec = state.headGapSec;
  const setGapBefore = (i: number, seconds: number) => {
    if (i === 0) headGapSec = seconds;
    else next[i - 1]!.gapAfterSec = seconds;
  };
  const trimmed = new Set<string>();
  const trimRate = (clip: ProjectClip) => frameRateOf(clip.sourceId);
  // What rounding leaves of an edge already on its frame is no gap.
  const sliver = (seconds: number) => (seconds > 1e-9 ? seconds : 0);
  for (const run of runs) {
    const before = gapBefore(run.first);
    const after = gapAfterOf(run.last);
    if (right) {
      setGapBefore(run.first, before + amount);
      const rest = amount - Math.min(after, amount);
      next[run.last]!.gapAfterSec = Math.max(0, after - amount);
      if (rest > 1e-9 && run.last + 1 < next.length) {
        const pushed = next[run.last + 1]!;
        const cut = snapToFrame(pushed.in + rest * playbackRate(pushed), trimRate(pushed), 'up');
        next[run.last]!.gapAfterSec = sliver((cut - pushed.in) / playbackRate(pushed) - rest);
        pushed.in = cut;
        trimmed.add(pushed.id);
      }
    } else {
      const rest = amount - Math.min(before, amount);
      setGapBefore(run.first, Math.max(0, before - amount));
      next[run.last]!.gapAfterSec = after + amount;
      if (rest > 1e-9 && run.first > 0) {
        const pushed = next[run.first - 1]!;
        const cut = snapToFrame(pushed.out - rest * playbackRate(pushed), trimRate(pushed), 'down');
        setGapBefore(run.first, sliver((pushed.out - cut) / playbackRate(pushed) - rest));
        pushed.out = cut;
        trimmed.add(pushed.id);
      }
    }
  }
  for (const c of next) if (c.gapAfterSec === 0) delete c.gapAfterSec;
  const shift = right ? amount : -amount;
  for (const id of soundIds) {
    const c = next.find((x) => x.id === id)!;
    c.audioOffsetSec = ((c.audioOffsetSec as number | undefined) ?? 0) + shift;
  }
  const moved = { ...state, clips: next, headGapSec };
  const anchored = withStoryline(state, next, headGapSec);
  const lifted = anchored.lifted.map((c) => (liftedIds.has(c.id) ? { ...c, connectStartSec: Math.max(0, liftedStart(state.lifted.find((x) => x.id === c.id)!) + shift) } : c));
  const count = storyIds.size + soundIds.size + liftedIds.size;
  const side = right ? 'Right' : 'Left';
  return {
    edit: { ...moved, lifted },
    notice: {
      key: count === 1 ? `workspaceFeedback.nudgedOne${side}` : `workspaceFeedback.nudged${side}`,
      values: {
        count,
        distance: nudgeDistance(amount, rate),
        trimmed: trimmed.size === 0 ? '' : trimmed.size === 1 ? { key: 'workspaceFeedback.nudgeTrimmingOne' } : { key: 'workspaceFeedback.nudgeTrimmingCount', values: { count: trimmed.size } },
      },
    },
  };
}

/** Moves the detached sound of a storyline clip to an offset from its picture and an audio track. */
export function moveClipAudio(ctx: CommandContext, clipId: string, offset: number, track: number): CommandOutcome {
  const index = ctx.state.clips.findIndex((c) => c.id === clipId);
  const found = ctx.state.clips[index];
  if (!found || found.audioEnabled === false || !Number.isFinite(offset)) return null;
  // A linked clip's sound leaves the storyline's row only when it is all the clip has: it is
  // unlinked first, with no picture to leave behind.
  const wasLinked = found.linked !== false;
  if (wasLinked && !(ctx.soundOnly?.has(found.sourceId) && track !== 0)) return null;
  const clip: ProjectClip = wasLinked ? { ...found, linked: false, videoEnabled: false } : found;
  const unlinked = ctx.state.clips.map((c, i) => (i === index ? clip : c));
  const before = { offset: (clip.audioOffsetSec as number | undefined) ?? 0, track: storylineSoundTrack(clip) };
  if (!wasLinked && Math.abs(offset - before.offset) < 1e-4 && track === before.track) return null;
  const clips = setDetachedAudio(unlinked, clipId, Math.max(offset, -storylineStarts(ctx.state.clips, ctx.state.headGapSec)[index]!), track);
  const moved = clips[index]!;
  const after = { offset: (moved.audioOffsetSec as number | undefined) ?? 0, track: storylineSoundTrack(moved) };
  let notice: Notice;
  if (wasLinked || after.track !== before.track) notice = { key: 'moveAudioToTrack', values: { clip: index + 1, track: trackNotice('audio', after.track) } };
  else if (Math.abs(after.offset) < 1e-4) notice = { key: 'moveAudioUnderVideo', values: { clip: index + 1 } };
  else notice = { key: 'moveAudio', values: { clip: index + 1 } };
  return { edit: { ...ctx.state, clips }, notice, selection: [{ clipId, lane: 'audio' }] };
}

/**
 * The members of a group move: the selected detached sounds and lifted clips, when the selection
 * holds at least two of them and no storyline picture; null otherwise.
 */
export function groupMoveMembers(ctx: CommandContext): { soundIds: string[]; liftedIds: string[] } | null {
  const { state } = ctx;
  const soundIds = new Set<string>();
  const liftedIds = new Set<string>();
  for (const entry of ctx.selection) {
    const onStory = state.clips.find((c) => c.id === entry.clipId);
    if (onStory) {
      const sound = onStory.linked === false && onStory.audioEnabled !== false && (entry.lane === 'audio' || (entry.lane === null && onStory.videoEnabled === false));
      if (!sound) return null;
      soundIds.add(entry.clipId);
    } else if (state.lifted.some((c) => c.id === entry.clipId)) liftedIds.add(entry.clipId);
  }
  if (soundIds.size + liftedIds.size < 2) return null;
  return { soundIds: [...soundIds], liftedIds: [...liftedIds] };
}

/** Moves the selected detached sounds and lifted clips together in time, each on its own track. */
export function moveSelectionBy(ctx: CommandContext, shift: number): CommandOutcome {
  const members = groupMoveMembers(ctx);
  if (!members || !Number.isFinite(shift) || Math.abs(shift) < 1e-4) return null;
  let state: TrackState = ctx.state;
  for (const id of members.soundIds) {
    const clip = state.clips.find((c) => c.id === id)!;
    state = { ...state, clips: setDetachedAudio(state.clips, id, ((clip.audioOffsetSec as number | undefined) ?? 0) + shift, storylineSoundTrack(clip)) };
  }
  for (const id of members.liftedIds) {
    const clip = state.lifted.find((c) => c.id === id)!;
    const result = setLiftedPlacement(state, id, liftedStart(clip) + shift, clip.videoTrack || 1);
    if ('refused' in result) return { refused: { reason: result.refused } };
    state = result.state;
  }
  return {
    edit: normalizeTracks(state),
    notice: { key: 'movedClips', values: { count: members.soundIds.length + members.liftedIds.length } },
    selection: [...ctx.selection],
  };
}
