// The desktop shell end to end: one real lumen_quill on its own desktop, driven through its
// DevTools port and inspected with X tools.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ID, invokeIn, startDesktop, waitFor, within } from './desktop.mjs';

const SAVED_BACKGROUND = '#336699';
// The page reveals the window in its theme background (dark by default) and stores that colour.
const PAGE_BACKGROUND = '#0f1115';
const webDist = process.env.LQ_WEB_DIST ?? path.resolve(import.meta.dirname, '../../build/web/dist');

// The policy every page is served with, but for the script hashes, which depend on the build.
const POLICY_DIRECTIVES = [
  "connect-src 'self' ipc: http://ipc.localhost https://generativelanguage.googleapis.com https://api.elevenlabs.io https://openrouter.ai asset: asset://localhost file:",
  "default-src 'self'",
  "img-src 'self' asset: asset://localhost data: blob:",
  "media-src 'self' asset: asset://localhost blob:",
  "style-src 'self' 'unsafe-inline'",
  "worker-src 'self' blob:",
];

function builtScriptHashes() {
  const hashes = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (/\.m?js$/.test(entry.name)) {
        hashes.push(`'sha256-${createHash('sha256').update(readFileSync(file)).digest('base64')}'`);
      }
    }
  };
  walk(webDist);
  return hashes.sort();
}

let desktop;
let first;
let page;

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', JSON.stringify({ windowBackground: SAVED_BACKGROUND.toUpperCase() }));
  // A socket left behind by an instance that crashed: nobody listens on it any more.
  const socket = path.join(desktop.runtimeDir, `${APP_ID}.instance`);
  execFileSync(process.execPath, ['-e', `require('net').createServer().listen(${JSON.stringify(socket)}, () => process.exit(0))`]);
  assert.ok(statSync(socket).isSocket());

  first = await desktop.launch();
  page = await desktop.connect(first.port);
  const file = path.join(desktop.appDataDir, 'window-settings.json');
  await waitFor('the page to store its background', () => JSON.parse(readFileSync(file, 'utf8')).windowBackground === PAGE_BACKGROUND);
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

const mainWindow = () => desktop.mainWindow();

test('the main window opens at 1280x820 in the background colour its page gave it', async () => {
  const info = desktop.windowInfo(await mainWindow());
  assert.equal(info.width, 1280);
  assert.equal(info.height, 820);
  const seen = await desktop.backgroundOf(await mainWindow(), page, PAGE_BACKGROUND);
  assert.equal(seen, PAGE_BACKGROUND);
});

test('/index.html is served with the policy as the first element of its head', async () => {
  const served = await page.evaluate(`(() => {
    const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
    return {
      count: document.querySelectorAll('meta[http-equiv="Content-Security-Policy"]').length,
      first: document.head.firstElementChild === meta,
      policy: meta && meta.content,
      path: location.pathname,
    };
  })()`);
  assert.equal(served.path, '/index.html');
  assert.equal(served.count, 1);
  assert.ok(served.first, 'the policy comes before every script');
  const directives = served.policy.split('; ');
  assert.deepEqual(directives.slice(0, -1), POLICY_DIRECTIVES);
  const [name, self, ...hashes] = directives.at(-1).split(' ');
  assert.equal(name, 'script-src');
  assert.equal(self, "'self'");
  const built = builtScriptHashes();
  assert.ok(built.length > 0, `scripts in ${webDist}`);
  assert.deepEqual([...hashes].sort(), built);
});

test('start-up creates the lease folder; warnings and worse reach the log file', async () => {
  assert.ok(statSync(path.join(desktop.appDataDir, 'agent-sessions')).isDirectory());
  const log = path.join(desktop.appDataDir, 'logs', 'lumen_quill.log');
  assert.ok(existsSync(log), 'log file exists');
  // The engine reports page console messages through the application's logging.
  await page.evaluate(`console.info('e2e-info-marker'); console.error('e2e-error-marker'); true`);
  const line = await waitFor('the error in the log file', () =>
    readFileSync(log, 'utf8').split('\n').find((l) => l.includes('e2e-error-marker')),
  10_000);
  assert.match(line, /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[ERROR\]\[js\] /);
  const text = readFileSync(log, 'utf8');
  assert.ok(!text.includes('e2e-info-marker'), 'below warning level stays out');
  assert.ok(statSync(log).size <= 40_000);
});

test('the bridge describes the window and answers core commands', async () => {
  const ipc = await page.evaluate(
    `({ label: __LQ_IPC__.label, platform: __LQ_IPC__.platform, base: typeof __LQ_IPC__.localFileBase,
        frozen: Object.isFrozen(__LQ_IPC__) })`,
  );
  assert.deepEqual(ipc, { label: 'main', platform: 'linux', base: 'string', frozen: true });
  const cores = await invoke('render_logical_cores');
  assert.equal(cores.ok, true);
  assert.ok(Number.isInteger(cores.value) && cores.value > 0, `cores: ${cores.value}`);
});

test('a page reads a whole file at its file URL, and no folder listing', async () => {
  // A name with what a URL would otherwise read as a fragment, a query or an escape.
  const folder = path.join(desktop.root, 'reads #1 ?100%');
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'take é.bin');
  const bytes = randomBytes(3 << 20);
  writeFileSync(file, bytes);
  const outcomes = await page.evaluate(`(async () => {
    const read = (path) => new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.open('GET', __LQ_IPC__.fileReadBase + path.split('/').map(encodeURIComponent).join('/'));
      request.responseType = 'arraybuffer';
      request.onload = async () => {
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', request.response));
        resolve(Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
      };
      request.onerror = () => resolve('refused');
      request.send();
    });
    return [await read(${JSON.stringify(file)}), await read(${JSON.stringify(folder)}), await read(${JSON.stringify(path.join(folder, 'gone.bin'))})];
  })()`);
  assert.deepEqual(outcomes, [createHash('sha256').update(bytes).digest('hex'), 'refused', 'refused']);
});

test('names nobody serves are refused with the not-found text', async () => {
  for (const name of [
    'no_such_command_here',
    'Render_logical_cores',
    'render_logical_cores ',
    'short_name',
    'nosuchfacility:read',
  ]) {
    const answer = await invoke(name);
    assert.deepEqual(answer, { ok: false, error: `Command ${name} not found` }, name);
  }
});

test('facility calls are checked against the calling window label', async () => {
  // Only the recorder bar may resize itself; the main window may not.
  const refused = await invoke('window:set_size', { width: 400, height: 300 });
  assert.deepEqual(refused, { ok: false, error: 'window.set_size not allowed for this window' });
  const info = desktop.windowInfo(await mainWindow());
  assert.equal(info.width, 1280);

  const title = await invoke('window:title');
  assert.deepEqual(title, { ok: true, value: 'Lumenquill' });
  const size = await invoke('window:inner_size');
  assert.deepEqual(size, { ok: true, value: { width: 1280, height: 820 } });
  const joined = await invoke('path:join', { paths: ['/footage', 'day1/../day2', 'take.mp4'] });
  assert.deepEqual(joined, { ok: true, value: '/footage/day2/take.mp4' });
  const data = await invoke('path:resolve_directory', { directory: 'AppData', path: 'agent-sessions' });
  assert.deepEqual(data, { ok: true, value: path.join(desktop.appDataDir, 'agent-sessions') });
  const missing = await invoke('path:join', {});
  assert.deepEqual(missing, { ok: false, error: 'command path:join missing required key paths' });
});

test('the engine context menu is blocked outside text inputs', async () => {
  const prevented = await page.evaluate(`(() => {
    const make = (html) => {
      const holder = document.createElement('div');
      holder.innerHTML = html;
      document.body.append(holder);
      return holder.firstElementChild;
    };
    const cases = {
      button: make('<button>b</button>'),
      spanInButton: make('<button><span>inner</span></button>').firstElementChild,
      body: document.body,
      input: make('<input>'),
      textarea: make('<textarea></textarea>'),
      editableTrue: make('<div contenteditable="true">e</div>'),
      editableEmpty: make('<div contenteditable="">e</div>'),
      insideEditable: make('<div contenteditable="true"><b>deep</b></div>').firstElementChild,
      editableFalse: make('<div contenteditable="false">e</div>'),
    };
    const result = {};
    for (const [name, element] of Object.entries(cases)) {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      element.dispatchEvent(event);
      result[name] = event.defaultPrevented;
    }
    return result;
  })()`);
  assert.deepEqual(prevented, {
    button: true,
    spanInButton: true,
    body: true,
    input: false,
    textarea: false,
    editableTrue: false,
    editableEmpty: false,
    insideEditable: false,
    editableFalse: true,
  });
});

test('events reach listeners in order and only in the window they are sent to', async () => {
  const received = await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    const seen = [];
    let done;
    const finished = new Promise((resolve) => { done = resolve; });
    const handler = ipc.registerCallback((message) => {
      seen.push(message);
      if (message.payload === 'last') done();
    });
    const eventId = await ipc.invoke('event:listen', { event: 'e2e-ping', handler });
    await ipc.invoke('event:emit_to', { target: 'recorder', event: 'e2e-ping', payload: 'not for main' });
    await ipc.invoke('event:emit', { event: 'other-event', payload: 'not listened to' });
    await ipc.invoke('event:emit_to', { target: 'main', event: 'e2e-ping', payload: { n: 1 } });
    await ipc.invoke('event:emit', { event: 'e2e-ping', payload: 'last' });
    await finished;
    await ipc.invoke('event:unlisten', { event: 'e2e-ping', eventId });
    await ipc.invoke('event:emit', { event: 'e2e-ping', payload: 'after unlisten' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { seen, eventId };
  })()`);
  assert.deepEqual(received.seen, [
    { event: 'e2e-ping', id: received.eventId, payload: { n: 1 } },
    { event: 'e2e-ping', id: received.eventId, payload: 'last' },
  ]);
});

test('store changes reach the pages as store://change, on the store the core read at start', async () => {
  const result = await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    const changes = [];
    const handler = ipc.registerCallback((message) => changes.push(message.payload));
    await ipc.invoke('event:listen', { event: 'store://change', handler });
    const rid = await ipc.invoke('store:load', { path: 'window-settings.json' });
    const before = await ipc.invoke('store:get', { rid, key: 'windowBackground' });
    await ipc.invoke('store:set', { rid, key: 'windowBackground', value: '#112233' });
    await ipc.invoke('store:delete', { rid, key: 'windowBackground' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    const closed = await ipc.invoke('resources:close', { rid });
    const again = await ipc.invoke('resources:close', { rid }).then(() => 'closed twice', (e) => e);
    return { rid, before, changes, closed, again };
  })()`);
  const file = path.join(desktop.appDataDir, 'window-settings.json');
  assert.deepEqual(result.before, [PAGE_BACKGROUND, true]);
  assert.deepEqual(result.changes, [
    { path: file, resourceId: result.rid, key: 'windowBackground', value: '#112233', exists: true },
    { path: file, resourceId: result.rid, key: 'windowBackground', value: null, exists: false },
  ]);
  assert.equal(result.closed, null);
  assert.equal(result.again, `resource id ${result.rid} is invalid`);
  // Nothing was saved: the file on disk is as the page last wrote it.
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { windowBackground: PAGE_BACKGROUND });
});

test('window operations act on the calling window', async () => {
  const id = await mainWindow();
  assert.deepEqual(await invoke('window:toggle_maximize'), { ok: true, value: null });
  await waitFor('the window maximised', () => desktop.windowInfo(id).width > 1280, 10_000);
  assert.deepEqual(await invoke('window:is_maximized'), { ok: true, value: true });
  assert.deepEqual(await invoke('window:unmaximize'), { ok: true, value: null });
  await waitFor('the window back at its size', () => desktop.windowInfo(id).width === 1280, 10_000);
  assert.deepEqual(await invoke('window:is_maximized'), { ok: true, value: false });
  const bad = await invoke('window:set_background_color', { color: '#12345' });
  assert.equal(bad.ok, false);
  assert.match(bad.error, /^invalid args `color` for command `window:set_background_color`/);
  const monitors = await invoke('window:available_monitors');
  assert.deepEqual(
    monitors.value.map((m) => m.size),
    [{ width: 1920, height: 1080 }],
  );
});

test('a reloaded page gets its early calls answered and none of the old document\'s events', async () => {
  const { Page } = page.client;
  // A listener of the document that is about to go; its callback id comes back in the next one.
  const staleHandler = await page.evaluate(`(async () => {
    const handler = window.__LQ_IPC__.registerCallback(() => {});
    await window.__LQ_IPC__.invoke('event:listen', { event: 'e2e-stale', handler });
    return handler;
  })()`);
  await Page.enable();
  const { identifier } = await Page.addScriptToEvaluateOnNewDocument({
    // Runs as the document is created; the first task after it finds the bridge, long before its
    // web channel has connected.
    source: `setTimeout(() => {
      window.__e2eEarly = window.__LQ_IPC__.invoke('render_logical_cores', {})
        .then((v) => 'resolved ' + v, (e) => 'rejected ' + e);
    }, 0);`,
  });
  try {
    await Page.reload();
    await waitFor('the reloaded page', () =>
      page.evaluate(`document.readyState === 'complete' && window.__e2eEarly !== undefined`),
    );
    assert.match(await page.evaluate('window.__e2eEarly'), /^resolved [1-9]\d*$/);

    const stale = await page.evaluate(`(async () => {
      const ipc = window.__LQ_IPC__;
      const seen = [];
      let id;
      do id = ipc.registerCallback((message) => seen.push(message)); while (id < ${staleHandler});
      let done;
      const sentinel = new Promise((resolve) => { done = resolve; });
      await ipc.invoke('event:listen', { event: 'e2e-sentinel', handler: ipc.registerCallback(() => done()) });
      await ipc.invoke('event:emit', { event: 'e2e-stale', payload: 'for the old document' });
      await ipc.invoke('event:emit', { event: 'e2e-sentinel', payload: null });
      await sentinel;
      return { id, seen };
    })()`);
    assert.deepEqual(stale, { id: staleHandler, seen: [] });
  } finally {
    await Page.removeScriptToEvaluateOnNewDocument({ identifier });
  }
});

test('a second launch brings the running instance forward and exits', async () => {
  const id = await mainWindow();
  desktop.x('xdotool', ['windowminimize', '--sync', id]);
  await waitFor('the main window to be minimised', () => desktop.windowInfo(id).mapState !== 'IsViewable');

  const second = await desktop.launch({ devtools: false });
  const ended = await within(second.exited, 30_000, () => 'still running');
  assert.deepEqual(ended, { code: 0, signal: null });

  await waitFor('the main window back on screen', () => desktop.windowInfo(id).mapState === 'IsViewable');
  await waitFor('the main window focused', () => desktop.x('xdotool', ['getactivewindow']).trim() === String(Number(id)), 10_000);
  assert.deepEqual(desktop.windows(), [id], 'exactly one application window');
  assert.equal(first.child.exitCode, null, 'the first instance still runs');
});
