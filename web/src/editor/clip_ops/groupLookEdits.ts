// The shared look of a linked group (transform, opacity, volume, their keyframes and the fades) as
// every member carries it.

import type { ProjectClip } from '../../project/model/clips';
import { DEFAULT_TRANSFORM } from '../../project/model/clipLook';
import { normalizeGroupLook, type GroupLook } from '../../project/model/groupLook';
import { GROUP_PROPERTIES, setKeyframe, type Keyframe, type KeyframeTracks } from '../../project/model/keyframes';

export interface GroupLookPatch {
  transform?: Partial<Record<'x' | 'y' | 'scale' | 'rotation', number>>;
  opacity?: number;
  volume?: number;
}

/** The members with the patch laid over their group look; the same list when nothing changes. */
export function setGroupLookValues<C extends ProjectClip>(clips: readonly C[], groupId: string, patch: GroupLookPatch): readonly C[] {
  const next = clips.map((clip) => {
    if (clip.linkGroupId !== groupId) return clip;
    const look = normalizeGroupLook(clip.groupLook) ?? {};
    const merged = normalizeGroupLook({
      ...look,
      ...(patch.transform ? { transform: { ...look.transform, ...patch.transform } } : {}),
      ...(patch.opacity !== undefined ? { opacity: patch.opacity } : {}),
      ...(patch.volume !== undefined ? { volume: patch.volume } : {}),
    });
    if (JSON.stringify(merged) === JSON.stringify(normalizeGroupLook(clip.groupLook))) return clip;
    const copy: ProjectClip = { ...clip };
    if (merged) copy.groupLook = merged;
    else delete copy.groupLook;
    return copy as C;
  });
  return next.some((c, i) => c !== clips[i]) ? next : clips;
}

/** Every member's group look rewritten by `change`; the same list when nothing changes. */
function editGroupLook<C extends ProjectClip>(clips: readonly C[], groupId: string, change: (look: GroupLook) => GroupLook): readonly C[] {
  const next = clips.map((clip) => {
    if (clip.linkGroupId !== groupId) return clip;
    const before = normalizeGroupLook(clip.groupLook);
    const after = normalizeGroupLook(change({ ...(before ?? {}) }));
    if (JSON.stringify(after) === JSON.stringify(before)) return clip;
    const copy: ProjectClip = { ...clip };
    if (after) copy.groupLook = after;
    else delete copy.groupLook;
    return copy as C;
  });
  return next.some((c, i) => c !== clips[i]) ? next : clips;
}

/** One group setting's keyframes (seconds from the group's start) as a whole; an empty list removes them. */
export function setGroupKeyframes<C extends ProjectClip>(clips: readonly C[], groupId: string, name: string, keys: readonly Keyframe[]): readonly C[] {
  return editGroupLook(clips, groupId, (look) => {
    const tracks = { ...(look.keyframes ?? {}) };
    if (keys.length === 0) delete tracks[name];
    else tracks[name] = [...keys].sort((a, b) => a.t - b.t);
    return { ...look, keyframes: tracks };
  });
}

/** A keyframe of an animated group setting at `t` seconds from the group's start. */
export function setGroupKeyframeAt<C extends ProjectClip>(clips: readonly C[], groupId: string, name: string, t: number, value: number, slack: number): readonly C[] {
  return editGroupLook(clips, groupId, (look) => ({ ...look, keyframes: { ...look.keyframes, [name]: setKeyframe(name, look.keyframes?.[name] ?? [], t, value, slack) } }));
}

/** The group's fades, in seconds; 0 removes one. */
export function setGroupFades<C extends ProjectClip>(clips: readonly C[], groupId: string, fades: { fadeInSec?: number; fadeOutSec?: number }): readonly C[] {
  return editGroupLook(clips, groupId, (look) => ({ ...look, ...fades }));
}

const TRANSFORM_NAMES = ['x', 'y', 'scale', 'rotation'] as const;

/** Group settings back to their defaults, their keyframes removed. */
export function resetGroupLook<C extends ProjectClip>(clips: readonly C[], groupId: string, names: readonly string[]): readonly C[] {
  return editGroupLook(clips, groupId, (look) => {
    const next: GroupLook = { ...look, keyframes: { ...look.keyframes } };
    for (const name of names) {
      delete next.keyframes![name];
      if (name === 'opacity') delete next.opacity;
      else if (name === 'volume') delete next.volume;
      else if (next.transform) next.transform = { ...next.transform, [name]: DEFAULT_TRANSFORM[name as (typeof TRANSFORM_NAMES)[number]] };
    }
    return next;
  });
}

/**
 * A stand-in clip that carries the group's look (transform, opacity, volume, keyframes) so that the
 * ordinary clip edits and the keyframe clock apply to it unchanged: its source second is the time
 * from the group's start, and it spans every time a group may reach.
 */
export function groupCarrier(look: GroupLook, groupId: string): ProjectClip {
  return {
    id: groupId,
    sourceId: '',
    in: 0,
    out: Number.MAX_SAFE_INTEGER,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    ...(look.transform ? { transform: look.transform } : {}),
    ...(look.opacity !== undefined ? { opacity: look.opacity } : {}),
    ...(look.volume !== undefined ? { volume: look.volume } : {}),
    ...(look.keyframes ? { keyframes: look.keyframes } : {}),
  } as ProjectClip;
}

/** The look with the carrier's settings taken back; fades and speed stay the look's own. */
function lookFromCarrier(carrier: ProjectClip, look: GroupLook): GroupLook {
  const tracks = (carrier.keyframes ?? {}) as KeyframeTracks;
  const keyframes = Object.fromEntries(GROUP_PROPERTIES.filter((name) => (tracks[name]?.length ?? 0) > 0).map((name) => [name, tracks[name]]));
  const next: GroupLook = { ...look, transform: carrier.transform as GroupLook['transform'], opacity: carrier.opacity as number | undefined, volume: carrier.volume as number | undefined, keyframes };
  return next;
}

/**
 * Every member's look rewritten by an edit of the group's carrier clip (a setting written at a
 * time, a keyframe toggled, an ease, a reset); the same list when nothing changes.
 */
export function editGroupLookAsClip<C extends ProjectClip>(clips: readonly C[], groupId: string, edit: (carrier: ProjectClip[]) => ProjectClip[]): readonly C[] {
  return editGroupLook(clips, groupId, (look) => {
    const before = [groupCarrier(look, groupId)];
    const after = edit(before);
    return after === before ? look : lookFromCarrier(after[0], look);
  });
}
