import { describe, expect, it } from 'vitest';
import {
  canZoomIn,
  canZoomOut,
  frameRect,
  panBy,
  parseTipPrefs,
  presetStep,
  tipEarned,
  viewOf,
  wheelFactor,
  wheelZoom,
  zoomAt,
  zoomStep,
  type CanvasView,
  type Point,
} from './canvasZoom';

const box = { width: 800, height: 450 };
const close = (view: CanvasView, expected: CanvasView) => {
  if (expected === null) return expect(view).toBeNull();
  expect(view).not.toBeNull();
  expect(view!.scale).toBeCloseTo(expected.scale, 6);
  expect(view!.cx).toBeCloseTo(expected.cx, 6);
  expect(view!.cy).toBeCloseTo(expected.cy, 6);
};
/** Where a picture point (in 0..1) lies in the box for a view. */
const placed = (view: CanvasView, u: number, v: number): Point => {
  const rect = frameRect(view, box);
  return { x: rect.left + u * rect.width, y: rect.top + v * rect.height };
};

describe('canvas zoom view', () => {
  it.each([
    ['fit fills the box', null, { left: 0, top: 0, width: 800, height: 450 }],
    ['2x about the middle', { scale: 2, cx: 0.5, cy: 0.5 }, { left: -400, top: -225, width: 1600, height: 900 }],
    ['2x with the top-left corner centred', { scale: 2, cx: 0, cy: 0 }, { left: 400, top: 225, width: 1600, height: 900 }],
    ['a half about the middle', { scale: 0.5, cx: 0.5, cy: 0.5 }, { left: 200, top: 112.5, width: 400, height: 225 }],
  ])('frame rect: %s', (_name, view, rect) => {
    expect(frameRect(view, box)).toEqual(rect);
  });

  it.each([
    ['pixels', 100, 0, Math.exp(-0.15)],
    ['lines are 33 px', 3, 1, Math.exp(-3 * 33 * 0.0015)],
    ['a page is 800 px, held at a half', 1, 2, 0.5],
    ['a big pull upward is held at 2', -5000, 0, 2],
    ['no movement', 0, 0, 1],
  ])('wheel factor: %s', (_name, delta, mode, factor) => {
    expect(wheelFactor(delta, mode)).toBeCloseTo(factor, 9);
  });

  it.each([
    ['a scale within 0.005 of 1 is fit', [1.004, 0.2, 0.3], null],
    ['scale and centre are held in range', [20, -1, 2], { scale: 8, cx: 0, cy: 1 }],
    ['the smallest zoom', [0.1, 0.5, 0.5], { scale: 0.25, cx: 0.5, cy: 0.5 }],
    ['values that are not numbers are fit', [Number.NaN, 0.5, 0.5], null],
  ] as const)('view of: %s', (_name, [scale, cx, cy], view) => {
    close(viewOf(scale, cx, cy), view);
  });

  it('keeps the picture point under the pointer where it is while zooming', () => {
    const anchor = { x: 200, y: 100 };
    const u = anchor.x / box.width;
    const v = anchor.y / box.height;
    const first = zoomAt(null, 3, box, anchor);
    expect(placed(first, u, v).x).toBeCloseTo(anchor.x, 6);
    expect(placed(first, u, v).y).toBeCloseTo(anchor.y, 6);
    // And again from a zoomed view, at another point.
    const other = { x: 650, y: 400 };
    const rect = frameRect(first, box);
    const [ou, ov] = [(other.x - rect.left) / rect.width, (other.y - rect.top) / rect.height];
    const second = zoomAt(first, 6, box, other);
    expect(second!.scale).toBe(6);
    expect(placed(second, ou, ov).x).toBeCloseTo(other.x, 6);
    expect(placed(second, ou, ov).y).toBeCloseTo(other.y, 6);
  });

  it.each([
    ['from 0.9 up past 1 by the wheel lands on fit', { scale: 0.9, cx: 0.5, cy: 0.5 }, -200, null],
    ['from 1.2 down past 1 lands on fit', { scale: 1.2, cx: 0.3, cy: 0.5 }, 200, null],
    ['from fit down zooms out about the pointer', null, 100, { scale: Math.exp(-0.15), cx: 0.5, cy: 0.5 }],
    ['never beyond 8', { scale: 7, cx: 0.5, cy: 0.5 }, -2000, { scale: 8, cx: 0.5, cy: 0.5 }],
  ])('wheel zoom: %s', (_name, from, delta, to) => {
    close(wheelZoom(from, delta, 0, box, { x: 400, y: 225 }), to);
  });

  it.each([
    [1, 1, 1.5],
    [1, -1, 0.75],
    [0.9, 1, 1],
    [0.9, -1, 0.75],
    [2.5, 1, 3],
    [2.5, -1, 2],
    [0.25, -1, 0.25],
    [8, 1, 8],
    [0.33, 1, 0.5],
  ] as const)('preset step from %s by %s is %s', (scale, direction, next) => {
    expect(presetStep(scale, direction)).toBe(next);
  });

  it('steps through the presets about the middle and onto fit at 1', () => {
    close(zoomStep(null, 1, box), { scale: 1.5, cx: 0.5, cy: 0.5 });
    close(zoomStep({ scale: 0.75, cx: 0.5, cy: 0.5 }, 1, box), null);
    close(zoomStep({ scale: 1.5, cx: 0.2, cy: 0.8 }, -1, box), null);
    // A step keeps the point at the box's middle in the middle.
    close(zoomStep({ scale: 2, cx: 0.2, cy: 0.8 }, 1, box), { scale: 3, cx: 0.2, cy: 0.8 });
    expect([canZoomIn({ scale: 8, cx: 0.5, cy: 0.5 }), canZoomOut({ scale: 0.25, cx: 0.5, cy: 0.5 }), canZoomIn(null), canZoomOut(null)]).toEqual([false, false, true, true]);
  });

  it.each([
    ['the picture follows a drag to the right', { scale: 2, cx: 0.5, cy: 0.5 }, [160, 0], { scale: 2, cx: 0.4, cy: 0.5 }],
    ['and a drag upwards', { scale: 2, cx: 0.5, cy: 0.5 }, [0, -90], { scale: 2, cx: 0.5, cy: 0.6 }],
    ['the centre stays on the picture', { scale: 4, cx: 0.1, cy: 0.5 }, [10_000, 0], { scale: 4, cx: 0, cy: 0.5 }],
    ['fit has nothing to move', null, [50, 50], null],
  ] as const)('pan: %s', (_name, view, [dx, dy], to) => {
    close(panBy(view, dx, dy, box), to);
  });

  it.each([
    ['a first zoom in past 1', null, { scale: 1.5, cx: 0.5, cy: 0.5 }, { shown: 0, learned: false }, true],
    ['zooming in below 1', { scale: 0.5, cx: 0.5, cy: 0.5 }, { scale: 0.67, cx: 0.5, cy: 0.5 }, { shown: 0, learned: false }, false],
    ['zooming out', { scale: 3, cx: 0.5, cy: 0.5 }, { scale: 2, cx: 0.5, cy: 0.5 }, { shown: 0, learned: false }, false],
    ['after three showings', null, { scale: 2, cx: 0.5, cy: 0.5 }, { shown: 3, learned: false }, false],
    ['once the user has learned the gestures', null, { scale: 2, cx: 0.5, cy: 0.5 }, { shown: 1, learned: true }, false],
  ] as const)('tip: %s', (_name, from, to, prefs, earned) => {
    expect(tipEarned(from, to, prefs)).toBe(earned);
  });

  it.each([
    [{ shown: 2, learned: true }, { shown: 2, learned: true }],
    [{ shown: 9, learned: 'yes' }, { shown: 3, learned: false }],
    [{ shown: -1 }, { shown: 0, learned: false }],
    ['junk', { shown: 0, learned: false }],
  ])('stored tip prefs %j read as %j', (raw, prefs) => {
    expect(parseTipPrefs(raw)).toEqual(prefs);
  });
});
