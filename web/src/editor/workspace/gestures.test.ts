import { describe, expect, it } from 'vitest';
import { autoScrollStep, edgeZoneDepth, Marquee, nearestEdge, pageSeek, ScrubSnap, type Box } from './gestures';
import type { ClipLaneRef } from '../clip_ops/timelineModel';

// 100 px per second: one pixel is 0.01 s, so pointer positions read as pixels.
const SEC_PER_PX = 0.01;
const px = (n: number) => n * SEC_PER_PX;

function scrubOver(edges: number[]) {
  const scrub = new ScrubSnap({ snapToEdge: (t, tolerance) => nearestEdge(edges, t, tolerance) });
  const press = 0;
  // Each step: pointer x in px; the answer is the seek time in px, or null when unchanged.
  return (x: number) => {
    const r = scrub.move(px(x), SEC_PER_PX, Math.abs(x - press) + 10);
    return r === null ? null : { at: Math.round(r.time / SEC_PER_PX), snapped: r.edge !== null };
  };
}

describe('scrub snapping to clip edges', () => {
  it('captures an edge 16 px away, holds it 6 px past the closest approach, then follows the pointer', () => {
    const move = scrubOver([px(500)]);
    expect(move(480)).toEqual({ at: 480, snapped: false });
    expect(move(485)).toEqual({ at: 500, snapped: true });
    expect(move(495)).toBeNull();
    // Crossing the edge resets the hold: it holds 6 px on the far side too.
    expect(move(504)).toBeNull();
    expect(move(506)).toBeNull();
    expect(move(507)).toEqual({ at: 507, snapped: false });
  });

  it('does not snap back to a released edge until the pointer left 16 px or came 2 px closer', () => {
    const move = scrubOver([px(500)]);
    move(490);
    move(507);
    expect(move(510)).toEqual({ at: 510, snapped: false });
    // Coming back: 1 px closer than the farthest point is not enough, 3 px is.
    expect(move(509)).toEqual({ at: 509, snapped: false });
    expect(move(507)).toEqual({ at: 500, snapped: true });
  });

  it('forgets the released edge once the pointer is more than 16 px from it', () => {
    const move = scrubOver([px(500)]);
    move(495);
    move(507);
    move(520);
    expect(move(512)).toEqual({ at: 500, snapped: true });
  });

  it('moves to another edge only when it is more than 2 px nearer', () => {
    const move = scrubOver([px(500), px(510)]);
    expect(move(503)).toEqual({ at: 500, snapped: true });
    // 505: both 5 px away; 506: the second is 4 px, the first 6 px; 507: 3 px against 7 px.
    expect(move(505)).toBeNull();
    expect(move(506)).toBeNull();
    expect(move(507)).toEqual({ at: 510, snapped: true });
  });

  it('never snaps the seek at the press, nor without edge snapping', () => {
    const atPress = new ScrubSnap({ snapToEdge: (t, tol) => nearestEdge([px(500)], t, tol) });
    expect(atPress.move(px(495), SEC_PER_PX, 0)).toEqual({ time: px(495), edge: null });
    const off = new ScrubSnap({ snapToEdge: null });
    expect(off.move(px(495), SEC_PER_PX, 50)).toEqual({ time: px(495), edge: null });
  });

  it('moves a page of a tenth of the duration, held inside it', () => {
    expect(pageSeek(95, 100, 'PageDown')).toBe(100);
    expect(pageSeek(5, 100, 'PageUp')).toBe(0);
    expect(pageSeek(50, 100, 'PageUp')).toBe(40);
  });

  it.each([
    ['deep in the right zone', 995, 500 * 0.5 * 0.016 * (23 / 28) ** 2],
    ['deep in the left zone', 505, -(500 * 0.5 * 0.016 * (23 / 28) ** 2)],
    ['in the middle', 750, 0],
  ])('auto-scrolls %s', (_name, x, expected) => {
    expect(autoScrollStep(x, 500, 1000, 0.016)).toBeCloseTo(expected, 9);
  });
});

describe('rubber-band selection', () => {
  const cards: { ref: ClipLaneRef; box: Box }[] = [
    { ref: { clipId: 'c1', lane: 'video' }, box: { left: 0, right: 100, top: 40, bottom: 100 } },
    { ref: { clipId: 'c2', lane: 'video' }, box: { left: 100, right: 200, top: 40, bottom: 100 } },
    { ref: { clipId: 'c3', lane: 'audio' }, box: { left: 0, right: 200, top: 110, bottom: 160 } },
  ];
  const hits = (band: Box) =>
    cards.filter((c) => c.box.left < band.right && band.left < c.box.right && c.box.top < band.bottom && band.top < c.box.bottom).map((c) => c.ref);
  const old: ClipLaneRef[] = [{ clipId: 'c3', lane: 'audio' }];

  it('does nothing when it starts on the ruler', () => {
    expect(Marquee.begin({ x: 50, y: 20, rulerBottom: 32, additive: false, selection: old })).toBeNull();
  });

  it('clears the selection at the press and shows no band for 3 px', () => {
    const band = Marquee.begin({ x: 250, y: 105, rulerBottom: 32, additive: false, selection: old })!;
    expect(band.initial).toEqual([]);
    expect(band.move(247, 105, hits)).toBeNull();
    expect(band.shown).toBe(false);
  });

  it('selects the cards it touches, and only reports a changed selection', () => {
    const band = Marquee.begin({ x: 250, y: 105, rulerBottom: 32, additive: false, selection: old })!;
    expect(band.move(150, 70, hits)).toEqual([{ clipId: 'c2', lane: 'video' }]);
    expect(band.move(149, 71, hits)).toBeNull();
    expect(band.move(50, 70, hits)).toEqual([
      { clipId: 'c1', lane: 'video' },
      { clipId: 'c2', lane: 'video' },
    ]);
  });

  it('never reaches above the ruler', () => {
    const band = Marquee.begin({ x: 250, y: 105, rulerBottom: 32, additive: false, selection: [] })!;
    expect(band.box(240, 0)).toEqual({ left: 240, right: 250, top: 32, bottom: 105 });
  });

  it('adds to the selection of the press with a modifier', () => {
    const band = Marquee.begin({ x: 250, y: 70, rulerBottom: 32, additive: true, selection: old })!;
    expect(band.initial).toEqual(old);
    expect(band.move(150, 75, hits)).toEqual([...old, { clipId: 'c2', lane: 'video' }]);
  });

  it('gives back the selection of the press on Escape', () => {
    const band = Marquee.begin({ x: 250, y: 105, rulerBottom: 32, additive: false, selection: old })!;
    band.move(50, 70, hits);
    expect(band.cancel()).toEqual(old);
  });
});

describe('edgeZoneDepth', () => {
  it.each([
    [0, -1],
    [14, -0.5],
    [28, 0],
    [500, 0],
    [986, 0.5],
    [1200, 1],
  ])('x %d sits at depth %d in a 0..1000 view', (x, depth) => {
    expect(edgeZoneDepth(x, 0, 1000)).toBeCloseTo(depth, 9);
  });
});
