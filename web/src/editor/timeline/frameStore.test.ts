import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FilmstripFrameStore } from './frameStore';
import type { TileBatch } from './filmstripTiles';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

function storeWith(extract: (batch: TileBatch) => Promise<Map<number, string>>) {
  const calls: { at: number; batch: TileBatch }[] = [];
  const store = new FilmstripFrameStore({
    duration: 10,
    extractor: (batch) => {
      calls.push({ at: Date.now(), batch });
      return extract(batch);
    },
    concurrency: 1,
  });
  return { store, calls };
}

const failing = () => Promise.reject(new Error('ffmpeg exited with code 1'));

describe('filmstrip tile loading', () => {
  it('extracts nothing before the keyframe spacing is known', async () => {
    const { store, calls } = storeWith(async () => new Map());
    store.want(2, [0, 1]);
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(0);
    store.setKeyframeInterval(null);
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(1);
  });

  it('retries a failed batch after 1.5 s and 3 s, then shows the tiles as missing', async () => {
    const { store, calls } = storeWith(failing);
    const start = Date.now();
    store.setKeyframeInterval(null);
    store.want(2, [3, 4]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls.map((c) => c.at - start)).toEqual([0, 1510, 4520]);
    expect(store.isMissing(2, 3) && store.isMissing(2, 4)).toBe(true);
    // A missing tile is not asked for again.
    store.want(2, [3, 4]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls).toHaveLength(3);
    expect(console.warn).toHaveBeenCalledTimes(1);
  });

  it('marks tiles the extractor did not return as missing and keeps the others', async () => {
    const { store } = storeWith(async (batch) => new Map([[batch.indices[0]!, 'asset://t0.jpg']]));
    let heard = 0;
    store.subscribe(() => (heard += 1));
    store.setKeyframeInterval(null);
    store.want(2, [0, 1]);
    await vi.runAllTimersAsync();
    expect(store.lookup(2, 0)).toBe('asset://t0.jpg');
    expect(store.isMissing(2, 1)).toBe(true);
    expect(heard).toBe(1);
    expect(store.getVersion()).toBe(1);
  });

  it('shows a coarser tile while the exact one has not arrived', () => {
    const { store } = storeWith(async () => new Map());
    // A 10 s source tops out at level 6; level 4 tile 1 covers 4..8 s, level 2 tile 5 is 5..6 s.
    store.seed([
      { level: 4, index: 1, url: 'asset://coarse.jpg' },
      { level: 9, index: 0, url: 'asset://beyond-top.jpg' },
      { level: 2, index: 40, url: 'asset://beyond-count.jpg' },
    ]);
    expect(store.size).toBe(1);
    expect(store.lookup(2, 5)).toBe('asset://coarse.jpg');
    expect(store.lookup(2, 1)).toBeNull();
  });

  it('stops quietly once disposed', async () => {
    let finish: (tiles: Map<number, string>) => void = () => undefined;
    const { store } = storeWith(() => new Promise((resolve) => (finish = resolve)));
    store.setKeyframeInterval(2);
    store.want(0, [0]);
    store.dispose();
    finish(new Map([[0, 'asset://late.jpg']]));
    await vi.runAllTimersAsync();
    expect(store.size).toBe(0);
  });
});
