import { describe, expect, it } from 'vitest';
import { clipIdMaker, nextClipId, nextGroupId } from './ids';

describe('ids', () => {
  it.each([
    [['c2', 'c10', 'clip7', 's3'], 'c11'],
    [[], 'c1'],
    [['c01', 'cx'], 'c2'],
  ])('next clip id over %j is %s', (ids, expected) => {
    expect(nextClipId(ids)).toBe(expected);
  });

  it('hands out each id once', () => {
    const make = clipIdMaker(['c1', 'c3']);
    expect([make(), make()]).toEqual(['c4', 'c5']);
  });

  it('counts group ids over the clips', () => {
    expect(nextGroupId([{ linkGroupId: 'g4' }, { linkGroupId: 'group9' }, {}])).toBe('g5');
    expect(nextGroupId([])).toBe('g1');
  });
});
