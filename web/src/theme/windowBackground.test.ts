import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing';

// The module reveals once per page, so each test gets a fresh copy.
const load = async () => {
  vi.resetModules();
  return import('./windowBackground');
};

/** A fake "window-settings.json" store behind the store facility. */
function serveStore(fake: FakeCore, initial: Record<string, unknown> = {}) {
  const file = { saved: { ...initial }, memory: { ...initial } };
  fake
    .handle('store:load', () => 7)
    .handle('store:get', ({ key }) => [file.memory[key as string] ?? null, key as string in file.memory])
    .handle('store:set', ({ key, value }) => {
      file.memory[key as string] = value;
      return null;
    })
    .handle('store:save', () => {
      file.saved = { ...file.memory };
      return null;
    });
  return file;
}

const windowCalls = (fake: FakeCore) =>
  fake.calls.map((c) => c.command).filter((c) => c.startsWith('window:') || c.startsWith('webview:'));

const EVERY_STEP = [
  'window:is_visible',
  'window:set_background_color',
  'webview:set_webview_background_color',
  'window:show',
  'window:set_focus',
];

let fake: FakeCore;
beforeEach(() => {
  fake = installFakeCore()
    .handle('window:is_visible', () => false)
    .handle('window:set_background_color', () => null)
    .handle('webview:set_webview_background_color', () => null)
    .handle('window:show', () => null)
    .handle('window:set_focus', () => null);
});
afterEach(() => fake.uninstall());

describe('opaqueHex', () => {
  it.each([
    ['rgb(15, 17, 21)', '#0f1115'],
    ['rgb(233 233 233)', '#e9e9e9'],
    ['rgba(255, 165, 0, 1)', '#ffa500'],
    ['rgba(10.4, 20.6, 254.5, 1)', '#0a15ff'],
    ['rgba(0, 0, 0, 0)', null],
    ['rgba(15, 17, 21, 0.99)', null],
    ['transparent', null],
    ['', null],
    ['rgb(1, 2)', null],
  ])('%j gives %j', async (computed, expected) => {
    const { opaqueHex } = await load();
    expect(opaqueHex(computed)).toBe(expected);
  });
});

describe('revealMainWindow', () => {
  it('colours the window and its web view, then shows and focuses it, once per page', async () => {
    const { revealMainWindow } = await load();
    await revealMainWindow('rgb(15, 17, 21)');
    await revealMainWindow('rgb(233, 233, 233)');
    expect(windowCalls(fake)).toEqual(EVERY_STEP);
    expect(fake.callsTo('window:set_background_color')[0]!.args).toEqual({ color: '#0f1115' });
  });

  it('shows the window without colouring it when the page is see-through', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { revealMainWindow } = await load();
    await revealMainWindow('rgba(0, 0, 0, 0)');
    expect(windowCalls(fake)).toEqual(['window:is_visible', 'window:show', 'window:set_focus']);
    expect(warn).toHaveBeenCalledWith(
      '[window] page background is not an opaque colour, leaving the window colour as it is',
    );
  });

  it('sends every step before the first is answered, as the page is busy while it starts', async () => {
    let answer: () => void = () => {};
    fake.handle('window:is_visible', () => new Promise((resolve) => (answer = () => resolve(false))));
    const { revealMainWindow } = await load();
    let done = false;
    const revealing = revealMainWindow('rgb(15, 17, 21)').then(() => (done = true));
    await vi.waitFor(() => expect(windowCalls(fake)).toContain('window:set_focus'));
    expect(done).toBe(false);
    answer();
    await revealing;
  });

  // A window left hidden is an application the user cannot see: no failure keeps it so.
  it.each([
    ['window:is_visible', 'could not reach the main window'],
    ['window:set_background_color', 'could not set the background colour'],
    ['webview:set_webview_background_color', 'could not set the background colour'],
    ['window:show', 'could not show the main window'],
  ])('logs a failing %s and carries out the other steps, without an error', async (failing, logged) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.handle(failing, () => {
      throw 'the window is gone';
    });
    const { revealMainWindow } = await load();
    await expect(revealMainWindow('rgb(1, 2, 3)')).resolves.toBeUndefined();
    expect(windowCalls(fake)).toEqual(EVERY_STEP);
    expect(warn).toHaveBeenCalledWith(`[window] ${logged}`, expect.anything());
  });

  it('does nothing outside the desktop app', async () => {
    fake.uninstall();
    const { revealMainWindow, saveWindowBackground } = await load();
    await revealMainWindow('rgb(1, 2, 3)');
    await saveWindowBackground('rgb(1, 2, 3)');
    fake.install();
    expect(fake.calls).toEqual([]);
  });
});

describe('saveWindowBackground', () => {
  it('writes "windowBackground" once per change, in lower-case hex', async () => {
    const file = serveStore(fake, { windowBackground: '#0f1115', minimizeToTray: true });
    const { saveWindowBackground } = await load();
    await saveWindowBackground('rgb(15, 17, 21)');
    expect(fake.callsTo('store:save')).toEqual([]);

    await saveWindowBackground('rgb(233, 233, 233)');
    await saveWindowBackground('rgb(233, 233, 233)');
    expect(fake.callsTo('store:save')).toHaveLength(1);
    expect(file.saved).toEqual({ windowBackground: '#e9e9e9', minimizeToTray: true });
    expect(fake.callsTo('store:load')).toHaveLength(1);
  });

  it('keeps the order of quick changes: the last colour is the one stored', async () => {
    const file = serveStore(fake);
    const { saveWindowBackground } = await load();
    await Promise.all([saveWindowBackground('rgb(1, 1, 1)'), saveWindowBackground('rgb(2, 2, 2)')]);
    expect(file.saved.windowBackground).toBe('#020202');
  });

  it('never stores a see-through colour', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    serveStore(fake);
    const { saveWindowBackground } = await load();
    await saveWindowBackground('rgba(15, 17, 21, 0.5)');
    expect(fake.callsTo('store:set')).toEqual([]);
  });

  it('opens the store again on the next call after a failed open', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const file = serveStore(fake);
    let opens = 0;
    fake.handle('store:load', () => {
      if (++opens === 1) throw 'store is busy';
      return 7;
    });
    const { saveWindowBackground } = await load();
    await saveWindowBackground('rgb(1, 2, 3)');
    expect(warn).toHaveBeenCalledWith('[window] could not save the window background', expect.anything());
    await saveWindowBackground('rgb(1, 2, 3)');
    expect(file.saved.windowBackground).toBe('#010203');
  });
});
