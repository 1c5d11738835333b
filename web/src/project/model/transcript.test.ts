import { describe, expect, it } from 'vitest';
import {
  buildSegments,
  convertLegacyClips,
  decodeMask,
  encodeMask,
  isSentenceEnd,
  mergeCoverage,
  readLegacyTranscript,
  readProjectTranscript,
  readReferenceSet,
  referenceBase,
  type LegacyClip,
} from './transcript';

describe('sentence ends', () => {
  it.each([
    ['world.', 'Next', true],
    ['world', 'Next', false],
    ['really?', 'yes', true],
    ['wow!"', 'he', true],
    ['(done.)', 'then', true],
    ['wait…', 'so', true],
    ['well...', 'so', true],
    ['Dr.', 'Smith', false],
    ['Mrs.', 'Jones', false],
    ['etc.', 'Then', true],
    ['etc.', 'and', false],
    ['etc.', '"Then', true],
    ['e.g.', 'apples', false],
    ['etc.', undefined, false],
    ['end.', undefined, true],
  ])('"%s" before %s ends a sentence: %s', (word, next, ends) => {
    expect(isSentenceEnd(word, next)).toBe(ends);
  });
});

const w = (text: string, start: number, end: number, speaker?: string) => ({
  text,
  start,
  end,
  speaker,
});

describe('segments', () => {
  it('ends runs at sentence ends and speaker changes, not after titles', () => {
    const words = [
      w('Ask', 0, 1),
      w('Dr.', 1, 2),
      w('Smith.', 2, 3),
      w('Yes', 3, 4, 'B'),
      w('sir', 4, 5, 'B'),
    ];
    expect(buildSegments(words)).toEqual([
      { id: 's001', wordStart: 0, wordEnd: 3 },
      { id: 's002', wordStart: 3, wordEnd: 5, speaker: 'B' },
    ]);
  });

  it('splits a run of 61 words without punctuation at its longest pause', () => {
    const words = Array.from({ length: 61 }, (_, i) =>
      w('word', i + (i >= 20 ? 2 : 0), i + 0.9 + (i >= 20 ? 2 : 0)),
    );
    expect(buildSegments(words).map((s) => [s.wordStart, s.wordEnd])).toEqual([
      [0, 20],
      [20, 61],
    ]);
  });

  it('splits equal pauses nearest the middle of the run', () => {
    const words = Array.from({ length: 61 }, (_, i) => w('word', i, i + 0.5));
    expect(buildSegments(words).map((s) => [s.wordStart, s.wordEnd])).toEqual([
      [0, 30],
      [30, 61],
    ]);
  });
});

describe('keep masks', () => {
  it.each([
    ['2,1', 3, [true, true, false]],
    ['0,3,5', 8, [false, false, false, true, true, true, true, true]],
    ['2,2', 3, null],
    ['', 0, []],
    ['', 2, null],
    ['1,x', 2, null],
    ['-1,3', 2, null],
  ])('mask "%s" over %d words', (mask, count, flags) => {
    expect(decodeMask(mask, count)).toEqual(flags);
  });

  it('encodes what it decodes', () => {
    for (const mask of ['3', '0,3,5', '2,1,1,4']) {
      const flags = decodeMask(
        mask,
        mask.split(',').reduce((n, p) => n + Number(p), 0),
      )!;
      expect(encodeMask(flags)).toBe(mask);
    }
  });
});

describe('reference sets', () => {
  const ids = new Set(['c1:4', 'c2:0']);
  it.each([
    [['c1:4@@c3'], false, ['c1:4@@c3']],
    [['c1:4@@'], false, []],
    [['__v6_leading__'], true, ['__v6_leading__']],
    [['__v6_leading__'], false, []],
    [['c2:0', 'c1:4', 'c2:0', 'gone', '', 7], false, ['c1:4', 'c2:0']],
    [['x'.repeat(515)], false, []],
    ['not a list', false, []],
  ])('%j (leading allowed: %s) reads as %j', (list, leading, expected) => {
    expect(readReferenceSet(list, ids, leading)).toEqual(expected);
  });

  it('takes the base of a reference', () => {
    expect(referenceBase('c1:4@@c3@@x')).toBe('c1:4');
    expect(referenceBase('c1:4')).toBe('c1:4');
  });
});

describe('project transcript', () => {
  it('drops invalid and repeated words and merges coverage per source', () => {
    const read = readProjectTranscript({
      words: [
        { id: 'a', text: 'hi', sourceId: 's1', sourceStart: 0, sourceEnd: 1 },
        { id: 'a', text: 'again', sourceId: 's1', sourceStart: 1, sourceEnd: 2 },
        { id: 'b@@c', text: 'x', sourceId: 's1', sourceStart: 1, sourceEnd: 2 },
        { id: 'c', text: 'x', sourceId: 's1', sourceStart: 2, sourceEnd: 2 },
        { id: 'd', text: 'x', sourceId: '', sourceStart: 2, sourceEnd: 3 },
        {
          id: 'e',
          text: 'far',
          sourceId: 's2',
          sourceStart: -90000,
          sourceEnd: 3,
          hidden: true,
          speaker: 'A',
        },
      ],
      coverage: [
        { sourceId: 's2', sourceStart: 0, sourceEnd: 5 },
        { sourceId: 's1', sourceStart: 4, sourceEnd: 6 },
        { sourceId: 's1', sourceStart: 0, sourceEnd: 4 },
        { sourceId: 's1', sourceStart: 9, sourceEnd: 8 },
      ],
    });
    expect(read).toEqual({
      words: [
        { id: 'a', text: 'hi', sourceId: 's1', sourceStart: 0, sourceEnd: 1 },
        {
          id: 'e',
          text: 'far',
          sourceId: 's2',
          sourceStart: -86400,
          sourceEnd: 3,
          speaker: 'A',
          hidden: true,
        },
      ],
      coverage: [
        { sourceId: 's1', sourceStart: 0, sourceEnd: 6 },
        { sourceId: 's2', sourceStart: 0, sourceEnd: 5 },
      ],
    });
    expect(readProjectTranscript({ words: [] })).toBeNull();
    expect(mergeCoverage([{ sourceId: 's', sourceStart: 0, sourceEnd: Infinity }])).toEqual([]);
  });

  it('cuts a long word text without splitting a character', () => {
    const read = readLegacyTranscript(
      { words: [{ text: `${'a'.repeat(999)}😀`, start: 0, end: 1 }] },
      's1',
      1,
    );
    expect(read?.words[0].text).toBe('a'.repeat(999));
  });
});

describe('converting legacy clips', () => {
  const clip = (
    id: string,
    words: [string, number, number][],
    extra: Partial<LegacyClip> = {},
  ): LegacyClip => ({
    id,
    sourceId: 's1',
    in: 0,
    out: 10,
    transcript: readLegacyTranscript(
      { words: words.map(([text, start, end]) => ({ text, start, end })) },
      's1',
      10,
    ),
    mask: null,
    trimmedGaps: [],
    ...extra,
  });

  it('shares a word two clips play and refers to the second use with "@@"', () => {
    const result = convertLegacyClips([
      clip('c1', [['hello', 1, 1.5]]),
      clip(
        'c2',
        [
          ['hello', 1.03, 1.52],
          ['there', 2, 2.5],
        ],
        { mask: '0,1,1' },
      ),
    ]);
    expect(result.projectTranscript?.words.map((x) => x.id)).toEqual(['c1:0', 'c2:1']);
    expect(result.cutIds).toEqual(['c1:0@@c2']);
    expect(result.projectTranscript?.coverage).toEqual([
      { sourceId: 's1', sourceStart: 0, sourceEnd: 10 },
    ]);
  });

  it('does not share words further apart than 0.05 s or on another source', () => {
    const result = convertLegacyClips([
      clip('c1', [['hello', 1, 1.5]]),
      clip('c2', [['hello', 1.07, 1.5]]),
      clip('c3', [['hello', 1, 1.5]], { sourceId: 's2' }),
    ]);
    expect(result.projectTranscript?.words.map((x) => x.id)).toEqual(['c1:0', 'c2:0', 'c3:0']);
  });

  it("turns the gap before a clip into the leading gap or the previous clip's last word", () => {
    const result = convertLegacyClips([
      clip('c1', [['a', 0, 1]], { trimmedGaps: [-1] }),
      clip(
        'c2',
        [
          ['b', 2, 3],
          ['c', 3, 4],
        ],
        { trimmedGaps: [0] },
      ),
      clip('c3', [['d', 5, 6]], { trimmedGaps: [-1, 7] }),
    ]);
    expect(result.trimmedGapIds).toEqual(['__v6_leading__', 'c2:0', 'c2:1']);
  });

  it('gives no transcript when no clip has one', () => {
    const bare: LegacyClip = {
      id: 'c1',
      sourceId: 's1',
      in: 0,
      out: 1,
      transcript: null,
      mask: null,
      trimmedGaps: [],
    };
    expect(convertLegacyClips([bare])).toEqual({
      projectTranscript: null,
      cutIds: [],
      trimmedGapIds: [],
    });
  });
});
