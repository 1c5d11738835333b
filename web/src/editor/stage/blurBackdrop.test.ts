import { describe, expect, it } from 'vitest';
import { backdropGeometry, coverRegion } from './blurBackdrop';

describe('the blurred background', () => {
  it('reaches three blur widths past a 1920 x 1080 frame and is drawn at a quarter of that', () => {
    const g = backdropGeometry(1920, 1080);
    expect(g.sigma).toBeCloseTo(43.2, 9);
    expect(g.extend).toBeCloseTo(129.6, 9);
    expect(g.width).toBeCloseTo(2179.2, 9);
    expect(g.height).toBeCloseTo(1339.2, 9);
    expect([g.drawWidth, g.drawHeight]).toEqual([545, 335]);
  });

  it('keeps at least one pixel of a frame with no size', () => {
    expect(backdropGeometry(0, 0)).toMatchObject({ sigma: 0, drawWidth: 1, drawHeight: 1 });
  });

  it.each<[string, { left: number; top: number; right: number; bottom: number }, ReturnType<typeof coverRegion>]>([
    // A portrait picture covers a landscape canvas: full width, cut top and bottom.
    ['a portrait picture fills the width', { left: 0, top: 0, right: 0, bottom: 0 }, { sx: 0, sy: 0, sw: 180, sh: 320, dx: 0, dy: -97.2222, dw: 160, dh: 284.4444 }],
    ['only the picture inside its crop is taken', { left: 50, top: 25, right: 0, bottom: 25 }, { sx: 90, sy: 80, sw: 90, sh: 160, dx: 0, dy: -97.2222, dw: 160, dh: 284.4444 }],
  ])('%s', (_name, crop, expected) => {
    const region = coverRegion({ width: 180, height: 320 }, crop, { width: 160, height: 90 });
    for (const [name, value] of Object.entries(expected)) expect(region[name as keyof typeof region]).toBeCloseTo(value, 3);
  });
});
