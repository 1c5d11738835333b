// The keyframes selected on the timeline: marks of one clip's lane at a source second. A mark on the
// video lane stands for every setting keyed at that second (a card that carries its sound shows the
// volume keys there too); a mark on the audio lane for the volume only.

import type { ProjectClip } from '../../project/model/clips';
import type { Ease } from '../../project/model/clipLook';
import { defaultEase, keyframeMoveRange, moveKeyframes, normalizeKeyframeList, type Keyframe } from '../../project/model/keyframes';
import { keyframableSettings, removeKeyframesAt } from '../clip_ops/appearance';

export type KeyframeLane = 'video' | 'audio';

export interface KeyframeMark {
  clipId: string;
  lane: KeyframeLane;
  /** The keyframe's second of the clip's source (of the group's span for a group's own look). */
  t: number;
}

/** Two marks on one second of one card lane. */
const SAME_MARK = 1e-6;

export const isSameMark = (a: KeyframeMark, b: KeyframeMark) => a.clipId === b.clipId && a.lane === b.lane && Math.abs(a.t - b.t) <= SAME_MARK;

export const hasMark = (marks: readonly KeyframeMark[], mark: KeyframeMark) => marks.some((m) => isSameMark(m, mark));

/** The selection with the mark taken out when it was in, else added. */
export function toggleMark(marks: readonly KeyframeMark[], mark: KeyframeMark): KeyframeMark[] {
  return hasMark(marks, mark) ? marks.filter((m) => !isSameMark(m, mark)) : [...marks, mark];
}

/** The lane a keyframe control's settings sit on: the audio lane only when every one is the volume. */
export const laneOfSettings = (settings: readonly string[]): KeyframeLane =>
  settings.length > 0 && settings.every((s) => s === 'volume') ? 'audio' : 'video';

/** The settings a mark stands for. */
const settingsOf = (lane: KeyframeLane): readonly string[] => (lane === 'audio' ? ['volume'] : keyframableSettings);

/** Every key of a card's times from the anchor's second to the mark's, both included. */
export function marksBetween(times: readonly number[], anchor: KeyframeMark, mark: KeyframeMark): KeyframeMark[] {
  const low = Math.min(anchor.t, mark.t) - SAME_MARK;
  const high = Math.max(anchor.t, mark.t) + SAME_MARK;
  return [...new Set(times)].filter((t) => t >= low && t <= high).map((t) => ({ clipId: mark.clipId, lane: mark.lane, t }));
}

/** What the timeline knows of a clip's keys: its lane span and the sources seconds keyed on each lane. */
export interface KeyedRange {
  clipId: string;
  start: number;
  sourceIn: number;
  rate: number;
  audioOffset: number;
  keyframeTimes?: readonly number[];
  volumeKeyframeTimes?: readonly number[];
}

/**
 * The keys at a timeline second of the clips (all of them when none is named), where a jump to a
 * keyframe has taken the playhead: the selection follows it there.
 */
export function marksAtTime(ranges: readonly KeyedRange[], clipIds: ReadonlySet<string>, time: number): KeyframeMark[] {
  const near = (at: number) => Math.abs(at - time) <= SAME_MARK;
  const marks: KeyframeMark[] = [];
  for (const r of ranges) {
    if (clipIds.size > 0 && !clipIds.has(r.clipId)) continue;
    const rate = r.rate > 0 ? r.rate : 1;
    for (const t of new Set(r.keyframeTimes)) if (near(r.start + (t - r.sourceIn) / rate)) marks.push({ clipId: r.clipId, lane: 'video', t });
    for (const t of new Set(r.volumeKeyframeTimes)) {
      if (!near(r.start + r.audioOffset + (t - r.sourceIn) / rate)) continue;
      marks.push({ clipId: r.clipId, lane: 'audio', t });
      if (!hasMark(marks, { clipId: r.clipId, lane: 'video', t })) marks.push({ clipId: r.clipId, lane: 'video', t });
    }
  }
  return marks;
}

const tracksOf = (clip: ProjectClip) => (clip.keyframes ?? {}) as Record<string, Keyframe[] | undefined>;

/** The source seconds each setting of the clip has marked, each second once. */
function markedTimes(clip: ProjectClip, marks: readonly KeyframeMark[]): Map<string, number[]> {
  const chosen = new Map<string, number[]>();
  for (const mark of marks) {
    if (mark.clipId !== clip.id) continue;
    for (const name of settingsOf(mark.lane)) {
      const key = tracksOf(clip)[name]?.find((k) => Math.abs(k.t - mark.t) <= SAME_MARK);
      if (!key) continue;
      const times = chosen.get(name) ?? [];
      if (!times.includes(key.t)) chosen.set(name, [...times, key.t]);
    }
  }
  return chosen;
}

/**
 * The clip with its marked keys moved by `sourceDelta` source seconds (each setting's keys stay
 * apart from the unmoved ones and inside the source) and the second each mark moved to.
 */
export function moveMarkedKeys(clip: ProjectClip, marks: readonly KeyframeMark[], sourceDelta: number): { clip: ProjectClip; marks: KeyframeMark[] } {
  const chosen = markedTimes(clip, marks);
  const own = marks.filter((m) => m.clipId === clip.id);
  if (chosen.size === 0 || Math.abs(sourceDelta) < SAME_MARK) return { clip, marks: own };
  const tracks = { ...tracksOf(clip) };
  // One offset for every marked key, so keys of one second stay together.
  let low = -Infinity;
  let high = Infinity;
  for (const [name, times] of chosen) {
    const keys = tracks[name] ?? [];
    const range = keyframeMoveRange(keys, new Set(times.map((t) => keys.findIndex((k) => k.t === t))));
    low = Math.max(low, range.min, ...times.map((t) => clip.in - t));
    high = Math.min(high, range.max, ...times.map((t) => clip.out - t));
  }
  const by = Math.min(high, Math.max(low, sourceDelta));
  if (Math.abs(by) < SAME_MARK) return { clip, marks: own };
  for (const [name, times] of chosen) tracks[name] = moveKeyframes(name, tracks[name] ?? [], times, by, SAME_MARK);
  return { clip: { ...clip, keyframes: tracks } as ProjectClip, marks: own.map((m) => ({ ...m, t: m.t + by })) };
}

/** The list with every marked key of the clip removed, a setting's last key leaving its value. */
export function removeMarkedKeys(clips: ProjectClip[], clipId: string, marks: readonly KeyframeMark[]): ProjectClip[] {
  return marks
    .filter((m) => m.clipId === clipId)
    .reduce((list, mark) => removeKeyframesAt(list, clipId, mark.t, SAME_MARK, settingsOf(mark.lane)), clips);
}

/** The ease the marked keys share and the one their settings start with; null without a marked key or when they differ. */
export function marksEase(clipOf: (id: string) => ProjectClip | undefined, marks: readonly KeyframeMark[]): { ease: Ease; recommended: Ease } | null {
  const eases = new Set<Ease>();
  const recommended = new Set<Ease>();
  for (const id of new Set(marks.map((m) => m.clipId))) {
    const clip = clipOf(id);
    if (!clip) continue;
    for (const [name, times] of markedTimes(clip, marks)) {
      recommended.add(defaultEase(name));
      for (const key of tracksOf(clip)[name] ?? []) if (times.includes(key.t)) eases.add(key.ease ?? defaultEase(name));
    }
  }
  if (eases.size !== 1) return null;
  const [ease] = eases;
  return { ease: ease!, recommended: recommended.size === 1 ? [...recommended][0]! : ease! };
}

/** The clip with every marked key given the ease; the same clip when none changes. */
export function easeMarkedKeys(clip: ProjectClip, marks: readonly KeyframeMark[], ease: Ease): ProjectClip {
  const chosen = markedTimes(clip, marks);
  const tracks = { ...tracksOf(clip) };
  let changed = false;
  for (const [name, times] of chosen) {
    const keys = tracks[name] ?? [];
    if (keys.every((k) => !times.includes(k.t) || (k.ease ?? defaultEase(name)) === ease)) continue;
    tracks[name] = normalizeKeyframeList(name, keys.map((k) => (times.includes(k.t) ? { ...k, ease } : k)));
    changed = true;
  }
  return changed ? ({ ...clip, keyframes: tracks } as ProjectClip) : clip;
}

export type KeyPressMode = 'plain' | 'toggle' | 'range';

export interface KeyPress {
  /** The selection once pressed. */
  marks: KeyframeMark[];
  anchor: KeyframeMark | null;
  /** The keys a drag from this press moves; none after a Ctrl or Shift press. */
  dragged: KeyframeMark[] | null;
  /** The selection when the press ends without a drag. */
  clicked: KeyframeMark[];
}

/**
 * A press on a diamond: Ctrl toggles it, Shift adds the card's keys from the anchor on the same lane
 * to it (or, without such an anchor, it alone), a plain press selects it alone unless it belongs to a
 * selection of several, which it then drags (and narrows to it only on a click).
 */
export function keyframePress(
  selected: readonly KeyframeMark[],
  anchor: KeyframeMark | null,
  mark: KeyframeMark,
  times: readonly number[],
  mode: KeyPressMode,
): KeyPress {
  if (mode === 'toggle') {
    const marks = toggleMark(selected, mark);
    return { marks, anchor: mark, dragged: null, clicked: marks };
  }
  if (mode === 'range') {
    const sameCard = anchor !== null && anchor.clipId === mark.clipId && anchor.lane === mark.lane;
    const added = sameCard ? marksBetween(times, anchor, mark) : [mark];
    const marks = [...selected, ...added.filter((m) => !hasMark(selected, m))];
    return { marks, anchor: sameCard ? anchor : mark, dragged: null, clicked: marks };
  }
  if (hasMark(selected, mark) && selected.length > 1) return { marks: [...selected], anchor, dragged: [...selected], clicked: [mark] };
  return { marks: [mark], anchor: mark, dragged: [mark], clicked: [mark] };
}
