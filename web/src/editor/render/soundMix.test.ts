// The mixing pass really run: the rendered programme and the sound apart from it, each heard at
// the level the preview plays it, on the side it plays on.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { channelPeaks, toneWav } from './__fixtures__/soundLevels';
import { defaultEncoderOptions } from './storylineGraph';
import { soundMixCommand } from './soundMix';
import type { RenderLayer } from './resolveStoryline';

let dir: string;
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'lq-mix-'));
  // Programmes that sound for their first second only, and a quieter mono sound to lay on them.
  await toneWav(join(dir, 'main-mono.wav'), [0.5], 3, 1);
  await toneWav(join(dir, 'main-stereo.wav'), [0.5, 0.1], 3, 1);
  await toneWav(join(dir, 'voice.wav'), [0.25], 4);
  // The voice's enhanced speech: stereo, louder on the left, timed as the voice and silent from 2 s.
  await toneWav(join(dir, 'voice-enhanced.wav'), [0.4, 0.2], 4, 2);
  // A camera's file with two microphones: the first silent, the voice on the second.
  await toneWav(join(dir, 'quiet.wav'), [0], 4);
  await runTool('ffmpeg', ['-v', 'error', '-y', '-i', join(dir, 'quiet.wav'), '-i', join(dir, 'voice.wav'), '-map', '0:a', '-map', '1:a', '-c:a', 'pcm_f32le', join(dir, 'two-mics.mka')]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const voice = (): ProjectSource => ({
  id: 'voice',
  sourcePath: join(dir, 'voice.wav'),
  proxyPath: join(dir, 'voice.wav'),
  info: { duration: 4, hasVideo: false, hasAudio: true, audioSampleRate: 48000, audioChannels: 1 },
});

const lifted = (at: number, length: number, more: Partial<LiftedClip> = {}): RenderLayer => ({
  clip: { id: 'v1', sourceId: 'voice', in: 0, out: length, transcript: null, mask: null, trimmedGaps: [], connectStartSec: at, videoTrack: 0, videoEnabled: false, audioTrack: 1, ...more } as LiftedClip,
  track: 1,
  timelineIn: at,
  timelineOut: at + length,
});

/** The sound source of stream `index` of the two-microphone file, as its import makes one. */
const micStream = (index: number): ProjectSource => ({
  id: `cam-audio-${index}`,
  audioStreamOf: 'cam',
  sourcePath: join(dir, 'two-mics.mka'),
  proxyPath: join(dir, 'two-mics.mka'),
  info: { duration: 4, hasVideo: false, hasAudio: true, audioStreamOnly: true, audioStreamIndex: index, audioSampleRate: 48000, audioChannels: 1 },
});

async function mix(programme: string, sounds: RenderLayer[], name: string, sources = [voice()]): Promise<string> {
  const outputPath = join(dir, name);
  const command = soundMixCommand(join(dir, programme), sounds, sources, {
    kind: 'audio',
    encoderOptions: { ...defaultEncoderOptions(), audioCodec: 'pcm', container: 'wav' },
    audioFade: 0.015,
    faststart: false,
    outputPath,
  });
  const run = await runProgram('ffmpeg', command.args);
  expect(run.code, run.stderr.slice(-1500)).toBe(0);
  return outputPath;
}

describe('the mixing pass', () => {
  it.each([
    ['a mono programme reaches both sides at its level', 'main-mono.wav', [0.5, 0.5]],
    ['a stereo programme keeps its sides', 'main-stereo.wav', [0.5, 0.1]],
  ])('%s, and a mono sound laid on it too', async (_name, programme, sides) => {
    const file = await mix(programme, [lifted(1.5, 1)], `mixed-${programme}`);
    const programmePeaks = await channelPeaks(file, 0.2, 0.8);
    sides.forEach((side, c) => expect(programmePeaks[c]).toBeCloseTo(side, 2));
    for (const peak of await channelPeaks(file, 1.7, 2.3)) expect(peak).toBeCloseTo(0.25, 2);
  }, REAL_RUN_LIMIT_MS);

  // The voice from 1.2 s to 2.8 s, its sound fading over its last or first 0.8 s.
  it.each([
    ['out', { audioFadeOutSec: 0.8 }, [1.3, 1.9], [2.65, 2.8]],
    ['in', { audioFadeInSec: 0.8 }, [2.1, 2.7], [1.2, 1.35]],
  ] as const)('fades a lane clip %s as its sound fade says', async (side, fade, [loudFrom, loudTo], [quietFrom, quietTo]) => {
    const file = await mix('main-mono.wav', [lifted(1.2, 1.6, fade)], `faded-${side}.wav`);
    for (const peak of await channelPeaks(file, loudFrom, loudTo)) expect(peak).toBeCloseTo(0.25, 2);
    for (const peak of await channelPeaks(file, quietFrom, quietTo)) expect(peak).toBeLessThan(0.06);
  }, REAL_RUN_LIMIT_MS);

  // Source 1.5..2.5 from 1 s, enhanced, beside source 0..0.6 of the same voice from 2.2 s as recorded.
  it.each([
    ['plays its enhanced speech, cut at its own in and out points', {}, { head: [0.4, 0.2], tail: [0, 0] }],
    ['plays its source once bypassed', { bypassed: true }, { head: [0.25, 0.25], tail: [0.25, 0.25] }],
  ])('a clip whose speech was enhanced %s; the clip beside it keeps its source', async (_name, bypass, heard) => {
    const audioEnhancement = { version: 1, path: join(dir, 'voice-enhanced.wav'), ...bypass };
    const sounds = [lifted(1, 1, { id: 'e1', in: 1.5, out: 2.5, audioEnhancement }), lifted(2.2, 0.6, { id: 'v2' })];
    const file = await mix('main-mono.wav', sounds, `enhanced-${Object.keys(bypass).length}.wav`);
    for (const [[from, to], sides] of [[[1.1, 1.4], heard.head], [[1.6, 1.9], heard.tail], [[2.3, 2.7], [0.25, 0.25]]] as const) {
      const peaks = await channelPeaks(file, from, to);
      sides.forEach((side, c) => expect(peaks[c], `${from}..${to} s, channel ${c}`).toBeCloseTo(side, 2));
    }
  }, REAL_RUN_LIMIT_MS);

  it('plays each sound stream of one file from its own stream', async () => {
    const sounds = [lifted(0.5, 1, { id: 'm0', sourceId: 'cam-audio-0' }), lifted(2, 1, { id: 'm1', sourceId: 'cam-audio-1' })];
    const file = await mix('main-mono.wav', sounds, 'two-mics.wav', [micStream(0), micStream(1)]);
    for (const peak of await channelPeaks(file, 2.2, 2.8)) expect(peak).toBeCloseTo(0.25, 2);
    // The silent microphone's clip, past the programme's sounding first second, stays silent.
    for (const peak of await channelPeaks(file, 1.1, 1.4)) expect(peak).toBeLessThan(0.01);
  }, REAL_RUN_LIMIT_MS);
});
