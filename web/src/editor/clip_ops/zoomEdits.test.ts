import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import { lifted } from './__fixtures__/timelineClips';
import { finalView, isAutoLength, setEffectZoom, trimZoomLength } from './zoomEdits';

const block = (id: string, start: number, length: number, effect: 'zoomIn' | 'zoomOut', zoom?: object, track = 1): LiftedClip => ({
  ...lifted(id, start, length, track, { sourceId: 'effect' }),
  effect,
  ...(zoom ? { zoom } : {}),
});

describe('setEffectZoom', () => {
  it('re-times a Zoom In in automatic length: 120 to 200 % takes 2.3 s', () => {
    const list = [block('z', 1, 1.581, 'zoomIn')];
    const next = setEffectZoom(list, 'z', { amount: 200 });
    expect(next[0].out - next[0].in).toBeCloseTo(2.3, 9);
    expect(finalView(next[0]).amount).toBe(200);
  });

  it('stops short of the next block on the track and re-times that block from the new amount', () => {
    const list = [block('z', 0, 1.581, 'zoomIn'), block('o', 2, 1, 'zoomOut')];
    const next = setEffectZoom(list, 'z', { amount: 200 });
    expect(next[0].out - next[0].in).toBeCloseTo(2, 9);
    expect(next[1].out - next[1].in).toBeCloseTo(2.3, 9);
  });

  it('writes a Zoom Out framing into its target and keeps a manual length', () => {
    const list = [block('o', 0, 5, 'zoomOut', { amount: 200, autoDuration: false })];
    const next = setEffectZoom(list, 'o', { amount: 150, x: 40 });
    expect(next[0].zoom).toMatchObject({ amount: 200, target: { amount: 150, x: 40, y: 50 } });
    expect(next[0].out).toBe(5);
  });
});

describe('trimZoomLength', () => {
  it('sets the length, no shorter than 0.1 s, and turns automatic length off', () => {
    const list = [block('z', 0, 1.581, 'zoomIn')];
    expect(isAutoLength(list, list[0])).toBe(true);
    const state = trimZoomLength({ clips: [], lifted: list, headGapSec: 0 }, 'z', 0.02)!;
    expect(state.lifted[0].out).toBeCloseTo(0.1, 9);
    expect(isAutoLength(state.lifted, state.lifted[0])).toBe(false);
  });
});
