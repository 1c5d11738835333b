import { describe, expect, it } from 'vitest';
import { revealScroll, revealTimelineTime, subscribeRevealTime } from './revealTime';

describe('revealing a time on the timeline', () => {
  it.each([
    ['inside the view', 12, null],
    ['inside the 5 % margin on the right', 19.8, 1480],
    ['beyond the view', 40, 3500],
    ['near the end, held to the last scroll position', 99, 9000],
    ['at the start', 0, 0],
  ])('%s', (_name, time, expected) => {
    // 100 px/s, a 1,000 px view scrolled to 1,000 px, 10,000 px of content.
    expect(revealScroll(time, 100, time === 0 ? 500 : 1000, 1000, 10_000)).toBe(expected);
  });

  it('reaches every subscribed timeline until it unsubscribes', () => {
    const heard: number[] = [];
    const stop = subscribeRevealTime((t) => heard.push(t));
    revealTimelineTime(4);
    revealTimelineTime(Number.NaN);
    stop();
    revealTimelineTime(5);
    expect(heard).toEqual([4]);
  });
});
