// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import exportTexts from '../../locales/en/export.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { ExportDonePath } from './ExportDone';

const PATH = '/home/me/Videos/Talk.mp4';
let texts: i18n;
let shown: Rendered | null = null;
let fake: FakeCore | null = null;
beforeAll(async () => {
  texts = await englishTexts('export', exportTexts);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  fake?.uninstall();
  fake = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A clipboard that takes text, or refuses every write. */
function stubClipboard(refuses: boolean): string[] {
  const written: string[] = [];
  vi.stubGlobal('navigator', {
    ...navigator,
    clipboard: { writeText: async (text: string) => (refuses ? Promise.reject(new Error('Write permission denied.')) : void written.push(text)) },
  });
  return written;
}

const show = async (revealFails: boolean) => {
  fake = installFakeCore({ label: 'main' }).handle('opener:reveal_item_in_dir', () => {
    if (revealFails) throw 'failed to open the folder with the desktop';
    return null;
  });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  shown = await render(
    <I18nextProvider i18n={texts}>
      <ExportDonePath path={PATH} />
    </I18nextProvider>,
  );
  return shown.container;
};
const text = (root: HTMLElement, selector: string) => root.querySelector(selector)?.textContent ?? null;

describe("the finished export's path", () => {
  it.each([
    [false, 'Copied'],
    [true, 'Copy failed'],
  ])('"Copy path" with a clipboard that refuses: %s says "%s" for 2 s', async (refuses, note) => {
    const written = stubClipboard(refuses);
    const root = await show(false);
    vi.useFakeTimers();
    await actAsync(() => root.querySelector<HTMLButtonElement>('.lq-export-copy-path')!.click());
    expect(text(root, '.lq-export-copy-note')).toBe(note);
    expect(written).toEqual(refuses ? [] : [PATH]);
    await actAsync(() => vi.advanceTimersByTime(1900));
    expect(text(root, '.lq-export-copy-note')).toBe(note);
    await actAsync(() => vi.advanceTimersByTime(200));
    expect(text(root, '.lq-export-copy-note')).toBeNull();
  });

  it.each([
    [false, false, null, []],
    [true, false, 'Couldn’t open the folder — the path was copied instead.', [PATH]],
    [true, true, 'Couldn’t open the folder — copy the path below.', []],
  ])('"Open folder" (reveal fails: %s, clipboard refuses: %s)', async (revealFails, refuses, note, copied) => {
    const written = stubClipboard(refuses);
    const root = await show(revealFails);
    await actAsync(() => root.querySelector<HTMLButtonElement>('.lq-export-open-folder')!.click());
    expect(fake!.calls.map((call) => call.args)).toEqual([{ path: PATH }]);
    expect(text(root, '.lq-export-open-note')).toBe(note);
    expect(written).toEqual(copied);
  });
});
