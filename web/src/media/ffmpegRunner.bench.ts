// The runner against plain ffmpeg, measured in the same run: an encode that writes its progress and
// several thousand log lines, once through the runner (lines crossing the bridge one by one into the
// bounded rings and the progress parser) and once as a bare child process.

import { spawn } from 'node:child_process';
import { afterAll, bench, describe } from 'vitest';
import { SidecarFfmpegRunner } from './ffmpegRunner';
import { installNodeCore } from './testing/nodeCore';

const node = installNodeCore();
afterAll(() => node.dispose());
const runner = new SidecarFfmpegRunner();
const args = [
  '-hide_banner', '-progress', 'pipe:1', '-nostats',
  '-f', 'lavfi', '-i', 'testsrc=d=20:r=100:s=32x24,showinfo', '-f', 'null', '-',
];

function plain(): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn('ffmpeg', args, { stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.resume();
    child.stderr.resume();
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg exited with ${code}`))));
  });
}

describe('a 2,000-frame encode with progress and a log line per frame', () => {
  bench('plain ffmpeg (baseline)', plain, { iterations: 3, warmupIterations: 0 });
  bench('through SidecarFfmpegRunner', async () => {
    let snapshots = 0;
    await runner.run(args, { totalDuration: 20, onProgress: () => (snapshots += 1) });
    if (snapshots === 0) throw new Error('no progress was reported');
  }, { iterations: 3, warmupIterations: 0 });
});
