// The count before a take: one step a second from the countdown setting down to 1, then the start.

import { countdownSeconds } from './recorderPrefs';

export const COUNTDOWN_STEP_MS = 1000;

/**
 * Counts `seconds` (the countdown rule of the settings) down, showing each number with `show`, and
 * then runs `start`; 0 starts at once. Returns the function that stops the count.
 */
export function runCountdown(seconds: number, show: (n: number) => void, start: () => void): () => void {
  let n = countdownSeconds(seconds);
  if (n === 0) {
    start();
    return () => {};
  }
  show(n);
  const timer = setInterval(() => {
    n -= 1;
    if (n > 0) {
      show(n);
      return;
    }
    clearInterval(timer);
    start();
  }, COUNTDOWN_STEP_MS);
  return () => clearInterval(timer);
}
