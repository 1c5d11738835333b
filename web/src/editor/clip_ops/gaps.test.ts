import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import {
  clearTrailingGap,
  closeGapAfter,
  gapSummary,
  headGap,
  storylineStarts,
  withGapAfter,
} from './gaps';
import { clip as sourceClip } from './__fixtures__/timelineClips';

const clip = (id: string, extra: Partial<ProjectClip> = {}): ProjectClip =>
  sourceClip(id, 0, 2, extra);

describe('gaps', () => {
  it.each([
    [1.5, 1.5],
    [5000, 3600],
    [0, undefined],
    [-1, undefined],
    [Number.NaN, undefined],
  ])('a gap of %s is stored as %s', (seconds, stored) => {
    expect(withGapAfter(clip('c1', { gapAfterSec: 1 }), seconds).gapAfterSec).toBe(stored);
  });

  it('keeps the same record or list when there is no gap to remove', () => {
    const plain = clip('c1');
    expect(withGapAfter(plain, 0)).toBe(plain);
    const clips = [clip('c1', { gapAfterSec: 1 }), plain];
    expect(clearTrailingGap(clips)).toBe(clips);
    expect(clearTrailingGap([plain, clip('c2', { gapAfterSec: 2 })])[1]).not.toHaveProperty(
      'gapAfterSec',
    );
  });

  it('reads stored gaps through the normaliser', () => {
    const clips = [clip('c1', { gapAfterSec: 'x' }), clip('c2', { gapAfterSec: 9000 }), clip('c3')];
    expect(headGap({ headGapSec: -2 })).toBe(0);
    expect(storylineStarts(clips, 1)).toEqual({ starts: [1, 3, 3605], total: 3607 });
    expect(gapSummary(clips, 1)).toEqual({ count: 2, seconds: 3601 });
  });

  it('closes the head gap or the gap after one clip', () => {
    const clips = [clip('c1', { gapAfterSec: 1 }), clip('c2')];
    expect(closeGapAfter(clips, 2, null)).toEqual({ clips, headGap: 0 });
    expect(closeGapAfter(clips, 2, 'c1')).toEqual({ clips: [clip('c1'), clip('c2')], headGap: 2 });
    expect(closeGapAfter(clips, 9999, 'c9')).toEqual({ clips, headGap: 3600 });
  });
});
