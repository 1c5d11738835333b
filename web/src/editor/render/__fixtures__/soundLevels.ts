// Sound files of known levels for the render tests, and the levels the real ffmpeg reads back
// from what a command wrote: what a listener hears on each channel, not what a graph says.

import { runProgram, runTool } from '../../../testing/programs';

/** A WAV of a 440 Hz tone of peak `amplitudes[c]` on each channel c (one entry: mono), silent from `until`. */
export function toneWav(path: string, amplitudes: readonly number[], seconds: number, until = seconds, sampleRate = 48000): Promise<string> {
  const exprs = amplitudes.map((a) => `${a}*sin(2*PI*440*t)*lt(t\\,${until})`).join('|');
  return runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `aevalsrc=${exprs}:s=${sampleRate}:d=${seconds}`, '-c:a', 'pcm_f32le', path]);
}

/** The peak of each channel of a file's first sound stream between two times, decoded as stored. */
export async function channelPeaks(path: string, from: number, to: number): Promise<number[]> {
  const channels = Number((await runTool('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=channels', '-of', 'csv=p=0', path])).trim());
  const run = await runProgram('ffmpeg', ['-v', 'error', '-i', path, '-map', '0:a:0', '-ss', String(from), '-t', String(to - from), '-ar', '48000', '-f', 'f32le', '-c:a', 'pcm_f32le', '-']);
  if (run.code !== 0) throw new Error(run.stderr);
  const samples = new Float32Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 4);
  const peaks = new Array<number>(channels).fill(0);
  samples.forEach((value, i) => (peaks[i % channels] = Math.max(peaks[i % channels], Math.abs(value))));
  return peaks;
}
