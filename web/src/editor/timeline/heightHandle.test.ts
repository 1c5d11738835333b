import { describe, expect, it } from 'vitest';
import { clampHeight, heightForKey, maxTimelineHeight, storedHeight, timelineRows } from './heightHandle';

describe('the timeline height', () => {
  it('reaches half of the editor, or half the window below the title bar on a narrow window', () => {
    expect(maxTimelineHeight(900, 1400, 1000, 40)).toBe(450);
    expect(maxTimelineHeight(900, 900, 1000, 40)).toBe(480);
    expect(maxTimelineHeight(300, 1400, 1000, 40)).toBe(220);
  });

  it('stores a drag to the top as automatic, anything else in whole pixels', () => {
    expect(storedHeight(clampHeight(9999, 450), 450)).toBeNull();
    expect(storedHeight(clampHeight(301.6, 450), 450)).toBe(302);
    expect(clampHeight(100, 450)).toBe(220);
  });

  it.each([
    ['ArrowUp', 300, 324],
    ['ArrowUp', 440, null],
    ['ArrowDown', 230, 220],
    ['End', 400, 220],
    ['Home', 400, null],
    ['Enter', 400, undefined],
  ])('%s from %s px gives %s', (key, from, to) => {
    expect(heightForKey(key, from, 450)).toBe(to);
  });

  it('gives the editor grid a fixed timeline row only for a stored height', () => {
    expect(timelineRows(300)).toBe('minmax(0, 1fr) 300px');
    expect(timelineRows(null)).toBeUndefined();
  });
});
