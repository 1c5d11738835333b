// The colour model of looks against values worked out by hand, and the export's filters for it
// running in the real ffmpeg on known RGB pixels, read back beside the same hand-worked values.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { ColorCorrection } from '../../project/model/clipLook';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { colorCorrectionFilter, colorCorrectionMatrix, colorMatrixFilter, keyframedColorFilter, type ColorValues } from './colorLook';

type Rgb = [number, number, number];

describe('the colour matrix', () => {
  it('is the identity for no correction', () => {
    expect(colorCorrectionMatrix(undefined)).toEqual([1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0]);
  });

  it('scales about the middle for contrast and mixes luma in for saturation', () => {
    // Contrast 50: gain 1.5 on every channel, offset 0.5 × (1 - 1.5).
    expect(colorCorrectionMatrix({ contrast: 50 })).toEqual([1.5, 0, 0, 0, -0.25, 0, 1.5, 0, 0, -0.25, 0, 0, 1.5, 0, -0.25, 0, 0, 0, 1, 0]);
    // No saturation: every channel is the BT.709 luma.
    const grey = [0.2126, 0.7152, 0.0722, 0, 0];
    expect(colorCorrectionMatrix({ saturation: -100 })).toEqual([...grey, ...grey, ...grey, 0, 0, 0, 1, 0]);
  });

  it('turns temperature into a Cr rise and a Cb fall through the BT.709 matrix', () => {
    // Temperature 50: Cr + 0.04 and Cb - 0.04, so R rises by 1.5748 × 0.04, B falls by 1.8556 × 0.04
    // and G moves so that the luma stays: -(0.0722 × 1.8556 × -0.04 + 0.2126 × 1.5748 × 0.04) / 0.7152.
    const m = colorCorrectionMatrix({ temperature: 50 });
    expect([m[4], m[9], m[14]]).toEqual([0.06299, -0.01123, -0.07422]);
    expect(m.filter((_, i) => i % 5 !== 4)).toEqual([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
  });
});

describe('the export filter for a matrix', () => {
  it('is nothing for a neutral correction', () => {
    expect(colorCorrectionFilter({}, { alpha: false })).toBeUndefined();
    expect(colorCorrectionFilter({ brightness: 0.01 }, { alpha: false })).toBeUndefined();
  });

  it('maps each row onto 0..1 before stretching it back, so no weight leaves the mixer range', () => {
    // Contrast 50 reaches -0.25..1.25 on every row: weights 1.5 / 1.5, constant (-0.25 + 0.25) / 1.5.
    const filter = colorMatrixFilter(colorCorrectionMatrix({ contrast: 50 }), { alpha: false, enable: 'lt(t,1)' });
    expect(filter).toContain("colorchannelmixer=rr=1:rg=0:rb=0:ra=0:gr=0:gg=1:gb=0:ga=0:br=0:bg=0:bb=1:ba=0:enable='lt(t,1)'");
    expect(filter).toContain("lutrgb=r='clip(val*1.5+maxval*-0.25,0,maxval)'");
    // Red tripled less 1 reaches -1..2: weight 3 / 3, constant (-1 + 1) / 3. Blue plus red less 0.5
    // reaches -0.5..1.5: weights 1 / 2, constant (-0.5 + 0.5) / 2. Each is stretched back by its reach.
    const handmade = colorMatrixFilter([3, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, 1, 0, -0.5, 0, 0, 0, 1, 0], { alpha: false });
    expect(handmade).toContain('colorchannelmixer=rr=1:rg=0:rb=0:ra=0:gr=0:gg=1:gb=0:ga=0:br=0.5:bg=0:bb=0.5:ba=0,');
    expect(handmade).toContain("lutrgb=r='clip(val*3+maxval*-1,0,maxval)':g='clip(val*1+maxval*0,0,maxval)':b='clip(val*2+maxval*-0.5,0,maxval)'");
    // A negative weight lowers the reach's floor, which the constant lifts back: 1 - red reaches 0..1.
    expect(colorMatrixFilter([-1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0], { alpha: false })).toContain('colorchannelmixer=rr=-1:rg=0:rb=0:ra=1:');
    expect(filter).not.toContain('premultiply');
    expect(colorMatrixFilter(colorCorrectionMatrix({ contrast: 50 }), { alpha: true })).toMatch(/premultiply=inplace=1,colorchannelmixer=[^,]+,unpremultiply=inplace=1,lutrgb=.*format=yuva444p$/);
  });

  const folder = mkdtempSync(path.join(tmpdir(), 'lq-colour-look-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  const BLOCK = 16;

  /**
   * The filter run on RGBA pixels, each drawn as a 16 x 16 block ("geq" misreads pictures only a
   * pixel or two across); the pixels it gives, read as BT.709, for each of `frames` frames at 10 fps.
   */
  async function throughFfmpeg(filter: string, pixels: readonly number[][], frames = 1): Promise<number[][][]> {
    const input = path.join(folder, `in-${pixels.length}-${Math.random().toString(36).slice(2)}.rgba`);
    const row = pixels.flatMap((p) => Array.from({ length: BLOCK }, () => p).flat());
    writeFileSync(input, Buffer.from(Array.from({ length: BLOCK }, () => row).flat()));
    const run = await runProgram('ffmpeg', [
      '-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-s', `${BLOCK * pixels.length}x${BLOCK}`, '-r', '10', '-stream_loop', String(frames - 1), '-i', input,
      '-vf', `${filter},scale=in_color_matrix=bt709:flags=accurate_rnd,format=gbrap,format=rgba`, '-f', 'rawvideo', '-',
    ]);
    expect(run.code, run.stderr).toBe(0);
    const frameBytes = BLOCK * BLOCK * pixels.length * 4;
    return Array.from({ length: frames }, (_, f) => pixels.map((_, i) => [...run.stdout.subarray(f * frameBytes + i * BLOCK * 4, f * frameBytes + i * BLOCK * 4 + 4)]));
  }

  // Each expected colour is worked out by hand from the look's gains: c' = cg × c + (g - cg) × Y + offset
  // (+ the temperature shift), clipped to 0..255 once, Y the BT.709 luma of the input.
  it.each<[string, ColorCorrection, Rgb, Rgb]>([
    // g = 1.5, offset -63.75: 64 → 32.25, 128 → 128.25, white → 318.75 clipped.
    ['contrast 50 on a dark grey', { contrast: 50 }, [64, 64, 64], [32, 32, 32]],
    ['contrast 50 on white, clipped', { contrast: 50 }, [255, 255, 255], [255, 255, 255]],
    // Saturation -100: the luma 0.2126 × 255 = 54.2 on every channel.
    ['no saturation on red', { saturation: -100 }, [255, 0, 0], [54, 54, 54]],
    // Brightness 100 and saturation 50: g = 2, cg = 3 (weights above the mixer's ±2);
    // Y = 91.404 for (100, 90, 80), so 3c - Y.
    ['weights beyond 2', { brightness: 100, saturation: 50 }, [100, 90, 80], [209, 179, 149]],
    // The look on yellow: g = 1.583406, cg = 0.633362, offset -0.1, Cb -0.0096, Cr +0.0096;
    // Y = 0.9278, so R and G pass 1 and B = 0.95004 × 0.9278 - 0.1 - 1.8556 × 0.0096 = 0.76364.
    ['the warm washed-out look on yellow', { brightness: 40, contrast: 20, saturation: -60, temperature: 30 }, [255, 255, 0], [255, 255, 195]],
  ])('%s, still and as values over time', async (_name, look, input, expected) => {
    const values = Object.fromEntries(['brightness', 'contrast', 'saturation', 'temperature', 'tint'].map((k) => [k, String(look[k as keyof ColorCorrection] ?? 0)])) as ColorValues;
    for (const filter of [colorCorrectionFilter(look, { alpha: false })!, keyframedColorFilter(values, { alpha: false })]) {
      const [[out]] = await throughFfmpeg(filter, [[...input, 255]]);
      out.slice(0, 3).forEach((v, i) => expect(Math.abs(v - expected[i]), `channel ${i}: ${out.join(',')} from ${filter}`).toBeLessThanOrEqual(2));
    }
  }, REAL_RUN_LIMIT_MS);

  it('follows a value over time, and turns what alpha marks as no picture black when flattening', async () => {
    const values: ColorValues = { brightness: 'if(lt(T,0.1),0,100)', contrast: '0', saturation: '0', temperature: '0', tint: '0' };
    for (const filter of [keyframedColorFilter(values, { alpha: true, flatten: true }), colorMatrixFilter(colorCorrectionMatrix({ brightness: 100 }), { alpha: true, flatten: true })]) {
      const frames = await throughFfmpeg(filter, [[64, 64, 64, 255], [64, 64, 64, 0]], 3);
      // Brightness 100 doubles 64 (the still filter at once, the changing one from 0.1 s); the
      // unmarked pixel is black and opaque either way.
      const wanted = filter.includes('geq') ? [64, 128, 128] : [128, 128, 128];
      frames.forEach(([picture, bar], n) => {
        expect(Math.abs(picture[0] - wanted[n]), `frame ${n}: ${picture.join(',')}`).toBeLessThanOrEqual(1);
        expect(bar, `frame ${n}`).toEqual([0, 0, 0, 255]);
      });
    }
  }, REAL_RUN_LIMIT_MS);

  it('gives a half-transparent pixel the whole offset and keeps its alpha', async () => {
    const filter = colorCorrectionFilter({ contrast: 50 }, { alpha: true })!;
    const [[half, opaque]] = await throughFfmpeg(filter, [[64, 64, 64, 128], [64, 64, 64, 255]]);
    expect(Math.abs(half[3] - 128)).toBeLessThanOrEqual(1);
    expect(opaque[3]).toBe(255);
    // 32.25 at any alpha; an offset scaled by alpha would give 64 × 1.5 - 0.25 × 128 = 64.
    for (const pixel of [half, opaque]) pixel.slice(0, 3).forEach((v) => expect(Math.abs(v - 32)).toBeLessThanOrEqual(2));
  }, REAL_RUN_LIMIT_MS);
});
