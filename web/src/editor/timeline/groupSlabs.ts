// Clip groups as the timeline draws them: one slab per lane and row that a closed group covers,
// the row whose slab takes the focus, the group's lead clip that presses on a slab act on, the
// ranges a click reads while a group is open for editing its members one by one, and the whole
// groups a rubber band picks.

import type { ClipLaneRef, Lane, TimelineClipRange } from '../clip_ops/timelineModel';

/** One card of a group member on one lane and row, in percent of the lane. */
export interface GroupCard {
  clipId: string;
  groupId: string;
  lane: Lane;
  track: number;
  start: number;
  leftPct: number;
  widthPct: number;
}

export type GroupEdge = 'single' | 'top' | 'mid' | 'bottom';

export interface GroupSlab {
  key: string;
  groupId: string;
  lane: Lane;
  track: number;
  edge: GroupEdge;
  leftPct: number;
  widthPct: number;
  /** The one slab of the group that takes the focus and carries its label. */
  main: boolean;
  /** How many clips the group holds. */
  count: number;
  /** The clip that presses, keys and menus on the slab act on. */
  leadId: string;
  /** The group is open: the slab is only a thin frame and its members act alone. */
  open: boolean;
}

/** The rows a lane draws from the top: the highest video track first, the lowest audio track first. */
const topFirst = (lane: Lane, tracks: readonly number[]) => [...tracks].sort((a, b) => (lane === 'video' ? b - a : a - b));

/**
 * The slabs of every group with at least two cards: on each lane, every row from the group's lowest
 * to its highest, across the group's span on that lane.
 */
export function groupSlabs(cards: readonly GroupCard[], openGroupId: string | null): GroupSlab[] {
  const byGroup = new Map<string, GroupCard[]>();
  for (const card of cards) byGroup.set(card.groupId, [...(byGroup.get(card.groupId) ?? []), card]);
  const slabs: GroupSlab[] = [];
  for (const [groupId, members] of byGroup) {
    if (members.length < 2) continue;
    const count = new Set(members.map((c) => c.clipId)).size;
    const leadId = [...members].sort((a, b) => a.start - b.start)[0]!.clipId;
    const mainLane: Lane = members.some((c) => c.lane === 'video') ? 'video' : 'audio';
    for (const lane of ['video', 'audio'] as const) {
      const own = members.filter((c) => c.lane === lane);
      if (own.length === 0) continue;
      const left = Math.min(...own.map((c) => c.leftPct));
      const right = Math.max(...own.map((c) => c.leftPct + c.widthPct));
      const tracks = own.map((c) => c.track);
      const low = Math.min(...tracks);
      const high = Math.max(...tracks);
      const rows: number[] = [];
      for (let track = low; track <= high; track += 1) rows.push(track);
      const ordered = topFirst(lane, rows);
      ordered.forEach((track, i) => {
        const edge: GroupEdge = ordered.length === 1 ? 'single' : i === 0 ? 'top' : i === ordered.length - 1 ? 'bottom' : 'mid';
        slabs.push({
          key: `${groupId}:${lane}:${track}`,
          groupId,
          lane,
          track,
          edge,
          leftPct: left,
          widthPct: right - left,
          main: lane === mainLane && i === 0,
          count,
          leadId,
          open: groupId === openGroupId,
        });
      });
    }
  }
  return slabs;
}

/** Each group's member clip ids, in the order of the ranges. */
export function groupMembers(ranges: readonly TimelineClipRange[]): Map<string, string[]> {
  const members = new Map<string, string[]>();
  for (const r of ranges) if (r.groupId) members.set(r.groupId, [...(members.get(r.groupId) ?? []), r.clipId]);
  return members;
}

/** The ranges a click or a selection reads: members of the open group stand alone. */
export function withOpenGroupApart(ranges: readonly TimelineClipRange[], openGroupId: string | null): readonly TimelineClipRange[] {
  if (openGroupId === null || !ranges.some((r) => r.groupId === openGroupId)) return ranges;
  return ranges.map((r) => {
    if (r.groupId !== openGroupId) return r;
    const alone = { ...r };
    delete alone.groupId;
    return alone;
  });
}

/**
 * What a rubber band picks from the cards it touches: a member of a closed group brings the whole
 * group, each member as a whole clip; other cards stay as they are. `ranges` are those a click
 * reads, so members of the open group stand alone.
 */
export function withWholeGroups(hits: readonly ClipLaneRef[], ranges: readonly TimelineClipRange[]): ClipLaneRef[] {
  const members = groupMembers(ranges);
  const groupOf = new Map(ranges.flatMap((r) => (r.groupId ? [[r.clipId, r.groupId] as const] : [])));
  const seen = new Set<string>();
  const picked: ClipLaneRef[] = [];
  const take = (entry: ClipLaneRef) => {
    const key = `${entry.clipId}::${entry.lane ?? ''}`;
    if (seen.has(key)) return;
    seen.add(key);
    picked.push(entry);
  };
  for (const hit of hits) {
    const group = groupOf.get(hit.clipId);
    const ids = group === undefined ? [] : (members.get(group) ?? []);
    if (ids.length < 2) take(hit);
    else for (const clipId of ids) take({ clipId, lane: null });
  }
  return picked;
}

const PICTURE_KEYS = ['x', 'y', 'scale', 'rotation', 'opacity'] as const;

/** Seconds from the group's start at which its own look has picture and sound keys, inside its span. */
export function groupKeyframeMarks(keyframes: Readonly<Record<string, readonly { t: number }[] | undefined>> | undefined, span: { start: number; end: number } | undefined): { picture: number[]; sound: number[] } | null {
  if (!keyframes || !span || !(span.end > span.start)) return null;
  const length = span.end - span.start;
  const inside = (names: readonly string[]) =>
    [...new Set(names.flatMap((name) => (keyframes[name] ?? []).map((k) => Math.round(k.t * 1e6) / 1e6)))].filter((t) => t >= 0 && t <= length + 1e-6).sort((a, b) => a - b);
  const picture = inside(PICTURE_KEYS);
  const sound = inside(['volume']);
  return picture.length + sound.length > 0 ? { picture, sound } : null;
}

/** A group key as its slab draws it. */
export interface GroupKeyDiamond {
  groupId: string;
  lane: Lane;
  /** Seconds from the group's start. */
  t: number;
  /** Where it sits across the slab, in percent of the slab's width. */
  slabPct: number;
  /** The group's span on the timeline, which its key seconds count from. */
  spanStart: number;
  spanLength: number;
  /** Every key second drawn on that lane of the slab, for a Shift range. */
  times: readonly number[];
}

/** Where the group's lead card lies: its lane percent and its timeline seconds. */
export interface LeadBox {
  start: number;
  end: number;
  leftPct: number;
  widthPct: number;
}

/**
 * The group keys each closed slab draws: the picture keys on the group's focusable slab, with the
 * sound keys there too when the group has no sound slab, else on its top sound slab. Lane percent
 * per second is read off the lead card, so the diamonds line up with the cards under them.
 */
export function groupKeyDiamonds(
  slabs: readonly GroupSlab[],
  marksOf: (groupId: string) => { picture: number[]; sound: number[]; spanStart: number; spanLength: number } | null,
  leadOf: (groupId: string) => LeadBox | undefined,
): Map<string, GroupKeyDiamond[]> {
  const out = new Map<string, GroupKeyDiamond[]>();
  for (const slab of slabs) {
    if (slab.open || !(slab.widthPct > 0)) continue;
    const topSound = slab.lane === 'audio' && (slab.edge === 'single' || slab.edge === 'top');
    if (!slab.main && !topSound) continue;
    const marks = marksOf(slab.groupId);
    const lead = leadOf(slab.groupId);
    if (!marks || !lead || !(lead.end > lead.start)) continue;
    const hasSoundSlab = slabs.some((s) => s.groupId === slab.groupId && s.lane === 'audio');
    const drawn: [Lane, number[]][] = [];
    if (slab.main && slab.lane === 'video') drawn.push(['video', marks.picture]);
    if ((slab.main && !hasSoundSlab) || (topSound && slab.lane === 'audio')) drawn.push(['audio', marks.sound]);
    if (slab.main && slab.lane === 'audio') drawn.push(['video', marks.picture]);
    const perSec = lead.widthPct / (lead.end - lead.start);
    const diamonds = drawn.flatMap(([lane, times]) =>
      times.map((t) => ({
        groupId: slab.groupId,
        lane,
        t,
        slabPct: ((lead.leftPct + (marks.spanStart + t - lead.start) * perSec - slab.leftPct) / slab.widthPct) * 100,
        spanStart: marks.spanStart,
        spanLength: marks.spanLength,
        times,
      })),
    );
    if (diamonds.length > 0) out.set(slab.key, diamonds);
  }
  return out;
}
