import { describe, expect, it } from 'vitest';
import { clip, lifted } from './__fixtures__/timelineClips';
import { normaliseTimeline, timelineShifts } from './timelineForm';

describe('normaliseTimeline', () => {
  const before = {
    clips: [clip('c1', 0, 4), clip('c2', 10, 14)],
    headGap: 0,
    lifted: [lifted('l1', 5, 1)],
  };

  it('keeps a lifted clip over the same source moment when the storyline changes', () => {
    // c1 removed: c2 (and the lifted clip over its source second 11) move 4 s earlier.
    const after = { ...before, clips: [before.clips[1]] };
    const result = timelineShifts(after, before);
    expect(result.state.lifted[0].connectStartSec).toBe(1);
    expect(result.clipShifts).toEqual({ c2: -4 });
    expect(result.liftedShifts).toEqual({ l1: -4 });
  });

  it('keeps lifted clips the edit placed itself', () => {
    const after = { ...before, clips: [before.clips[1]], lifted: [lifted('l1', 3, 1)] };
    expect(normaliseTimeline(after, before).lifted[0].connectStartSec).toBe(3);
  });

  it('makes lifted pictures the storyline once it is empty, with their spacing', () => {
    const after = { clips: [], headGap: 0, lifted: [lifted('l1', 2, 1), lifted('l2', 5, 1)] };
    const result = normaliseTimeline(after, after);
    expect(result.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['l1', 2],
      ['l2', undefined],
    ]);
    expect([result.headGap, result.lifted]).toEqual([2, []]);
  });

  it('closes empty space on a magnetic timeline only', () => {
    const after = { ...before, clips: [clip('c1', 0, 4, { gapAfterSec: 3 }), before.clips[1]], lifted: [] };
    expect(normaliseTimeline(after, after).clips[0].gapAfterSec).toBe(3);
    expect(normaliseTimeline(after, after, { magnetic: true }).clips[0].gapAfterSec).toBeUndefined();
  });
});
