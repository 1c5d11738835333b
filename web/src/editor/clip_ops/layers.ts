// Which clips meet at a cut, for fades, dips and transitions. The storyline is one layer, in order:
// a clip meets the next one when it keeps no gap. Each upper video track is a layer, and so are the
// sound clips of each sound track; there clips are ordered by start (then id) and meet when one ends
// where the next starts, within a millisecond.

import { timelineDuration } from './clipFields';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { liftedStart, soundTrackOf, videoTrackOf } from '../../project/model/tracks';
import { isFiniteNumber, isPlainObject } from '../../project/model/values';
import { gapAfter } from './gaps';

export const MEET_TOLERANCE = 0.001;

/** Clips of the upper tracks carry their own place on the timeline. */
const isLifted = (clip: ProjectClip): clip is LiftedClip =>
  isFiniteNumber(clip.connectStartSec) || isFiniteNumber(clip.videoTrack);

export const pictureOn = (clip: ProjectClip) => clip.videoEnabled !== false;
export const soundOn = (clip: ProjectClip) => clip.audioEnabled !== false;
export const isElement = (clip: ProjectClip) => isTextClip(clip) || isEffectClip(clip);
export const isGrouped = (clip: ProjectClip) =>
  typeof clip.linkGroupId === 'string' && clip.linkGroupId !== '';

export function layerOf(clip: ProjectClip): string {
  if (!isLifted(clip)) return 'main';
  return !pictureOn(clip) && soundOn(clip)
    ? `audio:${soundTrackOf(clip)}`
    : `video:${videoTrackOf(clip)}`;
}

/** The files behind clips, as far as transitions ask about them. */
export interface SourceFacts {
  id: string;
  info?: unknown;
}

/** Whether a clip's file shows a picture; true when no sources are given to ask. */
export function sourceHasPicture(
  clip: ProjectClip,
  sources: readonly SourceFacts[] | undefined,
): boolean {
  if (!sources) return true;
  const info = sources.find((s) => s.id === clip.sourceId)?.info;
  return isPlainObject(info) && (info.hasVideo === true || info.isImage === true);
}

export function sourceHasSound(clip: ProjectClip, sources: readonly SourceFacts[] | undefined) {
  if (!sources) return true;
  const info = sources.find((s) => s.id === clip.sourceId)?.info;
  return isPlainObject(info) && info.hasAudio === true;
}

/** The neighbours of every clip of a list, by index into the list. */
export interface Neighbourhood {
  indexOf(id: string): number | undefined;
  layer(index: number): string;
  /** The clip that meets this one at its start. */
  before(index: number): number | undefined;
  /** The clip that meets this one at its end. */
  after(index: number): number | undefined;
  /** The clip a picture transition from this one would go into (it need not meet it on a track). */
  partner(index: number): number | undefined;
  /** Start and end on the timeline (storyline clips from the storyline's own start). */
  span(index: number): { start: number; end: number };
}

export function neighbourhood(clips: readonly ProjectClip[]): Neighbourhood {
  const index = new Map(clips.map((c, i) => [c.id, i]));
  const spans: { start: number; end: number }[] = [];
  let at = 0;
  clips.forEach((clip, i) => {
    const start = isLifted(clip) ? liftedStart(clip) : at;
    spans[i] = { start, end: start + timelineDuration(clip) };
    if (!isLifted(clip)) at = spans[i].end + gapAfter(clip);
  });
  const before = new Map<number, number>();
  const after = new Map<number, number>();
  const partner = new Map<number, number>();
  const rows = new Map<string, number[]>();
  clips.forEach((clip, i) => {
    const layer = layerOf(clip);
    if (layer === 'main') {
      const next = clips[i + 1];
      if (next && !isLifted(next) && gapAfter(clip) === 0) {
        after.set(i, i + 1);
        before.set(i + 1, i);
        partner.set(i, i + 1);
      }
      return;
    }
    const row = rows.get(layer);
    if (row) row.push(i);
    else rows.set(layer, [i]);
  });
  for (const row of rows.values()) {
    row.sort(
      (a, b) =>
        spans[a].start - spans[b].start ||
        (clips[a].id < clips[b].id ? -1 : clips[a].id > clips[b].id ? 1 : 0),
    );
    for (let k = 0; k + 1 < row.length; k += 1) {
      partner.set(row[k], row[k + 1]);
      if (Math.abs(spans[row[k]].end - spans[row[k + 1]].start) <= MEET_TOLERANCE) {
        after.set(row[k], row[k + 1]);
        before.set(row[k + 1], row[k]);
      }
    }
  }
  return {
    indexOf: (id) => index.get(id),
    layer: (i) => layerOf(clips[i]),
    before: (i) => before.get(i),
    after: (i) => after.get(i),
    partner: (i) => partner.get(i),
    span: (i) => spans[i],
  };
}
