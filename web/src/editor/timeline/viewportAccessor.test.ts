import { describe, expect, it } from 'vitest';
import { viewportState, viewportTarget } from './viewportAccessor';

// A 10-second timeline in a 1,000 px view: fit is 100 px/s, the most 1,000 px/s.
const limits = { fit: 100, max: 1000 };

describe('the timeline viewport as the editor reads and sets it', () => {
  it('reads zoom as a multiple of fit, and the seconds shown', () => {
    expect(viewportState({ scrollLeft: 300, width: 1000, pxPerSec: 200 }, limits, 10)).toEqual({
      zoom: 2, minZoom: 0.2, maxZoom: 10, fit: false, startSec: 1.5, visibleSeconds: 5, duration: 10,
    });
    expect(viewportState({ scrollLeft: 0, width: 1000, pxPerSec: 100 }, limits, 10)?.fit).toBe(true);
    expect(viewportState({ scrollLeft: 0, width: 0, pxPerSec: 0 }, limits, 0)).toBeNull();
  });

  it.each([
    ['a zoom keeps the start', { zoom: 3 }, { startSec: 1.5, pxPerSec: 300 }],
    ['a start keeps the zoom', { startSec: 4 }, { startSec: 4, pxPerSec: 200 }],
    ['a start past the end stops at the end', { startSec: 40 }, { startSec: 10, pxPerSec: 200 }],
    ['fit drops the zoom', { fit: true, startSec: 0 }, { startSec: 0, pxPerSec: null }],
  ])('%s', (_name, change, target) => {
    const state = viewportState({ scrollLeft: 300, width: 1000, pxPerSec: 200 }, limits, 10)!;
    expect(viewportTarget(change, state, limits.fit)).toEqual(target);
  });
});
