// The shared look of a linked group (transform, opacity, volume, their keyframes and the fades) as
// every member carries it.

import type { ProjectClip } from '../../project/model/clips';
import { DEFAULT_TRANSFORM } from '../../project/model/clipLook';
import { normalizeGroupLook, type GroupLook } from '../../project/model/groupLook';
import { setKeyframe, type Keyframe } from '../../project/model/keyframes';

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
