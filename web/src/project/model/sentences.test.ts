import { describe, expect, it } from 'vitest';
import { capitalizeSentenceStarts, keptSentenceCapitals, restoreSegments, segmentTranscript } from './sentences';

const spoken = (text: string, speaker?: string) =>
  text.split(' ').map((t, i) => ({ text: t, start: i, end: i + 0.5, speaker }));

const ranges = (segments: { wordStart: number; wordEnd: number }[]) =>
  segments.map((s) => [s.wordStart, s.wordEnd]);

describe('segmentTranscript', () => {
  it.each([
    ['Dr. Smith arrived.', [[0, 3]]],
    [
      'It was 5 p.m. Then we left.',
      [
        [0, 4],
        [4, 7],
      ],
    ],
    ['at 5 p.m. then left', [[0, 5]]],
    [
      'Wait... so Really?! yes',
      [
        [0, 1],
        [1, 3],
        [3, 4],
      ],
    ],
    [
      '“Stop!” he said',
      [
        [0, 1],
        [1, 3],
      ],
    ],
  ])('%s', (text, expected) => {
    expect(ranges(segmentTranscript(spoken(text)))).toEqual(expected);
  });

  it('splits 150 evenly paced words nearest the middle, the earlier boundary on a tie', () => {
    const words = Array.from({ length: 150 }, (_, i) => ({ text: 'word', start: i, end: i + 0.5 }));
    const segments = segmentTranscript(words);
    expect(segments.map((s) => s.wordEnd - s.wordStart)).toEqual([37, 38, 37, 38]);
    expect(segments.map((s) => s.id)).toEqual(['s001', 's002', 's003', 's004']);
  });

  it('starts a segment at a change of speaker mid-sentence and names its speaker', () => {
    const words = [...spoken('so we', 'A'), ...spoken('went home.', 'B')];
    expect(segmentTranscript(words)).toEqual([
      { id: 's001', wordStart: 0, wordEnd: 2, speaker: 'A' },
      { id: 's002', wordStart: 2, wordEnd: 4, speaker: 'B' },
    ]);
  });

  it('holds a segment to at least one word and numbers past 999 without padding', () => {
    const words = spoken(Array.from({ length: 1001 }, () => 'x').join(' '));
    const segments = segmentTranscript(words, { maxWords: 0 });
    expect(segments).toHaveLength(1001);
    expect(segments[1000].id).toBe('s1001');
    expect(segmentTranscript([])).toEqual([]);
  });
});

describe('restoreSegments', () => {
  const words = spoken('One two. Three four.');
  it.each([
    ['not a list', { a: 1 }, []],
    ['an empty list', [], []],
    [
      'valid, with an extra key dropped',
      [
        { id: 'a', wordStart: 0, wordEnd: 3, text: 'x', speaker: 'S' },
        { id: 'b', wordStart: 3, wordEnd: 4, speaker: 5 },
      ],
      [
        { id: 'a', wordStart: 0, wordEnd: 3, speaker: 'S' },
        { id: 'b', wordStart: 3, wordEnd: 4 },
      ],
    ],
    [
      'skipping a word',
      [
        { id: 'a', wordStart: 0, wordEnd: 1 },
        { id: 'b', wordStart: 2, wordEnd: 4 },
      ],
      segmentTranscript(words),
    ],
    [
      'overlapping',
      [
        { id: 'a', wordStart: 0, wordEnd: 3 },
        { id: 'b', wordStart: 2, wordEnd: 4 },
      ],
      segmentTranscript(words),
    ],
    ['ending early', [{ id: 'a', wordStart: 0, wordEnd: 2 }], segmentTranscript(words)],
    [
      'with a fractional bound',
      [{ id: 'a', wordStart: 0, wordEnd: 3.5 }],
      segmentTranscript(words),
    ],
  ])('%s', (_name, stored, expected) => {
    expect(restoreSegments(stored, words)).toEqual(expected);
  });
});

describe('capitalizeSentenceStarts', () => {
  const texts = (line: string) => line.split(' ').map((text) => ({ text }));
  it.each([
    ['i think. so', 'i think. So'],
    ['J. smith', 'J. smith'],
    ['I. am', 'I. Am'],
    ['done. iPhone', 'done. iPhone'],
    ['Wait... so', 'Wait... so'],
    ['Really?! yes', 'Really?! Yes'],
    ['“Stop!” he', '“Stop!” he'],
    ['fine. ¿qué', 'fine. ¿Qué'],
    ['fine. “über”', 'fine. “Über”'],
    ['at 5 p.m. then', 'at 5 p.m. then'],
  ])('%s becomes %s', (line, expected) => {
    const result = capitalizeSentenceStarts(texts(line), () => true);
    expect(result.map((w) => w.text).join(' ')).toBe(expected);
  });

  it('returns the same list when nothing changes and copies only the changed word', () => {
    const words = [{ text: 'end.', start: 1 }, { text: 'next' }, { text: 'word' }];
    expect(capitalizeSentenceStarts(words.slice(1), () => true)).toEqual(words.slice(1));
    const same = texts('nothing here');
    expect(capitalizeSentenceStarts(same, () => true)).toBe(same);
    const result = capitalizeSentenceStarts(words, () => true);
    expect(result).not.toBe(words);
    expect(result[1]).toEqual({ text: 'Next' });
    expect(result[0]).toBe(words[0]);
    expect(words[1].text).toBe('next');
  });

  it('gives a view the same copy of a word at every call, and a fresh one for a new word', () => {
    const capitals = keptSentenceCapitals();
    const words = texts('one. two three. four');
    const first = capitals(words, () => true);
    const without = capitals(words, (i) => i !== 2);
    expect(without.map((w) => w.text).join(' ')).toBe('one. Two three. four');
    expect(without[1]).toBe(first[1]);
    expect(without[3]).toBe(words[3]);
    expect(capitals(words, () => true)[3]).toBe(first[3]);
    // The next list after an edit: the words it still holds keep their copies, a word made anew
    // (here with a later time) gets a copy of itself.
    const edited = [...words.slice(0, 3), { text: 'four', start: 9 }];
    const after = capitals(edited, () => true);
    expect(after[1]).toBe(first[1]);
    expect(after[3]).not.toBe(first[3]);
    expect(after[3]).toEqual({ text: 'Four', start: 9 });
    expect(capitals(words, () => true)[1]).toBe(first[1]);
    // Views keep copies of their own, and the plain call makes new ones.
    expect(keptSentenceCapitals()(words, () => true)[1]).not.toBe(first[1]);
    expect(capitalizeSentenceStarts(words, () => true)[1]).toEqual(first[1]);
  });

  it('judges each included word by the included word before it, as it was written', () => {
    const words = texts('end. cut so. here');
    const result = capitalizeSentenceStarts(words, (i) => i !== 1);
    expect(result.map((w) => w.text).join(' ')).toBe('end. cut So. Here');
    expect(capitalizeSentenceStarts(texts('first. a'), (i) => i === 1)[1].text).toBe('a');
  });
});
