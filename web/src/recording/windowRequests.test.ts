import { afterEach, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { askWindow } from './windowRequests';

let core: FakeCore | undefined;
afterEach(() => {
  core?.uninstall();
  vi.useRealTimers();
});

const CHANNEL = { command: 'probe-command', result: 'probe-result' };

it('fails a request sent once when its send fails, and keeps resending one that may wait for its window', async () => {
  core = installFakeCore({ label: 'recorder' });
  let sends = 0;
  core.handle('event:emit_to', () => {
    sends += 1;
    throw new Error('No window labelled main.');
  });
  await expect(askWindow('main', CHANNEL, { n: 1 }, { timeoutMs: 5000 })).rejects.toThrow('No window labelled main.');
  expect(sends).toBe(1);

  vi.useFakeTimers();
  sends = 0;
  const waited = askWindow('main', CHANNEL, { n: 2 }, { resendMs: 400, timeoutMs: 1000 });
  await vi.advanceTimersByTimeAsync(1000);
  await expect(waited).resolves.toBeNull();
  expect(sends).toBe(3);
  // Its listener is gone with it.
  expect(core.bus.listeners('probe-result')).toEqual([]);
});
