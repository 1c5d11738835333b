import { describe, expect, it } from 'vitest';
import { isScrub, normalizeHex, scrubValue, typedSliderValue } from './fieldMath';

describe('typedSliderValue', () => {
  it.each([
    ['150', 100],
    ['-3', 0],
    ['42.5', 42.5],
    ['', null],
    ['abc', null],
  ])('typing %j into a 0-100 field at 50 gives %j', (text, value) => {
    expect(typedSliderValue(text, 0, 100, 50)).toBe(value);
  });

  it('lets a value beyond the range widen it', () => {
    expect(typedSliderValue('150', 0, 100, 120)).toBe(120);
  });
});

describe('scrubbing', () => {
  it('moves a step per 5 px on the step decimals, within range', () => {
    expect(scrubValue(1.0, 23, 0.1, 0, 10)).toBe(1.5);
    expect(scrubValue(100, -1000, 1, 1, 1000)).toBe(1);
  });

  it('starts only after 3 px of travel', () => {
    expect(isScrub(2)).toBe(false);
    expect(isScrub(-3)).toBe(true);
  });
});

describe('normalizeHex', () => {
  it.each([
    ['#0F0', '#00ff00'],
    ['#A1B2C3', '#a1b2c3'],
    ['ff0000', '#ff0000'],
    ['#12345', null],
    ['red', null],
  ])('%s becomes %s', (text, hex) => {
    expect(normalizeHex(text)).toBe(hex);
  });
});
