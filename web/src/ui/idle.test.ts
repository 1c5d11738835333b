// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterNextPaint } from './idle';

describe('afterNextPaint', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('runs the task in a task of its own after the next frame, not in its callbacks', () => {
    const task = vi.fn();
    let inFrame = false;
    afterNextPaint(task);
    // A frame callback asked for after it runs in the same frame: the task must not run before it.
    requestAnimationFrame(() => {
      inFrame = true;
      expect(task).not.toHaveBeenCalled();
    });
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(inFrame).toBe(true);
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(task).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['before the frame', () => undefined],
    ['after the frame, before its timer', () => vi.advanceTimersToNextFrame()],
  ])('runs nothing once cancelled %s', (_, reach) => {
    const task = vi.fn();
    const cancel = afterNextPaint(task);
    reach();
    cancel();
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(100);
    expect(task).not.toHaveBeenCalled();
  });
});
