import { afterEach, describe, expect, it, vi } from 'vitest';
import { COUNTDOWN_STEP_MS, runCountdown } from './countdown';

afterEach(() => vi.useRealTimers());

describe('the count before a take', () => {
  it.each([
    [3, ['3', '2', '1', 'start']],
    // The countdown rule: below 3 counts from 3, 0 or less starts at once.
    [1, ['3', '2', '1', 'start']],
    [0, ['start']],
    [-2, ['start']],
  ])('from a setting of %s shows %j', async (seconds, expected) => {
    vi.useFakeTimers();
    const seen: string[] = [];
    runCountdown(seconds, (n) => seen.push(String(n)), () => seen.push('start'));
    await vi.advanceTimersByTimeAsync(COUNTDOWN_STEP_MS * 5);
    expect(seen).toEqual(expected);
  });

  it('starts a second after the last number, and never once stopped', async () => {
    vi.useFakeTimers();
    const start = vi.fn();
    runCountdown(3, () => undefined, start);
    await vi.advanceTimersByTimeAsync(COUNTDOWN_STEP_MS * 3 - 1);
    expect(start).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(start).toHaveBeenCalledOnce();
    const stopped = vi.fn();
    const stop = runCountdown(3, () => undefined, stopped);
    await vi.advanceTimersByTimeAsync(COUNTDOWN_STEP_MS);
    stop();
    await vi.advanceTimersByTimeAsync(COUNTDOWN_STEP_MS * 5);
    expect(stopped).not.toHaveBeenCalled();
  });
});
