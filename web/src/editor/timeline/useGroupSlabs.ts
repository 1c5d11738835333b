// The slabs the timeline draws under each group's cards, the keys of a closed group's own look
// over its slab, and which groups are closed, wholly selected, or broken up by a clip not of theirs.

import { useMemo } from 'react';
import { groupIsBlock } from '../clip_ops/timelineCommands';
import { groupKeyDiamonds, groupKeyframeMarks, groupMembers, groupSlabs, type GroupCard } from './groupSlabs';
import { groupSpan } from '../workspace/clipTime';
import { groupLookOf } from '../clip_ops/groupSpeed';
import type { ClipLaneRef, Lane, TimelineClipCard, TimelineClipRange } from '../clip_ops/timelineModel';
import type { Workspace } from '../workspace/useWorkspace';
import type { ProjectClip } from '../../project/model/clips';

/** The cards of each row as the pane lays them out. */
export interface LaidRows {
  video: readonly { track: number; cards: readonly TimelineClipCard[] }[];
  audio: readonly { track: number; cards: readonly TimelineClipCard[] }[];
}

export interface GroupSlabsInput {
  ws: Workspace;
  rows: LaidRows;
  selection: readonly ClipLaneRef[];
  /** The ranges drawn (a drag's edit included), and those of the project. */
  ranges: readonly TimelineClipRange[];
  committedRanges: readonly TimelineClipRange[];
}

export function useGroupSlabs({ ws, rows, selection, ranges, committedRanges }: GroupSlabsInput) {
  const { openGroupId } = ws;
  const slabs = useMemo(() => {
    const members: GroupCard[] = [];
    const add = (lane: Lane, track: number, c: TimelineClipCard) => {
      const box = lane === 'video' ? c.bounds : c.audioBounds;
      if (c.groupId && box) members.push({ clipId: c.clipId, groupId: c.groupId, lane, track, start: c.start, leftPct: box.leftPct, widthPct: box.widthPct });
    };
    for (const row of rows.video) for (const c of row.cards) add('video', row.track, c);
    for (const row of rows.audio) for (const c of row.cards) add('audio', row.track, c);
    return groupSlabs(members, openGroupId);
  }, [rows, openGroupId]);
  // The keys of each closed group's own look, drawn over its slab.
  const groupKeys = useMemo(() => {
    // Gathered only when a group asks: most edits have none, and both walk every clip.
    let all: readonly ProjectClip[] | undefined;
    let cardOf: ReadonlyMap<string, TimelineClipCard> | undefined;
    return groupKeyDiamonds(
      slabs,
      (groupId) => {
        const span = groupSpan(ws.clips, ws.liftedClips, ws.headGapSec, groupId);
        const marks = groupKeyframeMarks(groupLookOf((all ??= [...ws.clips, ...ws.liftedClips]), groupId).keyframes, span);
        return marks && span ? { ...marks, spanStart: span.start, spanLength: span.end - span.start } : null;
      },
      (groupId) => {
        const lead = slabs.find((slab) => slab.groupId === groupId)?.leadId;
        cardOf ??= new Map([...rows.video, ...rows.audio].flatMap((row) => row.cards.map((c) => [c.clipId, c] as const)));
        const card = lead === undefined ? undefined : cardOf.get(lead);
        if (!card) return undefined;
        if (card.bounds) return { start: card.start, end: card.end, ...card.bounds };
        return card.audioBounds ? { start: card.start + card.audioOffset, end: card.end + card.audioOffset, ...card.audioBounds } : undefined;
      },
    );
  }, [slabs, rows, ws.clips, ws.liftedClips, ws.headGapSec]);
  const closedGroups = useMemo(() => new Set(slabs.filter((slab) => !slab.open).map((slab) => slab.groupId)), [slabs]);
  const selectedGroups = useMemo(() => {
    const chosen = new Set(selection.map((e) => e.clipId));
    return new Set([...groupMembers(ranges)].filter(([, ids]) => ids.every((id) => chosen.has(id))).map(([id]) => id));
  }, [selection, ranges]);
  // A group whose block holds a clip that is not one of its members.
  const uncleanGroups = useMemo(() => {
    const state = { clips: ws.clips, lifted: ws.liftedClips, headGapSec: ws.headGapSec };
    return new Set([...groupMembers(committedRanges)].filter(([, ids]) => !groupIsBlock(state, ids)).map(([id]) => id));
  }, [ws.clips, ws.liftedClips, ws.headGapSec, committedRanges]);
  return { slabs, groupKeys, closedGroups, selectedGroups, uncleanGroups };
}
