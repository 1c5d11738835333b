// An assistant's look edits of one clip, as the inspector makes them: its look settings (a keyframe
// where a setting is animated), fit or fill, resetting settings, its speed or freeze length, and a
// new freeze frame. Each setting is checked against what the clip takes, so a setting the clip has
// no control for is refused by name rather than dropped.

import { timelineLength, timelineToSource } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type ProjectClip } from '../../project/model/clips';
import { liftedStart, storylineStarts, type TrackState } from '../../project/model/tracks';
import { clipSpeedPercent, isFreezeFrame } from '../clip_ops/clipFields';
import { resetClipProperties, setClipFraming, setClipProperties } from '../clip_ops/appearance';
import { setClipSpeed, setFreezeLength } from '../clip_ops/speed';
import { freezeFrameAt, storylineClipAt, withStoryline, type CommandContext, type CommandOutcome } from '../clip_ops/timelineCommands';
import { LOOK_SETTINGS } from './editorRequestCheck';
import type { TimelineEdit } from './requestShapes';

const MOTION = ['positionX', 'positionY', 'scale', 'rotation'];
const lookNames = Object.keys(LOOK_SETTINGS);
const isBlurName = (name: string) => name.startsWith('blur');
const isTextName = (name: string) => name.startsWith('text');

/** How a clip is named in a refusal, and the look settings it takes. */
export function lookKind(clip: ProjectClip): { kind: string; takes: string[] } {
  if (isTextClip(clip)) return { kind: 'a text clip', takes: lookNames.filter((n) => n === 'positionX' || n === 'positionY' || n === 'opacity' || isTextName(n)) };
  if (isEffectClip(clip)) {
    const effect = String(clip.effect);
    return { kind: `a ${effect} effect`, takes: effect === 'blur' ? lookNames.filter(isBlurName) : effect === 'keyframe' ? MOTION : [] };
  }
  return { kind: 'a media clip', takes: lookNames.filter((n) => !isBlurName(n) && !isTextName(n)) };
}

/** The refusal of a look setting the clip does not take, or none. */
export function lookRefusal(clip: ProjectClip, setting: string): string | null {
  const { kind, takes } = lookKind(clip);
  if (takes.includes(setting)) return null;
  if (takes.length === 0) return `${clip.id} is ${kind}, which has no look settings; use set_effect for its own settings.`;
  return `${setting} does not apply to ${clip.id} (${kind}). It takes ${takes.join(', ')}.`;
}


/** Where a clip lies: in the storyline or on a track, its list, and its timeline span. */
export function placeOf(state: TrackState, id: string) {
  const index = state.clips.findIndex((c) => c.id === id);
  const onStoryline = index >= 0;
  const clip: ProjectClip | undefined = onStoryline ? state.clips[index] : state.lifted.find((c) => c.id === id);
  if (!clip) return null;
  const start = onStoryline ? (storylineStarts(state.clips, state.headGapSec)[index] ?? 0) : liftedStart(state.lifted.find((c) => c.id === id)!);
  return { clip, onStoryline, start, end: start + timelineLength(clip) };
}

export type Place = NonNullable<ReturnType<typeof placeOf>>;

/** The state with the clip's list replaced by what `change` makes of it. */
export function withList(state: TrackState, place: Place, change: (clips: ProjectClip[]) => readonly ProjectClip[]): TrackState | null {
  if (place.onStoryline) {
    const next = change(state.clips);
    return next === state.clips ? null : withStoryline(state, [...next], state.headGapSec);
  }
  const next = change(state.lifted);
  return next === state.lifted ? null : { ...state, lifted: next as TrackState['lifted'] };
}

const keyed = (clip: ProjectClip, name: string) => ((clip.keyframes as Record<string, unknown[]> | undefined)?.[name]?.length ?? 0) > 0;

/**
 * The refusal of a value set at `time` (or, without one, as the static value) of a setting the
 * clip may animate: an animated setting needs a time, and the time must lie over the clip.
 */
export function timedRefusal(place: Place, setting: string, key: string, time: number | undefined): string | null {
  const id = place.clip.id;
  if (time === undefined && keyed(place.clip, key))
    return `${setting} is animated on ${id}. Pass at (a time over the clip) to set its keyframe there, or rewrite them with set_keyframes.`;
  if (time !== undefined && (time < place.start - 1e-6 || time > place.end + 1e-6))
    return `at ${time}s is not over ${id}. Pick a time between its start and end from get_timeline.`;
  return null;
}

/** The look settings given, at a time when given; an animated setting takes a keyframe there. */
export function lookOutcome(edit: TimelineEdit, ctx: CommandContext, slack: number): CommandOutcome {
  const id = edit.clipId as string;
  const place = placeOf(ctx.state, id);
  if (!place) return null;
  const values = edit.values as Record<string, number>;
  const time = edit.at as number | undefined;
  for (const setting of Object.keys(values)) {
    const refusal = lookRefusal(place.clip, setting) ?? timedRefusal(place, setting, LOOK_SETTINGS[setting]!, time);
    if (refusal !== null) return { refused: { reason: refusal } };
  }
  const patch = Object.fromEntries(Object.entries(values).map(([setting, value]) => [LOOK_SETTINGS[setting]!, value]));
  const at = time === undefined ? null : timelineToSource(place.clip, place.start, time);
  const edited = withList(ctx.state, place, (clips) => setClipProperties(clips, id, patch, at, slack));
  return edited ? { edit: edited, notice: { reason: `Changed the look of ${id}` } } : null;
}

/** Fit or fill, and the blurred background, of media clips. */
export function framingOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const ids = edit.clipIds as string[];
  const all = [...ctx.state.clips, ...ctx.state.lifted];
  const element = ids.find((id) => {
    const clip = all.find((c) => c.id === id);
    return clip !== undefined && (isTextClip(clip) || isEffectClip(clip));
  });
  if (element !== undefined) return { refused: { reason: `${element} is a text or effect clip, which has no Fit / Fill.` } };
  const framing = { ...(edit.fit !== undefined ? { fit: edit.fit as 'fit' | 'fill' } : {}), ...(edit.blurBackground !== undefined ? { blurBackground: edit.blurBackground as boolean } : {}) };
  const clips = setClipFraming(ctx.state.clips, ids, framing);
  const lifted = setClipFraming(ctx.state.lifted, ids, framing);
  if (clips === ctx.state.clips && lifted === ctx.state.lifted) return null;
  return { edit: { ...ctx.state, clips, lifted: lifted as TrackState['lifted'] }, notice: { reason: 'Set Fit / Fill' } };
}

/** Settings back to their defaults, keyframes removed; none named means every one the clip takes. */
export function resetLookOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const id = edit.clipId as string;
  const place = placeOf(ctx.state, id);
  if (!place) return null;
  const asked = edit.settings as string[];
  const settings = asked.length > 0 ? asked : lookKind(place.clip).takes;
  for (const setting of settings) {
    const refusal = lookRefusal(place.clip, setting);
    if (refusal !== null) return { refused: { reason: refusal } };
  }
  const edited = withList(ctx.state, place, (clips) => resetClipProperties(clips, id, settings.map((s) => LOOK_SETTINGS[s]!)));
  return edited ? { edit: edited, notice: { reason: `Reset the look of ${id}` } } : null;
}

/** A clip's speed and pitch, or a freeze frame's length; later storyline clips move with it. */
export function speedOutcome(edit: TimelineEdit, ctx: CommandContext): CommandOutcome {
  const id = edit.clipId as string;
  const place = placeOf(ctx.state, id);
  if (!place) return null;
  const { clip } = place;
  if (isTextClip(clip) || isEffectClip(clip)) return { refused: { reason: `${id} is a text or effect clip, which has no speed.` } };
  const freezeSec = edit.freezeSec as number | undefined;
  if (freezeSec === undefined && isFreezeFrame(clip)) return { refused: { reason: `${id} is a freeze frame, which has no speed. Set its length with freezeSec.` } };
  if (freezeSec !== undefined && !isFreezeFrame(clip))
    return { refused: { reason: `${id} is not a freeze frame. freezeSec sets a freeze frame's length; use speedPercent for this clip.` } };
  const edited = withList(ctx.state, place, (clips) =>
    freezeSec !== undefined ? setFreezeLength(clips, id, freezeSec) : setClipSpeed(clips, id, (edit.speedPercent as number | undefined) ?? clipSpeedPercent(clip), edit.keepPitch as boolean | undefined),
  );
  return edited ? { edit: edited, notice: { reason: freezeSec !== undefined ? `Set the freeze frame ${id} to ${freezeSec}s` : `Set the speed of ${id}` } } : null;
}

/** A freeze frame of the storyline clip under a time. */
export function freezeOutcome(edit: TimelineEdit, ctx: CommandContext, frameRateOf: (sourceId: string) => number | undefined): CommandOutcome {
  const time = edit.at as number;
  const clip = storylineClipAt(ctx.state, time);
  if (!clip) return { refused: { reason: `No storyline clip at ${time}s. A freeze frame holds a frame of the main track.` } };
  return freezeFrameAt(ctx, clip.id, time, edit.holdSec as number, frameRateOf);
}
