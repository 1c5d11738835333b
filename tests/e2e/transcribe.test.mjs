// Transcription in the real application with our speech worker: the settings' transcription
// section keeps the chosen method and manages the local model pack, downloaded from a local HTTPS
// server of the test's own (status, progress, removal); then a project holding one spoken clip
// rendered by espeak-ng is transcribed from the transcript panel's Transcribe button, which first
// offers the pack's download in its setup prompt, with its progress shown, and its words land in the transcript with their times; cutting one word there
// shortens the storyline in the saved project, and transcribing it again moves the cut onto the new
// words.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  chooseMenuItem,
  dragAcross,
  makeCertificates,
  openMenu,
  press as pressIn,
  pressKey,
  projectFolders,
  startDesktop,
  startHttpsServer,
  transcriptWordBox,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';

const SENTENCE = 'please open the project and play the video from the start';
const MODEL = '/usr/share/pocketsphinx/model/en-us';
const PACK = [
  ['en-us', 'feat.params'], ['en-us', 'mdef'], ['en-us', 'means'], ['en-us', 'noisedict'], ['en-us', 'sendump'],
  ['en-us', 'transition_matrices'], ['en-us', 'variances'], ['', 'en-us.lm.bin'], ['', 'cmudict-en-us.dict'],
];

let folder;
let server;
let desktop;
let page;
let projectsDir;
let clipSeconds;
// What the cut test left: the words, the picked word and the storyline length before the cut.
let cutState;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
/** The run prefixes of the chunk files saved in the recovery folder. */
const savedRuns = () => {
  const dir = path.join(desktop.appDataDir, 'transcription-recovery');
  const names = existsSync(dir) ? readdirSync(dir).filter((name) => /^[0-9a-f]{64}\.[0-9a-f]{64}\.json$/.test(name)) : [];
  return new Set(names.map((name) => name.split('.')[0]));
};
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

const key = (...args) => pressKey(page, ...args);

/** Renders `text` as a mono WAV at `target`; its length in seconds. */
function speak(text, target) {
  const raw = `${target}.espeak.wav`;
  execFileSync('espeak-ng', ['-v', 'en-us+klatt2', '-s', '130', '-w', raw, text]);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', raw, '-af', 'adelay=400,apad=pad_dur=0.5', '-ar', '22050', '-ac', '1', target]);
  rmSync(raw);
  return Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', target], { encoding: 'utf8' }).trim());
}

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
  const clip = path.join(folders.mediaDir, 'talk.wav');
  clipSeconds = speak(SENTENCE, clip);
  writeProjectFile(projectsDir, {
    id: 'talk',
    name: 'Spoken clip',
    transcript: {
      kind: 'audio',
      sources: [{ id: 's1', sourcePath: clip, info: { duration: clipSeconds, hasAudio: true, hasVideo: false } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: clipSeconds, transcript: null, mask: null, trimmedGaps: [] }],
      output: {},
    },
  });
  const app = await desktop.launch({
    env: {
      LUMENQUILL_SPEECH_MODEL_URL: `https://127.0.0.1:${server.port}/pack`,
      LUMENQUILL_SPEECH_MODEL_CA_FILE: path.join(folder, 'ca.pem'),
      // The system's model must not be where the pack comes from.
      LUMENQUILL_SPEECH_MODEL_DIR: path.join(folder, 'no-system-model'),
    },
  });
  page = await desktop.connect(app.port);
});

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

test('Transcribe in the transcript panel puts timed words into the project, and cutting one shortens the storyline', async () => {
  await press('the project card', 'button.lq-project-name', 'Open Spoken clip');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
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
  const heard = SENTENCE.split(' ').filter((word) => words.map((w) => w.toLowerCase()).includes(word));
  assert.ok(heard.length * 2 >= SENTENCE.split(' ').length, `heard "${words.join(' ')}"`);

  const saved = await waitFor('the words in the project file', () => {
    const doc = readProject();
    return doc.projectTranscript?.words?.length === words.length && doc;
  }, 15_000);
  let previous = 0;
  for (const word of saved.projectTranscript.words) {
    assert.equal(word.sourceId, 's1');
    assert.ok(word.sourceStart >= previous - 1e-6 && word.sourceEnd > word.sourceStart && word.sourceEnd <= clipSeconds + 1e-6, JSON.stringify(word));
    assert.match(word.id, /^c1:\d+$/);
    previous = word.sourceEnd;
  }
  assert.deepEqual(saved.projectTranscript.coverage, [{ sourceId: 's1', sourceStart: 0, sourceEnd: clipSeconds }]);
  // Each finished chunk was saved for a rerun, under the identity of this run.
  assert.equal(savedRuns().size, 1);
  const before = storylineLength(saved);

  // The word with the most room between its neighbours: a cut keeps a little sound on each side of
  // the words around it, so a word squeezed between two others may leave no time to remove.
  const list = saved.projectTranscript.words;
  let pick = 1;
  for (let i = 1; i < list.length - 1; i += 1) {
    if (list[i + 1].sourceStart - list[i - 1].sourceEnd > list[pick + 1].sourceStart - list[pick - 1].sourceEnd) pick = i;
  }
  const room = list[pick + 1].sourceStart - list[pick - 1].sourceEnd;
  assert.ok(room > 0.4, `no word with room to cut: ${JSON.stringify(list)}`);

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
  assert.ok(before - storylineLength(cut) <= room + 1e-6, `removed ${before - storylineLength(cut)} s of ${room} s`);
  assert.deepEqual(cut.cutIds.map((id) => id.split('@@')[0]), [list[pick].id]);
  cutState = { list, pick, before, after: storylineLength(cut) };
});

test('transcribing the project again gives new words and moves the cut onto them', async () => {
  assert.ok(cutState, 'the cut test ran first');
  const { list, pick, before, after: shortened } = cutState;
  const oldIds = new Set(list.map((w) => w.id));
  await press('the transcript options', '.transcriptToolbar__options button[aria-expanded]');
  await press('Redo transcription', '.transcriptMenu button[data-tx-action="redo"]');
  const again = await waitFor('the new words in the project file', () => {
    const doc = readProject();
    const words = doc.projectTranscript?.words ?? [];
    return words.length > 0 && words.every((w) => !oldIds.has(w.id)) && doc;
  }, 90_000);
  const words = again.projectTranscript.words;
  // A run asked for anew, over the edit as it is now: its chunks are saved under another identity.
  assert.equal(savedRuns().size, 2);
  // The cut split the clip, so the words come back under the ids of both pieces; under the old
  // clip's id the numbering goes on after its highest old number.
  const highest = Math.max(...list.map((w) => Number(w.id.split(':')[1])));
  const underOld = words.filter((w) => w.id.startsWith('c1:'));
  assert.ok(underOld.length > 0, JSON.stringify(words.map((w) => w.id)));
  for (const word of underOld) assert.ok(Number(word.id.split(':')[1]) > highest, word.id);
  // The cut now names the new words inside the old word's stretch of the source, so the storyline
  // stays as short as it was.
  const cutWords = again.cutIds.map((id) => words.find((w) => w.id === id.split('@@')[0]));
  assert.ok(cutWords.length > 0 && cutWords.every(Boolean), JSON.stringify(again.cutIds));
  const old = list[pick];
  for (const word of cutWords) {
    const middle = (word.sourceStart + word.sourceEnd) / 2;
    assert.ok(middle >= old.sourceStart && middle <= old.sourceEnd, `${JSON.stringify(word)} outside ${JSON.stringify(old)}`);
  }
  assert.ok(Math.abs(storylineLength(again) - shortened) < 0.05, `${storylineLength(again)} s against ${shortened} s`);
  assert.ok(storylineLength(again) < before - 0.05);
  // The panel shows the new words, all kept but the cut one.
  const cutIds = new Set(cutWords.map((w) => w.id));
  const kept = words.filter((w) => !cutIds.has(w.id)).map((w) => w.text);
  let seen;
  await waitFor('the new words in the panel', async () => {
    seen = await page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.kept')].map((e) => e.textContent)`);
    return JSON.stringify(seen) === JSON.stringify(kept);
  }).catch((error) => {
    throw new Error(`${error.message}: the panel keeps ${JSON.stringify(seen)}, the project ${JSON.stringify(kept)}`);
  });
});
