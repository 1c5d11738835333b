import { describe, expect, it } from 'vitest';
import {
  applyEase,
  clipSpeedPercent,
  easePurposes,
  filterNumber,
  hasNoPictureEdit,
  isCropEmpty,
  isFreezeFrame,
  normalizeCrop,
  normalizeEase,
  normalizeFreezeSec,
  normalizeSpeedPercent,
  pictureFields,
  placedPieceRate,
  playbackRate,
  sameTiming,
  speedPercentLimits,
  timelineDuration,
  timingFields,
} from './clipFields';
import { sourceToTimeline, sparseCrop, timelineToSource } from '../../project/model/clipLook';

describe('speed and freeze limits', () => {
  it('holds a speed to the limits the inspector offers', () => {
    const { min, max } = speedPercentLimits;
    expect(normalizeSpeedPercent(min - 1)).toBe(min);
    expect(normalizeSpeedPercent(max + 1)).toBe(max);
  });

  it.each([
    [100, undefined],
    [100.04, undefined],
    [12, 25],
    [1000, 400],
    [33.33, 33.3],
    [Number.NaN, undefined],
    ['150', undefined],
  ])('speed %s normalises to %s', (value, expected) => {
    expect(normalizeSpeedPercent(value)).toBe(expected);
  });

  it.each([
    [0, undefined],
    [-2, undefined],
    [0.05, 0.1],
    [700, 600],
    [1.23456, 1.235],
    [Number.POSITIVE_INFINITY, undefined],
  ])('freeze %s normalises to %s', (value, expected) => {
    expect(normalizeFreezeSec(value)).toBe(expected);
  });
});

describe('clip timing', () => {
  it('treats a clip with both freeze and speed as a freeze frame', () => {
    const clip = { in: 2, out: 2.04, speed: 200, freezeSec: 3 };
    expect(isFreezeFrame(clip)).toBe(true);
    expect(clipSpeedPercent(clip)).toBe(100);
    expect(timingFields(clip)).toEqual({ freezeSec: 3 });
    expect(timelineDuration(clip)).toBe(3);
  });

  it('gives a freeze frame without source span no length and rate 1', () => {
    const clip = { in: 4, out: 4, freezeSec: 2 };
    expect(timelineDuration(clip)).toBe(0);
    expect(playbackRate(clip)).toBe(1);
  });

  it('stores keepPitch only beside a speed', () => {
    expect(timingFields({ speed: 100, keepPitch: false })).toEqual({});
    expect(timingFields({ speed: 50, keepPitch: false })).toEqual({ speed: 50, keepPitch: false });
    expect(timingFields({ speed: 50, keepPitch: true })).toEqual({ speed: 50 });
    expect(sameTiming({ speed: 100.02 }, undefined)).toBe(true);
    expect(sameTiming({ speed: 50, keepPitch: false }, { speed: 50 })).toBe(false);
  });

  it('converts between source and timeline time at the clip rate', () => {
    const clip = { in: 10, out: 20, speed: 200 };
    expect(timelineDuration(clip)).toBe(5);
    expect(sourceToTimeline(clip, 3, 14)).toBe(5);
    expect(timelineToSource(clip, 3, 5)).toBe(14);
    expect(timelineDuration({ in: Number.NaN, out: 5 })).toBe(0);
  });

  it('reads the rate of placed pieces', () => {
    const piece = { timelineIn: 0, timelineOut: 2, sourceIn: 1, sourceOut: 1.5 };
    expect(placedPieceRate({ ...piece, freezeSec: 2 })).toBe(0.25);
    expect(placedPieceRate({ ...piece, freezeSec: 2, sourceOut: 1 })).toBe(1);
    expect(placedPieceRate({ ...piece, speed: 150 })).toBe(1.5);
  });

  it('writes filter numbers with at most six decimals', () => {
    expect(filterNumber(1 / 3)).toBe('0.333333');
    expect(filterNumber(-2.5)).toBe('-2.5');
  });
});

describe('easing', () => {
  it('recommends only valid eases, one list per use', () => {
    expect(easePurposes.map((p) => p.id)).toEqual(['enter', 'exit', 'move', 'visibility', 'sound']);
    for (const { recommended } of easePurposes) {
      for (const ease of recommended) expect(normalizeEase(ease)).toBe(ease);
    }
  });

  it.each([
    ['linear', 0.25, 0.25],
    ['easeIn', 0.5, 0.125],
    ['easeOut', 0.5, 0.875],
    ['easeInOut', 0.25, 0.0625],
    ['easeInOut', 0.75, 0.9375],
    ['bounce', 0.3, 0.3],
    ['easeIn', 2, 1],
    ['easeOut', Number.NaN, 0],
  ])('%s at %s gives %s', (ease, t, expected) => {
    expect(applyEase(ease, t)).toBeCloseTo(expected, 12);
  });
});

describe('picture edits', () => {
  it.each([
    [
      { left: 90, right: 20 },
      { left: 90, right: 5, top: 0, bottom: 0 },
    ],
    [
      { top: -3, bottom: 12.34 },
      { left: 0, right: 0, top: 0, bottom: 12.3 },
    ],
    [[10], { left: 0, right: 0, top: 0, bottom: 0 }],
    [undefined, { left: 0, right: 0, top: 0, bottom: 0 }],
  ])('crop %j normalises to %j', (crop, expected) => {
    expect(normalizeCrop({ crop })).toEqual(expected);
  });

  it('stores only the non-zero sides and set flips', () => {
    expect(sparseCrop({ left: 0, top: 4 })).toEqual({ top: 4 });
    expect(sparseCrop({ left: 0 })).toBeUndefined();
    expect(isCropEmpty({ left: -1 })).toBe(true);
    expect(pictureFields({ crop: { right: 2 }, flipH: true, flipV: 'yes' })).toEqual({
      crop: { right: 2 },
      flipH: true,
    });
    expect(hasNoPictureEdit({ crop: { left: 0 }, flipV: false })).toBe(true);
    expect(hasNoPictureEdit({ flipV: true })).toBe(false);
  });
});
