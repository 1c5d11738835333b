// @vitest-environment jsdom
import type { i18n, TFunction } from 'i18next';
import { Profiler } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import '../../testing/pointerEvent';
import { actAsync, render, type Rendered } from '../../testing/render';
import { ClipCard, type CardHandlers } from './ClipCard';
import { FilmstripFrameStore } from './frameStore';
import { timelineCards, timelineRanges } from '../clip_ops/timelineModel';
import { TimelineViewportStore } from './viewportStore';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const clip = (id: string, seconds: number): ProjectClip => ({ id, sourceId: 's1', in: 0, out: seconds, transcript: null, mask: null, trimmedGaps: [] });
// A 1 s clip beside a 10 s one: at 10 px/s the first is 10 px wide, the second 100 px.
const cards = timelineCards(timelineRanges([clip('short', 1), clip('long', 10)], [], 0), 11);

function handlers(): CardHandlers {
  const none = () => undefined;
  return {
    onPointerDown: none,
    onTrimPointerDown: vi.fn(),
    onSpeedPointerDown: none,
    onContextMenu: none,
    onKeyboardClick: none,
    onEscape: none,
    onOpenInspector: none,
    register: none,
    onTransitionPointerDown: none,
    onTransitionDoubleClick: none,
    onTransitionContextMenu: none,
    onTransitionResizeDown: none,
    onKeyPointerDown: none,
    onKeyKeyDown: none,
    onKeyContextMenu: none,
    onLocateFile: none,
  };
}

async function mount(pxPerSec: number, strip?: FilmstripFrameStore) {
  const viewport = new TimelineViewportStore({ scrollLeft: 0, width: 800, pxPerSec });
  const bundle = handlers();
  const renders = new Map<string, number>();
  const count = (id: string) => renders.set(id, (renders.get(id) ?? 0) + 1);
  const t = texts.getFixedT('en', 'editor') as TFunction<'editor'>;
  shown = await render(
    <>
      {cards.map((card) => (
        <Profiler key={card.clipId} id={card.clipId} onRender={count}>
          <ClipCard
            t={t}
            card={card}
            lane="video"
            combined={false}
            selected={false}
            edge="solo"
            overlap={false}
            missingName={null}
            groupLead={false}
            groupClosed={false}
            waveform={undefined}
            detail={undefined}
            sourceDuration={20}
            strip={strip}
            viewport={viewport}
            handlers={bundle}
            fileName="walk.mp4"
          />
        </Profiler>
      ))}
    </>,
  );
  const zoom = (px: number) => actAsync(() => viewport.set({ ...viewport.get(), pxPerSec: px }));
  const scroll = (left: number) => actAsync(() => viewport.set({ ...viewport.get(), scrollLeft: left }));
  return { zoom, scroll, renders, bundle };
}

const handlesOf = (clipId: string) => document.querySelectorAll(`[data-clip-id="${clipId}"] .timelineTrimHandle`).length;
const pointer = (type: string) => new PointerEvent(type, { bubbles: true, button: 0 });

describe('trim handles of a card', () => {
  it('show only on cards at least 24 px wide, and a zoom redraws only the cards it takes across', async () => {
    const { zoom, renders } = await mount(10);
    expect([handlesOf('short'), handlesOf('long')]).toEqual([0, 2]);
    const before = new Map(renders);
    await zoom(30);
    expect([handlesOf('short'), handlesOf('long')]).toEqual([2, 2]);
    expect(renders.get('long')).toBe(before.get('long'));
    expect(renders.get('short')).toBe(before.get('short')! + 1);
    await zoom(23.9);
    expect([handlesOf('short'), handlesOf('long')]).toEqual([0, 2]);
  });

  it('stay while one of them is held, and go when the pointer is released', async () => {
    const { zoom, bundle } = await mount(30);
    const handle = document.querySelector<HTMLElement>('[data-clip-id="short"] .timelineTrimHandle[data-side="out"]')!;
    await actAsync(() => handle.dispatchEvent(pointer('pointerdown')));
    expect(bundle.onTrimPointerDown).toHaveBeenCalledWith(expect.anything(), 'short', 'video', 'out');
    await zoom(10);
    expect(handlesOf('short')).toBe(2);
    await actAsync(() => window.dispatchEvent(pointer('pointerup')));
    expect(handlesOf('short')).toBe(0);
  });
});

describe('a card far out of zoom', () => {
  it('draws only its frame below 12 px, and its picture again once it is wider', async () => {
    const { zoom } = await mount(5);
    const pictured = (clipId: string) => document.querySelector(`[data-clip-id="${clipId}"] .timelineClipPicture`) !== null;
    const lean = (clipId: string) => document.querySelector<HTMLElement>(`[data-clip-id="${clipId}"]`)!.hasAttribute('data-lean');
    expect([pictured('short'), lean('short'), pictured('long'), lean('long')]).toEqual([false, true, true, false]);
    await zoom(12);
    expect([pictured('short'), lean('short')]).toEqual([true, false]);
  });
});

describe('the filmstrip of a card', () => {
  it('renders again as the view scrolls only where that changes the tiles it holds', async () => {
    // At 100 px/s the tiles are 100 px wide: the short card holds one, the long one ten.
    const strip = new FilmstripFrameStore({ duration: 20, extractor: async () => new Map() });
    const { scroll, renders } = await mount(100, strip);
    const tiles = (clipId: string) => document.querySelectorAll(`[data-clip-id="${clipId}"] .timelineClipThumbTile`).length;
    expect([tiles('short'), tiles('long')]).toEqual([1, 10]);
    const before = new Map(renders);
    // Far enough that both cards leave the strips' range (a view to either side of the view): the
    // short card's strip renders as its one group of tiles leaves, the long card's as each of two does.
    for (let left = 100; left <= 3000; left += 100) await scroll(left);
    expect([renders.get('short')! - before.get('short')!, renders.get('long')! - before.get('long')!]).toEqual([1, 2]);
    expect([tiles('short'), tiles('long')]).toEqual([0, 0]);
    await scroll(0);
    expect([tiles('short'), tiles('long')]).toEqual([1, 10]);
  });
});
