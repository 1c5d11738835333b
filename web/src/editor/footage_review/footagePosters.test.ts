import { describe, expect, it, vi } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import { FootagePosterSources } from './footagePosters';

const clip = (path: string): ProjectSource => ({ id: '', sourcePath: path, proxyPath: path, info: { duration: 3, hasVideo: true } });

/** A reader whose reads finish only when the test lets them, recording the paths it was asked for. */
function heldReader() {
  const asked: string[] = [];
  const waiting: (() => void)[] = [];
  let running = 0;
  let most = 0;
  const read = vi.fn(async (path: string) => {
    asked.push(path);
    running += 1;
    most = Math.max(most, running);
    await new Promise<void>((resolve) => waiting.push(resolve));
    running -= 1;
    if (path.endsWith('broken.mp4')) throw new Error('moov atom not found');
    return path.endsWith('.wav.mp4') ? null : clip(path);
  });
  return { read, asked, most: () => most, release: () => waiting.splice(0).forEach((go) => go()) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('posters of clips the project does not hold', () => {
  it('prepares at most three clips at once and starts the next one as a slot frees', async () => {
    const reader = heldReader();
    const sources = new FootagePosterSources(reader.read);
    const all = ['a', 'b', 'c', 'd', 'e'].map((name) => sources.sourceOf(`/f/${name}.mp4`, 10));
    await settle();
    expect(reader.asked).toEqual(['/f/a.mp4', '/f/b.mp4', '/f/c.mp4']);
    reader.release();
    await settle();
    expect(reader.asked).toHaveLength(5);
    reader.release();
    const done = await Promise.all(all);
    expect(done.map((s) => s?.sourcePath)).toEqual(['/f/a.mp4', '/f/b.mp4', '/f/c.mp4', '/f/d.mp4', '/f/e.mp4']);
    expect(reader.most()).toBe(3);
  });

  it.each([
    ['the same path and size reuse one preparation', [['/f/a.mp4', 10], ['/f/a.mp4', 10]], 1],
    ['a new size prepares the clip again', [['/f/a.mp4', 10], ['/f/a.mp4', 11]], 2],
    ['another path is its own clip', [['/f/a.mp4', 10], ['/f/b.mp4', 10]], 2],
  ] as const)('%s', async (_, requests, reads) => {
    const reader = heldReader();
    const sources = new FootagePosterSources(reader.read);
    const pending = requests.map(([path, size]) => sources.sourceOf(path, size));
    await settle();
    reader.release();
    await Promise.all(pending);
    expect(reader.read).toHaveBeenCalledTimes(reads);
  });

  it('gives no source for a clip that cannot be read or has no picture, and logs the failure', async () => {
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    const reader = heldReader();
    const sources = new FootagePosterSources(reader.read);
    const broken = sources.sourceOf('/f/broken.mp4', 5);
    const sound = sources.sourceOf('/f/voice.wav.mp4', 5);
    await settle();
    reader.release();
    expect(await broken).toBeNull();
    expect(await sound).toBeNull();
    expect(debug).toHaveBeenCalledWith('[aiReview] could not read a clip for its poster', expect.any(Error));
    // A clip without a picture stays known; a failed read is tried again, as the file may still be arriving.
    const again = [sources.sourceOf('/f/broken.mp4', 5), sources.sourceOf('/f/voice.wav.mp4', 5)];
    await settle();
    reader.release();
    await Promise.all(again);
    expect(reader.asked).toEqual(['/f/broken.mp4', '/f/voice.wav.mp4', '/f/broken.mp4']);
    debug.mockRestore();
  });
});
