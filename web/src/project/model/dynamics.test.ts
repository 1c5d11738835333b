// The dynamics' encoder form computes in ffmpeg what the preview's processor computes sample by
// sample: one test signal goes through both and the results must agree.

import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
import { clipAudioChain } from '../../editor/render/clipFilters';
import { DynamicsProcessor, dynamicsFilter, dynamicsOf, kneeReduction } from './dynamics';

let dir: string;
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'lq-dynamics-'));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// Loud speech-like bursts, a quiet stretch and a hiss floor, with the sides at different levels.
const SIGNAL =
  "aevalsrc=exprs='(0.9*lt(t,0.3)+0.05*between(t,0.3,0.6)+0.004)*sin(2*PI*440*t)|(0.6*lt(t,0.3)+0.02*between(t,0.3,0.6)+0.002)*sin(2*PI*330*t)':s=48000:d=0.8";

/** The signal before and after `filter`, as interleaved stereo samples. */
async function throughFfmpeg(filter: string): Promise<{ input: Float32Array; output: Float32Array }> {
  const input = join(dir, 'in.raw');
  const output = join(dir, 'out.raw');
  const run = await runProgram('ffmpeg', [
    '-v', 'error', '-y', '-filter_complex', `${SIGNAL},aformat=sample_fmts=flt:channel_layouts=stereo,asplit[a][b];[b]${filter}[c]`,
    '-map', '[a]', '-f', 'f32le', '-c:a', 'pcm_f32le', input, '-map', '[c]', '-f', 'f32le', '-c:a', 'pcm_f32le', output,
  ]);
  expect(run.code, run.stderr).toBe(0);
  const read = (path: string) => {
    const bytes = readFileSync(path);
    return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  };
  return { input: read(input), output: read(output) };
}

function throughProcessor(settings: Record<string, unknown>, input: Float32Array): Float32Array {
  const processor = new DynamicsProcessor(dynamicsOf(settings));
  const left = new Float32Array(input.length / 2);
  const right = new Float32Array(input.length / 2);
  for (let i = 0; i < left.length; i += 1) {
    left[i] = input[2 * i]!;
    right[i] = input[2 * i + 1]!;
  }
  processor.process([left, right]);
  const out = new Float32Array(input.length);
  for (let i = 0; i < left.length; i += 1) {
    out[2 * i] = left[i]!;
    out[2 * i + 1] = right[i]!;
  }
  return out;
}

const peak = (samples: Float32Array, from: number, to: number) => {
  let max = 0;
  for (let i = Math.round(from * 48000) * 2; i < Math.round(to * 48000) * 2; i += 1) max = Math.max(max, Math.abs(samples[i]!));
  return max;
};

describe('dynamics', () => {
  it('has a soft knee 6 dB wide around the threshold', () => {
    expect(kneeReduction(-3, 4)).toBe(0);
    expect(kneeReduction(0, 4)).toBeCloseTo(0.75 * 9 / 12, 12);
    expect(kneeReduction(3, 4)).toBeCloseTo(2.25, 12);
    expect(kneeReduction(12, 4)).toBeCloseTo(9, 12);
    expect(kneeReduction(12, 1)).toBe(0);
  });

  it('is no filter while every part is off, and sound at 48 kHz stereo before it when on', () => {
    expect(dynamicsFilter({ audioSettings: { compressorRatio: 8 } }, 0, 1)).toBe('');
    expect(clipAudioChain({ audioSettings: { compressorRatio: 8 } }, 0, 1, [])).toBe('');
    const mono = clipAudioChain({ audioSettings: { limiter: true }, sourceAudioChannels: 1, volume: 50 }, 0, 1, [{ type: 'out', st: 0.5, d: 0.2 }]);
    expect(mono.startsWith('pan=stereo|c0=c0|c1=c0,aresample=48000,')).toBe(true);
    // The level goes in before the dynamics, the fades after them.
    expect(mono.indexOf('volume=')).toBeLessThan(mono.indexOf('aeval='));
    expect(mono.indexOf('afade=')).toBeGreaterThan(mono.lastIndexOf('aformat=channel_layouts=stereo'));
  });

  it.each([
    { what: 'compressor with makeup', settings: { compressor: true, compressorThreshold: -30, compressorRatio: 6, compressorMakeup: 4 } },
    { what: 'noise reduction', settings: { noiseReduction: true, noiseThreshold: -30 } },
    { what: 'limiter', settings: { limiter: true, limiterCeiling: -6 } },
    { what: 'all three', settings: { compressor: true, noiseReduction: true, limiter: true, limiterCeiling: -3 } },
  ])('$what sounds the same in ffmpeg as in the preview processor', async ({ settings }) => {
    const { input, output } = await throughFfmpeg(dynamicsFilter({ audioSettings: settings }, 0, 1));
    expect(output.length).toBe(input.length);
    const expected = throughProcessor(settings, input);
    let worst = 0;
    let change = 0;
    for (let i = 0; i < output.length; i += 1) {
      worst = Math.max(worst, Math.abs(output[i]! - expected[i]!));
      change = Math.max(change, Math.abs(output[i]! - input[i]!));
    }
    expect(worst).toBeLessThan(1e-4);
    // And it does something: the result is not the input.
    expect(change).toBeGreaterThan(0.01);
  }, REAL_RUN_LIMIT_MS);

  it('follows a keyframed limiter ceiling over the clip time', async () => {
    // Clip time 2 + t: the ceiling falls from -3 dB to -12 dB between clip seconds 2 and 2.2.
    const clip = { audioSettings: { limiter: true }, keyframes: { limiterCeiling: [{ t: 2, v: -3 }, { t: 2.2, v: -12 }] } };
    const { output } = await throughFfmpeg(dynamicsFilter(clip, 2, 1));
    expect(peak(output, 0, 0.05)).toBeLessThan(10 ** (-3 / 20) + 1e-3);
    expect(peak(output, 0, 0.05)).toBeGreaterThan(10 ** (-3 / 20) - 0.05);
    expect(peak(output, 0.22, 0.3)).toBeLessThan(10 ** (-12 / 20) + 1e-3);
    expect(peak(output, 0.22, 0.3)).toBeGreaterThan(10 ** (-12 / 20) - 0.05);
  }, REAL_RUN_LIMIT_MS);
});
