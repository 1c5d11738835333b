// The timeline's verbs on clips as plain functions of the edit: each reads the storyline, the lifted
// clips and the selection, and answers the new edit with its notice (one undoable step for the
// caller), a refusal to show, or null when nothing would change.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import {
  duplicateLiftedClips,
  liftedEnd,
  liftedOverSpans,
  liftedStart,
  MISSING_CLIPS,
  newClipIds,
  normalizeTracks,
  reanchorLifted,
  removedStorylineSpans,
  removeStorylineClips,
  compactSoundTracks,
  deleteTrack,
  detachSound,
  isAttached,
  soundTrackOf,
  splitLiftedClip,
  usedSoundTracks,
  storylineStarts,
  tracksInUse,
  videoTrackOf,
  type Span,
  type TrackState,
} from '../../project/model/tracks';
import { isFreezeFrame, playbackRate, timelineDuration } from './clipFields';
import { snapToFrame } from '../../project/model/timeline';
import { duplicateClips, gatherClips, removeClipsLeavingGap } from './arrange';
import { detachClipAudio, linkGroupOf, setClipLane } from './detachedAudio';
import { gapAfter, withGapAfter } from './gaps';
import { groupIsBlock, ungroup } from './groups';
import { trimClipEdge, type ClipEdge, type EdgeLimits } from './edgeTrim';
import { withManualLength } from './zoomEdits';
import { closeEmptySpace, closeEmptyStretches, emptyStretches, insertGap, resizeGapAfter } from './emptySpace';
import { DEFAULT_MIN_PIECE, snapSplitToWordGap, splitClip, trimClipAtPoint } from './pieces';
import { insertFreezeFrame } from './speed';
import { pasteTimelineClipboard, type ClipboardEntry, type ClipboardPaste, type TimelineClipboardRecord } from './timelineClipboard';
import { cutSoundsAtEnds, cutSoundsUnderEach, playsUnder, soundCopy, soundsUnder, withoutSoundsUnder, withSoundsTrimmed, type SoundUnder } from './soundsUnder';
import type { ClipLaneRef, Lane } from './timelineModel';
import { timelineDurationOf, timelineRanges, trackName } from './timelineModel';

/** A text of the editor dictionary (under "timelineEdits" unless the key names its block) or a reason sentence of an operation. */
export type Notice = { key: string; values?: Record<string, unknown> } | { reason: string };

export type CommandOutcome =
  | {
      edit: TrackState;
      notice: Notice;
      selection?: ClipLaneRef[];
      addedSources?: ProjectSource[];
      /** Clips of an ungrouped group whose shared look could not be kept exactly. */
      lookLost?: number;
      /** A moved block met a snap target. */
      snapped?: boolean;
      /** Duplicated clips: each original's id and a copy's, a pair for each copy. */
      copies?: readonly (readonly [string, string])[];
    }
  | { refused: Notice }
  | null;

export interface CommandContext {
  state: TrackState;
  magnet: boolean;
  selection: readonly ClipLaneRef[];
  /** The group open for editing its members: they are moved and deleted one by one. */
  openGroupId?: string | null;
  /** The frame's width / height, for baking a group's look into its members. */
  aspect?: number;
  /** Sources with sound and no picture: the sound of their linked clips may leave the storyline's row. */
  soundOnly?: ReadonlySet<string>;
  /** The file a source plays from: a sound stream's source answers its file's id. */
  fileOf: (sourceId: string) => string;
  /**
   * The words a clip plays, in source seconds and in order, where they live in the project-wide
   * transcript rather than on the clip (a split moves out of them into a word gap).
   */
  spokenWords?: (clipId: string) => readonly SpokenWord[];
}

export interface SpokenWord {
  start: number;
  end: number;
}

/** The words each clip plays, from a transcript's placed words and the clip each is heard in. */
export function spokenWordsOf(
  words: readonly { sourceStart: number; sourceEnd: number }[],
  owners: readonly { clip: { id: string } }[],
): (clipId: string) => readonly SpokenWord[] {
  const byClip = new Map<string, SpokenWord[]>();
  words.forEach((word, i) => {
    const id = owners[i]?.clip.id;
    if (id === undefined) return;
    const list = byClip.get(id) ?? [];
    list.push({ start: word.sourceStart, end: word.sourceEnd });
    byClip.set(id, list);
  });
  for (const list of byClip.values()) list.sort((a, b) => a.start - b.start);
  return (clipId) => byClip.get(clipId) ?? [];
}

export const trackNotice = (lane: Lane, track: number): Notice => {
  const name = trackName(lane, track);
  return { key: `timeline.trackNames.${name.key}`, values: { number: name.number } };
};

/**
 * The storyline block a press on a clip drags: its link group, in storyline order; a member of the
 * group open for editing moves alone.
 */
export function blockIdsOf(clips: readonly ProjectClip[], clipId: string, openGroupId: string | null = null): string[] {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip) return [clipId];
  const group = linkGroupOf(clip);
  return group && group !== openGroupId ? clips.filter((c) => linkGroupOf(c) === group).map((c) => c.id) : [clipId];
}

/**
 * The storyline clip whose block a press on an upper-track clip or a detached sound of a closed
 * group drags: the group's first storyline member; null when the clip is in no closed group or its
 * group has no storyline clip.
 */
export function groupLeadOf(ctx: CommandContext, clipId: string): string | null {
  const { clips, lifted } = ctx.state;
  const clip = clips.find((c) => c.id === clipId) ?? lifted.find((c) => c.id === clipId);
  const group = clip && linkGroupOf(clip);
  if (!group || group === ctx.openGroupId) return null;
  return clips.find((c) => linkGroupOf(c) === group)?.id ?? null;
}

/** The storyline a drag of a clip's block works on, and where the pressed clip lies in it. */
export interface GatheredBlock {
  /** The block's storyline clips, in storyline order. */
  ids: string[];
  /** The storyline with the block pulled together behind its first clip. */
  clips: ProjectClip[];
  /** How far the pressed clip starts after the block's first clip in that storyline. */
  offset: number;
  /** Upper-track members of the block's closed groups: they move with it. */
  carried: string[];
}

/**
 * The storyline pictures of a selection of several clips that holds `clipId` among them: those of
 * linked clips and of unlinked clips selected whole or by their picture; null otherwise.
 */
export function selectedPictureIds(ctx: CommandContext, clipId: string): string[] | null {
  const ids = new Set<string>();
  for (const entry of ctx.selection) {
    const clip = ctx.state.clips.find((c) => c.id === entry.clipId);
    if (clip && (clip.linked !== false || entry.lane !== 'audio')) ids.add(clip.id);
  }
  return ids.size > 1 && ids.has(clipId) ? [...ids] : null;
}

/**
 * The block a press on a storyline clip drags (with `bySelection`, the selected pictures it is one
 * of, each with its group), pulled together behind its first clip when its members stand apart. A
 * gap the pulling leaves at the end of the timeline goes: the end keeps the gap it had.
 */
export function gatheredBlockOf(ctx: CommandContext, clipId: string, bySelection = false): GatheredBlock {
  const { clips, headGapSec, lifted } = ctx.state;
  const picked = bySelection ? selectedPictureIds(ctx, clipId) : null;
  const chosen = new Set((picked ?? [clipId]).flatMap((id) => blockIdsOf(clips, id, ctx.openGroupId)));
  const inOrder = clips.filter((c) => chosen.has(c.id)).map((c) => c.id);
  const ids = inOrder.length > 0 ? inOrder : [clipId];
  const gathered = gatherClips(clips, ids);
  const last = gathered.length - 1;
  if (last >= 0 && gathered[last]!.id !== clips[last]!.id) gathered[last] = withGapAfter(gathered[last]!, gapAfter(clips[last]!));
  const starts = storylineStarts(gathered, headGapSec);
  const first = gathered.findIndex((c) => ids.includes(c.id));
  const pressed = gathered.findIndex((c) => c.id === clipId);
  const groups = carriedGroups(clips, ids, ctx.openGroupId);
  return {
    ids,
    clips: gathered,
    offset: first >= 0 && pressed >= 0 ? starts[pressed]! - starts[first]! : 0,
    carried: lifted.filter((c) => groups.has(linkGroupOf(c) ?? '')).map((c) => c.id),
  };
}

/** The closed groups a storyline block carries whole. */
export function carriedGroups(clips: readonly ProjectClip[], ids: readonly string[], openGroupId: string | null | undefined): Set<string> {
  const chosen = new Set(ids);
  const groups = new Set<string>();
  for (const c of clips) {
    const group = chosen.has(c.id) ? linkGroupOf(c) : undefined;
    if (group && group !== openGroupId) groups.add(group);
  }
  return groups;
}

export const withStoryline = (state: TrackState, clips: ProjectClip[], headGapSec: number, join = false): TrackState => ({
  clips,
  headGapSec,
  lifted: reanchorLifted(state.clips, state.headGapSec, clips, headGapSec, state.lifted, { join }).lifted,
});

/** Trims or restores one edge of a clip to a source time, and a picture's sound clips under it with it (`withSoundsTrimmed`). */
export function trimEdge(ctx: CommandContext, clipId: string, edge: ClipEdge, sourceTime: number, limits: EdgeLimits): CommandOutcome {
  const result = trimClipEdge(ctx.state, clipId, edge, sourceTime, limits);
  if (result === null) return null;
  if ('refused' in result) return { refused: { reason: result.refused } };
  const rate = (result.before.out - result.before.in) / Math.max(1e-9, lengthOf(ctx.state, clipId));
  const change = (result.after.out - result.after.in - (result.before.out - result.before.in)) / rate;
  const restored = change > 0;
  const duration = Math.abs(change);
  const position = ctx.state.clips.findIndex((c) => c.id === clipId) + 1;
  const key = result.lifted ? (restored ? 'restoredOfTheClip' : 'trimmedFromTheClip') : restored ? 'restoredOfClip' : 'trimmedFromClip';
  const trimmed = withSoundsTrimmed(ctx.state, result.state, clipId, ctx.fileOf);
  // A zoom block trimmed by hand keeps the length it was given rather than following its zoom.
  const state = result.lifted ? { ...trimmed, lifted: trimmed.lifted.map((c) => (c.id === clipId ? withManualLength(c) : c)) } : trimmed;
  return { edit: state, notice: { key, values: { duration, clip: position } } };
}

function lengthOf(state: TrackState, id: string): number {
  const clip = state.clips.find((c) => c.id === id) ?? state.lifted.find((c) => c.id === id);
  return clip ? timelineDuration(clip) : 0;
}

interface SelectionParts {
  whole: string[];
  halves: { clipId: string; lane: Lane }[];
}

/** The selection as whole clips and single halves of unlinked clips, without entries of missing clips. */
export function selectionParts(state: TrackState, selection: readonly ClipLaneRef[]): SelectionParts {
  const byId = new Map<string, ProjectClip>([...state.clips, ...state.lifted].map((c) => [c.id, c]));
  const lanes = new Map<string, Set<Lane | null>>();
  for (const entry of selection) {
    const clip = byId.get(entry.clipId);
    if (!clip) continue;
    const lane = clip.linked === false ? entry.lane : null;
    if (lane !== null && (lane === 'video' ? clip.videoEnabled === false : clip.audioEnabled === false)) continue;
    const set = lanes.get(entry.clipId) ?? new Set();
    set.add(lane);
    lanes.set(entry.clipId, set);
  }
  const whole: string[] = [];
  const halves: { clipId: string; lane: Lane }[] = [];
  for (const [clipId, set] of lanes) {
    const clip = byId.get(clipId)!;
    const bothOn = clip.videoEnabled !== false && clip.audioEnabled !== false;
    if (set.has(null) || set.size === 2 || !bothOn) whole.push(clipId);
    else halves.push({ clipId, lane: [...set][0] as Lane });
  }
  return { whole, halves };
}

/**
 * The state without the clips `ids`; a storyline clip takes the part of its own file's sound clips
 * under it (`withoutSoundsUnder`) and, closing its gap, the lifted clips that start over it.
 */
function removeClips(before: TrackState, ids: readonly string[], closeGap: boolean, fileOf: (sourceId: string) => string): TrackState {
  const gone = new Set(ids);
  const state = withoutSoundsUnder(before, before.clips.filter((c) => gone.has(c.id)).map((c) => c.id), fileOf);
  const lifted = state.lifted.filter((c) => !gone.has(c.id));
  const storyIds = state.clips.filter((c) => gone.has(c.id)).map((c) => c.id);
  const base = { ...state, lifted };
  if (storyIds.length === 0) return base;
  if (closeGap) return removeStorylineClips(base, storyIds);
  const left = removeClipsLeavingGap(state.clips, state.headGapSec, storyIds);
  return withStoryline(base, left.clips, left.headGap);
}

function switchOff(state: TrackState, halves: readonly { clipId: string; lane: Lane }[]): TrackState {
  let clips = state.clips;
  let lifted: LiftedClip[] = state.lifted;
  for (const half of halves) {
    if (clips.some((c) => c.id === half.clipId)) clips = setClipLane(clips, half.clipId, half.lane, false);
    else lifted = setClipLane(lifted, half.clipId, half.lane, false) as LiftedClip[];
  }
  return { ...state, clips, lifted };
}

/**
 * Deletes the selection: whole clips go (their storyline space stays as a gap unless the gap closes,
 * which the magnet always does), single halves of unlinked clips are switched off.
 */
export function deleteSelection(ctx: CommandContext, closeGapAsked: boolean): CommandOutcome {
  const { state } = ctx;
  const closeGap = closeGapAsked || ctx.magnet;
  const removeWhole = (from: TrackState, ids: readonly string[], close: boolean) => removeClips(from, ids, close, ctx.fileOf);
  const parts = selectionParts(state, ctx.selection);
  const position = (id: string) => state.clips.findIndex((c) => c.id === id) + 1;
  if (parts.whole.length === 0 && parts.halves.length === 0) return null;
  // One clip of a closed group takes the group with it.
  if (parts.whole.length === 1 && parts.halves.length === 0) {
    const id = parts.whole[0]!;
    const lifted = state.lifted.find((c) => c.id === id);
    if (lifted) return { edit: removeWhole(state, [id], closeGap), notice: { key: 'removedLifted' }, selection: [] };
    const group = blockIdsOf(state.clips, id, ctx.openGroupId);
    if (group.length > 1) return { edit: removeWhole(state, group, closeGap), notice: { key: 'deletedGrouped', values: { count: group.length } }, selection: [] };
    return { edit: removeWhole(state, [id], closeGap), notice: { key: 'removedClip', values: { clip: position(id) } }, selection: [] };
  }
  if (parts.whole.length === 0 && parts.halves.length === 1) {
    const half = parts.halves[0]!;
    const other: Lane = half.lane === 'video' ? 'audio' : 'video';
    if (!state.clips.some((c) => c.id === half.clipId)) return { edit: removeWhole(state, [half.clipId], closeGap), notice: { key: 'removedLifted' }, selection: [] };
    return {
      edit: switchOff(state, [half]),
      notice: { key: half.lane === 'video' ? 'deletedVideoOfClip' : 'deletedAudioOfClip', values: { clip: position(half.clipId) } },
      selection: [{ clipId: half.clipId, lane: other }],
    };
  }
  const edit = removeWhole(switchOff(state, parts.halves), parts.whole, closeGap);
  let notice: Notice;
  if (parts.whole.length === 0) {
    const lanes = new Set(parts.halves.map((h) => h.lane));
    const count = parts.halves.length;
    notice = lanes.size === 1 ? { key: lanes.has('video') ? 'deletedVideoOf' : 'deletedAudioOf', values: { count } } : { key: 'deletedPartsOf', values: { count } };
  } else if (parts.halves.length > 0) {
    notice = { key: 'deletedPartly', values: { count: parts.whole.length + parts.halves.length, partialCount: parts.halves.length } };
  } else {
    notice = { key: 'deletedCount', values: { count: parts.whole.length } };
  }
  return { edit, notice, selection: [] };
}

/** What a delete would take: whole cards (lane null) or single halves, and the spans cut out of lifted clips. */
export interface DeleteThreat {
  cards: ClipLaneRef[];
  cut: ReadonlyMap<string, Span[]>;
}

/** What `deleteSelection` with the same context would take, without taking it. */
export function deleteThreat(ctx: CommandContext, closeGapAsked: boolean): DeleteThreat {
  const { state } = ctx;
  const parts = selectionParts(state, ctx.selection);
  const inStoryline = (id: string) => state.clips.some((c) => c.id === id);
  let { whole, halves } = parts;
  if (whole.length === 1 && halves.length === 0 && inStoryline(whole[0]!)) whole = blockIdsOf(state.clips, whole[0]!, ctx.openGroupId);
  else if (whole.length === 0 && halves.length === 1 && !inStoryline(halves[0]!.clipId)) {
    whole = [halves[0]!.clipId];
    halves = [];
  }
  const cards: ClipLaneRef[] = [...whole.map((clipId) => ({ clipId, lane: null })), ...halves];
  const cut = new Map<string, Span[]>();
  // The sound clips of a deleted picture's own file lose the part under it, gap closed or not.
  const { fileOf } = ctx;
  const starts = storylineStarts(state.clips, state.headGapSec);
  const pictures = state.clips.flatMap((c, i) => (whole.includes(c.id) ? [[c, { start: starts[i]!, end: starts[i]! + timelineDuration(c) }] as const] : []));
  const own = new Set<string>();
  for (const clip of state.lifted) {
    const [start, end] = [liftedStart(clip), liftedEnd(clip)];
    const under = pictures.filter(([c, r]) => playsUnder(c, clip, fileOf) && r.start < end && r.end > start).map(([, r]) => ({ start: Math.max(r.start, start), end: Math.min(r.end, end) }));
    if (whole.includes(clip.id) || under.length === 0) continue;
    own.add(clip.id);
    if (under.reduce((sum, r) => sum + r.end - r.start, 0) >= end - start - 1e-9) cards.push({ clipId: clip.id, lane: null });
    else cut.set(clip.id, under);
  }
  const spans = closeGapAsked || ctx.magnet ? removedStorylineSpans(state, whole.filter(inStoryline)) : [];
  if (spans.length === 0) return { cards, cut };
  for (const clip of state.lifted) {
    if (whole.includes(clip.id) || own.has(clip.id)) continue;
    const over = liftedOverSpans(clip, spans);
    if (over === 'gone') cards.push({ clipId: clip.id, lane: null });
    else if (over !== 'kept') {
      const start = liftedStart(clip);
      const end = liftedEnd(clip);
      cut.set(
        clip.id,
        spans.filter((r) => r.start < end && r.end > start).map((r) => ({ start: Math.max(r.start, start), end: Math.min(r.end, end) })),
      );
    }
  }
  return { cards, cut };
}

const sameItems = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((item, i) => item === b[i]);

/**
 * Inserts a gap at a time; the magnetic timeline keeps no gaps, so there it does nothing. Nor does
 * a gap at or after the end of everything: the timeline ends with its last clip, so with nothing
 * after the time to move there is no change to make, and no step to undo.
 */
export function insertGapAt(ctx: CommandContext, time: number, seconds: number, minPieceOf?: (sourceId: string) => number, frameRateOf: FrameRateOf = () => undefined): CommandOutcome {
  if (ctx.magnet) return null;
  const { clips, headGapSec, lifted } = ctx.state;
  // A gap inside a clip cuts it at the frame shown there.
  const starts = storylineStarts(clips, headGapSec);
  const index = clips.findIndex((c, i) => spans(time, starts[i]!, c));
  const clip = clips[index];
  const at = clip ? starts[index]! + (onSourceFrame(clip, clip.in + (time - starts[index]!) * playbackRate(clip), frameRateOf) - clip.in) / playbackRate(clip) : time;
  const result = insertGap(clips, headGapSec, lifted, at, seconds, minPieceOf);
  if ('reason' in result) return { refused: { reason: result.reason } };
  if (result.headGap === headGapSec && sameItems(result.clips, clips) && sameItems(result.lifted, lifted)) return null;
  return { edit: { clips: result.clips, headGapSec: result.headGap, lifted: result.lifted }, notice: { key: 'insertedGap', values: { duration: seconds } }, selection: [] };
}

/** The lane of an unlinked storyline clip that was switched off while the other stays on. */
export function restoreLaneOf(clip: ProjectClip | undefined, sourceHasSound: boolean): Lane | null {
  if (!clip || clip.linked !== false) return null;
  const picture = clip.videoEnabled !== false;
  const sound = clip.audioEnabled !== false;
  if (picture && !sound && sourceHasSound) return 'audio';
  if (!picture && sound) return 'video';
  return null;
}

/** Switches a deleted lane of a storyline clip back on; the clip stays unlinked. */
export function restoreLane(ctx: CommandContext, clipId: string, lane: Lane): CommandOutcome {
  const index = ctx.state.clips.findIndex((c) => c.id === clipId);
  if (index < 0) return null;
  const clips = setClipLane(ctx.state.clips, clipId, lane, true);
  return {
    edit: { ...ctx.state, clips },
    notice: { key: lane === 'audio' ? 'restoredAudio' : 'restoredVideo', values: { clip: index + 1 } },
    selection: [{ clipId, lane }],
  };
}

/**
 * Detaches the sound of the clicked clip, or of every selected clip when it is part of a selection
 * of two or more: clips whose source has picture and sound and that play them together. A storyline
 * clip is unlinked in place; a clip of an upper track is split into its picture and a sound clip of
 * its own, which the timeline places on the first audio track free at its time. The sound lanes
 * join the selection.
 */
export function detachAudio(ctx: CommandContext, clipId: string, detachableSources: ReadonlySet<string>): CommandOutcome {
  const { state } = ctx;
  const ids = new Set(menuEntries(state, ctx.selection, clipId, 'video').map((e) => e.clipId));
  const targets = state.clips.filter((c) => ids.has(c.id) && c.linked !== false && detachableSources.has(c.sourceId));
  const liftedTargets = state.lifted.filter((c) => ids.has(c.id) && isAttached(c) && detachableSources.has(c.sourceId));
  if (targets.length === 0 && liftedTargets.length === 0) {
    const clip = [...state.clips, ...state.lifted].find((c) => c.id === clipId);
    return clip && clip.linked !== false ? { refused: { key: 'audioDetachRequiresSound' } } : null;
  }
  const clips = targets.reduce((list, c) => detachClipAudio(list, c.id), state.clips);
  let split: TrackState = { ...state, clips };
  const soundOf = new Map<string, string>();
  for (const c of liftedTargets) {
    const result = detachSound(split, c.id);
    if ('refused' in result) return { refused: { reason: result.refused } };
    const at = result.state.lifted.findIndex((x) => x.id === c.id);
    soundOf.set(c.id, result.state.lifted[at + 1]!.id);
    split = result.state;
  }
  // The new sounds are placed after every sound already there, which keeps its track; in the list
  // each stays right after its picture.
  const placeSounds = (): TrackState => {
    const made = new Set(soundOf.values());
    const order = new Map(split.lifted.map((c, i) => [c.id, i]));
    const placed = normalizeTracks({ ...split, lifted: [...split.lifted.filter((c) => !made.has(c.id)), ...split.lifted.filter((c) => made.has(c.id))] });
    return { ...placed, lifted: [...placed.lifted].sort((x, y) => (order.get(x.id) ?? order.size) - (order.get(y.id) ?? order.size)) };
  };
  const edit = soundOf.size > 0 ? placeSounds() : split;
  const detached = new Set(targets.map((c) => c.id));
  const seen = new Set<string>();
  const selection: ClipLaneRef[] = [];
  for (const entry of ctx.selection) {
    if (soundOf.has(entry.clipId)) continue;
    if (!detached.has(entry.clipId)) selection.push(entry);
    else if (!seen.has(entry.clipId)) selection.push({ clipId: entry.clipId, lane: 'audio' });
    seen.add(entry.clipId);
  }
  for (const c of targets) if (!seen.has(c.id)) selection.push({ clipId: c.id, lane: 'audio' });
  for (const sound of soundOf.values()) selection.push({ clipId: sound, lane: 'audio' });
  const count = targets.length + liftedTargets.length;
  let notice: Notice = count === 1 ? { key: 'detachSingle' } : { key: 'detachCount', values: { count } };
  if (count === 1 && liftedTargets.length === 1) {
    // The track named is the one the new sound clip ends on once the timeline has placed it.
    const sound = edit.lifted.find((c) => c.id === soundOf.get(liftedTargets[0]!.id))!;
    const track = soundTrackOf(sound);
    notice = track === 0 ? { key: 'detachTrackOne' } : { key: 'detachTrackOccupied', values: { track: trackNotice('audio', track) } };
  }
  return { edit, notice, selection };
}

/** The entries a clip's menu acts on: the selection when the clip is part of a larger one, else the clip. */
export function menuEntries(state: TrackState, selection: readonly ClipLaneRef[], clipId: string, lane: Lane): ClipLaneRef[] {
  if (selection.length > 1 && selection.some((e) => e.clipId === clipId)) return [...selection];
  const clip = [...state.clips, ...state.lifted].find((c) => c.id === clipId);
  return [{ clipId, lane: clip && clip.linked === false ? lane : null }];
}

/** The label of a clip menu's Delete entry, and of Delete and close gap (null when it is not offered). */
export function deleteLabels(state: TrackState, entries: readonly ClipLaneRef[], restoreLane: Lane | null, magnet: boolean): { remove: Notice; closeGap: Notice | null } {
  const parts = selectionParts(state, entries);
  const lifted = entries.length === 1 && state.lifted.some((c) => c.id === entries[0]!.clipId);
  const closing = (notice: Notice | null) => (magnet || lifted ? null : notice);
  if (entries.length > 1 && parts.halves.length > 0) {
    const lanes = new Set(parts.halves.map((h) => h.lane));
    const count = parts.halves.length;
    let remove: Notice;
    if (parts.whole.length > 0) remove = { key: 'menu.deleteSelection' };
    else if (lanes.size === 2) remove = { key: 'menu.deleteFrom', values: { count } };
    else if (count === 1) remove = { key: lanes.has('video') ? 'menu.deleteVideo' : 'menu.deleteAudio' };
    else remove = { key: lanes.has('video') ? 'menu.deleteVideoOf' : 'menu.deleteAudioOf', values: { count } };
    const whole = parts.whole.length;
    const gap: Notice | null = whole === 0 ? null : whole === 1 && count === 0 ? { key: 'menu.deleteCloseGap' } : { key: 'menu.deleteSelectionCloseGaps' };
    return { remove, closeGap: closing(gap) };
  }
  const distinct = parts.whole.length + parts.halves.length;
  if (distinct >= 2) return { remove: { key: 'menu.deleteCount', values: { count: distinct } }, closeGap: closing({ key: 'menu.deleteCountCloseGaps', values: { count: distinct } }) };
  const single = parts.halves[0];
  if (single && restoreLane === null) return { remove: { key: single.lane === 'video' ? 'menu.deleteVideo' : 'menu.deleteAudio' }, closeGap: null };
  return { remove: { key: 'menu.deleteClip' }, closeGap: closing({ key: 'menu.deleteCloseGap' }) };
}

/** Whether a clip starting at `start` holds `time` strictly inside it. */
const spans = (time: number, start: number, clip: ProjectClip) => time > start + 1e-9 && time < start + timelineDuration(clip) - 1e-9;

export const CANNOT_SPLIT = 'That clip cannot be split there.';

export type FrameRateOf = (sourceId: string) => number | undefined;

/**
 * A cut at a source time moved down to the start of the frame of its footage shown there: a
 * playhead stands anywhere (a word's start, where playback paused), and a cut between two frames
 * plays a part of a frame less in the export than on the timeline.
 */
const onSourceFrame = (clip: ProjectClip, at: number, frameRateOf: FrameRateOf) => (isFreezeFrame(clip) ? at : Math.max(clip.in, snapToFrame(at, frameRateOf(clip.sourceId), 'down')));

/**
 * Splits what lies under the playhead: the storyline clip it is strictly inside and the lifted clips
 * that span it; when the selection holds some of those, only they are split.
 */
export function splitAtPlayhead(
  ctx: CommandContext,
  time: number,
  minPieceOf: (clip: ProjectClip) => number = () => DEFAULT_MIN_PIECE,
  frameRateOf: FrameRateOf = () => undefined,
): CommandOutcome {
  const { state } = ctx;
  const starts = storylineStarts(state.clips, state.headGapSec);
  let targets = [
    ...state.clips.filter((c, i) => spans(time, starts[i]!, c)).map((c) => c.id),
    ...state.lifted.filter((c) => spans(time, liftedStart(c), c)).map((c) => c.id),
  ];
  const chosen = new Set(ctx.selection.map((e) => e.clipId));
  if (targets.some((id) => chosen.has(id))) targets = targets.filter((id) => chosen.has(id));
  if (targets.length === 0) return null;
  let edit: TrackState = state;
  let split = 0;
  let refusal: string | undefined;
  // Each clip the playhead was over is split once, its words read from the edit as it was: a split
  // inside a word moves to the word gap nearer to it, so the word stays whole in one half. It then
  // goes to the frame shown there, or the next one when that frame starts inside a word; a gap
  // shorter than a frame keeps it where it is.
  const inWordGap = (clip: ProjectClip, at: number) => {
    const words = ctx.spokenWords?.(clip.id) ?? [];
    const point = snapSplitToWordGap(words, at);
    const inWord = (t: number) => words.some((w) => t > w.start + 1e-9 && t < w.end - 1e-9);
    const next = isFreezeFrame(clip) ? point : snapToFrame(point, frameRateOf(clip.sourceId), 'up');
    return [onSourceFrame(clip, point, frameRateOf), next].find((t) => !inWord(t)) ?? point;
  };
  for (const id of targets) {
    const index = edit.clips.findIndex((c) => c.id === id);
    if (index >= 0) {
      const clip = edit.clips[index]!;
      const at = clip.in + (time - storylineStarts(edit.clips, edit.headGapSec)[index]!) * playbackRate(clip);
      const result = splitClip(edit.clips, id, inWordGap(clip, at), minPieceOf(clip), edit.lifted.map((c) => c.id));
      if (result.halves) {
        edit = withStoryline(edit, result.clips, edit.headGapSec);
        split += 1;
      } else refusal ??= result.reason;
      continue;
    }
    const clip = edit.lifted.find((c) => c.id === id)!;
    const result = splitLiftedClip(edit, id, inWordGap(clip, clip.in + (time - liftedStart(clip)) * playbackRate(clip)), minPieceOf(clip));
    if ('state' in result) {
      edit = result.state;
      split += 1;
    } else refusal ??= result.refused;
  }
  if (split === 0) return { refused: { reason: refusal ?? CANNOT_SPLIT } };
  return { edit, notice: split === 1 ? { key: 'clipSplit' } : { key: 'splitCount', values: { count: split } }, selection: [] };
}

export const FREEZE_OFF_CLIP = 'Move the playhead over this clip to freeze a frame of it.';
export const CANNOT_FREEZE = 'A frame cannot be frozen there.';

/** The storyline clip whose span holds `time`, from its start up to (not at) its end. */
export function storylineClipAt(state: TrackState, time: number): ProjectClip | null {
  const starts = storylineStarts(state.clips, state.headGapSec);
  return state.clips.find((c, i) => time >= starts[i]! - 1e-9 && time < starts[i]! + timelineDuration(c) - 1e-9) ?? null;
}

/** Holds the frame of a storyline clip under `time` for `holdSec`; the freeze clip becomes the selection. */
export function freezeFrameAt(ctx: CommandContext, clipId: string, time: number, holdSec: number, frameRateOf: (sourceId: string) => number | undefined): CommandOutcome {
  const { state } = ctx;
  const clip = storylineClipAt(state, time);
  if (!clip || clip.id !== clipId) return { refused: { reason: FREEZE_OFF_CLIP } };
  const start = storylineStarts(state.clips, state.headGapSec)[state.clips.indexOf(clip)]!;
  const at = clip.in + (time - start) * playbackRate(clip);
  const result = insertFreezeFrame(state.clips, clipId, at, {
    frameRate: frameRateOf(clip.sourceId),
    holdSec,
    reservedIds: state.lifted.map((c) => c.id),
  });
  if (result.freezeId === null) return { refused: { reason: result.reason ?? CANNOT_FREEZE } };
  return {
    edit: withStoryline(state, result.clips, state.headGapSec),
    notice: { key: 'freezeAdded' },
    selection: [{ clipId: result.freezeId, lane: null }],
  };
}

export const TRIM_TOO_NEAR = 'Move the playhead further into the clip — a trim there would leave nothing on one side.';

/**
 * Removes everything before ("left") or after ("right") the playhead in the clips under it: the
 * storyline clip it is inside, whose followers close up behind it, and the lifted clips that span
 * it. A lifted clip too near its edge to keep a piece goes when the storyline clip was trimmed, and
 * on its own refuses. `playhead` is where the playhead goes: the kept clip's start after a trim of
 * its head, else where it stood.
 */
export function rippleTrimAtPlayhead(
  ctx: CommandContext,
  time: number,
  side: 'left' | 'right',
  minPieceOf: (clip: ProjectClip) => number = () => DEFAULT_MIN_PIECE,
  frameRateOf: FrameRateOf = () => undefined,
): { outcome: CommandOutcome; playhead: number } {
  // A stream's clip under several pieces of a split picture is cut at their edges first: trimmed
  // whole at the playhead, it would leave the other pieces silent.
  const state = cutSoundsUnderEach(ctx.state, ctx.fileOf);
  const starts = storylineStarts(state.clips, state.headGapSec);
  const index = state.clips.findIndex((c, i) => spans(time, starts[i]!, c));
  let storyline: ReturnType<typeof trimClipAtPoint> | null = null;
  let reason: string | undefined;
  if (index >= 0) {
    const clip = state.clips[index]!;
    const at = onSourceFrame(clip, clip.in + (time - starts[index]!) * playbackRate(clip), frameRateOf);
    const trimmed = trimClipAtPoint(state.clips, clip.id, at, side, minPieceOf(clip), state.lifted.map((c) => c.id));
    if (trimmed.keptId) storyline = trimmed;
    else reason = trimmed.reason;
  }
  let edit: TrackState = state;
  let liftedTrimmed = 0;
  const tooNear: string[] = [];
  for (const clip of state.lifted.filter((c) => spans(time, liftedStart(c), c))) {
    const split = splitLiftedClip(edit, clip.id, onSourceFrame(clip, clip.in + (time - liftedStart(clip)) * playbackRate(clip), frameRateOf), minPieceOf(clip));
    if (!('state' in split)) {
      tooNear.push(clip.id);
      continue;
    }
    // The kept piece stays the clip it was, under its id.
    const [first, second] = split.state.lifted.filter((c) => !edit.lifted.includes(c));
    const kept = side === 'left' ? { ...second!, id: clip.id } : first!;
    edit = { ...edit, lifted: edit.lifted.map((c) => (c.id === clip.id ? kept : c)) };
    liftedTrimmed += 1;
  }
  if (!storyline && liftedTrimmed === 0) {
    return { outcome: reason || tooNear.length > 0 ? { refused: { reason: reason ?? TRIM_TOO_NEAR } } : null, playhead: time };
  }
  if (storyline) {
    const gone = new Set(tooNear);
    edit = withStoryline({ ...edit, lifted: edit.lifted.filter((c) => !gone.has(c.id)) }, storyline.clips, state.headGapSec);
  }
  const count = (storyline ? 1 : 0) + liftedTrimmed;
  const base = side === 'left' ? 'removedBefore' : 'removedAfter';
  const end = timelineDurationOf(timelineRanges(edit.clips, edit.lifted, edit.headGapSec));
  const playhead = side === 'left' && storyline ? starts[index]! : time;
  return {
    outcome: { edit, notice: count > 1 ? { key: `${base}Count`, values: { count } } : { key: base }, selection: [] },
    playhead: Math.min(end, Math.max(0, playhead)),
  };
}

/**
 * What a copy or cut takes: the clicked clip (on its lane) when it is not part of a larger
 * selection, else the selection; a clip's link group comes whole, and with `withAttached` so do the
 * lifted clips that start over a copied storyline clip. Of the sound clips of a taken storyline
 * clip's own file that play under it (`playsUnder`, the streams of a camera's microphones) the part
 * under it comes too. A clip
 * taken by one half alone is copied unlinked with its other half off and no sound offset; a sound
 * half goes onto an upper track. `refs` are the taken clips as selection entries (a half with its lane).
 */
export function clipboardEntries(
  state: TrackState,
  selection: readonly ClipLaneRef[],
  clipId: string | null,
  lane: Lane,
  withAttached: boolean,
  fileOf: (sourceId: string) => string,
): { entries: ClipboardEntry[]; refs: ClipLaneRef[] } {
  const parts = selectionParts(state, clipId === null ? selection : menuEntries(state, selection, clipId, lane));
  const all = [...state.clips, ...state.lifted];
  const wholeIds = new Set(parts.whole);
  for (const id of [...parts.whole, ...parts.halves.map((h) => h.clipId)]) {
    const group = linkGroupOf(all.find((c) => c.id === id)!);
    if (group) for (const c of all) if (linkGroupOf(c) === group) wholeIds.add(c.id);
  }
  const starts = storylineStarts(state.clips, state.headGapSec);
  const storyStart = new Map(state.clips.map((c, i) => [c.id, starts[i]!]));
  // The parts of sound clips under taken storyline clips, each "<id>#<n>"; a part of one clip under
  // two pieces is taken once for each.
  const soundParts: ClipboardEntry[] = [];
  for (const c of state.clips.filter((x) => wholeIds.has(x.id))) {
    const from = storyStart.get(c.id)!;
    const to = from + timelineDuration(c);
    for (const up of state.lifted) {
      if (wholeIds.has(up.id)) continue;
      if (!playsUnder(c, up, fileOf)) {
        if (withAttached && liftedStart(up) >= from - 1e-9 && liftedStart(up) < to - 1e-9) wholeIds.add(up.id);
        continue;
      }
      const at = Math.max(from, liftedStart(up));
      const end = Math.min(to, liftedEnd(up));
      if (end - at > 1e-9) soundParts.push({ originalId: `${up.id}#${soundParts.length}`, clip: soundCopy({ sound: up, owner: c.id, from: at, to: end }, up.id, at), startSec: at });
    }
  }
  const entries: ClipboardEntry[] = [...soundParts];
  const refs: ClipLaneRef[] = [];
  for (const c of all) {
    const half = wholeIds.has(c.id) ? undefined : parts.halves.find((h) => h.clipId === c.id);
    if (!wholeIds.has(c.id) && !half) continue;
    const onStoryline = storyStart.get(c.id);
    const clip = structuredClone(c) as ProjectClip;
    let startSec = onStoryline ?? liftedStart(c as LiftedClip);
    if (onStoryline === undefined) clip.videoTrack = videoTrackOf(c);
    if (half) {
      clip.linked = false;
      delete clip.audioOffsetSec;
      if (half.lane === 'video') clip.audioEnabled = false;
      else {
        if (onStoryline !== undefined) startSec += (c.audioOffsetSec as number | undefined) ?? 0;
        clip.videoEnabled = false;
        clip.videoTrack = videoTrackOf(c);
        clip.connectStartSec = startSec;
      }
    }
    entries.push({ originalId: c.id, clip, startSec });
    refs.push({ clipId: c.id, lane: half ? half.lane : null });
  }
  entries.sort((a, b) => a.startSec - b.startSec);
  return { entries, refs };
}

/** A copy's notice: one clip alone, or how many. */
const copiedNotice = (entries: readonly ClipboardEntry[]): Notice =>
  entries.length === 1 ? { key: 'copiedClip' } : { key: 'workspaceFeedback.copiedClips', values: { count: entries.length } };

export interface ClipboardTake {
  entries: ClipboardEntry[];
  notice: Notice;
}

/** What copying writes to the clipboard and says; null when there is nothing to copy. */
export function copyClips(ctx: CommandContext, clipId: string | null, lane: Lane = 'video'): ClipboardTake | null {
  const { entries } = clipboardEntries(ctx.state, ctx.selection, clipId, lane, true, ctx.fileOf);
  return entries.length === 0 ? null : { entries, notice: copiedNotice(entries) };
}

/**
 * Cutting: the clips are deleted as Delete would (gaps closing with the magnet) and the clipboard
 * takes them with the lifted clips that went with them. Without anything deleted it is a copy.
 */
export function cutClips(ctx: CommandContext, clipId: string | null, lane: Lane = 'video'): { take: ClipboardTake; outcome: CommandOutcome } | null {
  const { entries, refs } = clipboardEntries(ctx.state, ctx.selection, clipId, lane, false, ctx.fileOf);
  if (entries.length === 0) return null;
  const removed = deleteSelection({ ...ctx, selection: refs }, false);
  if (!removed || !('edit' in removed)) return { take: { entries, notice: copiedNotice(entries) }, outcome: null };
  const kept = new Set(removed.edit.lifted.map((c) => c.id));
  const taken = new Set(entries.map((e) => e.originalId.split('#')[0]!));
  const withGone = clipboardEntries(ctx.state, ctx.state.lifted.filter((c) => !kept.has(c.id) && !taken.has(c.id)).map((c) => ({ clipId: c.id, lane: null })), null, lane, false, ctx.fileOf).entries;
  const all = [...entries, ...withGone].sort((a, b) => a.startSec - b.startSec);
  const only = all.length === 1 ? all[0]! : null;
  const position = only ? ctx.state.clips.findIndex((c) => c.id === only.originalId) + 1 : 0;
  const notice: Notice = only ? (position > 0 ? { key: 'cutClip', values: { clip: position } } : { key: 'cutTheClip' }) : { key: 'workspaceFeedback.cutClips', values: { count: all.length } };
  return { take: { entries: all, notice }, outcome: { ...removed, notice } };
}

/**
 * Pastes a clipboard record at a time: the new clips become the selection; sources the project
 * lacks come with the edit. A record that cannot be pasted there is refused with its reason.
 */
export function pasteClips(ctx: CommandContext, record: TimelineClipboardRecord, sources: readonly ProjectSource[], time: number): CommandOutcome {
  let paste: ClipboardPaste;
  try {
    paste = pasteTimelineClipboard(record, ctx.state.clips, ctx.state.lifted, ctx.state.headGapSec, sources, [], time);
  } catch (error) {
    return { refused: { reason: error instanceof Error && error.message !== '' ? error.message : PASTE_FAILED } };
  }
  const linked = new Set([...paste.clips, ...paste.lifted].filter((c) => c.linked !== false).map((c) => c.id));
  return {
    edit: normalizeTracks({ clips: paste.clips, headGapSec: paste.headGap, lifted: paste.lifted }),
    addedSources: paste.addedSources,
    notice: paste.newIds.length === 1 ? { key: 'pastedClip' } : { key: 'workspaceFeedback.pastedClipsAtPlayhead', values: { count: paste.newIds.length } },
    selection: paste.newIds.map((clipId) => ({ clipId, lane: linked.has(clipId) ? null : ([...paste.clips, ...paste.lifted].find((c) => c.id === clipId)?.videoEnabled === false ? 'audio' : 'video') })),
  };
}

export const PASTE_FAILED = 'Paste failed.';

export { groupIsBlock } from './groups';

/** The next free group id: "g" and one more than the largest number in use. */
function nextGroupId(state: TrackState): string {
  const numbers = [...state.clips, ...state.lifted].map((c) => /^g(\d+)$/.exec(linkGroupOf(c) ?? '')?.[1]).filter((n): n is string => n !== undefined);
  return `g${Math.max(0, ...numbers.map(Number)) + 1}`;
}

/**
 * The group toggle of a clip: a grouped clip's whole group is ungrouped; a selection of two or more
 * clips that holds it becomes one group when the clips stand together.
 */
export function toggleClipGroup(ctx: CommandContext, clipId: string): CommandOutcome {
  const { state } = ctx;
  const all = [...state.clips, ...state.lifted];
  const clip = all.find((c) => c.id === clipId);
  if (!clip) return null;
  const group = linkGroupOf(clip);
  if (group) {
    const members = all.filter((c) => linkGroupOf(c) === group);
    const parted = ungroup(state, group, ctx.aspect);
    const edit = { ...state, clips: parted.clips, lifted: parted.lifted };
    const notice: Notice = members.length > 1 ? { key: 'ungroupedCount', values: { count: members.length } } : { key: 'ungroupedSingle' };
    return { edit, notice, selection: ctx.selection.filter((e) => all.some((c) => c.id === e.clipId)), lookLost: parted.inexact.length };
  }
  const ids = [...new Set(ctx.selection.map((e) => e.clipId))].filter((id) => all.some((c) => c.id === id));
  if (ids.length < 2 || !ids.includes(clipId)) return null;
  if (!groupIsBlock(state, ids)) return { refused: { key: 'groupNotContiguous' } };
  const id = nextGroupId(state);
  const chosen = new Set(ids);
  const join = <T extends ProjectClip>(clips: readonly T[]) => clips.map((c) => (chosen.has(c.id) ? { ...c, linkGroupId: id } : c));
  const ordered = [...state.clips, ...state.lifted].filter((c) => chosen.has(c.id)).map((c) => ({ clipId: c.id, lane: null }));
  return { edit: { ...state, clips: join(state.clips), lifted: join(state.lifted) }, notice: { key: 'grouped', values: { count: ids.length } }, selection: ordered };
}

const gapOf = (state: TrackState, afterClipId: string | null): number =>
  afterClipId === null ? state.headGapSec : ((state.clips.find((c) => c.id === afterClipId)?.gapAfterSec as number | undefined) ?? 0);

/** Sets the length of a storyline gap (null: the head gap); the magnetic timeline keeps no gaps to resize. */
export function resizeGap(ctx: CommandContext, afterClipId: string | null, seconds: number): CommandOutcome {
  if (ctx.magnet) return null;
  const result = resizeGapAfter(ctx.state.clips, ctx.state.headGapSec, ctx.state.lifted, afterClipId, seconds);
  if (!result) return null;
  return {
    edit: { clips: result.clips, headGapSec: result.headGap, lifted: result.lifted },
    notice: seconds === 0 ? { key: 'closedGap' } : { key: 'resizedGap', values: { duration: seconds } },
  };
}

/** Closes one storyline gap, moving what follows it earlier. */
export function closeGap(ctx: CommandContext, afterClipId: string | null): CommandOutcome {
  const length = gapOf(ctx.state, afterClipId);
  const result = length > 0 ? resizeGapAfter(ctx.state.clips, ctx.state.headGapSec, ctx.state.lifted, afterClipId, 0) : undefined;
  if (!result) return { refused: { key: 'gapAlreadyClosed' } };
  return { edit: { clips: result.clips, headGapSec: result.headGap, lifted: result.lifted }, notice: { key: 'closedGapOf', values: { duration: length } } };
}

/** Closes one stretch where nothing plays, on every track: what follows it moves earlier. */
export function closeEmptySpaceAt(ctx: CommandContext, start: number, end: number): CommandOutcome {
  const { clips, headGapSec, lifted } = ctx.state;
  const closed = closeEmptySpace(clips, headGapSec, lifted, start, end);
  if (!closed) return { refused: { key: 'spaceGone' } };
  return { edit: { clips: closed.clips, headGapSec: closed.headGap, lifted: closed.lifted }, notice: { key: 'closedGapOf', values: { duration: closed.closed } } };
}

/** Deletes one track that holds nothing; the tracks beyond it move one step toward the main track. */
export function deleteEmptyTrack(ctx: CommandContext, lane: Lane, track: number): CommandOutcome {
  const { state } = ctx;
  if ((lane === 'video' && track === 0) || tracksInUse(state, lane).has(track)) return { refused: { key: 'trackNotEmpty' } };
  const edit = deleteTrack(state, lane, track);
  const same = <T>(a: readonly T[], b: readonly T[]) => a.every((item, i) => item === b[i]);
  if (same(edit.clips, state.clips) && same(edit.lifted, state.lifted)) return { refused: { key: 'trackGone' } };
  return { edit, notice: { key: 'deletedTrack', values: { track: trackNotice(lane, track) } } };
}

/** Lifted pictures on tracks that follow each other from 1 (and from -1 below the storyline). */
function compactVideoTracks(state: TrackState): { state: TrackState; deleted: number } {
  const used = [...new Set(state.lifted.map(videoTrackOf))];
  const rank = new Map<number, number>();
  let deleted = 0;
  for (const sign of [1, -1]) {
    const side = used.filter((t) => Math.sign(t) === sign).sort((a, b) => Math.abs(a) - Math.abs(b));
    side.forEach((track, i) => rank.set(track, sign * (i + 1)));
    if (side.length > 0) deleted += Math.abs(side[side.length - 1]!) - side.length;
  }
  const lifted = state.lifted.map((c) => {
    const track = rank.get(videoTrackOf(c))!;
    return track === videoTrackOf(c) ? c : { ...c, videoTrack: track };
  });
  return { state: { ...state, lifted }, deleted };
}

/** How many sound rows stand empty between the lowest and highest in use, row 0 counted always. */
function emptySoundRows(state: TrackState): number {
  const used = usedSoundTracks(state);
  const rows = [...used, 0];
  return Math.max(...rows) - Math.min(...rows) + 1 - used.size;
}

/** Deletes every gap and empty stretch of the timeline and then its empty tracks, as one step. */
export function closeAllGaps(ctx: CommandContext): CommandOutcome {
  const { state } = ctx;
  const closed = closeEmptyStretches(state.clips, state.headGapSec, state.lifted, emptyStretches(state.clips, state.headGapSec, state.lifted));
  let edit: TrackState = closed ? { clips: closed.clips, headGapSec: closed.headGap, lifted: closed.lifted } : state;
  const video = compactVideoTracks(edit);
  const sound = emptySoundRows(video.state);
  edit = sound > 0 ? compactSoundTracks(video.state) : video.state;
  const tracks = video.deleted + sound;
  if (!closed && tracks === 0) return { refused: { key: 'timeline.closeGapsDisabled' } };
  const gaps: Notice | null = closed ? (closed.count === 1 ? { key: 'closeAll.gap', values: { duration: closed.closed } } : { key: 'closeAll.gaps', values: { count: closed.count, duration: closed.closed } }) : null;
  const emptied: Notice | null = tracks === 0 ? null : tracks === 1 ? { key: 'closeAll.track' } : { key: 'closeAll.tracks', values: { count: tracks } };
  const notice: Notice = gaps && emptied ? { key: 'closeAll.deletedBoth', values: { gaps, tracks: emptied } } : { key: 'closeAll.deleted', values: { summary: (gaps ?? emptied)! } };
  return { edit, notice, selection: [] };
}

/** The file each source plays from, for `CommandContext.fileOf`. */
export function filesOf(sources: readonly ProjectSource[]): (sourceId: string) => string {
  const parents = new Map(sources.flatMap((s) => (s.audioStreamOf ? [[s.id, s.audioStreamOf] as const] : [])));
  return (sourceId) => parents.get(sourceId) ?? sourceId;
}

/**
 * Duplicates the clicked clip (null: the selection): storyline clips right after themselves, lifted
 * clips after the span of the copied ones; the copies become the selection. The part of each sound
 * clip playing under a copied clip (`soundsUnder`) is copied under the copy, so the copy sounds as
 * its original does.
 */
export function duplicateClipsOf(ctx: CommandContext, clipId: string | null, lane: Lane = 'video'): CommandOutcome {
  const { state } = ctx;
  const chosen = clipId === null ? ctx.selection : menuEntries(state, ctx.selection, clipId, lane);
  const parts = selectionParts(state, chosen);
  const laneOf = new Map<string, Lane | null>([...parts.whole.map((id) => [id, null] as const), ...parts.halves.map((h) => [h.clipId, h.lane] as const)]);
  const ids = [...laneOf.keys()];
  const storyIds = ids.filter((id) => state.clips.some((c) => c.id === id));
  const liftedIds = ids.filter((id) => state.lifted.some((c) => c.id === id));
  if (ids.length === 0) return null;
  const { fileOf } = ctx;
  const cut = cutSoundsAtEnds(state, storyIds, fileOf);
  const sounds = soundsUnder(cut.state, ids, fileOf);
  const copied = duplicateClips(state.clips, storyIds, cut.state.lifted.map((c) => c.id));
  let edit = withStoryline(cut.state, copied.clips, state.headGapSec);
  const pairs = storyIds.map((id, i) => [id, copied.newIds[i]!] as const);
  if (liftedIds.length > 0) {
    const before = new Set(edit.lifted.map((c) => c.id));
    const lifted = duplicateLiftedClips(edit, liftedIds);
    if ('refused' in lifted) return { refused: { reason: lifted.refused } };
    // The copies come in the order of their originals on the tracks.
    const fresh = lifted.state.lifted.filter((c) => !before.has(c.id));
    pairs.push(...edit.lifted.filter((c) => liftedIds.includes(c.id)).map((c, i) => [c.id, fresh[i]!.id] as const));
    edit = lifted.state;
  }
  // A storyline clip's sound goes under its copy as far into it as it lies in the original; a lifted
  // clip's copy comes after the span of the copied lifted clips, and its sound with it.
  const liftedSpan = (() => {
    const chosenLifted = state.lifted.filter((c) => liftedIds.includes(c.id));
    return chosenLifted.length === 0 ? 0 : Math.max(...chosenLifted.map(liftedEnd)) - Math.min(...chosenLifted.map(liftedStart));
  })();
  const oldStarts = storylineStarts(state.clips, state.headGapSec);
  const newStarts = storylineStarts(edit.clips, edit.headGapSec);
  const copyOf = new Map(pairs);
  const placeOf = ({ owner, from }: SoundUnder) => {
    const index = state.clips.findIndex((c) => c.id === owner);
    if (index < 0) return from + liftedSpan;
    return newStarts[edit.clips.findIndex((c) => c.id === copyOf.get(owner))]! + (from - oldStarts[index]!);
  };
  const fresh = newClipIds([...edit.clips, ...edit.lifted].map((c) => c.id), sounds.length);
  // A sound cut into pieces here gives each piece's copy the cuts of the one clip it was.
  const soundPairs = sounds.map((s, i) => [cut.origins.get(s.sound.id) ?? s.sound.id, fresh[i]!] as const);
  if (sounds.length > 0) edit = { ...edit, lifted: [...edit.lifted, ...sounds.map((s, i) => soundCopy(s, fresh[i]!, placeOf(s)))] };
  if (pairs.length === 0) return { refused: { reason: MISSING_CLIPS } };
  const all = [...edit.clips, ...edit.lifted];
  const selection = pairs.map(([from, to]) => ({ clipId: to, lane: all.find((c) => c.id === to)?.linked === false ? (laneOf.get(from) ?? null) : null }));
  let notice: Notice;
  if (pairs.length > 1) notice = { key: 'duplicatedCount', values: { count: pairs.length } };
  else if (storyIds.length === 1) notice = { key: 'duplicatedClip', values: { clip: state.clips.findIndex((c) => c.id === storyIds[0]) + 1 } };
  else notice = { key: 'duplicatedTheClip' };
  return { edit, notice, selection, copies: [...pairs, ...soundPairs] };
}
