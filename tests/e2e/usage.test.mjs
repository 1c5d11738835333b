// Usage statistics and the entries of features that are not part of this build, end to end: the
// Record items are disabled with their reason, Connect AI (built) is enabled; the events of the menus and of a new
// project are counted into the usage session, which the close of the main window ends into
// uploads waiting in "usage-outbox.json" (their endpoint here is a loopback port nobody serves);
// the next start delivers them to an endpoint of the test's own, which keeps what it acknowledges.
// On a desktop of its own, with a recording endpoint: a first start sends the device facts and the
// start-up time, a second one the same day no device facts again; and the settings switch ends the
// session, so nothing made while statistics are off is sent, while what follows switching on is.
// Last, a close while an upload waits on an endpoint that never answers ends the application at
// once, and a start made meanwhile opens in its place.

import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';

import {
  chooseMenuItem,
  endedNow,
  invokeIn,
  makeCertificates,
  openMenu,
  pressSteady,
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
// The desktop of the recording endpoint's cases, made by the first of them.
let recorded;

before(async () => {
  desktop = await startDesktop();
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
  recorded?.server.kill();
  await recorded?.desktop.stop();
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

/** A desktop whose uploads go to an endpoint that acknowledges and keeps every one. */
async function recordingDesktop() {
  const own = await startDesktop();
  const folder = path.join(own.root, 'stats-server');
  mkdirSync(path.join(folder, 'www'), { recursive: true });
  makeCertificates(folder);
  writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ '/v3/sessions': [{ status: 204 }] }));
  const server = await startHttpsServer(folder);
  return {
    desktop: own,
    server: server.child,
    env: { LUMENQUILL_STATS_URL: `https://127.0.0.1:${server.port}/v3/sessions`, LUMENQUILL_STATS_CA_FILE: path.join(folder, 'ca.pem') },
    /** The payloads received so far, oldest first. */
    uploads: () => serverRequests(folder).map((request) => JSON.parse(request.body)),
  };
}

async function launchRecorded() {
  recorded ??= await recordingDesktop();
  // A run that an earlier failure left open would take this start over as its second instance.
  if (recorded.running && !(await endedNow(recorded.running))) {
    recorded.running.child.kill('SIGTERM');
    await within(recorded.running.exited, 20_000, () => undefined);
  }
  const started = await recorded.desktop.launch({ env: recorded.env });
  recorded.running = started;
  const view = await recorded.desktop.connect(started.port);
  await openMenu(view, 'file');
  await view.evaluate(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true`);
  return { started, view };
}

/**
 * Closes the main window as a user does; once the application has ended, what its close could not
 * deliver in time goes out with a next start, so the endpoint holds every upload of the run.
 */
async function quitRecorded(started) {
  const { desktop: own } = recorded;
  const close = async (running) => {
    const id = await own.mainWindow();
    assert.deepEqual(await own.closeWindow(id, 'the application to end', () => endedNow(running)), { code: 0, signal: null });
  };
  await close(started);
  const outbox = path.join(own.appDataDir, 'usage-outbox.json');
  const waiting = () => JSON.parse(readFileSync(outbox, 'utf8')).pending.length > 0;
  if (!waiting()) return;
  const again = await own.launch({ env: recorded.env });
  await waitFor('the waiting uploads delivered', () => !waiting(), 30_000, 250);
  again.child.kill('SIGTERM');
  await within(again.exited, 20_000, () => undefined);
}

/** [name, item, detail, count] of every event in the payloads. */
const eventsIn = (payloads) => payloads.flatMap((payload) => payload.events.map((e) => [e.name, e.item, e.detail, e.count]));

test('the first start of the day sends the device facts and the start-up time, the next start no device facts', async () => {
  const { started, view } = await launchRecorded();
  const { value: facts } = await invokeIn(view, 'usage_stats_device');
  await waitFor('the device day kept', () => view.evaluate(`localStorage.getItem('lumenquill:usage-stats:device-day')`));
  await quitRecorded(started);

  const events = eventsIn(recorded.uploads());
  const device = events.filter(([name]) => name === 'device').map(([, item, detail]) => [item, detail]);
  const lower = (text) => (text ?? 'unknown').toLowerCase();
  const expected = [
    ...facts.gpuVendors.map((vendor) => ['gpu_vendor', vendor]),
    ...(facts.gpuModels.length ? [...new Set(facts.gpuModels)] : ['unknown']).map((model) => ['gpu_model', model]),
    ['cpu_model', lower(facts.cpuModel)],
    ['system_language', lower(facts.systemLanguage)],
  ];
  for (const fact of expected) assert.ok(device.some((event) => isDeepStrictEqual(event, fact)), `${JSON.stringify(fact)} among ${JSON.stringify(device)}`);
  // The counts go as ranges that hold the machine's own figures.
  for (const [item, figure] of [['cores', facts.cores], ['ram_gb', facts.ramGb]]) {
    const ranges = device.filter(([name]) => name === item).map(([, detail]) => detail);
    assert.equal(ranges.length, 1, `${item}: ${JSON.stringify(ranges)}`);
    const [, low, high] = /^(\d+)(?:-(\d+)|\+)$/.exec(ranges[0]) ?? [];
    assert.ok(figure >= Number(low) && figure <= Number(high ?? Infinity), `${figure} ${item} in ${ranges[0]}`);
  }
  const startup = recorded.uploads().flatMap((payload) => payload.events).filter((e) => e.name === 'startup_time');
  assert.equal(startup.length, 1, JSON.stringify(events));
  assert.ok(startup[0].value > 0 && startup[0].value < 120, `start-up took ${startup[0].value} s`);

  const before = recorded.uploads().length;
  const next = await launchRecorded();
  await quitRecorded(next.started);
  const later = eventsIn(recorded.uploads().slice(before));
  assert.ok(later.some(([name]) => name === 'session_end'), 'the second run was sent');
  assert.deepEqual(later.filter(([name]) => name === 'device'), []);
});

const USAGE_SWITCH = `[...document.querySelectorAll('label.lq-switch')].find((l) => l.textContent.trim() === 'Send usage statistics')`;

async function openAndDismiss(view, menuId, itemId) {
  await openMenu(view, menuId);
  await chooseMenuItem(view, itemId);
  await waitFor(`the ${itemId} dialog`, () => view.evaluate(`Boolean(document.querySelector('[role="dialog"]'))`));
  await view.evaluate(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true`);
  await waitFor(`the ${itemId} dialog gone`, () => view.evaluate(`!document.querySelector('[role="dialog"]')`));
}

/** Opens File › Settings › General and presses "Send usage statistics" with the pointer; its state after. */
async function pressUsageSwitch(view) {
  await openMenu(view, 'file');
  await chooseMenuItem(view, 'settings');
  await pressSteady(view, 'the General section', '.lq-settings-sidebar button[data-section="general"]');
  const settled = () =>
    waitFor('the usage switch ready', () =>
      view.evaluate(`(() => { const input = (${USAGE_SWITCH})?.querySelector('input'); return input && !input.disabled ? { checked: input.checked } : null; })()`));
  const before = await settled();
  await view.evaluate(`(${USAGE_SWITCH}).scrollIntoView({ block: 'center' }), true`);
  await pressSteady(view, 'the usage switch', 'label.lq-switch', 'Send usage statistics');
  await waitFor('the switch turned', async () => (await settled()).checked !== before.checked);
  const after = await settled();
  await view.evaluate(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true`);
  await waitFor('the settings closed', () => view.evaluate(`!document.querySelector('.lq-settings-sidebar')`));
  return after.checked;
}

test('nothing made while statistics are off is sent, and what follows switching them on is', async () => {
  const before = recorded?.uploads().length ?? 0;
  const { started, view } = await launchRecorded();
  await openAndDismiss(view, 'help', 'keyboard-shortcuts');
  assert.equal(await pressUsageSwitch(view), false);
  for (let i = 0; i < 3; i += 1) await openAndDismiss(view, 'help', 'keyboard-shortcuts');
  await openAndDismiss(view, 'help', 'whats-new');
  assert.equal(await pressUsageSwitch(view), true);
  await openAndDismiss(view, 'help', 'keyboard-shortcuts');
  await openMenu(view, 'file');
  await chooseMenuItem(view, 'new-project');
  await waitFor('the new project on disk', () =>
    readdirSync(path.join(recorded.desktop.appDataDir, 'projects')).some((name) => name.endsWith('.json')));
  await quitRecorded(started);

  const events = eventsIn(recorded.uploads().slice(before));
  const menus = events.filter(([name]) => name === 'menu_command').map(([, item, , count]) => [item, count]);
  // Both visits to the settings were made while they were on before the switch, or while off.
  assert.deepEqual(menus.sort(), [['keyboard-shortcuts', 1], ['new-project', 1]]);
  assert.ok(events.some(([name, item]) => name === 'project_create' && item === 'user'), JSON.stringify(events));
  assert.equal(events.filter(([name]) => name === 'session_end').length, 1, JSON.stringify(events));
});

test('a close while an upload waits on an endpoint that never answers ends the application at once, and a start made meanwhile opens', async () => {
  const own = await startDesktop();
  // An endpoint that takes the connection and never says a word, as a stalled network does.
  const held = [];
  const silent = net.createServer((socket) => held.push(socket));
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const env = { LUMENQUILL_STATS_URL: `https://127.0.0.1:${silent.address().port}/v3/sessions` };
  try {
    const first = await own.launch({ env });
    const view = await own.connect(first.port);
    await openMenu(view, 'help');
    await chooseMenuItem(view, 'keyboard-shortcuts');
    await waitFor('the shortcuts dialog', () => view.evaluate(`Boolean(document.querySelector('[role="dialog"]'))`));
    const id = await own.mainWindow();
    // The close ends the session into an upload, whose request then waits on the endpoint.
    await own.closeWindow(id, 'the window to go', () => own.windows().length === 0);
    const again = await own.launch({ env });
    // The request would wait for its 10-second time-out; the exit does not wait for it.
    assert.deepEqual(await within(first.exited, 8_000, () => 'still running'), { code: 0, signal: null });
    await own.mainWindow();
    assert.equal(await endedNow(again), undefined, 'the start made during the close runs on');
    assert.ok(held.length >= 1, 'the upload was on its way as the application closed');
    const waiting = JSON.parse(readFileSync(path.join(own.appDataDir, 'usage-outbox.json'), 'utf8')).pending;
    assert.ok(waiting.length >= 1, 'the upload it could not send waits for a later start');
  } finally {
    for (const socket of held) socket.destroy();
    silent.close();
    await own.stop();
  }
});
