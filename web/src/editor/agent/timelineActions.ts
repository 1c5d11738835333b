// The timeline actions an assistant asks for, as the timeline's own commands on the edit as it is
// now: first the refusals that need the edit (an index past the end, a clip that has no storyline
// place), then the command, whose outcome the bridge lands as one step.

import { timelineLength, timelineToSource, type Ease } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { KEYFRAME_PROPERTIES } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import { deleteTrack, liftedStart, storylineSoundTrack, storylineStarts, tracksInUse, type TrackState } from '../../project/model/tracks';
import { setClipKeyframes } from '../clip_ops/appearance';
import { linkGroupOf } from '../clip_ops/detachedAudio';
import { edgeLimitsOf } from '../clip_ops/edgeTrim';
import { setFadesForClips, type FadeCommandResult } from '../clip_ops/fades';
import { minPieceOf } from '../clip_ops/pieces';
import { addEffectOutcome, setEffectOutcome } from './effectEdits';
import { framingOutcome, freezeOutcome, lookOutcome, lookRefusal, resetLookOutcome, speedOutcome } from './lookEdits';
import { pictureTransitionEdit } from './pictureTransition';
import { settingsOutcome } from './settingsEdits';
import { closeAllGaps, closeGap, deleteSelection, detachAudio, duplicateClipsOf, insertGapAt, resizeGap, restoreLane, rippleTrimAtPlayhead, splitAtPlayhead, groupIsBlock, toggleClipGroup, trimEdge, type CommandContext, type CommandOutcome } from '../clip_ops/timelineCommands';
import { dropLiftedClip, liftClip, moveClipToIndex, moveClipToTime, moveLiftedClip, moveClipAudio } from '../clip_ops/timelineMoves';
import { inCardSources, type Lane } from '../clip_ops/timelineModel';
import { LOOK_SETTINGS, type KeyframeAsk } from './editorRequestCheck';
import type { TimelineEdit } from './requestShapes';

/**
 * A timeline command's outcome, with what the assistant reads back beside the step; `unchanged`
 * answers what the assistant reads when the edit already is as asked.
 */
export type ActionOutcome =
  | CommandOutcome
  | (NonNullable<Exclude<CommandOutcome, { refused: unknown }>> & { data?: Record<string, unknown> })
  | { unchanged: Record<string, unknown> };

export const NOTHING_CHANGED =
  'Nothing changed: there is nothing to do there (for example, no clip at that time, a clip already at that position, or nothing left to undo).';

/** A refusal of the edit before the timeline runs it, or none. */
export function editRefusal(edit: TimelineEdit, ctx: CommandContext): string | null {
  const { clips, lifted } = ctx.state;
  if (edit.action === 'move') {
    if (lifted.some((c) => c.id === edit.clipId)) return `${String(edit.clipId)} is on a video track, which has no storyline order. Only storyline clips move by index.`;
    if ((edit.toIndex as number) >= clips.length) return `toIndex must be 0 to ${clips.length - 1}.`;
  }
  if (edit.action === 'to_main_track' && !lifted.some((c) => c.id === edit.clipId)) return `${String(edit.clipId)} is not on a video track.`;
  if ((edit.action === 'close_gap' || edit.action === 'gap.resize') && edit.afterClipId !== null && !clips.some((c) => c.id === edit.afterClipId))
    return `No storyline clip ${String(edit.afterClipId)}. A gap is named by the storyline clip before it, or null for the space before the first clip.`;
  return null;
}

/** One setting's keyframes rewritten from timeline times over the clip; an empty list removes them. */
function keyframesOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const { clips, lifted, headGapSec } = ctx.state;
  const index = clips.findIndex((c) => c.id === edit.clipId);
  const clip = index >= 0 ? clips[index]! : lifted.find((c) => c.id === edit.clipId)!;
  const setting = edit.setting as string;
  const refusal = lookRefusal(clip, setting);
  if (refusal !== null) return { refused: { reason: refusal } };
  const start = index >= 0 ? (storylineStarts(clips, headGapSec)[index] ?? 0) : liftedStart(lifted.find((c) => c.id === clip.id)!);
  const end = start + timelineLength(clip);
  const asked = edit.keyframes as KeyframeAsk[];
  const outside = asked.find((key) => key.at < start - 1e-6 || key.at > end + 1e-6);
  if (outside) return { refused: { reason: `Keyframe at ${outside.at}s is not over ${clip.id}. Keep every at between its start and end from get_timeline.` } };
  const keys = asked.map((key) => ({ t: timelineToSource(clip, start, key.at), v: key.value, ...(key.ease ? { ease: key.ease as Ease } : {}) }));
  const name = LOOK_SETTINGS[setting]!;
  const nextClips = index >= 0 ? setClipKeyframes(clips, clip.id, name, keys) : clips;
  const nextLifted = index >= 0 ? lifted : setClipKeyframes(lifted, clip.id, name, keys);
  if (nextClips === clips && nextLifted === lifted) return null;
  const label = KEYFRAME_PROPERTIES[name]?.label ?? setting;
  const reason = keys.length === 0 ? `Removed the ${label} keyframes` : `Set ${keys.length} ${label} keyframe${keys.length === 1 ? '' : 's'}`;
  return { edit: { clips: nextClips, lifted: nextLifted, headGapSec }, notice: { reason } };
}

/** How near a keyframe a value at a time lands on it: one frame at 30 fps, as the inspector does. */
const KEYFRAME_SLACK = 1 / 30;

const allClips = (state: TrackState): ProjectClip[] => [...state.clips, ...state.lifted];

/** Groups clips that stand together as one block; none of them may be grouped already. */
function groupOutcome(ids: readonly string[], ctx: CommandContext): CommandOutcome {
  const grouped = ids.filter((id) => {
    const clip = allClips(ctx.state).find((c) => c.id === id);
    return clip !== undefined && linkGroupOf(clip) !== undefined;
  });
  if (grouped.length > 0) return { refused: { reason: `${grouped.join(', ')} ${grouped.length === 1 ? 'is' : 'are'} already grouped. Ungroup first.` } };
  if (!groupIsBlock(ctx.state, ids))
    return {
      refused: {
        reason:
          'Another clip sits inside these — a group becomes one block, so only clips that are together can be grouped. Move the clips together first (move_clip), then group them.',
      },
    };
  return toggleClipGroup({ ...ctx, selection: ids.map((clipId) => ({ clipId, lane: null })) }, ids[0]!);
}

/** Ungroups the group of every named clip that has one, as one step. */
function ungroupOutcome(ids: readonly string[], ctx: CommandContext): CommandOutcome {
  let state = ctx.state;
  let last: CommandOutcome = null;
  for (const id of ids) {
    const clip = allClips(state).find((c) => c.id === id);
    if (!clip || linkGroupOf(clip) === undefined) continue;
    last = toggleClipGroup({ ...ctx, state }, id);
    if (last && 'edit' in last) state = last.edit;
  }
  return last && 'edit' in last ? { ...last, edit: state } : last;
}

/** Moves a storyline clip's sound off its picture, detaching a linked clip's sound first. */
function moveAudioOutcome(edit: TimelineEdit, ctx: CommandContext, sources: readonly ProjectSource[]): CommandOutcome {
  const id = edit.clipId as string;
  const clip = ctx.state.clips.find((c) => c.id === id);
  if (!clip)
    return {
      refused: {
        reason: `${id} is not a storyline clip. Separated sound is placed relative to a storyline clip's picture; for a clip on a video track use set_video_track.`,
      },
    };
  let step: CommandContext = ctx;
  let detached: CommandOutcome = null;
  if (clip.linked !== false && inCardSources(sources).has(clip.sourceId)) {
    detached = detachAudio(ctx, id, inCardSources(sources));
    if (detached === null || 'refused' in detached) return detached;
    step = { ...ctx, state: detached.edit };
  }
  const now = step.state.clips.find((c) => c.id === id)!;
  const track = (edit.audioTrack as number | undefined) ?? storylineSoundTrack(now);
  return moveClipAudio(step, id, edit.offsetSec as number, track) ?? detached;
}

const FADE_NAMES: Record<string, string> = { in: 'fade in', out: 'fade out', dip: 'fade' };

/** Fades in or out, or dips between storyline clips, on the named clips; 0 seconds removes them. */
function transitionOutcome(edit: TimelineEdit, ctx: CommandContext): ActionOutcome {
  const kind = edit.kind as 'in' | 'out' | 'dip';
  const seconds = edit.durationSec as number;
  const { clips, lifted } = ctx.state;
  const eases = { picture: edit.pictureEase as Ease | undefined, sound: edit.soundEase as Ease | undefined };
  const result = setFadesForClips(clips, lifted, kind, edit.clipIds as string[], seconds, eases);
  if (!result.ok) return { refused: { reason: result.error } };
  const transitions: FadeCommandResult[] = result.results;
  const changed = JSON.stringify(result.clips) !== JSON.stringify(clips) || JSON.stringify(result.liftedClips) !== JSON.stringify(lifted);
  if (!changed) return { unchanged: { transitions } };
  const count = result.results.length;
  const place = count === 1 ? '' : kind === 'dip' ? ` at ${count} cuts` : ` on ${count} clips`;
  return {
    edit: { ...ctx.state, clips: result.clips, lifted: result.liftedClips as LiftedClip[] },
    notice: { reason: `${seconds > 0 ? 'Set' : 'Removed'} ${FADE_NAMES[kind]}${place}` },
    data: { transitions },
  };
}

/** Deletes a track that holds nothing; the tracks beyond it move one step toward the main track. */
function deleteTrackOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const lane = edit.kind as 'video' | 'audio';
  const n = edit.track as number;
  const used = tracksInUse(ctx.state, lane);
  const name = `${lane === 'video' ? 'Video' : 'Audio'} track ${n}`;
  const farthest = Math.max(0, ...[...used].filter((t) => Math.sign(t) === Math.sign(n)).map(Math.abs));
  if (Math.abs(n) > farthest) return { refused: { reason: `There is no ${name.toLowerCase()} on the timeline. Read the tracks with get_timeline.` } };
  if (used.has(n)) return { refused: { reason: `${name} is not empty. Move or delete its clips first; only an empty track can be deleted.` } };
  return { edit: deleteTrack(ctx.state, lane, n), notice: { reason: `Deleted ${name.toLowerCase()}` } };
}

/** A checked timeline action as the timeline's own command, on the edit as it is now. */
export function timelineOutcome(edit: TimelineEdit, ctx: CommandContext, sources: readonly ProjectSource[]): ActionOutcome {
  const sourceOf = (sourceId: string) => sources.find((s) => s.id === sourceId);
  const frameRateOf = (sourceId: string) => sourceOf(sourceId)?.info.frameRate;
  const pieceOf = (clip: { sourceId: string }) => minPieceOf(frameRateOf(clip.sourceId));
  const named = [...ctx.state.clips, ...ctx.state.lifted].find((c) => c.id === edit.clipId);
  switch (edit.action) {
    case 'trim':
      return rippleTrimAtPlayhead(ctx, edit.at as number, edit.side === 'before' ? 'left' : 'right', pieceOf, frameRateOf).outcome;
    case 'duplicate':
      return duplicateClipsOf({ ...ctx, selection: (edit.clipIds as string[]).map((clipId) => ({ clipId, lane: null })) }, null);
    case 'move':
      return moveClipToIndex(ctx, edit.clipId as string, edit.toIndex as number);
    case 'trim_edge':
      return trimEdge(ctx, edit.clipId as string, edit.edge === 'start' ? 'in' : 'out', edit.sourceTime as number, edgeLimitsOf(sourceOf(named?.sourceId ?? '')));
    case 'close_gaps':
      return closeAllGaps(ctx);
    case 'close_gap':
      return closeGap(ctx, edit.afterClipId as string | null);
    case 'gap.insert':
      return insertGapAt(ctx, edit.at as number, edit.seconds as number, (sourceId) => minPieceOf(frameRateOf(sourceId)), frameRateOf);
    case 'gap.resize':
      return resizeGap(ctx, edit.afterClipId as string | null, edit.seconds as number);
    case 'set_video_track': {
      const track = edit.videoTrack as number;
      const onTrack = ctx.state.lifted.find((c) => c.id === edit.clipId);
      if (onTrack) return moveLiftedClip(ctx, onTrack.id, (edit.at as number | undefined) ?? liftedStart(onTrack), track);
      const index = ctx.state.clips.findIndex((c) => c.id === edit.clipId);
      const start = (edit.at as number | undefined) ?? storylineStarts(ctx.state.clips, ctx.state.headGapSec)[index] ?? 0;
      return liftClip(ctx, edit.clipId as string, start, track);
    }
    case 'to_main_track':
      return dropLiftedClip(ctx, edit.clipId as string, edit.at as number, 0);
    case 'move_to_time': {
      const onTrack = ctx.state.lifted.find((c) => c.id === edit.clipId);
      if (onTrack) return moveLiftedClip(ctx, onTrack.id, edit.at as number, onTrack.videoTrack || 1);
      return moveClipToTime(ctx, edit.clipId as string, edit.at as number, 0, 0, []);
    }
    case 'delete':
      return deleteSelection({ ...ctx, selection: (edit.clipIds as string[]).map((clipId) => ({ clipId, lane: null })) }, edit.closeGap === true);
    case 'split':
      return splitAtPlayhead(ctx, edit.at as number, pieceOf, frameRateOf);
    case 'detach_audio':
      return detachAudio(ctx, (edit.clipIds as string[])[0]!, inCardSources(sources));
    case 'delete_lane':
      return deleteSelection({ ...ctx, selection: [{ clipId: edit.clipId as string, lane: edit.lane as Lane }] }, false);
    case 'restore_lane':
      return restoreLane(ctx, edit.clipId as string, edit.lane as Lane);
    case 'keyframes':
      return keyframesOutcome(edit, ctx);
    case 'group':
      return groupOutcome(edit.clipIds as string[], ctx);
    case 'ungroup':
      return ungroupOutcome(edit.clipIds as string[], ctx);
    case 'move_audio':
      return moveAudioOutcome(edit, ctx, sources);
    case 'transition':
      return transitionOutcome(edit, ctx);
    case 'picture_transition':
      return pictureTransitionEdit(edit, ctx.state);
    case 'delete_track':
      return deleteTrackOutcome(edit, ctx);
    case 'look':
      return lookOutcome(edit, ctx, KEYFRAME_SLACK);
    case 'framing':
      return framingOutcome(edit, ctx);
    case 'reset_look':
      return resetLookOutcome(edit, ctx);
    case 'speed':
      return speedOutcome(edit, ctx);
    case 'freeze':
      return freezeOutcome(edit, ctx, (sourceId) => sources.find((s) => s.id === sourceId)?.info.frameRate);
    case 'add_effect':
      return addEffectOutcome(edit, ctx);
    case 'set_effect':
      return setEffectOutcome(edit, ctx, KEYFRAME_SLACK);
    default:
      return settingsOutcome(edit, ctx, sources, KEYFRAME_SLACK) ?? null;
  }
}

