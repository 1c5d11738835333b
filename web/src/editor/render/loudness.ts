// Loudness with ffmpeg's EBU R128 filter: the measuring pass and its report, the second pass that
// normalises to a target with the measured values, and the gain that brings a clip to a target.
// The export's loudness normalisation and clip normalisation both use these.

import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { abortError, FFMPEG_CANCELLED } from '../../media/ffmpegRunner';

export interface LoudnessTarget {
  /** LUFS. */
  integrated: number;
  /** dBTP. */
  truePeak: number;
}

export interface LoudnessMeasurement {
  integrated: number;
  truePeak: number;
  range: number;
  threshold: number;
  offset: number;
  /** Hz of the first input's audio, when the report names it. */
  sampleRate?: number;
}

/** The short form: `integrated` is minus infinity for audio too quiet or short to gate. */
export interface LoudnessShort {
  integrated: number;
  truePeak: number;
}

export type NormalizeMode = 'loudness' | 'peak';

export interface NormalizeResult {
  /** Percent. */
  volume: number;
  gainDb: number;
  limited: boolean;
}

export const MEASURE_TARGET: LoudnessTarget = { integrated: -16, truePeak: -1 };
export const MODE_RANGES: Record<NormalizeMode, { min: number; max: number; fallback: number }> = {
  loudness: { min: -24, max: -9, fallback: -16 },
  peak: { min: -12, max: 0, fallback: -1 },
};
export const VOLUME_DB = { min: -60, max: 12 } as const;
const PEAK_CEILING = -1;
const LIMIT_TOLERANCE_DB = 0.05;

export const NO_MEASURABLE_RANGE = 'This clip has no measurable audio range.';
export const NO_AUDIBLE_CLIP_AUDIO = 'No audible audio could be measured in this clip.';
export const NO_AUDIBLE_AUDIO = 'No audible audio was found.';
export const TOO_QUIET_FOR_LOUDNESS = 'This clip is too short or quiet to measure loudness. Choose True peak instead.';

export const targetText = (target: LoudnessTarget) => `I=${target.integrated}:TP=${target.truePeak}:LRA=20`;

const audioMap = (streamIndex?: number) =>
  streamIndex !== undefined && Number.isInteger(streamIndex) && streamIndex >= 0 ? `0:${streamIndex}` : '0:a:0';

/** The measuring pass over a whole input. */
export function loudnormMeasureArgs(path: string, target: LoudnessTarget, streamIndex?: number): string[] {
  return [
    '-hide_banner', '-i', path, '-map', audioMap(streamIndex),
    '-af', `loudnorm=${targetText(target)}:print_format=json`,
    '-f', 'null', '-progress', 'pipe:1', '-nostats', '-',
  ];
}

/** The measuring pass over a clip's source span, after `shape` when the sound is to be read as it is heard. */
export function clipLoudnessArgs(clip: { in: number; out: number }, path: string, streamIndex?: number, shape?: string): string[] {
  const { in: start, out: end } = clip;
  if (!Number.isFinite(start) || !Number.isFinite(end) || start < 0 || !(end > start)) throw new Error(NO_MEASURABLE_RANGE);
  const args = loudnormMeasureArgs(path, MEASURE_TARGET, streamIndex);
  args.splice(1, 0, '-ss', String(start), '-t', String(end - start));
  if (shape) {
    const filter = args.indexOf('-af') + 1;
    args[filter] = `${shape},${args[filter]}`;
  }
  return args;
}

/** The report's JSON block: the first brace block without inner braces that holds "input_i". */
function reportBlock(output: string): Record<string, unknown> | undefined {
  if (!output.includes('"input_i"')) return undefined;
  for (const match of output.matchAll(/\{[^{}]*\}/g)) {
    if (!match[0].includes('"input_i"')) continue;
    try {
      const value: unknown = JSON.parse(match[0]);
      return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : undefined;
    } catch {
      return undefined;
    }
  }
  return undefined;
}

const reportNumber = (value: unknown): number => (typeof value === 'string' || typeof value === 'number' ? Number(value) : Number.NaN);

/** The full measurement, or undefined when the report is missing or any value is not finite. */
export function parseLoudnormMeasurement(output: string): LoudnessMeasurement | undefined {
  const block = reportBlock(output);
  if (!block) return undefined;
  const values = {
    integrated: reportNumber(block.input_i),
    truePeak: reportNumber(block.input_tp),
    range: reportNumber(block.input_lra),
    threshold: reportNumber(block.input_thresh),
    offset: reportNumber(block.target_offset),
  };
  if (!Object.values(values).every(Number.isFinite)) return undefined;
  const input = output.indexOf('Input #0');
  const rate = input >= 0 ? /Audio:[^\n]*?(\d+) Hz/.exec(output.slice(input)) : null;
  return rate ? { ...values, sampleRate: Number(rate[1]) } : values;
}

/** Integrated loudness (minus infinity when ffmpeg printed "-inf") and a finite true peak. */
export function parseLoudnessShort(output: string): LoudnessShort | undefined {
  const block = reportBlock(output);
  if (!block) return undefined;
  const truePeak = reportNumber(block.input_tp);
  if (!Number.isFinite(truePeak)) return undefined;
  const integrated = block.input_i === '-inf' ? -Infinity : reportNumber(block.input_i);
  if (!Number.isFinite(integrated) && integrated !== -Infinity) return undefined;
  return { integrated, truePeak };
}

/** Measures a clip's source span as a background job. */
export async function measureClipLoudness(
  runner: FfmpegRunner,
  clip: { in: number; out: number },
  path: string,
  signal: AbortSignal,
  streamIndex?: number,
  shape?: string,
): Promise<LoudnessShort> {
  if (signal.aborted) throw abortError(FFMPEG_CANCELLED);
  const args = clipLoudnessArgs(clip, path, streamIndex, shape);
  const output = await runner.run(args, { signal, background: true, totalDuration: clip.out - clip.in });
  if (signal.aborted) throw abortError(FFMPEG_CANCELLED);
  const measured = parseLoudnessShort(output);
  if (!measured) throw new Error(NO_AUDIBLE_CLIP_AUDIO);
  return measured;
}

const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));

/** The clip volume that brings a measurement to the target in the mode. */
export function normalizeGain(measurement: LoudnessShort, mode: NormalizeMode, target: number): NormalizeResult {
  if (!Number.isFinite(measurement.truePeak)) throw new Error(NO_AUDIBLE_AUDIO);
  if (mode === 'loudness' && !Number.isFinite(measurement.integrated)) throw new Error(TOO_QUIET_FOR_LOUDNESS);
  const range = MODE_RANGES[mode];
  const aim = typeof target === 'number' && Number.isFinite(target) ? clamp(target, range.min, range.max) : range.fallback;
  const wanted = mode === 'peak' ? aim - measurement.truePeak : aim - measurement.integrated;
  const capped = mode === 'loudness' ? Math.min(wanted, PEAK_CEILING - measurement.truePeak) : wanted;
  const gainDb = clamp(capped, VOLUME_DB.min, VOLUME_DB.max);
  return { volume: 10 ** (gainDb / 20) * 100, gainDb, limited: Math.abs(gainDb - wanted) > LIMIT_TOLERANCE_DB };
}

/** The second pass: normalise to the target with the measured values, linearly. */
export function loudnormApplyFilter(target: LoudnessTarget, m: LoudnessMeasurement): string {
  return [
    `loudnorm=${targetText(target)}`,
    `measured_I=${m.integrated}:measured_TP=${m.truePeak}:measured_LRA=${m.range}`,
    `measured_thresh=${m.threshold}:offset=${m.offset}:linear=true:print_format=summary`,
  ].join(':');
}
