import { describe, expect, it } from 'vitest';
import { decodeMask, encodeMask } from '../../project/model/transcript';
import { clip, words } from './__fixtures__/timelineClips';
import {
  buildStoryDocument,
  copyOwnerOf,
  documentStats,
  isKept,
  keptCount,
  maskOrNull,
  spanAt,
  spansSignature,
  sourceToSpan,
  spanToSource,
  wordAt,
  writeBackMasks,
} from './wordMasks';

const K = true;
const C = false;

describe('run-length masks', () => {
  it('counts the kept words of a mask', () => {
    expect(keptCount(decodeMask(encodeMask([true, false, false, true, true]), 5) ?? [])).toBe(3);
    expect(keptCount([])).toBe(0);
  });

  it.each([
    ['2,1,1', 4, [K, K, C, K]],
    ['0,1,1', 2, [C, K]],
    ['2,1', 4, null],
    ['', 0, []],
    ['  ', 0, []],
    ['', 3, null],
    [' 3 ', 3, [K, K, K]],
    ['1,-1', 0, null],
    ['1,x', 2, null],
    ['5', 3, null],
  ])('decodeMask(%j, %i)', (text, count, flags) => {
    expect(decodeMask(text, count)).toEqual(flags);
  });

  it.each([
    [[K, K, C, K], '2,1,1'],
    [[C, K], '0,1,1'],
    [[], ''],
  ])('encodeMask %j round-trips as %s', (flags, text) => {
    expect(encodeMask(flags)).toBe(text);
    expect(decodeMask(text, flags.length)).toEqual(flags);
  });

  it('stores no mask when nothing is cut and reads out-of-range indexes as not kept', () => {
    expect(maskOrNull([K, K])).toBeNull();
    expect(maskOrNull([])).toBeNull();
    expect(maskOrNull([K, C])).toBe('1,1');
    expect([isKept([K], 0), isKept([K], 1), isKept([K], -1), isKept([K], 0.5)]).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});

describe('buildStoryDocument', () => {
  // c1 plays source 0..3 of s1 at double speed after a 1 s head gap, then a 2 s gap;
  // c2 plays s2 10..13.
  const storyline = [
    clip('c1', 0, 3, { transcript: words('s1', 0, 3), mask: '1,1,1', speed: 200, gapAfterSec: 2 }),
    clip('c2', 10, 13, { transcript: words('s2', 9.5, 3), trimmedGaps: [-1, 1] }),
    clip('c3', 20, 22, { transcript: words('s1', 20, 2), trimmedGaps: [-1, 7] }),
  ];
  const doc = buildStoryDocument(storyline, { sourceId: 's1', headGapSec: 1 });

  it('maps words to timeline seconds, clamped into their clip', () => {
    const ms = (x: number) => Math.round(x * 1000) / 1000;
    const times = doc.transcript.words.map((w) => [w.i, ms(w.start), ms(w.end)]);
    expect(times.slice(0, 4)).toEqual([
      [0, 1, 1.4],
      [1, 1.5, 1.9],
      [2, 2, 2.4],
      // w0 of c2 starts at 9.5, before the clip's in-point 10: it starts where the clip does.
      [3, 4.5, 4.8],
    ]);
    expect(doc.duration).toBe(1 + 1.5 + 2 + 3 + 2);
    expect(doc.transcript.duration).toBe(doc.duration);
    expect(doc.transcript.sourceId).toBe('s1');
  });

  it('joins masks and moves trimmed pauses to document indexes', () => {
    expect(doc.mask).toEqual([K, C, K, K, K, K, K, K]);
    // c2's -1 is the pause after c1's last word (2), c3's -1 after c2's last (5); 7 is dropped.
    expect(doc.trimmedGaps).toEqual([2, 4, 5]);
    expect(doc.spans.map((s) => [s.clipId, s.wordStart, s.wordEnd, s.timelineStart])).toEqual([
      ['c1', 0, 3, 1],
      ['c2', 3, 6, 4.5],
      ['c3', 6, 8, 7.5],
    ]);
  });

  it('writes document flags back into the clips whose spans still match', () => {
    const flags = [K, K, K, C, K, C, K, K];
    const back = writeBackMasks(storyline, doc.spans, flags, [-1, 2, 4, 6]);
    expect(back.map((c) => [c.mask, c.trimmedGaps])).toEqual([
      [null, [-1, 2]],
      ['0,1,1,1', [1]],
      [null, [0]],
    ]);
    const moved = [storyline[1], storyline[0], storyline[2]];
    expect(writeBackMasks(moved, doc.spans, flags, [])[0]).toBe(storyline[1]);
    expect(writeBackMasks(storyline, doc.spans, doc.mask, [2, 4, 5])).not.toBe(storyline);
    const unchanged = writeBackMasks(storyline, doc.spans, doc.mask, [4]);
    expect(writeBackMasks(unchanged, doc.spans, doc.mask, [4])).toBe(unchanged);
  });

  it('reports clips and words kept against a transcript', () => {
    expect(documentStats(doc, { words: new Array(10).fill(null), duration: 40 })).toEqual({
      clips: 3,
      wordsKept: 8,
      wordsDropped: 2,
      sourceDuration: 40,
    });
  });

  it('finds spans by time and maps through their clip', () => {
    expect(spanAt(doc.spans, 0)?.clipId).toBe('c1');
    expect(spanAt(doc.spans, 3.5)?.clipId).toBe('c2');
    expect(spanAt(doc.spans, 99)?.clipId).toBe('c3');
    expect(spanAt(doc.spans, -1)).toBeUndefined();
    expect(spanAt(doc.spans, Number.NaN)).toBeUndefined();
    expect(spanToSource(doc.spans[0], 2)).toBe(2);
    expect(sourceToSpan(doc.spans[0], 2)).toBe(2);
    expect(spanToSource(doc.spans[1], 5)).toBe(10.5);
  });

  it('signs the layout of spans', () => {
    expect(spansSignature(doc.spans)).toBe('c1:0-3:1.5|c2:3-6:3|c3:6-8:2');
    const longer = buildStoryDocument([{ ...storyline[0], out: 4 }, ...storyline.slice(1)]);
    expect(spansSignature(longer.spans)).not.toBe(spansSignature(doc.spans));
  });
});

describe('wordAt', () => {
  const list = [
    { start: 1, end: 2 },
    { start: 3, end: 4 },
  ];
  it.each([
    ['inside a word', 1.5, { padIn: 0.1 }, 0],
    ['0.0005 s before its end, counted as after it', 1.9995, { padIn: 0.1 }, 0],
    ['0.0005 s before its end, the next word within padIn', 1.9995, { padIn: 1.5 }, 1],
    ['in the pause', 2.5, { padIn: 0.1 }, 0],
    ['just before the next word', 2.95, { padIn: 0.1 }, 1],
    ['before any word', 0.5, { padIn: 0.1 }, undefined],
    ['just before the first word', 0.95, { padIn: 0.1 }, 0],
    ['after the last word', 10, { padIn: 0.1 }, 1],
  ])('%s', (_name, t, pads, expected) => {
    expect(wordAt(list, t, pads)).toBe(expected);
  });
});

describe('copyOwnerOf', () => {
  it.each([
    ['c1:4@@c7', 'c7'],
    ['c1:4@@c2@@c9', 'c9'],
    ['c1:4', undefined],
    ['c1:4@@', undefined],
  ])('%s', (id, owner) => {
    expect(copyOwnerOf(id)).toBe(owner);
  });
});
