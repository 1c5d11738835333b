import { describe, expect, it } from 'vitest';
import type { TimelineClipRange } from '../clip_ops/timelineModel';
import type { LiftedClip } from '../../project/model/clips';
import { audioTrackAt, dragEdge, dragSpeed, dragStarted, groupRiseTrack, groupShift, grownDwell, soundTrackHasRoom, trackHasRoom, tracksTarget, videoTrackAt, type EdgeDragInput } from './clipDrag';

describe('dragStarted', () => {
  it.each([
    ['sideways', 5, 0, false],
    ['sideways', 6, 0, false],
    ['sideways', 6.5, 0, true],
    ['sideways', 7, 8, false],
    ['sideways', -7, 7, true],
    ['free', 5, 4, true],
    ['free', 4, 4, false],
    ['vertical', 3, 7, true],
    ['vertical', 7, 7, false],
  ] as const)('%s by (%d, %d) starts: %s', (axis, dx, dy, started) => {
    expect(dragStarted(axis, dx, dy)).toBe(started);
  });
});

describe('the head dwell', () => {
  it('grows 7 s per second held and stops at 120 s', () => {
    let dwell = 0;
    for (let frame = 0; frame < 120; frame += 1) dwell = grownDwell(dwell, 1 / 60);
    expect(dwell).toBeCloseTo(14, 6);
    expect(grownDwell(115, 1)).toBe(120);
    expect(grownDwell(3, -1)).toBe(3);
  });
});

describe('videoTrackAt', () => {
  const rows = [
    { track: 1, top: 40, bottom: 100 },
    { track: 0, top: 104, bottom: 164 },
  ];
  it.each([
    [20, 2],
    [50, 1],
    [102, 1],
    [103, 0],
    [150, 0],
    [400, 0],
  ])('y %d points at track %d', (y, track) => {
    expect(videoTrackAt(y, rows)).toBe(track);
  });

  it.each([
    [150, -1],
    [210, 0],
    [227, 0],
    [280, 1],
    [400, 2],
  ])('y %d points at audio track %d', (y, track) => {
    expect(audioTrackAt(y, [{ track: 0, top: 170, bottom: 226 }, { track: 1, top: 230, bottom: 286 }])).toBe(track);
  });
});

describe('dragEdge', () => {
  // A 4 s clip at 10 s playing source 2..6 at normal speed.
  const base: EdgeDragInput = {
    side: 'out',
    sourceIn: 2,
    sourceOut: 6,
    rate: 1,
    start: 10,
    deltaSec: 0,
    targets: [],
    stops: [],
    tolerance: 0.2,
    resolve: (t) => Math.min(8, Math.max(2 + 1 / 60, t)),
  };
  it.each([
    ['moves freely', {}, -1, 5, null],
    ['snaps to a target near the edge', { deltaSec: -0.9, targets: [13.05] }, -0.95, 5.05, 13.05],
    ['a stop wins a tie with a target', { deltaSec: -1, targets: [13.1], stops: [4.9] }, -1.1, 4.9, null],
    ['the nearer target wins over a farther stop', { deltaSec: -1, targets: [13.02], stops: [4.85] }, -0.98, 5.02, 13.02],
    ['is held by the source', { deltaSec: 5 }, 2, 8, null],
  ])('%s', (_, change, delta, sourceOut, snapAt) => {
    const result = dragEdge({ ...base, deltaSec: -1, ...change });
    expect(result.sourceOut).toBeCloseTo(sourceOut, 9);
    expect(result.delta).toBeCloseTo(delta, 9);
    expect(result.snapAt).toBe(snapAt);
  });

  it('moves the in edge by the clip rate and measures targets on the timeline', () => {
    const result = dragEdge({ ...base, side: 'in', rate: 2, deltaSec: 0.5, targets: [10.6] });
    expect(result.sourceIn).toBeCloseTo(3.2, 9);
    expect(result.delta).toBeCloseTo(-0.6, 9);
  });
});

describe('dragSpeed', () => {
  // A 10 s clip at 100% from 2 s; 10 px of snap at 100 px/s.
  const base = { speed: 100, start: 2, length: 10, targets: [] as number[], tolerance: 0.1 };
  it.each([
    ['no travel keeps the speed', 0, [], 100, null],
    ['5 s longer slows to 67%', 5, [], 67, null],
    ['5 s shorter doubles it', -5, [], 200, null],
    ['far left stops at 400%', -50, [], 400, null],
    ['far right stops at 25%', 100, [], 25, null],
    ['an end 0.05 s from a target meets it at 0.1%', 2.95, [15], 76.9, 15],
    ['a target exactly met shows its guide', 0, [12], 100, 12],
    ['a target beyond the tolerance is not met', 3.2, [15], 76, null],
    ['the nearer of two targets wins', 0.04, [12.09, 12.03], 99.7, 12.03],
    ['a target leaving less than 1% of the clip is passed over', -9.95, [2.05], 400, null],
  ] as const)('%s', (_name, travel, targets, speed, snapAt) => {
    const result = dragSpeed({ ...base, travel, targets });
    expect(result.speed).toBeCloseTo(speed, 6);
    expect(result.snapAt).toBe(snapAt);
  });

  it('shows no guide where the 0.1% step leaves the end off its target', () => {
    // 100 s made 130 s: 76.9% ends 0.04 s past the target.
    expect(dragSpeed({ ...base, start: 0, length: 100, travel: 30, targets: [130] })).toEqual({ speed: 76.9, snapAt: null });
  });

  it('starts from the clip speed: a 200% clip dragged to twice its length plays at 100%', () => {
    expect(dragSpeed({ ...base, speed: 200, travel: 10 }).speed).toBe(100);
  });
});

describe('groupShift', () => {
  // Two spans, 1-3 s and 5-6 s, with 0.1 s of tolerance.
  const base = { starts: [1, 5], ends: [3, 6], tolerance: 0.1 };
  it.each([
    ['no target keeps the raw shift', 0.5, [], 0.5],
    ['the end of the first span meets a target', 0.95, [4], 1],
    ['the start of the second span meets a target', 0.95, [6.0], 1],
    ['the snap nearest the raw shift wins', 0.95, [6.04, 4.02], 1.02],
    ['a tie goes to the earlier span', 0.95, [4.0, 6.0], 1],
    ['a target past the tolerance is not met', 0.5, [4], 0.5],
    ['nothing starts before 0', -2, [], -1],
    ['the first span meets 0', -0.95, [0], -1],
  ] as const)('%s', (_name, raw, targets, want) => {
    expect(groupShift({ ...base, raw, targets })).toBeCloseTo(want, 9);
  });
});

describe('tracksTarget', () => {
  const clip = (id: string, start: number, track: number): LiftedClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: track });
  // Rows for tracks 2, 1 and the storyline.
  const rows = [2, 1, 0].map((track, i) => ({ track, top: i * 60, bottom: i * 60 + 56 }));
  const pair = [clip('a', 0, 1), clip('b', 2, 1)];
  it.each([
    ['up a row', pair, [clip('x', 10, 2)], 2, 0, 2],
    ['onto a new track above the rows', pair, [], 5, 0, 3],
    ['onto the storyline', pair, [clip('x', 0, 2)], 0, 0, 0],
    ['back to its own track when the target row has a clip in the way', pair, [clip('x', 3, 2)], 2, 0, 1],
    ['past a clip that the shift takes it clear of', pair, [clip('x', 0.5, 2)], 2, 5, 2],
    ['of a group on two tracks no further than one new track past the rows', [clip('a', 0, 1), clip('b', 0, 2)], [], 9, 0, 2],
    ['of a group on two tracks down no further than one track below the storyline', [clip('a', 0, 1), clip('b', 0, 2)], [], -9, 0, -1],
    ['of a group on two tracks onto a row with a clip, which the tracks sort out', [clip('a', 0, 1), clip('b', 0, 2)], [clip('x', 0, 2)], 2, 0, 2],
  ])('moves lifted pictures pressed on track 1 %s', (_, moved, others, pointed, shift, want) => {
    expect(tracksTarget(moved, [...moved, ...others], 1, pointed, rows, shift)).toBe(want);
  });
});

describe('groupRiseTrack', () => {
  // Rows for tracks 2, 1 and the storyline.
  const rows = [2, 1, 0].map((track, i) => ({ track, top: i * 60, bottom: i * 60 + 56 }));
  it.each([
    ['pressed on the storyline, pointed a row up', 1, 0, [1], 1],
    ['pressed on an upper member, pointed a row up', 2, 1, [1], 1],
    ['not risen', 1, 1, [1], 0],
    ['pointed down', 0, 1, [2], 0],
    ['far up, its highest picture stopping one track past the top row', 9, 0, [1], 2],
    ['far up with its highest picture on the top row', 9, 0, [2], 1],
    ['with no upper pictures, one track past the top row', 9, 0, [], 3],
  ])('lifts a group %s', (_, pointed, from, upper, want) => {
    expect(groupRiseTrack(pointed, from, upper, rows)).toBe(want);
  });
});

describe('soundTrackHasRoom', () => {
  const range = (clipId: string, start: number, audioTrack: number, extra: Partial<TimelineClipRange> = {}): TimelineClipRange => ({
    clipId, sourceId: 's1', sourceIn: 0, sourceOut: 2, start, end: start + 2, linked: false, videoEnabled: true, audioEnabled: true, audioOffset: 0, videoTrack: 0, audioTrack, lifted: false, rate: 1, ...extra,
  });
  const sets = { inCard: new Set(['s1']), audioOnly: new Set<string>() };
  // Audio rows 0 to 2, counting down.
  const rows = [0, 1, 2].map((track, i) => ({ track, top: 200 + i * 60, bottom: 256 + i * 60 }));
  it.each<[string, TimelineClipRange[], number, { start: number; end: number }, boolean]>([
    ['a row with no sound', [range('c1', 0, 1)], 2, { start: 0, end: 2 }, true],
    ['a row whose sound plays elsewhere in time', [range('c1', 0, 1)], 1, { start: 2, end: 4 }, true],
    ['a row whose sound overlaps', [range('c1', 0, 1)], 1, { start: 1.5, end: 3.5 }, false],
    ['a row whose sound was moved onto the span by its offset', [range('c1', 4, 1, { audioOffset: -3 })], 1, { start: 1.5, end: 3.5 }, false],
    ['a new track past the rows', [range('c1', 0, 3)], 3, { start: 0, end: 2 }, true],
    ['the main row under a linked clip, whose sound is in its card', [range('c1', 0, 0, { linked: true })], 0, { start: 0, end: 2 }, true],
    ['a row with the moved sound itself', [range('c2', 0, 1)], 1, { start: 0, end: 2 }, true],
  ])('a sound has room on %s', (_, ranges, track, span, want) => {
    expect(soundTrackHasRoom(ranges, sets, 'c2', track, rows, span)).toBe(want);
  });
});

describe('trackHasRoom', () => {
  const clip = (id: string, start: number, track: number, picture = true): LiftedClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: track, ...(picture ? {} : { videoEnabled: false }) });
  const rows = [1, 0].map((track, i) => ({ track, top: i * 60, bottom: i * 60 + 56 }));
  const all = [clip('a', 4, 1), clip('hidden', 0, 1, false)];
  it.each([
    ['a row whose picture overlaps', 1, 3, 5, false],
    ['a row whose picture only touches', 1, 2, 4, true],
    ['a row with only a hidden picture there', 1, 0, 2, true],
    ['the storyline row', 0, 4, 6, true],
    ['a new row past the rows', 2, 4, 6, true],
  ])('%s has room: %s', (_, track, start, end, room) => {
    expect(trackHasRoom(all, new Set(['moved']), track, rows, [{ start, end }])).toBe(room);
  });
  it('does not count the moved clips themselves as in the way', () => {
    expect(trackHasRoom(all, new Set(['a']), 1, rows, [{ start: 4, end: 6 }])).toBe(true);
  });
});
