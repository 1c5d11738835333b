import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { findWordGaps, wordGapRemoval } from './wordGaps';

const word = (sourceStart: number, sourceEnd: number, sourceId = 's1') => ({ id: `w${sourceStart}`, text: 'x', sourceId, sourceStart, sourceEnd });

describe('the word-gap finder', () => {
  // Words at 2–3, 4–5, 8–9 of a 12 s file: pauses of 2 s before, 1 s, 3 s, and 3 s after.
  const words = [word(2, 3), word(4, 5), word(8, 9)];
  const all = [true, true, true];
  const twelve = () => 12;
  const none = { padIn: 0, padOut: 0 };
  it.each([
    ['every pause that reaches the threshold, the file edges included', words, all, 1, none, twelve, [-1, 0, 1, 2]],
    ['only the longer ones above a higher threshold', words, all, 2.5, none, twelve, [1, 2]],
    ['the paddings are taken off before comparing', words, all, 2.5, { padIn: 0.3, padOut: 0.3 }, twelve, [2]],
    // Before the first word only the audio kept before it counts, after the last only the audio after it.
    ['one padding at each edge', words, all, 1.8, { padIn: 0.2, padOut: 1.3 }, twelve, [-1]],
    ['no edges when the file length is unknown', words, all, 1, none, () => undefined, [0, 1]],
    ['a cut word joins the pauses around it', words, [true, false, true], 3.5, none, twelve, [0]],
    ['a change of file is no pause', [word(2, 3), word(9, 10, 's2')], [true, true], 1, none, twelve, [-1, 1]],
    ['nothing without kept words', words, [false, false, false], 0.3, none, twelve, []],
  ])('%s', (_, list, mask, threshold, padding, duration, expected) => {
    expect(findWordGaps(list, mask, threshold, padding, duration)).toEqual(expected);
  });
});

describe('the word-gap removal', () => {
  const words = [word(2, 3), word(4, 5), word(8, 9)];
  const spans = [{ clipId: 'c1', clipIndex: 0, sourceId: 's1', in: 0, out: 12, wordStart: 0, wordEnd: 3, timelineStart: 0, duration: 12, transcribed: true, windowFinal: false }];
  const document = { words, mask: [true, true, true], clipSpans: spans } as never;
  const clips = [{ id: 'c1', sourceId: 's1', in: 0, out: 12 } as ProjectClip];

  it('offers the gaps that land in clips and cuts them less the paddings', () => {
    const { offers, result } = wordGapRemoval(document, [0, 1, 2], { padIn: 0.1, padOut: 0.2 }, clips, () => 10);
    expect(offers.map((o) => [o.afterWord, o.ranges[0]!.start, o.ranges[0]!.end])).toEqual([
      [0, 3.2, 3.9],
      [1, 5.2, 7.9],
      [2, 9.2, 12],
    ]);
    expect(result.removedSec).toBeCloseTo(0.7 + 2.7 + 2.8, 6);
    expect(result.clips.map((c) => [c.in, c.out])).toEqual([
      [0, 3.2],
      [3.9, 5.2],
      [7.9, 9.2],
    ]);
  });

  it('leaves out gaps whose stretch is no longer on the storyline', () => {
    const trimmed = [{ id: 'c1', sourceId: 's1', in: 0, out: 6 } as ProjectClip];
    const { offers, result } = wordGapRemoval(document, [0, 1, 2], { padIn: 0.1, padOut: 0.2 }, trimmed, () => 10);
    expect(offers.map((o) => o.afterWord)).toEqual([0, 1]);
    expect(result.clips.map((c) => [c.in, c.out])).toEqual([
      [0, 3.2],
      [3.9, 5.2],
    ]);
  });
});
