import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { clip as fixtureClip } from '../clip_ops/__fixtures__/timelineClips';
import { reseatTime } from './reseat';

const clip = (id: string, sourceId: string, from: number, to: number, extra: Partial<ProjectClip> = {}) => fixtureClip(id, from, to, extra, sourceId);
const story = (...clips: ProjectClip[]) => ({ clips, headGapSec: 0 });

describe('the playhead after a cut', () => {
  // One 11 s clip; the cut takes source 3.0-6.0 out of it.
  const before = story(clip('c1', 's1', 0, 11));
  const after = story(clip('c1', 's1', 0, 3), clip('c2', 's1', 6, 11));
  it.each([
    ['before the cut it stays', 2, 2],
    ['after the cut it moves back by the removed time', 8.5, 5.5],
    ['inside the removed stretch it goes to the start of what follows', 4, 3],
    ['at the very start it stays', 0, 0],
  ])('%s', (_, time, expected) => {
    expect(reseatTime(before, after, time)).toBeCloseTo(expected, 9);
  });

  it('a cut at the end of a source leaves the playhead at the end of what stays', () => {
    expect(reseatTime(before, story(clip('c1', 's1', 0, 3), clip('b1', 's2', 0, 2)), 9)).toBeCloseTo(3, 9);
  });

  it('follows the clip speed and the head gap, and leaves a time in a gap alone', () => {
    const fast = { clips: [clip('c1', 's1', 0, 10, { speed: 200, gapAfterSec: 2 }), clip('c2', 's2', 0, 4)], headGapSec: 1 };
    // At 4 s the fast clip shows source second 6; with source 0-2 cut it shows it at 1 + 2 s.
    const cut = { clips: [clip('c1', 's1', 2, 10, { speed: 200, gapAfterSec: 2 }), clip('c2', 's2', 0, 4)], headGapSec: 1 };
    expect(reseatTime(fast, cut, 4)).toBeCloseTo(3, 9);
    expect(reseatTime(fast, cut, 6.5)).toBe(6.5);
  });

  it('of two copies of the same stretch it keeps the clip that showed it, else the one nearest its place', () => {
    const copies = story(clip('c1', 's1', 0, 4), clip('c2', 's1', 0, 4));
    expect(reseatTime(copies, story(clip('c2', 's1', 0, 4), clip('c1', 's1', 1, 4)), 6)).toBeCloseTo(2, 9);
    expect(reseatTime(copies, story(clip('c3', 's1', 0, 4), clip('c4', 's1', 1, 4)), 6)).toBeCloseTo(5, 9);
  });
});
