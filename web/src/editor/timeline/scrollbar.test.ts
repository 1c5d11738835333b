import { describe, expect, it } from 'vitest';
import { thumbKeyScroll, thumbOf } from './TimelineScrollbar';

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
