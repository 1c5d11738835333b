import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { ProjectWord } from '../../project/model/transcript';
import type { ClipSpan } from '../../project/model/wordView';
import { clip } from './__fixtures__/timelineClips';
import { landingRanges, removeSourceRanges, sourceRangeRemovalSummary, wordGapRemovalRanges, type SourceRange } from './sourceRanges';

const r = (start: number, end: number, sourceId = 's1'): SourceRange => ({ sourceId, start, end });
const at25 = () => 25;
const unknownRate = () => undefined;
const bounds = (clips: readonly ProjectClip[]) => clips.map((c) => [c.id, c.in, c.out]);

const spoken = (): ProjectClip =>
  clip('c1', 0, 10, {
    gapAfterSec: 2,
    fadeInSec: 0.5,
    fadeOutSec: 0.5,
    transcript: {
      sourceId: 's1',
      duration: 10,
      words: [
        { i: 0, text: 'before', start: 1, end: 1.5 },
        { i: 1, text: 'inside', start: 4.2, end: 4.4 },
        { i: 2, text: 'after', start: 7, end: 7.5 },
      ],
      segments: [],
    },
  } as Partial<ProjectClip>);

describe('removing source ranges from the storyline', () => {
  it('cuts a range out of a clip: the first piece keeps the id, the words outside stay, the gap and fades go to the edges', () => {
    const result = removeSourceRanges([spoken()], [r(3, 6)], at25, ['c2']);
    expect(bounds(result.clips)).toEqual([
      ['c1', 0, 3],
      ['c3', 6, 10],
    ]);
    expect(result.clips.map((c) => c.transcript?.words.map((w) => w.text))).toEqual([['before'], ['after']]);
    expect(result.clips.map((c) => c.gapAfterSec ?? 0)).toEqual([0, 2]);
    expect(result.clips.map((c) => [c.fadeInSec ?? 0, c.fadeOutSec ?? 0])).toEqual([
      [0.5, 0],
      [0, 0.5],
    ]);
    expect(result.clips.every((c) => c.windowFinal === true)).toBe(true);
    expect(result).toMatchObject({ removedSec: 3, skippedRanges: 0, clipsAfter: 2, noop: false, appliedRanges: [r(3, 6)] });
  });

  it.each([
    ['snaps a range onto the frame grid, start up and end down', [clip('c1', 0, 4)], [r(1.01, 1.99)], at25, [['c1', 0, 1.04], ['c2', 1.96, 4]], 0.92, 0],
    ['skips and counts a range shorter than one frame', [clip('c1', 0, 4)], [r(1.01, 1.03)], at25, [['c1', 0, 4]], 0, 1],
    ['drops a remaining piece shorter than one frame', [clip('c1', 0, 4)], [r(0.01, 2)], unknownRate, [['c1', 2, 4]], 2, 0],
    ['removes a clip the ranges cover whole', [clip('c1', 0, 2), clip('c2', 2, 4)], [r(0, 2)], unknownRate, [['c2', 2, 4]], 2, 0],
    ['leaves clips of other sources and clips without sound', [clip('c1', 0, 4, {}, 's2'), clip('c2', 0, 4, { audioEnabled: false })], [r(1, 2)], at25, [['c1', 0, 4], ['c2', 0, 4]], 0, 0],
    ['cuts one range from every clip that plays it, sped up clips by their rate', [clip('c1', 0, 4), clip('c2', 0, 4, { speed: 200 })], [r(1, 2)], at25, [['c1', 0, 1], ['c3', 2, 4], ['c2', 0, 1], ['c4', 2, 4]], 1.5, 0],
  ] as [string, ProjectClip[], SourceRange[], () => number | undefined, (string | number)[][], number, number][])(
    '%s',
    (_, clips, ranges, rate, expected, removedSec, skipped) => {
      const result = removeSourceRanges(clips, ranges, rate);
      expect(bounds(result.clips)).toEqual(expected);
      expect(result.removedSec).toBeCloseTo(removedSec, 6);
      expect(result.skippedRanges).toBe(skipped);
      expect(result.noop).toBe(removedSec === 0);
    },
  );

  it('keeps the cut stretch of a clip with detached sound as a silent piece, so its picture stays', () => {
    const result = removeSourceRanges([clip('c1', 0, 4, { linked: false })], [r(1, 2)], at25);
    expect(bounds(result.clips)).toEqual([
      ['c1', 0, 1],
      ['c2', 1, 2],
      ['c3', 2, 4],
    ]);
    expect(result.clips.map((c) => c.audioEnabled !== false)).toEqual([true, false, true]);
    expect(result.removedSec).toBe(0);
    expect(result.noop).toBe(false);
  });

  it('tells which ranges land, and sums a removal up without changing clips', () => {
    const clips = [clip('c1', 0, 4), clip('c2', 10, 12)];
    const ranges = [r(1, 2), r(5, 6), r(11, 11.5), r(1, 2, 's9')];
    expect(landingRanges(clips, ranges)).toEqual([r(1, 2), r(11, 11.5)]);
    // 11.5 s is not on the 25 fps grid: the cut ends at 11.48 s.
    const summary = sourceRangeRemovalSummary(clips, ranges, at25);
    expect(summary).toMatchObject({ skippedRanges: 0, clipsAfter: 4, appliedRanges: [r(1, 2), r(11, 11.5)] });
    expect(summary.removedSec).toBeCloseTo(1.48, 6);
    expect(clips.map((c) => c.out)).toEqual([4, 12]);
  });
});

describe('word gap removal ranges', () => {
  const word = (id: string, sourceStart: number, sourceEnd: number): ProjectWord => ({ id, text: id, sourceId: 's1', sourceStart, sourceEnd });
  const words = [word('a', 1, 1.5), word('b', 4, 4.5), word('c', 5, 5.5)];
  const span = { clipId: 'c1', clipIndex: 0, sourceId: 's1', in: 0, out: 8, wordStart: 0, wordEnd: 3, timelineStart: 2, duration: 8, transcribed: true, windowFinal: false } as ClipSpan;

  it('takes the pause between the kept words less the paddings, the edges of the clip included', () => {
    const removals = wordGapRemovalRanges([-1, 0, 2], words, [true, true, true], [span], { padIn: 0.1, padOut: 0.6 });
    expect(removals.map((g) => [g.afterWord, around(g.ranges[0]!)])).toEqual([
      [-1, [0, 0.9]],
      [0, [2.1, 3.9]],
      [2, [6.1, 8]],
    ]);
    expect(removals[1]!.preview).toEqual([{ start: 4.1, end: 5.9, wordPosition: 1 }]);
    expect(removals[2]!.preview[0]).toMatchObject({ wordPosition: 3, trailing: true });
  });

  it('skips cut words, so a gap reaches to the next kept word', () => {
    const removals = wordGapRemovalRanges([0], words, [true, false, true], [span], { padIn: 0.1, padOut: 0.6 });
    expect(removals.map((g) => around(g.ranges[0]!))).toEqual([[2.1, 4.9]]);
  });
});

function around(range: { start: number; end: number }) {
  return [Number(range.start.toFixed(3)), Number(range.end.toFixed(3))];
}
