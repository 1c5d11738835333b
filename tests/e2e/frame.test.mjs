// The pages' frame in the real application: the main window stays hidden until its page knows its
// background colour, and "windowBackground" in window-settings.json follows the theme, written once
// per change. Last, a window maximised from its title bar opens maximised at the next start, and its
// restore is remembered too.

import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { endedNow, press, pressSteady, sleep, startDesktop, waitFor } from './desktop.mjs';

const SAVED_BACKGROUND = '#336699';
const DARK = '#0f1115';
const LIGHT = '#e9e9e9';

let desktop;
let app;
let page;
let mappedAt;
let firstColour;
const settingsFile = () => path.join(desktop.appDataDir, 'window-settings.json');
const storedBackground = () => JSON.parse(readFileSync(settingsFile(), 'utf8')).windowBackground;

/** Wall-clock time at which a visible "Lumenquill" window first shows up, and its first colour. */
async function watchFirstMap() {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    const [id] = desktop.windows();
    if (id) {
      const at = Date.now();
      const info = desktop.windowInfo(id);
      const colour = desktop.pixel(info.x + 4, info.y + Math.floor(info.height / 2));
      return { at, colour };
    }
    await sleep(10);
  }
  throw new Error('the main window never appeared');
}

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', JSON.stringify({ windowBackground: SAVED_BACKGROUND, minimizeToTray: false }));
  const watching = watchFirstMap();
  app = await desktop.launch();
  ({ at: mappedAt, colour: firstColour } = await watching);
  page = await desktop.connect(app.port);
  await waitFor('the page to store its background', () => storedBackground() === DARK);
});

after(async () => {
  await desktop?.stop();
});

/** Counts the store's "windowBackground" changes that reach the page from now on. */
async function countBackgroundWrites() {
  await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    window.__e2eBackgroundWrites = [];
    const handler = ipc.registerCallback((message) => {
      if (message.payload.key === 'windowBackground') window.__e2eBackgroundWrites.push(message.payload.value);
    });
    await ipc.invoke('event:listen', { event: 'store://change', handler });
    return true;
  })()`);
  return () => page.evaluate('window.__e2eBackgroundWrites');
}

// Another window chose a theme: the page hears it through the storage event.
const chooseTheme = (theme) =>
  page.evaluate(`(() => {
    localStorage.setItem('ve_appearance', ${JSON.stringify(theme)});
    window.dispatchEvent(new StorageEvent('storage', { key: 've_appearance' }));
    return true;
  })()`);

test('the main window appears only after its page has run, in the page background colour', async () => {
  const scriptsRanAt = await page.evaluate(`(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    return performance.timeOrigin + nav.domInteractive;
  })()`);
  assert.ok(mappedAt >= scriptsRanAt, `the window was on screen ${scriptsRanAt - mappedAt} ms before the page ran`);
  assert.notEqual(firstColour, SAVED_BACKGROUND);
  assert.equal(await desktop.backgroundOf(await desktop.mainWindow(), page, DARK), DARK);
  assert.equal(await page.evaluate(`document.documentElement.dataset.theme`), 'dark');
});

test('"windowBackground" follows the theme, written once per change', async () => {
  const writes = await countBackgroundWrites();
  await chooseTheme('light');
  await waitFor('the light background stored', () => storedBackground() === LIGHT);
  await chooseTheme('light');
  await chooseTheme('dark');
  await waitFor('the dark background stored', () => storedBackground() === DARK);
  await sleep(500);
  assert.deepEqual(await writes(), [LIGHT, DARK]);
  assert.equal(JSON.parse(readFileSync(settingsFile(), 'utf8')).minimizeToTray, false, 'other keys are kept');
});

test('the window takes the new theme colour without a reload', async () => {
  await chooseTheme('light');
  await waitFor('the light background stored', () => storedBackground() === LIGHT);
  const id = await desktop.mainWindow();
  assert.equal(await desktop.backgroundOf(id, page, LIGHT), LIGHT);
});

test('loading the page again in the same theme writes nothing', async () => {
  const before = statSync(settingsFile()).mtimeMs;
  await page.client.Page.reload();
  await waitFor('the reloaded page in the light theme', () =>
    page.evaluate(`document.readyState === 'complete' && document.documentElement.dataset.theme === 'light'`),
  );
  await sleep(1000);
  assert.equal(storedBackground(), LIGHT);
  assert.equal(statSync(settingsFile()).mtimeMs, before);
});

test('a window left maximised opens maximised at the next start, and one restored is remembered so', async () => {
  const stored = () => JSON.parse(readFileSync(settingsFile(), 'utf8')).mainWindowMaximized;
  const id = await desktop.mainWindow();
  const normalWidth = desktop.windowInfo(id).width;
  await press(page, 'Maximize in the title bar', '.lq-window-controls button', 'Maximize');
  await waitFor('the window maximised', () => desktop.windowInfo(id).width > normalWidth, 10_000);
  await waitFor('the maximised state stored', () => stored() === true);
  await desktop.closeWindow(id, 'the application to end', () => endedNow(app));

  app = await desktop.launch();
  page = await desktop.connect(app.port);
  const again = await desktop.mainWindow();
  await waitFor('the window opened maximised', () => desktop.windowInfo(again).width > normalWidth, 20_000);
  // The window controls sit at the right edge, which moves as the page lays itself out at the
  // maximised size: the press waits for the button to stand still.
  await pressSteady(page, 'Restore in the title bar', '.lq-window-controls button', 'Restore');
  await waitFor('the window at its own size', () => desktop.windowInfo(again).width === normalWidth, 10_000);
  await waitFor('the restored state stored', () => stored() === false);
});
