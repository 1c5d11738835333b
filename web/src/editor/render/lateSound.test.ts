// A camera's file whose sound track starts 1.478 s after its picture, really rendered by every road
// that cuts a file's sound by time: the storyline graph, the sound-only segments (encoded and exact
// PCM), the pass that mixes a sound apart from the storyline, the PCM the waveforms, sound sync and
// silence tool read, and the speech enhancer's reads. Its beeps sit at whole seconds of the file,
// so each must come out where the picture of that second plays. A phone's file whose sound ends
// before its picture keeps every clip its length in sound in the storyline graph and the segments.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { normalizeDocument } from '../../project/model/document';
import { pcmArgs } from '../../media/pcm';
import { decodeArgs, mixArgs, renderArgs } from '../audio_enhance/speechEnhance';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import type { EncoderOptions } from './encoderArgs';
import { resolveStoryline } from './resolveStoryline';
import { soundSegmentCommands } from './segments';
import { soundMixCommand } from './soundMix';
import { storylineCommand, type RenderCommand } from './storylineGraph';
import { beepStarts } from './__fixtures__/soundLevels';

let dir: string;
const late = () => join(dir, 'late.mp4');
const short = () => join(dir, 'short.mp4');

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lq-late-sound-'));
  await runTool('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black:s=160x90:r=30:d=8', '-itsoffset', '1.478', '-f', 'lavfi',
    '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+1.478,1),0.05)':s=48000:d=6.522",
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', late(),
  ]);
  await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo:d=5.5', join(dir, 'quiet.wav')]);
  // A phone's file whose sound ends 3.5 s before its picture: a beep at every whole second to 4 s.
  await runTool('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black:s=160x90:r=30:d=8', '-f', 'lavfi',
    '-i', "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t,1),0.05)':s=48000:d=4.5",
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', short(),
  ]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const info = { duration: 8, hasVideo: true, hasAudio: true, width: 160, height: 90, frameRate: 30, audioSampleRate: 48000, audioChannels: 1 };
const clip = (id: string, from: number, to: number, more: Record<string, unknown> = {}) => ({ id, sourceId: 'late', in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...more });

/** Source 0.5..2.6 from 0 and 3.5..6.9 from 2.1, and source 1..3 on an audio lane from 1 s. */
function storyline() {
  const document = normalizeDocument({
    sources: [{ id: 'late', sourcePath: late(), proxyPath: late(), info }],
    clips: [clip('c1', 0.5, 2.6), clip('c2', 3.5, 6.9)],
    liftedClips: [clip('m1', 1, 3, { connectStartSec: 1, videoEnabled: false, linked: false, audioTrack: 1 })],
    output: { format: { kind: 'audio', audioContainer: 'wav' } },
  });
  return { document, storyline: resolveStoryline(document) };
}

function storylineInput() {
  const { document, storyline: parts } = storyline();
  return { clips: parts.clips, gaps: parts.gaps, sources: document.sources };
}

const pcm: EncoderOptions = { container: 'wav', quality: 80, audioBitrate: '192k', audioCodec: 'pcm', audioBitDepth: 16 };
const options = (name: string) => ({ kind: 'audio' as const, encoder: 'libx264', encoderOptions: pcm, audioFade: 0.015, outputPath: join(dir, `${name}.wav`), tempDir: dir, tempPrefix: name });

async function run(commands: readonly RenderCommand[]) {
  for (const command of commands) {
    for (const file of command.files) writeFileSync(file.path, file.text);
    const result = await runProgram('ffmpeg', command.args);
    expect(result.code, result.stderr.slice(-1500)).toBe(0);
  }
}

const near = (times: number[], expected: number[]) => times.length === expected.length && times.every((t, i) => Math.abs(t - expected[i]) < 0.01);

describe('sound that starts after the picture', () => {
  // The storyline plays source 2 at 1.5 and 4, 5, 6 at 2.6, 3.6, 4.6; the lane plays source 2 at 2.
  const storylineBeeps = [1.5, 2.6, 3.6, 4.6];
  it.each([
    ['the storyline graph', (name: string) => [storylineCommand(storylineInput(), options(name))], storylineBeeps],
    ['the sound segments', (name: string) => soundSegmentCommands(storylineInput(), options(name)), storylineBeeps],
    ['the exact sound segments', (name: string) => soundSegmentCommands(storylineInput(), options(name), true), storylineBeeps],
    [
      'the mixing pass',
      (name: string) => {
        const { document, storyline: parts } = storyline();
        return [soundMixCommand(join(dir, 'quiet.wav'), parts.sounds, document.sources, { kind: 'audio', encoderOptions: pcm, audioFade: 0.015, faststart: false, outputPath: join(dir, `${name}.wav`) })];
      },
      [2],
    ],
  ])('%s puts each beep where its second of picture plays', async (road, commands, expected) => {
    const name = road.replace(/ /g, '-');
    await run(commands(name));
    const heard = await beepStarts(join(dir, `${name}.wav`));
    expect(near(heard, expected), `beeps at ${heard.join(', ')}`).toBe(true);
  }, REAL_RUN_LIMIT_MS);
});

describe('decoded sound that starts after the picture', () => {
  // Each read: its arguments for an output file, and how that file's samples are read back.
  const raw = (format: string) => ['-f', format, '-ar', '48000', '-ac', '1'];
  it.each([
    ['the PCM of the whole file', (out: string) => pcmArgs(late(), undefined, 48000, out), raw('s16le'), [2, 3, 4, 5, 6, 7]],
    ['the PCM of a stretch from before the sound starts', (out: string) => pcmArgs(late(), undefined, 48000, out, { start: 1, length: 2.5 }), raw('s16le'), [1, 2]],
    ["the speech enhancer's reading of the file", (out: string) => decodeArgs(late(), out, 8), raw('f32le'), [2, 3, 4, 5, 6, 7]],
    ["the speech enhancer's smoothing of the file", (out: string) => renderArgs(late(), out, 'anull', 'float', 8), [], [2, 3, 4, 5, 6, 7]],
    ["the speech enhancer's mix of the file back in", (out: string) => mixArgs(join(dir, 'quiet.wav'), late(), out, 8, 1, 'anull'), [], [2, 3, 4, 5, 6, 7]],
  ])('%s has each beep at its second of the file', async (read, args, format, expected) => {
    const output = join(dir, `${read.replace(/\W+/g, '-')}.${format.length > 0 ? 'pcm' : 'wav'}`);
    await run([{ args: args(output), files: [] }]);
    const heard = await beepStarts(output, format);
    expect(near(heard, expected), `beeps at ${heard.join(', ')}`).toBe(true);
  }, REAL_RUN_LIMIT_MS);
});

describe('sound that ends before the picture', () => {
  // Source 3.5..5.5 from 0 (its sound ends at 4.5), 0.5..2.6 from 2, and 6..7, past the sound's
  // end, from 4.1: beeps at 0.5, 2.5 and 3.5, and silence to the end at 5.1.
  const shortInput = () => {
    const document = normalizeDocument({
      sources: [{ id: 'short', sourcePath: short(), proxyPath: short(), info }],
      clips: [clip('s1', 3.5, 5.5, { sourceId: 'short' }), clip('s2', 0.5, 2.6, { sourceId: 'short' }), clip('s3', 6, 7, { sourceId: 'short' })],
    });
    const parts = resolveStoryline(document);
    return { clips: parts.clips, gaps: parts.gaps, sources: document.sources };
  };
  const video = (name: string) => ({
    ...options(name),
    kind: 'video' as const,
    encoderOptions: { container: 'mp4', quality: 30, audioBitrate: '192k' },
    video: { width: 160, height: 90, fps: 30 },
    outputPath: join(dir, `${name}.mp4`),
  });
  it.each([
    ['the storyline graph', (name: string) => [storylineCommand(shortInput(), options(name))], 'wav'],
    ['the storyline graph with its picture', (name: string) => [storylineCommand(shortInput(), video(name))], 'mp4'],
    ['the sound segments', (name: string) => soundSegmentCommands(shortInput(), options(name)), 'wav'],
    ['the exact sound segments', (name: string) => soundSegmentCommands(shortInput(), options(name), true), 'wav'],
  ])('%s keeps each clip its length in sound, silent past the file\'s sound', async (road, commands, extension) => {
    const name = `short-${road.replace(/ /g, '-')}`;
    await run(commands(name));
    const output = join(dir, `${name}.${extension}`);
    const heard = await beepStarts(output);
    expect(near(heard, [0.5, 2.5, 3.5]), `beeps at ${heard.join(', ')}`).toBe(true);
    const lengths = (await runTool('ffprobe', ['-v', 'error', '-show_entries', 'stream=duration', '-of', 'csv=p=0', output])).trim().split('\n').map(Number);
    for (const length of lengths) expect(length, `streams of ${lengths.join(', ')} s`).toBeCloseTo(5.1, 1);
  }, REAL_RUN_LIMIT_MS);
});
