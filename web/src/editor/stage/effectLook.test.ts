import { describe, expect, it } from 'vitest';
import { DEFAULT_SPOTLIGHT, EFFECT_SOURCE_ID, type LiftedClip, type Spotlight } from '../../project/model/clips';
import { effectFramingsAt, framingTransform, moveAbove, spotlightDarkness, spotlightPixels, spotlightsAt } from './effectLook';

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

describe('zoom and keyframe clips move the frame below their track as the export does', () => {
  const zoom = (id: string, start: number, length: number, extra: Partial<LiftedClip> = {}): LiftedClip => ({
    id, sourceId: EFFECT_SOURCE_ID, in: 0, out: length, transcript: null, mask: null, trimmedGaps: [], connectStartSec: start, videoTrack: 1, effect: 'zoomIn', ...extra,
  });
  // A 200 % Zoom In on the top-left quarter's centre over 1..3 s: the view's centre point (25 %, 25 %)
  // ends in the frame's centre, so the frame is doubled and moved by half of itself.
  const corner = zoom('z1', 1, 2, { zoom: { amount: 200, x: 25, y: 25, ease: 'linear' } });
  it.each<[string, LiftedClip[], number, { track: number; x: number; y: number; scale: number }[]]>([
    ['nothing before the block', [corner], 0.5, []],
    // Scale moves geometrically (half-way from 100 % to 200 % is √2), and the anchor stays put.
    ['half-way through a linear move', [corner], 2, [{ track: 1, x: 20.7107, y: 20.7107, scale: 141.4214 }]],
    ['the final view held after the block', [corner], 9, [{ track: 1, x: 50, y: 50, scale: 200 }]],
    ['a block with its picture off does nothing', [{ ...corner, videoEnabled: false }], 9, []],
    ['the next zoom starts from where the first left the frame', [corner, zoom('z2', 5, 1, { zoom: { amount: 100, x: 50, y: 50, ease: 'linear' } })], 5, [{ track: 1, x: 50, y: 50, scale: 200 }]],
    ['and ends back on the whole frame', [corner, zoom('z2', 5, 1, { zoom: { amount: 100, x: 50, y: 50, ease: 'linear' } })], 7, []],
    ['a keyframe clip moves by its own transform within its span', [zoom('k1', 0, 4, { effect: 'keyframe', videoTrack: 2, transform: { x: 10, y: 0, scale: 100, rotation: 0 } })], 1, [{ track: 2, x: 10, y: 0, scale: 100 }]],
  ])('%s', (_name, lifted, t, expected) => {
    expect(effectFramingsAt(lifted, t).map(({ track, framing }) => ({ track, x: framing.x, y: framing.y, scale: framing.scale }))).toEqual(expected);
  });

  it('gives a layer the moves of the tracks above it, the highest outermost', () => {
    const zoomed = { track: 1, framing: { x: 0, y: 0, scale: 200, rotation: 0 } };
    const keyed = { track: 3, framing: { x: 10, y: 0, scale: 100, rotation: 0 } };
    const outer = 'translate(10%, 0%) rotate(0deg) scale(1)';
    const inner = 'translate(0%, 0%) rotate(0deg) scale(2)';
    expect(moveAbove([zoomed, keyed], 0)).toBe(`${outer} ${inner}`);
    expect(moveAbove([zoomed, keyed], 1)).toBe(outer);
    expect(moveAbove([zoomed, keyed], 3)).toBe('');
  });

  it('turns a framing into a transform about the centre of a full-frame layer', () => {
    expect(framingTransform({ x: 50, y: -12.5, scale: 250, rotation: 0 })).toBe('translate(50%, -12.5%) rotate(0deg) scale(2.5)');
  });
});
