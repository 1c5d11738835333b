import { describe, expect, it } from 'vitest';
import {
  anchorScroll,
  cardWindow,
  clampZoom,
  contentWidth,
  dragLaneEnd,
  fitPxPerSec,
  maxPxPerSec,
  timeAtX,
  toolbarAnchor,
  wheelPanDelta,
  wheelZoom,
  xOfTime,
  zoomStep,
  ZOOMING_MARGIN_PX,
} from './scale';

const limitsFor = (base: number, duration: number) => ({ fit: fitPxPerSec(base, duration), max: maxPxPerSec(base, duration) });

describe('zoom limits', () => {
  const ten = limitsFor(1000, 10);

  it.each([
    ['a 10 s project in 1000 px fits at 100 px/s', ten.fit, 100],
    ['its maximum shows one second per viewport', ten.max, 1000],
    ['zooming far out stops at 20 px/s', clampZoom(1, ten), 20],
    ['zooming far in stops at 1000 px/s', clampZoom(1e6, ten), 1000],
    ['a 3 h project in 2000 px is held to 16 million px of content', maxPxPerSec(2000, 10_800), 16_000_000 / 10_800],
    ['a floor that the duration outgrew stays the floor', clampZoom(5, ten, 5), 5],
  ])('%s', (_name, value, expected) => {
    expect(value).toBeCloseTo(expected, 6);
  });

  it('caps a 3 h project at about 1481 px/s, not the viewport width', () => {
    expect(Math.round(maxPxPerSec(2000, 10_800))).toBe(1481);
    expect(clampZoom(2000, limitsFor(2000, 10_800))).toBeCloseTo(1481.48, 2);
  });

  it.each([
    ['in from fit', 100, 'in', 125],
    ['out from fit', 100, 'out', 80],
    ['in near the maximum is held to it', 900, 'in', 1000],
    ['in at the maximum is not offered', 1000, 'in', null],
    ['out at the floor is not offered', 20, 'out', null],
    ['out just above the floor stops at it', 22, 'out', 20],
  ] as const)('the toolbar step %s', (_name, from, direction, expected) => {
    expect(zoomStep(from, ten, direction)).toBe(expected);
  });

  it('answers 0 for a timeline without a duration or width', () => {
    expect([fitPxPerSec(0, 10), fitPxPerSec(1000, 0), maxPxPerSec(1000, Number.NaN), contentWidth(100, 0), clampZoom(50, limitsFor(1000, 0))]).toEqual([0, 0, 0, 0, 0]);
  });
});

describe('anchored zoom and panning', () => {
  it('keeps the time under the pointer in place through a Ctrl+wheel zoom', () => {
    const duration = 10;
    const viewport = 1000;
    const before = { pxPerSec: 200, scrollLeft: 600 };
    const pointerX = 250;
    const width = contentWidth(before.pxPerSec, duration);
    const anchor = { time: timeAtX(before.scrollLeft + pointerX, width, duration), fraction: pointerX / viewport };
    const zoomed = wheelZoom(before.pxPerSec, -300);
    expect(zoomed).toBeCloseTo(200 * Math.exp(0.3), 9);
    const nextWidth = contentWidth(zoomed, duration);
    const scroll = anchorScroll(anchor, nextWidth, duration, viewport);
    expect(timeAtX(scroll + pointerX, nextWidth, duration)).toBeCloseTo(anchor.time, 2);
  });

  it('keeps a visible playhead in place on a toolbar zoom, else the view centre', () => {
    expect(toolbarAnchor(4, 300, 1000, 100)).toEqual({ time: 4, fraction: 0.1 });
    expect(toolbarAnchor(20, 300, 1000, 100)).toEqual({ time: 8, fraction: 0.5 });
  });

  it('scrolls a timeline that fits its viewport to 0', () => {
    expect(anchorScroll({ time: 8, fraction: 0.5 }, 1000, 10, 1000)).toBe(0);
    expect(anchorScroll({ time: 9.9, fraction: 0 }, 2000, 10, 1000)).toBe(1000);
  });

  it.each([
    ['pixels', 3, 7, 0, 10],
    ['lines', 0, 2, 1, 32],
    ['pages', 1, 0, 2, 800],
  ])('pans by Shift+wheel in %s', (_mode, dx, dy, mode, px) => {
    expect(wheelPanDelta(dx, dy, mode, 800)).toBe(px);
  });

  it('maps x and time both ways, clamped', () => {
    expect(timeAtX(500, 1000, 10)).toBe(5);
    expect(timeAtX(-20, 1000, 10)).toBe(0);
    expect(xOfTime(12, 1000, 10)).toBe(1000);
  });
});

describe('the lane a drag paints', () => {
  it.each([
    ['56 px past a dragged end beyond the view', 5, 250, 0, 1000, 5 + 56 / 250],
    ['to the right edge of the view when the end lies inside it', 1, 100, 300, 1000, 13],
    ['from the dragged end alone without a scale', 4, 0, 0, 1000, 4],
  ])('reaches %s', (_case, end, pxPerSec, scrollLeft, viewport, expected) => {
    expect(dragLaneEnd(end, pxPerSec, scrollLeft, viewport)).toBeCloseTo(expected, 9);
  });
});

describe('card windowing', () => {
  it('mounts 480 px either side of the view and moves its key in 240 px steps', () => {
    const a = cardWindow(1000, 800, 100);
    expect(a.from).toBeCloseTo(5.2, 9);
    expect(a.to).toBeCloseTo(22.8, 9);
    expect(cardWindow(1100, 800, 100).key).toBe(a.key);
    expect(cardWindow(1300, 800, 100).key).not.toBe(a.key);
  });

  it.each([
    ['the wide margin', 480],
    ['the zoom margin', ZOOMING_MARGIN_PX],
  ])('keeps its key only for views the window it was made for still covers, with %s', (_, margin) => {
    const made = cardWindow(1000, 800, 100, margin);
    for (let left = 1000 - 2 * margin; left <= 1000 + 2 * margin; left += 1) {
      const window = cardWindow(left, 800, 100, margin);
      if (window.key !== made.key) continue;
      expect(made.from * 100).toBeLessThanOrEqual(left + 1e-9);
      expect(made.to * 100).toBeGreaterThanOrEqual(left + 800 - 1e-9);
    }
  });

  it('mounts the given margin, and a narrower window over the same view is a new window', () => {
    const narrow = cardWindow(1000, 800, 100, ZOOMING_MARGIN_PX);
    expect(narrow.from).toBeCloseTo(10 - ZOOMING_MARGIN_PX / 100, 9);
    expect(narrow.to).toBeCloseTo(18 + ZOOMING_MARGIN_PX / 100, 9);
    expect(narrow.key).not.toBe(cardWindow(1000, 800, 100).key);
  });
});
