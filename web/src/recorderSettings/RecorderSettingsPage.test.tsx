// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { defaultRecorderPrefs, type RecorderPrefs } from '../recording/recorderPrefs';
import recorder from '../locales/en/recorder.json';
import { englishTexts } from '../testing/i18n';
import { actAsync, render, type Rendered } from '../testing/render';
import RecorderSettingsPage from './RecorderSettingsPage';
import type { RecorderSettingsAction, RecorderSettingsState } from './settingsState';

let texts: i18n;
let core: FakeCore;
let view: Rendered | undefined;

beforeAll(async () => {
  texts = await englishTexts('recorder', recorder);
});
beforeEach(() => {
  core = installFakeCore({ label: 'recorder-settings' });
  core.handle('present_recorder_settings', () => null);
  core.handle('recording_access', () => ({ microphone: 'allowed', camera: null }));
  core.handle('screen_border_access', () => 'allowed');
});
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  core.uninstall();
});

const state = (overrides: Partial<RecorderSettingsState> = {}, prefs: Partial<RecorderPrefs> = {}): RecorderSettingsState => ({
  open: true,
  section: 'general',
  prefs: { ...defaultRecorderPrefs(), ...prefs },
  busy: false,
  webcam: false,
  isBoth: false,
  showCamera: false,
  audioSummary: [],
  mics: [{ id: 'mic', name: 'Microphone', isDefault: true }],
  outputs: [],
  outputReady: false,
  cameras: [],
  levels: { mic: null, desktop: null },
  showLevels: false,
  desktopAudio: false,
  defaultFolder: '/home/me/Videos/Lumenquill Recordings',
  visibility: { hidden: false, pending: false, error: null },
  pipeline: { status: 'ready', available: [{ encoder: 'libx264', path: 'download' }], pipeline: { encoder: 'libx264', path: 'download' }, scanning: false },
  crossGpuAv1: false,
  cameraPreview: { status: 'waiting' },
  saved: [],
  recordingLog: [],
  ...overrides,
});

const settle = () => actAsync(() => new Promise((resolve) => setTimeout(resolve, 0)));
const actions = () =>
  core
    .callsTo('event:emit_to')
    .filter((c) => c.args.event === 'recorder-settings-action' && c.args.target === 'recorder')
    .map((c) => c.args.payload as RecorderSettingsAction);
const send = async (next: RecorderSettingsState) => {
  await actAsync(() => core.emitEvent('recorder-settings-state', next, 'recorder-settings'));
  await settle();
};
const frames = () => actAsync(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
const mount = async () => {
  view = await render(
    <I18nextProvider i18n={texts}>
      <RecorderSettingsPage />
    </I18nextProvider>,
  );
  await settle();
  return view.container;
};
const button = (root: HTMLElement, text: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text)!;

describe('the settings card page', () => {
  it('asks for the state once it listens, draws nothing until open, then presents the window', async () => {
    const root = await mount();
    expect(actions()).toEqual([{ action: 'ready' }]);
    await send(state({ open: false }));
    expect(root.textContent).toBe('');
    await send(state());
    await frames();
    expect(root.querySelector('[role="dialog"]')).not.toBeNull();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Close settings');
    expect(core.callsTo('present_recorder_settings')).toHaveLength(1);
    await send(state({ open: false }));
    expect(root.textContent).toBe('');
    await send(state());
    await frames();
    expect(core.callsTo('present_recorder_settings')).toHaveLength(2);
  });

  it('reads a bar\'s state that leaves fields out and sends its levels apart', async () => {
    const root = await mount();
    const { audioSummary: _a, visibility: _v, crossGpuAv1: _c, cameraPreview: _p, saved: _s, recordingLog: _r, ...sparse } =
      state({ section: 'audio', showLevels: true, showCamera: true }, { mic: true });
    await send({ ...sparse, levels: null } as unknown as RecorderSettingsState);
    await actAsync(() => core.emitEvent('recorder-settings-levels', { mic: 0.1, desktop: null }, 'recorder-settings'));
    // A later state without levels keeps the last ones.
    await send({ ...sparse, levels: null, busy: true } as unknown as RecorderSettingsState);
    expect(root.querySelector('[role="meter"]')?.getAttribute('aria-valuenow')).toBe('-20');
    for (const tab of ['General', 'Camera', 'Video', 'Shortcuts']) {
      await actAsync(() => button(root, tab).click());
      await send({ ...sparse, levels: null, section: tab.toLowerCase() } as unknown as RecorderSettingsState);
      expect(root.querySelector(`.rs-body[data-section="${tab.toLowerCase()}"]`)).not.toBeNull();
    }
  });

  it('sends the section tab, the keyboard moves between tabs, and Done closes', async () => {
    const root = await mount();
    await send(state());
    await actAsync(() => button(root, 'File').click());
    const tab = root.querySelector<HTMLButtonElement>('[role="tab"][data-section="general"]')!;
    await actAsync(() => tab.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    await actAsync(() => button(root, 'Done').click());
    expect(actions().slice(1)).toEqual([{ action: 'section', value: 'file' }, { action: 'section', value: 'shortcuts' }, { action: 'close' }]);
  });

  it.each([
    ['linux', true, "This computer's display server lets every program read the whole screen, so the recording controls always show in your videos."],
    ['macos', false, 'Keeps the recording buttons, settings, countdown and drawing tips out of your videos. You can still see and use them on screen.'],
  ])('on %s the switch that hides the controls from captures is disabled: %s', async (platform, disabled, hint) => {
    core.uninstall();
    core = installFakeCore({ label: 'recorder-settings', platform });
    core.handle('present_recorder_settings', () => null);
    core.handle('recording_access', () => ({ microphone: 'allowed', camera: null }));
    core.handle('screen_border_access', () => 'allowed');
    const root = await mount();
    await send(state({}, { hideRecorderFromCapture: true }));
    const label = [...root.querySelectorAll('label')].find((l) => l.textContent?.includes('Hide recording controls in videos'))!;
    const toggle = label.querySelector<HTMLInputElement>('input[role="switch"]')!;
    expect([toggle.disabled, toggle.checked]).toEqual([disabled, !disabled]);
    expect(root.textContent).toContain(hint);
  });

  it('replaces an audio codec that a new container does not take', async () => {
    const root = await mount();
    await send(state({ section: 'file' }, { format: 'mkv', audioCodec: 'opus' }));
    const select = root.querySelector<HTMLSelectElement>('select')!;
    await actAsync(() => {
      select.value = 'mov';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(actions().at(-1)).toEqual({ action: 'prefs', value: { format: 'mov', audioCodec: 'aac' } });
  });

  it('turns the countdown off and on again with the earlier length', async () => {
    const root = await mount();
    await send(state({}, { screenCountdownSeconds: 7 }));
    const toggle = () => root.querySelector<HTMLInputElement>('input[role="switch"]')!;
    await actAsync(() => toggle().click());
    expect(actions().at(-1)).toEqual({ action: 'prefs', value: { screenCountdownSeconds: 0 } });
    await send(state({}, { screenCountdownSeconds: 0 }));
    await actAsync(() => toggle().click());
    expect(actions().at(-1)).toEqual({ action: 'prefs', value: { screenCountdownSeconds: 7 } });
  });

  it('choosing Opus sets 192 kbps and AAC 320', async () => {
    const root = await mount();
    await send(state({ section: 'audio' }, { mic: true }));
    const codec = [...root.querySelectorAll<HTMLSelectElement>('select')].find((s) => [...s.options].some((o) => o.value === 'opus'))!;
    for (const value of ['opus', 'aac']) {
      await actAsync(() => {
        codec.value = value;
        codec.dispatchEvent(new Event('change', { bubbles: true }));
      });
    }
    expect(actions().slice(-2)).toEqual([
      { action: 'prefs', value: { audioCodec: 'opus', audioBitrate: 192 } },
      { action: 'prefs', value: { audioCodec: 'aac', audioBitrate: 320 } },
    ]);
  });

  it('refuses a shortcut that Draw uses with its sentence, keeps capturing, ends on Escape without closing, and stores a free one', async () => {
    const root = await mount();
    await send(state({ section: 'shortcuts' }));
    const row = () => root.querySelector<HTMLElement>('[data-row="record"]')!;
    await actAsync(() => button(row(), 'Change').click());
    expect(row().textContent).toContain('Press the new shortcut now — Esc cancels.');
    const key = (code: string, init: KeyboardEventInit) =>
      actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code.slice(3), bubbles: true, cancelable: true, ...init })));
    await key('KeyD', { ctrlKey: true, altKey: true, shiftKey: true });
    expect(row().querySelector('[role="alert"]')?.textContent).toBe('Already used by Draw — pick different keys or change that one first.');
    expect(row().dataset.capturing).toBe('');
    await actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true })));
    expect(actions().at(-1)).not.toEqual({ action: 'close' });
    expect(row().dataset.capturing).toBeUndefined();
    await actAsync(() => button(row(), 'Change').click());
    await key('KeyR', { ctrlKey: true });
    expect(row().querySelector('[role="alert"]')).toBeNull();
    expect(actions().at(-1)).toEqual({ action: 'prefs', value: { recordHotkey: { ctrl: true, alt: false, shift: false, code: 'KeyR' } } });
  });
});
