import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFadeTimer } from './fadeTimer';

describe('createFadeTimer', () => {
  let strokes = 0;
  const fading: boolean[] = [];
  const clear = vi.fn(() => {
    strokes = 0;
  });
  const make = () => createFadeTimer({ strokesExist: () => strokes > 0, fadingChanged: (f) => fading.push(f), clear });

  beforeEach(() => {
    vi.useFakeTimers();
    strokes = 1;
    fading.length = 0;
    clear.mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it('fades the strokes 5 s after a stroke ends and clears them 350 ms later', () => {
    const timer = make();
    timer.strokeBegins();
    vi.advanceTimersByTime(60_000);
    expect(fading).toEqual([]);
    timer.strokeEnds();
    vi.advanceTimersByTime(4999);
    expect(fading).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(fading).toEqual([true]);
    vi.advanceTimersByTime(349);
    expect(clear).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(clear).toHaveBeenCalledTimes(1);
    expect(fading).toEqual([true, false]);
  });

  it('brings fading strokes back when a new stroke begins, and waits again after it', () => {
    const timer = make();
    timer.activity();
    vi.advanceTimersByTime(5100);
    timer.strokeBegins();
    expect(fading).toEqual([true, false]);
    vi.advanceTimersByTime(10_000);
    expect(clear).not.toHaveBeenCalled();
    timer.strokeEnds();
    vi.advanceTimersByTime(5350);
    expect(clear).toHaveBeenCalledTimes(1);
  });

  it('keeps strokes while keep is on and starts the delay when it goes off', () => {
    const timer = make();
    timer.setKeep(true);
    vi.advanceTimersByTime(60_000);
    expect(clear).not.toHaveBeenCalled();
    timer.setKeep(false);
    vi.advanceTimersByTime(5350);
    expect(clear).toHaveBeenCalledTimes(1);
  });

  it.each([0.05, 3_000_000, Number.NaN])('ignores a delay of %s seconds', (seconds) => {
    const timer = make();
    timer.setDelay(seconds);
    timer.activity();
    vi.advanceTimersByTime(5350);
    expect(clear).toHaveBeenCalledTimes(1);
  });

  it('takes a delay of 2 s', () => {
    const timer = make();
    timer.setDelay(2);
    vi.advanceTimersByTime(2349);
    expect(clear).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(clear).toHaveBeenCalledTimes(1);
  });

  it('does nothing without strokes or once disposed', () => {
    strokes = 0;
    const timer = make();
    timer.activity();
    vi.advanceTimersByTime(10_000);
    strokes = 1;
    timer.dispose();
    timer.activity();
    vi.advanceTimersByTime(10_000);
    expect(fading).toEqual([]);
    expect(clear).not.toHaveBeenCalled();
  });
});
