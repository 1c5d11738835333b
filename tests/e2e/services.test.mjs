// The shell's services end to end: the tray icon (read as a StatusNotifier item over D-Bus) with its
// menu in the core's language, minimise to tray, and closing the main window only when the page
// says so. The last test ends the application.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, sleep, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;

before(async () => {
  desktop = await startDesktop();
  await desktop.startTrayHost();
  desktop.writeAppFile('window-settings.json', JSON.stringify({ minimizeToTray: true }));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

const trayItem = () => waitFor('the tray icon on the tray host', () => desktop.trayItems[0], 20_000);

/** The tray menu's entries, as {id, label} for items and {id, separator: true} for separators. */
async function trayMenu() {
  const { name } = await trayItem();
  const layout = desktop.dbusCall(name, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  const entries = [];
  for (const match of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
    const [, id, props] = match;
    const label = props.match(/'label': <(?:'([^']*)'|"([^"]*)")>/);
    if (/'type': <'separator'>/.test(props)) entries.push({ id: Number(id), separator: true });
    else if (label) entries.push({ id: Number(id), label: label[1] ?? label[2] });
  }
  return entries;
}

const labels = async () => (await trayMenu()).map((e) => (e.separator ? '—' : e.label));

const settings = () =>
  JSON.parse(readFileSync(path.join(desktop.appDataDir, 'window-settings.json'), 'utf8'));

test('the stored setting starts the tray, whose menu relabels when the language changes', async () => {
  assert.deepEqual(await invoke('get_minimize_to_tray'), { ok: true, value: true });
  assert.deepEqual(await labels(), ['Open Lumenquill', 'Open recorder', '—', 'Exit']);

  assert.deepEqual(await invoke('sync_native_language', { preference: 'de' }), { ok: true, value: null });
  await waitFor('the German tray menu', async () =>
    JSON.stringify(await labels()) === JSON.stringify(['Lumenquill öffnen', 'Rekorder öffnen', '—', 'Beenden']),
  10_000);
  assert.equal(settings().nativeLanguagePreference, 'de');

  // This desktop names no language (LANG=C.UTF-8): back to the system's is back to English.
  assert.deepEqual(await invoke('sync_native_language', { preference: 'system' }), { ok: true, value: null });
  await waitFor('the English tray menu', async () => (await labels())[0] === 'Open Lumenquill', 10_000);
  assert.equal('nativeLanguagePreference' in settings(), false);
});

test('minimising hides the window to the tray and the tray menu brings it back', async () => {
  const id = await desktop.mainWindow();
  assert.deepEqual(await invoke('minimize_main_window'), { ok: true, value: null });
  await waitFor('the main window hidden', () => desktop.windowInfo(id).mapState !== 'IsViewable', 10_000);

  const { name } = await trayItem();
  const open = (await trayMenu()).find((e) => e.label === 'Open Lumenquill');
  desktop.dbusCall(name, '/MenuBar', 'com.canonical.dbusmenu.Event', String(open.id), 'clicked', '<0>', '0');
  await waitFor('the main window shown again', () => desktop.windowInfo(id).mapState === 'IsViewable', 10_000);
});

test('turning the setting off removes the tray icon and stores it', async () => {
  assert.deepEqual(await invoke('set_minimize_to_tray', { enabled: false }), { ok: true, value: null });
  assert.deepEqual(await invoke('get_minimize_to_tray'), { ok: true, value: false });
  assert.equal(settings().minimizeToTray, false);
  const { name } = await trayItem();
  await waitFor('the tray item gone from the bus', () => {
    try {
      desktop.dbusCall(name, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
      return false;
    } catch {
      return true;
    }
  }, 10_000);
  // Without the tray, minimising goes to the taskbar.
  assert.deepEqual(await invoke('minimize_main_window'), { ok: true, value: null });
  assert.deepEqual(await invoke('window:unminimize'), { ok: true, value: null });
});

test('the own page is granted guarded features without a prompt', async () => {
  const state = await page.evaluate(`Notification.requestPermission()`);
  assert.equal(state, 'granted');
});

test('a close request goes to the main page, whose guard saves and then finishes the close', async () => {
  const id = await desktop.mainWindow();
  // The window manager's close (Alt+F4): the core holds it and asks the page, the page's close guard
  // writes the (empty) project state and calls "finish_main_window_close", and the app ends cleanly.
  desktop.x('xdotool', ['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
  const ended = await Promise.race([app.exited, sleep(20_000).then(() => 'still running')]);
  assert.deepEqual(ended, { code: 0, signal: null });
});
