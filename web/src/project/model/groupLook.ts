// Shared looks of linked clip groups: the stored `groupLook` record, a group's extent over all its
// pieces, its gain, opacity and transform at a time, the encoder's gain expression for the storyline
// sound, and how a group's transform combines with a member's own.

import {
  normalizeFades,
  normalizeOpacity,
  normalizeTransform,
  normalizeVolume,
  type Transform,
  DEFAULT_TRANSFORM,
} from './clipLook';
import {
  expressionNumber as n,
  keyframeExpression,
  keyframeValueAt,
  normalizeKeyframes,
  type KeyframeTracks,
} from './keyframes';
import { clampNumber, isFiniteNumber, isPlainObject, roundTo } from './values';

export interface GroupLook {
  transform?: Transform;
  opacity?: number;
  volume?: number;
  keyframes?: KeyframeTracks;
  fadeInSec?: number;
  fadeOutSec?: number;
  speed?: number;
  keepPitch?: false;
}

/** A stored group look; undefined when it holds nothing. */
export function normalizeGroupLook(value: unknown): GroupLook | undefined {
  if (!isPlainObject(value)) return undefined;
  const look: GroupLook = {};
  const transform = normalizeTransform(value.transform);
  if (transform) look.transform = transform;
  const opacity = normalizeOpacity(value.opacity);
  if (opacity !== undefined) look.opacity = opacity;
  const volume = normalizeVolume(value.volume);
  if (volume !== undefined) look.volume = volume;
  const keyframes = normalizeKeyframes(value.keyframes, 'group');
  if (keyframes) look.keyframes = keyframes;
  const fades = normalizeFades(value);
  if (fades.fadeInSec !== undefined) look.fadeInSec = fades.fadeInSec;
  if (fades.fadeOutSec !== undefined) look.fadeOutSec = fades.fadeOutSec;
  if (isFiniteNumber(value.speed)) {
    const speed = roundTo(clampNumber(value.speed, 25, 400, 100), 3);
    if (speed !== 100) {
      look.speed = speed;
      if (value.keepPitch === false) look.keepPitch = false;
    }
  }
  return Object.keys(look).length > 0 ? look : undefined;
}

/** One piece of a clip on the timeline, as group looks see it. */
export interface GroupPiece {
  clipId: string;
  linkGroupId?: string;
  groupLook?: GroupLook;
  timelineIn: number;
  timelineOut: number;
  storyline: boolean;
}

export interface GroupExtent {
  groupId: string;
  look: GroupLook;
  start: number;
  end: number;
  /** The storyline stretches of the group, merged where they touch. */
  storyline: { start: number; end: number }[];
}

const TOUCH = 1e-6;

/** The styled groups of a timeline: members are the clips of a link group with a group look. */
export function groupExtents(pieces: readonly GroupPiece[]): GroupExtent[] {
  const groups = new Map<string, GroupExtent>();
  for (const piece of pieces) {
    if (!piece.linkGroupId || !piece.groupLook) continue;
    let group = groups.get(piece.linkGroupId);
    if (!group) {
      group = {
        groupId: piece.linkGroupId,
        look: piece.groupLook,
        start: piece.timelineIn,
        end: piece.timelineOut,
        storyline: [],
      };
      groups.set(piece.linkGroupId, group);
    }
    group.start = Math.min(group.start, piece.timelineIn);
    group.end = Math.max(group.end, piece.timelineOut);
    if (piece.storyline) group.storyline.push({ start: piece.timelineIn, end: piece.timelineOut });
  }
  for (const group of groups.values()) {
    group.storyline.sort((a, b) => a.start - b.start);
    const merged: { start: number; end: number }[] = [];
    for (const stretch of group.storyline) {
      const last = merged[merged.length - 1];
      if (last && stretch.start <= last.end + TOUCH) last.end = Math.max(last.end, stretch.end);
      else merged.push({ ...stretch });
    }
    group.storyline = merged;
  }
  return [...groups.values()];
}

/** The group's fades limited to its extent. */
export function limitedFades(group: GroupExtent): { fadeIn: number; fadeOut: number } {
  const length = Math.max(0, group.end - group.start);
  return {
    fadeIn: Math.min(group.look.fadeInSec ?? 0, length),
    fadeOut: Math.min(group.look.fadeOutSec ?? 0, length),
  };
}

/** Linear fade progress of the group at t seconds from its start (1 outside the fades). */
function fadeAt(group: GroupExtent, t: number, curve: (p: number) => number): number {
  const { fadeIn, fadeOut } = limitedFades(group);
  const length = group.end - group.start;
  let factor = 1;
  if (fadeIn > 0) factor *= curve(Math.min(1, Math.max(0, t / fadeIn)));
  if (fadeOut > 0) factor *= curve(Math.min(1, Math.max(0, (length - t) / fadeOut)));
  return factor;
}

const squared = (p: number) => p * p;

/** The group's sound gain at t seconds from its start. */
export function groupGainAt(group: GroupExtent, t: number): number {
  const look = group.look;
  const volume = keyframeValueAt('volume', look.keyframes?.volume, t, look.volume ?? 100);
  return (volume / 100) * fadeAt(group, t, squared);
}

/** The group's opacity (0..1) at t seconds from its start. */
export function groupOpacityAt(group: GroupExtent, t: number): number {
  const look = group.look;
  const opacity = keyframeValueAt('opacity', look.keyframes?.opacity, t, look.opacity ?? 100);
  return fadeAt(group, t, (p) => p) * (opacity / 100);
}

/**
 * The encoder's gain expression over the timeline time t for the storyline sound of every styled
 * group, or undefined when no group changes it.
 */
export function groupGainExpression(groups: readonly GroupExtent[]): string | undefined {
  const terms = groups.flatMap((group) => {
    if (group.storyline.length === 0) return [];
    const gain = groupGainOf(group);
    if (gain === undefined) return [];
    const inside = group.storyline.map((s) => `gte(t,${n(s.start)})*lt(t,${n(s.end)})`).join('+');
    return [`if(${inside},${gain},1)`];
  });
  return terms.length > 0 ? terms.join('*') : undefined;
}

/** The encoder's gain expression of one group over the timeline time t, or undefined when it keeps the level. */
export function groupGainOf(group: GroupExtent): string | undefined {
  const look = group.look;
  const factors: string[] = [];
  const local = `(t-${n(group.start)})`;
  if (look.keyframes?.volume) {
    const volume = keyframeExpression('volume', look.keyframes.volume, local, look.volume ?? 100);
    factors.push(`clip(${volume}/100,0,4)`);
  } else if ((look.volume ?? 100) !== 100) {
    factors.push(n((look.volume ?? 100) / 100));
  }
  const { fadeIn, fadeOut } = limitedFades(group);
  if (fadeIn > 0) factors.push(`pow(clip(${local}/${n(fadeIn)},0,1),2)`);
  if (fadeOut > 0) factors.push(`pow(clip((${n(group.end)}-t)/${n(fadeOut)},0,1),2)`);
  return factors.length > 0 ? factors.join('*') : undefined;
}

/**
 * A member's transform inside its group's transform on a canvas of aspect ratio `aspect`; clamped says
 * whether normalising moved a value by more than 0.001.
 */
export function combineGroupTransform(
  group: Transform,
  own: Transform,
  aspect = 16 / 9,
): { transform: Transform; clamped: boolean } {
  const a = Number.isFinite(aspect) && aspect > 0 ? aspect : 16 / 9;
  const r = (group.rotation * Math.PI) / 180;
  const gs = group.scale / 100;
  const raw: Transform = {
    x: group.x + (gs * (Math.cos(r) * own.x * a - Math.sin(r) * own.y)) / a,
    y: group.y + gs * (Math.sin(r) * own.x * a + Math.cos(r) * own.y),
    scale: (group.scale * own.scale) / 100,
    rotation: group.rotation + own.rotation,
  };
  if (raw.rotation > 360) raw.rotation -= 360;
  else if (raw.rotation < -360) raw.rotation += 360;
  const transform = normalizeTransform(raw) ?? { ...DEFAULT_TRANSFORM };
  const clamped = (Object.keys(raw) as (keyof Transform)[]).some(
    (key) => Math.abs(raw[key] - transform[key]) > 0.001,
  );
  return { transform, clamped };
}
