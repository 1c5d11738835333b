import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterShown } from './afterShown';

// The frames the page would draw: each queued callback runs when the test draws one.
let frames: FrameRequestCallback[] = [];
const drawFrame = () => {
  const queued = frames;
  frames = [];
  for (const callback of queued) callback(performance.now());
};

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = () => undefined;
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('afterShown', () => {
  it('runs the task once, just after the next frame is drawn or at the latest after half a second', () => {
    const cases = [
      { frame: true, ranBy: 0 },
      { frame: false, ranBy: 500 },
    ];
    for (const { frame, ranBy } of cases) {
      const task = vi.fn();
      afterShown(task);
      vi.advanceTimersByTime(100);
      expect(task).not.toHaveBeenCalled();
      if (frame) drawFrame();
      vi.advanceTimersByTime(ranBy === 0 ? 0 : ranBy - 100 - 1);
      expect(task).toHaveBeenCalledTimes(frame ? 1 : 0);
      vi.advanceTimersByTime(1);
      drawFrame();
      vi.advanceTimersByTime(1000);
      expect(task).toHaveBeenCalledTimes(1);
    }
  });

  it('never runs a cancelled task', () => {
    const task = vi.fn();
    const cancel = afterShown(task);
    cancel();
    drawFrame();
    vi.advanceTimersByTime(1000);
    expect(task).not.toHaveBeenCalled();
  });
});
