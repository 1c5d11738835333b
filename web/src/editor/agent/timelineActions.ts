// The timeline actions an assistant asks for, as the timeline's own commands on the edit as it is
// now: first the refusals that need the edit (an index past the end, a clip that has no storyline
// place), then the command, whose outcome the bridge lands as one step.

import { timelineLength, timelineToSource, type Ease } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import { setClipKeyframes } from '../clip_ops/appearance';
import { edgeLimitsOf } from '../clip_ops/edgeTrim';
import { minPieceOf } from '../clip_ops/pieces';
import {
  closeAllGaps,
  closeGap,
  deleteSelection,
  detachAudio,
  dropLiftedClip,
  duplicateClipsOf,
  insertGapAt,
  liftClip,
  moveClipToIndex,
  moveClipToTime,
  moveLiftedClip,
  resizeGap,
  restoreLane,
  rippleTrimAtPlayhead,
  splitAtPlayhead,
  trimEdge,
  type CommandContext,
  type CommandOutcome,
} from '../timeline/timelineCommands';
import { inCardSources, type Lane } from '../timeline/timelineModel';
import { LOOK_SETTINGS, type KeyframeAsk, type TimelineEdit } from './editorRequestCheck';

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

const MOTION = ['positionX', 'positionY', 'scale', 'rotation'];
const lookNames = Object.keys(LOOK_SETTINGS);
const isBlurName = (name: string) => name.startsWith('blur');
const isTextName = (name: string) => name.startsWith('text');

/** How a clip is named in a refusal, and the look settings it takes. */
function lookKind(clip: ProjectClip): { kind: string; takes: string[] } {
  if (isTextClip(clip)) return { kind: 'a text clip', takes: lookNames.filter((n) => n === 'positionX' || n === 'positionY' || n === 'opacity' || isTextName(n)) };
  if (isEffectClip(clip)) {
    const effect = String(clip.effect);
    return { kind: `a ${effect} effect`, takes: effect === 'blur' ? lookNames.filter(isBlurName) : effect === 'keyframe' ? MOTION : [] };
  }
  return { kind: 'a media clip', takes: lookNames.filter((n) => !isBlurName(n) && !isTextName(n)) };
}

/** The refusal of a look setting the clip does not take, or none. */
function lookRefusal(clip: ProjectClip, setting: string): string | null {
  const { kind, takes } = lookKind(clip);
  if (takes.includes(setting)) return null;
  if (takes.length === 0) return `${clip.id} is ${kind}, which has no look settings; use set_effect for its own settings.`;
  return `${setting} does not apply to ${clip.id} (${kind}). It takes ${takes.join(', ')}.`;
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
  if (outside) return { refused: { reason: `Keyframe at ${outside.at}s is not over clip ${clip.id}. Keep every at between its start and end from get_timeline.` } };
  const keys = asked.map((key) => ({ t: timelineToSource(clip, start, key.at), v: key.value, ...(key.ease ? { ease: key.ease as Ease } : {}) }));
  const name = LOOK_SETTINGS[setting]!;
  const nextClips = index >= 0 ? setClipKeyframes(clips, clip.id, name, keys) : clips;
  const nextLifted = index >= 0 ? lifted : setClipKeyframes(lifted, clip.id, name, keys);
  if (nextClips === clips && nextLifted === lifted) return null;
  const reason = keys.length === 0 ? `Removed the ${setting} keyframes of ${clip.id}; it keeps its static value.` : `Set ${keys.length} ${setting} keyframes on ${clip.id}.`;
  return { edit: { clips: nextClips, lifted: nextLifted, headGapSec }, notice: { reason } };
}

/** A checked timeline action as the timeline's own command, on the edit as it is now. */
export function timelineOutcome(edit: TimelineEdit, ctx: CommandContext, sources: readonly ProjectSource[]): CommandOutcome {
  const sourceOf = (sourceId: string) => sources.find((s) => s.id === sourceId);
  const pieceOf = (clip: { sourceId: string }) => minPieceOf(sourceOf(clip.sourceId)?.info.frameRate);
  const named = [...ctx.state.clips, ...ctx.state.lifted].find((c) => c.id === edit.clipId);
  switch (edit.action) {
    case 'trim':
      return rippleTrimAtPlayhead(ctx, edit.at as number, edit.side === 'before' ? 'left' : 'right', pieceOf).outcome;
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
      return insertGapAt(ctx, edit.at as number, edit.seconds as number, (sourceId) => minPieceOf(sourceOf(sourceId)?.info.frameRate));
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
      return splitAtPlayhead(ctx, edit.at as number);
    case 'detach_audio':
      return detachAudio(ctx, (edit.clipIds as string[])[0]!, inCardSources(sources));
    case 'delete_lane':
      return deleteSelection({ ...ctx, selection: [{ clipId: edit.clipId as string, lane: edit.lane as Lane }] }, false);
    case 'restore_lane':
      return restoreLane(ctx, edit.clipId as string, edit.lane as Lane);
    case 'keyframes':
      return keyframesOutcome(edit, ctx);
    default:
      return null;
  }
}

