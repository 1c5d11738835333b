// The shell warns "Couldn't find callback id" for every answer that arrives after its page-side
// listener went away (common after a reload). Those warnings are printed at most once per 2 s, with
// a count of the ones held back; every other warning passes unchanged.

const NOISY = "Couldn't find callback id";
const QUIET_MS = 2000;
const WRAPPED = Symbol.for('lumenquill.warningThrottle');

type Warn = ((...args: unknown[]) => void) & { [WRAPPED]?: true };

export function installWarningThrottle(target: Console = console, now: () => number = Date.now): void {
  const host = globalThis as { [WRAPPED]?: true };
  const current = target.warn as Warn;
  if (current[WRAPPED] || (target === console && host[WRAPPED])) return;
  const original = current.bind(target);
  let lastPrinted = -Infinity;
  let suppressed = 0;
  const wrapped: Warn = (...args: unknown[]) => {
    if (!args.some((a) => String(a).includes(NOISY))) {
      original(...args);
      return;
    }
    const at = now();
    if (at - lastPrinted < QUIET_MS) {
      suppressed++;
      return;
    }
    if (suppressed > 0) original(`[main] suppressed ${suppressed} "${NOISY}" warnings in the last 2 s`);
    suppressed = 0;
    lastPrinted = at;
    original(...args);
  };
  wrapped[WRAPPED] = true;
  target.warn = wrapped;
  if (target === console) host[WRAPPED] = true;
}
