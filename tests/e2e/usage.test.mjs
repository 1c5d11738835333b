// Usage statistics and the entries of features that are not part of this build, end to end: the
// Record items and Connect AI are disabled with their reason; the events of the menus and of a new
// project are counted into the usage session, which the close of the main window ends into
// uploads waiting in "usage-outbox.json" (their endpoint here is a loopback port nobody serves).

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, sleep, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;

before(async () => {
  desktop = await startDesktop();
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

const RECORDING_MISSING = 'Recording is not available in this version yet.';
const AI_MISSING = 'Connecting an AI app is not available in this version yet.';

test('Record and Connect AI stay disabled and say why while their feature is missing', async () => {
  const record = await openMenu(page, 'record');
  assert.deepEqual(
    record.map(({ id, disabled, title }) => [id, disabled, title]),
    ['record-screen', 'record-screen-camera', 'record-camera', 'record-audio'].map((id) => [id, true, RECORDING_MISSING]),
  );
  const connect = (await openMenu(page, 'help')).find((item) => item.id === 'connect-ai');
  assert.deepEqual(connect, { id: 'connect-ai', label: 'Connect AI…', disabled: true, title: AI_MISSING });
  const button = await page.evaluate(`(() => {
    const b = document.querySelector('.lq-titlebar-ai');
    return [b.disabled, b.title];
  })()`);
  assert.deepEqual(button, [true, AI_MISSING]);
  // The enabled items beside them still run.
  assert.equal((await openMenu(page, 'help')).find((item) => item.id === 'keyboard-shortcuts').disabled, false);
});

/** Every event record in the outbox, as [name, item, count]. */
function outboxEvents() {
  const events = [];
  const walk = (value) => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === 'object') {
      if (typeof value.name === 'string' && 'count' in value) events.push([value.name, value.item, value.count]);
      else Object.values(value).forEach(walk);
    }
  };
  walk(JSON.parse(readFileSync(path.join(desktop.appDataDir, 'usage-outbox.json'), 'utf8')));
  return events;
}

test('the menus and a new project are counted, and closing the window ends the session into uploads', async () => {
  await openMenu(page, 'help');
  await chooseMenuItem(page, 'keyboard-shortcuts');
  await waitFor('the shortcuts dialog', () => page.evaluate(`Boolean(document.querySelector('[role="dialog"]'))`));
  await page.evaluate(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true`);
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'new-project');
  await waitFor('the new project on disk', () => {
    try {
      return readdirSync(path.join(desktop.appDataDir, 'projects')).some((name) => name.endsWith('.json'));
    } catch {
      return false;
    }
  });

  const id = await desktop.mainWindow();
  desktop.x('xdotool', ['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
  const ended = await Promise.race([app.exited, sleep(20_000).then(() => 'still running')]);
  assert.deepEqual(ended, { code: 0, signal: null });

  const events = outboxEvents();
  for (const expected of [
    ['menu_command', 'keyboard-shortcuts', 1],
    ['menu_command', 'new-project', 1],
    ['project_create', 'user', 1],
    ['session_end', 'closed', 1],
  ]) {
    assert.ok(
      events.some((event) => JSON.stringify(event) === JSON.stringify(expected)),
      `${JSON.stringify(expected)} among ${JSON.stringify(events)}`,
    );
  }
});
