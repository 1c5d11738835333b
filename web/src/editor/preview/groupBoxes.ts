// What a group's look does to its members on the preview: the group's transform laid over each
// member's own (the member's layer is a full-frame box, so the group's move composes on it about the
// frame's centre as it would on the whole group) and the group's opacity with its fades, on the
// group's own clock from its first member's start.

import { DEFAULT_TRANSFORM, type Transform } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { groupExtents, groupOpacityAt, normalizeGroupLook, type GroupExtent } from '../../project/model/groupLook';
import { keyframeValueAt } from '../../project/model/keyframes';
import type { TimelineSegment } from '../../project/model/timeline';
import { liftedEnd, liftedStart } from '../../project/model/tracks';
import { linkGroupOf } from '../clip_ops/detachedAudio';

export type GroupClocks = ReadonlyMap<string, GroupExtent>;

/** The groups of the edit by group id (with or without a look), with their spans on the timeline. */
export function groupClocks(segments: readonly TimelineSegment[], clips: readonly ProjectClip[], lifted: readonly LiftedClip[]): GroupClocks {
  const byId = new Map(clips.map((c) => [c.id, c]));
  const member = (clip: ProjectClip) => ({ linkGroupId: linkGroupOf(clip), groupLook: normalizeGroupLook(clip.groupLook) ?? {} });
  const pieces = [
    ...segments.flatMap((s) => {
      const clip = byId.get(s.clipId);
      return clip ? [{ clipId: clip.id, ...member(clip), timelineIn: s.timelineIn, timelineOut: s.timelineOut, storyline: true }] : [];
    }),
    ...lifted.map((c) => ({ clipId: c.id, ...member(c), timelineIn: liftedStart(c), timelineOut: liftedEnd(c), storyline: false })),
  ];
  return new Map(groupExtents(pieces).map((g) => [g.groupId, g]));
}

/** The group's transform at timeline time t, its keyframes read from the group's start. */
export function groupTransformAt(group: GroupExtent, t: number): Transform {
  const base = { ...DEFAULT_TRANSFORM, ...group.look.transform };
  const local = t - group.start;
  const at = (name: keyof Transform) => keyframeValueAt(name, group.look.keyframes?.[name], local, base[name]);
  return { x: at('x'), y: at('y'), scale: at('scale'), rotation: at('rotation') };
}

/** The group's opacity (0..1) at timeline time t. */
export const groupOpacity = (group: GroupExtent, t: number) => groupOpacityAt(group, t - group.start);

const round3 = (n: number) => Math.round(n * 1000) / 1000;

/** The CSS transform of a group's move on a full-frame layer; empty for no move. */
export function groupTransformCss(transform: Transform | null): string {
  if (!transform) return '';
  const { x, y, scale, rotation } = transform;
  if (x === 0 && y === 0 && scale === 100 && rotation === 0) return '';
  return `translate(${round3(x)}%, ${round3(y)}%) rotate(${round3(rotation)}deg) scale(${round3(scale / 100)})`;
}
