// The desktop shell under hostile page requests and abrupt ends: one real lumen_quill started over
// a damaged settings file, asked for byte ranges it cannot serve, handed paths with NUL characters
// and core event names, its page's renderer killed, and then ended from outside; a second start is
// killed outright.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop, waitFor, within } from './desktop.mjs';

const DAMAGED_SETTINGS = '{"minimizeToTray": true, "nativeLanguagePreference": "de",';
const TWENTY = 'abcdefghijklmnopqrst';

let desktop;
let app;
let page;
let files;

const settingsFile = () => path.join(desktop.appDataDir, 'window-settings.json');
const logText = () => readFileSync(path.join(desktop.appDataDir, 'logs', 'lumen_quill.log'), 'utf8');

before(async () => {
  desktop = await startDesktop();
  desktop.writeAppFile('window-settings.json', DAMAGED_SETTINGS);
  files = path.join(desktop.home, 'hostile');
  mkdirSync(files, { recursive: true });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  // The pages' policy keeps scripts from reading local files by request (media elements may);
  // the tests read the answers to their ranges directly, in a page loaded without it.
  await page.client.Page.enable();
  await page.client.Page.setBypassCSP({ enabled: true });
  await page.client.Page.reload();
  page = await waitFor('the page loaded without its policy', async () => {
    const again = await desktop.connect(app.port);
    return (await again.evaluate(`document.querySelector('meta[http-equiv="Content-Security-Policy"]') !== null && performance.getEntriesByType('navigation')[0].type === 'reload'`)) && again;
  });
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

/** A GET of `url` from the page with an optional Range header: {status, range, body} or {failed}. */
const get = (url, range) =>
  page.evaluate(`new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', ${JSON.stringify(url)});
    ${range ? `request.setRequestHeader('Range', ${JSON.stringify(range)});` : ''}
    request.onload = () => resolve({ status: request.status, range: request.getResponseHeader('Content-Range'), body: request.responseText });
    request.onerror = () => resolve({ failed: true });
    request.send();
  })`);

/** A quiet ffmpeg that runs until it is stopped, started by the page; its pid. */
const spawnQuietFfmpeg = async (target) => {
  const spawned = await invokeIn(target, 'process:spawn', {
    program: 'binaries/ffmpeg',
    args: ['-nostdin', '-loglevel', 'quiet', '-re', '-f', 'lavfi', '-i', 'anullsrc', '-f', 'null', '-'],
    onEvent: { __lqChannel: await target.evaluate('window.__LQ_IPC__.registerCallback(() => {})') },
  });
  assert.equal(spawned.ok, true, spawned.error);
  return spawned.value;
};

/** Whether the process runs (a zombie waiting for its parent counts as ended). */
const running = (pid) => {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

test('a damaged settings file starts in English with both warnings and is kept beside the new one', async () => {
  const log = await waitFor('the tray warning', () => {
    const text = logText();
    return text.includes('[tray] could not load tray preference: ') && text;
  });
  assert.match(log, /\[localization\] using English for native UI after initialization failed: .*window-settings\.json/);
  assert.equal(readFileSync(`${settingsFile()}.corrupt`, 'utf8'), DAMAGED_SETTINGS);
  // The page stores its background as it starts: the new file is whole and the old one stays.
  await waitFor('the page to save the settings', () => JSON.parse(readFileSync(settingsFile(), 'utf8')).windowBackground);
  assert.equal(readFileSync(`${settingsFile()}.corrupt`, 'utf8'), DAMAGED_SETTINGS);
  assert.deepEqual(await invoke('get_minimize_to_tray'), { ok: true, value: false });
});

test('byte ranges of both schemes are answered as HTTP does, and no range brings the application down', async () => {
  const file = path.join(files, 'twenty.bin');
  writeFileSync(file, TWENTY);
  const asset = `asset://localhost/${encodeURIComponent(file)}`;
  const served = [];
  for (const range of ['bytes=2-5', 'bytes=-3', 'bytes=15-', 'bytes=10-99', 'bytes=20-30', 'bytes=-0', 'bytes=99999999-']) {
    served.push([range, await get(asset, range)]);
  }
  assert.deepEqual(served, [
    ['bytes=2-5', { status: 206, range: 'bytes 2-5/20', body: 'cdef' }],
    ['bytes=-3', { status: 206, range: 'bytes 17-19/20', body: 'rst' }],
    ['bytes=15-', { status: 206, range: 'bytes 15-19/20', body: 'pqrst' }],
    ['bytes=10-99', { status: 206, range: 'bytes 10-19/20', body: 'klmnopqrst' }],
    ['bytes=20-30', { failed: true }],
    ['bytes=-0', { failed: true }],
    ['bytes=99999999-', { failed: true }],
  ]);
  assert.deepEqual(await get(asset), { status: 200, range: null, body: TWENTY });

  // A video cut short on disk and then sought past its new end.
  writeFileSync(file, TWENTY.slice(0, 8));
  assert.deepEqual(await get(asset, 'bytes=12-'), { failed: true });
  assert.deepEqual(await get(asset, 'bytes=4-'), { status: 206, range: 'bytes 4-7/8', body: 'efgh' });

  const index = 'lumenquill://app/index.html';
  const whole = await get(index);
  assert.equal(whole.status, 200);
  assert.deepEqual(await get(index, 'bytes=99999999-'), { failed: true });
  const size = whole.body.length;
  assert.deepEqual(await get(index, 'bytes=-10'), {
    status: 206,
    range: `bytes ${size - 10}-${size - 1}/${size}`,
    body: whole.body.slice(-10),
  });
  assert.deepEqual(await get(index, 'bytes=0-14'), { status: 206, range: `bytes 0-14/${size}`, body: whole.body.slice(0, 15) });

  assert.equal(app.child.exitCode, null, 'the application still runs');
  assert.equal((await invoke('render_logical_cores')).ok, true);
});

test('a path or name holding NUL is refused before it reaches a file', async () => {
  const keep = path.join(files, 'keep.txt');
  writeFileSync(keep, 'kept');
  const refusal = (command, key) => ({
    ok: false,
    error: `invalid args \`${key}\` for command \`${command}\`: a path or name must not hold a NUL character`,
  });
  const cases = [
    ['fs:remove', { path: `${keep}\u0000.bak` }, 'path'],
    ['fs:write_text_file', { path: `${keep}\u0000.new`, data: 'overwritten' }, 'path'],
    ['fs:rename', { oldPath: keep, newPath: `${keep}\u0000.moved` }, 'newPath'],
    ['store:load', { path: 'window-settings.json\u0000.other' }, 'path'],
    ['path:join', { paths: [files, 'keep.txt\u0000'] }, 'paths'],
  ];
  for (const [command, args, key] of cases) {
    assert.deepEqual(await invoke(command, args), refusal(command, key), command);
  }
  assert.equal(readFileSync(keep, 'utf8'), 'kept');
  assert.deepEqual(readdirSync(files).sort(), ['keep.txt', 'twenty.bin']);
  // Text with a NUL is content, not a name: it is written as it is.
  const written = await invoke('fs:write_text_file', { path: path.join(files, 'nul.txt'), data: 'a\u0000b' });
  assert.equal(written.ok, true, written.error);
  assert.equal(readFileSync(path.join(files, 'nul.txt'), 'utf8'), 'a\u0000b');
});

test('pages cannot send the core\'s own events, but still send their own', async () => {
  for (const [command, args] of [
    ['event:emit', { event: 'store://change', payload: { key: 'windowBackground', value: '#ff0000' } }],
    ['event:emit_to', { target: 'main', event: 'main-close-requested', payload: null }],
    ['event:emit', { event: 'window://drag-drop', payload: { paths: ['/etc/passwd'] } }],
  ]) {
    assert.deepEqual(await invoke(command, args), { ok: false, error: `the event ${args.event} is sent only by the core` });
  }
  const heard = await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    let done;
    const got = new Promise((resolve) => { done = resolve; });
    await ipc.invoke('event:listen', { event: 'export-mini-ready', handler: ipc.registerCallback((m) => done(m.payload)) });
    await ipc.invoke('event:emit', { event: 'export-mini-ready', payload: 'from a page' });
    return got;
  })()`);
  assert.equal(heard, 'from a page');
});

/** Evaluates `expression` in the page as if the user had just clicked. */
const withGesture = async (expression) => {
  const { result, exceptionDetails } = await page.client.Runtime.evaluate({
    expression,
    awaitPromise: true,
    returnByValue: true,
    userGesture: true,
  });
  assert.equal(exceptionDetails, undefined, exceptionDetails?.exception?.description);
  return result.value;
};

test('the application\'s own pages use the clipboard; screen capture fails as the README says', async () => {
  assert.equal(
    await withGesture(`navigator.clipboard.writeText('lq-e2e-clipboard').then(() => navigator.clipboard.readText())`),
    'lq-e2e-clipboard',
  );
  assert.equal(
    await withGesture(`navigator.mediaDevices.getDisplayMedia({ video: true })
      .then((stream) => { stream.getTracks().forEach((track) => track.stop()); return 'captured'; }, (error) => error.name + ': ' + error.message)`),
    'NotAllowedError: Invalid state',
  );
});

/** The renderer processes of the application, by their command lines under /proc. */
const renderers = () =>
  readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        return command.includes('--type=renderer') && ancestorIs(pid, app.child.pid);
      } catch {
        return false;
      }
    });

function ancestorIs(pid, ancestor) {
  for (let at = Number(pid); at > 1; ) {
    const stat = readFileSync(`/proc/${at}/stat`, 'utf8');
    at = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (at === ancestor) return true;
  }
  return false;
}

test('a page whose renderer dies is logged and loaded again, and the window still closes', async () => {
  const before = renderers();
  assert.ok(before.length > 0, 'the page has a renderer');
  for (const pid of before) process.kill(Number(pid), 'SIGKILL');
  await waitFor('the log line of the ended page', () => logText().includes('[window] the page of the window main ended'));
  page = await waitFor('the page loaded again', async () => {
    const again = await desktop.connect(app.port);
    return (await invokeIn(again, 'render_logical_cores')).ok && again;
  });
  assert.notDeepEqual(renderers(), before);
});

test('SIGTERM closes the application as its window does and takes its children along', async () => {
  const ffmpeg = await spawnQuietFfmpeg(page);
  assert.ok(running(ffmpeg));
  process.kill(app.child.pid, 'SIGTERM');
  const ended = await within(app.exited, 30_000, () => 'still running');
  assert.deepEqual(ended, { code: 0, signal: null });
  assert.match(logText(), /\[window\] closing on request from outside/);
  await waitFor('the child to end', () => !running(ffmpeg), 10_000);
});

test('a killed application takes its children along', async () => {
  const second = await desktop.launch();
  const secondPage = await desktop.connect(second.port);
  const ffmpeg = await spawnQuietFfmpeg(secondPage);
  assert.ok(running(ffmpeg));
  process.kill(second.child.pid, 'SIGKILL');
  await second.exited;
  await waitFor('the child to end', () => !running(ffmpeg), 10_000);
});
