// The local speech engine end to end: on a fresh machine the real application installs the speech
// model pack from the system's recogniser model (no network), reports the engine "ready", starts
// its own speech worker for a session, and transcribes a spoken sentence rendered by espeak-ng
// into the application's cache folder, answering timed words through the page bridge.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop } from './desktop.mjs';

const APP_ID = 'com.harrowmint.lumenquill';
const SENTENCE = 'please open the project and play the video from the start';

let desktop;
let page;

/** Renders `text` as a 16 kHz mono WAV at `target`; its length in seconds. */
function speak(text, target) {
  const raw = `${target}.espeak.wav`;
  execFileSync('espeak-ng', ['-v', 'en-us+klatt2', '-s', '130', '-w', raw, text]);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', raw, '-af', 'adelay=300,apad=pad_dur=0.3', '-ar', '16000', '-ac', '1', target]);
  const seconds = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', target], { encoding: 'utf8' });
  return Number(seconds.trim());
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
  const seconds = speak(SENTENCE, audioPath);

  const sessionId = randomUUID();
  assert.equal(await ok('open_local_session', { sessionId }), sessionId);
  assert.deepEqual(await ok('load_local_model', { sessionId }), { device: 'cpu' });
  const words = await ok('transcribe_local_chunk', { chunk: { sessionId, audioPath, start: 0, end: seconds } });

  assert.ok(words.length > 0);
  let previousEnd = 0;
  for (const word of words) {
    assert.deepEqual(Object.keys(word).sort(), ['end', 'start', 'text']);
    assert.ok(word.start >= previousEnd && word.start < word.end && word.end <= seconds, JSON.stringify(word));
    previousEnd = word.end;
  }
  const expected = SENTENCE.split(' ');
  const heard = words.map((word) => word.text.toLowerCase());
  const recognised = expected.filter((word) => heard.includes(word));
  assert.ok(recognised.length * 2 >= expected.length, `heard "${heard.join(' ')}"`);

  // A span later in the file comes back relative to its own start.
  const tail = await ok('transcribe_local_chunk', { chunk: { sessionId, audioPath, start: 1, end: seconds } });
  for (const word of tail) assert.ok(word.end <= seconds - 1);

  // A WAV outside the cache folder is refused before the worker sees it.
  const outside = path.join(desktop.root, 'outside.wav');
  speak('hello', outside);
  const refused = await invokeIn(page, 'transcribe_local_chunk', { chunk: { sessionId, audioPath: outside, start: 0, end: 1 } });
  assert.deepEqual(refused, { ok: false, error: 'Local transcription expects a prepared WAV in the application cache' });

  assert.equal(await ok('close_local_session', { sessionId }), null);
  const closed = await invokeIn(page, 'load_local_model', { sessionId });
  assert.deepEqual(closed, { ok: false, error: 'worker protocol failed: unknown worker session' });
  // With no session open the pack can be removed again.
  assert.equal(await ok('remove_local_engine'), null);
  assert.equal((await ok('get_local_engine_status')).state, 'missing');
});
