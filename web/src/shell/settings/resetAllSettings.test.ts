// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { RESET_KEYS, STORAGE_KEYS } from '../../prefs/storageKeys';
import { getAppearance, initAppearance } from '../../theme/appearance';
import { initShortcuts, shortcutText } from '../shortcuts/shortcutMap';
import { serviceSlots } from '../slots';
import { RecordingBusyError, resetAllSettings } from './resetAllSettings';

const KEPT = {
  [STORAGE_KEYS.lastProject]: 'p1',
  [STORAGE_KEYS.appUpdates]: '{"lastSeenVersion":"1.9.0"}',
  [STORAGE_KEYS.exportPartFiles]: '["/v/a.mp4.lumenquill-part.x1"]',
  [STORAGE_KEYS.recordEncoderVerdicts]: '{}',
  [`${STORAGE_KEYS.projectPrefix}p1`]: '{}',
};

let fake: FakeCore | null = null;
let stopAppearance: () => void = () => {};
let settingsStore: Record<string, unknown>;

function desktop(windows: string[]): FakeCore {
  settingsStore = { 'googleAiStudio.apiKey': 'g', 'elevenLabs.apiKey': 'e', 'openRouter.apiKey': 'o', other: 1 };
  fake = installFakeCore({ label: 'main' })
    .handle('window:get_all_windows', () => windows)
    .handle('set_minimize_to_tray', () => null)
    .handle('usage_stats_set_enabled', () => null)
    .handle('store:load', () => 7)
    .handle('store:delete', ({ key }) => delete settingsStore[key as string])
    .handle('store:save', () => null);
  return fake;
}

function fill(): void {
  for (const key of RESET_KEYS) localStorage.setItem(key, 'x');
  localStorage.setItem(STORAGE_KEYS.appearance, 'light');
  localStorage.setItem(STORAGE_KEYS.keyboardShortcuts, JSON.stringify({ save: ['Ctrl+Alt+S'] }));
  for (const [key, value] of Object.entries(KEPT)) localStorage.setItem(key, value);
}

beforeEach(() => {
  localStorage.clear();
  fill();
  stopAppearance = initAppearance();
  initShortcuts();
  window.dispatchEvent(new StorageEvent('storage', { key: null }));
});
afterEach(() => {
  stopAppearance();
  fake?.uninstall();
  fake = null;
  delete serviceSlots.recordingBusy;
  delete serviceSlots.serviceKeys;
  localStorage.clear();
});

describe('resetAllSettings', () => {
  it('removes every reset key, keeps projects and records, and live readers return to their defaults', async () => {
    const core = desktop(['main']);
    const serviceKeys = { removeAll: vi.fn(async () => {}), notifyChanged: vi.fn() };
    serviceSlots.serviceKeys = serviceKeys;
    expect(getAppearance()).toBe('light');
    expect(shortcutText('save')).toBe('Ctrl+Alt+S');

    await resetAllSettings();

    for (const key of RESET_KEYS) expect(localStorage.getItem(key), key).toBeNull();
    for (const [key, value] of Object.entries(KEPT)) expect(localStorage.getItem(key)).toBe(value);
    expect(getAppearance()).toBe('dark');
    expect(shortcutText('save')).toBe('Ctrl+S');
    expect(core.callsTo('set_minimize_to_tray').map((c) => c.args)).toEqual([{ enabled: false }]);
    expect(core.callsTo('usage_stats_set_enabled').map((c) => c.args)).toEqual([{ enabled: true }]);
    expect(settingsStore).toEqual({ other: 1 });
    expect(core.callsTo('store:save')).toHaveLength(1);
    expect(serviceKeys.removeAll).toHaveBeenCalledOnce();
    expect(serviceKeys.notifyChanged).toHaveBeenCalledOnce();
  });

  it.each([
    ['the recorder window exists', ['main', 'recorder'], false],
    ['a recording flow is open or running', ['main'], true],
  ])('is refused and changes nothing while %s', async (_, windows, busy) => {
    const core = desktop(windows);
    serviceSlots.recordingBusy = () => busy;
    await expect(resetAllSettings()).rejects.toBeInstanceOf(RecordingBusyError);
    expect(localStorage.getItem(STORAGE_KEYS.appearance)).toBe('light');
    expect(getAppearance()).toBe('light');
    expect(core.callsTo('set_minimize_to_tray')).toHaveLength(0);
  });

  it('still resets the stored preferences when the core refuses, and reports the failure', async () => {
    desktop(['main']).handle('set_minimize_to_tray', () => {
      throw 'The tray is unavailable.';
    });
    const notifyChanged = vi.fn();
    serviceSlots.serviceKeys = { removeAll: async () => {}, notifyChanged };
    await expect(resetAllSettings()).rejects.toThrow('The tray is unavailable.');
    expect(localStorage.getItem(STORAGE_KEYS.appearance)).toBeNull();
    expect(getAppearance()).toBe('dark');
    expect(notifyChanged).toHaveBeenCalledOnce();
  });

  it('resets only the stored preferences in a plain browser', async () => {
    await resetAllSettings();
    for (const key of RESET_KEYS) expect(localStorage.getItem(key)).toBeNull();
  });
});
