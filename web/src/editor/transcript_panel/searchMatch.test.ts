import { describe, expect, it } from 'vitest';
import { findTextMatches, searchPattern, stepMatch } from './searchMatch';

describe('transcript search matching', () => {
  const texts = ['Hello', 'world.', 'Call', 'me', '(maybe)', 'tomorrow', 'hello world again'];

  it.each([
    [
      'blanks in the query match across two words',
      'hello   world',
      [
        { start: 0, first: 0, last: 1, startOffset: 0, endOffset: 5 },
        { start: 38, first: 6, last: 6, startOffset: 0, endOffset: 11 },
      ],
    ],
    ['"(" matches literally', '(may', [{ start: 21, first: 4, last: 4, startOffset: 0, endOffset: 4 }]],
    ['"." matches only a full stop', 'd.', [{ start: 10, first: 1, last: 1, startOffset: 4, endOffset: 6 }]],
    ['a phrase inside a removed run', 'world again', [{ start: 44, first: 6, last: 6, startOffset: 6, endOffset: 17 }]],
    ['a blank query matches nothing', '   ', []],
  ])('%s', (_, query, expected) => {
    expect(findTextMatches(texts, query)).toEqual(expected);
  });

  it('matches case-insensitively beyond ASCII', () => {
    expect(findTextMatches(['Ärger', 'über'], 'ärger ÜBER')).toHaveLength(1);
  });

  it('escapes every pattern character', () => {
    expect(searchPattern('a.b*c?')!.test('a.b*c?')).toBe(true);
    expect(searchPattern('a.b*c?')!.test('axbbc')).toBe(false);
  });

  it('steps through matches wrapping at both ends', () => {
    expect(stepMatch(2, 1, 3)).toBe(0);
    expect(stepMatch(0, -1, 3)).toBe(2);
    expect(stepMatch(0, 1, 0)).toBe(0);
  });
});
