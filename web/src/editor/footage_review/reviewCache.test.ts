import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FootageReviewCache, IDLE_POLL_MS, LIVE_POLL_MS, type FootageFiles } from './reviewCache';

function folderOnDisk() {
  const files = new Map<string, { text: string; version: string }>();
  let names = ['a.mp4', 'b.mp4'];
  const reads: string[] = [];
  let failing = false;
  const io: FootageFiles = {
    list: async () => {
      if (failing) throw new Error('gone');
      return names;
    },
    version: async (path) => files.get(path)?.version,
    read: async (path) => {
      reads.push(path.slice(path.lastIndexOf('/') + 1));
      return files.get(path)!.text;
    },
  };
  return {
    io,
    reads,
    write: (name: string, value: object, version: string) =>
      files.set(`/f/.lumenquill/${name}`, { text: JSON.stringify({ version: 1, ...value }), version }),
    rename: (next: string[]) => (names = next),
    fail: () => (failing = true),
  };
}

describe('the footage review cache', () => {
  let now = 0;
  beforeEach(() => {
    vi.useFakeTimers();
    now = 1_000_000;
  });
  afterEach(() => vi.useRealTimers());

  it('reads a store again only when its version changed, and lists the folder at most every 10 s', async () => {
    const disk = folderOnDisk();
    disk.write('analysis.json', { brief: { contentType: 'nonverbal' }, clips: {} }, '10:1');
    const cache = new FootageReviewCache(disk.io, () => now);
    const listener = vi.fn();
    const stop = cache.subscribe('/f', false, listener);
    await vi.advanceTimersByTimeAsync(0);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(cache.current('/f')?.clips.map((c) => c.name)).toEqual(['a.mp4', 'b.mp4']);
    expect(disk.reads).toEqual(['analysis.json']);

    // A clip renamed to a hidden name leaves the review at the next listing, not before.
    disk.rename(['.a.mp4', 'b.mp4']);
    now += 5_000;
    await vi.advanceTimersByTimeAsync(IDLE_POLL_MS);
    expect(listener).toHaveBeenCalledTimes(1);
    now += 6_000;
    await vi.advanceTimersByTimeAsync(IDLE_POLL_MS);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(cache.current('/f')?.clips.map((c) => c.name)).toEqual(['b.mp4']);
    expect(disk.reads).toEqual(['analysis.json']);

    disk.write('inspection.json', { files: { 'b.mp4': { durationSec: 2, viewed: [[0, 2]] } } }, '5:2');
    await vi.advanceTimersByTimeAsync(IDLE_POLL_MS);
    expect(disk.reads).toEqual(['analysis.json', 'inspection.json']);
    expect(cache.current('/f')?.counts.watched).toBe(1);
    stop();
    await vi.advanceTimersByTimeAsync(IDLE_POLL_MS * 3);
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it('polls faster for a live viewer and keeps the old review when the folder cannot be read', async () => {
    const disk = folderOnDisk();
    const cache = new FootageReviewCache(disk.io, () => now);
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const stop = cache.subscribe('/f', true, () => undefined);
    await vi.advanceTimersByTimeAsync(0);
    const first = cache.current('/f');
    disk.fail();
    now += 11_000;
    disk.write('live/live.json', {}, '1:1');
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    expect(cache.current('/f')).toBe(first);
    expect(debug).toHaveBeenCalledWith('[ai-review] could not read the footage folder', expect.any(Error));
    stop();
  });
});
