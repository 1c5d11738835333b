import { describe, expect, it } from 'vitest';
import { normalizeCustomFontRef } from './customFontRef';

const id = (digit: string) => digit.repeat(64);

describe('normalizeCustomFontRef', () => {
  it.each([
    ['keeps id and trimmed label only', { id: id('d'), label: '  My Font  ', extra: 1 }, { id: id('d'), label: 'My Font' }],
    ['refuses an upper-case id', { id: 'D'.repeat(64), label: 'x' }, undefined],
    ['refuses a blank label', { id: id('d'), label: '   ' }, undefined],
    ['falls back when only control characters remain', { id: id('d'), label: '\u0001\u007f' }, { id: id('d'), label: 'Custom font' }],
    ['counts code points to 160', { id: id('d'), label: '😀'.repeat(300) }, { id: id('d'), label: '😀'.repeat(160) }],
    ['refuses a non-object', 'abc', undefined],
  ])('%s', (_, value, expected) => {
    expect(normalizeCustomFontRef(value)).toEqual(expected);
  });
});
