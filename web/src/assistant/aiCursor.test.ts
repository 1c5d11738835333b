// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { STORAGE_KEYS } from '../prefs/storageKeys';
import { aiCursorOpenCard, aiCursorPressHome, aiCursorTravelMs, cursorPath } from './aiCursor';
import { readAiCursorPrefs } from './aiCursorPrefs';

afterEach(() => localStorage.clear());

describe('readAiCursorPrefs', () => {
  it.each([
    [null, true],
    ['{"show":false}', false],
    ['{"show":true}', true],
    ['{"show":"false"}', true],
    ['[false]', true],
    ['not json', true],
  ])('%s reads as shown %s', (stored, show) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.aiCursorPrefs, stored);
    expect(readAiCursorPrefs()).toEqual({ show });
  });
});

describe('cursor moves', () => {
  it('take longer with distance, up to 620 ms', () => {
    expect(aiCursorTravelMs({ x: 0, y: 0 }, { x: 300, y: 400 })).toBe(490);
    expect(aiCursorTravelMs({ x: 0, y: 0 }, { x: 3000, y: 0 })).toBe(620);
  });

  it('bend only beyond 30 px, by at most 60 px', () => {
    expect(cursorPath({ x: 0, y: 0 }, { x: 30, y: 0 }, true)).toEqual([{ x: 0, y: 0 }, { x: 30, y: 0 }]);
    const long = cursorPath({ x: 0, y: 0 }, { x: 1000, y: 0 }, true);
    expect(long).toHaveLength(13);
    expect(long[12]).toEqual({ x: 1000, y: 0 });
    // The curve's peak lies half the control point's offset of 60 px off the straight line.
    expect(Math.max(...long.map((p) => Math.abs(p.y)))).toBeCloseTo(30);
    expect(cursorPath({ x: 0, y: 0 }, { x: 1000, y: 0 }, false)).toHaveLength(2);
  });
});

describe('gestures', () => {
  it('do nothing while the preference is off', async () => {
    localStorage.setItem(STORAGE_KEYS.aiCursorPrefs, '{"show":false}');
    document.body.innerHTML =
      '<span class="lq-activity-spacer"></span><button class="lq-activity-button">Home</button><div class="lq-project-card" data-project-id="p1"></div>';
    await expect(aiCursorPressHome()).resolves.toBe(false);
    await expect(aiCursorOpenCard('p1')).resolves.toBe(false);
    expect(document.querySelector('.aiCursor')).toBeNull();
  });
});
