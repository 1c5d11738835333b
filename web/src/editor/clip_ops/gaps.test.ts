import { describe, expect, it } from 'vitest';
import { clip, lifted } from './__fixtures__/timelineClips';
import { closeAllEmptySpace, closeEmptyStretch, closeEmptyStretches, resizeGapAfter } from './gaps';

// c1 0..4, a 2 s gap, c2 6..10 whose sound is detached 1 s later, then a lifted clip at 7.
const storyline = [
  clip('c1', 0, 4, { gapAfterSec: 2 }),
  clip('c2', 0, 4, { linked: false, audioOffsetSec: 1 }),
];
const above = [lifted('l1', 7, 2), lifted('l0', 1, 1)];

describe('resizeGapAfter', () => {
  it.each([
    ['grows the gap and moves what follows', 'c1', 3, 3, 1],
    ['closes the gap at 0', 'c1', 0, undefined, -2],
  ])('%s', (_name, id, seconds, gap, moved) => {
    const result = resizeGapAfter(storyline, 0, above, id, seconds)!;
    expect(result.clips[0].gapAfterSec).toBe(gap);
    // c2's sound stays 1 s after its picture: both moved together.
    expect(result.clips[1].audioOffsetSec).toBe(1);
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([7 + moved, 1]);
  });

  it.each([
    ['a change within a millionth', 'c1', 2.0000001],
    ['a clip without a gap', 'c2', 1],
    ['a missing clip', 'zz', 1],
    ['over an hour', 'c1', 3601],
    ['a head gap of 0', null, 1],
  ])('does nothing for %s', (_name, id, seconds) => {
    expect(resizeGapAfter(storyline, 0, above, id, seconds)).toBeUndefined();
  });

  it('resizes the head gap', () => {
    const result = resizeGapAfter(storyline, 5, above, null, 1)!;
    expect(result.headGap).toBe(1);
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([3, 1]);
  });
});

describe('closeEmptyStretch', () => {
  it('closes part of a gap, moving lifted clips after its middle and keeping sound in place', () => {
    const sound = [
      clip('c1', 0, 4, { gapAfterSec: 2, linked: false, audioOffsetSec: 5.25 }),
      clip('c2', 0, 4, { linked: false, audioOffsetSec: -3 }),
    ];
    const result = closeEmptyStretch(sound, 0, above, 4.5, 5.5)!;
    expect(result.closed).toBe(1);
    expect(result.clips[0].gapAfterSec).toBe(1);
    // c1's sound (at 5.25) lies after the middle: it follows the time taken out. c2's (at 3) stays.
    expect(result.clips.map((c) => c.audioOffsetSec)).toEqual([4.25, -2]);
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([6, 1]);
  });

  it.each([
    ['the head gap', 3, 1, 2, { headGap: 2 }],
    ['a whole gap', 0, 4, 6, { gap: undefined }],
    ['past the end, what lies in the last gap', 0, 5, 12, { gap: 1 }],
  ])('closes %s', (_name, headGap, start, end, expected) => {
    const clips = [clip('c1', 0, 4, { gapAfterSec: 2 })];
    const result = closeEmptyStretch(clips, headGap, [], start, end)!;
    if ('headGap' in expected) expect(result.headGap).toBe(expected.headGap);
    else expect(result.clips[0].gapAfterSec).toBe(expected.gap);
  });

  it.each([
    ['a stretch inside a clip', storyline, 1, 2],
    ['no length', storyline, 5, 5],
    ['an empty storyline with nothing after the stretch', [], 20, 30],
    ['an empty storyline whose lifted clip covers the stretch', [], 7.5, 8.5],
  ])('refuses %s', (_name, clips, start, end) => {
    expect(closeEmptyStretch(clips, 0, above, start, end)).toBeUndefined();
  });

  it('closes between lifted clips over an empty storyline', () => {
    const result = closeEmptyStretch([], 0, above, 2, 7)!;
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([2, 1]);
  });

  it('closes several stretches from the latest one and counts them', () => {
    const clips = [clip('c1', 0, 2, { gapAfterSec: 1 }), clip('c2', 0, 2, { gapAfterSec: 1 }), clip('c3', 0, 2)];
    const result = closeEmptyStretches(clips, 0, [], [
      { start: 2, end: 3 },
      { start: 5, end: 6 },
      { start: 0.5, end: 1 },
    ])!;
    expect(result.count).toBe(2);
    expect(result.closed).toBe(2);
    expect(result.clips.map((c) => c.gapAfterSec)).toEqual([undefined, undefined, undefined]);
  });
});

describe('closeAllEmptySpace', () => {
  it('leaves no empty time, counting detached sound in gaps as content', () => {
    const clips = [
      clip('c1', 0, 2, { gapAfterSec: 3 }),
      clip('c2', 0, 2, { gapAfterSec: 2, linked: false, audioOffsetSec: -1.5, audioTrack: 3 }),
      clip('c3', 0, 2),
    ];
    const result = closeAllEmptySpace(clips, 1, [lifted('l1', 20, 1)]);
    expect(result.headGap).toBe(0);
    // Empty were 0..1, 3..4.5, 8..10 and 12..20; c2's sound at 4.5..6.5 keeps 1.5 s of c1's gap.
    expect(result.clips.map((c) => c.gapAfterSec)).toEqual([1.5, undefined, undefined]);
    expect(result.lifted[0].connectStartSec).toBe(7.5);
    expect(result.clips[1].audioTrack).toBe(1);
  });

  it('returns the state as it was when nothing is empty', () => {
    const clips = [clip('c1', 0, 2)];
    const layers = [lifted('l1', 1, 1)];
    const result = closeAllEmptySpace(clips, 0, layers);
    expect(result.clips).toBe(clips);
    expect(result.lifted).toBe(layers);
  });
});
