// @vitest-environment jsdom
import type { TFunction } from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { actAsync, render, type Rendered } from '../../testing/render';
import type { CardHandlers } from './ClipCard';
import { FilmstripFrameStore } from './frameStore';
import { LeanCards, type LeanCard } from './LeanCards';
import { timelineCards } from '../clip_ops/timelineModel';
import { TimelineViewportStore } from './viewportStore';
import { clipRange } from './__fixtures__/clipRange';

const range = (i: number) => clipRange({ clipId: `c${i}`, sourceIn: 2 * i, sourceOut: 2 * i + 2, start: 2 * i, end: 2 * i + 2 });

/** Paints of the row's canvas: each starts by clearing it. */
let paints = 0;
let shown: Rendered | null = null;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
  paints = 0;
  const context = new Proxy({} as Record<string, unknown>, {
    get: (_target, name) => () => {
      if (name === 'clearRect') paints += 1;
    },
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(56);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function showRow() {
  const viewport = new TimelineViewportStore({ scrollLeft: 0, width: 1000, pxPerSec: 20 });
  const strip = new FilmstripFrameStore({ duration: 20, extractor: async () => new Map() });
  const cards: LeanCard[] = timelineCards(Array.from({ length: 10 }, (_, i) => range(i)), 20).map((card) => ({ card, place: card.place!, combined: true, strip }));
  shown = await render(<LeanCards t={((key: string) => key) as unknown as TFunction<'editor'>} cards={cards} lane="video" viewport={viewport} handlers={{} as CardHandlers} />);
  const nextFrame = () => actAsync(() => vi.advanceTimersByTime(17));
  return { viewport, strip, nextFrame };
}

describe('a row of painted cards', () => {
  it('paints once in the next frame for every tile that came in before it', async () => {
    const { strip, nextFrame } = await showRow();
    expect(paints).toBe(1);
    for (let i = 0; i < 3; i += 1) strip.seed([{ level: 2, index: i, url: `asset://t${i}.jpg` }]);
    await actAsync(() => undefined);
    expect(paints).toBe(1);
    await nextFrame();
    expect(paints).toBe(2);
    await nextFrame();
    expect(paints).toBe(2);
  });

  it('paints the tiles with the view when the view moves before the frame', async () => {
    const { viewport, strip, nextFrame } = await showRow();
    strip.seed([{ level: 2, index: 0, url: 'asset://t0.jpg' }]);
    await actAsync(() => viewport.set({ scrollLeft: 40, width: 1000, pxPerSec: 20 }));
    expect(paints).toBe(2);
    await nextFrame();
    expect(paints).toBe(2);
  });
});
