import { describe, expect, it } from 'vitest';
import { EFFECT_SOURCE_ID, type LiftedClip } from '../../project/model/clips';
import type { Blur } from '../../project/model/effectMoves';
import { blurLayerBox, blurPieces, blurRadiusPx, blurStateAt, cornerRadiusPx, mosaicCell, mosaicPixels, safeIdPart, type BlurState } from './blurLook';

const clip = (id: string, extra: Partial<LiftedClip>) =>
  ({ id, sourceId: EFFECT_SOURCE_ID, in: 0, out: 2, connectStartSec: 1, videoTrack: 1, effect: 'blur', ...extra }) as LiftedClip;
const blur = (extra: Partial<Blur>): Blur => ({ strength: 50, shape: 'rect', x: 50, y: 50, w: 30, h: 40, ...extra });

describe('the blur clips of an edit', () => {
  it('keeps the clips that blur anything, by start and then track, with the track of 0 read as 1', () => {
    const lifted = [
      clip('late', { connectStartSec: 3, blur: blur({}) }),
      clip('high', { videoTrack: 3, blur: blur({}) }),
      clip('zero', { videoTrack: 0 }),
      clip('none', { blur: blur({ strength: 0 }) }),
      clip('keyed', { blur: blur({ strength: 0 }), keyframes: { blur: [{ t: 0, v: 0 }, { t: 1, v: 30 }] } as LiftedClip['keyframes'] }),
      clip('off', { videoEnabled: false }),
      clip('empty', { out: 0 }),
      clip('spot', { effect: 'spotlight' }),
    ];
    expect(blurPieces(lifted).map((p) => [p.clipId, p.track, p.timelineIn])).toEqual([
      ['zero', 1, 1],
      ['keyed', 1, 1],
      ['high', 3, 1],
      ['late', 1, 3],
    ]);
  });

  it('reads keyframed values at the source time and nothing outside its span', () => {
    const [piece] = blurPieces([
      clip('k', { in: 1, out: 3, blur: blur({ rounding: 20 }), keyframes: { blurX: [{ t: 1, v: 20 }, { t: 3, v: 60 }] } as LiftedClip['keyframes'] }),
    ]);
    // Half a second into the clip is source time 1.5: a quarter of the way from 20 to 60, eased or not it lies between them.
    const state = blurStateAt(piece, 1.5)!;
    expect(state.x).toBeGreaterThan(20);
    expect(state.x).toBeLessThan(60);
    expect(blurStateAt(piece, 1)).toMatchObject({ x: 20, y: 50, w: 30, h: 40, strength: 50, shape: 'rect', rounding: 20 });
    expect(blurStateAt(piece, 2.999)!.x).toBeCloseTo(60, 1);
    expect(blurStateAt(piece, 0.99)).toBeNull();
    expect(blurStateAt(piece, 3)).toBeNull();
  });
});

describe('the numbers the preview shares with the export', () => {
  it.each<[string, number, number, number, number, number]>([
    ['strength 50 on 1920 x 1080', 50, 1920, 1080, 27, 43],
    ['strength over 100 counts as 100', 150, 1920, 1080, 54, 86],
    ['a portrait frame counts its width', 100, 1080, 1920, 54, 86],
    ['no strength', 0, 1920, 1080, 0, 2],
    ['a tiny strength keeps a two-pixel cell', 1, 320, 180, 0.09, 2],
    ['not a number', Number.NaN, 1920, 1080, 0, 2],
  ])('%s', (_name, strength, width, height, radius, cell) => {
    expect(blurRadiusPx(strength, width, height)).toBeCloseTo(radius, 6);
    expect(mosaicCell(strength, width, height)).toBe(cell);
  });

  it('rounds corners by the shorter side of the box, the rounding clamped to 0..100', () => {
    expect(cornerRadiusPx(50, 400, 200)).toBe(50);
    expect(cornerRadiusPx(150, 400, 200)).toBe(100);
    expect(cornerRadiusPx(-5, 400, 200)).toBe(0);
  });
});

describe('the box a region is shown in', () => {
  const state = (extra: Partial<BlurState>): BlurState => ({ shape: 'rect', strength: 50, x: 50, y: 50, w: 30, h: 40, ...extra });
  it.each<[string, Partial<BlurState>, ReturnType<typeof blurLayerBox>]>([
    ['the whole frame', { shape: 'frame' }, { left: 0, top: 0, width: 100, height: 100, radius: 27, cell: 43 }],
    ['a rectangle around its centre', {}, { left: 35, top: 30, width: 30, height: 40, radius: 27, cell: 43 }],
    ['a rectangle half outside is cut at the frame', { x: 95 }, { left: 80, top: 30, width: 20, height: 40, radius: 27, cell: 43 }],
    ['a rectangle wholly outside draws nothing', { x: 130 }, null],
    ['an ellipse keeps its whole box', { shape: 'ellipse', x: 95 }, { left: 80, top: 30, width: 30, height: 40, borderRadius: '50%', radius: 27, cell: 43 }],
    // The box is 576 x 432 pixels: half its shorter side times 50 %.
    ['a rounded rectangle keeps its box with pixel corners', { rounding: 50 }, { left: 35, top: 30, width: 30, height: 40, borderRadius: '108px', radius: 27, cell: 43 }],
    ['no strength draws nothing', { strength: 0 }, null],
  ])('%s', (_name, extra, box) => {
    expect(blurLayerBox(state(extra), 1920, 1080)).toEqual(box);
  });
});

describe('the mosaic', () => {
  it('gives every pixel its cell centre, cells counted from the corner and the last cell cut at the edge', () => {
    // One row of 7 pixels with values 0..6, cells of 3: centres 1, 4 and (cut) 6.
    const row = new Uint8ClampedArray(Array.from({ length: 7 }, (_, i) => [i, 10 * i, 0, 255]).flat());
    const out = mosaicPixels(row, 7, 1, 3);
    expect([...out].filter((_, i) => i % 4 === 0)).toEqual([1, 1, 1, 4, 4, 4, 6]);
    expect([...out].filter((_, i) => i % 4 === 1)).toEqual([10, 10, 10, 40, 40, 40, 60]);
  });

  it('samples rows the same way', () => {
    const column = new Uint8ClampedArray(Array.from({ length: 4 }, (_, i) => [i, 0, 0, 255]).flat());
    expect([...mosaicPixels(column, 1, 4, 2)].filter((_, i) => i % 4 === 0)).toEqual([1, 1, 3, 3]);
  });
});

it('keeps only letters, digits, "_" and "-" of a clip id in an element id', () => {
  expect(safeIdPart('c1 x/é-_')).toBe('c1_x__-_');
});
