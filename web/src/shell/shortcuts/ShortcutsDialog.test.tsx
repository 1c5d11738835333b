// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureNamespaces, i18n } from '../../i18n/localization';
import { actAsync, render, type Rendered } from '../../testing/render';
import { ShortcutsModal } from './ShortcutsDialog';
import { initShortcuts, reloadShortcuts, shortcutText } from './shortcutMap';

let rendered: Rendered | null = null;
beforeEach(async () => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
  await ensureNamespaces(['editor']);
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  localStorage.clear();
});

async function open(onClose = vi.fn()) {
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <ShortcutsModal onClose={onClose} />
    </I18nextProvider>,
  );
  return onClose;
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith(text))!;
const rowOf = (id: string) => document.querySelector(`[data-shortcut="${id}"]`)!;
const key = (init: KeyboardEventInit) =>
  actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));

async function record(id: string, init: KeyboardEventInit) {
  await actAsync(() => rowOf(id).querySelector<HTMLButtonElement>('.lq-key-button')!.click());
  expect(rowOf(id).textContent).toContain('Press keys…');
  await key(init);
}

describe('ShortcutsModal', () => {
  it('asks before taking a key from another action, then moves it', async () => {
    await open();
    await actAsync(() => button('Editing').click());
    await record('ripple-trim-left', { key: 's', code: 'KeyS' });
    expect(rowOf('ripple-trim-left').textContent).toContain('S is used by “Split the clip at the playhead”.');
    expect(shortcutText('ripple-trim-left')).toBe('Q');
    await actAsync(() => button('Use it here').click());
    expect(shortcutText('ripple-trim-left')).toBe('S');
    expect(shortcutText('split')).toBe('Ctrl+B');
    expect(rowOf('split').textContent).toContain('Changed');
    expect(rowOf('ripple-trim-left').textContent).toContain('Reset to Q');
  });

  it('refuses reserved keys and keys of fixed shortcuts, and Escape ends the recording', async () => {
    const onClose = await open();
    await record('undo', { key: 'Tab', code: 'Tab' });
    expect(rowOf('undo').textContent).toContain('Tab moves between buttons and fields');
    await key({ key: 'F1', code: 'F1' });
    expect(rowOf('undo').textContent).toContain('F1 is kept for “Show keyboard shortcuts”. Try another key.');
    await key({ key: 'Escape', code: 'Escape' });
    expect(rowOf('undo').textContent).not.toContain('Press keys…');
    expect(onClose).not.toHaveBeenCalled();
    expect(shortcutText('undo')).toBe('Ctrl+Z');
    await key({ key: 'Escape', code: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('records anyShift shortcuts without Shift, and lists matches of a key search', async () => {
    await open();
    await record('zoom-in', { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true, altKey: true });
    expect(shortcutText('zoom-in')).toBe('Ctrl+Alt+=');
    await actAsync(() => {
      const field = document.querySelector<HTMLInputElement>('input[type="search"]')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, 'Ctrl+T');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(document.querySelector('h2')?.textContent).toBe('Search results');
    expect([...document.querySelectorAll('[data-shortcut]')].map((r) => r.getAttribute('data-shortcut'))).toEqual(['add-transition']);
  });
});
