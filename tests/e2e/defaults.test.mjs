// Start-up with a settings file the store cannot read: the application still starts, with the
// default background.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startDesktop } from './desktop.mjs';

let desktop;
let page;

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', '{"windowBackground": "#336699"');
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('an unreadable window-settings.json gives the default background', async () => {
  const id = await desktop.mainWindow();
  assert.equal(await desktop.backgroundOf(id, page, '#0f1115'), '#0f1115');
  const answer = await page.evaluate(`window.__LQ_IPC__.invoke('window:title', {})`);
  assert.equal(answer, 'Lumenquill');
});
