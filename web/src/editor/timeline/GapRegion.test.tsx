// @vitest-environment jsdom
// A storyline gap's strip tells its length and how to close it, and carries the gap's index.

import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { render, type Rendered } from '../../testing/render';
import { GapRegion, type StorylineGap } from './GapRegion';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const none = () => undefined;

async function strip(gap: StorylineGap, previewSeconds: number | null = null) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <GapRegion gap={gap} pxPerSec={100} disabled={false} previewSeconds={previewSeconds} shiftSec={0} onPreview={none} onResize={none} onMenu={none} />
    </I18nextProvider>,
  );
  return document.querySelector<HTMLElement>('.timelineGapRegion')!;
}

describe('a gap strip', () => {
  it.each([
    { length: 2.5, seconds: '2.5' },
    { length: 0.04, seconds: '0.0' },
    { length: 9.9, seconds: '9.9' },
    { length: 10, seconds: '10' },
    { length: 12.6, seconds: '13' },
  ])('names a $length s gap as $seconds s', async ({ length, seconds }) => {
    const region = await strip({ start: 4, end: 4 + length, gapIndex: 2, afterClipId: 'c1' });
    expect(region.title).toBe(`Gap · ${seconds}s of black/silence — right-click to close`);
    expect(region.dataset.gapIndex).toBe('2');
  });

  it('names the length a running resize shows', async () => {
    const region = await strip({ start: 0, end: 1, gapIndex: 0, afterClipId: null }, 3.25);
    expect(region.title).toBe('Gap · 3.3s of black/silence — right-click to close');
  });
});
