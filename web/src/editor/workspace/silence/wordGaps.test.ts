import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import type { ProjectSource } from '../../../project/model/sources';
import { placeProjectWords } from '../../transcript/placement';
import { followHeardStreams, heardSound } from './heardSound';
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

  // Words off the frame grid, some a hair apart: removing every gap between them, at any padding
  // and frame rate, leaves each word whole inside one clip, so the transcript still shows it.
  it.each([
    [{ padIn: 0, padOut: 0 }, 25],
    [{ padIn: 0.05, padOut: 0.05 }, 30000 / 1001],
    [{ padIn: 0.1, padOut: 0.6 }, 24],
  ])('never reaches into a word, with paddings %o at %d frames a second', (padding, rate) => {
    const said = [word(0.513, 1.287), word(1.3, 2.433), word(4.01, 4.6), word(6.777, 7.2), word(7.21, 8.05)];
    const one = [{ ...spans[0]!, out: 9, duration: 9, wordEnd: said.length }];
    const { result } = wordGapRemoval({ words: said, mask: said.map(() => true), clipSpans: one } as never, [-1, 0, 1, 2, 3, 4], padding, [{ ...clips[0]!, out: 9 }], () => rate);
    expect(result.noop).toBe(false);
    const placed = placeProjectWords(result.clips.map((clip) => ({ clip, sourceId: clip.sourceId })), said, new Set());
    expect(placed.words.map((w) => w.id)).toEqual(said.map((w) => w.id));
  });
});

// A camera with two microphones placed as its picture (sound off) over a clip of each stream; the
// voice, and so the transcript's words, are on the second stream. Its pauses are cut from the
// picture, and both streams are cut to the picture's pieces and placed under them.
describe('the word-gap removal on a camera whose streams play under its picture', () => {
  const sources = [
    { id: 'cam', info: { duration: 12, hasAudio: true, frameRate: 25 } },
    { id: 'cam-1', audioStreamOf: 'cam', info: { duration: 12, hasAudio: true } },
    { id: 'cam-2', audioStreamOf: 'cam', info: { duration: 12, hasAudio: true } },
  ] as ProjectSource[];
  const picture: ProjectClip = { id: 'c1', sourceId: 'cam', in: 0, out: 12, audioEnabled: false, transcript: null, mask: null, trimmedGaps: [] };
  const stream = (id: string, sourceId: string, fields: Partial<LiftedClip> = {}) =>
    ({ id, sourceId, in: 0, out: 12, connectStartSec: 0, videoTrack: 1, videoEnabled: false, ...fields }) as LiftedClip;
  const words = [word(2, 3, 'cam-2'), word(4, 5, 'cam-2'), word(8, 9, 'cam-2')];
  const spans = [{ clipId: 'l2', clipIndex: 0, sourceId: 'cam-2', in: 0, out: 12, wordStart: 0, wordEnd: 3, timelineStart: 0, duration: 12, transcribed: true, windowFinal: false }];
  const document = { words, mask: [true, true, true], clipSpans: spans } as never;
  const pieces = (clips: readonly { in: number; out: number }[]) => clips.map((c) => [c.in, c.out]);
  it.each([
    {
      name: 'the picture and both streams lose the same stretches',
      lifted: [stream('l1', 'cam-1'), stream('l2', 'cam-2')],
      picture: [[0, 3.2], [3.9, 5.2], [7.9, 12]],
      streams: { 'cam-1': [[0, 0, 3.2], [3.9, 3.2, 4.5], [7.9, 4.5, 8.6]], 'cam-2': [[0, 0, 3.2], [3.9, 3.2, 4.5], [7.9, 4.5, 8.6]] },
    },
    {
      // The voice moved away from its picture no longer plays with it: cutting the picture alone
      // would part them, so nothing is offered.
      name: 'streams that do not play exactly under the picture are left alone',
      lifted: [stream('l1', 'cam-1'), stream('l2', 'cam-2', { connectStartSec: 0.5 })],
      picture: [[0, 12]],
      streams: { 'cam-1': [[0, 0, 12]], 'cam-2': [[0, 0.5, 12.5]] },
    },
  ])('$name', ({ lifted, picture: expectedPicture, streams }) => {
    const heard = heardSound(sources[0], sources, [picture], lifted, 0);
    const { offers, result } = wordGapRemoval(document, [0, 1], { padIn: 0.1, padOut: 0.2 }, heard.clips, () => 10, lifted.map((c) => c.id), heard.under);
    const after = followHeardStreams(heard, [picture], lifted, result.clips, 0);
    expect(offers.length).toBe(expectedPicture.length - 1);
    expect(pieces(after.clips)).toEqual(expectedPicture);
    expect(after.clips.every((c) => c.audioEnabled === false)).toBe(true);
    for (const [sourceId, expected] of Object.entries(streams)) {
      const mine = after.lifted.filter((l) => l.sourceId === sourceId).sort((a, b) => a.connectStartSec - b.connectStartSec);
      expect(mine.map((l) => [l.in, l.connectStartSec, l.connectStartSec + l.out - l.in].map((x) => Number(x.toFixed(6))))).toEqual(expected);
    }
  });
});
