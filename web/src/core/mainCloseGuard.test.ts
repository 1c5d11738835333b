import { afterEach, describe, expect, it, vi } from 'vitest';
import { installMainCloseGuard, MAIN_CLOSE_REQUESTED } from './mainCloseGuard';
import { FakeCore } from './testing';

const installed: FakeCore[] = [];
function mainWindow(): FakeCore {
  const fake = new FakeCore({ label: 'main' }).install();
  installed.push(fake);
  return fake;
}
afterEach(() => {
  for (const fake of installed.splice(0).reverse()) fake.uninstall();
  vi.restoreAllMocks();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A save step the test ends by hand. */
function pendingSave() {
  let finish!: (ok: boolean) => void;
  const save = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        finish = (ok) => (ok ? resolve() : reject(new Error('disk full')));
      }),
  );
  return { save, finish: (ok: boolean) => finish(ok) };
}

describe('installMainCloseGuard', () => {
  it('saves once for two close requests during one save, then finishes the close', async () => {
    const fake = mainWindow().handle('finish_main_window_close', () => null);
    const { save, finish } = pendingSave();
    const order: string[] = [];
    await installMainCloseGuard(
      () => {
        order.push('save');
        return save();
      },
      () => order.push('failure'),
      async () => {
        order.push('afterSave');
      },
    );

    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    expect(fake.callsTo('finish_main_window_close')).toEqual([]);

    finish(true);
    await settle();
    expect(order).toEqual(['save', 'afterSave']);
    expect(fake.callsTo('finish_main_window_close')).toHaveLength(1);
  });

  it('keeps the window open when the save fails, and tries again on the next request', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fake = mainWindow().handle('finish_main_window_close', () => null);
    const failures: unknown[] = [];
    let attempts = 0;
    await installMainCloseGuard(
      async () => {
        attempts += 1;
        if (attempts === 1) throw new Error('disk full');
      },
      (error) => failures.push(error),
    );

    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    expect(fake.callsTo('finish_main_window_close')).toEqual([]);
    expect(failures).toEqual([new Error('disk full')]);
    expect(warn).toHaveBeenCalledWith('[projects] could not save before closing', new Error('disk full'));

    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    expect(attempts).toBe(2);
    expect(fake.callsTo('finish_main_window_close')).toHaveLength(1);
  });

  it('reports a refused finish like a failed save', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fake = mainWindow().handle('finish_main_window_close', () => {
      throw 'Only the main window can finish closing itself.';
    });
    const failures: unknown[] = [];
    await installMainCloseGuard(
      async () => {},
      (error) => failures.push(error),
    );

    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    expect(failures).toHaveLength(2);
    expect(String(failures[0])).toContain('Only the main window can finish closing itself.');
  });

  it('stops listening when removed, and logs when it cannot listen', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fake = mainWindow().handle('finish_main_window_close', () => null);
    const save = vi.fn(async () => {});
    const remove = await installMainCloseGuard(save, () => {});
    remove();
    await settle();
    fake.emitEvent(MAIN_CLOSE_REQUESTED, null);
    await settle();
    expect(save).not.toHaveBeenCalled();
    expect(fake.bus.listeners(MAIN_CLOSE_REQUESTED)).toEqual([]);

    fake.handle('event:listen', () => {
      throw 'event.listen not allowed for this window';
    });
    await installMainCloseGuard(save, () => {});
    expect(warn).toHaveBeenCalledWith('[projects] could not install close guard', expect.anything());
  });
});
