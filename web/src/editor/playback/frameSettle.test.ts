// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { videosSettled } from './frameCapture';

interface MediaState {
  seeking?: boolean;
  readyState?: number;
  networkState?: number;
  display?: string;
}

// A video of the viewport with the media state the engine would report, laid out 160 x 90.
function videoIn(viewport: HTMLElement, state: MediaState): HTMLVideoElement {
  const video = document.createElement('video');
  const current = { seeking: false, readyState: 4, networkState: HTMLMediaElement.NETWORK_IDLE, ...state };
  for (const key of ['seeking', 'readyState', 'networkState'] as const) {
    Object.defineProperty(video, key, { get: () => current[key] });
  }
  video.getBoundingClientRect = () => new DOMRect(0, 0, 160, 90);
  // The page's engine computes an opacity of 1 for an element without one; jsdom gives "".
  video.style.opacity = '1';
  if (state.display) video.style.display = state.display;
  viewport.append(video);
  (video as HTMLVideoElement & { settle: () => void }).settle = () => {
    current.seeking = false;
    current.readyState = 4;
    video.dispatchEvent(new Event('seeked'));
  };
  return video;
}

const settle = (video: HTMLVideoElement) => (video as HTMLVideoElement & { settle: () => void }).settle();

function viewportWith(...states: MediaState[]): { viewport: HTMLElement; videos: HTMLVideoElement[] } {
  const viewport = document.createElement('div');
  document.body.append(viewport);
  return { viewport, videos: states.map((state) => videoIn(viewport, state)) };
}

// Whether the promise has settled once the jobs already queued have run (no timer fires meanwhile).
async function settledYet(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  for (let job = 0; job < 10; job += 1) await Promise.resolve();
  return done;
}

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('a saved frame waits for the videos it draws', () => {
  it('waits for a shown video still seeking until it has its picture, and for every such video', async () => {
    const { viewport, videos } = viewportWith({ seeking: true, readyState: 1 }, { readyState: 1 }, {});
    const waiting = videosSettled(viewport);
    expect(await settledYet(waiting)).toBe(false);
    settle(videos[0]);
    expect(await settledYet(waiting)).toBe(false);
    settle(videos[1]);
    expect(await settledYet(waiting)).toBe(true);
  });

  it.each<[string, MediaState]>([
    ['ready', {}],
    ['without a source', { readyState: 0, networkState: HTMLMediaElement.NETWORK_EMPTY }],
    ['not shown', { seeking: true, readyState: 1, display: 'none' }],
  ])('does not wait for a video %s', async (_, state) => {
    const { viewport } = viewportWith(state);
    expect(await settledYet(videosSettled(viewport))).toBe(true);
  });

  it('waits no longer than its bound for a video that never settles', async () => {
    vi.useFakeTimers();
    const { viewport } = viewportWith({ seeking: true, readyState: 1 });
    const waiting = videosSettled(viewport, 5000);
    await vi.advanceTimersByTimeAsync(4999);
    expect(await settledYet(waiting)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settledYet(waiting)).toBe(true);
  });
});
