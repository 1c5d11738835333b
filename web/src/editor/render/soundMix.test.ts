// The mixing pass really run: the rendered programme and the sound apart from it, each heard at
// the level the preview plays it, on the side it plays on.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { LiftedClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { REAL_RUN_LIMIT_MS, runProgram } from '../../testing/programs';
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

async function mix(programme: string, sounds: RenderLayer[], name: string): Promise<string> {
  const outputPath = join(dir, name);
  const command = soundMixCommand(join(dir, programme), sounds, [voice()], {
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
});
