import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { drifted, trackPiecesAt } from './TrackLayers';

const source = (id: string, info: Partial<ProjectSource['info']>): ProjectSource => ({
  id,
  sourcePath: `/m/${id}`,
  proxyPath: `/m/${id}`,
  info: { duration: 10, hasAudio: false, hasVideo: true, ...info },
});
const sources = new Map([
  ['v', source('v', {})],
  ['p', source('p', { hasVideo: false, isImage: true })],
  ['a', source('a', { hasVideo: false, hasAudio: true })],
]);
const lifted = (id: string, sourceId: string, start: number, track: number, extra: Partial<LiftedClip> = {}): LiftedClip => ({
  id,
  sourceId,
  in: 2,
  out: 4,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  connectStartSec: start,
  videoTrack: track,
  ...extra,
});

describe('the pictures of the other tracks at the playhead', () => {
  const clips = [
    lifted('top', 'v', 1, 2),
    lifted('photo', 'p', 0, 1),
    lifted('under', 'v', 1.5, -1),
    lifted('sound', 'a', 0, 1),
    lifted('off', 'v', 0, 3, { videoEnabled: false }),
    lifted('fast', 'v', 1, 4, { speed: 200 }),
    lifted('later', 'v', 5, 1),
  ];

  it('lists the active pictures bottom first with their source times', () => {
    const pieces = trackPiecesAt(clips, sources, 1.5);
    expect(pieces.map((p) => [p.clip.id, p.track, p.sourceTime, p.image])).toEqual([
      ['under', -1, 2, false],
      ['photo', 1, 3.5, true],
      ['top', 2, 2.5, false],
      ['fast', 4, 3, false],
    ]);
  });

  it('a clip ends where its length on the timeline ends', () => {
    expect(trackPiecesAt(clips, sources, 2.99).map((p) => p.clip.id)).toEqual(['under', 'top']);
    expect(trackPiecesAt(clips, sources, 3).map((p) => p.clip.id)).toEqual(['under']);
  });
});

describe('followers', () => {
  it.each([
    [0.1, true, false],
    [0.13, true, true],
    [0.03, false, true],
    [0.01, false, false],
  ])('%s s off while playing=%s is corrected: %s', (off, playing, expected) => {
    expect(drifted(5 + off, 5, playing)).toBe(expected);
  });
});
