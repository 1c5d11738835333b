// Usage statistics and the entries of features that are not part of this build, end to end: the
// Record items are disabled with their reason, Connect AI (built) is enabled; the events of the menus and of a new
// project are counted into the usage session, which the close of the main window ends into
// uploads waiting in "usage-outbox.json" (their endpoint here is a loopback port nobody serves);
// the next start delivers them to an endpoint of the test's own, which keeps what it acknowledges.

import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';

import {
  chooseMenuItem,
  endedNow,
  makeCertificates,
  openMenu,
  serverRequests,
  sleep,
  startDesktop,
  startHttpsServer,
  waitFor,
  within,
} from './desktop.mjs';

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

test('the Record menu and Connect AI are enabled', async () => {
  const record = await openMenu(page, 'record');
  assert.deepEqual(
    record.map(({ id, disabled, title }) => [id, disabled, title]),
    ['record-screen', 'record-screen-camera', 'record-camera', 'record-audio'].map((id) => [id, false, null]),
  );
  const connect = (await openMenu(page, 'help')).find((item) => item.id === 'connect-ai');
  assert.deepEqual(connect, { id: 'connect-ai', label: 'Connect AI…', disabled: false, title: null });
  assert.equal(await page.evaluate(`document.querySelector('.lq-titlebar-ai').disabled`), false);
  // The enabled items beside them still run.
  assert.equal((await openMenu(page, 'help')).find((item) => item.id === 'keyboard-shortcuts').disabled, false);
});

const readOutbox = () => JSON.parse(readFileSync(path.join(desktop.appDataDir, 'usage-outbox.json'), 'utf8'));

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
  walk(readOutbox());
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
  assert.deepEqual(await desktop.closeWindow(id, 'the application to end', () => endedNow(app)), { code: 0, signal: null });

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

test('the next start delivers the waiting upload as one POST and keeps it until it is acknowledged', async () => {
  const waiting = readOutbox().pending;
  assert.ok(waiting.length >= 1, 'an upload waits from the closed session');
  const first = waiting[0];

  // The endpoint first answers 200, which is no acknowledgement: the upload stays. Then 204.
  const folder = path.join(desktop.root, 'stats-server');
  mkdirSync(path.join(folder, 'www'), { recursive: true });
  makeCertificates(folder);
  const answer = (status) => writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ '/v3/sessions': [{ status }] }));
  answer(200);
  const server = await startHttpsServer(folder);
  const requests = () => serverRequests(folder);
  const env = {
    LUMENQUILL_STATS_URL: `https://127.0.0.1:${server.port}/v3/sessions`,
    LUMENQUILL_STATS_CA_FILE: path.join(folder, 'ca.pem'),
  };
  try {
    const refused = await desktop.launch({ env });
    await waitFor('the delivery request', () => requests().length >= 1, 30_000, 250);
    const [request] = requests();
    assert.equal(request.method, 'POST');
    assert.equal(request.path, '/v3/sessions');
    assert.equal(request.headers['content-type'], 'application/json');
    // The body is the oldest waiting upload's payload, as compact JSON. Compared as values: the core
    // may write a whole number as 1.0 where JSON.stringify writes 1.
    assert.doesNotMatch(request.body, /\n/);
    assert.deepStrictEqual(JSON.parse(request.body), first.payload);
    await sleep(1_000);
    assert.ok(readOutbox().pending.some((upload) => upload.id === first.id), 'a 200 leaves the upload waiting');

    answer(204);
    refused.child.kill('SIGTERM');
    await within(refused.exited, 20_000, () => undefined);
    await desktop.launch({ env });
    await waitFor('the acknowledged upload gone from the outbox', () =>
      readOutbox().pending.every((upload) => upload.id !== first.id),
    30_000, 250);
    assert.ok(requests().slice(1).some((r) => isDeepStrictEqual(JSON.parse(r.body), first.payload)), 'the same upload was sent again');
  } finally {
    server.child.kill();
  }
});
