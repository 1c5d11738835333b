import { describe, expect, it } from 'vitest';
import { chunkPlanFor, planChunks, silenceShare, type TimeRange } from './chunkPlan';

const chunking = (provider: string) => chunkPlanFor(provider).chunking;
const ranges = (...pairs: Array<[number, number]>): TimeRange[] => pairs.map(([start, end]) => ({ start, end }));

describe('chunk plans', () => {
  it.each<[string, number, TimeRange[], string, TimeRange[]]>([
    ['a short file with any plan', 14, [], 'gemini', ranges([0, 14])],
    ['a short file with the local plan', 14, [], 'local', ranges([0, 14])],
    ['100 s locally without silences', 100, [], 'local', ranges([0, 10], [10, 40], [40, 70], [70, 100])],
    ['a silence at 38 s moves the second cut', 100, ranges([37.5, 38.5]), 'local', ranges([0, 10], [10, 38], [38, 68], [68, 100])],
    ['a silence outside the window is ignored', 100, ranges([50.5, 51.5]), 'local', ranges([0, 10], [10, 40], [40, 70], [70, 100])],
    ['two silences equally near: the earlier wins', 60, ranges([42, 44], [36, 38]), 'local', ranges([0, 10], [10, 37], [37, 60])],
    ['the first chunk ends at a silence near 10 s', 40, ranges([11, 12]), 'local', ranges([0, 11.5], [11.5, 40])],
    ['an online plan cuts about every 20 minutes', 3000, [], 'scribe', ranges([0, 10], [10, 1210], [1210, 2410], [2410, 3000])],
  ])('%s', (_name, duration, silences, provider, expected) => {
    expect(planChunks(duration, silences, chunking(provider))).toEqual(expected);
  });

  it.each([0, -3, Number.NaN, Number.POSITIVE_INFINITY])('a duration of %d gives no chunks', (duration) => {
    expect(planChunks(duration, [], chunking('local'))).toEqual([]);
  });

  it('repairs parameters that cannot be used', () => {
    // A target of 0 becomes 1 s and a missing max 1.5 times the target.
    expect(planChunks(3, [], { target: 0, max: Number.NaN, searchWindow: -1 })).toEqual(ranges([0, 1], [1, 2], [2, 3]));
    // A first chunk longer than the main chunks is held to the main max.
    expect(planChunks(25, [], { target: 10, max: 12, searchWindow: 0, firstChunk: { target: 30, max: 40 } })).toEqual(
      ranges([0, 12], [12, 22], [22, 25]),
    );
  });

  it('names what each provider needs', () => {
    expect(chunkPlanFor('local')).toMatchObject({ chunkCodec: 'wav', chunkSource: 'span', concurrency: 1, allowEmpty: true, retry: { attempts: 1 } });
    expect(chunkPlanFor('mai')).toMatchObject({ chunkCodec: 'flac', chunkSource: 'extract', retry: { attempts: 5, baseDelayMs: 2000 } });
    expect(chunkPlanFor('anything')).toEqual(chunkPlanFor('gemini'));
    expect(chunkPlanFor('gemini').concurrency).toBeUndefined();
  });
});

describe('silence share', () => {
  it.each<[string, number, number, TimeRange[], number]>([
    ['an empty range', 5, 5, [], 1],
    ['no silences', 0, 10, [], 0],
    ['a silence reaching past the range', 0, 10, ranges([8, 20]), 0.2],
    ['overlapping silences count twice', 0, 10, ranges([0, 5], [0, 5]), 1],
  ])('%s', (_name, start, end, silences, share) => {
    expect(silenceShare(start, end, silences)).toBeCloseTo(share);
  });
});
