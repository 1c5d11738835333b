import { describe, expect, it } from 'vitest';
import { atAmount, HANDLES, movedCentre, nudgeRepeatDelay, resizedFraming, startResize, windowHalf } from './zoomFraming';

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

const handle = (name: string) => HANDLES.find((h) => h.name === name)!;
/** The window's edges, in percent of the frame. */
const edges = ({ amount, x, y }: { amount: number; x: number; y: number }) => {
  const half = windowHalf(amount);
  return { left: x - half, right: x + half, top: y - half, bottom: y + half };
};

describe('resizing the zoom framing window', () => {
  const centred = { amount: 200, x: 50, y: 50 };

  it.each([
    // name, handle, pointer travel (percent of the frame), the amount after, the edges that stay
    ['the top-left corner pulled inwards grows the zoom against the bottom-right corner', 'topLeft', 10, 10, 250, ['right', 'bottom']],
    ['the top-left corner pulled past the frame stops at the room left', 'topLeft', -80, -80, 133.4, ['right', 'bottom']],
    ['the right edge pulled outwards shrinks the zoom against the left edge', 'right', 20, 0, 142.9, ['left']],
    ['the bottom edge pulled outwards is held by the room below the anchor', 'bottom', 0, 90, 133.4, ['top']],
  ] as const)('%s', (_, name, tx, ty, amount, fixed) => {
    const next = resizedFraming(startResize(centred, handle(name)), tx, ty, 400);
    expect(next.amount).toBeCloseTo(amount, 1);
    const before = edges(centred);
    const after = edges(next);
    for (const edge of fixed) expect(after[edge]).toBeCloseTo(before[edge], 0);
  });

  it('keeps a centred axis centred and the window inside the largest zoom', () => {
    const next = resizedFraming(startResize(centred, handle('right')), -60, 0, 300);
    expect(next).toEqual({ amount: 300, x: 41.7, y: 50 });
  });
});

describe('holding a direction button', () => {
  it.each([
    [0, 350],
    [349, 350],
    [350, 140],
    [750, 90],
    [5_000, 40],
  ])('after %i ms held it waits %i ms', (held, wait) => {
    expect(nudgeRepeatDelay(held)).toBe(wait);
  });
});
