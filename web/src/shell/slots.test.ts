import { describe, expect, it, vi } from 'vitest';
import { loadOnce } from './slots';

describe('loadOnce', () => {
  it('gives every caller the first load, so all of them wait for what it waits for', async () => {
    let finish: (value: string) => void = () => {};
    const load = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    const once = loadOnce(load);
    const early = once();
    const late = once();
    let lateDone = false;
    void late.then(() => (lateDone = true));
    await Promise.resolve();
    expect(lateDone).toBe(false);
    finish('part');
    expect(await Promise.all([early, late])).toEqual(['part', 'part']);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('loads again after a failed load, and tells what it loaded only once it has', async () => {
    const load = vi.fn<() => Promise<string>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue('part');
    const once = loadOnce(load);
    await expect(once()).rejects.toThrow('offline');
    expect(once.loaded()).toBeUndefined();
    const again = once();
    expect(once.loaded()).toBeUndefined();
    expect(await again).toBe('part');
    expect(once.loaded()).toBe('part');
    expect(await once()).toBe('part');
    expect(load).toHaveBeenCalledTimes(2);
  });
});
