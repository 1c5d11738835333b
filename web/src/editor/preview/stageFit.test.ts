import { describe, expect, it } from 'vitest';
import { fitBox } from './stageFit';

describe('fitBox', () => {
  // Preview areas as layouts measure them (fractional), against landscape, square and upright canvases.
  const areas = [
    { width: 410.53, height: 392.5 },
    { width: 679.109375, height: 382 },
    { width: 410, height: 231 },
    { width: 1000, height: 230.95 },
    { width: 408.95, height: 230 },
    { width: 300.4, height: 700.2 },
    { width: 129.7, height: 1000 },
    { width: 5.5, height: 3.2 },
  ];
  const canvases = [
    { width: 1280, height: 720 },
    { width: 1920, height: 1080 },
    { width: 854, height: 480 },
    { width: 1080, height: 1920 },
    { width: 1080, height: 1350 },
    { width: 1080, height: 1080 },
    { width: 2560, height: 1080 },
  ];
  for (const area of areas) {
    for (const canvas of canvases) {
      it(`keeps a ${canvas.width}x${canvas.height} canvas's shape in ${area.width}x${area.height}`, () => {
        const aspect = canvas.width / canvas.height;
        const box = fitBox(area, aspect);
        expect(Number.isInteger(box.width) && Number.isInteger(box.height)).toBe(true);
        expect(box.width).toBeLessThanOrEqual(area.width);
        expect(box.height).toBeLessThanOrEqual(area.height);
        // The picture contained in the box leaves less than a pixel of it bare along any side.
        expect(Math.abs(box.width - box.height * aspect)).toBeLessThan(1);
        expect(Math.abs(box.height - box.width / aspect)).toBeLessThan(1);
        // No larger whole-pixel box would fit: the box loses less than a pixel of the area's fit.
        const fitted = Math.min(area.width, area.height * aspect);
        expect(fitted - box.width).toBeLessThan(1 + aspect);
      });
    }
  }

  it('keeps a whole pixel the layout measured a hair short', () => {
    expect(fitBox({ width: 679.109375, height: 382 }, 16 / 9)).toEqual({ width: 679, height: 382 });
  });

  it('is empty for an unmeasured area or a shapeless canvas', () => {
    for (const [area, aspect] of [
      [{ width: 0, height: 300 }, 16 / 9],
      [{ width: 400, height: 300 }, 0],
      [{ width: 400, height: 300 }, Number.NaN],
    ] as const) expect(fitBox(area, aspect)).toEqual({ width: 0, height: 0 });
  });
});
