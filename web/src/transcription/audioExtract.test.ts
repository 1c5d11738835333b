// Spans of a file's sound cut by the real ffmpeg: the sound lands where it is in the source, counted
// from the span's start, whatever the container and codec.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REAL_RUN_LIMIT_MS, runTool } from '../testing/programs';
import { audioExtractArgs } from './audioExtract';

// Beeps of 0.1 s start at these times of each file's sound, between silences.
const BEEPS = [0.5, 1.6];
// Seconds of picture before the sound of late.mp4 starts.
const LATE = 1.5;

let dir: string;
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lq-extract-'));
  const on = BEEPS.map((at) => `between(t,${at},${at + 0.1})`).join('+');
  const beep = ['-f', 'lavfi', '-i', `aevalsrc='0.5*sin(2*PI*1000*t)*(${on})':s=48000:d=3`];
  const picture = ['-f', 'lavfi', '-i', 'color=c=black:s=64x36:r=30:d=3'];
  // A browser's or screen recorder's WebM: VP9 picture and Opus sound.
  await runTool('ffmpeg', ['-v', 'error', '-y', ...picture, ...beep, '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-c:a', 'libopus', join(dir, 'talk.webm')]);
  await runTool('ffmpeg', ['-v', 'error', '-y', ...picture, ...beep, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', join(dir, 'talk.mp4')]);
  // A camera's footage whose sound starts a second and a half after its picture.
  await runTool('ffmpeg', ['-v', 'error', '-y', ...picture, '-itsoffset', String(LATE), ...beep, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', join(dir, 'late.mp4')]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** Where the beep starts in a mono 16-bit WAV: its first sample above a tenth of full scale. */
function beepStart(wav: string): number {
  const bytes = readFileSync(wav);
  const data = bytes.indexOf('data', 12, 'latin1') + 8;
  for (let at = data; at + 1 < bytes.length; at += 2) {
    if (Math.abs(bytes.readInt16LE(at)) > 3277) return (at - data) / 2 / 16000;
  }
  return Number.NaN;
}

describe('cutting a span of the sound', () => {
  it.each([
    ['talk.webm', 0],
    ['talk.webm', 0.03],
    ['talk.webm', 0.3],
    ['talk.webm', 1.2],
    ['talk.mp4', 0],
    ['talk.mp4', 0.3],
    ['late.mp4', 0],
    ['late.mp4', 0.3],
    ['late.mp4', 1.2],
  ])('%s from %s s keeps the beeps where they are', async (name, start) => {
    const output = join(dir, `${name}-${start}.wav`);
    await runTool('ffmpeg', ['-v', 'error', ...audioExtractArgs(join(dir, name), output, { span: { start, end: start + 2.5 }, codec: 'wav', fillSpan: true }).slice(1)]);
    const heardAt = start + beepStart(output);
    const beep = BEEPS.map((at) => at + (name === 'late.mp4' ? LATE : 0)).find((at) => at >= start)!;
    // Opus in WebM may land a few milliseconds late (its encoder delay); never a frame.
    expect(Math.abs(heardAt - beep), `the beep at ${beep} s is heard at ${heardAt.toFixed(4)} s`).toBeLessThan(0.012);
  }, REAL_RUN_LIMIT_MS);
});
