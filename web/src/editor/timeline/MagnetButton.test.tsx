// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { announceMagnetPull } from './magnetPull';
import { MagnetButton } from './MagnetButton';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

const tip = () => document.querySelector('.timelineMagnetTip[role="status"]');
const button = () => document.querySelector<HTMLButtonElement>('button[aria-label="Magnetic timeline"]')!;

async function mount() {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <MagnetButton on onPress={() => undefined} />
    </I18nextProvider>,
  );
}

async function pull() {
  await actAsync(() => announceMagnetPull(1100));
}

describe('the magnet tip', () => {
  it('shows on the first three gap closings only, for 5 s each', async () => {
    await mount();
    for (let i = 0; i < 3; i += 1) {
      await pull();
      expect(tip()?.textContent).toContain('Magnetic timeline is on, so gaps close by themselves.');
      expect(button().dataset.pulling).toBe('true');
      await actAsync(() => vi.advanceTimersByTime(5000));
      expect(tip()).toBeNull();
      expect(button().dataset.pulling).toBeUndefined();
    }
    await pull();
    expect(tip()).toBeNull();
    expect(JSON.parse(localStorage.getItem('ve_magnet_tip')!)).toEqual({ shown: 3, learned: false });
  });

  it('never shows after the magnet was clicked', async () => {
    await mount();
    await actAsync(() => button().click());
    await pull();
    expect(tip()).toBeNull();
    expect(JSON.parse(localStorage.getItem('ve_magnet_tip')!)).toEqual({ shown: 0, learned: true });
  });
});
