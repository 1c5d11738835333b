import { describe, expect, it } from 'vitest';
import { thumbKeyScroll, thumbOf, trackKeyScroll, trackThumbOf } from './TimelineScrollbar';

describe('the timeline scrollbar', () => {
  it('sizes and places the thumb by the visible part of the lane', () => {
    expect(thumbOf(1000, 1000, 4000)).toEqual({ width: 0.25, left: 0.25, percent: 33, fitted: false });
    expect(thumbOf(0, 1000, 1000.5)).toMatchObject({ left: 0, fitted: true });
    expect(thumbOf(0, 1000, 1002).fitted).toBe(false);
  });

  it.each([
    ['ArrowRight', 500, 600],
    ['ArrowLeft', 50, 0],
    ['PageDown', 500, 1500],
    ['End', 500, 3000],
    ['Home', 500, 0],
    ['Enter', 500, null],
  ])('moves by %s', (key, from, to) => {
    expect(thumbKeyScroll(key, from, 1000, 3000)).toBe(to);
  });

  it('steps at least 24 px on a narrow view', () => {
    expect(thumbKeyScroll('ArrowRight', 0, 100, 3000)).toBe(24);
  });
});

describe('the track scrollbar', () => {
  it.each([
    { name: 'rows that fit', top: 0, client: 300, scroll: 300, shown: false },
    { name: 'rows overflowing by 1 px', top: 0, client: 300, scroll: 301, shown: false },
    { name: 'rows overflowing by 2 px', top: 0, client: 300, scroll: 302, shown: true, height: 268 / 270 },
    { name: 'rows twice the bar, scrolled half way', top: 268, client: 300, scroll: 300 + 268, shown: true, height: 0.5, thumbTop: 0.5 },
    { name: 'a scroll past the end', top: 9999, client: 300, scroll: 300 + 268, shown: true, height: 0.5, thumbTop: 0.5 },
  ])('for $name the thumb is shown: $shown', ({ top, client, scroll, shown, height, thumbTop }) => {
    const thumb = trackThumbOf(top, client, scroll, 32);
    expect(thumb.shown).toBe(shown);
    if (height !== undefined) expect(thumb.height).toBeCloseTo(height, 9);
    if (thumbTop !== undefined) expect(thumb.top).toBeCloseTo(thumbTop, 9);
  });

  it.each([
    ['ArrowDown', 100, 156],
    ['ArrowUp', 30, 0],
    ['PageDown', 100, 368],
    ['PageUp', 300, 32],
    ['End', 100, 500],
    ['Home', 100, 0],
    ['ArrowRight', 100, null],
  ])('moves by %s', (key, from, to) => {
    expect(trackKeyScroll(key, from, 268, 500)).toBe(to);
  });
});
