// A linked picture-and-sound clip of source s1 on the first tracks, from 0 s to 4 s, for the card
// tests; `extra` changes what a test is about.

import type { TimelineClipRange } from '../../clip_ops/timelineModel';

export const clipRange = (extra: Partial<TimelineClipRange> = {}): TimelineClipRange => ({
  clipId: 'c1',
  sourceId: 's1',
  sourceIn: 0,
  sourceOut: 4,
  start: 0,
  end: 4,
  linked: true,
  videoEnabled: true,
  audioEnabled: true,
  audioOffset: 0,
  videoTrack: 0,
  audioTrack: 0,
  lifted: false,
  rate: 1,
  ...extra,
});
