// @vitest-environment jsdom
// The track thumb's keys move the rows as they stand when the key comes, even where the drawn
// thumb was measured before the rows last grew (its resize not yet reported).

import { createRef } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { TrackScrollbar } from './TimelineScrollbar';

const texts = await englishTexts('editor', editor);
let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** A scroller whose sizes the test sets, clamping its scrollTop as a browser does. */
function scroller(sizes: { client: number; content: number }) {
  const element = document.createElement('div');
  let top = 0;
  Object.defineProperties(element, {
    clientHeight: { get: () => sizes.client },
    scrollHeight: { get: () => sizes.content },
    scrollTop: { get: () => top, set: (value: number) => void (top = Math.max(0, Math.min(value, sizes.content - sizes.client))) },
  });
  document.body.append(element);
  return element;
}

const press = (thumb: HTMLElement, key: string) =>
  actAsync(() => thumb.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

describe('the track thumb', () => {
  it.each([
    { key: 'End', change: 'the rows grew', after: { client: 300, content: 1000 }, top: 700 },
    { key: 'PageDown', change: 'the timeline shrank', after: { client: 200, content: 600 }, top: 200 },
  ])('$key moves the rows by their size now, after $change', async ({ key, after, top }) => {
    const sizes = { client: 300, content: 600 };
    const ref = createRef<HTMLElement>();
    (ref as { current: HTMLElement }).current = scroller(sizes);
    shown = await render(
      <I18nextProvider i18n={texts}>
        <TrackScrollbar scroller={ref} />
      </I18nextProvider>,
    );
    const thumb = document.querySelector<HTMLElement>('.timelineVLaneThumb')!;
    // No resize reaches the bar before the key.
    Object.assign(sizes, after);
    await press(thumb, key);
    expect(ref.current!.scrollTop).toBe(top);
  });
});
