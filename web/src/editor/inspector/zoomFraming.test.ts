import { describe, expect, it } from 'vitest';
import { atAmount, movedCentre, windowHalf } from './zoomFraming';

describe('zoom framing window', () => {
  it('keeps a window at its right edge when the amount rises from 120 to 240', () => {
    const edge = 100 - windowHalf(120);
    const next = atAmount({ amount: 120, x: edge, y: 50 }, 240);
    expect(next.x).toBeCloseTo(100 - windowHalf(240), 1);
    expect(next.y).toBe(50);
  });

  it('holds the centre inside the frame', () => {
    expect(movedCentre({ amount: 200, x: 50, y: 50 }, 99, -4)).toEqual({ amount: 200, x: 75, y: 25 });
  });
});
