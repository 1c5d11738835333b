// Clip groups as the edit keeps them: where each member's picture and sound lie, whether a set of
// clips stands together as one block, the one look every member of a group carries, and ungrouping,
// which bakes that look into the members so the picture and sound stay as they were (or as near as
// a plain clip can come; such clips are answered as inexact).

import { combineGroupTransform, normalizeGroupLook, type GroupLook } from '../../project/model/groupLook';
import { DEFAULT_TRANSFORM, normalizeOpacity, normalizeTransform, normalizeVolume, type Transform } from '../../project/model/clipLook';
import { isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { keyframeValueAt, normalizeKeyframes, transformAt, type Keyframe, type KeyframeTracks, MOTION_PROPERTIES } from '../../project/model/keyframes';
import { liftedStart, storylineSoundTrack, storylineStarts, videoTrackOf, type TrackState } from '../../project/model/tracks';
import { clampNumber, roundTo } from '../../project/model/values';
import { playbackRate, timelineDuration } from './clipFields';
import { linkGroupOf } from './detachedAudio';

const SAME = 1e-6;

/** The frame's width / height (16:9 when unknown), the aspect a group's look is baked with. */
export function frameAspect(output: { width?: number; height?: number } | null | undefined): number {
  const { width, height } = output ?? {};
  return width !== undefined && height !== undefined && width > 0 && height > 0 ? width / height : 16 / 9;
}

/** Where a clip's picture (`row` null when off) and sound (null when off) lie on the timeline. */
export interface GroupLayoutItem {
  id: string;
  start: number;
  end: number;
  row: number | null;
  sound: { row: number; start: number; end: number } | null;
}

/** The layout items of every clip: the storyline first, then the upper tracks. */
export function groupLayoutItems(state: TrackState): GroupLayoutItem[] {
  const starts = storylineStarts(state.clips, state.headGapSec);
  const items: GroupLayoutItem[] = state.clips.map((c, i) => {
    const start = starts[i]!;
    const end = start + timelineDuration(c);
    const offset = c.linked === false ? ((c.audioOffsetSec as number | undefined) ?? 0) : 0;
    const sound = c.audioEnabled !== false ? { row: storylineSoundTrack(c), start: start + offset, end: end + offset } : null;
    return { id: c.id, start, end, row: c.videoEnabled !== false ? 0 : null, sound };
  });
  for (const c of state.lifted) {
    const start = liftedStart(c);
    const end = start + timelineDuration(c);
    const picture = c.videoEnabled !== false;
    const sound = !picture && c.audioEnabled !== false ? { row: (c.audioTrack as number | undefined) ?? 1, start, end } : null;
    items.push({ id: c.id, start, end, row: picture ? videoTrackOf(c) : null, sound });
  }
  return items;
}

interface LayoutBox {
  start: number;
  end: number;
  low: number;
  high: number;
}

const widen = (box: LayoutBox | null, start: number, end: number, row: number): LayoutBox =>
  box ? { start: Math.min(box.start, start), end: Math.max(box.end, end), low: Math.min(box.low, row), high: Math.max(box.high, row) } : { start, end, low: row, high: row };
const inBox = (box: LayoutBox | null, start: number, end: number, row: number) =>
  box !== null && row >= box.low && row <= box.high && Math.min(end, box.end) - Math.max(start, box.start) > SAME;

/**
 * Whether clips may form a group: no other clip's picture lies inside the span and rows of the
 * members' pictures, and no other sound inside that of their sounds. Empty space is fine.
 */
export function groupIsBlock(state: TrackState, ids: readonly string[]): boolean {
  const members = new Set(ids);
  const items = groupLayoutItems(state);
  let pictures: LayoutBox | null = null;
  let sounds: LayoutBox | null = null;
  for (const item of items.filter((x) => members.has(x.id))) {
    if (item.row !== null) pictures = widen(pictures, item.start, item.end, item.row);
    if (item.sound) sounds = widen(sounds, item.sound.start, item.sound.end, item.sound.row);
  }
  return items
    .filter((x) => !members.has(x.id))
    .every((x) => !(x.row !== null && inBox(pictures, x.start, x.end, x.row)) && !(x.sound && inBox(sounds, x.sound.start, x.sound.end, x.sound.row)));
}

/**
 * The upper-track clips once a storyline move has carried whole groups along: every member of
 * `groups` comes with them. A member whose start lies over one of the moved storyline clips (or in
 * the gap after one) stays over the same picture, where re-anchoring put it; any other member moves
 * by `shift`, as the group's block did. `reanchored` is the upper-track list after re-anchoring.
 */
export function carryGroupMembers(before: TrackState, reanchored: readonly LiftedClip[], movedIds: readonly string[], groups: ReadonlySet<string>, shift: number): LiftedClip[] {
  const lifted = [...reanchored];
  if (groups.size === 0 || !Number.isFinite(shift)) return lifted;
  const moved = new Set(movedIds);
  const starts = storylineStarts(before.clips, before.headGapSec);
  const anchorOf = (time: number) => {
    let under: string | null = null;
    for (let i = 0; i < before.clips.length; i += 1) if (starts[i]! <= time) under = before.clips[i]!.id;
    return under;
  };
  const old = new Map(before.lifted.map((c) => [c.id, c]));
  return lifted.map((c) => {
    const group = linkGroupOf(c);
    const was = old.get(c.id);
    if (!group || !groups.has(group) || !was) return c;
    const anchor = anchorOf(liftedStart(was));
    if (anchor !== null && moved.has(anchor)) return c;
    return { ...c, connectStartSec: Math.max(0, liftedStart(was) + shift) };
  });
}

/** From the earliest start to the latest end of the items' pictures and sounds; null when none. */
function spanOf(items: readonly GroupLayoutItem[]): { start: number; end: number } | null {
  let span: { start: number; end: number } | null = null;
  const take = (start: number, end: number) => {
    span = span ? { start: Math.min(span.start, start), end: Math.max(span.end, end) } : { start, end };
  };
  for (const item of items) {
    if (item.row !== null) take(item.start, item.end);
    if (item.sound) take(item.sound.start, item.sound.end);
  }
  return span;
}

const withoutGroup = <T extends ProjectClip>(clip: T): T => {
  const copy = { ...clip };
  delete copy.linkGroupId;
  delete copy.groupLook;
  return copy;
};

const put = (clip: ProjectClip, key: string, value: unknown) => {
  if (value === undefined) delete clip[key];
  else clip[key] = value;
};

const hasKeys = (tracks: KeyframeTracks | undefined, names: readonly string[]) => names.some((name) => (tracks?.[name]?.length ?? 0) > 0);

interface Member {
  clip: ProjectClip;
  item: GroupLayoutItem;
}

/** The group look of a member baked into the member itself. */
function bakeMember(member: Member, look: GroupLook, span: { start: number; end: number }, edges: { first: number; last: number }, aspect: number): { clip: ProjectClip; exact: boolean } {
  const clip = withoutGroup(member.clip);
  const { item } = member;
  const rate = playbackRate(clip);
  const sourceIn = clip.in;
  const sourceOut = clip.out;
  const groupTime = (s: number) => item.start + (s - sourceIn) / rate - span.start;
  const own = normalizeKeyframes(clip.keyframes);
  const groupKeys = look.keyframes;
  const keyTimes = (names: readonly string[]) => {
    const times = new Set<number>([roundTo(sourceIn, 6), roundTo(sourceOut, 6)]);
    const within = (s: number) => s >= sourceIn - SAME && s <= sourceOut + SAME;
    for (const name of names) {
      for (const key of own?.[name] ?? []) if (within(key.t)) times.add(roundTo(key.t, 6));
      for (const key of groupKeys?.[name] ?? []) {
        const s = sourceIn + (span.start + key.t - item.start) * rate;
        if (within(s)) times.add(roundTo(s, 6));
      }
    }
    return [...times].sort((a, b) => a - b);
  };
  const groupTransformAt = (t: number) => transformAt(groupKeys, t, look.transform ?? DEFAULT_TRANSFORM);
  const keyframes: KeyframeTracks = { ...(own ?? {}) };
  let exact = true;
  const picture = clip.videoEnabled !== false;
  const text = isTextClip(clip);

  if (picture && (look.transform !== undefined || hasKeys(groupKeys, MOTION_PROPERTIES))) {
    if (text) {
      const baked = bakeText(clip.text as { x: number; y: number; fontSize: number }, groupTransformAt(groupTime(sourceIn)), aspect);
      clip.text = { ...(clip.text as object), ...baked.text };
      if (!baked.exact || hasKeys(groupKeys, MOTION_PROPERTIES) || hasKeys(own, ['x', 'y'])) exact = false;
    } else if (hasKeys(groupKeys, MOTION_PROPERTIES) || hasKeys(own, MOTION_PROPERTIES)) {
      const base = normalizeTransform(clip.transform) ?? DEFAULT_TRANSFORM;
      const tracks: Record<keyof Transform, Keyframe[]> = { x: [], y: [], scale: [], rotation: [] };
      for (const s of keyTimes(MOTION_PROPERTIES)) {
        const composed = combineGroupTransform(groupTransformAt(groupTime(s)), transformAt(own, s, base), aspect).transform;
        for (const name of MOTION_PROPERTIES) tracks[name].push({ t: s, v: composed[name] });
      }
      Object.assign(keyframes, tracks);
      delete clip.transform;
      exact = false;
    } else {
      const composed = combineGroupTransform(look.transform ?? DEFAULT_TRANSFORM, normalizeTransform(clip.transform) ?? DEFAULT_TRANSFORM, aspect);
      put(clip, 'transform', normalizeTransform(composed.transform));
      if (composed.clamped) exact = false;
    }
  }

  // Opacity and volume multiply: a member at 80 % in a group at 50 % shows at 40 %.
  const multiply = (name: 'opacity' | 'volume', plain: number | undefined, normalize: (v: unknown) => number | undefined) => {
    if (plain === undefined && !hasKeys(groupKeys, [name])) return;
    const ownPlain = normalize(clip[name]) ?? 100;
    if (hasKeys(groupKeys, [name]) || hasKeys(own, [name])) {
      keyframes[name] = keyTimes([name]).map((s) => ({
        t: s,
        v: roundTo((keyframeValueAt(name, own?.[name], s, ownPlain) * keyframeValueAt(name, groupKeys?.[name], groupTime(s), plain ?? 100)) / 100, 3),
      }));
      delete clip[name];
      exact = false;
    } else put(clip, name, normalize((ownPlain * plain!) / 100));
  };
  if (picture) multiply('opacity', look.opacity, normalizeOpacity);
  if (clip.audioEnabled !== false && !text) multiply('volume', look.volume, normalizeVolume);

  const length = timelineDuration(clip);
  const starts = Math.min(item.row !== null ? item.start : Infinity, item.sound?.start ?? Infinity);
  const ends = Math.max(item.row !== null ? item.end : -Infinity, item.sound?.end ?? -Infinity);
  const fade = (key: 'fadeInSec' | 'fadeOutSec', groupFade: number | undefined, atEdge: boolean, sharing: number) => {
    if (groupFade === undefined || !atEdge) return;
    const mine = (clip[key] as number | undefined) ?? 0;
    clip[key] = Math.max(mine, groupFade);
    if (sharing > 1 || groupFade > length + SAME) exact = false;
  };
  fade('fadeInSec', look.fadeInSec, Math.abs(starts - span.start) <= SAME, edges.first);
  fade('fadeOutSec', look.fadeOutSec, Math.abs(ends - span.end) <= SAME, edges.last);

  put(clip, 'keyframes', normalizeKeyframes(keyframes));
  return { clip, exact };
}

/** A text's centre and size inside the group's transform, held to the frame and the size limits. */
function bakeText(text: { x: number; y: number; fontSize: number }, group: Transform, aspect: number) {
  const r = (group.rotation * Math.PI) / 180;
  const gs = group.scale / 100;
  const ox = ((text.x - 50) / 100) * aspect;
  const oy = (text.y - 50) / 100;
  const rawX = ((((group.x / 100) * aspect + gs * (Math.cos(r) * ox - Math.sin(r) * oy)) / aspect) * 100) + 50;
  const rawY = (group.y / 100 + gs * (Math.sin(r) * ox + Math.cos(r) * oy)) * 100 + 50;
  const rawSize = text.fontSize * gs;
  const x = roundTo(clampNumber(rawX, 0, 100, 50), 3);
  const y = roundTo(clampNumber(rawY, 0, 100, 50), 3);
  const fontSize = roundTo(clampNumber(rawSize, 8, 600, 96), 3);
  const limited = Math.abs(x - rawX) > 0.001 || Math.abs(y - rawY) > 0.001 || Math.abs(fontSize - rawSize) > 0.001;
  return { text: { x, y, fontSize }, exact: group.rotation === 0 && !limited };
}

export interface Ungrouped {
  clips: ProjectClip[];
  lifted: LiftedClip[];
  /** Members whose baked look only comes close to the group's. */
  inexact: string[];
}

/** Dissolves a group: every member leaves it, its look baked into the member (aspect: frame width / height). */
export function ungroup(state: TrackState, groupId: string, aspect = 16 / 9): Ungrouped {
  const a = Number.isFinite(aspect) && aspect > 0 ? aspect : 16 / 9;
  const all: ProjectClip[] = [...state.clips, ...state.lifted];
  const items = new Map(groupLayoutItems(state).map((item) => [item.id, item]));
  const members: Member[] = all.filter((c) => linkGroupOf(c) === groupId).map((clip) => ({ clip, item: items.get(clip.id)! }));
  if (members.length === 0) return { clips: [...state.clips], lifted: [...state.lifted], inexact: [] };
  const look = members.map((m) => normalizeGroupLook(m.clip.groupLook)).find((l) => l !== undefined);
  const span = spanOf(members.map((m) => m.item));
  const baked = new Map<string, ProjectClip>();
  const inexact: string[] = [];
  if (look && span) {
    const startsAt = (m: Member) => Math.abs(Math.min(m.item.row !== null ? m.item.start : Infinity, m.item.sound?.start ?? Infinity) - span.start) <= SAME;
    const endsAt = (m: Member) => Math.abs(Math.max(m.item.row !== null ? m.item.end : -Infinity, m.item.sound?.end ?? -Infinity) - span.end) <= SAME;
    const edges = { first: members.filter(startsAt).length, last: members.filter(endsAt).length };
    for (const m of members) {
      const result = bakeMember(m, look, span, edges, a);
      baked.set(m.clip.id, result.clip);
      if (!result.exact) inexact.push(m.clip.id);
    }
  } else for (const m of members) baked.set(m.clip.id, withoutGroup(m.clip));
  // A list with no member comes back as it was, so an untouched lane keeps its identity.
  const swap = <T extends ProjectClip>(list: readonly T[]) => (list.some((c) => baked.has(c.id)) ? list.map((c) => (baked.get(c.id) as T | undefined) ?? c) : (list as T[]));
  return { clips: swap(state.clips), lifted: swap(state.lifted), inexact };
}

const memberCounts = (all: readonly ProjectClip[]) => {
  const counts = new Map<string, number>();
  for (const c of all) {
    const group = linkGroupOf(c);
    if (group) counts.set(group, (counts.get(group) ?? 0) + 1);
  }
  return counts;
};

/**
 * Keeps every group's look the same on all its members: the first member's look (storyline first,
 * then the upper tracks) for a group of two or more; a clip in no group loses any look it carries.
 */
export function normaliseGroupLooks(state: TrackState): TrackState {
  const all = [...state.clips, ...state.lifted];
  const counts = memberCounts(all);
  const looks = new Map<string, GroupLook | undefined>();
  for (const c of all) {
    const group = linkGroupOf(c);
    if (group && (counts.get(group) ?? 0) >= 2 && looks.get(group) === undefined) looks.set(group, normalizeGroupLook(c.groupLook));
  }
  const fix = <T extends ProjectClip>(list: readonly T[]): readonly T[] => {
    let changed = false;
    const next = list.map((c) => {
      const group = linkGroupOf(c);
      const look = group && (counts.get(group) ?? 0) >= 2 ? looks.get(group) : undefined;
      if (JSON.stringify(look) === JSON.stringify(c.groupLook)) return c;
      changed = true;
      const copy = { ...c };
      put(copy, 'groupLook', look);
      return copy;
    });
    return changed ? next : list;
  };
  const clips = fix(state.clips) as ProjectClip[];
  const lifted = fix(state.lifted) as LiftedClip[];
  return clips === state.clips && lifted === state.lifted ? state : { ...state, clips, lifted };
}

/**
 * Ungroups every group left with one member (its look baked into that clip), then keeps the looks
 * of the remaining groups consistent. The same state comes back when nothing changes.
 */
export function settleGroups(state: TrackState, aspect = 16 / 9): TrackState {
  let next = state;
  for (const [group, count] of memberCounts([...state.clips, ...state.lifted])) {
    if (count !== 1) continue;
    const result = ungroup(next, group, aspect);
    next = { ...next, clips: result.clips, lifted: result.lifted };
  }
  return normaliseGroupLooks(next);
}
