// Short movies for the export tests, made by the real ffmpeg: a test picture with a tone.

import { runTool } from '../../../testing/programs';

export interface TestMovie {
  seconds: number;
  size: string;
  rate?: number;
  pattern?: string;
  tone?: number;
  sampleRate?: number;
  channels?: 1 | 2;
}

export function makeTestMovie(path: string, movie: TestMovie): Promise<string> {
  const { seconds, size, rate = 30, pattern = 'testsrc2', tone = 440, sampleRate = 48000, channels = 1 } = movie;
  return runTool('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', `${pattern}=s=${size}:r=${rate}:d=${seconds}`,
    '-f', 'lavfi', '-i', `sine=f=${tone}:r=${sampleRate}:d=${seconds}`,
    '-ac', String(channels), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path,
  ]);
}
