// The online services' keys in the system's credential store: the real application under a
// private session bus with gnome-keyring as its Secret Service saves a key, reads it back, keeps it
// out of every file of its folders, and removes it again; a provider outside the three is refused.
// Then the settings' key panel moves a key that an older version left in settings.json and in
// browser storage into the store, saves a new one there, and a project is transcribed with it by
// the online service, answered by a local HTTPS server of the test's own. A locked keyring asks
// through its own unlock prompt, and a restarted keyring daemon takes the next save.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerWindow, chooseMenuItem, invokeIn, makeCertificates, openMenu, press as pressIn, pressKey, pressSteady, projectFolders, serverRequests, startDesktop, startHttpsServer, testServicesEnv, waitFor, writeProjectFile } from './desktop.mjs';

const KEY = 'sk_e2e_7f3c9b1d4a2e8f60';
const LEGACY_KEY = 'sk_e2e_legacy_5d21c0aa93';
const NEW_KEY = 'sk_e2e_panel_0b8e44f1c7';
const KEYRING_PASSWORD = 'lq-e2e-keyring';
// What the service hears in the clip, in seconds of the audio it was sent.
const HEARD = [
  { text: 'hello', start: 0.3, end: 0.8, type: 'word' },
  { text: ' ', start: 0.8, end: 1.0, type: 'spacing' },
  { text: 'cloud', start: 1.0, end: 1.5, type: 'word' },
  { text: ' ', start: 1.5, end: 1.7, type: 'spacing' },
  { text: 'words', start: 1.7, end: 2.3, type: 'word' },
];

let desktop;
let page;
let folder;
let server;
let projectsDir;

let keyring;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const requests = () => serverRequests(folder);

/**
 * The bytes of every regular file under `folder`, at any depth. The application keeps writing while
 * the test reads (a ".part" file renamed into place): a file gone before it is read is skipped, and
 * the folder is listed a second time so that what was renamed in meanwhile is read too.
 */
function contentsUnder(folder) {
  const read = new Map();
  for (let pass = 0; pass < 2; pass += 1) {
    for (const name of readdirSync(folder, { recursive: true })) {
      const file = path.join(folder, String(name));
      if (read.has(file)) continue;
      try {
        if (statSync(file).isFile()) read.set(file, readFileSync(file));
      } catch (error) {
        if (error.code !== 'ENOENT') throw error;
      }
    }
  }
  return [...read];
}

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-keys-'));
  makeCertificates(folder);
  writeFileSync(
    path.join(folder, 'routes.json'),
    JSON.stringify({
      '/v1/user': [{ status: 200, headers: { 'content-type': 'application/json' }, body: '{"subscription":{}}' }],
      '/v1/speech-to-text': [{ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ text: 'hello cloud words', words: HEARD }) }],
    }),
  );
  server = await startHttpsServer(folder);
  desktop = await startDesktop();
  // A key as an older version kept it in the settings store.
  desktop.writeAppFile('settings.json', JSON.stringify({ 'elevenLabs.apiKey': `  ${LEGACY_KEY} ` }));
  projectsDir = projectFolders(desktop).projectsDir;
  const clip = path.join(desktop.root, 'footage', 'tone.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=300:duration=3', '-ar', '16000', '-ac', '1', clip]);
  writeProjectFile(projectsDir, {
    id: 'cloud',
    name: 'Cloud clip',
    transcript: {
      kind: 'audio',
      sources: [{ id: 's1', sourcePath: clip, info: { duration: 3, hasAudio: true, hasVideo: false } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 3, transcript: null, mask: null, trimmedGaps: [] }],
      output: {},
    },
  });
  keyring = await desktop.startKeyring(KEYRING_PASSWORD);
  const app = await desktop.launch({ env: testServicesEnv(server.port) });
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
  server?.child.kill('SIGKILL');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('a saved key reads back from the credential store and is in no file of the application', async () => {
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: null });
  assert.deepEqual(await invokeIn(page, 'save_service_key', { provider: 'scribe', key: KEY }), { ok: true, value: null });
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: KEY });
  // Each provider has its own entry.
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'mai' }), { ok: true, value: null });

  // The app's data, cache and config folders, its logs and the keyring's own (encrypted) files.
  const files = contentsUnder(desktop.root);
  assert.ok(files.length > 0);
  for (const [file, bytes] of files) {
    assert.equal(bytes.includes(KEY), false, `${file} holds the key`);
  }

  assert.deepEqual(await invokeIn(page, 'delete_service_key', { provider: 'scribe' }), { ok: true, value: null });
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: null });
});

test('a provider outside the three is refused without touching the store', async () => {
  const refused = await invokeIn(page, 'read_service_key', { provider: 'login' });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /provider/);
});

test('the key panel moves an old key into the store, saves a new one only there, and an online run sends it', async () => {
  await page.evaluate(`(() => {
    localStorage.setItem('ve_scribe_key', 'sk_e2e_browser_old');
    localStorage.setItem('ve_transcription_services', JSON.stringify({ scribeBase: 'https://127.0.0.1:${server.port}' }));
    return true;
  })()`);
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await pressSteady(page, 'the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  const checked = () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked')?.value ?? null`);
  assert.equal(await waitFor('the method list', checked), 'local');
  await pressSteady(page, 'the ElevenLabs row', '.lq-method[data-method="scribe"] input');
  await waitFor('the ElevenLabs method chosen', async () => (await checked()) === 'scribe');

  // The settings store's key wins over browser storage; it moves into the credential store and
  // leaves both old places.
  const field = '[data-key-panel="scribe"] input';
  const shown = await waitFor('the old key in the field', () => page.evaluate(`document.querySelector('${field}')?.value || null`));
  assert.equal(shown, LEGACY_KEY);
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: LEGACY_KEY });
  await waitFor('settings.json without the key', () => !readFileSync(path.join(desktop.appDataDir, 'settings.json'), 'utf8').includes('elevenLabs.apiKey'));
  assert.equal(await page.evaluate(`localStorage.getItem('ve_scribe_key')`), null);

  // A new key typed into the panel and saved: checked with the service, kept in the store.
  await press('the key field', field);
  await page.evaluate(`document.querySelector('${field}').select()`);
  await page.client.Input.insertText({ text: ` ${NEW_KEY}  ` });
  assert.equal(await page.evaluate(`document.querySelector('[data-key-panel="scribe"] [data-key-status]').textContent`), 'Not saved yet.');
  await press('Save', '[data-key-panel="scribe"] button', 'Save');
  const status = await waitFor('the checked key', () =>
    page.evaluate(`(() => { const t = document.querySelector('[data-key-panel="scribe"] [data-key-status]')?.textContent; return t === 'Key saved and working.' && t; })()`),
  );
  assert.equal(status, 'Key saved and working.');
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: NEW_KEY });
  const check = requests().find((r) => r.path === '/v1/user' && r.method === 'GET');
  assert.equal(check?.headers['xi-api-key'], NEW_KEY);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the closed settings', () => page.evaluate(`document.querySelector('.lq-settings') === null`));

  // The project is transcribed by the online service with that key.
  await press('the project card', 'button.lq-project-name', 'Open Cloud clip');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const shownPanel = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shownPanel) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  // The editor reads the keys when it opens: checking, then the saved key.
  await waitFor('the method hint with the key', () => page.evaluate(`document.querySelector('[data-tx-hint]')?.textContent === 'ElevenLabs Scribe · key saved'`));
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  const words = await waitFor('the words in the panel', () =>
    page.evaluate(`(() => { const w = [...document.querySelectorAll('.docEditor .docWord')].map((e) => e.textContent.trim()); return w.length > 0 && w; })()`),
  60_000);
  assert.deepEqual(words, ['hello', 'cloud', 'words']);
  const sent = requests().filter((r) => r.path === '/v1/speech-to-text');
  assert.equal(sent.length, 1);
  assert.equal(sent[0].method, 'POST');
  assert.equal(sent[0].headers['xi-api-key'], NEW_KEY);
  assert.match(sent[0].body, /name="model_id"\r\n\r\nscribe_v2/);
  const saved = await waitFor('the words in the project file', () => {
    const doc = JSON.parse(readFileSync(path.join(projectsDir, 'cloud.json'), 'utf8')).transcript;
    return doc.projectTranscript?.words?.length === 3 && doc;
  }, 15_000);
  assert.deepEqual(
    saved.projectTranscript.words.map((w) => [w.id, w.text, w.sourceStart, w.sourceEnd]),
    [['c1:0', 'hello', 0.3, 0.8], ['c1:1', 'cloud', 1, 1.5], ['c1:2', 'words', 1.7, 2.3]],
  );

  // Neither key is in any file of the application's folders, its logs included.
  for (const [file, bytes] of contentsUnder(desktop.root)) {
    assert.equal(bytes.includes(NEW_KEY), false, `${file} holds the saved key`);
    assert.equal(bytes.includes(LEGACY_KEY), false, `${file} holds the moved key`);
  }
});

test('a locked keyring asks through the system prompt: dismissed, the panel says the key was not saved; unlocked, it is; a restarted keyring takes the next save', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await pressSteady(page, 'the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  const field = '[data-key-panel="scribe"] input';
  const status = () => page.evaluate(`document.querySelector('[data-key-panel="scribe"] [data-key-status]')?.textContent ?? null`);
  await waitFor('the saved key in the field', () => page.evaluate(`document.querySelector('${field}')?.value === ${JSON.stringify(NEW_KEY)}`));
  const typeKey = async (key) => {
    await press('the key field', field);
    await page.evaluate(`document.querySelector('${field}').select()`);
    await page.client.Input.insertText({ text: key });
    assert.equal(await status(), 'Not saved yet.');
  };
  // The keyring's own prompt, on this desktop's display, as the user sees it.
  const prompt = () => desktop.x('xdotool', ['search', '--onlyvisible', '--name', 'Unlock Login Keyring']).trim();
  const answerPrompt = async (keys) => {
    const id = await waitFor('the keyring unlock prompt', () => prompt() || false, 20_000).catch(async (error) => {
      throw new Error(`${error.message}; the panel says: ${await status()}`);
    });
    const steps = [['key', '--clearmodifiers', 'ctrl+a', 'BackSpace'], ...keys];
    await answerWindow(desktop, 'the unlock prompt', id, steps, () => prompt() === '', 8_000);
  };
  const saved = () =>
    waitFor('the saved and checked key', async () => (await status()) === 'Key saved and working.', 20_000).catch(async (error) => {
      throw new Error(`${error.message}; the panel says: ${await status()}`);
    });

  const lockedKey = 'sk_e2e_locked_61aa0c93';
  desktop.dbusCall('org.freedesktop.secrets', '/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']");
  await typeKey(lockedKey);
  await press('Save', '[data-key-panel="scribe"] button', 'Save');
  await answerPrompt([['key', 'Escape']]);
  assert.equal(
    await waitFor('the failed save', async () => (await status())?.startsWith('Couldn’t save the key') && status()),
    'Couldn’t save the key: Cannot create an item in a locked collection',
  );
  // Saved again, the prompt is answered with the keyring's password: the key is kept.
  await press('Save', '[data-key-panel="scribe"] button', 'Save');
  await answerPrompt([['type', '--delay', '10', KEYRING_PASSWORD], ['key', 'Return']]);
  await saved();
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: lockedKey });

  // The keyring daemon restarts (a crash, a new login): the next save reaches the new one.
  keyring.kill('SIGKILL');
  await waitFor('the Secret Service gone', () => !desktop.dbusCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets').includes('true'));
  keyring = await desktop.startKeyring(KEYRING_PASSWORD);
  const restartedKey = 'sk_e2e_restarted_f02d57';
  await typeKey(restartedKey);
  await press('Save', '[data-key-panel="scribe"] button', 'Save');
  await saved();
  assert.deepEqual(await invokeIn(page, 'read_service_key', { provider: 'scribe' }), { ok: true, value: restartedKey });
  await pressKey(page, 'Escape', 'Escape', 27);
});
