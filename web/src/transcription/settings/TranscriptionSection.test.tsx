// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { ensureNamespaces, i18n } from '../../i18n/localization';
import { actAsync, render, type Rendered } from '../../testing/render';
import { TranscriptionSection } from './TranscriptionSection';

let core: FakeCore;
let status: Record<string, unknown>;
let rendered: Rendered | null = null;

beforeEach(() => {
  localStorage.clear();
  status = { state: 'failed', version: 'v1', downloadBytes: 1_234_000_000, detailCode: 'modelFilesDamaged', detail: 'raw detail' };
  core = installFakeCore();
  core.handle('get_local_engine_status', () => status);
  core.handle('install_local_engine', () => {
    status = { state: 'ready', version: 'v1', downloadBytes: 1_234_000_000, installedBytes: 1_234_000_000 };
    return null;
  });
  core.handle('remove_local_engine', () => {
    status = { state: 'missing', version: 'v1', downloadBytes: 1_234_000_000 };
    return null;
  });
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  core.uninstall();
});

async function mount() {
  await ensureNamespaces(['settings', 'common', 'editor', 'native']);
  rendered = await render(
    <I18nextProvider i18n={i18n}>
      <TranscriptionSection />
    </I18nextProvider>,
  );
  await actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const panel = () => document.querySelector<HTMLElement>('.lq-local-engine');
const button = (action: string) => document.querySelector<HTMLButtonElement>(`[data-local-action="${action}"]`);
const choose = (id: string) => actAsync(() => document.querySelector<HTMLInputElement>(`input[value="${id}"]`)!.click());
const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('the transcription section', () => {
  it('shows a damaged pack with its translated detail and a repair that makes it ready, then removes it', async () => {
    await mount();
    expect(panel()!.dataset.localState).toBe('failed');
    expect(document.querySelector('[data-local-detail]')!.textContent).toBe(
      'Local transcription files are missing or damaged. Repair the download in settings.',
    );
    expect(button('install')!.textContent).toBe('Repair download');
    await actAsync(() => button('install')!.click());
    await settle();
    expect(core.callsTo('install_local_engine')).toHaveLength(1);
    expect(panel()!.dataset.localState).toBe('ready');
    await actAsync(() => button('remove')!.click());
    await settle();
    expect(panel()!.dataset.localState).toBe('missing');
    expect(button('install')!.textContent).toBe('Install (1.23 GB)');
  });

  it('keeps the chosen method and follows the engine only while the local one is chosen', async () => {
    await mount();
    expect(core.bus.listeners('local-engine-status')).toHaveLength(1);
    await choose('scribe');
    expect(localStorage.getItem('ve_transcription_provider')).toBe('scribe');
    expect(panel()).toBeNull();
    await settle();
    expect(core.bus.listeners('local-engine-status')).toHaveLength(0);
    await choose('local');
    await settle();
    expect(core.bus.listeners('local-engine-status')).toHaveLength(1);
    expect(core.callsTo('get_local_engine_status').length).toBeGreaterThanOrEqual(2);
  });

  it('shows the stored key of an online method, and removes it when a field of spaces is saved', async () => {
    const keys = new Map([['scribe', 'sk_stored']]);
    core.handle('read_service_key', (args) => keys.get((args as { provider: string }).provider) ?? null);
    core.handle('delete_service_key', (args) => void keys.delete((args as { provider: string }).provider));
    core.handle('save_service_key', () => {
      throw new Error('a blank field saves nothing');
    });
    localStorage.setItem('ve_transcription_provider', 'scribe');
    await mount();
    await settle();
    const field = document.querySelector<HTMLInputElement>('#lq-key-scribe')!;
    const line = () => document.querySelector('[data-key-status]')!.textContent;
    expect(field.type).toBe('password');
    expect(field.value).toBe('sk_stored');
    expect(line()).toBe('Key saved.');
    await actAsync(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, '   ');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(line()).toBe('Saving an empty field removes the stored key.');
    const save = [...document.querySelectorAll<HTMLButtonElement>('.lq-key-panel button')].find((b) => b.textContent === 'Save')!;
    await actAsync(() => save.click());
    await settle();
    expect(keys.has('scribe')).toBe(false);
    expect(line()).toBe('Paste your key and click Save.');
    expect(save.disabled).toBe(true);
  });
});
