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
    { start: 10.5, end: 11 },
    { start: 12.5, end: 13 },
  ];
  const clips = [
    { clipId: 'c1', start: 0, end: 2, lifted: false },
    { clipId: 'c2', start: 2, end: 4, lifted: false },
    { clipId: 'c3', start: 4, end: 6, lifted: false },
    { clipId: 'u1', start: 0, end: 14, lifted: true },
    { clipId: 'c4', start: 6, end: 10, lifted: false },
    { clipId: 'c5', start: 10, end: 12, lifted: false },
    { clipId: 'c6', start: 12, end: 14, lifted: false },
  ];
  // What plays of each clip: c5 plays its cut word, c6 nothing at all.
  const pieces = [
    { clipId: 'c1', docIn: 1.3, docOut: 1.8 },
    { clipId: 'c1', docIn: 0, docOut: 0.5 },
    { clipId: 'c2', docIn: 2.5, docOut: 4 },
    { clipId: 'c3', docIn: 4, docOut: 6 },
    { clipId: 'u1', docIn: 0, docOut: 14 },
    { clipId: 'c4', docIn: 6, docOut: 7 },
    { clipId: 'c4', docIn: 9.2, docOut: 10 },
    { clipId: 'c5', docIn: 10, docOut: 12 },
  ];
  it('marks the stretches of each storyline clip that are skipped around its cut words, and upper-track clips none', () => {
    const marks = storylineCutMarks(runs, clips, pieces);
    const shown = Object.fromEntries([...marks].map(([id, list]) => [id, list.map((m) => [m.start, m.end])]));
    expect(shown).toEqual({
      c1: [
        [0.5, 1.3],
        [1.8, 2],
      ],
      c2: [[2, 2.5]],
      c4: [[7, 9.2]],
      c6: [[12, 14]],
    });
  });

  it('marks no skipped stretch that holds no cut word', () => {
    expect(storylineCutMarks([{ start: 0.5, end: 1 }], [{ clipId: 'c1', start: 0, end: 4, lifted: false }], [
      { clipId: 'c1', docIn: 0, docOut: 0.5 },
      { clipId: 'c1', docIn: 1.2, docOut: 2 },
      { clipId: 'c1', docIn: 3, docOut: 4 },
    ])).toEqual(new Map([['c1', [{ kind: 'cut', start: 0.5, end: 1.2 }]]]));
  });
});
