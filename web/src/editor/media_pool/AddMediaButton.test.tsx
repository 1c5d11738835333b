// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../core/testing';
import editor from '../../locales/en/editor.json';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { AddMediaButton } from './AddMediaButton';

let texts: i18n;
let shown: Rendered | null = null;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const item = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === text)!;

describe('the add-media button', () => {
  it('imports the picked files, or a picked folder from its menu, and only logs a pick that fails', async () => {
    const asked: unknown[] = [];
    let folderFails = false;
    installFakeCore({ label: 'main' }).handle('dialog:open', (args) => {
      asked.push(args);
      if (args.directory) {
        if (folderFails) throw 'The dialog could not open.';
        return '/home/me/Clips';
      }
      return ['/home/me/a.mp4', '/home/me/b.wav'];
    });
    const importPaths = vi.fn();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    shown = await render(
      <I18nextProvider i18n={texts}>
        <AddMediaButton label="Add media" variant="small" adding={false} disabled={false} importPaths={importPaths} />
      </I18nextProvider>,
    );
    const root = shown.container;
    await actAsync(() => root.querySelector<HTMLButtonElement>('button.lq-media-add')!.click());
    expect(importPaths).toHaveBeenLastCalledWith(['/home/me/a.mp4', '/home/me/b.wav']);

    const more = root.querySelector<HTMLButtonElement>('button[aria-label="More ways to add media"]')!;
    expect(more.title).toBe('Add files or a folder');
    await actAsync(() => more.click());
    expect(document.activeElement).toBe(item('Files…'));
    await actAsync(() => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(document.activeElement).toBe(item('Folder…'));
    await actAsync(() => item('Folder…').click());
    expect(importPaths).toHaveBeenLastCalledWith(['/home/me/Clips']);
    expect(asked.at(-1)).toMatchObject({ directory: true });
    expect(document.querySelector('[role="menu"]')).toBeNull();

    folderFails = true;
    await actAsync(() => more.click());
    await actAsync(() => item('Folder…').click());
    expect(importPaths).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith('[media] pick folder failed', expect.anything());
    expect(more.disabled).toBe(false);
  });
});
