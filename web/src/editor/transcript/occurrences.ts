// The clips that are heard: every clip of the storyline and the upper tracks that plays sound, with
// the stretches of its source in which it is audible (a volume keyframe at 0 silences a stretch
// without cutting it). Words are placed into these occurrences, so a muted stretch hides its words.

import { clipRate, sourceToTimeline, timelineLength } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { groupExtents, type GroupExtent } from '../../project/model/groupLook';
import { keyframeValueAt, type KeyframeTracks } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, soundTrackOf, storylineStarts, videoTrackOf } from '../../project/model/tracks';
import { countWhile, keepingLast } from '../../project/model/values';
import { noFolding, sourceFolding, type SourceFolding } from './wordIds';

export interface SourceWindow {
  in: number;
  out: number;
}

export interface AudibleOccurrence {
  clip: ProjectClip;
  /** Timeline second where the clip starts. */
  start: number;
  /** Timeline second of the clip's source time `in` for sound. */
  audioStart: number;
  lifted: boolean;
  windows: SourceWindow[];
  /** The clip's source id after folding. */
  sourceId: string;
}

const pictureOn = (clip: ProjectClip) => clip.videoEnabled !== false;

/** The timeline second at which an occurrence plays a source second. */
export const occurrenceTime = (occurrence: AudibleOccurrence, sourceTime: number) =>
  sourceToTimeline(occurrence.clip, occurrence.audioStart, sourceTime);

/**
 * What two clips must share to continue one recording the same way, or null for a clip that
 * continues none (a freeze frame): both on the storyline or both lifted (then on the same track),
 * the same source and picture state, the same speed and pitch keeping.
 */
export function lineageKey(piece: { clip: ProjectClip; lifted: boolean }): string | null {
  const { clip, lifted } = piece;
  const speed = clip.speed ?? 100;
  if (clip.freezeSec !== undefined || Number.isNaN(speed)) return null;
  const picture = pictureOn(clip);
  const track = !lifted ? '' : picture ? `v${videoTrackOf(clip)}` : `a${soundTrackOf(clip)}`;
  // The source id goes last: the fields before it cannot hold the separator.
  return `${lifted ? 1 : 0}|${picture ? 1 : 0}|${speed}|${clip.keepPitch !== false ? 1 : 0}|${track}|${clip.sourceId}`;
}

/** Whether two clips continue one recording the same way (see `lineageKey`). */
export function sameLineage(
  a: { clip: ProjectClip; lifted: boolean },
  b: { clip: ProjectClip; lifted: boolean },
): boolean {
  const key = lineageKey(a);
  return key !== null && key === lineageKey(b);
}

const EDGE = 1e-6;

/**
 * Whether a clip other than the owner plays part of what the owner plays: the pieces a cut leaves
 * of one clip never overlap, so such a clip is another use of the recording.
 */
export const anotherUse = (piece: { clip: ProjectClip }, owner: { clip: ProjectClip }) =>
  piece.clip.id !== owner.clip.id &&
  Math.min(piece.clip.out, owner.clip.out) - Math.max(piece.clip.in, owner.clip.in) > EDGE;

export interface StretchNeighbours<T> {
  /** A piece that still plays the whole stretch. */
  covering?: T;
  /** The piece ending before the stretch. */
  previous?: T;
  /** The piece starting after the stretch. */
  next?: T;
}

/**
 * Where a source stretch of one lineage belongs: a piece that still covers it, else the piece that
 * ends before it and the piece that starts after it. When both exist but do not meet on the timeline,
 * only the nearer in source time counts (a tie keeps the previous piece).
 */
export function stretchNeighbours<T extends { clip: ProjectClip }>(
  lineage: readonly T[],
  start: number,
  end: number,
  meet: (previous: T, next: T) => boolean,
): StretchNeighbours<T> {
  const covering = lineage.find((p) => covers(p, start, end));
  if (covering) return { covering };
  let previous: T | undefined;
  let next: T | undefined;
  for (const p of lineage) {
    if (p.clip.in < start - EDGE && p.clip.out < end - EDGE) {
      if (!previous || p.clip.out > previous.clip.out) previous = p;
    }
    if (p.clip.in > start + EDGE && p.clip.out > end + EDGE) {
      if (!next || p.clip.in < next.clip.in) next = p;
    }
  }
  return nearerOf(previous, next, start, end, meet);
}

const covers = (p: { clip: ProjectClip }, start: number, end: number) =>
  p.clip.in <= start + EDGE && p.clip.out >= end - EDGE;

function nearerOf<T extends { clip: ProjectClip }>(
  previous: T | undefined,
  next: T | undefined,
  start: number,
  end: number,
  meet: (previous: T, next: T) => boolean,
): StretchNeighbours<T> {
  if (previous && next && !meet(previous, next)) {
    if (next.clip.in - end < start - previous.clip.out) return { next };
    return { previous };
  }
  return { previous, next };
}

interface LineageGroup<T> {
  /** In the order of the list the index was made from. */
  pieces: T[];
  /** Positions in `pieces` by source in-point, then list order. */
  sorted: number[];
  /** The latest out-point among the first k sorted pieces (k = 0 … n). */
  latestOut: number[];
  /** The position of that piece, the first in list order among equal out-points; -1 for none. */
  latest: number[];
}

/**
 * The pieces of a list grouped by lineage, for many stretch lookups at once: `neighbours` finds
 * what `stretchNeighbours` finds over the owner's lineage in list order, by binary search wherever
 * no piece still covers the stretch (the stretches of words cut out of the timeline), where
 * filtering and scanning the list for each made many cuts in a long timeline take the square of
 * their number.
 */
export class LineageIndex<T extends { clip: ProjectClip; lifted: boolean }> {
  readonly #groups = new Map<string, LineageGroup<T>>();

  constructor(list: readonly T[]) {
    for (const piece of list) {
      const key = lineageKey(piece);
      if (key === null) continue;
      const group = this.#groups.get(key);
      if (group) group.pieces.push(piece);
      else this.#groups.set(key, { pieces: [piece], sorted: [], latestOut: [-Infinity], latest: [-1] });
    }
    for (const group of this.#groups.values()) {
      const { pieces, latestOut, latest } = group;
      group.sorted = pieces.map((_, k) => k).sort((a, b) => pieces[a].clip.in - pieces[b].clip.in || a - b);
      group.sorted.forEach((k, n) => {
        const out = pieces[k].clip.out;
        const kept = latest[n];
        // Among equal out-points the first in list order wins, as the scan keeps it.
        const wins = kept < 0 || out > pieces[kept].clip.out || (out === pieces[kept].clip.out && k < kept);
        latest.push(wins ? k : kept);
        latestOut.push(Math.max(latestOut[n], out));
      });
    }
  }

  neighbours(owner: T, start: number, end: number, meet: (previous: T, next: T) => boolean): StretchNeighbours<T> {
    const key = lineageKey(owner);
    const group = key === null ? undefined : this.#groups.get(key);
    if (!group) return stretchNeighbours([], start, end, meet);
    const { pieces, sorted } = group;
    const inOf = (n: number) => pieces[sorted[n]].clip.in;
    // The pieces that start by the stretch's start; one of them covers it when any reaches its end.
    const startingBy = countWhile(sorted.length, (n) => inOf(n) <= start + EDGE);
    if (group.latestOut[startingBy] >= end - EDGE) return { covering: pieces.find((p) => covers(p, start, end)) };
    // None covers it, so every piece that starts before it also ends before its end.
    const latest = group.latest[countWhile(sorted.length, (n) => inOf(n) < start - EDGE)];
    const previous = latest < 0 ? undefined : pieces[latest];
    let next: T | undefined;
    for (let n = startingBy; n < sorted.length && !next; n += 1) {
      if (pieces[sorted[n]].clip.out > end + EDGE) next = pieces[sorted[n]];
    }
    return nearerOf(previous, next, start, end, meet);
  }
}

function silentSource(source: ProjectSource | undefined): boolean {
  if (!source) return false;
  if (source.info.isImage) return true;
  return source.info.hasAudio === false && source.info.audioPresence !== 'unknown';
}

const volumeKeys = (clip: ProjectClip) =>
  (clip.keyframes as KeyframeTracks | undefined)?.volume ?? [];

const MIN_WINDOW = 1e-9;

function audibleWindows(
  clip: ProjectClip,
  audioStart: number,
  group: GroupExtent | undefined,
): SourceWindow[] {
  const groupKeys = group?.look.keyframes?.volume ?? [];
  const clipVolume = typeof clip.volume === 'number' ? clip.volume : 100;
  // Without volume keys a clip that starts on the timeline is heard whole or not at all, as most
  // clips are: a long timeline asks this of every clip at every edit.
  if (volumeKeys(clip).length === 0 && groupKeys.length === 0 && audioStart >= 0) {
    const heard = clipVolume > 0 && (!group || (group.look.volume ?? 100) > 0);
    return heard && clip.out - clip.in > MIN_WINDOW ? [{ in: clip.in, out: clip.out }] : [];
  }
  const rate = clipRate(clip);
  const toSource = (t: number) => clip.in + (t - audioStart) * rate;
  const toTimeline = (x: number) => audioStart + (x - clip.in) / rate;
  const cuts = [clip.in, clip.out, toSource(0)];
  for (const key of volumeKeys(clip)) cuts.push(key.t);
  for (const key of groupKeys) cuts.push(toSource(group!.start + key.t));
  const points = [...new Set(cuts.filter((x) => x >= clip.in && x <= clip.out))].sort(
    (a, b) => a - b,
  );
  const windows: SourceWindow[] = [];
  for (let k = 0; k + 1 < points.length; k += 1) {
    const [a, b] = [points[k], points[k + 1]];
    if (b - a <= MIN_WINDOW) continue;
    const middle = (a + b) / 2;
    const at = toTimeline(middle);
    if (at < 0) continue;
    if (!(keyframeValueAt('volume', volumeKeys(clip), middle, clipVolume) > 0)) continue;
    if (group) {
      const look = group.look;
      const volume = keyframeValueAt('volume', groupKeys, at - group.start, look.volume ?? 100);
      if (!(volume > 0)) continue;
    }
    const last = windows[windows.length - 1];
    if (last && last.out >= a) last.out = b;
    else windows.push({ in: a, out: b });
  }
  return windows;
}

/** The clips that are heard, in order of their sound start (ties by clip id). */
export function listAudibleOccurrences(
  clips: readonly ProjectClip[],
  liftedClips: readonly LiftedClip[],
  headGapSec: number,
  sources: readonly ProjectSource[],
  fold: SourceFolding = noFolding,
): AudibleOccurrence[] {
  const sourceById = new Map(sources.map((s) => [s.id, s]));
  const starts = storylineStarts(clips, headGapSec);
  const placed = [
    ...clips.map((clip, k) => ({ clip, start: starts[k], lifted: false })),
    ...liftedClips.map((clip) => ({
      clip: clip as ProjectClip,
      start: liftedStart(clip),
      lifted: true,
    })),
  ];
  const groups = new Map(
    groupExtents(
      // Only clips of a group with a look make one.
      placed.filter(({ clip }) => clip.linkGroupId && clip.groupLook).map(({ clip, start, lifted }) => ({
        clipId: clip.id,
        linkGroupId: clip.linkGroupId as string | undefined,
        groupLook: clip.groupLook as GroupExtent['look'] | undefined,
        timelineIn: start,
        timelineOut: start + timelineLength(clip),
        storyline: !lifted,
      })),
    ).map((g) => [g.groupId, g]),
  );
  const occurrences: AudibleOccurrence[] = [];
  for (const { clip, start, lifted } of placed) {
    if (isTextClip(clip) || isEffectClip(clip) || clip.freezeSec !== undefined) continue;
    if (clip.audioEnabled === false || !(clip.out > clip.in)) continue;
    if (silentSource(sourceById.get(clip.sourceId))) continue;
    const offset = !lifted && typeof clip.audioOffsetSec === 'number' ? clip.audioOffsetSec : 0;
    const audioStart = start + offset;
    const group = groups.get(clip.linkGroupId as string);
    const windows = audibleWindows(clip, audioStart, group);
    if (windows.length === 0) continue;
    occurrences.push({ clip, start, audioStart, lifted, windows, sourceId: fold(clip.sourceId) });
  }
  return occurrences.sort(
    (a, b) =>
      a.audioStart - b.audioStart || (a.clip.id < b.clip.id ? -1 : a.clip.id > b.clip.id ? 1 : 0),
  );
}

/**
 * The heard occurrences of an edit with its sources folded. The transcript document and the
 * transcription's windows both ask it of the same edit after every change, a pass over every clip
 * of a long timeline each, so the last answer is kept for the same lists.
 */
export const heardOccurrences = keepingLast(
  (
    clips: readonly ProjectClip[],
    liftedClips: readonly LiftedClip[],
    headGapSec: number,
    sources: readonly ProjectSource[],
  ): readonly AudibleOccurrence[] =>
    listAudibleOccurrences(clips, liftedClips, headGapSec, sources, sourceFolding(sources)),
);
