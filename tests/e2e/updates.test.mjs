// The update cycle end to end: the real application checks a manifest on a local HTTPS server of
// the test's own (its own certificate authority, a minisign key made for the run), downloads and
// verifies the installer in the background, shows "Update ready" in the title bar, the Help menu
// and the About section, and installs on request (with a restart) or when the main window closes
// (without one): the installer runs in passive mode and the application quits.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, chooseMenuItem, invokeIn, makeCertificates, openMenu, startDesktop, startHttpsServer, waitFor } from './desktop.mjs';

let folder;
let server;
let desktop;
let app;
let page;
let arguments_file;
let appEnv;
let program;

/** Starts the suite's copy of the application with `env`; its page once the bridge is up. */
async function launch(env) {
  app = await desktop.launch({ env, program });
  page = await desktop.connect(app.port);
}

function run(command, args, cwd) {
  execFileSync(command, args, { cwd, stdio: ['ignore', 'ignore', 'ignore'] });
}

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-updates-'));
  const www = path.join(folder, 'www');
  mkdirSync(path.join(www, 'updates'), { recursive: true });
  makeCertificates(folder);
  server = await startHttpsServer(folder);

  arguments_file = path.join(folder, 'installer-arguments');
  const installer = `#!/bin/sh\necho "$@" > '${arguments_file}.part'\nmv '${arguments_file}.part' '${arguments_file}'\n`;
  writeFileSync(path.join(www, 'setup.exe'), installer);
  run('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], folder);
  run('minisign', ['-S', '-s', 'key.sec', '-m', path.join(www, 'setup.exe'), '-x', 'setup.minisig', '-t',
    'timestamp:1760000000\tfile:setup.exe\tversion:1.9.1'], folder);
  const base64 = (name) => readFileSync(path.join(folder, name)).toString('base64');
  const origin = `https://127.0.0.1:${server.port}`;
  writeFileSync(
    path.join(www, 'updates', 'latest.json'),
    JSON.stringify({ version: '1.9.1', notes: 'Faster exports', url: `${origin}/setup.exe`, signature: base64('setup.minisig') }),
  );

  desktop = await startDesktop();
  // An install stops every program still running from the application's folder, other instances
  // among them: from the build folder it would stop the applications of the desktops beside this
  // one, so this suite's application runs from an install folder of its own.
  program = path.join(desktop.root, 'install', path.basename(appPath));
  mkdirSync(path.dirname(program));
  copyFileSync(appPath, program);
  chmodSync(program, 0o755);
  appEnv = {
    LUMENQUILL_DOWNLOAD_SERVER: origin,
    LUMENQUILL_UPDATE_PUBKEY: base64('key.pub'),
    LUMENQUILL_UPDATE_CA_FILE: path.join(folder, 'ca.pem'),
  };
  await launch(appEnv);
});

after(async () => {
  await desktop?.stop();
  server?.child.kill('SIGKILL');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const cacheDir = () => path.join(desktop.appDataDir, 'updates');

test('the offered update downloads by itself, verified, and the title bar says it is ready', async () => {
  const label = await waitFor(
    'the "Update ready" notice',
    () => page.evaluate(`document.querySelector('.lq-update-ready')?.textContent ?? false`),
    60_000,
  );
  assert.equal(label, 'Update ready');
  assert.equal(readFileSync(path.join(cacheDir(), 'installer.exe'), 'utf8').startsWith('#!/bin/sh'), true);
  const record = JSON.parse(readFileSync(path.join(cacheDir(), 'download.json'), 'utf8'));
  assert.equal(record.version, '1.9.1');
  assert.equal(existsSync(path.join(cacheDir(), 'installer.part')), false);
});

test('the Help menu offers the restart into the ready update, and the About section shows its block', async () => {
  const help = await openMenu(page, 'help');
  assert.deepEqual(
    help.find((item) => item.id === 'check-for-updates'),
    { id: 'check-for-updates', label: 'Restart to update to 1.9.1', disabled: false, title: null },
  );
  await chooseMenuItem(page, 'about-lumenquill');
  const block = await waitFor('the update block in About', () =>
    page.evaluate(`(() => {
      const block = document.querySelector('.lq-settings-section[data-section="about"]:not([hidden]) .lq-update-about');
      if (!block) return false;
      return {
        buttons: [...block.querySelectorAll('button')].map((b) => [b.textContent, b.disabled]),
        status: block.querySelector('[role="status"]').textContent,
        kind: block.querySelector('[role="status"]').dataset.updateState,
      };
    })()`),
  );
  assert.deepEqual(block, {
    buttons: [['Restart now', false], ['Check for updates', false]],
    status: 'Version 1.9.1 is ready to install.',
    kind: 'ready',
  });
});

test("the updater facility downloads an offered handle with its events, and refuses a handle it never gave", async () => {
  const answer = await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    const events = [];
    const channel = ipc.registerCallback((raw) => events.push(raw.message ?? raw));
    const offer = await ipc.invoke('updater:check', { timeout: 15000 });
    await ipc.invoke('updater:download', { rid: offer.rid, onEvent: { __lqChannel: channel } });
    const stranger = await ipc.invoke('updater:install', { rid: offer.rid + 1000 }).then(() => 'installed', (e) => e);
    await ipc.invoke('resources:close', { rid: offer.rid });
    return { version: offer.version, events, stranger };
  })()`);
  const size = readFileSync(path.join(cacheDir(), 'installer.exe')).length;
  // The verified installer of the earlier download is taken as it is: no bytes go over the network.
  assert.deepEqual(answer, {
    version: '1.9.1',
    events: [
      { event: 'Started', data: { contentLength: size } },
      { event: 'Progress', data: { chunkLength: size } },
      { event: 'Finished' },
    ],
    stranger: 'Check for updates again first.',
  });
});

test('"Restart now" in About saves, runs the installer to restart the application, and the application quits', async () => {
  assert.deepEqual(await invokeIn(page, 'update_install', { version: '1.9.2', restart: false }), {
    ok: false,
    error: 'Download the update first.',
  });
  await page.evaluate(`(() => {
    const primary = document.querySelector('.lq-update-about button.lq-primary');
    primary.click();
    return true;
  })()`);
  const args = await waitFor('the installer to run', () => existsSync(arguments_file) && readFileSync(arguments_file, 'utf8'), 20_000);
  assert.equal(args, '/passive /relaunch\n');
  await app.exited;
});

test('with an update ready, closing the main window installs it in passive mode without a restart', async () => {
  rmSync(arguments_file, { force: true });
  await launch(appEnv);
  await waitFor('the "Update ready" notice', () => page.evaluate(`Boolean(document.querySelector('.lq-update-ready'))`), 60_000);
  const id = await desktop.mainWindow();
  const args = await desktop.closeWindow(id, 'the installer to run', () => existsSync(arguments_file) && readFileSync(arguments_file, 'utf8'));
  assert.equal(args, '/passive\n');
  await app.exited;

  // Each install runs from a copy of its own, which the next start removes, keeping the ready
  // update: this start already took the one the install before ran from.
  const runCopies = () => readdirSync(cacheDir()).filter((name) => name.startsWith('installer-run-'));
  assert.equal(runCopies().length, 1, readdirSync(cacheDir()).join(', '));
  await launch(appEnv);
  await waitFor('the copies the installs ran from removed', () => runCopies().length === 0, 20_000);
  assert.ok(existsSync(path.join(cacheDir(), 'installer.exe')), 'the ready update stays');
  app.child.kill('SIGTERM');
  await app.exited;
});

/** Starts the application again on the same desktop with `env`, once the last one has gone. */
async function relaunch(env) {
  await app.exited;
  rmSync(cacheDir(), { recursive: true, force: true });
  await launch({ LUMENQUILL_UPDATE_PUBKEY: appEnv.LUMENQUILL_UPDATE_PUBKEY, LUMENQUILL_UPDATE_CA_FILE: path.join(folder, 'ca.pem'), ...env });
}

/** The command's answer once the page's own background download has let go of the cache. */
const download = () =>
  waitFor('an answer other than "already downloading"', async () => {
    const answer = await page.evaluate(`(() => {
      const onProgress = { __lqChannel: window.__LQ_IPC__.registerCallback(() => {}) };
      return window.__LQ_IPC__.invoke('update_download', { version: '1.9.1', onProgress })
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    })()`);
    return answer.error === 'The update is already downloading' ? false : answer;
  }, 30_000, 250);

const manifestRequests = () =>
  readFileSync(path.join(folder, 'requests.jsonl'), 'utf8').split('\n').filter((line) => line.includes('/updates/latest.json')).length;

test('the update manifest is read only over HTTPS', async () => {
  const before = manifestRequests();
  await relaunch({ LUMENQUILL_UPDATE_ENDPOINT: `http://127.0.0.1:${server.port}/updates/latest.json` });
  assert.deepEqual(await download(), {
    ok: false,
    error: "Couldn't check for updates: the update manifest must be read over HTTPS",
  });
  assert.equal(manifestRequests(), before, 'nothing was asked of the server');
});

test('an installer address answered by a redirect without a target fails with the status', async () => {
  writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ '/setup.exe': [{ status: 302, body: 'moved' }] }));
  app.child.kill('SIGTERM');
  await relaunch({ LUMENQUILL_DOWNLOAD_SERVER: `https://127.0.0.1:${server.port}` });
  assert.deepEqual(await download(), {
    ok: false,
    error: "The update couldn't download (the server answered 302 Found)",
  });
  assert.equal(existsSync(path.join(cacheDir(), 'installer.exe')), false);
  app.child.kill('SIGTERM');
  await app.exited;
});
