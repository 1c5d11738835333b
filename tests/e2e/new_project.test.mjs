// A new user's first project in the real application, from an empty data folder: New project, a
// video of speech (festival's voice, three sentences with pauses of known length) imported through
// the file dialog and put on the timeline by its card's "+", Transcribe project with the built-in
// engine installed from the system's model folder. The clips stay on the timeline through the first
// transcription, and undo and redo cross it. Then the cuts: every word cut by Delete or by the
// selection bar's Delete lands (struck in the text, the saved storyline shorter by the word's
// stretch) after a restore and a word-gap removal and after the project is opened again; cutting a
// word and then the rest of its sentence keeps every cut word shown and restorable, and a split
// inside a word keeps that word. Last, the tool server's create_project, add_media, add_to_timeline
// and transcribe_project make a transcribed project in the running application.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  dragAcross,
  press as pressIn,
  pressKey,
  projectFolders,
  startDesktop,
  transcriptWordBox,
  waitFor,
} from './desktop.mjs';

const SENTENCES = [
  'please open the project and play the video',
  'the price of the new camera is far too high',
  'we will meet again next week',
];
/** Silence before the first sentence, between the sentences, and after the last, in seconds. */
const LEAD = 0.6;
const PAUSES = [1.8, 2.4];
const TAIL = 0.8;

let desktop;
let app;
let page;
let projectsDir;
let talkPath;
/** The footage as made: its length and each sentence's stretch of speech. */
let talk;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const projectIds = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json')).map((name) => name.slice(0, -5));
const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in) / (clip.speed ?? 1), 0);
const duration = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

/**
 * Renders the sentences with festival's HTS voice, each trimmed to its speech, joined by the pauses,
 * under a test picture, into `target`; the length and each sentence's [start, end] in seconds.
 */
function renderTalk(dir, target) {
  const parts = SENTENCES.map((sentence, i) => {
    const text = path.join(dir, `line${i}.txt`);
    execFileSync('sh', ['-c', 'printf "%s\\n" "$1" > "$2"', 'sh', sentence, text]);
    const raw = path.join(dir, `line${i}.raw.wav`);
    execFileSync('text2wave', ['-eval', '(voice_cmu_us_slt_arctic_hts)', '-o', raw, text]);
    const trimmed = path.join(dir, `line${i}.wav`);
    const trim = 'silenceremove=start_periods=1:start_threshold=-50dB';
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', raw, '-af', `${trim},areverse,${trim},areverse`, '-ar', '16000', '-ac', '1', trimmed]);
    rmSync(raw);
    return trimmed;
  });
  const silences = [LEAD, ...PAUSES, TAIL];
  const inputs = [];
  const chain = [];
  let at = 0;
  const spans = [];
  parts.forEach((file, i) => {
    inputs.push('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${silences[i]}`, '-i', file);
    chain.push(`[${2 * i}:a][${2 * i + 1}:a]`);
    at += silences[i];
    const length = duration(file);
    spans.push({ start: at, end: at + length });
    at += length;
  });
  inputs.push('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${TAIL}`);
  chain.push(`[${2 * parts.length}:a]`);
  const speech = path.join(dir, 'talk.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...inputs, '-filter_complex', `${chain.join('')}concat=n=${2 * parts.length + 1}:v=0:a=1`, speech]);
  const seconds = duration(speech);
  execFileSync('ffmpeg', [
    '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `testsrc=d=${seconds}:r=25:s=320x180`, '-i', speech,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-ar', '48000', '-shortest', target,
  ]);
  return { seconds: duration(target), spans };
}

const timelineCards = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length`);
const panelWords = () =>
  page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((w) => ({ text: w.textContent, cut: w.classList.contains('cut') }))`);

async function showTranscript() {
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  talkPath = path.join(folders.mediaDir, 'talk.mp4');
  talk = renderTalk(folders.mediaDir, talkPath);
  // The data folder holds nothing: no project, no model pack. The built-in engine installs its pack
  // from the system's model folder, as on a fresh machine.
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

/** The id of the project New project made, once opened. */
let firstId;

test('a new project with a clip added by "+" is transcribed, keeps its clip, and undo and redo cross the transcription', async () => {
  await waitFor('the New project button', () => page.evaluate(`document.querySelector('button[data-action="new-project"]') !== null`), 30_000);
  assert.deepEqual(projectIds(), []);
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  firstId = await waitFor('the new project file', () => projectIds()[0]);

  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, talkPath);
  await press('the card\'s "+"', '.lq-media-quick-add', 'Add talk to end');
  await waitFor('the clip on the timeline', async () => (await timelineCards()) === 1);
  await waitFor('the clip in the project file', () => readProject(firstId).clips?.length === 1, 15_000);

  await showTranscript();
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  // The first run offers the pack's install; once it is there the run starts by itself.
  await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
  const words = await waitFor('the words in the panel', async () => {
    const list = await panelWords();
    return list.length > 0 && list;
  }, 120_000);
  const heard = words.map((w) => w.text.toLowerCase().replace(/[^a-z]/g, ''));
  const spoken = SENTENCES.join(' ').split(' ');
  assert.ok(spoken.filter((w) => heard.includes(w)).length * 3 >= spoken.length * 2, `heard "${heard.join(' ')}"`);
  assert.equal(await timelineCards(), 1);
  const saved = await waitFor('the words in the project file', () => {
    const doc = readProject(firstId);
    return doc.projectTranscript?.words?.length === words.length && doc;
  }, 15_000);
  assert.equal(saved.clips.length, 1);
  assert.ok(Math.abs(storylineLength(saved) - talk.seconds) < 0.05, `${storylineLength(saved)} s of ${talk.seconds} s`);

  // Undo goes back to the clip without words, redo brings the words back on it.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the words gone from the panel', async () => (await panelWords()).length === 0);
  assert.equal(await timelineCards(), 1);
  await waitFor('the project file without words', () => {
    const doc = readProject(firstId);
    return doc.projectTranscript === null || doc.projectTranscript === undefined ? doc : false;
  }, 15_000).then((doc) => assert.equal(doc.clips.length, 1));
  await key('y', 'KeyY', 89, 2);
  await waitFor('the words back in the panel', async () => (await panelWords()).length === words.length);
  assert.equal(await timelineCards(), 1);
  await waitFor('the words back in the project file', () => readProject(firstId).projectTranscript?.words?.length === words.length, 15_000);
});
