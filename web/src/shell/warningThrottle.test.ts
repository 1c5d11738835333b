import { describe, expect, it } from 'vitest';
import { installWarningThrottle } from './warningThrottle';

function fakeConsole() {
  const printed: unknown[][] = [];
  const target = { warn: (...args: unknown[]) => printed.push(args) } as unknown as Console;
  let clock = 0;
  installWarningThrottle(target, () => clock);
  return { target, printed, tick: (ms: number) => (clock += ms) };
}

const noisy = (n: number) => `[TAURI] Couldn't find callback id ${n}. This might happen when the app is reloaded`;

describe('the warning throttle', () => {
  it('prints fifty callback warnings within a second once, then the count and the next one after 2 s', () => {
    const { target, printed, tick } = fakeConsole();
    for (let i = 0; i < 50; i++) {
      target.warn(noisy(i));
      tick(20);
    }
    expect(printed).toEqual([[noisy(0)]]);
    tick(2000);
    target.warn(noisy(50));
    expect(printed.slice(1)).toEqual([
      ['[main] suppressed 49 "Couldn\'t find callback id" warnings in the last 2 s'],
      [noisy(50)],
    ]);
  });

  it('passes every other warning through unchanged', () => {
    const { target, printed } = fakeConsole();
    const error = new Error('x');
    target.warn('[prefs] could not save theme', error);
    target.warn(noisy(1));
    target.warn('[window] could not show the main window');
    expect(printed).toEqual([['[prefs] could not save theme', error], [noisy(1)], ['[window] could not show the main window']]);
  });

  it('wraps only once, so installing it again changes nothing', () => {
    const printed: unknown[][] = [];
    const target = { warn: (...args: unknown[]) => printed.push(args) } as unknown as Console;
    let clock = 0;
    installWarningThrottle(target, () => clock);
    installWarningThrottle(target, () => clock);
    for (let i = 1; i <= 3; i++) target.warn(noisy(i));
    clock += 2000;
    target.warn(noisy(4));
    expect(printed).toEqual([
      [noisy(1)],
      ['[main] suppressed 2 "Couldn\'t find callback id" warnings in the last 2 s'],
      [noisy(4)],
    ]);
  });
});
