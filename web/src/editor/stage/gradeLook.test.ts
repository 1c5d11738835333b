import { describe, expect, it } from 'vitest';
import { colorCorrectionMatrix } from '../render/colorLook';
import { DEFAULT_COLOR_GRADE, EFFECT_SOURCE_ID, type LiftedClip } from '../../project/model/clips';
import { colorGradePieces, gradeMatrix, vignetteAlpha, vignettePixels } from './gradeLook';

const clip = (id: string, extra: Partial<LiftedClip>) =>
  ({ id, sourceId: EFFECT_SOURCE_ID, in: 0, out: 2, connectStartSec: 1, videoTrack: 1, effect: 'colorGrade', ...extra }) as LiftedClip;

describe('the colour-grade clips of an edit', () => {
  it('keeps the grades that change anything, by start and then track', () => {
    const lifted = [
      clip('late', { connectStartSec: 4, colorGrade: { ...DEFAULT_COLOR_GRADE, vignette: 40 } }),
      clip('high', { videoTrack: 2, colorGrade: { ...DEFAULT_COLOR_GRADE, saturation: 0 } }),
      clip('neutral', { colorGrade: DEFAULT_COLOR_GRADE }),
      clip('missing', {}),
      clip('off', { videoEnabled: false, colorGrade: { ...DEFAULT_COLOR_GRADE, tint: 10 } }),
      clip('low', { colorGrade: { ...DEFAULT_COLOR_GRADE, brightness: 20 } }),
    ];
    expect(colorGradePieces(lifted).map((p) => [p.clipId, p.track, p.timelineIn])).toEqual([
      ['low', 1, 1],
      ['high', 2, 1],
      ['late', 1, 4],
    ]);
  });
});

describe('the grade matrix', () => {
  // A grey of 128 through the matrix: the rows' weights on it plus their offsets.
  const apply = (matrix: number[], rgb: [number, number, number]) =>
    [0, 1, 2].map((row) => 255 * (matrix.slice(row * 5, row * 5 + 3).reduce((sum, w, i) => sum + (w * rgb[i]) / 255, 0) + matrix[row * 5 + 4]));

  it('counts saturation from 100, as the clip colour model does from 0', () => {
    expect(gradeMatrix({ ...DEFAULT_COLOR_GRADE, saturation: 0 })).toEqual(colorCorrectionMatrix({ saturation: -100 }));
    expect(gradeMatrix({ ...DEFAULT_COLOR_GRADE, saturation: 150, contrast: 20 })).toEqual(colorCorrectionMatrix({ saturation: 50, contrast: 20 }));
  });

  it.each<[string, Partial<typeof DEFAULT_COLOR_GRADE>, [number, number, number], [number, number, number]]>([
    ['no saturation turns red into its luma', { saturation: 0 }, [255, 0, 0], [54.2, 54.2, 54.2]],
    ['brightness +100 doubles a grey', { brightness: 100 }, [64, 64, 64], [128, 128, 128]],
    ['contrast +100 pushes a grey away from the middle', { contrast: 100 }, [96, 96, 96], [64.5, 64.5, 64.5]],
  ])('%s', (_name, grade, rgb, expected) => {
    const out = apply(gradeMatrix({ ...DEFAULT_COLOR_GRADE, ...grade })!, rgb);
    out.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 0));
  });

  it('leaves a vignette-only grade without a matrix', () => {
    expect(gradeMatrix({ ...DEFAULT_COLOR_GRADE, vignette: 40 })).toBeNull();
  });
});

describe('the vignette', () => {
  it('darkens the corners to its amount and leaves the middle within 0.35 of the half-diagonal clear', () => {
    const W = 200;
    const H = 100;
    expect(vignetteAlpha(40, W, H, 0, 0)).toBe(Math.round(255 * 0.4 * ((Math.hypot(99.5 / 100, 49.5 / 50) / Math.SQRT2 - 0.35) / 0.65) ** 2));
    expect(vignetteAlpha(40, W, H, 0, 0)).toBeGreaterThan(95);
    expect(vignetteAlpha(40, W, H, 100, 50)).toBe(0);
    // 0.3 of the half-diagonal along the width: still clear.
    expect(vignetteAlpha(40, W, H, 100 + 30 * Math.SQRT2 - 0.5, 50)).toBe(0);
    expect(vignetteAlpha(250, W, H, 0, 0)).toBe(vignetteAlpha(100, W, H, 0, 0));
  });

  it('writes black pixels with the darkening as alpha', () => {
    const pixels = vignettePixels(100, 20, 10);
    expect([...pixels.subarray(0, 4)]).toEqual([0, 0, 0, vignetteAlpha(100, 20, 10, 0, 0)]);
    const middle = (5 * 20 + 10) * 4;
    expect([...pixels.subarray(middle, middle + 4)]).toEqual([0, 0, 0, 0]);
  });
});
