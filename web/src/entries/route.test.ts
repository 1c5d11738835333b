import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';
import { exportNamespaces, mainNamespaces, recorderSettingsNamespaces } from '../i18n/namespaces';
import { FONT_WAIT_MS, INTERFACE_FONT, interfaceFontReady } from './fontReady';
import { ROUTE_NAMESPACES, sharedEntryRoute } from './route';

let fake: FakeCore | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.useRealTimers();
});

describe('the shared entry', () => {
  it.each([
    ['recorder-settings', 'recorder-settings', recorderSettingsNamespaces],
    ['export-mini', 'export-mini', exportNamespaces],
    ['main', 'main', mainNamespaces],
    ['recorder', 'main', mainNamespaces],
    ['Recorder-Settings', 'main', mainNamespaces],
  ] as const)('in the window %s mounts %s', (label, route, namespaces) => {
    fake = installFakeCore({ label });
    expect(sharedEntryRoute()).toBe(route);
    expect(ROUTE_NAMESPACES[sharedEntryRoute()]).toBe(namespaces);
  });

  it('mounts the main interface outside the desktop shell', () => {
    expect(sharedEntryRoute()).toBe('main');
  });
});

describe('the interface font wait', () => {
  const fontsLoading = (load: Promise<unknown>) => ({ load: vi.fn(() => load) }) as unknown as FontFaceSet;

  it('gives up on a font that never loads after the wait', async () => {
    vi.useFakeTimers();
    const fonts = fontsLoading(new Promise(() => {}));
    let done = false;
    void interfaceFontReady(fonts).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(FONT_WAIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(fonts.load).toHaveBeenCalledWith(INTERFACE_FONT);
  });

  it.each([
    ['loads', () => Promise.resolve([])],
    ['fails', () => Promise.reject(new Error('no font'))],
  ])('goes on at once when the font %s', async (_name, load) => {
    vi.useFakeTimers();
    let done = false;
    void interfaceFontReady(fontsLoading(load())).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
  });
});
