import { describe, expect, it } from 'vitest';
import type { ProjectWord } from '../project/model/transcript';
import type { BuiltSegment } from './keptTimeline';
import {
  allocateWordIds,
  complementRanges,
  findUncoveredRanges,
  installChange,
  timelineWordsToV6,
  transcribedWindows,
  uncoveredSourceWindows,
} from './projectWords';

const segment = (clipId: string, sourceId: string, sourceStart: number, audioStart: number, audioEnd: number): BuiltSegment => ({
  clipId,
  sourceId,
  sourceStart,
  sourceEnd: sourceStart + (audioEnd - audioStart),
  audioStart,
  audioEnd,
});
const word = (id: string, sourceStart: number, sourceEnd: number, text = id, sourceId = 's1'): ProjectWord => ({ id, text, sourceId, sourceStart, sourceEnd });

describe('stitched words to project words', () => {
  const segments = [segment('c1', 's1', 100, 0, 60), segment('c2', 's1', 300, 60, 90)];

  it('maps each word into its segment, cut at the segment end, numbered per clip', () => {
    const { words } = timelineWordsToV6(
      [
        { text: 'edge', start: 59.98, end: 60.4 },
        { text: 'next', start: 60, end: 60.5, speaker: 'A' },
        { text: 'tail', start: 90, end: 90.2 },
        { text: 'late', start: 95, end: 96 },
        { text: 'bad', start: 5, end: 4 },
        { text: 'point', start: 89.999, end: 89.999 },
      ],
      segments,
    );
    expect(words.map((w) => [w.id, w.text, w.sourceStart, +w.sourceEnd.toFixed(6), w.speaker])).toEqual([
      ['c1:0', 'edge', 159.98, 160, undefined],
      ['c2:0', 'next', 300, 300.5, 'A'],
    ]);
  });

  it('keeps one of two repeats of a stretch heard through two clips', () => {
    const twice = [segment('a', 's1', 10, 0, 5), segment('b', 's1', 10, 5, 10)];
    const { words } = timelineWordsToV6(
      [
        { text: 'same', start: 2, end: 2.3 },
        { text: 'same', start: 7.03, end: 7.31 },
        { text: 'other', start: 7.03, end: 7.31 },
      ],
      twice,
    );
    expect(words.map((w) => [w.id, w.text])).toEqual([
      ['a:0', 'same'],
      // Numbers are given before repeats are dropped.
      ['b:1', 'other'],
    ]);
  });
});

describe('stitched words of a file with several sound streams', () => {
  // The file's two microphones, each heard through its own clip, then another file at the same times.
  const streams = [
    { ...segment('m1', 'cam-audio-1', 10, 0, 5), sourcePath: '/m/cam.mkv' },
    { ...segment('m2', 'cam-audio-2', 10, 5, 10), sourcePath: '/m/cam.mkv' },
    { ...segment('o1', 'other', 10, 10, 15), sourcePath: '/m/other.mkv' },
  ];
  it.each([
    ['one voice on both microphones: each word once, from the stream heard first', [{ text: 'Hello', start: 1, end: 1.4 }, { text: 'hello', start: 6.08, end: 6.5 }], ['m1:0 Hello 11']],
    ['a word reaching over a whole second on the second microphone', [{ text: 'long', start: 0.9, end: 2.6 }, { text: 'long', start: 7.5, end: 7.6 }], ['m1:0 long 10.9']],
    ['the microphones saying different words at once', [{ text: 'yes', start: 1, end: 1.4 }, { text: 'no', start: 6, end: 6.4 }], ['m1:0 yes 11', 'm2:0 no 11']],
    ['the same word said later on the other microphone', [{ text: 'again', start: 1, end: 1.4 }, { text: 'again', start: 6.5, end: 6.9 }], ['m1:0 again 11', 'm2:0 again 11.5']],
    ['the same word at the same time in another file', [{ text: 'same', start: 1, end: 1.4 }, { text: 'same', start: 11, end: 11.4 }], ['m1:0 same 11', 'o1:0 same 11']],
  ])('%s', (_, heard, kept) => {
    expect(timelineWordsToV6(heard, streams).words.map((w) => `${w.id} ${w.text} ${+w.sourceStart.toFixed(3)}`)).toEqual(kept);
  });
});

describe('installing a run over another sound stream of the same file', () => {
  // The camera's two microphones, each a source of its own, and another file.
  const files: Record<string, string> = { 'cam-audio-1': '/m/cam.mkv', 'cam-audio-2': '/m/cam.mkv', other: '/m/other.mkv' };
  const fileOf = (sourceId: string) => files[sourceId];
  // The first microphone's words from an earlier run, one of them cut.
  const first = [word('m1:0', 1, 1.4, 'Hello', 'cam-audio-1'), word('m1:1', 2, 2.5, 'garden', 'cam-audio-1'), word('m1:2', 6, 6.4, 'there', 'cam-audio-1')];
  it.each([
    ['one voice on both microphones: the earlier words stay, none twice', [word('m2:0', 1.04, 1.45, 'hello', 'cam-audio-2'), word('m2:1', 2.02, 2.5, 'garden', 'cam-audio-2')], ['m1:0 Hello', 'm1:1 garden', 'm1:2 there']],
    ['the second microphone saying something else meanwhile', [word('m2:0', 1.04, 1.45, 'yellow', 'cam-audio-2'), word('m2:1', 4, 4.3, 'later', 'cam-audio-2')], ['m1:0 Hello', 'm1:1 garden', 'm1:2 there', 'm2:0 yellow', 'm2:1 later']],
    ['the same word at the same time in another file', [word('o:0', 1, 1.4, 'Hello', 'other')], ['m1:0 Hello', 'm1:1 garden', 'm1:2 there', 'o:0 Hello']],
  ])('%s', (_, heard, kept) => {
    const windows = [...new Set(heard.map((w) => w.sourceId))].map((sourceId) => ({ sourceId, sourceStart: 0, sourceEnd: 8 }));
    const change = installChange({ transcript: { words: first }, cuts: ['m1:1'], trims: [], words: heard, windows, fileOf });
    expect(change.transcript.words.map((w) => `${w.id} ${w.text}`)).toEqual(kept);
    expect(change.cuts).toEqual(['m1:1']);
    // The stream is transcribed: no new part is left on it.
    expect(change.transcript.coverage).toEqual(windows);
  });

  it('lets the old words of both streams give way when both are transcribed again', () => {
    // The run heard "hello" on both and kept the first microphone's; the old words are no hindrance.
    const old = [...first, word('m2:0', 1.04, 1.45, 'hello', 'cam-audio-2')];
    const heard = [word('m1:0', 1.02, 1.4, 'hello', 'cam-audio-1'), word('m1:1', 6, 6.4, 'there', 'cam-audio-1')];
    const windows = ['cam-audio-1', 'cam-audio-2'].map((sourceId) => ({ sourceId, sourceStart: 0, sourceEnd: 8 }));
    const change = installChange({ transcript: { words: old }, cuts: [], trims: [], words: heard, windows, fileOf });
    expect(change.transcript.words.map((w) => `${w.id} ${w.text} ${w.sourceStart}`)).toEqual(['m1:3 hello 1.02', 'm1:4 there 6']);
  });
});

describe('installing a run', () => {
  it('continues numbered ids after the highest old number and suffixes other ids in use', () => {
    const fresh = allocateWordIds(['c1:7', 'c1:2', 'x', 'x~2'], [word('c1:0', 0, 1), word('c1:1', 1, 2), word('x', 2, 3), word('c2:0', 3, 4)]);
    expect(fresh.map((w) => w.id)).toEqual(['c1:8', 'c1:9', 'x~3', 'c2:0']);
  });

  it('moves the cut and the trim of a replaced word to the new words inside its range', () => {
    const old = [word('c1:6', 9, 10), word('c1:7', 10, 11), word('c2:0', 50, 51)];
    const change = installChange({
      transcript: { words: old },
      cuts: ['c1:7', 'c1:7@@c3', 'c2:0', 'gone'],
      trims: ['__v6_leading__', 'c1:7'],
      words: [word('c1:0', 9, 9.9, 'a'), word('c1:1', 10.1, 10.4, 'b'), word('c1:2', 10.5, 10.9, 'c'), word('c1:3', 11.5, 12, 'd')],
      windows: [{ sourceId: 's1', sourceStart: 8, sourceEnd: 12 }],
    });
    expect(change.transcript.words.map((w) => w.id)).toEqual(['c2:0', 'c1:8', 'c1:9', 'c1:10', 'c1:11']);
    expect(change.cuts).toEqual(['c1:10', 'c1:10@@c3', 'c1:9', 'c1:9@@c3', 'c2:0']);
    expect(change.trims).toEqual(['__v6_leading__', 'c1:10']);
    expect(change.transcript.coverage).toEqual([{ sourceId: 's1', sourceStart: 8, sourceEnd: 12 }]);
  });

  // A clip kept beside a cut word ends on a frame, a hair into that word: the word was not heard
  // again, so it stays with its cut; a word the run did hear again gives way as before.
  it('keeps a cut word that the windows only reach a hair into', () => {
    const old = [word('c1:0', 0.66, 0.97, 'my'), word('c1:1', 0.97, 1.11, 'hair'), word('c1:2', 9.37, 9.92, 'garden'), word('c1:3', 9.92, 10.4, 'grows')];
    const change = installChange({
      transcript: { words: old },
      cuts: ['c1:0', 'c1:2@@c1'],
      trims: [],
      // Heard: "hair" again, then up to 0.03 s into "garden"; after the cut, the second half of
      // "grows", whose middle lies in the old word.
      words: [word('c1:0', 0.97, 1.1, 'hair'), word('c1:1', 8.5, 8.78, 'beautiful'), word('c1:2', 10.2, 10.38, 'grows')],
      windows: [{ sourceId: 's1', sourceStart: 0.96, sourceEnd: 9.4 }, { sourceId: 's1', sourceStart: 10.2, sourceEnd: 12 }],
    });
    expect(change.transcript.words.map((w) => [w.id, w.text])).toEqual([
      ['c1:0', 'my'], ['c1:2', 'garden'], ['c1:4', 'hair'], ['c1:5', 'beautiful'], ['c1:6', 'grows'],
    ]);
    expect(change.cuts).toEqual(['c1:0', 'c1:2@@c1']);
  });

  it('joins the new coverage with the old and leaves words outside the windows alone', () => {
    const change = installChange({
      transcript: { words: [word('w', 1, 2, 'w', 's2')], coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 5 }] },
      cuts: ['w'],
      trims: [],
      words: [],
      windows: [{ sourceId: 's1', sourceStart: 5, sourceEnd: 9 }],
    });
    expect(change.transcript).toEqual({ words: [word('w', 1, 2, 'w', 's2')], coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 9 }] });
    expect(change.cuts).toEqual(['w']);
  });

  it('takes, from a partial result, only the source ranges under the covered audio', () => {
    const segments = [segment('c1', 's1', 0, 0, 100), segment('c2', 's2', 50, 100, 200)];
    expect(transcribedWindows(segments, [{ start: 0, end: 120 }])).toEqual([
      { sourceId: 's1', sourceStart: 0, sourceEnd: 100 },
      { sourceId: 's2', sourceStart: 50, sourceEnd: 70 },
    ]);
    expect(uncoveredSourceWindows(segments, [{ start: 0, end: 120 }])).toEqual([{ clipId: 'c2', sourceId: 's2', in: 70, out: 150 }]);
    // Parts come back in any order and may overlap.
    const parts = [{ start: 160, end: 180 }, { start: 0, end: 30 }, { start: 20, end: 40 }, { start: 40, end: 100 }];
    expect(uncoveredSourceWindows(segments, parts)).toEqual([
      { clipId: 'c2', sourceId: 's2', in: 50, out: 110 },
      { clipId: 'c2', sourceId: 's2', in: 130, out: 150 },
    ]);
  });
});

describe('ranges without transcript', () => {
  it('finds the parts of each window that no word and no coverage of its source reach', () => {
    const transcript = { words: [word('a', 2, 3), word('b', 3, 4)], coverage: [{ sourceId: 's1', sourceStart: 6, sourceEnd: 8 }] };
    expect(findUncoveredRanges([{ clipId: 'c1', sourceId: 's1', in: 0, out: 10 }, { clipId: 'c2', sourceId: 's2', in: 0, out: 1 }], transcript)).toEqual([
      { clipId: 'c1', sourceId: 's1', in: 0, out: 2 },
      { clipId: 'c1', sourceId: 's1', in: 4, out: 6 },
      { clipId: 'c1', sourceId: 's1', in: 8, out: 10 },
      { clipId: 'c2', sourceId: 's2', in: 0, out: 1 },
    ]);
    expect(findUncoveredRanges([{ clipId: 'c1', sourceId: 's1', in: 6, out: 8 }], transcript)).toEqual([]);
    // Between words a hair apart nothing is left to transcribe.
    const close = { words: [word('a', 2, 3), word('b', 3 + 5e-7, 4)] };
    expect(findUncoveredRanges([{ clipId: 'c1', sourceId: 's1', in: 2.5, out: 5 }], close)).toEqual([{ clipId: 'c1', sourceId: 's1', in: 4, out: 5 }]);
  });

  it.each([
    [[{ start: 2, end: 4 }], 10, [[0, 2], [4, 10]]],
    [[{ start: 5, end: 12 }, { start: 0, end: 1 }], 10, [[1, 5]]],
    [[], 3, [[0, 3]]],
  ])('complements %j within %d', (ranges, total, want) => {
    expect(complementRanges(ranges, total).map((r) => [r.start, r.end])).toEqual(want);
  });
});
