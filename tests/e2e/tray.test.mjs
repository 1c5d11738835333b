// A desktop without a tray host: the stored minimise-to-tray setting finds no tray, so minimising
// goes to the taskbar and never hides the window out of reach, the settings switch shows disabled
// with its reason, and a second launch brings the main window forward.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', JSON.stringify({ minimizeToTray: true }));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

/** Whether the X server has window `id` mapped and shown (not iconified, not hidden). */
const viewable = (id) => desktop.windowInfo(id).mapState === 'IsViewable';
const activeWindow = () => desktop.x('xdotool', ['getactivewindow']).trim();

test('the stored setting finds no tray host and stays off', async () => {
  assert.deepEqual(await invoke('tray_available'), { ok: true, value: false });
  assert.deepEqual(await invoke('get_minimize_to_tray'), { ok: true, value: false });
  assert.deepEqual(await invoke('set_minimize_to_tray', { enabled: true }), {
    ok: false,
    error: "Lumenquill's tray icon is unavailable.",
  });
  assert.deepEqual(await invoke('get_minimize_to_tray'), { ok: true, value: false });
});

test('the settings switch shows disabled with the reason', async () => {
  await desktop.mainWindow();
  const key = { modifiers: 2, key: ',', code: 'Comma', windowsVirtualKeyCode: 188 };
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', ...key });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', ...key });
  const shown = await waitFor('the tray switch in the settings', () =>
    page.evaluate(`(() => {
      const label = [...document.querySelectorAll('label.lq-switch')].find((l) => l.textContent === 'Minimize to system tray');
      const input = label?.querySelector('input');
      if (!input || !input.closest('.lq-setting').querySelector('.lq-hint').textContent.includes('no system tray')) return false;
      return { disabled: input.disabled, checked: input.checked, hint: input.closest('.lq-setting').querySelector('.lq-hint').textContent };
    })()`),
  20_000);
  assert.deepEqual(shown, {
    disabled: true,
    checked: false,
    hint: 'This desktop has no system tray, so Lumenquill minimizes to the taskbar.',
  });
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
});

test('minimising goes to the taskbar and a second launch shows, raises and focuses the window', async () => {
  const id = await desktop.mainWindow();
  assert.deepEqual(await invoke('minimize_main_window'), { ok: true, value: null });
  await waitFor('the main window minimised', async () => (await invoke('window:is_minimized')).value === true, 10_000);
  assert.equal(viewable(id), false, 'an iconified window is not on screen');

  const second = await desktop.launch({ devtools: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await waitFor('the main window back on screen', () => viewable(id), 10_000);
  await waitFor('the main window focused', () => activeWindow() === id, 10_000);
  assert.deepEqual(await invoke('window:is_minimized'), { ok: true, value: false });
  assert.equal(app.child.exitCode, null, 'the first instance keeps running');
});
