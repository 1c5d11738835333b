// @vitest-environment jsdom
// The silence tool on real sound: ffmpeg makes a file of tones and quiet runs, the envelope is
// measured through the pages' runner and cached, and detection finds the silences in it.

import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { SidecarFfmpegRunner } from '../../../media/ffmpegRunner';
import { installNodeCore, runTool, type NodeCore } from '../../../media/testing/nodeCore';
import { silenceToolPrefs, type SilenceToolPrefs } from '../../../prefs/preferences';
import type { ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import { removeSourceRanges } from '../../clip_ops/sourceRanges';
import { placeProjectWords } from '../../transcript/placement';
import { REAL_RUN_LIMIT_MS } from '../../../testing/programs';
import { byteOfDb, dbOfByte, detectSilences, envelopeRate, HOP_SEC, thresholdWord } from './detect';
import { loadEnvelope, scanKey } from './envelope';
import { formatSilenceStart, marksOf, pendingSilencesOf, silenceSeekTime, silenceStatusReport, skipsOf, spokenStretchesOf, type Silence } from './silenceState';

const DEFAULTS: SilenceToolPrefs = { thresholdDb: -36, minSilenceSec: 0.8, padOutSec: 0.15, padInSec: 0.1, minSpeechSec: 0.15 };

let node: NodeCore;
let file = '';
let silentFile = '';
const runner = () => new SidecarFfmpegRunner({ lowerPriority: async () => undefined });
const sourceOf = (path: string, duration: number): ProjectSource =>
  ({ id: 's1', sourcePath: path, proxyPath: path, info: { duration, hasAudio: true, hasVideo: false } }) as ProjectSource;

// Tone 0–1 s, quiet 1–3, tone 3–4, quiet 4–6, a 0.1 s click, quiet 6.1–8.1, tone 8.1–9.1,
// a 0.9 s quiet run, tone 10–11.
const LOUD = '0.5*sin(2*PI*440*t)';
const PLAN = `if(lt(t,1)+between(t,3,4)+between(t,6,6.1)+between(t,8.1,9.1)+gte(t,10),${LOUD},0)`;

beforeAll(async () => {
  node = installNodeCore();
  const folder = join(node.root, 'media');
  mkdirSync(folder);
  file = join(folder, 'talk.wav');
  silentFile = join(folder, 'nothing.wav');
  await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `aevalsrc='${PLAN}':s=16000:d=11`, file]);
  await runTool('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=16000:cl=mono', '-t', '0.001', silentFile]);
}, REAL_RUN_LIMIT_MS);
afterAll(() => node.dispose());
beforeEach(() => localStorage.clear());

const around = (range: { start: number; end: number }) => [Number(range.start.toFixed(2)), Number(range.end.toFixed(2))];

describe('silences of a real file', () => {
  it(
    'measures the envelope once, caches it on disk, and finds the silences with their padded bounds',
    async () => {
      const progress: number[] = [];
      const envelope = await loadEnvelope(runner(), sourceOf(file, 11), 11, new AbortController().signal, (f) => progress.push(f));
      expect(envelope.length).toBe(Math.ceil(11 / HOP_SEC));
      expect(progress.every((f) => f >= 0 && f <= 1)).toBe(true);
      const cacheFiles = readdirSync(join(node.cache, 'previewcache')).filter((name) => name.startsWith('sv-'));
      expect(cacheFiles).toHaveLength(1);
      // The scratch PCM is gone.
      expect(readdirSync(join(node.cache, 'work')).filter((name) => name.endsWith('.pcm'))).toEqual([]);

      const found = detectSilences(envelope, HOP_SEC, 11, DEFAULTS);
      // The 0.9 s quiet run leaves 0.65 s after the paddings: not a silence.
      expect(found.ranges.map(around)).toEqual([
        [1.15, 2.9],
        [4.15, 8],
      ]);
      expect(found.ranges.map((r) => r.anchor)).toEqual([1, 4]);
      // The click between the two 2 s silences was absorbed into one silence.
      expect(found.blips.map(around)).toEqual([[6, 6.1]]);
      expect(found.blips[0]!.parentAnchor).toBe(4);

      const unabsorbed = detectSilences(envelope, HOP_SEC, 11, { ...DEFAULTS, minSpeechSec: 0 });
      expect(unabsorbed.ranges.map(around)).toEqual([
        [1.15, 2.9],
        [4.15, 5.9],
        [6.25, 8],
      ]);
      expect(unabsorbed.blips).toEqual([]);

      // A second caller (another page load) reads the cache instead of running ffmpeg.
      const spawned = node.spawned.length;
      const again = await loadEnvelope(runner(), sourceOf(file, 11), 11, new AbortController().signal, () => undefined);
      expect(again).toEqual(envelope);
      expect(node.spawned.length).toBe(spawned);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'fails with "envelope PCM empty" for a file with almost no sound, and leaves no scratch file',
    async () => {
      const failure = loadEnvelope(runner(), sourceOf(silentFile, 3), 3, new AbortController().signal, () => undefined);
      await expect(failure).rejects.toMatchObject({ name: 'SilenceEnvelopeError', code: 'envelope-pcm-empty', message: expect.stringMatching(/^envelope PCM empty \(\d+ bytes\)$/) });
      expect(readdirSync(join(node.cache, 'work')).filter((name) => name.endsWith('.pcm'))).toEqual([]);
    },
    REAL_RUN_LIMIT_MS,
  );

  // Words as a recogniser places them over the file's tones: "one" ends 0.2 s into the quiet after
  // the first tone, "two" starts 0.12 s before the second, "soft" is said under the threshold in the
  // middle of the long quiet run and "three" starts 0.13 s before the third tone.
  const SAID = [
    { id: 'w0', text: 'one', sourceId: 's1', sourceStart: 0.2, sourceEnd: 1.2 },
    { id: 'w1', text: 'two', sourceId: 's1', sourceStart: 2.88, sourceEnd: 4.05 },
    { id: 'w2', text: 'soft', sourceId: 's1', sourceStart: 5, sourceEnd: 5.3 },
    { id: 'w3', text: 'three', sourceId: 's1', sourceStart: 7.97, sourceEnd: 9.1 },
    { id: 'w4', text: 'four', sourceId: 's1', sourceStart: 10, sourceEnd: 11 },
  ];
  const wholeFile = [{ id: 'c1', sourceId: 's1', in: 0, out: 11, transcript: null, mask: null, trimmedGaps: [] } as ProjectClip];
  /** The words the storyline still shows after the silences are cut out at 25 frames a second. */
  const shownAfter = (silences: readonly Silence[]) => {
    const { clips, removedSec } = removeSourceRanges(wholeFile, silences, () => 25);
    const placed = placeProjectWords(clips.map((clip) => ({ clip, sourceId: clip.sourceId })), SAID, new Set());
    return { texts: placed.words.map((w) => w.text), removedSec };
  };

  it.each([
    ['the default paddings', DEFAULTS],
    ['a padding of 0.05 s', { ...DEFAULTS, padInSec: 0.05, padOutSec: 0.05 }],
    ['no padding', { ...DEFAULTS, padInSec: 0, padOutSec: 0 }],
  ])(
    'removes only the quiet between the words, never part of a word, with %s',
    async (_, settings) => {
      const envelope = await loadEnvelope(runner(), sourceOf(file, 11), 11, new AbortController().signal, () => undefined);
      const detection = detectSilences(envelope, HOP_SEC, 11, settings);
      // Cut where the sound is quiet alone, the silences reach into the words and hide them.
      expect(shownAfter(pendingSilencesOf(detection, 's1', wholeFile, new Map(), settings.minSilenceSec)).texts).not.toEqual(SAID.map((w) => w.text));
      const pending = pendingSilencesOf(detection, 's1', wholeFile, spokenStretchesOf(SAID), settings.minSilenceSec);
      for (const silence of pending) {
        expect(SAID.some((w) => w.sourceStart < silence.end && w.sourceEnd > silence.start), `${silence.start}-${silence.end}`).toBe(false);
      }
      const { texts, removedSec } = shownAfter(pending);
      expect(texts).toEqual(SAID.map((w) => w.text));
      // Quiet between the words is still taken: about 1.7 s after "one" and 2.7 s around "soft".
      expect(removedSec).toBeGreaterThan(4);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'trims a silence to the gap between the words around it and splits it around a word said inside it',
    async () => {
      const envelope = await loadEnvelope(runner(), sourceOf(file, 11), 11, new AbortController().signal, () => undefined);
      const pending = pendingSilencesOf(detectSilences(envelope, HOP_SEC, 11, DEFAULTS), 's1', wholeFile, spokenStretchesOf(SAID), DEFAULTS.minSilenceSec);
      expect(pending.map((s) => [s.id, ...around(s)])).toEqual([
        ['s1:1000', 1.2, 2.88],
        ['s1:4000', 4.15, 5],
        ['s1:5300', 5.3, 7.97],
      ]);
      // What is left beside a word shorter than the minimum length is no silence.
      const strict = pendingSilencesOf(detectSilences(envelope, HOP_SEC, 11, { ...DEFAULTS, minSilenceSec: 1 }), 's1', wholeFile, spokenStretchesOf(SAID), 1);
      expect(strict.map(around)).toEqual([
        [1.2, 2.88],
        [5.3, 7.97],
      ]);
    },
    REAL_RUN_LIMIT_MS,
  );

  it(
    'lists after a removal only what the clips still play of each silence: the slivers a cut on the frame grid leaves are gone',
    async () => {
      const envelope = await loadEnvelope(runner(), sourceOf(file, 11), 11, new AbortController().signal, () => undefined);
      const detection = detectSilences(envelope, HOP_SEC, 11, DEFAULTS);
      const before = pendingSilencesOf(detection, 's1', wholeFile, new Map(), DEFAULTS.minSilenceSec, 25);
      const { clips } = removeSourceRanges(wholeFile, before.slice(0, 1), () => 25);
      expect(clips.length).toBe(2);
      const after = pendingSilencesOf(detection, 's1', clips, new Map(), DEFAULTS.minSilenceSec, 25);
      expect(after.map((s) => s.id)).toEqual([before[1]!.id]);
      // A clip that ends inside a silence plays only its first part, which is what is listed.
      const halfway = [{ ...wholeFile[0]!, out: 6.5 }];
      expect(pendingSilencesOf(detection, 's1', halfway, new Map(), DEFAULTS.minSilenceSec, 25).map((s) => [s.id, ...around(s)])).toEqual([
        ['s1:1000', 1.15, 2.9],
        ['s1:4000', 4.15, 6.5],
      ]);
    },
    REAL_RUN_LIMIT_MS,
  );

  it('stops the shared measurement when its only caller lets go', async () => {
    const controller = new AbortController();
    const pending = loadEnvelope(runner(), { ...sourceOf(file, 11), info: { duration: 11, hasAudio: true, sizeBytes: 1 } } as ProjectSource, 11, controller.signal, () => undefined);
    controller.abort();
    await expect(pending).rejects.toThrow('ffmpeg was cancelled');
  });
});

/** An envelope of runs of [seconds, dB]. */
function envelopeOf(runs: [number, number][]): Uint8Array {
  const bytes: number[] = [];
  for (const [seconds, db] of runs) for (let i = 0; i < Math.round(seconds / HOP_SEC); i += 1) bytes.push(byteOfDb(db));
  return Uint8Array.from(bytes);
}

describe('detection edge cases', () => {
  it.each([
    ['a silence at the very start keeps 0.15 s after 0', [[2, -80], [1, -10]], 3, [[0.15, 1.9]]],
    ['a silence at the end keeps the last sound’s padding only', [[1, -10], [2, -80]], 3, [[1.15, 2.9]]],
    ['a click bounded only by the file’s edges stays', [[0.1, -10]], 0.1, []],
    ['an empty envelope', [], 3, []],
  ] as [string, [number, number][], number, number[][]][])('%s', (_, runs, duration, expected) => {
    expect(detectSilences(envelopeOf(runs), HOP_SEC, duration, DEFAULTS).ranges.map(around)).toEqual(expected);
  });

  it('gives nothing for a hop or duration that is not a positive number', () => {
    const envelope = envelopeOf([[3, -80]]);
    for (const [hop, duration] of [[0, 3], [HOP_SEC, Number.NaN], [HOP_SEC, -1]]) {
      expect(detectSilences(envelope, hop!, duration!, DEFAULTS)).toEqual({ ranges: [], blips: [] });
    }
  });

  it('stores the envelope bytes and reads them back within one step of 70/255 dB', () => {
    expect([byteOfDb(-90), byteOfDb(-70), byteOfDb(0), byteOfDb(5), byteOfDb(-35)]).toEqual([0, 0, 255, 255, 128]);
    expect(Math.abs(dbOfByte(byteOfDb(-36)) - -36)).toBeLessThan(70 / 255);
    expect(envelopeRate(60)).toBe(8000);
    expect(envelopeRate(3600)).toBe(2666);
    expect(envelopeRate(10 * 3600)).toBe(2000);
  });

  it('names thresholds with their words', () => {
    expect([-60, -55, -50, -36, -30, -26, -20].map(thresholdWord)).toEqual([
      'nearTotal', 'nearTotal', 'veryQuiet', 'quietRoom', 'faintNoise', 'faintNoise', 'aggressive',
    ]);
  });
});

describe('settings', () => {
  it('clamps stored values into their ranges and repairs missing ones', () => {
    localStorage.setItem('ve_silence_tool', JSON.stringify({ thresholdDb: -10, minSilenceSec: 0.1, padInSec: 'x', minSpeechSec: 9 }));
    expect(silenceToolPrefs.load()).toEqual({ thresholdDb: -20, minSilenceSec: 0.2, padOutSec: 0.15, padInSec: 0.1, minSpeechSec: 3 });
  });

  it('keys a scan by the file, its length, size, version and sound stream', () => {
    const source = { ...sourceOf('/m/a.wav', 10), info: { duration: 10, hasAudio: true, sizeBytes: 42, audioStreamIndex: 1 } } as ProjectSource;
    expect(scanKey(source, 10)).toBe('/m/a.wav::10.000::42::noversion::1');
    expect(scanKey(sourceOf('/m/a.wav', 10), 10)).toBe('/m/a.wav::10.000::nosize::noversion::default');
  });
});



describe('marks, skips and the status report', () => {
  const clipOf = (id: string, from: number, to: number, extra: Record<string, unknown> = {}) =>
    ({ id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...extra }) as ProjectClip;
  const silence = (start: number, end: number): Silence => ({ id: `s1:${Math.round(start * 1000)}`, sourceId: 's1', start, end, anchor: start });

  it('maps silences onto the clips that play them with sound, merging touching marks per clip and skips across clips', () => {
    // c1 plays 0–4, c2 plays 4–8 of the source after a 1 s gap, c3 (4–8 again) has its sound off.
    const clips = [clipOf('c1', 0, 4, { gapAfterSec: 1 }), clipOf('c2', 4, 8), clipOf('c3', 4, 8, { audioEnabled: false })];
    const marks = marksOf([silence(3, 4), silence(4, 5), silence(5, 5.5)], clips, 0);
    expect(marks).toEqual([
      { clipId: 'c1', start: 3, end: 4 },
      { clipId: 'c2', start: 5, end: 6.5 },
    ]);
    expect(skipsOf([...marks, { clipId: 'c9', start: 4, end: 5 }])).toEqual([{ start: 3, end: 6.5 }]);
    expect(silenceSeekTime(silence(4, 5), clips, 0)).toBe(4.5);
    expect(silenceSeekTime(silence(0.2, 1), clips, 0)).toBe(0);
  });

  it('reports the pending silences with their timeline place and the kept ones', () => {
    const clips = [clipOf('c1', 0, 4)];
    const base = { fraction: 0.5, error: null, fileName: 'talk.wav', settings: DEFAULTS, clips, headGapSec: 0, summary: { removedSec: 1.23456, clipsAfter: 2 } };
    const pending = [silence(1, 2.0004), silence(6, 7)];
    expect(silenceStatusReport({ ...base, status: 'analysing', pending: [], spared: new Set() })).toEqual({ status: 'analysing', file: 'talk.wav', settings: DEFAULTS, fraction: 0.5 });
    expect(silenceStatusReport({ ...base, status: 'ready', pending, spared: new Set(['s1:6000']) })).toEqual({
      status: 'ready',
      file: 'talk.wav',
      settings: DEFAULTS,
      silences: [
        { id: 's1:1000', sourceStart: 1, sourceEnd: 2, durationSec: 1, timeline: { start: 1, end: 2 } },
        { id: 's1:6000', sourceStart: 6, sourceEnd: 7, durationSec: 1, timeline: null, spared: true },
      ],
      removedSec: 1.235,
      clipsAfter: 2,
    });
    expect(formatSilenceStart(75.256)).toBe('1:15.26');
    expect(formatSilenceStart(-1)).toBe('0:00.00');
  });
});
