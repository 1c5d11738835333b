import { describe, expect, it } from 'vitest';
import { cutRanges, storylineCutMarks } from './cutMarks';

const word = (start: number, end: number) => ({ start, end });

describe('cutRanges', () => {
  it.each([
    ['consecutive cut words as one run, pause included', [word(0, 0.4), word(0.5, 0.9), word(1, 1.4), word(1.6, 2)], [true, false, false, true], [[0.5, 1.4]]],
    ['a kept word between cut words as two runs', [word(0, 0.4), word(0.5, 0.9), word(1, 1.4)], [false, true, false], [[0, 0.4], [1, 1.4]]],
    ['nothing for a mask without cuts', [word(0, 0.4)], [true], []],
    ['nothing for a cut word of no length', [word(1, 1)], [false], []],
  ])('gives %s', (_name, words, mask, expected) => {
    expect(cutRanges(words, mask).map((r) => [r.start, r.end])).toEqual(expected);
  });

  it('sorts runs by start when words are not in time order', () => {
    expect(cutRanges([word(5, 6), word(6, 7), word(1, 2)], [false, true, false]).map((r) => r.start)).toEqual([1, 5]);
  });
});

describe('storylineCutMarks', () => {
  const runs = [
    { start: 0.5, end: 1 },
    { start: 1.8, end: 2.4 },
    { start: 7, end: 9 },
  ];
  const clips = [
    { clipId: 'c1', start: 0, end: 2, lifted: false },
    { clipId: 'c2', start: 2, end: 4, lifted: false },
    { clipId: 'c3', start: 4, end: 6, lifted: false },
    { clipId: 'u1', start: 0, end: 10, lifted: true },
    { clipId: 'c4', start: 6, end: 10, lifted: false },
  ];
  it('gives each storyline clip the parts of the runs it holds, and upper-track clips none', () => {
    const marks = storylineCutMarks(runs, clips);
    const shown = Object.fromEntries([...marks].map(([id, list]) => [id, list.map((m) => [m.start, m.end])]));
    expect(shown).toEqual({
      c1: [
        [0.5, 1],
        [1.8, 2],
      ],
      c2: [[2, 2.4]],
      c4: [[7, 9]],
    });
  });
});
