// Runs the real ffmpeg for tests: the run function handed to code that takes an injected runner, and
// the evaluation of an expression over time through aevalsrc, so tests compare ffmpeg's own reading of
// an expression with the model's value.

import { runProgram, type ProgramResult } from '../../../testing/programs';

export const runFfmpeg = (args: readonly string[]): Promise<ProgramResult> => runProgram('ffmpeg', args);

/** The values ffmpeg gives an expression of t at `rate` samples a second over `seconds`. */
export async function ffmpegValues(expression: string, seconds: number, rate = 100) {
  const result = await runFfmpeg([
    '-hide_banner',
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    `aevalsrc=exprs='${expression}':s=${rate}:d=${seconds}`,
    '-f',
    'f64le',
    '-',
  ]);
  if (result.code !== 0) throw new Error(`ffmpeg failed: ${result.stderr}`);
  const values: number[] = [];
  for (let i = 0; i + 8 <= result.stdout.length; i += 8) values.push(result.stdout.readDoubleLE(i));
  return values;
}

/** Runs a picture filter over a small lavfi test source; resolves to ffmpeg's result. */
export function filterTestSource(filter: string, seconds = 3): Promise<ProgramResult> {
  return runFfmpeg([
    '-hide_banner',
    '-v',
    'error',
    '-nostdin',
    '-f',
    'lavfi',
    '-i',
    `testsrc=size=64x36:rate=10:duration=${seconds}`,
    '-vf',
    filter,
    '-f',
    'null',
    '-',
  ]);
}

/** Runs a sound filter over a small lavfi sine source; resolves to ffmpeg's result. */
export function filterSineSource(filter: string, seconds = 3): Promise<ProgramResult> {
  return runFfmpeg([
    '-hide_banner',
    '-v',
    'error',
    '-nostdin',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=440:sample_rate=8000:duration=${seconds}`,
    '-af',
    filter,
    '-f',
    'null',
    '-',
  ]);
}
