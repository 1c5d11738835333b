// @vitest-environment jsdom
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeCore } from '../core/testing';
import { i18n } from '../i18n/localization';
import { actAsync, render, type Rendered } from '../testing/render';
import type { SnackbarApi } from '../ui/snackbar';
import { setAppUpdateState, type AppUpdateState } from './appUpdateState';
import { UpdateAboutBlock } from './UpdateAboutBlock';
import { resetUpdateFlows } from './updateFlows';
import { UpdateReadyButton } from './UpdateNotices';
import { registerUpdateWorkPending, refreshUpdateWorkPending, resetUpdateGuards } from './workPending';

const WORK_PENDING = 'Finish ongoing tasks and close recording controls before restarting. The update will wait.';
const offer = { version: '1.9.1', notes: 'Faster exports', checkedAt: 1 };

let fake: FakeCore | null = null;
let rendered: Rendered | null = null;
let recording = false;

function desktop(): void {
  fake = new FakeCore({ label: 'main' })
    .handle('window:get_all_windows', () => ['main'])
    .handle('recording_status', () => recording)
    .handle('update_background_work_running', () => false)
    .handle('update_download', () => null)
    .install();
}

const notices: Pick<SnackbarApi, 'show' | 'dismiss'> = { show: () => 1, dismiss: () => undefined };

async function show(tree: React.ReactNode) {
  rendered = await render(<I18nextProvider i18n={i18n}>{tree}</I18nextProvider>);
}

const text = () => rendered!.container.textContent ?? '';
const buttons = () => [...rendered!.container.querySelectorAll('button')].map((b) => [b.textContent, b.disabled]);

beforeEach(() => {
  resetUpdateFlows();
  resetUpdateGuards();
  recording = false;
});

afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  fake?.uninstall();
  fake = null;
  document.body.innerHTML = '';
});

describe('UpdateReadyButton', () => {
  it.each<[AppUpdateState, boolean]>([
    [{ kind: 'available', ...offer }, false],
    [{ kind: 'downloading', ...offer, progress: 0.5 }, false],
    [{ kind: 'installing', version: '1.9.1', progress: 1 }, false],
    [{ kind: 'ready', ...offer }, true],
  ])('shows in the title bar only while ready (%j)', async (state, shown) => {
    desktop();
    setAppUpdateState(state);
    await show(<UpdateReadyButton notices={notices} />);
    expect(rendered!.container.querySelector('.lq-update-ready') !== null).toBe(shown);
  });

  it('is absent outside the desktop shell', async () => {
    setAppUpdateState({ kind: 'ready', ...offer });
    await show(<UpdateReadyButton notices={notices} />);
    expect(rendered!.container.innerHTML).toBe('');
  });

  it('opens a panel whose "Restart now" waits while work is pending', async () => {
    desktop();
    registerUpdateWorkPending(() => false);
    recording = true;
    await refreshUpdateWorkPending();
    setAppUpdateState({ kind: 'ready', ...offer });
    await show(<UpdateReadyButton notices={notices} />);
    const button = rendered!.container.querySelector<HTMLButtonElement>('.lq-update-ready')!;
    expect(button.title).toBe('Version 1.9.1 is ready to install.');
    await actAsync(() => button.click());
    const panel = document.querySelector<HTMLElement>('[role="dialog"]')!;
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(button.getAttribute('aria-controls')).toBe(panel.id);
    expect(panel.textContent).toContain('Version 1.9.1 is ready');
    expect(panel.textContent).toContain(WORK_PENDING);
    const restart = [...panel.querySelectorAll('button')].find((b) => b.textContent === 'Restart now')!;
    expect(restart.disabled).toBe(true);
    expect(document.activeElement?.textContent).toBe('Later');

    recording = false;
    await actAsync(() => refreshUpdateWorkPending());
    expect(panel.textContent).toContain('It installs when you close Lumenquill. Your project is saved first.');
    expect(restart.disabled).toBe(false);

    await actAsync(() => (document.activeElement as HTMLButtonElement).click());
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});

describe('UpdateAboutBlock', () => {
  it('shows only "Check for updates" and an empty status before any check', async () => {
    setAppUpdateState({ kind: 'idle' });
    await show(<UpdateAboutBlock />);
    expect(buttons()).toEqual([['Check for updates', false]]);
    expect(rendered!.container.querySelector('[role="status"]')!.textContent).toBe('');
  });

  it('offers the download on the desktop and then shows its progress', async () => {
    desktop();
    setAppUpdateState({ kind: 'available', ...offer });
    await show(<UpdateAboutBlock />);
    expect(buttons()).toEqual([
      ['Download update', false],
      ['Check for updates', false],
    ]);
    expect(text()).toContain('Faster exports');
    await actAsync(() => setAppUpdateState({ kind: 'downloading', ...offer, progress: 0.42 }));
    expect(rendered!.container.querySelector('[role="status"]')!.textContent).toBe('Downloading version 1.9.1… 42%');
    expect(buttons()).toEqual([['Check for updates', true]]);
  });

  it('names the failure of an install that did not happen', async () => {
    desktop();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    setAppUpdateState({ kind: 'ready', ...offer, installError: WORK_PENDING });
    await show(<UpdateAboutBlock />);
    expect(rendered!.container.querySelector('[role="alert"]')!.textContent).toBe(
      `The update was not installed. ${WORK_PENDING}`,
    );
    expect(rendered!.container.querySelector('[role="status"]')!.getAttribute('data-update-state')).toBe('ready');
  });
});
