// The automatic green screen estimate on frames ffmpeg draws: a person-sized box in front of a
// coloured backdrop, read back as RGBA.

import { describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { chooseEstimate, clusterColors, estimateChromaKey, type SampledFrame } from './chromaEstimate';

const W = 160;
const H = 90;

/** One frame of the backdrop colour with a skin-toned box in its middle. */
async function frame(backdrop: string): Promise<SampledFrame> {
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `color=c=${backdrop}:s=${W}x${H}:d=1,drawbox=x=60:y=20:w=40:h=70:color=0xd2a07c:t=fill`,
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-',
  ]);
  expect(run.code).toBe(0);
  return { width: W, height: H, sourceWidth: W, sourceHeight: H, data: new Uint8Array(run.stdout) };
}

describe('green screen estimate', () => {
  it('"auto" on a blue backdrop picks blue and keys its colour', async () => {
    const frames = await Promise.all(Array.from({ length: 5 }, () => frame('0x1030d0')));
    const estimate = chooseEstimate(frames, 'auto');
    expect(estimate.status).toBe('estimated');
    expect(estimate.settings).toMatchObject({ target: 'blue', model: 'chroma', enabled: true });
    // lavfi draws the colour through YUV, so it comes back within a step or two.
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(estimate.settings.color.slice(i, i + 2), 16));
    expect([Math.abs(r - 0x10), Math.abs(g - 0x30), Math.abs(b - 0xd0)].every((d) => d <= 4)).toBe(true);
    expect(estimate.supportedQuadrants).toBe(4);
    expect(estimate.settings.range).toBeGreaterThanOrEqual(1);
    expect(estimate.settings.range).toBeLessThanOrEqual(14);
    expect(estimate.settings.spill).toBeGreaterThanOrEqual(4);
    expect(estimate.confidence).toBeGreaterThan(0.8);
  }, REAL_RUN_LIMIT_MS);

  it('with only 2 of 5 frames showing green it falls back to the green preset', async () => {
    const green = await frame('0x20c040');
    const grey = await frame('gray');
    const estimate = chooseEstimate([green, grey, green, grey, grey], 'green');
    expect(estimate).toMatchObject({ status: 'fallback', reason: 'insufficient-background-samples', sampledFrames: 5 });
    expect(estimate.settings).toMatchObject({ target: 'green', color: '#00ff00', range: 3, softness: 2, spill: 10 });
    // Three of five are enough.
    expect(chooseEstimate([green, grey, green, green, grey], 'green').status).toBe('estimated');
  }, REAL_RUN_LIMIT_MS);

  it('a sampling failure gives the target preset with its message, and a cancel rejects', async () => {
    const failed = await estimateChromaKey('blue', { sample: () => Promise.reject(new Error('Timed out while reading a preview frame.')) });
    expect(failed).toMatchObject({ status: 'fallback', reason: 'sampling-failed', detail: 'Timed out while reading a preview frame.', settings: { target: 'blue', color: '#0000ff' } });
    const controller = new AbortController();
    controller.abort();
    await expect(estimateChromaKey('auto', { signal: controller.signal, sample: async () => [] })).rejects.toMatchObject({ name: 'AbortError', message: 'Chroma key estimation was canceled.' });
    expect(await estimateChromaKey('custom', { customColor: '#ff00aa', sample: async () => [] })).toMatchObject({
      status: 'manual', reason: 'custom-target', settings: { target: 'custom', color: '#ff00aa', spill: 0 },
    });
  });

  it('clusters two backdrop shades into two key colours and one shade into one', () => {
    const shades = [...Array(300).fill([0, 0.8, 0.2]), ...Array(300).fill([0.1, 0.5, 0.1])] as [number, number, number][];
    expect(clusterColors(shades, 4).sort()).toEqual(['#00cc33', '#1a801a']);
    expect(clusterColors(Array(50).fill([0, 1, 0]), 4)).toEqual(['#00ff00']);
  });
});
