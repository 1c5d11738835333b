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

/**
 * Footage whose picture comes at 30 frames a second for 2 s, then at 15: black, with a white frame
 * and a 50 ms 1 kHz beep at every whole second, as a phone or screen recorder writes uneven frames.
 */
export async function unevenFlashBeep(path: string): Promise<void> {
  const flash = "drawbox=c=white:t=fill:enable='lt(mod(t\\,1)\\,0.03)'";
  await runTool('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=black:s=160x90:r=30:d=2,${flash}`, '-f', 'lavfi', '-i', `color=c=black:s=160x90:r=15:d=2,setpts=PTS+2/TB,${flash}`,
    '-f', 'lavfi', '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t,1),0.05)':s=48000:d=4",
    '-filter_complex', '[0:v][1:v]concat=n=2:v=1:a=0[v]', '-map', '[v]', '-map', '2:a', '-fps_mode', 'vfr', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'pcm_s16le', path,
  ]);
}

/** The times of a file's frames that are mostly white. */
export async function flashTimes(path: string): Promise<number[]> {
  const report = await runTool('ffprobe', ['-v', 'error', '-f', 'lavfi', '-i', `movie=${path},signalstats`, '-show_entries', 'frame=pts_time:frame_tags=lavfi.signalstats.YAVG', '-of', 'csv=p=0']);
  return report.trim().split('\n').map((line) => line.split(',').map(Number)).filter(([, luma]) => luma > 100).map(([time]) => time);
}

/**
 * Where each beep of a file's first sound stream begins: a loud sample after at least 0.2 s of quiet.
 * `input` reads a file of raw samples (its format, rate and channels).
 */
export async function beepStarts(path: string, input: readonly string[] = []): Promise<number[]> {
  const run = await runProgram('ffmpeg', ['-v', 'error', ...input, '-i', path, '-map', '0:a:0', '-ac', '1', '-ar', '48000', '-f', 'f32le', '-c:a', 'pcm_f32le', '-']);
  const samples = new Float32Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 4);
  const starts: number[] = [];
  let loud = -Infinity;
  samples.forEach((value, i) => {
    if (Math.abs(value) < 0.1) return;
    if (i - loud > 0.2 * 48000) starts.push(i / 48000);
    loud = i;
  });
  return starts;
}
