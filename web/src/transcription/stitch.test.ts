import { describe, expect, it } from 'vitest';
import { deduplicateContextWords, isSavedChunk, mergeChunkResults, mergeWarningText, validateLocalWords, type ChunkResult } from './stitch';

const w = (text: string, start: number, end: number) => ({ text, start, end });

describe('seams between chunks', () => {
  // The previous chunk ends with "hello" at 9.0–10.0; the next chunk starts at 9 with its own "hello".
  const previous: ChunkResult = { offset: 0, words: [w('say', 8, 9), w('hello', 9, 10)] };
  it.each<[string, string, number, number, string[]]>([
    ['a repeat with 60 % overlap is dropped', 'hello', 0.4, 1.4, ['say', 'hello', 'there']],
    ['punctuation and case do not hide a repeat', 'Hello,', 0.4, 1.4, ['say', 'hello', 'there']],
    // 40 % overlap keeps the word for the seam step, which shortens the earlier word.
    ['a repeat with 40 % overlap reaches the seam step', 'hello', 0.6, 1.6, ['say', 'hello', 'hello', 'there']],
    ['another word is never dropped as a repeat', 'yellow', 0.4, 1.4, ['say', 'hello', 'yellow', 'there']],
  ])('%s', (_name, text, start, end, expected) => {
    const next: ChunkResult = { offset: 9, words: [w(text, start, end), w('there', 2, 2.5)] };
    const { words } = mergeChunkResults(deduplicateContextWords([previous, next]));
    expect(words.map((word) => word.text.toLowerCase().replace(',', ''))).toEqual(expected);
  });

  it('shortens the kept word or drops the new one where chunks overlap', () => {
    const a: ChunkResult = { offset: 0, words: [w('one', 0, 2)] };
    expect(mergeChunkResults([a, { offset: 1, words: [w('two', 0.5, 2)] }]).words).toEqual([w('one', 0, 1.5), w('two', 1.5, 3)]);
    expect(mergeChunkResults([a, { offset: 0, words: [w('uno', 0, 1)] }]).words).toEqual([w('one', 0, 2)]);
  });

  it('keeps speakers and warns of empty chunks and times that go back', () => {
    const { words, warnings } = mergeChunkResults([
      { offset: 0, words: [{ ...w('a', 1, 2), speaker: 'S1' }, w('b', 0.5, 0.8), w('c', 3, 2.5)] },
      { offset: 5, words: [] },
    ]);
    expect(words[0]).toEqual({ text: 'a', start: 1, end: 2, speaker: 'S1' });
    expect(warnings.map(mergeWarningText)).toEqual([
      'Chunk 2 returned no words. That stretch of audio may be silent, or the request may have failed.',
      'Timestamp problem at word 1: "b" starts at 0.500s, before the previous word "a" at 1.000s',
      'Timestamp problem at word 2: "c" ends (2.500s) before it starts (3.000s)',
    ]);
    expect(warnings[0]).toEqual({ kind: 'empty-chunk', chunkIndex: 1 });
  });

  it.each<[string, Array<{ start: number; end: number }>, boolean]>([
    ['a tail that is spoken', [], true],
    ['a tail that one silence spans', [{ start: 10.3, end: 29.9 }], false],
    ['a tail mostly covered by silences', [{ start: 11, end: 29 }], false],
  ])('warns of a transcript that ends early: %s', (_name, silences, warned) => {
    const { warnings } = mergeChunkResults([{ offset: 0, words: [w('x', 9, 10)] }], { duration: 30, silences });
    expect(warnings.some((warning) => warning.kind === 'duration-mismatch')).toBe(warned);
  });
});

describe('checking local words', () => {
  it('keeps text and times of words in order', () => {
    expect(validateLocalWords([{ text: 'a', start: 0, end: 1, extra: 1 }, w('b', 1, 30)], 30)).toEqual([w('a', 0, 1), w('b', 1, 30)]);
  });

  it.each<[string, unknown, number, string]>([
    ['not a list', {}, 10, 'Invalid local transcript response (duration: 10).'],
    ['no usable duration', [], 0, 'Invalid local transcript response (duration: 0).'],
    ['an entry that is no object', [w('a', 0, 1), 7], 10, 'Local transcript contains an invalid word at index 1: 7.'],
    ['blank text', [w(' \u00a0', 0, 1)], 10, 'Local transcript contains a word without valid start/end timestamps at index 0: {"text":" \u00a0","start":0,"end":1}.'],
    ['a word past the end', [w('a', 9, 10.5)], 10, 'Local transcript contains a word without valid start/end timestamps at index 0: {"text":"a","start":9,"end":10.5}.'],
    ['an overlap', [w('a', 0, 2), w('b', 1.99, 3)], 10, 'Local transcript contains a word without valid start/end timestamps at index 1: {"text":"b","start":1.99,"end":3}.'],
  ])('refuses %s', (_name, words, duration, message) => {
    expect(() => validateLocalWords(words, duration)).toThrow(message);
  });

  it.each<[string, unknown, boolean]>([
    ['words inside the span', [w('a', 0, 1), { ...w('b', 9.5, 12), speaker: 'S2' }], true],
    ['an empty list', [], true],
    ['a word starting at the span length', [w('a', 10, 11)], false],
    ['a speaker that is no text', [{ ...w('a', 0, 1), speaker: 3 }], false],
    ['no list', 'words', false],
  ])('a saved chunk with %s', (_name, words, ok) => {
    expect(isSavedChunk(words, 10)).toBe(ok);
  });
});
