// Speed of a whole linked group: the range a group's speed may take (every member's own speed stays
// within 25..400 %, and speeding up moves the storyline part only into the gap before it), and the
// change itself, which rescales every member and the group's place on the timeline in one edit.
// Also the speed that gives a clip a dragged length.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { normalizeGroupLook, type GroupLook } from '../../project/model/groupLook';
import { isPlainObject, roundTo } from '../../project/model/values';
import { liftedStart, storylineStarts } from '../../project/model/tracks';
import { clipSpeedPercent, normalizeSpeedPercent, speedPercentLimits } from './clipFields';
import { gapAfter, withGapAfter } from './gaps';

/** How a member takes a group speed change: its media speed, its length, or not at all. */
export type GroupMemberKind = 'held' | 'fixed' | 'media';

const SPEED_TOLERANCE = 0.05;
const EPS = 1e-9;

export interface SpeedRange {
  min: number;
  max: number;
}

const memberOf = (groupId: string) => (clip: ProjectClip) => clip.linkGroupId === groupId;

/** The group's look record as its first member carries it. */
export function groupLookOf(clips: readonly ProjectClip[], groupId: string): GroupLook {
  const member = clips.find((c) => memberOf(groupId)(c) && isPlainObject(c.groupLook));
  return normalizeGroupLook(member?.groupLook) ?? {};
}

const groupSpeedOf = (look: GroupLook) => look.speed ?? 100;

/** Where the storyline part of the group begins, what leads it on the tracks, and the gap before it. */
function storylineLead(storyline: readonly ProjectClip[], headGap: number, lifted: readonly LiftedClip[], groupId: string) {
  const index = storyline.findIndex(memberOf(groupId));
  if (index < 0) return undefined;
  const n = storylineStarts(storyline, headGap)[index];
  const x = Math.min(n, ...lifted.filter(memberOf(groupId)).map(liftedStart));
  const room = Math.max(0, index === 0 ? headGap : gapAfter(storyline[index - 1]));
  return { index, n, x, lead: n - x, room };
}

export function groupSpeedRange(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  groupId: string,
  kindOf: (clip: ProjectClip) => GroupMemberKind,
  headGap: number,
): SpeedRange {
  const a = groupSpeedOf(groupLookOf([...storyline, ...lifted], groupId));
  let lower = speedPercentLimits.min / a;
  let upper = speedPercentLimits.max / a;
  for (const clip of [...storyline, ...lifted].filter(memberOf(groupId))) {
    if (kindOf(clip) !== 'media') continue;
    const e = clipSpeedPercent(clip);
    lower = Math.max(lower, (speedPercentLimits.min - SPEED_TOLERANCE) / e);
    upper = Math.min(upper, (speedPercentLimits.max + SPEED_TOLERANCE) / e);
  }
  const place = storylineLead(storyline, headGap, lifted, groupId);
  if (place && place.lead > place.room + EPS) {
    upper = Math.min(upper, Math.floor(((a * place.lead) / (place.lead - place.room) + EPS) * 1000) / 1000 / a);
  }
  return { min: a * lower, max: a * upper };
}

const scaledKeyframes = (value: unknown, map: (t: number) => number) => {
  if (!isPlainObject(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [name, list] of Object.entries(value)) {
    out[name] = Array.isArray(list) ? list.map((k: { t: number }) => ({ ...k, t: roundTo(map(k.t), 6) })) : list;
  }
  return out;
};

export interface GroupSpeedEdit {
  storyline: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGap: number;
}

export function setGroupSpeed(
  storyline: readonly ProjectClip[],
  headGap: number,
  lifted: readonly LiftedClip[],
  groupId: string,
  speed: number,
  keepPitch: boolean,
  kindOf: (clip: ProjectClip) => GroupMemberKind,
): GroupSpeedEdit {
  const unchanged = { storyline, lifted, headGap };
  const look = groupLookOf([...storyline, ...lifted], groupId);
  const current = groupSpeedOf(look);
  const range = groupSpeedRange(storyline, lifted, groupId, kindOf, headGap);
  const wanted = normalizeSpeedPercent(Math.min(range.max, Math.max(range.min, speed))) ?? 100;
  const p = wanted / current;
  const keeps = look.keepPitch !== false;
  if (Math.abs(p - 1) < EPS && keeps === keepPitch) return unchanged;
  const scaled = Math.abs(p - 1) >= EPS;
  const nextLook: Record<string, unknown> = { ...look, speed: wanted, keepPitch };
  if (scaled && look.keyframes) nextLook.keyframes = scaledKeyframes(look.keyframes, (t) => t / p);
  const groupLook = normalizeGroupLook(nextLook);

  const member = <C extends ProjectClip>(clip: C): C => {
    const next: ProjectClip = { ...clip };
    if (groupLook) next.groupLook = groupLook;
    else delete next.groupLook;
    if (!scaled) return next as C;
    const kind = kindOf(clip);
    if (kind === 'media') {
      const own = normalizeSpeedPercent(clipSpeedPercent(clip) * p);
      if (own === undefined) delete next.speed;
      else next.speed = own;
      if (keepPitch) delete next.keepPitch;
      else next.keepPitch = false;
    } else if (kind === 'held') {
      next.out = clip.in + (clip.out - clip.in) / p;
      next.keyframes = scaledKeyframes(clip.keyframes, (t) => clip.in + (t - clip.in) / p);
      if (next.keyframes === undefined) delete next.keyframes;
    }
    return next as C;
  };

  const place = storylineLead(storyline, headGap, lifted, groupId);
  let nextHead = headGap;
  let nextStory = storyline.map((clip) => (memberOf(groupId)(clip) ? member(clip) : clip));
  if (place && scaled) {
    const shift = Math.max(place.x + (place.n - place.x) / p - place.n, -place.room);
    const before = place.index === 0 ? headGap : gapAfter(storyline[place.index - 1]);
    const gap = before + shift;
    if (place.index === 0) nextHead = gap > EPS ? gap : 0;
    else nextStory[place.index - 1] = withGapAfter(nextStory[place.index - 1], gap > EPS ? gap : 0);
    nextStory = nextStory.map((clip, i) => {
      if (!memberOf(groupId)(clip)) return clip;
      let out = clip;
      const follows = i + 1 < nextStory.length && memberOf(groupId)(nextStory[i + 1]);
      if (follows && gapAfter(clip) > 0) out = withGapAfter(out, gapAfter(clip) / p);
      if (typeof out.audioOffsetSec === 'number') out = { ...out, audioOffsetSec: out.audioOffsetSec / p };
      return out;
    });
  }
  const x = place?.x ?? Math.min(...lifted.filter(memberOf(groupId)).map(liftedStart));
  const nextLifted = lifted.map((clip) => {
    if (!memberOf(groupId)(clip)) return clip;
    const moved = member(clip);
    return scaled ? { ...moved, connectStartSec: x + (liftedStart(clip) - x) / p } : moved;
  });
  return { storyline: nextStory, lifted: nextLifted, headGap: nextHead };
}

/** The speed that turns a clip of `startLength` at `startSpeed` into `newLength`, on the step. */
export function speedForLength(startSpeed: number, startLength: number, newLength: number, step = 1): number {
  const round = (value: number) => Math.round(value / step) * step;
  if (!(startLength > 0) || !(newLength > 0) || !Number.isFinite(startLength) || !Number.isFinite(newLength)) {
    return round(startSpeed);
  }
  const speed = (startLength / newLength) * startSpeed;
  return round(Math.min(speedPercentLimits.max, Math.max(speedPercentLimits.min, speed)));
}
