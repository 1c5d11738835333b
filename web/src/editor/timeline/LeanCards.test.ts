import { describe, expect, it } from 'vitest';
import { coveredRuns, coverPart, opaqueStyle, tilePut, withoutRepeats } from './LeanCards';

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

describe('where a tile\'s pixels are put', () => {
  // Tiles 100 px wide in a card's box whose picture band starts 1 px down.
  it.each([
    // The card is narrower than a tile: the tile is cut at the card's end.
    ['cut at a narrow card\'s end', 0, { x: 10, y: 1, width: 40, height: 54 }, { from: 0, to: 40 }, 1, { x: 10, y: 1, from: 0, to: 40 }],
    // The card starts left of the view: only the columns right of the view's edge.
    ['cut at the view\'s left edge', 0, { x: -30, y: 1, width: 300, height: 54 }, { from: 30, to: 130 }, 1, { x: -30, y: 1, from: 30, to: 100 }],
    ['the next tile, cut at the view\'s right edge', 100, { x: -30, y: 1, width: 300, height: 54 }, { from: 30, to: 130 }, 1, { x: 70, y: 1, from: 0, to: 30 }],
    // Two device pixels a css pixel: a box at half a css pixel starts on a whole device pixel.
    ['at twice the pixels', 0, { x: 10.5, y: 1, width: 50, height: 54 }, { from: 0, to: 50 }, 2, { x: 21, y: 2, from: 0, to: 100 }],
    ['rounded to whole device pixels', 100, { x: 10.3, y: 1, width: 300, height: 54 }, { from: 0, to: 300 }, 1.5, { x: 165, y: 2, from: 0, to: 150 }],
  ])('%s', (_, slotLeft, inner, seen, dpr, put) => {
    expect(tilePut(slotLeft, 100, inner, seen, dpr)).toEqual(put);
  });

  it('puts nothing of a tile past the part in view', () => {
    expect(tilePut(200, 100, { x: 0, y: 1, width: 300, height: 54 }, { from: 0, to: 150 }, 1)).toBeNull();
  });
});

describe('painting many cards in few pixels', () => {
  const box = (left: number, width: number) => ({ left, width });
  it.each([
    ['apart', [box(0, 3), box(5, 3)], [box(0, 3), box(5, 3)]],
    ['overlapping', [box(0, 3), box(1, 3), box(2, 3)], [box(0, 5)]],
    ['touching', [box(0, 3), box(3, 2)], [box(0, 5)]],
    ['one inside another', [box(0, 10), box(2, 3)], [box(0, 10)]],
    ['out of order, as lifted cards come after the storyline', [box(10, 3), box(0, 3), box(2, 3)], [box(0, 5), box(10, 3)]],
    ['none', [], []],
  ])('fills boxes %s as the spans they cover', (_, boxes, runs) => {
    expect(coveredRuns(boxes)).toEqual(runs);
  });

  it('leaves the boxes it was given as they were', () => {
    const boxes = [box(0, 3), box(1, 3)];
    coveredRuns(boxes);
    expect(boxes).toEqual([box(0, 3), box(1, 3)]);
  });

  it('draws a frame once where the one before stood, and every other frame', () => {
    const boxes = [box(0, 3), box(0, 3), box(0, 4), box(1, 4), box(1, 4), box(0, 3)];
    expect(withoutRepeats(boxes)).toEqual([box(0, 3), box(0, 4), box(1, 4), box(0, 3)]);
  });

  it.each([
    ['#2a2d33', true],
    ['rgba(77, 167, 107, 0.18)', false],
    [{} as CanvasGradient, false],
  ])('takes %s as opaque: %s', (style, opaque) => {
    expect(opaqueStyle(style)).toBe(opaque);
  });
});
