// @vitest-environment jsdom
// A card's own nodes as the page draws them: the trim handles on its two sides, the badge of a
// muted sound, which sits on whichever card carries the clip's sound, and the chip that locates a
// missing file.

import type { i18n, TFunction } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import '../../testing/pointerEvent';
import { cardTexts, ClipCard, type CardHandlers, type CardProps } from './ClipCard';
import { timelineCards, type Lane, type TimelineClipRange } from '../clip_ops/timelineModel';
import { TimelineViewportStore } from './viewportStore';
import { clipRange as range } from './__fixtures__/clipRange';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** Every handler the card called, by name and first argument. */
let calls: string[] = [];
let viewport = new TimelineViewportStore({ scrollLeft: 0, width: 1000, pxPerSec: 100 });
beforeEach(() => {
  calls = [];
  viewport = new TimelineViewportStore({ scrollLeft: 0, width: 1000, pxPerSec: 100 });
});
const handlers = new Proxy(
  {},
  {
    get: (_target, key) =>
      key === 'register' ? () => undefined : (first: unknown) => calls.push(`${String(key)} ${typeof first === 'string' ? first : ''}`.trim()),
  },
) as unknown as CardHandlers;

async function show(r: TimelineClipRange, lane: Lane, combined: boolean, missingName: string | null = null, threatened = false) {
  const props: CardProps = {
    t: texts.getFixedT('en', 'editor') as TFunction<'editor'>,
    card: timelineCards([r], 10)[0]!,
    lane,
    combined,
    selected: false,
    threatened,
    edge: 'solo',
    overlap: false,
    missingName,
    groupLead: false,
    groupClosed: false,
    waveform: undefined,
    detail: undefined,
    sourceDuration: 4,
    strip: undefined,
    viewport,
    handlers,
    fileName: 'walk.mp4',
  };
  shown = await render(
    <I18nextProvider i18n={texts}>
      <ClipCard {...props} />
    </I18nextProvider>,
  );
  return document.querySelector<HTMLElement>('.timelineClipCard')!;
}

describe('a clip card', () => {
  it('has a trim handle on each side, titled for the side it trims', async () => {
    const card = await show(range(), 'video', true);
    const handles = [...card.querySelectorAll<HTMLElement>('.timelineTrimHandle')].map((h) => [h.dataset.side, h.title]);
    expect(handles).toEqual([
      ['in', 'Drag to trim or restore the start'],
      ['out', 'Drag to trim or restore the end'],
    ]);
  });

  it.each([
    { name: 'an audio card of a muted clip', r: range({ soundMuted: true }), lane: 'audio' as Lane, combined: false, where: '.timelineClipCard', badge: true },
    { name: 'the sound strip of a combined muted clip', r: range({ soundMuted: true }), lane: 'video' as Lane, combined: true, where: '.timelineClipAudioStrip', badge: true },
    { name: 'the video card of a muted clip whose sound has its own card', r: range({ soundMuted: true }), lane: 'video' as Lane, combined: false, where: '.timelineClipCard', badge: false },
    { name: 'an audio card of a clip that is heard', r: range(), lane: 'audio' as Lane, combined: false, where: '.timelineClipCard', badge: false },
  ])('shows the muted badge on $name: $badge', async ({ r, lane, combined, where, badge }) => {
    const card = await show(r, lane, combined);
    const host = card.matches(where) ? card : card.querySelector(where)!;
    expect(host.querySelector(':scope > [data-sound-muted]') !== null).toBe(badge);
    expect(card.querySelectorAll('[data-sound-muted]').length).toBe(badge ? 1 : 0);
  });

  it.each(['video', 'audio'] as Lane[])('on the %s lane of a missing file offers to locate it by click or Enter, and the press arms nothing', async (lane) => {
    const card = await show(range(), lane, false, 'walk.mp4');
    expect(card.querySelector('.timelineClipMissingText')?.textContent).toBe('Missing media: walk.mp4');
    const chip = card.querySelector<HTMLElement>('.timelineLocateChip')!;
    expect([chip.textContent, chip.getAttribute('role')]).toEqual(['Locate file', 'button']);
    await actAsync(() => {
      chip.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
      chip.click();
      chip.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      chip.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(calls).toEqual(['onLocateFile s1', 'onLocateFile s1', 'onEscape']);
  });

  it('offers locating only while the missing card is at least 180 px wide', async () => {
    viewport.set({ scrollLeft: 0, width: 1000, pxPerSec: 44 });
    const card = await show(range(), 'video', false, 'walk.mp4');
    expect(card.querySelector('.timelineLocateChip')).toBeNull();
    await actAsync(() => viewport.set({ scrollLeft: 0, width: 1000, pxPerSec: 45 }));
    expect(card.querySelector('.timelineLocateChip')).not.toBeNull();
  });

  it.each([
    { name: 'a picture card', r: range(), lane: 'video' as Lane, shown: 'walk.mp4' },
    { name: 'a sound card', r: range(), lane: 'audio' as Lane, shown: 'walk.mp4' },
    { name: 'a text card', r: range({ text: 'Hello' }), lane: 'video' as Lane, shown: undefined },
  ])('names the file on $name', async ({ r, lane, shown }) => {
    const card = await show(r, lane, false);
    expect(card.querySelector('.timelineClipFileName')?.textContent).toBe(shown);
  });

  it('offers no locating on a card whose file is there', async () => {
    const card = await show(range(), 'video', true);
    expect(card.querySelector('.timelineLocateChip')).toBeNull();
  });

  it.each([false, true])('marks the threat of a delete on the card: %s', async (threatened) => {
    const card = await show(range(), 'video', true, null, threatened);
    expect([card.hasAttribute('data-threatened'), card.querySelector('[data-threat-badge]') !== null]).toEqual([threatened, threatened]);
  });
});

describe('card texts', () => {
  const base = { index: 2, startSec: 0, lengthSec: 4, lane: 'video' as Lane, missingName: null as string | null, overlap: false };

  it('tell cards apart by each thing they say, asked once or again', () => {
    const t = texts.getFixedT('en', 'editor') as TFunction<'editor'>;
    const cases = [
      ['a present file', base, 'Select Clip 3, 0:00 to 0:04 video lane'],
      ['a missing file without a name', { ...base, missingName: '' }, 'Missing media. Select Clip 3, 0:00 to 0:04 video lane'],
      ['a missing file by name', { ...base, missingName: 'talk.mp4' }, 'Missing media: talk.mp4. Select Clip 3, 0:00 to 0:04 video lane'],
      ['the sound lane', { ...base, lane: 'audio' as Lane }, 'Select Clip 3, 0:00 to 0:04 audio lane'],
      ['a grouped card', { ...base, groupId: 'g1' }, 'Select Clip 3, 0:00 to 0:04 video lane — grouped'],
      ['another place', { ...base, startSec: 4 }, 'Select Clip 3, 0:04 to 0:08 video lane'],
    ] as const;
    for (const [what, inputs, name] of cases) {
      expect(cardTexts(t, inputs).name, what).toBe(name);
      expect(cardTexts(t, inputs).name, `${what}, asked again`).toBe(name);
    }
    expect(cardTexts(t, { ...base, overlap: true }).title).toContain("overlaps another clip's audio");
    expect(cardTexts(t, base).title).not.toContain("overlaps another clip's audio");
  });

  it('follow the language they are asked in', async () => {
    const english = texts.getFixedT('en', 'editor') as TFunction<'editor'>;
    const card = (editor as { timeline: { card: Record<string, string> } }).timeline.card;
    const other = await englishTexts('editor', { ...editor, timeline: { ...editor.timeline, card: { ...card, name: 'Karte {{label}} {{lane}}', videoLane: 'Bild' } } });
    expect(cardTexts(english, base).name).toBe('Select Clip 3, 0:00 to 0:04 video lane');
    expect(cardTexts(other.getFixedT('en', 'editor') as TFunction<'editor'>, base).name).toBe('Karte Clip 3, 0:00 to 0:04 Bild');
  });
});
