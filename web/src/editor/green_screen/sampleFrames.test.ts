// @vitest-environment jsdom
// The page engine's part is played by a video that reports its frame ready at once and a canvas
// whose copies come out as scripted: that is where a busy machine gave empty copies of real frames.

import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { sampleClipFrames } from './sampleFrames';

const WIDTH = 4;
const HEIGHT = 2;
const clip = { id: 'c1', in: 0, out: 2 } as unknown as ProjectClip;

/** Makes every video report its first frame ready as soon as its source is set. */
function readyVideos() {
  const make = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const element = make(tag, options);
    if (tag !== 'video') return element;
    let ready = 0;
    let time = 0;
    Object.defineProperties(element, {
      readyState: { get: () => ready },
      videoWidth: { get: () => WIDTH },
      videoHeight: { get: () => HEIGHT },
      currentTime: { get: () => time, set: (t: number) => ((time = t), setTimeout(() => element.dispatchEvent(new Event('seeked')))) },
      src: {
        set: (url: string) => {
          time = Number(/#t=([\d.]+)/.exec(url)?.[1] ?? 0);
          setTimeout(() => {
            ready = 2;
            element.dispatchEvent(new Event('loadedmetadata'));
            element.dispatchEvent(new Event('loadeddata'));
          });
        },
      },
      load: { value: () => {} },
    });
    return element;
  });
}

/** Canvas copies that come out empty `empty` times, then opaque grey. */
function copies(empty: number) {
  let drawn = 0;
  const context = {
    drawImage: () => void (drawn += 1),
    getImageData: () => ({ data: new Uint8ClampedArray(WIDTH * HEIGHT * 4).fill(drawn > empty ? 128 : 0) }),
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
  return { drawn: () => drawn };
}

afterEach(() => vi.useRealTimers());

describe('sampleClipFrames', () => {
  it.each([
    { what: 'a copy with a picture at once', empty: 0, draws: 1 },
    { what: 'empty copies of a frame reported ready, until the picture comes', empty: 3, draws: 4 },
  ])('answers the picture: $what', async ({ empty, draws }) => {
    readyVideos();
    const canvas = copies(empty);
    const [frame] = await sampleClipFrames(clip, 'asset://localhost/clip.mp4', { sourceTime: 1, maxFrames: 1 });
    expect(frame.data[3]).toBe(128);
    expect(canvas.drawn()).toBe(draws);
  });

  it('answers a wholly transparent frame after a while, as a cut-out with nothing in it has', async () => {
    vi.useFakeTimers();
    readyVideos();
    const canvas = copies(Number.POSITIVE_INFINITY);
    const sampled = sampleClipFrames(clip, 'asset://localhost/cutout.webm', { sourceTime: 1, maxFrames: 1 });
    await vi.advanceTimersByTimeAsync(1000);
    let settled = false;
    void sampled.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1500);
    const [frame] = await sampled;
    expect(frame.data.every((byte) => byte === 0)).toBe(true);
    expect(canvas.drawn()).toBeGreaterThan(1);
  });
});
