import { describe, expect, it } from 'vitest';
import { coverPart } from './LeanCards';

describe('a picture cut to a narrow card', () => {
  // A slot 100 x 56 at x 10; the card shows x 10-30 of it.
  const slot = { x: 10, y: 1, width: 100, height: 56 };
  it.each([
    // Wide picture: scaled to the slot's height, its sides cut evenly.
    ['a wider picture', { width: 400, height: 112 }, 10, 30, { x: 100, y: 0, width: 40, height: 112 }, { x: 10, y: 1, width: 20, height: 56 }],
    // Tall picture: scaled to the slot's width, its top and bottom cut evenly.
    ['a taller picture', { width: 50, height: 56 }, 10, 30, { x: 0, y: 14, width: 10, height: 28 }, { x: 10, y: 1, width: 20, height: 56 }],
    // The card starts inside the slot: the part from there on.
    ['a card starting later', { width: 200, height: 112 }, 60, 75, { x: 100, y: 0, width: 30, height: 112 }, { x: 60, y: 1, width: 15, height: 56 }],
  ])('%s', (_, image, left, right, from, to) => {
    const part = coverPart(image, slot, left, right)!;
    for (const key of ['x', 'y', 'width', 'height'] as const) {
      expect(part.from[key], `from.${key}`).toBeCloseTo(from[key], 6);
      expect(part.to[key], `to.${key}`).toBeCloseTo(to[key], 6);
    }
  });

  it.each([
    ['beside the slot', { width: 200, height: 112 }, 110, 130],
    ['a picture not loaded', { width: 0, height: 0 }, 10, 30],
  ])('shows nothing %s', (_, image, left, right) => {
    expect(coverPart(image, slot, left, right)).toBeNull();
  });
});
