// Transcription in the real application with our speech worker: the settings' transcription
// section keeps the chosen method and manages the local model pack, downloaded from a local HTTPS
// server of the test's own (status, progress, removal); then a project of two clips of one source,
// phrases spoken by festival's HTS voice with pauses whose every word's time is known, is
// transcribed from the transcript panel's Transcribe button, which first offers the pack's download
// in its setup prompt, with its progress shown; its words land in the transcript at the source times
// at which they were spoken, across the clips' join and the chunks' join; cutting one word there
// removes exactly that word's stretch from the storyline, and transcribing it again replaces the
// words around it at their spoken times and keeps that cut and the cut of a word inside a phrase.
// A project saved by an older version, transcribed the moment it opens and cut short by the
// application's sudden end, takes up the parts it had finished after a restart. A method chosen
// just before the application ends abruptly is still the chosen one when it starts again.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  chooseMenuItem,
  dragAcross,
  makeCertificates,
  openMenu,
  openProjectCard,
  press as pressIn,
  pressKey,
  projectFolders,
  showTranscriptView,
  sleep,
  startDesktop,
  startHttpsServer,
  transcriptWordBox,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { alignWords, renderPhrases, savedTranscriptionParts } from './speech_fixtures.mjs';

// The clip's phrases and the silences before, between and after them. The edit leaves out the
// fifth phrase, so the kept sound joins two stretches of the source; it is long enough for two
// chunks of the built-in engine.
const PHRASES = [
  'please open the project',
  'video',
  'the weather was cold and windy',
  'camera',
  'she put the letter on the kitchen table',
  'music',
  'save a copy of the file',
];
const SILENCES = [0.5, 3.0, 0.6, 1.0, 0.8, 3.0, 1.2, 0.5];
const SKIPPED = 4;
const MODEL = '/usr/share/pocketsphinx/model/en-us';
const PACK = [
  ['en-us', 'feat.params'], ['en-us', 'mdef'], ['en-us', 'means'], ['en-us', 'noisedict'], ['en-us', 'sendump'],
  ['en-us', 'transition_matrices'], ['en-us', 'variances'], ['', 'en-us.lm.bin'], ['', 'cmudict-en-us.dict'],
];

let folder;
let server;
let desktop;
let app;
let page;
let projectsDir;
let clipSeconds;
// The spoken truth of the clip and the two stretches of it that the edit keeps.
let truth;
let kept;
// What the cut test left: the words, the picked word and the storyline length before the cut.
let cutState;
// The speech of the project that an older version saved.
let older;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const readProject = (id = 'talk') => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
const savedChunks = () => savedTranscriptionParts(desktop);
/** The run prefixes of the chunk files saved in the recovery folder. */
const savedRuns = () => new Set([...savedChunks().keys()].map((name) => name.split('.')[0]));
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

const key = (...args) => pressKey(page, ...args);

/** The source ranges [in, out] of the project's storyline. */
const storylineRanges = (doc) => doc.clips.map((clip) => [clip.in, clip.out]);
/** How much of [start, end] the ranges cover. */
const covered = (ranges, start, end) => ranges.reduce((sum, [a, b]) => sum + Math.max(0, Math.min(b, end) - Math.max(a, start)), 0);

const localPanel = () =>
  page.evaluate(`(() => {
    const panel = document.querySelector('.lq-settings-section[data-section="transcription"]:not([hidden]) .lq-local-engine');
    if (!panel) return null;
    return {
      state: panel.dataset.localState,
      buttons: [...panel.querySelectorAll('button')].map((b) => [b.dataset.localAction, b.textContent, b.disabled]),
      progress: panel.querySelector('[data-local-progress] p')?.textContent ?? null,
      error: panel.querySelector('[role="alert"]')?.textContent ?? null,
    };
  })()`);

const checkedMethod = () => page.evaluate(`document.querySelector('input[name="lq-transcription-method"]:checked')?.value ?? null`);

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'lq-e2e-transcribe-'));
  const www = path.join(folder, 'www', 'pack');
  mkdirSync(www, { recursive: true });
  for (const [sub, name] of PACK) copyFileSync(path.join(MODEL, sub, name), path.join(www, name));
  // The language model comes slowly, so that the download is seen while it runs.
  writeFileSync(path.join(folder, 'routes.json'), JSON.stringify({ '/pack/en-us.lm.bin': [{ file: 'pack/en-us.lm.bin', delayMs: 4000 }] }));
  makeCertificates(folder);
  server = await startHttpsServer(folder);

  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  const sound = path.join(folders.mediaDir, 'talk.wav');
  // Not at the recogniser's rate: the run prepares the sound itself.
  truth = renderPhrases(PHRASES, SILENCES, sound, { rate: 22050 });
  clipSeconds = truth.duration;
  // With a picture at 25 frames a second, as a filmed talk: a cut's edges are then kept to whole
  // frames, which no word's time is.
  const clip = path.join(folders.mediaDir, 'talk.mkv');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=gray:s=320x180:r=25:d=${clipSeconds}`,
    '-i', sound, '-map', '0:v', '-map', '1:a', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'pcm_s16le', clip]);
  const pause = (i) => (truth.phrases[i].end + truth.phrases[i + 1].onset) / 2;
  kept = [[0, pause(SKIPPED - 1)], [pause(SKIPPED), clipSeconds]];
  writeProjectFile(projectsDir, {
    id: 'talk',
    name: 'Spoken clip',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: clip, info: { duration: clipSeconds, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 25 } }],
      clips: kept.map(([start, end], i) => ({ id: `c${i + 1}`, sourceId: 's1', in: start, out: end, transcript: null, mask: null, trimmedGaps: [] })),
      output: {},
    },
  });
  // As an older version saved it: no version stamp, size or stream of its file. Long enough for
  // several parts of the built-in engine.
  const sentences = [...PHRASES, ...PHRASES, ...PHRASES];
  const oldSound = path.join(folders.mediaDir, 'older.wav');
  older = renderPhrases(sentences, [0.5, ...sentences.slice(1).map(() => 2.5), 0.5], oldSound, { rate: 22050 });
  writeProjectFile(projectsDir, {
    id: 'older',
    name: 'Older talk',
    transcript: {
      kind: 'audio',
      sources: [{ id: 's1', sourcePath: oldSound, info: { duration: older.duration, hasAudio: true, hasVideo: false } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: older.duration, transcript: null, mask: null, trimmedGaps: [] }],
      output: {},
    },
  });
  await launchApp();
});

async function launchApp() {
  app = await desktop.launch({
    env: {
      LUMENQUILL_SPEECH_MODEL_URL: `https://127.0.0.1:${server.port}/pack`,
      LUMENQUILL_SPEECH_MODEL_CA_FILE: path.join(folder, 'ca.pem'),
      // The system's model must not be where the pack comes from.
      LUMENQUILL_SPEECH_MODEL_DIR: path.join(folder, 'no-system-model'),
    },
  });
  page = await desktop.connect(app.port);
}

const runStatus = () => page.evaluate(`document.querySelector('[data-tx-status]')?.textContent ?? null`);

after(async () => {
  await desktop?.stop();
  server?.child.kill('SIGKILL');
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('the transcription section keeps the chosen method and downloads, shows and removes the local pack', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await press('the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  assert.equal(await waitFor('the method list', checkedMethod), 'local');

  const missing = await waitFor('the pack missing', async () => {
    const panel = await localPanel();
    return panel?.state === 'missing' && panel;
  });
  assert.equal(missing.buttons.length, 1);
  assert.match(missing.buttons[0][1], /^Install \(\d+(\.\d)? MB\)$/);

  // Choosing an online method is kept in the page's storage and hides the local panel.
  await press('the ElevenLabs row', '.lq-method[data-method="scribe"] input');
  await waitFor('scribe chosen', async () => (await checkedMethod()) === 'scribe' && (await localPanel()) === null);
  assert.equal(await page.evaluate(`localStorage.getItem('ve_transcription_provider')`), 'scribe');
  await press('the built-in row', '.lq-method[data-method="local"] input');
  await waitFor('local chosen again', async () => (await checkedMethod()) === 'local');
  assert.equal(await page.evaluate(`localStorage.getItem('ve_transcription_provider')`), 'local');

  await press('Install', '.lq-local-engine button[data-local-action="install"]');
  const downloading = await waitFor('the download in progress', async () => {
    const panel = await localPanel();
    return (panel?.state === 'downloading' || panel?.state === 'installing') && panel.progress && panel;
  });
  assert.ok(downloading.buttons.some(([action]) => action === 'cancel'), JSON.stringify(downloading));
  const ready = await waitFor('the pack ready', async () => {
    const panel = await localPanel();
    return panel?.state === 'ready' && panel;
  }, 60_000);
  assert.deepEqual(ready.buttons.map(([action]) => action), ['repair', 'remove']);

  await press('Remove download', '.lq-local-engine button[data-local-action="remove"]');
  await waitFor('the pack removed', async () => (await localPanel())?.state === 'missing');
  assert.equal(existsSync(path.join(desktop.dataHome, 'com.harrowmint.lumenquill', 'local-transcription', 'active.json')), false);

  // The editor's run installs it again through its setup prompt, without the slow answer this time.
  writeFileSync(path.join(folder, 'routes.json'), '{}');
  await key('Escape', 'Escape', 27);
  await waitFor('the closed settings', () => page.evaluate(`document.querySelector('.lq-settings') === null`));
});

test('Transcribe in the transcript panel puts the words into the project at their spoken times, and cutting one removes its stretch and none of its neighbours', async () => {
  await press('the project card', 'button.lq-project-name', 'Open Spoken clip');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await showTranscriptView(page);
  const hint = await waitFor('the method hint', () => page.evaluate(`document.querySelector('[data-tx-hint]')?.textContent ?? null`));
  assert.equal(hint, 'Free transcription · setup required');

  // Without the pack, Transcribe offers its download; once installed the run starts by itself.
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  const offer = await waitFor('the setup prompt', () =>
    page.evaluate(`document.querySelector('.lq-local-setup [data-setup-action="install"]')?.textContent ?? null`),
  );
  assert.equal(offer, 'Install and transcribe');
  await press('Install and transcribe', '.lq-local-setup [data-setup-action="install"]');
  const progress = await waitFor('the progress', () =>
    page.evaluate(`document.querySelector('[data-empty-state="transcribing"] [data-tx-status], .editorTxSnackbar--progress [data-tx-status]')?.textContent ?? null`),
  90_000, 20);
  assert.equal(await page.evaluate(`document.querySelector('.lq-local-setup') === null`), true);
  assert.ok(progress.length > 0);

  const words = await waitFor('the words in the panel', () =>
    page.evaluate(`(() => { const w = [...document.querySelectorAll('.docEditor .docWord')].map((e) => e.textContent); return w.length > 0 && w; })()`),
  90_000);
  const spoken = truth.words.filter((word) => word.phrase !== SKIPPED);
  assert.ok(alignWords(words.map((text) => ({ text })), spoken).length >= spoken.length * 0.8, `heard "${words.join(' ')}"`);

  const saved = await waitFor('the words in the project file', () => {
    const doc = readProject();
    return doc.projectTranscript?.words?.length === words.length && doc;
  }, 15_000);
  let previous = 0;
  for (const word of saved.projectTranscript.words) {
    assert.equal(word.sourceId, 's1');
    assert.ok(word.sourceStart >= previous - 1e-6 && word.sourceEnd > word.sourceStart && word.sourceEnd <= clipSeconds + 1e-6, JSON.stringify(word));
    assert.ok(kept.some(([a, b]) => word.sourceStart >= a - 1e-6 && word.sourceEnd <= b + 1e-6), `${JSON.stringify(word)} outside the clips`);
    assert.match(word.id, /^c[12]:\d+$/);
    previous = word.sourceEnd;
  }
  // Every word at the source time at which it was spoken, on both sides of the clips' join.
  const list = saved.projectTranscript.words.map((word) => ({ ...word, text: word.text, start: word.sourceStart, end: word.sourceEnd }));
  const matched = alignWords(list, spoken);
  for (const { heard, truth: said } of matched) {
    assert.ok(Math.abs(heard.start - said.start) <= 0.15, `"${heard.text}" stored at ${heard.start.toFixed(2)} s, spoken at ${said.start.toFixed(2)} s`);
  }
  assert.ok(matched.some(({ truth: said }) => said.start > kept[1][0]), 'no word after the join was recognised');
  assert.deepEqual(saved.projectTranscript.coverage, kept.map(([sourceStart, sourceEnd]) => ({ sourceId: 's1', sourceStart, sourceEnd })));
  // Each finished chunk was saved for a rerun, under the identity of this run.
  assert.equal(savedRuns().size, 1);
  const before = storylineLength(saved);

  // A word spoken on its own, recognised: cutting it must take its sound and none of its
  // neighbours'.
  const single = matched.find(({ truth: said }) => truth.phrases[said.phrase].words.length === 1);
  assert.ok(single, `no single spoken word was recognised: ${JSON.stringify(list.map((w) => w.text))}`);
  const pick = list.indexOf(single.heard);

  // A drag across that word selects it; Delete cuts it.
  const box = await waitFor('the word to cut', () => transcriptWordBox(page, pick));
  const start = { x: box.left + 1, y: box.y };
  const end = { x: box.right - 1, y: box.y };
  await dragAcross(page, start, end, 6);
  await waitFor('the selected word', () => page.evaluate(`document.querySelectorAll('.docEditor .docSelection .docWord').length === 1`));
  await key('Delete', 'Delete', 46);
  const cut = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return storylineLength(doc) < before - 0.05 && doc;
  }, 15_000);
  assert.deepEqual(cut.cutIds.map((id) => id.split('@@')[0]), [saved.projectTranscript.words[pick].id]);
  const ranges = storylineRanges(cut);
  const said = single.truth;
  assert.ok(covered(ranges, said.start, said.end) <= 0.2 * (said.end - said.start), `${said.text} ${said.start}-${said.end} still in ${JSON.stringify(ranges)}`);
  for (const other of spoken) {
    if (other === said) continue;
    const length = other.end - other.start;
    assert.ok(covered(ranges, other.start, other.end) >= length - 0.02, `${other.text} ${other.start}-${other.end} lost sound: ${JSON.stringify(ranges)}`);
  }
  // No more was taken than the pauses around the word.
  const around = spoken.filter((w) => w !== said);
  const previousEnd = Math.max(...around.filter((w) => w.end <= said.start).map((w) => w.end), 0);
  const nextStart = Math.min(...around.filter((w) => w.start >= said.end).map((w) => w.start), clipSeconds);
  assert.ok(before - storylineLength(cut) <= nextStart - previousEnd + 1e-6, `removed ${before - storylineLength(cut)} s`);
  cutState = { list, pick, shortened: storylineLength(cut) };
});

test('transcribing the project again gives new words around the cut words, which keep their cuts, also one a kept clip reaches a hair into', async () => {
  assert.ok(cutState, 'the cut test ran first');
  const { list, pick } = cutState;
  // The word spoken alone went with the pauses around it, so its stretch is no longer part of the
  // edit: the run over the edit as it is now replaces every other word and leaves that one cut.
  const alone = list[pick];
  const oldIds = new Set(list.map((w) => w.id));
  // A word inside a phrase, cut too: the kept clips on both sides end on frames, a hair into its
  // stretch, and that hair is heard again. The word must keep its cut all the same.
  const innerAt = list.findIndex((w, i) => i !== pick && i > 0 && i + 1 < list.length && Math.abs(i - pick) > 1 &&
    w.sourceStart - list[i - 1].sourceEnd < 0.05 && list[i + 1].sourceStart - w.sourceEnd < 0.05);
  assert.ok(innerAt >= 0, `no word inside a phrase was recognised: ${JSON.stringify(list.map((w) => [w.text, w.sourceStart, w.sourceEnd]))}`);
  const inner = list[innerAt];
  const shownAt = await page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((e) => e.textContent)`);
  const box = await waitFor('the word inside a phrase', () => transcriptWordBox(page, innerAt - (innerAt > pick ? 1 : 0)));
  await dragAcross(page, { x: box.left + 1, y: box.y }, { x: box.right - 1, y: box.y }, 6);
  await waitFor('the word inside a phrase selected', () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((e) => e.textContent).join(' ') === ${JSON.stringify(inner.text)}`))
    .catch((error) => assert.fail(`${error.message}; the panel shows ${JSON.stringify(shownAt)}`));
  await key('Delete', 'Delete', 46);
  const twoCuts = await waitFor('the second cut in the project file', () => {
    const doc = readProject();
    return doc.cutIds.length === 2 && doc;
  }, 15_000);
  const shortened = storylineLength(twoCuts);
  await press('the transcript options', '.transcriptToolbar__options button[aria-expanded]');
  await press('Redo transcription', '.transcriptMenu button[data-tx-action="redo"]');
  const again = await waitFor('the new words in the project file', () => {
    const doc = readProject();
    const words = doc.projectTranscript?.words ?? [];
    return words.length > 2 && words.every((w) => w.id === alone.id || w.id === inner.id || !oldIds.has(w.id)) && doc;
  }, 90_000);
  const words = again.projectTranscript.words;
  // A run asked for anew, over the edit as it is now: its chunks are saved under another identity.
  assert.equal(savedRuns().size, 2);
  // The cut split the clip, so the words come back under the ids of both pieces; under the old
  // clip's id the numbering goes on after its highest old number.
  const clipOf = alone.id.split(':')[0];
  const highest = Math.max(...list.filter((w) => w.id.startsWith(`${clipOf}:`)).map((w) => Number(w.id.split(':')[1])));
  const underOld = words.filter((w) => w.id.startsWith(`${clipOf}:`) && !oldIds.has(w.id));
  assert.ok(underOld.length > 0, JSON.stringify(words.map((w) => w.id)));
  for (const word of underOld) assert.ok(Number(word.id.split(':')[1]) > highest, word.id);
  // Both cut words are still in the transcript, still cut.
  assert.deepEqual(again.cutIds.map((id) => id.split('@@')[0]).sort(), [alone.id, inner.id].sort());
  for (const word of [alone, inner]) assert.ok(words.some((w) => w.id === word.id), `"${word.text}" (${word.id}) left the transcript`);
  assert.ok(Math.abs(storylineLength(again) - shortened) < 0.05, `${storylineLength(again)} s against ${shortened} s`);
  // The new words are at their spoken times too.
  const spoken = truth.words.filter((word) => word.phrase !== SKIPPED);
  const fresh = words.filter((w) => !oldIds.has(w.id)).map((w) => ({ ...w, start: w.sourceStart, end: w.sourceEnd }));
  for (const { heard, truth: said } of alignWords(fresh, spoken)) {
    assert.ok(Math.abs(heard.start - said.start) <= 0.15, `"${heard.text}" stored at ${heard.start.toFixed(2)} s, spoken at ${said.start.toFixed(2)} s`);
  }
  // The panel shows the new words, all kept.
  const keptWords = fresh.map((w) => w.text);
  let seen;
  await waitFor('the new words in the panel', async () => {
    seen = await page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.kept')].map((e) => e.textContent)`);
    return JSON.stringify(seen) === JSON.stringify(keptWords);
  }).catch((error) => {
    throw new Error(`${error.message}: the panel keeps ${JSON.stringify(seen)}, the project ${JSON.stringify(keptWords)}`);
  });
});

test('an older project transcribed the moment it opens and cut short by a sudden end reuses its finished parts after a restart', async () => {
  // The application just started, as when a user opens an older project first thing.
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;
  await launchApp();
  await openProjectCard(page, 'Older talk');
  await showTranscriptView(page);
  const earlier = savedChunks();
  // Pressed while the facts of the project's file are still being read again.
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  const finished = await waitFor('a finished part saved', () => {
    const fresh = new Map([...savedChunks()].filter(([name]) => !earlier.has(name)));
    return fresh.size >= 1 && fresh;
  }, 90_000, 20);
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;
  assert.equal(readProject('older').projectTranscript, undefined);
  const [prefix] = new Set([...finished.keys()].map((name) => name.split('.')[0]));

  await launchApp();
  await openProjectCard(page, 'Older talk');
  await showTranscriptView(page);
  // A user who presses Transcribe a moment after the project has opened.
  await sleep(3000);
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  await waitFor('the run to start', async () => (await runStatus()) !== null, 15_000);
  await waitFor('the run to end', async () => (await runStatus()) === null, 120_000, 100);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject('older');
    return d.projectTranscript?.words.length > 0 && d;
  }, 15_000);

  // Every part of the second run is saved under the first run's identity, and the parts the first
  // run had finished were taken up, not transcribed and written again.
  const now = savedChunks();
  const runParts = [...now.keys()].filter((name) => !earlier.has(name));
  assert.ok(runParts.length > finished.size, JSON.stringify(runParts));
  assert.deepEqual([...new Set(runParts.map((name) => name.split('.')[0]))], [prefix]);
  for (const [name, mtime] of finished) assert.equal(now.get(name), mtime, `${name} was written again`);
  // The words of both runs stand at their spoken times.
  const heard = doc.projectTranscript.words.map((w) => ({ text: w.text, start: w.sourceStart, end: w.sourceEnd }));
  const matched = alignWords(heard, older.words);
  assert.ok(matched.length >= older.words.length * 0.8, `heard "${heard.map((w) => w.text).join(' ')}"`);
  for (const { heard: word, truth: said } of matched) {
    assert.ok(Math.abs(word.start - said.start) <= 0.15, `"${word.text}" stored at ${word.start.toFixed(2)} s, spoken at ${said.start.toFixed(2)} s`);
  }
});

test('a method chosen in the settings just before the application ends abruptly is still chosen after a restart', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await press('the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  assert.equal(await waitFor('the method list', checkedMethod), 'local');
  // A service key an older version left in browser storage, which the pages move to the keyring.
  await page.evaluate(`localStorage.setItem('ve_scribe_key', 'sk-left-by-an-older-version'), true`);
  await press('the ElevenLabs row', '.lq-method[data-method="scribe"] input');
  await waitFor('scribe chosen', async () => (await checkedMethod()) === 'scribe');
  // The core's copy holds the choice at once, and never a secret.
  const copy = () => readFileSync(path.join(desktop.appDataDir, 'page-storage.json'), 'utf8');
  const origins = (text) => Object.values(JSON.parse(text)).filter((texts) => typeof texts === 'object' && texts !== null);
  await waitFor('the choice in the core\'s copy', () => origins(copy()).some((texts) => texts.ve_transcription_provider === 'scribe') || undefined);
  assert.ok(!copy().includes('ve_scribe_key') && !copy().includes('sk-left-by'), copy());
  // Ended at once, as by a crash: well before the page engine writes its storage to disk.
  process.kill(app.child.pid, 'SIGKILL');
  await app.exited;

  await launchApp();
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'settings');
  await press('the Transcription section', '.lq-settings-sidebar button[data-section="transcription"]');
  assert.equal(await waitFor('the method list', checkedMethod), 'scribe');
  assert.equal(await page.evaluate(`localStorage.getItem('ve_transcription_provider')`), 'scribe');
});
