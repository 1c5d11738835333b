// The local speech engine end to end: on a fresh machine the real application installs the speech
// model pack from the system's recogniser model (no network), reports the engine "ready", starts
// its own speech worker for a session, and transcribes phrases spoken by festival's HTS voice with
// pauses between them in the application's cache folder, answering each word at the time it was
// spoken through the page bridge.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, invokeIn, openMenu, press, startDesktop, waitFor } from './desktop.mjs';
import { alignWords, renderPhrases } from './speech_fixtures.mjs';

const APP_ID = 'com.harrowmint.lumenquill';
const PHRASES = ['please open the project', 'and play the video', 'from the start'];
// Before, between and after the phrases.
const SILENCES = [0.3, 1.0, 3.0, 0.4];

let desktop;
let page;

/** Each heard word (times `offset` seconds into the file) within 0.15 s of its true onset. */
function assertTrueTimes(words, truth, offset = 0) {
  const absolute = words.map((word) => ({ ...word, start: word.start + offset, end: word.end + offset }));
  for (const { heard, truth: spoken } of alignWords(absolute, truth.words)) {
    assert.ok(Math.abs(heard.start - spoken.start) <= 0.15, `${heard.text} at ${heard.start.toFixed(2)} s, spoken at ${spoken.start.toFixed(2)} s`);
  }
}

async function ok(command, args) {
  const answer = await invokeIn(page, command, args);
  assert.ok(answer.ok, `${command} failed: ${answer.error}`);
  return answer.value;
}

before(async () => {
  desktop = await startDesktop();
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a fresh machine installs the pack without a network and reports the engine ready', async () => {
  const missing = await ok('get_local_engine_status');
  assert.equal(missing.state, 'missing');
  assert.equal(missing.detail, null);
  assert.equal('resumableBytes' in missing, false);

  assert.equal(await ok('install_local_engine'), null);
  const ready = await ok('get_local_engine_status');
  assert.equal(ready.state, 'ready');
  assert.equal(ready.version, missing.version);
  assert.equal(ready.installedBytes, missing.downloadBytes);
  assert.equal('detailCode' in ready, false);
  const engine = path.join(desktop.dataHome, APP_ID, 'local-transcription');
  const packs = readdirSync(path.join(engine, 'packs'));
  assert.equal(packs.length, 1);
  assert.ok(packs[0].startsWith(`${ready.version}-`));
  assert.ok(existsSync(path.join(engine, 'active.json')));
});

test('a session of our worker transcribes a spoken sentence into timed words', async () => {
  const work = path.join(desktop.cacheHome, APP_ID, 'work');
  mkdirSync(work, { recursive: true });
  const audioPath = path.join(work, 'sentence.wav');
  const truth = renderPhrases(PHRASES, SILENCES, audioPath);
  const seconds = truth.duration;

  const sessionId = randomUUID();
  assert.equal(await ok('open_local_session', { sessionId }), sessionId);
  assert.deepEqual(await ok('load_local_model', { sessionId }), { device: 'cpu' });
  const words = await ok('transcribe_local_chunk', { chunk: { sessionId, audioPath, start: 0, end: seconds } });

  let previousEnd = 0;
  for (const word of words) {
    assert.deepEqual(Object.keys(word).sort(), ['end', 'start', 'text']);
    assert.ok(word.start >= previousEnd && word.start < word.end && word.end <= seconds, JSON.stringify(word));
    previousEnd = word.end;
  }
  const matched = alignWords(words, truth.words);
  assert.ok(matched.length >= truth.words.length - 1, `heard "${words.map((w) => w.text).join(' ')}"`);
  assertTrueTimes(words, truth);

  // A span from the pause after the first phrase comes back relative to its own start, at the
  // same true times.
  const from = (truth.phrases[0].end + truth.phrases[1].onset) / 2;
  const tail = await ok('transcribe_local_chunk', { chunk: { sessionId, audioPath, start: from, end: seconds } });
  for (const word of tail) assert.ok(word.end <= seconds - from);
  const later = truth.words.filter((word) => word.phrase > 0);
  assert.ok(alignWords(tail.map((w) => ({ ...w, start: w.start + from })), later).length >= later.length - 1, JSON.stringify(tail));
  assertTrueTimes(tail, truth, from);

  // A WAV outside the cache folder is refused before the worker sees it.
  const outside = path.join(desktop.root, 'outside.wav');
  renderPhrases(['hello'], [0.2, 0.2], outside);
  const refused = await invokeIn(page, 'transcribe_local_chunk', { chunk: { sessionId, audioPath: outside, start: 0, end: 1 } });
  assert.deepEqual(refused, { ok: false, error: 'Local transcription expects a prepared WAV in the application cache' });

  assert.equal(await ok('close_local_session', { sessionId }), null);
  const closed = await invokeIn(page, 'load_local_model', { sessionId });
  assert.deepEqual(closed, { ok: false, error: 'worker protocol failed: unknown worker session' });
  // With no session open the pack can be removed again.
  assert.equal(await ok('remove_local_engine'), null);
  assert.equal((await ok('get_local_engine_status')).state, 'missing');
});

test('a pack file damaged at its own size fails the load with the sentence to repair, and Repair in the settings mends it', async () => {
  assert.equal(await ok('install_local_engine'), null);
  const engine = path.join(desktop.dataHome, APP_ID, 'local-transcription');
  const { directory } = JSON.parse(readFileSync(path.join(engine, 'active.json'), 'utf8'));
  // The acoustic model's definition with its start overwritten, written beside it and renamed
  // over it: the copy of this test's own data folder is damaged, never the system's files.
  const mdef = path.join(engine, 'packs', directory, 'models', 'pocketsphinx', 'mdef');
  const bytes = readFileSync(mdef);
  bytes.fill(0x7f, 0, 4096);
  writeFileSync(`${mdef}.damaged`, bytes);
  renameSync(`${mdef}.damaged`, mdef);
  // The sizes are right, so the status cannot tell yet.
  assert.equal((await ok('get_local_engine_status')).state, 'ready');

  const sessionId = randomUUID();
  assert.equal(await ok('open_local_session', { sessionId }), sessionId);
  const load = await invokeIn(page, 'load_local_model', { sessionId });
  assert.deepEqual(load, { ok: false, error: 'Local transcription files are missing or damaged. Repair the download in settings.' });
  assert.equal(await ok('close_local_session', { sessionId }), null);
  const damaged = await ok('get_local_engine_status');
  assert.deepEqual([damaged.state, damaged.detailCode], ['failed', 'modelFilesDamaged']);

  // The user opens the settings: the transcription section says so and offers Repair.
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await press(page, 'the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  const panel = '.lq-settings-section[data-section="transcription"]:not([hidden]) .lq-local-engine';
  const offered = await waitFor('the Repair offer', () =>
    page.evaluate(`(() => {
      const panel = document.querySelector(${JSON.stringify(panel)});
      if (panel?.dataset.localState !== 'failed') return false;
      return [panel.querySelector('[data-local-detail]')?.textContent, panel.querySelector('button[data-local-action="install"]')?.textContent];
    })()`),
  );
  assert.deepEqual(offered, ['Local transcription files are missing or damaged. Repair the download in settings.', 'Repair download']);
  await press(page, 'Repair download', `${panel} button[data-local-action="install"]`);
  await waitFor('the pack ready again', () => page.evaluate(`document.querySelector(${JSON.stringify(panel)})?.dataset.localState === 'ready'`), 60_000);

  const again = randomUUID();
  assert.equal(await ok('open_local_session', { sessionId: again }), again);
  assert.deepEqual(await ok('load_local_model', { sessionId: again }), { device: 'cpu' });
  assert.equal(await ok('close_local_session', { sessionId: again }), null);
  const repaired = JSON.parse(readFileSync(path.join(engine, 'active.json'), 'utf8'));
  assert.notEqual(repaired.directory, directory);
});
