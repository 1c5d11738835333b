import { describe, expect, it } from 'vitest';
import { alphaDistanceField, compensatePadding, outlineCoverage, removePadding, stillFileName, stillLookPadding } from './stillPictures';

describe('still pictures', () => {
  it.each([
    [1000, 1000, 1.2496, 1250, 1250],
    [4000, 3000, 1 + (2 * (0.028 + 0.0968) * Math.sqrt(12e6)) / 3000, 4096, 3072],
  ])('pads a %i x %i picture for the widest outline and a shadow', (w, h, scale, width, height) => {
    const padding = stillLookPadding(w, h);
    expect(padding.paddingScale).toBeCloseTo(scale, 4);
    expect([padding.width, padding.height]).toEqual([width, height]);
  });

  it('names a still look after its picture and look', () => {
    expect(stillFileName('s1', { outline: { color: '#000000', thickness: 30 }, shadow: { color: '#112233', intensity: 100 } })).toMatch(/^lumenquill-still-[0-9a-f]{8}-o000000-30-s112233-100\.png$/);
    expect(stillFileName('s1', {})).not.toBe(stillFileName('s2', {}));
  });

  it.each([
    ['scales a plain clip and its scale keyframes', { transform: { x: 1, scale: 80 }, keyframes: { scale: [{ t: 0, v: 40 }] } }, { transform: { x: 1, scale: 100 }, keyframes: { scale: [{ t: 0, v: 50 }] } }],
    ['crops the padding away from a cropped clip', { crop: { left: 10 } }, { crop: { left: 18, right: 10, top: 10, bottom: 10 } }],
    ['places a clip without a transform at the centre, scaled', {}, { transform: { x: 0, y: 0, rotation: 0, scale: 125 } }],
    ['crops a flipped clip', { flipH: true }, { flipH: true, crop: { left: 10, right: 10, top: 10, bottom: 10 } }],
    ['crops the padding away under crop keyframes', { keyframes: { cropLeft: [{ t: 0, v: 10 }], scale: [{ t: 0, v: 40 }] } }, { crop: { left: 10, right: 10, top: 10, bottom: 10 }, keyframes: { cropLeft: [{ t: 0, v: 18 }], scale: [{ t: 0, v: 40 }] } }],
  ])('%s on a picture padded by 1.25', (_name, clip, expected) => {
    expect(compensatePadding(clip, 1.25)).toEqual(expected);
  });

  it('leaves an unpadded clip alone', () => {
    const clip = { transform: { scale: 50 } };
    expect(compensatePadding(clip, 1)).toBe(clip);
  });
});

describe('outlines', () => {
  it('measures the distance to the nearest opaque pixel', () => {
    // A 5 x 3 picture with one opaque pixel in the middle of the top row.
    const alpha = [0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0];
    const field = alphaDistanceField(alpha, 5, 3);
    expect([...field.slice(0, 5)]).toEqual([2, 1, 0, 1, 2]);
    expect(field[12]).toBe(2);
    expect(field[14]).toBeCloseTo(Math.hypot(2, 2));
  });

  it('reads every fourth byte of RGBA data', () => {
    const rgba = [0, 0, 0, 0, 9, 9, 9, 200, 0, 0, 0, 0];
    expect([...alphaDistanceField(rgba.slice(3), 3, 1, 4)]).toEqual([1, 0, 1]);
  });

  it('smooths the outline edge over one pixel', () => {
    expect([outlineCoverage(0, 2), outlineCoverage(2.5, 2), outlineCoverage(2.25, 2), outlineCoverage(3, 2)]).toEqual([1, 0, 0.25, 0]);
  });

  it('takes a padding away again', () => {
    expect(removePadding(compensatePadding({ transform: { scale: 80 } }, 1.25), 1.25)).toEqual({ transform: { scale: 80 } });
    expect(removePadding(compensatePadding({ crop: { left: 10 } }, 1.25), 1.25)).toEqual({ crop: { left: 10 } });
    expect(removePadding(compensatePadding({ keyframes: { cropTop: [{ t: 1, v: 30 }] } }, 1.25), 1.25)).toEqual({ keyframes: { cropTop: [{ t: 1, v: 30 }] } });
  });
});
