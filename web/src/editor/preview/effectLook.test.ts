import { describe, expect, it } from 'vitest';
import { DEFAULT_SPOTLIGHT, EFFECT_SOURCE_ID, type LiftedClip, type Spotlight } from '../../project/model/clips';
import { spotlightDarkness, spotlightPixels, spotlightsAt } from './effectLook';

const spot = (extra: Partial<Spotlight>): Spotlight => ({ strength: 100, shape: 'ellipse', x: 50, y: 50, w: 40, h: 40, feather: 0, ...extra });

describe('a spotlight darkens outside its shape as the export does', () => {
  // A 200 x 100 frame: a 40 % spot is 80 x 40 around its centre (100, 50).
  it.each<[string, Partial<Spotlight>, number, number, number]>([
    ['the centre is clear', {}, 100, 50, 0],
    ['inside the ellipse', {}, 130, 50, 0],
    ['past the ellipse side', {}, 145, 50, 1],
    ['a corner of its box lies outside the ellipse', {}, 137, 67, 1],
    ['a corner of its box lies inside the rectangle', { shape: 'rect' }, 137, 67, 0],
    ['a rounded rectangle cuts its corner', { shape: 'rect', rounding: 100 }, 139, 69, 1],
    ['strength scales the darkness', { strength: 40 }, 10, 10, 0.4],
    ['half-way across the feather at the edge', { feather: 50, shape: 'rect' }, 139.5, 50, 0.5],
    ['a moved spot leaves its old place dark', { x: 20 }, 100, 50, 1],
  ])('%s', (_name, extra, X, Y, darkness) => {
    expect(spotlightDarkness(spot(extra), 200, 100, X, Y)).toBeCloseTo(darkness, 6);
  });

  it('writes the darkness as the alpha of black pixels', () => {
    const pixels = spotlightPixels(spot({ strength: 50 }), 20, 10);
    expect(pixels.length).toBe(20 * 10 * 4);
    expect([...pixels.subarray(0, 4)]).toEqual([0, 0, 0, 128]);
    const middle = (5 * 20 + 10) * 4;
    expect([...pixels.subarray(middle, middle + 4)]).toEqual([0, 0, 0, 0]);
  });
});

describe('the spotlight clips at a time', () => {
  const clip = (id: string, extra: Partial<LiftedClip>) =>
    ({ id, sourceId: EFFECT_SOURCE_ID, in: 0, out: 2, connectStartSec: 1, videoTrack: 1, effect: 'spotlight', ...extra }) as LiftedClip;

  it('takes the spotlights inside their span, lowest track first, with the default spot when none is stored', () => {
    const lifted = [
      clip('high', { videoTrack: 3, spotlight: spot({}) }),
      clip('low', { videoTrack: 2 }),
      clip('later', { connectStartSec: 2.5 }),
      clip('blur', { effect: 'blur' }),
      clip('off', { spotlight: spot({ strength: 0 }) }),
      clip('media', { sourceId: 'red' }),
    ];
    expect(spotlightsAt(lifted, 2).map((p) => [p.clipId, p.track])).toEqual([['low', 2], ['high', 3]]);
    expect(spotlightsAt(lifted, 2)[0].spot).toEqual(DEFAULT_SPOTLIGHT);
    expect(spotlightsAt(lifted, 3).map((p) => p.clipId)).toEqual(['later']);
    expect(spotlightsAt(lifted, 0.5)).toEqual([]);
  });
});
