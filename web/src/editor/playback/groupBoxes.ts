// What a group's look does to its members on the preview: the group's transform laid over each
// member's own (the member's layer is a full-frame box, so the group's move composes on it about the
// frame's centre as it would on the whole group), the group's opacity with its fades (through each
// member of a group on the tracks, through a black dip over a group with storyline clips) and its
// volume with its fades on the members' sound, on the group's own clock from its first member's start.

import { DEFAULT_TRANSFORM, type Transform } from '../../project/model/clipLook';
import type { LiftedClip } from '../../project/model/clips';
import { groupExtents, groupGainAt, groupOpacityAt, type GroupExtent } from '../../project/model/groupLook';
import { keyframeValueAt } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import type { TimelineSegment } from '../../project/model/timeline';
import { groupPieces, groupTopTrack } from '../render/layerGraph';
import { drawnTexts, placedLayers, readsPicture, separateSounds, type RenderLayer } from '../render/resolveStoryline';

export type GroupClocks = ReadonlyMap<string, GroupExtent>;

/**
 * The groups of the edit by group id (with or without a look), spanning their members' pictures,
 * texts and sounds as the export counts them; with the pictures and texts on the tracks, which the
 * dips need.
 */
export function groupClocks(segments: readonly TimelineSegment[], lifted: readonly LiftedClip[], sources: readonly ProjectSource[]) {
  const placed = placedLayers(lifted);
  const pictures = placed.filter(readsPicture);
  const texts = drawnTexts(placed);
  // A group without a look still gathers its members on the canvas.
  const pieces = groupPieces({ clips: segments, layers: pictures, texts, sounds: separateSounds(lifted, sources) }).map((piece) => ({ ...piece, groupLook: piece.groupLook ?? {} }));
  return { clocks: new Map(groupExtents(pieces).map((g) => [g.groupId, g])) as GroupClocks, layers: [...pictures, ...texts] };
}

/** A black layer over a group that holds storyline clips, as dark as the group is faded: just above its top track. */
export interface GroupDip {
  groupId: string;
  track: number;
  opacity: number;
}

/** The dips of the groups with storyline clips that are active at timeline time t and not fully shown. */
export function groupDipsAt(clocks: GroupClocks, layers: readonly RenderLayer[], t: number): GroupDip[] {
  const dips: GroupDip[] = [];
  for (const group of clocks.values()) {
    if (group.storyline.length === 0 || !(t >= group.start && t < group.end)) continue;
    const opacity = Math.round((1 - groupOpacity(group, t)) * 1000) / 1000;
    if (opacity > 0) dips.push({ groupId: group.groupId, track: groupTopTrack(group, layers), opacity });
  }
  return dips;
}

/** The sound gain at timeline time t of the group a clip's look names, if any (1 outside a group). */
export function groupGain(clocks: GroupClocks | undefined, look: object, t: number): number {
  const id = (look as { linkGroupId?: unknown }).linkGroupId;
  const group = typeof id === 'string' ? clocks?.get(id) : undefined;
  return group ? groupGainAt(group, t - group.start) : 1;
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
