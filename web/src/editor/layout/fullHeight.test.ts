import { describe, expect, it } from 'vitest';
import { fullHeightChanges, GROW_DELAY_MS, type Box } from './fullHeight';

const box = (top: number, bottom: number, left = 0, right = 100): Box => ({ top, bottom, left, right });

describe('the parts a full-height switch moves', () => {
  it('grows the column only once the timeline card has made room for it', () => {
    const changes = fullHeightChanges(
      { column: box(0, 500), handle: box(0, 500), timeline: box(512, 700, 60, 900) },
      { column: box(0, 700), handle: box(0, 700), timeline: box(512, 700, 260, 900) },
    );
    expect(changes).toEqual([
      { part: 'column', from: { height: '500px' }, to: { height: '700px' }, delay: GROW_DELAY_MS },
      { part: 'handle', from: { height: '500px' }, to: { height: '700px' }, delay: GROW_DELAY_MS },
      { part: 'timeline', from: { marginLeft: '-200px', marginRight: '0px' }, to: { marginLeft: '0px', marginRight: '0px' }, delay: 0 },
    ]);
  });

  it('moves the right edge of the timeline card, and starts everything at once when all shrink or all grow', () => {
    const changes = fullHeightChanges(
      { column: box(0, 700), timeline: box(512, 700, 60, 700) },
      { column: box(0, 500), timeline: box(512, 700, 60, 700) },
    );
    expect(changes).toEqual([{ part: 'column', from: { height: '700px' }, to: { height: '500px' }, delay: 0 }]);
    const wider = fullHeightChanges({ timeline: box(512, 700, 60, 700) }, { timeline: box(512, 700, 60, 900) });
    expect(wider).toEqual([{ part: 'timeline', from: { marginLeft: '0px', marginRight: '200px' }, to: { marginLeft: '0px', marginRight: '0px' }, delay: 0 }]);
  });

  it('leaves out parts that did not move or are not there', () => {
    expect(fullHeightChanges({ column: box(0, 500.2) }, { column: box(0, 500), handle: box(0, 700) })).toEqual([]);
  });
});
