// Small storyline and lifted clips for the clip operation tests.

import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import type { LegacyTranscript } from '../../../project/model/transcript';

/** A storyline clip of `sourceId` playing source seconds [from, to]. */
export const clip = (
  id: string,
  from: number,
  to: number,
  extra: Partial<ProjectClip> = {},
  sourceId = 's1',
): ProjectClip => ({
  id,
  sourceId,
  in: from,
  out: to,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  ...extra,
});

/** A lifted clip on video track `track` starting at timeline second `start`. */
export const lifted = (
  id: string,
  start: number,
  length: number,
  track = 1,
  extra: Partial<LiftedClip> = {},
): LiftedClip => ({
  ...clip(id, 0, length, extra, extra.sourceId ?? 's9'),
  connectStartSec: start,
  videoTrack: track,
});

/** A per-clip transcript of one-second words "w0", "w1", ... starting at source second `from`. */
export const words = (sourceId: string, from: number, count: number): LegacyTranscript => {
  const list = Array.from({ length: count }, (_, i) => ({
    i,
    text: `w${i}`,
    start: from + i,
    end: from + i + 0.8,
  }));
  return { sourceId, duration: count, words: list, segments: [] };
};
