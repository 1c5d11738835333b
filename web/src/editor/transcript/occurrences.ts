// The clips that are heard: every clip of the storyline and the upper tracks that plays sound, with
// the stretches of its source in which it is audible (a volume keyframe at 0 silences a stretch
// without cutting it). Words are placed into these occurrences, so a muted stretch hides its words.

import { clipRate, sourceToTimeline, timelineLength } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { groupExtents, type GroupExtent } from '../../project/model/groupLook';
import { keyframeValueAt, type KeyframeTracks } from '../../project/model/keyframes';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, soundTrackOf, storylineStarts, videoTrackOf } from '../../project/model/tracks';
import { noFolding, type SourceFolding } from './wordIds';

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
 * Whether two clips continue one recording the same way: both on the storyline or both lifted (then
 * on the same track), the same source and picture state, the same speed, neither a freeze frame.
 */
export function sameLineage(
  a: { clip: ProjectClip; lifted: boolean },
  b: { clip: ProjectClip; lifted: boolean },
): boolean {
  if (a.lifted !== b.lifted || a.clip.sourceId !== b.clip.sourceId) return false;
  if (pictureOn(a.clip) !== pictureOn(b.clip)) return false;
  if (a.clip.freezeSec !== undefined || b.clip.freezeSec !== undefined) return false;
  if ((a.clip.speed ?? 100) !== (b.clip.speed ?? 100)) return false;
  if ((a.clip.keepPitch !== false) !== (b.clip.keepPitch !== false)) return false;
  if (a.lifted) {
    const track = (c: ProjectClip) => (pictureOn(c) ? videoTrackOf(c) : soundTrackOf(c));
    if (track(a.clip) !== track(b.clip)) return false;
  }
  return true;
}

const EDGE = 1e-6;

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
  const covering = lineage.find((p) => p.clip.in <= start + EDGE && p.clip.out >= end - EDGE);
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
  if (previous && next && !meet(previous, next)) {
    if (next.clip.in - end < start - previous.clip.out) return { next };
    return { previous };
  }
  return { previous, next };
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
