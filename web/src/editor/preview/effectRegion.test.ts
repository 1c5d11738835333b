import { describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import { effectRegionAt, insideRegion, moveRegion, scaleRegion, type Region } from './effectRegion';

const rect: Region = { shape: 'rect', rounding: 0, x: 50, y: 50, w: 40, h: 20 };
const frame = { width: 640, height: 360 };

describe('an effect region', () => {
  it.each([
    { shape: 'rect', point: { x: 69, y: 59 }, inside: true },
    { shape: 'rect', point: { x: 71, y: 50 }, inside: false },
    // The same corner point lies outside the ellipse.
    { shape: 'ellipse', point: { x: 69, y: 59 }, inside: false },
    { shape: 'ellipse', point: { x: 50, y: 59 }, inside: true },
  ] as const)('a press at $point is inside the $shape: $inside', ({ shape, point, inside }) => {
    expect(insideRegion({ ...rect, shape }, point)).toBe(inside);
  });

  it('moves by percent of the frame within it, rounded to 0.1', () => {
    expect(moveRegion(rect, frame, 64, -18)).toEqual({ ...rect, x: 60, y: 45 });
    expect(moveRegion(rect, frame, 10_000, -10_000)).toEqual({ ...rect, x: 100, y: 0 });
    expect(moveRegion(rect, frame, 1, 0).x).toBe(50.2);
  });

  it.each([
    // The top-left corner dragged to (40, 45): the bottom-right corner (70, 60) stays.
    { name: 'the opposite corner stays', corner: 0, pointer: { x: 40, y: 45 }, alt: false, region: { x: 55, y: 52.5, w: 30, h: 15 } },
    // Past the right edge at 70: the sides swap, the width is the distance to it, the centre right of it.
    { name: 'sides swap past the fixed edge', corner: 0, pointer: { x: 80, y: 45 }, alt: false, region: { x: 75, y: 52.5, w: 10, h: 15 } },
    { name: 'a region 0.04 % wide stays 1 % wide', corner: 0, pointer: { x: 69.96, y: 45 }, alt: false, region: { x: 69.5, y: 52.5, w: 1, h: 15 } },
    { name: 'with Alt it grows about its centre', corner: 2, pointer: { x: 80, y: 70 }, alt: true, region: { x: 50, y: 50, w: 60, h: 40 } },
  ] as const)('resizing from a corner: $name', ({ corner, pointer, alt, region }) => {
    expect(scaleRegion(rect, corner, pointer, alt)).toEqual({ ...rect, ...region });
  });

  const effect = (extra: Record<string, unknown>) =>
    ({ id: 'e1', sourceId: 'effect', in: 0, out: 2, connectStartSec: 1, videoTrack: 1, transcript: null, mask: null, trimmedGaps: [], ...extra }) as unknown as LiftedClip;

  it.each([
    { name: 'a blur region at the playhead', clip: effect({ effect: 'blur', blur: { strength: 50, shape: 'ellipse', x: 30, y: 40, w: 20, h: 10 } }), t: 2, region: { effect: 'blur', region: { shape: 'ellipse', rounding: 0, x: 30, y: 40, w: 20, h: 10 } } },
    { name: 'no region before the clip starts', clip: effect({ effect: 'blur', blur: { strength: 50, shape: 'ellipse', x: 30, y: 40, w: 20, h: 10 } }), t: 0.5, region: null },
    { name: 'no region for a whole-frame blur', clip: effect({ effect: 'blur', blur: { strength: 50, shape: 'frame', x: 50, y: 50, w: 30, h: 40 } }), t: 2, region: null },
    { name: 'no region for a keyframed one', clip: effect({ effect: 'blur', blur: { strength: 50, shape: 'rect', x: 50, y: 50, w: 30, h: 40 }, keyframes: { blurX: [{ t: 0, v: 20 }, { t: 1, v: 80 }] } }), t: 2, region: null },
    { name: 'a spotlight with its rounding', clip: effect({ effect: 'spotlight', spotlight: { strength: 80, shape: 'rect', x: 50, y: 50, w: 40, h: 40, feather: 0, rounding: 30 } }), t: 2, region: { effect: 'spotlight', region: { shape: 'rect', rounding: 30, x: 50, y: 50, w: 40, h: 40 } } },
  ])('$name', ({ clip, t, region }) => {
    expect(effectRegionAt([clip], 'e1', t)).toEqual(region);
  });
});
