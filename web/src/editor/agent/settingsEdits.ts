// An assistant's edits of one clip's own settings (sound, crop and flips, colour key, text and its
// animation) and of a linked group's look, as the inspector makes them. The refusals name what the
// assistant got wrong; an edit that changes nothing answers as the timeline's commands do.

import { timelineLength, timelineToSource, normalizeChromaKey } from '../../project/model/clipLook';
import { storylineLength } from '../../project/model/document';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { makeTextClip, type TextStyleWithSettings } from '../../project/model/textClips';
import { PICTURE_KINDS, setTextAnimation, type AnimationChoice, type AnimationPart } from '../../project/model/textAnimationModel';
import type { TrackState } from '../../project/model/tracks';
import { LOOK_VALUES } from '../../project/model/lookValues';
import { setClipChromaKey, setClipCrop, setClipProperties, setClipSound, type CropChange } from '../clip_ops/appearance';
import { resetGroupLook, setGroupFades, setGroupKeyframeAt, setGroupKeyframes, setGroupLookValues } from '../clip_ops/groupLookEdits';
import { groupLookOf, setGroupSpeed } from '../clip_ops/groupSpeed';
import { readSavedTextStyles } from '../workspace/savedTextStyles';
import type { CommandContext, CommandOutcome } from '../clip_ops/timelineCommands';
import { patchTextStyle } from '../workspace/useTextCommands';
import { memberKindOf } from '../workspace/useAppearanceCommands';
import { groupSpan } from '../workspace/clipTime';
import type { TimelineEdit } from './requestShapes';
import { placeOf, timedRefusal, withList, type Place } from './lookEdits';
import { GROUP_SETTINGS, type KeyframeAsk } from './settingsEditCheck';

const CROP_KEYS: Record<string, string> = { left: 'cropLeft', right: 'cropRight', top: 'cropTop', bottom: 'cropBottom' };

const refused = (reason: string): CommandOutcome => ({ refused: { reason } });
const isElement = (clip: ProjectClip) => isTextClip(clip) || isEffectClip(clip);

/** Where an edit at `time` over the clip lands: the clip's own time and the keyframe slack. */
const landing = (place: Place, time: number | undefined, slack: number) => () => ({
  atSource: time === undefined ? null : timelineToSource(place.clip, place.start, time),
  slack,
});

const isTimedSound = (name: string) => {
  const spec = (LOOK_VALUES as Record<string, { record?: string } | undefined>)[name];
  return spec?.record === 'audioSettings';
};

function clipAudioOutcome(edit: TimelineEdit, ctx: CommandContext, slack: number): CommandOutcome {
  const place = placeOf(ctx.state, edit.clipId as string);
  if (!place) return null;
  if (isElement(place.clip)) return refused(`${place.clip.id} has no direct audio clip settings.`);
  const settings = edit.settings as Record<string, unknown>;
  const time = edit.at as number | undefined;
  for (const name of Object.keys(settings).filter(isTimedSound)) {
    const refusal = timedRefusal(place, name, name, time);
    if (refusal !== null) return refused(refusal);
  }
  const edited = withList(ctx.state, place, (clips) => setClipSound(clips, [place.clip.id], settings, landing(place, time, slack)));
  return edited ? { edit: edited, notice: { reason: `Changed the audio of ${place.clip.id}` } } : null;
}

function clipCropOutcome(edit: TimelineEdit, ctx: CommandContext, slack: number): CommandOutcome {
  const place = placeOf(ctx.state, edit.clipId as string);
  if (!place) return null;
  if (isElement(place.clip)) return refused(`${place.clip.id} has no picture to crop or flip.`);
  const patch = edit.patch as CropChange & { reset?: true };
  const time = edit.at as number | undefined;
  for (const side of Object.keys(patch.crop ?? {})) {
    const refusal = timedRefusal(place, CROP_KEYS[side]!, CROP_KEYS[side]!, time);
    if (refusal !== null) return refused(refusal);
  }
  const change = patch.reset ? null : patch;
  const edited = withList(ctx.state, place, (clips) => setClipCrop(clips, [place.clip.id], change, landing(place, time, slack)));
  return edited ? { edit: edited, notice: { reason: `Changed the crop of ${place.clip.id}` } } : null;
}

function chromaKeyOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const place = placeOf(ctx.state, edit.clipId as string);
  if (!place) return null;
  if (isElement(place.clip)) return refused(`${place.clip.id} has no picture to key.`);
  const asked = edit.settings as Record<string, unknown> | null;
  const current = normalizeChromaKey(place.clip.chromaKey);
  const key = asked === null ? undefined : normalizeChromaKey({ ...(current ?? { enabled: true }), ...asked });
  if (asked !== null && key === undefined) return refused('settings does not contain valid chroma key settings.');
  if (JSON.stringify(key) === JSON.stringify(current)) return null;
  const edited = withList(ctx.state, place, (clips) => setClipChromaKey(clips, [place.clip.id], key ?? null));
  return edited ? { edit: edited, notice: { reason: key ? `Set the colour key of ${place.clip.id}` : `Removed the colour key of ${place.clip.id}` } } : null;
}

function textAnimationOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const place = placeOf(ctx.state, edit.clipId as string);
  if (!place) return null;
  if (isEffectClip(place.clip)) return refused(`${place.clip.id} is an effect and has no animation.`);
  const seconds = edit.durationSec as number;
  const choice = edit.animation as AnimationChoice | undefined;
  if (!isTextClip(place.clip) && seconds > 0 && choice && !PICTURE_KINDS.includes(choice.kind))
    return refused(`${choice.kind} animates text only. A picture plays ${PICTURE_KINDS.join(', ')}.`);
  const part = edit.edge as AnimationPart;
  const edited = withList(ctx.state, place, (clips) => setTextAnimation(clips as LiftedClip[], place.clip.id, part, seconds, choice));
  return edited ? { edit: edited, notice: { reason: `Set the ${part === 'in' ? 'entrance' : 'exit'} of ${place.clip.id}` } } : null;
}

/** The saved style an assistant names, or its refusal. */
function presetStyle(id: string | undefined): TextStyleWithSettings | string | undefined {
  if (id === undefined) return undefined;
  const saved = readSavedTextStyles().find((entry) => entry.id === id);
  return saved ? saved.style : `No text preset ${id}. Read available presets with list_text_presets.`;
}

/** A checked style's keys as a patch of the text record: a cleared key is taken out. */
const asPatch = (style: Record<string, unknown>) => Object.fromEntries(Object.entries(style).map(([key, value]) => [key, value === null ? undefined : value]));

/** Where the timeline ends: its storyline, or a clip on another track that reaches further. */
function timelineEnd(state: TrackState): number {
  return state.lifted.reduce((end, clip) => Math.max(end, clip.connectStartSec + timelineLength(clip)), storylineLength(state));
}

function addTextOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const end = timelineEnd(ctx.state);
  if ((edit.at as number) > end) return refused(`at must be within the timeline, from 0 to ${Math.floor(end * 100) / 100} seconds.`);
  const preset = presetStyle(edit.presetId as string | undefined);
  if (typeof preset === 'string') return refused(preset);
  const style = { ...(preset ?? {}), ...asPatch(edit.style as Record<string, unknown>) };
  const made = makeTextClip(ctx.state.clips, ctx.state.lifted, edit.at as number, style, edit.durationSec as number);
  return { edit: { ...ctx.state, lifted: made.lifted }, notice: { reason: 'Added text' }, selection: [{ clipId: made.newId, lane: null }] };
}

function setTextOutcome(edit: TimelineEdit, ctx: CommandContext, slack: number): CommandOutcome {
  const place = placeOf(ctx.state, edit.clipId as string);
  if (!place) return null;
  if (!isTextClip(place.clip)) return refused(`${place.clip.id} is not a text clip.`);
  const preset = presetStyle(edit.presetId as string | undefined);
  if (typeof preset === 'string') return refused(preset);
  const { clipSettings: _settings, ...presetRecord } = preset ?? {};
  const patch: Record<string, unknown> = { ...presetRecord, ...asPatch(edit.style as Record<string, unknown>) };
  const time = edit.at as number | undefined;
  // A position that has keyframes moves at the asked time, as the inspector's position does.
  const moved: Record<string, number> = {};
  for (const [axis, setting] of [['x', 'positionX'], ['y', 'positionY']] as const) {
    if (typeof patch[axis] !== 'number') continue;
    const keyed = ((place.clip.keyframes as Record<string, unknown[]> | undefined)?.[axis]?.length ?? 0) > 0;
    if (!keyed && time === undefined) continue;
    const refusal = timedRefusal(place, setting, axis, time);
    if (refusal !== null) return refused(refusal);
    if (keyed) {
      moved[axis] = patch[axis] as number;
      delete patch[axis];
    }
  }
  let lifted = patchTextStyle(ctx.state.lifted, place.clip.id, patch);
  if (Object.keys(moved).length > 0) lifted = setClipProperties(lifted, place.clip.id, moved, landing(place, time, slack)().atSource, slack) as LiftedClip[];
  return lifted === ctx.state.lifted ? null : { edit: { ...ctx.state, lifted }, notice: { reason: `Changed the text of ${place.clip.id}` } };
}

/** Where a group lies on the timeline: from its first member's start to its last member's end. */
const groupSpanOf = (state: TrackState, groupId: string) => groupSpan(state.clips, state.lifted, state.headGapSec, groupId) ?? null;

const noGroup = (id: string) => refused(`No group ${id}. Read the groups with get_timeline.`);
const overGroup = (span: { start: number; end: number }, t: number) => t >= span.start - 1e-6 && t <= span.end + 1e-6;

/** The state with both lists rewritten by a group edit; null when nothing changed. */
function onGroup(state: TrackState, change: <C extends ProjectClip>(clips: readonly C[]) => readonly C[]): TrackState | null {
  const clips = change(state.clips);
  const lifted = change(state.lifted);
  return clips === state.clips && lifted === state.lifted ? null : { ...state, clips: [...clips], lifted: [...lifted] };
}

function groupLookOutcome(edit: TimelineEdit, ctx: CommandContext, sources: readonly ProjectSource[], slack: number): CommandOutcome {
  const id = edit.groupId as string;
  const span = groupSpanOf(ctx.state, id);
  if (!span) return noGroup(id);
  const look = groupLookOf([...ctx.state.clips, ...ctx.state.lifted], id);
  const values = edit.values as Record<string, number>;
  const time = edit.at as number | undefined;
  for (const setting of Object.keys(values)) {
    const keyed = (look.keyframes?.[GROUP_SETTINGS[setting]!]?.length ?? 0) > 0;
    if (keyed && time === undefined)
      return refused(`${setting} is animated on group ${id}. Pass at (a time over the group) to set its keyframe there, or rewrite them with set_group_keyframes.`);
    if (time !== undefined && !overGroup(span, time)) return refused(`at ${time}s is not over group ${id}. Pick a time between its start and end from get_timeline.`);
  }
  let state: TrackState = ctx.state;
  const step = (change: <C extends ProjectClip>(clips: readonly C[]) => readonly C[]) => {
    state = onGroup(state, change) ?? state;
  };
  for (const [setting, value] of Object.entries(values)) {
    const name = GROUP_SETTINGS[setting]!;
    if ((look.keyframes?.[name]?.length ?? 0) > 0) step((clips) => setGroupKeyframeAt(clips, id, name, time! - span.start, value, slack));
    else if (name === 'opacity' || name === 'volume') step((clips) => setGroupLookValues(clips, id, { [name]: value }));
    else step((clips) => setGroupLookValues(clips, id, { transform: { [name]: value } }));
  }
  const fades = Object.fromEntries(['fadeInSec', 'fadeOutSec'].filter((k) => edit[k] !== undefined).map((k) => [k, edit[k] as number]));
  if (Object.keys(fades).length > 0) step((clips) => setGroupFades(clips, id, fades));
  if (edit.speedPercent !== undefined || edit.keepPitch !== undefined) {
    const now = groupLookOf([...state.clips, ...state.lifted], id);
    const speed = (edit.speedPercent as number | undefined) ?? now.speed ?? 100;
    const keepPitch = (edit.keepPitch as boolean | undefined) ?? now.keepPitch !== false;
    const sped = setGroupSpeed(state.clips, state.headGapSec, state.lifted, id, speed, keepPitch, memberKindOf(sources));
    state = { clips: [...sped.storyline], lifted: [...sped.lifted], headGapSec: sped.headGap };
  }
  return state === ctx.state ? null : { edit: state, notice: { reason: `Changed the look of group ${id}` } };
}

function groupKeyframesOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const id = edit.groupId as string;
  const span = groupSpanOf(ctx.state, id);
  if (!span) return noGroup(id);
  const asked = edit.keyframes as KeyframeAsk[];
  const outside = asked.find((key) => !overGroup(span, key.at));
  if (outside) return refused(`Keyframe at ${outside.at}s is not over group ${id}. Keep every at between its start and end from get_timeline.`);
  const name = GROUP_SETTINGS[edit.setting as string]!;
  const keys = asked.map((key) => ({ t: Math.max(0, key.at - span.start), v: key.value, ...(key.ease ? { ease: key.ease as never } : {}) }));
  const edited = onGroup(ctx.state, (clips) => setGroupKeyframes(clips, id, name, keys));
  const reason = keys.length === 0 ? `Removed the ${edit.setting as string} keyframes` : `Set ${keys.length} ${edit.setting as string} keyframe${keys.length === 1 ? '' : 's'}`;
  return edited ? { edit: edited, notice: { reason } } : null;
}

function groupResetOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const id = edit.groupId as string;
  if (!groupSpanOf(ctx.state, id)) return noGroup(id);
  const asked = edit.settings as string[];
  const names = (asked.length > 0 ? asked : Object.keys(GROUP_SETTINGS)).map((s) => GROUP_SETTINGS[s]!);
  const edited = onGroup(ctx.state, (clips) => resetGroupLook(clips, id, names));
  return edited ? { edit: edited, notice: { reason: `Reset the look of group ${id}` } } : null;
}

/** The outcome of one of these actions, or undefined when the action is not one of them. */
export function settingsOutcome(edit: TimelineEdit, ctx: CommandContext, sources: readonly ProjectSource[], slack: number): CommandOutcome | undefined {
  switch (edit.action) {
    case 'clip_audio':
      return clipAudioOutcome(edit, ctx, slack);
    case 'clip_crop':
      return clipCropOutcome(edit, ctx, slack);
    case 'chroma_key':
      return chromaKeyOutcome(edit, ctx);
    case 'text_animation':
      return textAnimationOutcome(edit, ctx);
    case 'add_text':
      return addTextOutcome(edit, ctx);
    case 'set_text':
      return setTextOutcome(edit, ctx, slack);
    case 'group_look':
      return groupLookOutcome(edit, ctx, sources, slack);
    case 'group_keyframes':
      return groupKeyframesOutcome(edit, ctx);
    case 'group_reset_look':
      return groupResetOutcome(edit, ctx);
    default:
      return undefined;
  }
}
