import { describe, expect, it } from 'vitest';
import { infoKind, mediaLabel, sourceOffsets } from './mediaFacts';

describe('media facts', () => {
  it.each([
    [[], 'No media selected'],
    [['a.mp4'], 'a.mp4'],
    [['a.mp4', 'b.mp4', 'c.wav'], 'a.mp4 +2 more'],
  ])('labels %j as "%s"', (names, label) => {
    expect(mediaLabel(names)).toBe(label);
  });

  it('tells pictures, video and sound apart and refuses media with neither', () => {
    expect(infoKind({ hasVideo: true, isImage: true })).toBe('image');
    expect(infoKind({ hasVideo: true, hasAudio: true })).toBe('video');
    expect(infoKind({ hasVideo: false, hasAudio: true })).toBe('audio');
    expect(() => infoKind({ hasVideo: false, hasAudio: false })).toThrow(
      'has no picture or sound to edit',
    );
  });

  it('lays sources end to end, counting only positive durations', () => {
    const s = (duration: number) => ({ info: { duration } });
    expect(sourceOffsets([s(2), s(-1), s(Number.NaN), s(3), s(1)])).toEqual([0, 2, 2, 2, 5]);
  });
});
