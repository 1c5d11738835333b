// @vitest-environment jsdom
// The silence tool on a camera file with two microphones placed as the application places it: its
// picture with its sound off over a clip of each stream. The streams are measured from the file,
// the silences are where both are quiet, and a removal cuts the picture and both streams alike.

import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../../media/ffmpegRunner';
import { expandStreamSources } from '../../../media/mediaSources';
import { readMediaInfo } from '../../../media/probe';
import { splitStreamClips } from '../../../media/streamClips';
import { installNodeCore, runTool, type NodeCore } from '../../../media/testing/nodeCore';
import type { SilenceToolPrefs } from '../../../prefs/preferences';
import type { ProjectClip } from '../../../project/model/clips';
import { newSourceFromProbe, type ProjectSource } from '../../../project/model/sources';
import { liftedStart, storylineStarts, type TrackState } from '../../../project/model/tracks';
import { REAL_RUN_LIMIT_MS } from '../../../testing/programs';
import { removeSourceRanges } from '../../clip_ops/sourceRanges';
import { detectSilences, HOP_SEC } from './detect';
import { loadEnvelope } from './envelope';
import { followHeardStreams, heardSound } from './heardSound';
import { pendingSilencesOf } from './silenceState';
import { loudestOf } from './useSilenceScan';

const DEFAULTS: SilenceToolPrefs = { thresholdDb: -36, minSilenceSec: 0.8, padOutSec: 0.15, padInSec: 0.1, minSpeechSec: 0.15 };
const LENGTH = 8.5;
const LOUD = '0.5*sin(2*PI*440*t)';
// The voice (second microphone) speaks 0–1, 3–4 and from 7.5; the first microphone only hears a
// knock at 5.5–6, while the voice is quiet.
const VOICE = `if(lt(t,1)+between(t,3,4)+gte(t,7.5),${LOUD},0)`;
const KNOCK = `if(between(t,5.5,6),${LOUD},0)`;

let node: NodeCore;
let sources: ProjectSource[];
const runner = () => new SidecarFfmpegRunner({ lowerPriority: async () => undefined });

beforeAll(async () => {
  node = installNodeCore();
  const file = join(node.root, 'camera.mkv');
  const sound = (expr: string) => ['-f', 'lavfi', '-i', `aevalsrc='${expr}':s=16000:d=${LENGTH}`];
  await runTool('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc=d=${LENGTH}:s=160x90:r=25`, ...sound(KNOCK), ...sound(VOICE),
    '-map', '0', '-map', '1', '-map', '2', '-c:v', 'libx264', '-c:a', 'flac', file,
  ]);
  const probed = await readMediaInfo(runner(), file);
  sources = expandStreamSources([newSourceFromProbe('cam', probed.sourcePath, probed.proxyPath, { info: probed.info }, 0)]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => node.dispose());

const pictureClip = (): ProjectClip => ({ id: 'c1', sourceId: 'cam', in: 0, out: LENGTH, transcript: null, mask: null, trimmedGaps: [] });
/** The camera placed as the application places it: the picture and a clip of each stream under it. */
const placed = (): TrackState => splitStreamClips({ clips: [pictureClip()], lifted: [], headGapSec: 0 }, ['c1'], sources).state;
const around = (range: { start: number; end: number }) => [Number(range.start.toFixed(2)), Number(range.end.toFixed(2))];

describe('the silence tool on a camera with two microphones', () => {
  it.each([
    { name: 'a file playing its own sound is heard as it is', state: () => ({ clips: [pictureClip()], lifted: [], headGapSec: 0 }), scanned: ['cam'], heard: true },
    { name: 'a picture over its streams is heard through both', state: placed, scanned: ['cam-audio-1', 'cam-audio-2'], heard: true },
    {
      name: 'a muted stream clip is not heard',
      state: () => {
        const s = placed();
        return { ...s, lifted: s.lifted.map((l) => (l.sourceId === 'cam-audio-1' ? { ...l, audioEnabled: false } : l)) };
      },
      scanned: ['cam-audio-2'],
      heard: true,
    },
    {
      name: 'stream clips moved off the picture play no sound of it',
      state: () => {
        const s = placed();
        return { ...s, lifted: s.lifted.map((l) => ({ ...l, connectStartSec: 2 })) };
      },
      scanned: ['cam'],
      heard: false,
    },
  ])('$name', ({ state, scanned, heard }) => {
    const s = state();
    const found = heardSound(sources[0], sources, s.clips, s.lifted, s.headGapSec);
    expect(found.scanned.map((x) => x.id)).toEqual(scanned);
    expect(found.clips.some((c) => c.sourceId === 'cam' && c.audioEnabled !== false)).toBe(heard);
  });

  it(
    'finds the silences where both microphones are quiet, and cuts the picture and both streams alike',
    async () => {
      const state = placed();
      const heard = heardSound(sources[0], sources, state.clips, state.lifted, 0);
      const signal = new AbortController().signal;
      const envelopes = await Promise.all(heard.scanned.map((s) => loadEnvelope(runner(), s, LENGTH, signal, () => undefined)));
      // Each stream is measured from its own sound: the voice alone has one long silence at 4 s.
      expect(detectSilences(envelopes[1]!, HOP_SEC, LENGTH, DEFAULTS).ranges.map(around)).toEqual([
        [1.15, 2.9],
        [4.15, 7.4],
      ]);
      const detection = detectSilences(loudestOf(envelopes), HOP_SEC, LENGTH, DEFAULTS);
      const silences = pendingSilencesOf(detection, 'cam', heard.clips, new Map(), DEFAULTS.minSilenceSec, 25);
      expect(silences.map(around)).toEqual([
        [1.15, 2.9],
        [4.15, 5.4],
        [6.15, 7.4],
      ]);

      const removal = removeSourceRanges(heard.clips, silences, () => 25, state.lifted.map((l) => l.id));
      const after = followHeardStreams(heard, state.clips, state.lifted, removal.clips, 0);
      const kept = [
        [0, 1.16],
        [2.88, 4.16],
        [5.4, 6.16],
        [7.4, LENGTH],
      ];
      expect(after.clips.map((c) => [c.in, c.out].map((x) => Number(x.toFixed(2))))).toEqual(kept);
      // The picture keeps its sound off, and each stream plays under each of its pieces.
      expect(after.clips.every((c) => c.audioEnabled === false && c.linked === false)).toBe(true);
      const starts = storylineStarts(after.clips, 0);
      const pieces = after.clips.map((c, i) => [c.in, c.out, starts[i]]);
      for (const stream of ['cam-audio-1', 'cam-audio-2']) {
        const own = after.lifted.filter((l) => l.sourceId === stream).sort((a, b) => liftedStart(a) - liftedStart(b));
        expect(own.map((l) => [l.in, l.out, liftedStart(l)])).toEqual(pieces);
      }
      const ids = [...after.clips, ...after.lifted].map((c) => c.id);
      expect(new Set(ids).size).toBe(ids.length);
      expect(removal.removedSec).toBeCloseTo(LENGTH - kept.reduce((sum, [a, b]) => sum + b! - a!, 0), 6);
    },
    REAL_RUN_LIMIT_MS,
  );
});
