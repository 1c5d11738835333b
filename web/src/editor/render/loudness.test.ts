// Loudness of real sound: ffmpeg makes tones at known levels, and the measuring pass runs through
// the pages' ffmpeg runner; the gain rule and the report parser are checked on their edge cases.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../../media/testing/nodeCore';
import { REAL_RUN_LIMIT_MS } from '../../testing/programs';
import {
  clipLoudnessArgs,
  loudnormApplyFilter,
  measureClipLoudness,
  normalizeGain,
  NO_AUDIBLE_AUDIO,
  NO_AUDIBLE_CLIP_AUDIO,
  NO_MEASURABLE_RANGE,
  parseLoudnessShort,
  parseLoudnormMeasurement,
  TOO_QUIET_FOR_LOUDNESS,
} from './loudness';

let node: NodeCore;
let folder = '';
const runner = () => new SidecarFfmpegRunner({ lowerPriority: async () => undefined });

beforeAll(async () => {
  node = installNodeCore();
  folder = join(node.root, 'media');
  mkdirSync(folder);
  const tone = (file: string, expr: string, seconds: number) =>
    runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `aevalsrc='${expr}':s=48000:d=${seconds}`, join(folder, file)]);
  // A quiet 1 kHz tone (about -30 LUFS) after a short low burst that peaks at -2 dBTP.
  await tone('quiet.wav', 'if(lt(t,0.1),0.794*sin(2*PI*100*t),0.0316*sin(2*PI*1000*t))', 6);
  await tone('silence.wav', '0', 3);
}, REAL_RUN_LIMIT_MS);

afterAll(() => node.dispose());

describe('measuring clips with ffmpeg', () => {
  it(
    'brings a -30 LUFS clip peaking at -2 dBTP up by +1.0 dB at a -16 target, limited by the peak',
    async () => {
      const measured = await measureClipLoudness(runner(), { in: 0, out: 6 }, join(folder, 'quiet.wav'), new AbortController().signal);
      expect(measured.integrated).toBeGreaterThan(-31.5);
      expect(measured.integrated).toBeLessThan(-29);
      expect(measured.truePeak).toBeCloseTo(-2, 0);
      const result = normalizeGain(measured, 'loudness', -16);
      expect(result.gainDb.toFixed(1)).toBe((-1 - measured.truePeak).toFixed(1));
      expect(Math.abs(result.gainDb - 1)).toBeLessThan(0.15);
      expect(result.limited).toBe(true);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'finds no audible audio in silence, in the measurement and in the gain rule',
    async () => {
      const output = await runner().run(clipLoudnessArgs({ in: 0, out: 3 }, join(folder, 'silence.wav')), {});
      expect(parseLoudnessShort(output)).toBeUndefined();
      await expect(measureClipLoudness(runner(), { in: 0, out: 3 }, join(folder, 'silence.wav'), new AbortController().signal)).rejects.toThrow(
        NO_AUDIBLE_CLIP_AUDIO,
      );
      expect(() => normalizeGain({ integrated: -Infinity, truePeak: -Infinity }, 'peak', -1)).toThrow(NO_AUDIBLE_AUDIO);
    },
    REAL_RUN_LIMIT_MS,
  );

  it('refuses a clip range that cannot be measured, before anything runs', async () => {
    const aborted = new AbortController();
    aborted.abort();
    await expect(measureClipLoudness(runner(), { in: 0, out: 2 }, join(folder, 'quiet.wav'), aborted.signal)).rejects.toThrow('ffmpeg was cancelled');
    for (const clip of [{ in: 2, out: 2 }, { in: -1, out: 2 }, { in: 0, out: Number.NaN }]) {
      expect(() => clipLoudnessArgs(clip, 'a.wav')).toThrow(NO_MEASURABLE_RANGE);
    }
    expect(clipLoudnessArgs({ in: 1.5, out: 4 }, 'a.wav', 2).slice(0, 8)).toEqual(['-hide_banner', '-ss', '1.5', '-t', '2.5', '-i', 'a.wav', '-map']);
    expect(clipLoudnessArgs({ in: 1.5, out: 4 }, 'a.wav', 2)[8]).toBe('0:2');
  });
});

describe('the gain rule', () => {
  it.each([
    ['loudness capped by the peak', { integrated: -30, truePeak: -2 }, 'loudness', -16, 1, true],
    ['peak to 0 dBTP', { integrated: -20, truePeak: -6 }, 'peak', 0, 6, false],
    ['loudness beyond +12 dB', { integrated: -50, truePeak: -40 }, 'loudness', -16, 12, true],
    ['a target out of range clamped', { integrated: -20, truePeak: -10 }, 'loudness', -40, -4, false],
    ['a gain below the volume range kept at -60', { integrated: 20, truePeak: 55 }, 'peak', -12, -60, true],
    ['a very short clip in peak mode', { integrated: -Infinity, truePeak: -9 }, 'peak', -1, 8, false],
  ] as const)('%s', (_, measured, mode, target, gain, limited) => {
    const result = normalizeGain(measured, mode, target);
    expect(result.gainDb).toBeCloseTo(gain, 6);
    expect(result.limited).toBe(limited);
    expect(result.volume).toBeCloseTo(10 ** (gain / 20) * 100, 6);
  });

  it('refuses loudness mode for audio too quiet or short to gate', () => {
    expect(() => normalizeGain({ integrated: -Infinity, truePeak: -9 }, 'loudness', -16)).toThrow(TOO_QUIET_FOR_LOUDNESS);
  });
});

describe('the report', () => {
  const report =
    'Input #0, wav, from x:\n  Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono\n[Parsed_loudnorm_0 @ 0x1] \n{\n\t"input_i" : "-27.31",\n\t"input_tp" : "-9.00",\n\t"input_lra" : "0.00",\n\t"input_thresh" : "-37.31",\n\t"target_offset" : "0.12"\n}';

  it('reads the measured block and the input rate, and writes the second pass from it', () => {
    const measured = parseLoudnormMeasurement(report)!;
    expect(measured).toEqual({ integrated: -27.31, truePeak: -9, range: 0, threshold: -37.31, offset: 0.12, sampleRate: 44100 });
    expect(loudnormApplyFilter({ integrated: -14, truePeak: -1 }, measured)).toBe(
      'loudnorm=I=-14:TP=-1:LRA=20:measured_I=-27.31:measured_TP=-9:measured_LRA=0:measured_thresh=-37.31:offset=0.12:linear=true:print_format=summary',
    );
  });

  it('takes "-inf" loudness only in the short form, and nothing without a block', () => {
    const quiet = report.replace('"-27.31"', '"-inf"');
    expect(parseLoudnormMeasurement(quiet)).toBeUndefined();
    expect(parseLoudnessShort(quiet)).toEqual({ integrated: -Infinity, truePeak: -9 });
    expect(parseLoudnessShort(report.replace('"-9.00"', '"-inf"'))).toBeUndefined();
    expect(parseLoudnessShort('no measurement')).toBeUndefined();
  });
});
