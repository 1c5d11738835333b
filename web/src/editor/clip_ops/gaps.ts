// The empty time of the storyline: the head gap before the first clip and the gap each clip keeps
// after itself. Stored gaps are always above 0 and at most an hour; a zero gap is a missing key.

import { timelineDuration } from './clipFields';
import type { ProjectClip } from '../../project/model/clips';
import { isFiniteNumber, type JsonRecord } from '../../project/model/values';

export const LONGEST_GAP = 3600;

/** A stored gap as seconds: 0 unless it is a number above 0; never more than an hour. */
export function gapSeconds(value: unknown): number {
  return isFiniteNumber(value) && value > 0 ? Math.min(value, LONGEST_GAP) : 0;
}

export const gapAfter = (clip: JsonRecord) => gapSeconds(clip.gapAfterSec);

export const headGap = (document: { headGapSec?: unknown }) => gapSeconds(document.headGapSec);

/** The clip with its gap set, or without the key (the same record when it had none). */
export function withGapAfter<T extends ProjectClip>(clip: T, seconds: number): T {
  if (isFiniteNumber(seconds) && seconds > 0)
    return { ...clip, gapAfterSec: Math.min(seconds, LONGEST_GAP) };
  if (!('gapAfterSec' in clip)) return clip;
  const copy = { ...clip };
  delete copy.gapAfterSec;
  return copy;
}

/** The storyline whose last clip keeps no gap; the same list when it already keeps none. */
export function clearTrailingGap(clips: readonly ProjectClip[]): readonly ProjectClip[] {
  const last = clips[clips.length - 1];
  if (!last || !('gapAfterSec' in last)) return clips;
  return [...clips.slice(0, -1), withGapAfter(last, 0)];
}

/** Closes the head gap (id null) or the gap after one clip. */
export function closeGapAfter(
  clips: readonly ProjectClip[],
  head: number,
  id: string | null,
): { clips: ProjectClip[]; headGap: number } {
  if (id === null) return { clips: [...clips], headGap: 0 };
  return {
    clips: clips.map((clip) => (clip.id === id ? withGapAfter(clip, 0) : clip)),
    headGap: gapSeconds(head),
  };
}

/** The timeline start of every clip and the storyline's whole length. */
export function storylineStarts(
  clips: readonly ProjectClip[],
  head = 0,
): { starts: number[]; total: number } {
  let at = gapSeconds(head);
  const starts = clips.map((clip) => {
    const start = at;
    at += timelineDuration(clip) + gapAfter(clip);
    return start;
  });
  return { starts, total: at };
}

/** How many gaps the storyline holds and their seconds together. */
export function gapSummary(
  clips: readonly ProjectClip[],
  head: number,
): { count: number; seconds: number } {
  const gaps = [gapSeconds(head), ...clips.map((clip) => gapAfter(clip))].filter((s) => s > 0);
  return { count: gaps.length, seconds: gaps.reduce((sum, s) => sum + s, 0) };
}
