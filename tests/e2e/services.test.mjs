// The shell's services end to end: the tray icon (read as a StatusNotifier item over D-Bus) with its
// menu in the core's language, minimise to tray, and closing the main window only when the page
// says so. The last test ends the application.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { endedNow, invokeIn, startDesktop, waitFor, within } from './desktop.mjs';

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

  // The page syncs its own preference once its texts have loaded (it sets the page's direction
  // then): a change sent before that would be undone by the page's start.
  await waitFor("the page's own language applied", () => page.evaluate(`document.documentElement.hasAttribute('dir')`));
  assert.deepEqual(await invoke('sync_native_language', { preference: 'de' }), { ok: true, value: null });
  await waitFor('the German tray menu', async () =>
    JSON.stringify(await labels()) === JSON.stringify(['Lumenquill öffnen', 'Rekorder öffnen', '—', 'Beenden']),
  10_000);
  assert.equal(settings().nativeLanguagePreference, 'de');

  // Choices made in quick succession, each sent before the last has answered, end as the last one:
  // the core takes them in the order they came, not in the order its threads happen to run them.
  const burst = await page.evaluate(`Promise.all(['ja', 'fr', 'system', 'ko', 'de'].map((preference) =>
    window.__LQ_IPC__.invoke('sync_native_language', { preference }).then(() => 'ok', String)))`);
  assert.deepEqual(burst, ['ok', 'ok', 'ok', 'ok', 'ok']);
  assert.equal(settings().nativeLanguagePreference, 'de');
  await waitFor('the German tray menu after the burst', async () => (await labels())[0] === 'Lumenquill öffnen', 10_000);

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

test('a second launch brings the window back from the tray, raised and focused', async () => {
  const id = await desktop.mainWindow();
  assert.deepEqual(await invoke('minimize_main_window'), { ok: true, value: null });
  await waitFor('the main window hidden', () => desktop.windowInfo(id).mapState !== 'IsViewable', 10_000);
  const second = await desktop.launch({ devtools: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await waitFor('the main window shown again', () => desktop.windowInfo(id).mapState === 'IsViewable', 10_000);
  await waitFor('the main window focused', () => desktop.x('xdotool', ['getactivewindow']).trim() === id, 10_000);
  assert.equal(app.child.exitCode, null, 'the first instance keeps running');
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

/** Clicks the first element matching `selector`, once there is one. */
const clickNow = (what, selector) =>
  waitFor(what, () => page.evaluate(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    element?.click();
    return element !== null;
  })()`), 10_000);

const press = async (key, code, windowsVirtualKeyCode) => {
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key, code, windowsVirtualKeyCode });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key, code, windowsVirtualKeyCode });
};

const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar')].map((n) => n.textContent)`);

test('a close request goes to the main page, whose guard saves and then finishes the close', async () => {
  const id = await desktop.mainWindow();
  const projectsDir = path.join(desktop.appDataDir, 'projects');
  const listed = () => (existsSync(projectsDir) ? readdirSync(projectsDir).filter((f) => f.endsWith('.json')) : []);
  const before = listed();
  await clickNow('the New project button', 'button[data-action="new-project"]');
  const file = path.join(projectsDir, await waitFor('the new project file', () => listed().find((f) => !before.includes(f))));
  // A folder in the file's place refuses every save of the project until it goes.
  rmSync(file);
  mkdirSync(path.join(file, 'blocker'), { recursive: true });
  await clickNow('the project name', 'button.lq-project-name');
  // The field ends its edit when it loses the focus: while it waits, the probe says where the focus is.
  await waitFor('the name field', async () => {
    const focus = await page.evaluate(`(() => {
      const held = document.activeElement;
      if (held?.classList.contains('lq-project-name-field')) return null;
      const field = document.querySelector('.lq-project-name-field') ? 'open' : 'closed';
      return \`the focus is on \${held?.tagName.toLowerCase()}.\${held?.className}, the field is \${field}\`;
    })()`);
    if (focus !== null) throw new Error(focus);
    return true;
  });
  await page.client.Input.insertText({ text: 'Closing talk' });
  await press('Enter', 'Enter', 13);
  await waitFor('the failed rename', async () => (await notices()).some((n) => n.includes('Could not rename')), 10_000);

  // The window manager's close (Alt+F4): the core holds it and asks the page; the page's guard cannot
  // write the renamed project, so it says so and the window stays open with the project.
  await desktop.closeWindow(id, 'the save failure notice', async () => {
    const ended = await endedNow(app);
    if (ended) throw new Error(`the application ended instead: ${JSON.stringify(ended)}`);
    return (await notices()).some((n) => n.includes('Lumenquill could not save your project. It is still open.'));
  });
  assert.equal(await within(app.exited, 1000, () => 'still running'), 'still running');
  assert.equal(desktop.windowInfo(id).mapState, 'IsViewable');

  // Once the project can be written the next close saves it first and then ends the application,
  // with a name typed into the field and never committed by Enter: leaving the field commits it.
  rmSync(file, { recursive: true });
  await clickNow('the project name', 'button.lq-project-name');
  await waitFor('the name field', () => page.evaluate(`document.activeElement?.classList.contains('lq-project-name-field')`));
  await page.client.Input.insertText({ text: 'Closing talk, final' });
  const ended = await desktop.closeWindow(id, 'the application to end', () => endedNow(app));
  assert.deepEqual(ended, { code: 0, signal: null });
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).name, 'Closing talk, final');
});
