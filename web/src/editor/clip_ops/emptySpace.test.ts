import { describe, expect, it } from 'vitest';
import { clip, lifted, words } from './__fixtures__/timelineClips';
import {
  GAP_LENGTH_INVALID,
  GAP_NEEDS_CLIP,
  GAP_OVER_HOUR,
  closeAllEmptySpace,
  closeEmptySpace,
  closeEmptyStretch,
  closeEmptyStretches,
  insertGap,
  resizeEmptyRegion,
  resizeGapAfter,
} from './emptySpace';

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
    const clips = [
      clip('c1', 0, 2, { gapAfterSec: 1 }),
      clip('c2', 0, 2, { gapAfterSec: 1 }),
      clip('c3', 0, 2),
    ];
    const result = closeEmptyStretches(
      clips,
      0,
      [],
      [
        { start: 2, end: 3 },
        { start: 5, end: 6 },
        { start: 0.5, end: 1 },
      ],
    )!;
    expect(result.count).toBe(2);
    expect(result.closed).toBe(2);
    expect(result.clips.map((c) => c.gapAfterSec)).toEqual([undefined, undefined, undefined]);
  });
});

describe('closeEmptySpace', () => {
  it('closes the stretch on every track: what follows moves earlier', () => {
    const result = closeEmptySpace(storyline, 0, above, 4, 6)!;
    expect(result.closed).toBe(2);
    expect(result.clips[0].gapAfterSec ?? 0).toBe(0);
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([5, 1]);
  });

  const earlySound = [storyline[0], clip('c2', 0, 4, { linked: false, audioOffsetSec: -1.5 })];
  it.each([
    ['an upper-track clip plays inside it', storyline, [...above, lifted('l2', 4.5, 1)], 4, 6],
    ['a detached sound plays inside it', earlySound, above, 4, 6],
    ['nothing plays after it', storyline, above, 11, 12],
    ['it has no length', storyline, above, 5, 5],
  ])('refuses a stretch where %s', (_name, clips, layers, start, end) => {
    expect(closeEmptySpace(clips, 0, layers, start, end)).toBeUndefined();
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

describe('insertGap', () => {
  // c1 plays words w0..w3 (each 0.8 s, a second apart); a lifted clip crosses 2.5;
  // c2's sound is 1 s late.
  const spoken = [
    clip('c1', 0, 4, { transcript: words('s1', 0, 4) }),
    clip('c2', 0, 2, { linked: false, audioOffsetSec: 1 }),
  ];
  const layers = [lifted('l1', 2, 1), lifted('l2', 0.5, 0.5)];

  it('splits a clip mid-word at the nearer word pause and opens the gap there', () => {
    const result = insertGap(spoken, 0, layers, 2.3, 2);
    if ('reason' in result) throw new Error(result.reason);
    // 2.3 lies in w2 (2..2.8), nearer its start: the split goes to the pause at 1.9.
    expect(result.clips.map((c) => [c.id, c.in, c.out, c.gapAfterSec])).toEqual([
      ['c1', 0, 1.9, 2],
      ['c3', 1.9, 4, undefined],
      ['c2', 0, 2, undefined],
    ]);
    expect(result.clips[2].audioOffsetSec).toBe(1);
    // l1 (2..3) lies after the gap's start and moves; l2 lies before and stays.
    expect(result.lifted.map((c) => [c.id, c.connectStartSec])).toEqual([
      ['l1', 4],
      ['l2', 0.5],
    ]);
    expect(result.pieces).toEqual([{ originId: 'c1', id: 'c3' }]);
  });

  it('splits a lifted clip that crosses the gap, moving its right part', () => {
    const result = insertGap([clip('c1', 0, 4)], 0, [lifted('l1', 3, 2)], 4, 1);
    if ('reason' in result) throw new Error(result.reason);
    expect(result.lifted.map((c) => [c.id, c.in, c.connectStartSec])).toEqual([
      ['l1', 0, 3],
      ['c2', 1, 5],
    ]);
    expect(result.clips[0].gapAfterSec).toBeUndefined();
  });

  it('leaves at least one frame of its own source on either side of a split', () => {
    // s1 runs at 60 frames a second, the lifted clip's s9 at 10: 1/16 s is several frames of s1
    // but less than one of s9.
    const frameOf = (sourceId: string) => (sourceId === 's1' ? 1 / 60 : 0.1);
    const split = insertGap([clip('c1', 0, 4)], 0, [], 1 / 16, 1, frameOf);
    if ('reason' in split) throw new Error(split.reason);
    expect(split.clips.map((c) => [c.id, c.in, c.out, c.gapAfterSec])).toEqual([
      ['c1', 0, 1 / 16, 1],
      ['c2', 1 / 16, 4, undefined],
    ]);
    const crossing = [lifted('l1', 4 - 1 / 16, 1)];
    expect(insertGap([clip('c1', 0, 4)], 0, crossing, 4, 1, frameOf)).toEqual({
      reason: 'Move the playhead further into the clip — a split there would leave nothing on one side.',
    });
  });

  it('keeps sound that starts before the gap in time', () => {
    const clips = [
      clip('c1', 0, 2, { gapAfterSec: 1 }),
      clip('c2', 0, 2, { linked: false, audioOffsetSec: -2.5 }),
    ];
    const result = insertGap(clips, 0, [], 2.5, 1);
    if ('reason' in result) throw new Error(result.reason);
    expect(result.clips.map((c) => [c.gapAfterSec, c.audioOffsetSec])).toEqual([
      [2, undefined],
      [undefined, -3.5],
    ]);
  });

  it.each([
    ['an empty timeline', [], 0, 1, 1, GAP_NEEDS_CLIP],
    ['a negative time', [clip('c1', 0, 2)], 0, -1, 1, GAP_LENGTH_INVALID],
    ['no length', [clip('c1', 0, 2)], 0, 1, 0, GAP_LENGTH_INVALID],
    ['more than an hour', [clip('c1', 0, 2)], 0, 1, 3601, GAP_LENGTH_INVALID],
    [
      'a 3599 s gap grown past an hour',
      [clip('c1', 0, 2, { gapAfterSec: 3599 }), clip('c2', 0, 2)],
      0,
      2.5,
      2,
      GAP_OVER_HOUR,
    ],
    ['a head gap grown past an hour', [clip('c1', 0, 2)], 3599, 1, 2, GAP_OVER_HOUR],
  ])('refuses %s', (_name, clips, headGap, t, seconds, reason) => {
    expect(insertGap(clips, headGap, [], t, seconds)).toEqual({ reason });
  });

  it('leaves a storyline that ends before the time as it is', () => {
    const result = insertGap([clip('c1', 0, 2)], 0, [lifted('l1', 5, 1)], 3, 1);
    if ('reason' in result) throw new Error(result.reason);
    expect(result.clips).toEqual([clip('c1', 0, 2)]);
    expect(result.lifted[0].connectStartSec).toBe(6);
  });
});

describe('resizeEmptyRegion', () => {
  const clips = [clip('c1', 0, 2, { gapAfterSec: 1 }), clip('c2', 0, 2)];
  it.each([
    ['grows a gap', { start: 2, end: 3 }, 2.5, 2.5],
    ['shrinks a gap', { start: 2, end: 3 }, 0.25, 0.25],
    ['closes a gap', { start: 2, end: 3 }, 0, undefined],
  ])('%s', (_name, region, seconds, gap) => {
    expect(resizeEmptyRegion(clips, 0, [], region, seconds)?.clips[0].gapAfterSec).toBe(gap);
  });

  it.each([
    ['a change within a millionth', { start: 2, end: 3 }, 1.0000001],
    ['a region that is not empty', { start: 1.5, end: 3 }, 2],
    ['a region with nothing after it', { start: 5, end: 6 }, 2],
    ['a region before 0', { start: -1, end: 1 }, 2],
  ])('does nothing for %s', (_name, region, seconds) => {
    expect(resizeEmptyRegion(clips, 0, [], region, seconds)).toBeUndefined();
  });

  it('grows empty time between lifted clips over an empty storyline', () => {
    const result = resizeEmptyRegion(
      [],
      0,
      [lifted('l1', 0, 1), lifted('l2', 2, 1)],
      { start: 1, end: 2 },
      3,
    )!;
    expect(result.lifted.map((c) => c.connectStartSec)).toEqual([0, 4]);
  });
});
