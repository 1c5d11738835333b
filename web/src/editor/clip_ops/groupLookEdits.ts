// The shared look of a linked group (transform, opacity, volume) as every member carries it.

import type { ProjectClip } from '../../project/model/clips';
import { normalizeGroupLook } from '../../project/model/groupLook';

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
