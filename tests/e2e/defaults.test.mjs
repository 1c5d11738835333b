// Start-up with a settings file the store cannot read: the application still starts, with the
// default background. The page recolours the window with its theme once its scripts run, so the
// core's own colour is read from a start whose page runs no script: nothing but the core colours the
// window then.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startDesktop, waitFor } from './desktop.mjs';

const DEFAULT_BACKGROUND = '#0f1115';

let desktop;

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', '{"windowBackground": "#336699"');
});

after(async () => {
  await desktop?.stop();
});

/** Ends a running instance and waits until it has gone. */
async function end(app) {
  app.child.kill('SIGTERM');
  await app.exited;
}

test('the core colours the main window with the default background before any page script runs', async () => {
  const app = await desktop.launch({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--blink-settings=scriptEnabled=false' } });
  const { client } = await desktop.connect(app.port, '/index.html', { bridge: false });
  // The core shows the window once its page has loaded, so no page script is needed for it; a
  // second launch brings it forward.
  const shown = await desktop.mainWindow();
  const second = await desktop.launch({ devtools: false });
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const id = await desktop.mainWindow();
  assert.equal(id, shown);
  // What the page's style sheet paints is taken away through the inspector, which needs no script.
  const { root } = await client.DOM.getDocument({ depth: 0 });
  for (const selector of ['html', 'body', '#root']) {
    const { nodeId } = await client.DOM.querySelector({ nodeId: root.nodeId, selector });
    await client.DOM.setAttributeValue({ nodeId, name: 'style', value: 'background: transparent !important' });
  }
  const info = desktop.windowInfo(id);
  const centre = () => desktop.pixel(info.x + Math.floor(info.width / 2), info.y + Math.floor(info.height / 2));
  let seen;
  await waitFor(`the colour ${DEFAULT_BACKGROUND}`, () => (seen = centre()) === DEFAULT_BACKGROUND, 10_000, 250).catch(() => {});
  assert.equal(seen, DEFAULT_BACKGROUND);
  await end(app);
});

test('with its page running, the window shows the page background and answers the page', async () => {
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  const id = await desktop.mainWindow();
  assert.equal(await desktop.backgroundOf(id, page, DEFAULT_BACKGROUND), DEFAULT_BACKGROUND);
  const answer = await page.evaluate(`window.__LQ_IPC__.invoke('window:title', {})`);
  assert.equal(answer, 'Lumenquill');
  await end(app);
});
