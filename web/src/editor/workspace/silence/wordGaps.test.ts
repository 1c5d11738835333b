import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../../project/model/clips';
import { findWordGaps, wordGapRemoval } from './wordGaps';

const word = (sourceStart: number, sourceEnd: number, sourceId = 's1') => ({ id: `w${sourceStart}`, text: 'x', sourceId, sourceStart, sourceEnd });

interface Clip {
  sourceId?: string;
  in: number;
  out: number;
  /** The document indices of its words. */
  words: [number, number];
}

/** A transcript whose words play in the given clips, one after another from time 0. */
function documentOf(words: ReturnType<typeof word>[], clips: Clip[], mask = words.map(() => true)) {
  let at = 0;
  const clipSpans = clips.map((c, k) => {
    const span = { clipId: `c${k}`, clipIndex: k, sourceId: c.sourceId ?? 's1', in: c.in, out: c.out, wordStart: c.words[0], wordEnd: c.words[1], timelineStart: at, duration: c.out - c.in, transcribed: true, windowFinal: false };
    at += c.out - c.in;
    return span;
  });
  const heard = words.map((w, i) => {
    const span = clipSpans.find((s) => i >= s.wordStart && i < s.wordEnd)!;
    return { start: span.timelineStart + w.sourceStart - span.in, end: span.timelineStart + w.sourceEnd - span.in };
  });
  return { words, mask, clipSpans, transcript: { words: heard } };
}

describe('the word-gap finder', () => {
  // Words at 2–3, 4–5, 8–9 of a 12 s clip: pauses of 2 s before, 1 s, 3 s, and 3 s after.
  const words = [word(2, 3), word(4, 5), word(8, 9)];
  const whole = documentOf(words, [{ in: 0, out: 12, words: [0, 3] }]);
  const known = () => true;
  const none = { padIn: 0, padOut: 0 };
  it.each([
    ['every pause that reaches the threshold, the clip edges included', whole, 1, none, known, [-1, 0, 1, 2]],
    ['only the longer ones above a higher threshold', whole, 2.5, none, known, [1, 2]],
    ['the paddings are taken off before comparing', whole, 2.5, { padIn: 0.3, padOut: 0.3 }, known, [2]],
    // Before the first word only the audio kept before it counts, after the last only the audio after it.
    ['one padding at each edge', whole, 1.8, { padIn: 0.2, padOut: 1.3 }, known, [-1]],
    ['no edges when the file length is unknown', whole, 1, none, () => false, [0, 1]],
    ['a cut word joins the pauses around it', documentOf(words, [{ in: 0, out: 12, words: [0, 3] }], [true, false, true]), 3.5, none, known, [0]],
    ['a change of file is no pause', documentOf([word(2, 3), word(9, 10, 's2')], [{ in: 0, out: 4, words: [0, 1] }, { sourceId: 's2', in: 8, out: 12, words: [1, 2] }]), 1, none, known, [-1, 1]],
    // The 3 s between the words in their file were cut down to 1 s on the storyline.
    ['the pause as heard, not as the file has it', documentOf([word(2, 3), word(6, 7)], [{ in: 0, out: 3.5, words: [0, 1] }, { in: 5.5, out: 12, words: [1, 2] }]), 1.5, none, known, [-1, 1]],
    ['the silence before the first word from its clip start', documentOf(words, [{ in: 1.5, out: 12, words: [0, 3] }]), 1, none, known, [0, 1, 2]],
    ['nothing without kept words', documentOf(words, [{ in: 0, out: 12, words: [0, 3] }], [false, false, false]), 0.3, none, known, []],
  ])('%s', (_, document, threshold, padding, durationKnown, expected) => {
    expect(findWordGaps(document, threshold, padding, durationKnown)).toEqual(expected);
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
