import { describe, expect, it } from 'vitest';
import { clip, lifted as liftedClip } from './__fixtures__/timelineClips';
import { edgeLimit, edgeSnapTargets, FREEZE_TRIM, trimClipEdge } from './edgeTrim';

describe('edgeLimit', () => {
  const c = clip('c1', 2, 6);
  it.each([
    ['in', 3.01, { frameRate: 25 }, 3],
    ['in', -1, {}, 0],
    ['in', 7, { minDuration: 0.5 }, 5.5],
    ['out', 5.01, { frameRate: 25 }, 5.04],
    ['out', 5.04, { frameRate: 25 }, 5.04],
    ['out', 20, { sourceDuration: 9 }, 9],
    ['out', 1, {}, 2 + 1 / 60],
  ] as const)('%s edge asked %d with %j gives %d', (edge, requested, limits, allowed) => {
    expect(edgeLimit(c, edge, requested, limits)).toBeCloseTo(allowed, 9);
  });

  it('lands an out trim of a 30 fps clip on the next frame and stops at the end of the source', () => {
    const whole = clip('c2', 0, 6);
    expect(edgeLimit(whole, 'out', 2.01, { frameRate: 30 })).toBeCloseTo(2.0333333, 6);
    expect(edgeLimit(whole, 'out', 12, { frameRate: 30, sourceDuration: 8 })).toBe(8);
  });
});

describe('edgeSnapTargets', () => {
  it('offers the source ends and where neighbouring material of the same source meets', () => {
    const clips = [clip('a', 0, 2), clip('b', 3, 5), clip('c', 7, 9), clip('d', 6, 8, {}, 's2')];
    expect(edgeSnapTargets(clips, clips[1]!, 'in')).toEqual([0, 2]);
    expect(edgeSnapTargets(clips, clips[1]!, 'out', 12)).toEqual([12, 7]);
  });
});

describe('trimClipEdge', () => {
  it('moves a lifted clip with its in edge and never before the timeline start', () => {
    const lifted = { ...liftedClip('u1', 1, 4), sourceId: 's1', in: 4, out: 8 };
    const state = { clips: [clip('c1', 0, 10)], lifted: [lifted], headGapSec: 0 };
    const result = trimClipEdge(state, 'u1', 'in', 0);
    expect(result && 'state' in result && result.state.lifted[0]).toMatchObject({ in: 3, connectStartSec: 0 });
  });

  it('refuses a freeze frame and does nothing for an unchanged edge', () => {
    const state = { clips: [clip('c1', 0, 10), clip('f1', 2, 2, { freezeSec: 2 })], lifted: [], headGapSec: 0 };
    expect(trimClipEdge(state, 'f1', 'out', 5)).toEqual({ refused: FREEZE_TRIM });
    expect(trimClipEdge(state, 'c1', 'out', 10)).toBeNull();
  });
});
