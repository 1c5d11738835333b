// Cancel signals the page engine (Chromium 102) has no built-in form of: a time limit, and one
// signal that fires when any of several fires.

/** Fires after `ms` with a "TimeoutError" reason; `clear` stops the timer. */
export function timeLimit(ms: number): { signal: AbortSignal; clear(): void } {
  const controller = new AbortController();
  const timer = setTimeout(() => {
    const reason = new Error(`The operation timed out after ${ms} ms.`);
    reason.name = 'TimeoutError';
    controller.abort(reason);
  }, ms);
  return { signal: controller.signal, clear: () => clearTimeout(timer) };
}

/** Fires with the reason of the first of `signals` to fire. */
export function anySignal(signals: ReadonlyArray<AbortSignal | undefined>): AbortSignal {
  const controller = new AbortController();
  for (const signal of signals) {
    if (!signal) continue;
    if (signal.aborted) {
      controller.abort(signal.reason);
      break;
    }
    signal.addEventListener('abort', () => controller.abort(signal.reason), { once: true });
  }
  return controller.signal;
}
