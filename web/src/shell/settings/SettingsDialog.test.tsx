// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ensureNamespaces, i18n, setLanguagePreference } from '../../i18n/localization';
import { actAsync, render, type Rendered } from '../../testing/render';
import { appDialogs } from '../appDialogs';
import { SettingsDialog } from './SettingsDialog';

let rendered: Rendered | null = null;
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  await setLanguagePreference('en');
  localStorage.clear();
  appDialogs.reset();
});

async function open(section: string | null, onClose = vi.fn()) {
  await ensureNamespaces(['settings', 'common', 'editor']);
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <SettingsDialog initialSection={section} onClose={onClose} />
    </I18nextProvider>,
  );
  return onClose;
}

const searchField = () => document.querySelector<HTMLInputElement>('input[type="search"]')!;
const sidebar = () => [...document.querySelectorAll('nav button')].map((b) => b.textContent);
const heading = () => document.querySelector('.lq-settings-main h2')?.textContent;
const visible = () => document.querySelector('.lq-settings-section:not([hidden])')?.getAttribute('data-section');

async function type(text: string) {
  await actAsync(() => {
    const field = searchField();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('SettingsDialog', () => {
  it('finds General for "tray" in German through the English keywords', async () => {
    await actAsync(() => setLanguagePreference('de'));
    await open('about');
    expect(heading()).toBe('Über');
    await type('tray');
    expect(sidebar()).toEqual(['Allgemein']);
    expect(heading()).toBe('Allgemein');
    expect(visible()).toBe('general');
  });

  it.each([
    ['en', 'shortcuts', 'Editing'],
    ['en', 'Keyboard', 'Editing'],
    ['en', 'hotkeys', 'Editing'],
    ['de', 'keyboard', 'Bearbeitung'],
  ])('in %s finds the keyboard shortcuts for "%s", and its button opens them', async (language, query, section) => {
    await actAsync(() => setLanguagePreference(language as 'en' | 'de'));
    await open('general');
    await type(query);
    expect(sidebar()).toEqual([section]);
    expect(visible()).toBe('editing');
    const button = document.querySelector<HTMLButtonElement>(
      '.lq-settings-section[data-section="editing"] [data-action="open-shortcuts"]',
    )!;
    expect(appDialogs.get().shortcuts).toBe(false);
    await actAsync(() => button.click());
    expect(appDialogs.get().shortcuts).toBe(true);
  });

  it('shows the no-match line for a word nothing matches, and the current section again once cleared', async () => {
    await open('frames');
    await type('  ZZZ ');
    expect(sidebar()).toEqual([]);
    expect(document.querySelector('nav')?.textContent).toBe('No settings match “ZZZ”.');
    await type('');
    expect(visible()).toBe('frames');
    expect(sidebar()).toHaveLength(5);
  });

  it('clears the search with Escape without closing, and closes with the next Escape', async () => {
    const onClose = await open('general');
    await type('frame');
    searchField().focus();
    await actAsync(() => searchField().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(searchField().value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
    await actAsync(() => searchField().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it.each([
    ['reset', 'general'],
    ['canvas', 'editing'],
    ['contact', 'contact'],
    [null, 'general'],
  ])('opened at "%s" shows %s', async (section, shown) => {
    await open(section);
    expect(visible()).toBe(shown);
  });
});
