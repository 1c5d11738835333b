// Fade and dip edits: the room a fade or a dip may take, setting their lengths and eases, turning a
// cut between a dip and a picture transition, the assistant's fade command, and finding the dip at a
// time. Lone fades are kept in "fadeEffects"; the clips' own fade fields hold the halves of dips.

import { timelineDuration } from './clipFields';
import { normalizeFadeEffects, type Ease } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { normalizeTransition, type TransitionKind } from '../../project/model/transitions';
import { canonicalJson, isFiniteNumber, roundTo } from '../../project/model/values';
import {
  dipMark,
  fadeInOf,
  fadeOutOf,
  loneFadesOf,
  loneMark,
  moveLoneFadesToEffects,
  setClipFades,
  type FadeMark,
  type FadePatch,
} from './fadeMarks';
import type { Edge } from './fadeFields';
import { gapAfter } from './gaps';
import {
  isElement,
  isGrouped,
  MEET_TOLERANCE,
  neighbourhood,
  pictureOn,
  soundOn,
  sourceHasPicture,
  sourceHasSound,
  type SourceFacts,
} from './layers';
import {
  RoomLayout,
  addPictureTransition,
  normalisePictureTransitions,
  removePictureTransition,
  updatePictureTransition,
} from './transitions';

export const LONGEST_FADE = 60;

export type JoinKind = 'dip' | TransitionKind;

/** Whether clips a and b meet at a cut where one may dip to black into the other. */
export function canDip(
  clips: readonly ProjectClip[],
  a: string,
  b: string,
  sources?: readonly SourceFacts[],
): boolean {
  const around = neighbourhood(clips);
  const i = around.indexOf(a);
  const k = around.indexOf(b);
  if (i === undefined || k === undefined || i === k || around.after(i) !== k) return false;
  const lane = (clip: ProjectClip) =>
    (pictureOn(clip) && sourceHasPicture(clip, sources)) ||
    (soundOn(clip) && sourceHasSound(clip, sources));
  return [clips[i], clips[k]].every((c) => !isGrouped(c) && !isElement(c) && lane(c));
}

/** Seconds a fade may take on one edge of clip i. */
function fadeRoom(layout: RoomLayout, i: number, edge: Edge): number {
  const clip = layout.clips[i];
  const far: Edge = edge === 'in' ? 'out' : 'in';
  const farFade = far === 'in' ? fadeInOf(clip) : fadeOutOf(clip);
  const room = layout.length(i) - farFade - layout.occupancy(i, far);
  return Math.max(0, Math.min(LONGEST_FADE, room));
}

export function fadeMarkRoom(clips: readonly ProjectClip[], mark: FadeMark): number {
  const layout = new RoomLayout(clips);
  if (mark.kind !== 'dip') {
    const i = layout.at(mark.clipId);
    return i === undefined ? 0 : fadeRoom(layout, i, mark.kind);
  }
  const o = layout.at(mark.outClipId);
  const p = layout.at(mark.inClipId);
  if (o === undefined || p === undefined) return 0;
  return 2 * Math.min(fadeRoom(layout, o, 'out'), fadeRoom(layout, p, 'in'));
}

export function setFadeMarkDuration(
  clips: readonly ProjectClip[],
  mark: FadeMark,
  seconds: number,
): readonly ProjectClip[] {
  if (!isFiniteNumber(seconds) || seconds <= 0) return clips;
  if (mark.kind !== 'dip') {
    const length = Math.min(seconds, fadeMarkRoom(clips, mark));
    const patch: FadePatch =
      mark.kind === 'in'
        ? { clipId: mark.clipId, fadeIn: length }
        : { clipId: mark.clipId, fadeOut: length };
    return normalisePictureTransitions(setClipFades(clips, [patch]));
  }
  const moved = moveLoneFadesToEffects(
    moveLoneFadesToEffects(clips, mark.outClipId),
    mark.inClipId,
  );
  const half = Math.min(seconds, fadeMarkRoom(moved, mark)) / 2;
  const faded = setClipFades(moved, [
    { clipId: mark.outClipId, fadeOut: half },
    { clipId: mark.inClipId, fadeIn: half },
  ]);
  return normalisePictureTransitions(faded);
}

export interface MarkEase {
  edge: Edge;
  medium: 'picture' | 'sound';
  ease: Ease;
}

export function setMarkEase(
  clips: readonly ProjectClip[],
  mark: FadeMark,
  { edge, medium, ease }: MarkEase,
): readonly ProjectClip[] {
  const clipId =
    mark.kind !== 'dip' ? mark.clipId : edge === 'out' ? mark.outClipId : mark.inClipId;
  const key =
    edge === 'in'
      ? medium === 'picture'
        ? 'inEase'
        : 'inSoundEase'
      : medium === 'picture'
        ? 'outEase'
        : 'outSoundEase';
  return setClipFades(clips, [{ clipId, [key]: ease }]);
}

/** Changes what happens at the cut from `outId` into `inId`: a dip or a picture transition. */
export function changeJoinKind(
  clips: readonly ProjectClip[],
  outId: string,
  inId: string,
  from: JoinKind,
  to: JoinKind,
  seconds: number,
): readonly ProjectClip[] {
  if (from === to) return clips;
  if (to === 'dip')
    return setFadeMarkDuration(
      removePictureTransition(clips, outId),
      dipMark(outId, inId, 0),
      seconds,
    );
  if (from === 'dip') {
    const cleared = setClipFades(clips, [
      { clipId: outId, fadeOut: 0 },
      { clipId: inId, fadeIn: 0 },
    ]);
    const added = addPictureTransition(cleared, outId, inId, to);
    return added === cleared ? clips : updatePictureTransition(added, outId, { duration: seconds });
  }
  const layout = new RoomLayout(clips);
  const o = layout.at(outId);
  const current = o === undefined ? undefined : normalizeTransition(clips[o].transition);
  if (o === undefined || !current || current.partnerClipId !== inId || !layout.allowed(o, inId))
    return clips;
  const transition = normalizeTransition({
    kind: to,
    duration: current.duration,
    direction: current.direction,
    audioCrossfade: current.audioCrossfade,
    partnerClipId: inId,
  });
  const result = [...clips];
  result[o] = { ...clips[o], transition };
  return normalisePictureTransitions(result);
}

export interface LoneFadeValues {
  fadeIn?: number;
  fadeOut?: number;
  inEase?: Ease;
  outEase?: Ease;
  inSoundEase?: Ease;
  outSoundEase?: Ease;
}

/** Sets the lone fades of a clip (kept in its "fadeEffects"), each within the clip's length. */
export function setLoneFades(
  clips: readonly ProjectClip[],
  id: string,
  values: LoneFadeValues,
): readonly ProjectClip[] {
  const clip = clips.find((c) => c.id === id);
  const given = [values.fadeIn, values.fadeOut].filter((v) => v !== undefined);
  if (!clip || isElement(clip) || !given.every(isFiniteNumber)) return clips;
  const limit = Math.min(LONGEST_FADE, timelineDuration(clip));
  const hold = (v: number | undefined) =>
    v === undefined ? undefined : Math.min(limit, Math.max(0, v));
  const fades: Record<string, unknown> = { ...loneFadesOf(clips, id) };
  const fields = [
    ['fadeInSec', hold(values.fadeIn)],
    ['fadeOutSec', hold(values.fadeOut)],
    ['fadeInEase', values.inEase],
    ['fadeOutEase', values.outEase],
    ['fadeInSoundEase', values.inSoundEase],
    ['fadeOutSoundEase', values.outSoundEase],
  ] as const;
  for (const [key, value] of fields) if (value !== undefined) fades[key] = value;
  const moved = moveLoneFadesToEffects(clips, id);
  const index = moved.findIndex((c) => c.id === id);
  const next: ProjectClip = { ...moved[index] };
  const normalised = normalizeFadeEffects(fades);
  if (normalised) next.fadeEffects = normalised;
  else delete next.fadeEffects;
  if (canonicalJson(next) === canonicalJson(clip)) return clips;
  const result = [...moved];
  result[index] = next;
  return result;
}

// ---- the assistant's fade command -----------------------------------------------------------

export type FadeCommandResult =
  | { kind: 'in' | 'out'; clipId: string; durationSec: number }
  | { kind: 'dip'; clipId: string; nextClipId: string; durationSec: number };

export type FadeCommandOutcome =
  | {
      ok: true;
      clips: ProjectClip[];
      liftedClips: LiftedClip[];
      results: FadeCommandResult[];
    }
  | { ok: false; error: string };

/** Gives each named clip a fade in, a fade out or a dip into the next storyline clip. */
export function setFadesForClips(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  kind: 'in' | 'out' | 'dip',
  ids: readonly string[],
  seconds: number,
  eases: { picture?: Ease; sound?: Ease } = {},
): FadeCommandOutcome {
  if (!isFiniteNumber(seconds) || seconds < 0)
    return { ok: false, error: 'durationSec must be 0 or more seconds.' };
  const marks = new Map<string, { mark: FadeMark; onStoryline: boolean }>();
  for (const id of ids) {
    const s = storyline.findIndex((c) => c.id === id);
    const onTrack = lifted.some((c) => c.id === id);
    if (s < 0 && !onTrack)
      return { ok: false, error: `No clip ${id} on the timeline. Read the ids with get_timeline.` };
    if (kind !== 'dip') {
      const mark = loneMark(kind, id, 0);
      marks.set(mark.key, { mark, onStoryline: s >= 0 });
      continue;
    }
    if (s < 0)
      return {
        ok: false,
        error: `${id} is on a video track. A dip to black joins two storyline clips; give a video-track clip a fade in or fade out instead.`,
      };
    const next = storyline[s + 1];
    if (!next)
      return {
        ok: false,
        error: `${id} is the last storyline clip, so there is no cut after it. Give it a fade out instead.`,
      };
    if (gapAfter(storyline[s]) > 0)
      return {
        ok: false,
        error: `There is space between ${id} and ${next.id}, so they do not meet at a cut. Close the gap first (close_gap), or give each a fade.`,
      };
    const mark = dipMark(id, next.id, 0);
    marks.set(mark.key, { mark, onStoryline: true });
  }
  let lists = { main: storyline, tracks: lifted as readonly ProjectClip[] };
  for (const { mark, onStoryline } of marks.values()) {
    const list = onStoryline ? lists.main : lists.tracks;
    let next = seconds === 0 ? clearMark(list, mark) : setFadeMarkDuration(list, mark, seconds);
    if (seconds > 0)
      for (const edge of markEdges(mark))
        for (const [medium, ease] of [
          ['picture', eases.picture],
          ['sound', eases.sound],
        ] as const)
          if (ease) next = setMarkEase(next, mark, { edge, medium, ease });
    lists = onStoryline ? { ...lists, main: next } : { ...lists, tracks: next };
  }
  const results = [...marks.values()].map(({ mark, onStoryline }) => {
    const list = onStoryline ? lists.main : lists.tracks;
    const fade = (id: string, edge: Edge) => {
      const clip = list.find((c) => c.id === id);
      return clip ? (edge === 'in' ? fadeInOf(clip) : fadeOutOf(clip)) : 0;
    };
    if (mark.kind === 'dip')
      return {
        kind: 'dip' as const,
        clipId: mark.outClipId,
        nextClipId: mark.inClipId,
        durationSec: roundTo(fade(mark.outClipId, 'out') + fade(mark.inClipId, 'in'), 3),
      };
    return {
      kind: mark.kind,
      clipId: mark.clipId,
      durationSec: roundTo(fade(mark.clipId, mark.kind), 3),
    };
  });
  return {
    ok: true,
    clips: [...lists.main],
    liftedClips: [...lists.tracks] as LiftedClip[],
    results,
  };
}

const markEdges = (mark: FadeMark): Edge[] => (mark.kind === 'dip' ? ['out', 'in'] : [mark.kind]);

function clearMark(clips: readonly ProjectClip[], mark: FadeMark): readonly ProjectClip[] {
  if (mark.kind === 'dip')
    return setClipFades(clips, [
      { clipId: mark.outClipId, fadeOut: 0 },
      { clipId: mark.inClipId, fadeIn: 0 },
    ]);
  const patch: FadePatch =
    mark.kind === 'in' ? { clipId: mark.clipId, fadeIn: 0 } : { clipId: mark.clipId, fadeOut: 0 };
  return setClipFades(clips, [patch]);
}

// ---- dips at a time -------------------------------------------------------------------------

/** A clip's place on the timeline, as the storyline word document gives it. */
export interface TimelineSpan {
  clipId: string;
  timelineStart: number;
  duration: number;
}

const endOf = (span: TimelineSpan) => span.timelineStart + span.duration;

/** The dip at the start or end of a clip when the time lies within reach of that cut. */
export function dipAtTime(
  spans: readonly TimelineSpan[],
  clipId: string,
  t: number,
  reach: number,
): FadeMark | undefined {
  const k = spans.findIndex((s) => s.clipId === clipId);
  if (k < 0 || !Number.isFinite(t)) return undefined;
  const span = spans[k];
  const r = Math.max(0, Math.min(reach, span.duration / 4));
  const previous = spans[k - 1];
  const next = spans[k + 1];
  if (
    previous &&
    Math.abs(endOf(previous) - span.timelineStart) <= MEET_TOLERANCE &&
    Math.abs(t - span.timelineStart) <= r
  )
    return dipMark(previous.clipId, span.clipId, 0);
  if (
    next &&
    Math.abs(next.timelineStart - endOf(span)) <= MEET_TOLERANCE &&
    Math.abs(t - endOf(span)) <= r
  )
    return dipMark(span.clipId, next.clipId, 0);
  return undefined;
}

/** The dip at the cut nearest to a time, of all cuts where two clips meet. */
export function nearestCut(spans: readonly TimelineSpan[], t: number): FadeMark | undefined {
  let best: FadeMark | undefined;
  let distance = Infinity;
  for (let k = 0; k + 1 < spans.length; k += 1) {
    const cut = endOf(spans[k]);
    if (Math.abs(spans[k + 1].timelineStart - cut) > MEET_TOLERANCE) continue;
    if (Math.abs(t - cut) < distance) {
      distance = Math.abs(t - cut);
      best = dipMark(spans[k].clipId, spans[k + 1].clipId, 0);
    }
  }
  return best;
}
