// The update cycle end to end: the real application checks a manifest on a local HTTPS server of
// the test's own (its own certificate authority, a minisign key made for the run), downloads and
// verifies the installer in the background, shows "Update ready" in the title bar, and installs on
// request: the installer runs in passive mode and the application quits.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop, waitFor } from './desktop.mjs';

const serverScript =
  process.env.LQ_HTTPS_TEST_SERVER ?? path.resolve(import.meta.dirname, '../support/https_test_server.mjs');

let folder;
let server;
let desktop;
let app;
let page;
let arguments_file;
let updatePubkey;

function run(command, args, cwd) {
  execFileSync(command, args, { cwd, stdio: ['ignore', 'ignore', 'ignore'] });
}

/** A certificate authority and a server certificate for 127.0.0.1, as the C++ tests make them. */
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run('openssl', ['req', '-x509', ...ec, '-days', '2', '-subj', '/CN=lumenquill-test-ca', '-keyout', 'ca-key.pem', '-out', 'ca.pem'], dir);
  run('openssl', ['req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'key.pem', '-out', 'server.csr'], dir);
  writeFileSync(path.join(dir, 'server.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem', '-CAcreateserial', '-days', '2', '-extfile', 'server.ext', '-out', 'cert.pem'], dir);
}

function startServer(dir) {
  const child = spawn('node', [serverScript, dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (chunk) => {
      const match = /listening (\d+)/.exec(String(chunk));
      if (match) resolve({ child, port: Number(match[1]) });
      else reject(new Error(`the test HTTPS server said ${chunk}`));
    });
    child.once('exit', (code) => reject(new Error(`the test HTTPS server ended with ${code}`)));
  });
}

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-updates-'));
  const www = path.join(folder, 'www');
  mkdirSync(path.join(www, 'updates'), { recursive: true });
  makeCertificates(folder);
  server = await startServer(folder);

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
  app = await desktop.launch({
    env: {
      LUMENQUILL_DOWNLOAD_SERVER: origin,
      LUMENQUILL_UPDATE_PUBKEY: (updatePubkey = base64('key.pub')),
      LUMENQUILL_UPDATE_CA_FILE: path.join(folder, 'ca.pem'),
    },
  });
  page = await desktop.connect(app.port);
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

test('installing runs the installer in passive mode and the application quits', async () => {
  assert.deepEqual(await invokeIn(page, 'update_install', { version: '1.9.2', restart: false }), {
    ok: false,
    error: 'Download the update first.',
  });
  const answer = await invokeIn(page, 'update_install', { version: '1.9.1', restart: false }).catch(() => ({ ok: true }));
  assert.equal(answer.ok, true);
  const args = await waitFor('the installer to run', () => existsSync(arguments_file) && readFileSync(arguments_file, 'utf8'), 20_000);
  assert.equal(args, '/passive\n');
  await app.exited;
});

/** Starts the application again on the same desktop with `env`, once the last one has gone. */
async function relaunch(env) {
  await app.exited;
  rmSync(cacheDir(), { recursive: true, force: true });
  app = await desktop.launch({ env: { LUMENQUILL_UPDATE_PUBKEY: updatePubkey, LUMENQUILL_UPDATE_CA_FILE: path.join(folder, 'ca.pem'), ...env } });
  page = await desktop.connect(app.port);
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
