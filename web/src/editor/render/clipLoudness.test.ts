// Clip normalisation against what the listener hears: tones in mono, stereo and 5.1 are measured
// through the pages' ffmpeg runner, and the gain from that measurement, put on the sound as the
// preview's audio graph mixes it to stereo (a mono channel on both sides, 5.1 mixed down with its
// centre and surrounds 3 dB down and no LFE), is read back by ffmpeg's EBU R128 meter.

import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../media/ffmpegRunner';
import { installNodeCore, type NodeCore } from '../../media/testing/nodeCore';
import type { ProjectSource } from '../../project/model/sources';
import { REAL_RUN_LIMIT_MS, runProgram, runTool } from '../../testing/programs';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { measureClipSpan } from './clipLoudness';
import { normalizeGain } from './loudness';

let node: NodeCore;
const runner = () => new SidecarFfmpegRunner({ lowerPriority: async () => undefined });

const tone = (frequency: number, level: number) => `${level}*sin(2*PI*${frequency}*t)`;
const CASES = [
  // One channel: the preview plays it on both sides at its own level, 3 dB above its own reading.
  { name: 'mono', channels: 1, layout: 'mono', exprs: [tone(440, 0.25)], heard: 'pan=stereo|c0=c0|c1=c0' },
  // Some recorders label their one channel front left: it is still heard on both sides at its level.
  { name: 'mono labelled left', channels: 1, layout: 'FL', exprs: [tone(440, 0.25)], heard: 'pan=stereo|c0=c0|c1=c0' },
  { name: 'stereo', channels: 2, layout: 'stereo', exprs: [tone(440, 0.25), tone(660, 0.1)], heard: 'anull' },
  // The same tone in every channel but the LFE: mixed down it adds up, about 3 dB above the
  // reading of the six channels as they are stored.
  {
    name: '5.1',
    channels: 6,
    layout: '5.1',
    exprs: [tone(440, 0.2), tone(440, 0.2), tone(440, 0.2), tone(50, 0.3), tone(440, 0.2), tone(440, 0.2)],
    heard: 'pan=stereo|c0=c0+0.7071*c2+0.7071*c4|c1=c1+0.7071*c2+0.7071*c5',
  },
] as const;

const fileOf = (name: string) => join(node.root, `${name}.wav`);

beforeAll(async () => {
  node = installNodeCore();
  for (const c of CASES) {
    await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `aevalsrc='${c.exprs.join('|')}':c=${c.layout}:s=48000:d=6`, fileOf(c.name)]);
  }
}, REAL_RUN_LIMIT_MS);

afterAll(() => node.dispose());

/** The integrated loudness of a file's span from 1 s to 5 s, heard through `filter`. */
async function heardLoudness(path: string, filter: string): Promise<number> {
  const run = await runProgram('ffmpeg', ['-hide_banner', '-nostats', '-ss', '1', '-t', '4', '-i', path, '-af', `${filter},ebur128`, '-f', 'null', '-']);
  const summary = run.stderr.split('Summary:').at(-1) ?? '';
  return Number(/I:\s+(-?[\d.]+) LUFS/.exec(summary)?.[1]);
}

describe('normalising a clip to a loudness target', () => {
  it.each(CASES)(
    'brings a $name clip to the target as it is heard',
    async ({ name, channels, heard }) => {
      const source: ProjectSource = { id: 's1', sourcePath: fileOf(name), proxyPath: fileOf(name), info: { duration: 6, hasAudio: true, hasVideo: false, audioChannels: channels } };
      const measured = await measureClipSpan(runner(), clip('c1', 1, 5, {}, 's1'), source, new AbortController().signal);
      const gain = normalizeGain(measured, 'loudness', -16);
      expect(gain.limited).toBe(false);
      expect(await heardLoudness(fileOf(name), `${heard},volume=${gain.gainDb}dB`)).toBeCloseTo(-16, 0);
    },
    REAL_RUN_LIMIT_MS,
  );
});
