// Long takes in the real application with the built-in speech engine: a quarter of an hour of
// festival speech at 44.1 kHz, with pauses from a fifth of a second to eight seconds and a long
// stretch of talk without a pause where the parts have to be cut inside the speech, and footage at
// 48 kHz whose sound starts a second and a half after its picture. Every word the engine hears is
// stored at the time it was spoken, to the take's last minute; words cut late in the take are gone
// from the export and their neighbours are heard in it.
//
// The speech is rendered once and played over and over (copied sample for sample), so its onsets
// are known by construction in every copy while the footage is made in seconds.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, invokeIn, newProjectWithMedia, press, projectFolders, showTranscriptView, startDesktop, waitFor } from './desktop.mjs';
import { alignWords, renderPhrases } from './speech_fixtures.mjs';

const SENTENCES = [
  'please open the project',
  'the weather was cold and windy',
  'she put the letter on the kitchen table',
  'save a copy of the file',
  'music and video',
  'call me tomorrow morning',
  'the red car is parked outside',
];
// Talk with pauses too short to cut in, then pauses of every length up to eight seconds.
const TALK = [...SENTENCES, ...SENTENCES, ...SENTENCES, ...SENTENCES];
const PAUSES = [...SENTENCES.slice(1).map(() => 0.2), ...SENTENCES.map(() => 0.25), 0.6, 8, 1.5, 3, 0.4, 5, 0.3, 2, 6, 0.8, 4, 0.5, 7, 1];
const COPIES = 10;
// Seconds of picture before the footage's sound starts.
const LATE_SOUND = 1.5;
// How near a stored word's start must be to where it was spoken, as in the other speech suites.
const NEAR = 0.15;

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let block;
let take;
let late;

/** The words of `block`'s speech in each of `copies` copies laid end to end, `shift` seconds in. */
const copiedWords = (copies, shift = 0) =>
  Array.from({ length: copies }, (_, k) => block.words.map((word) => ({ ...word, start: word.start + shift + k * block.duration, end: word.end + shift + k * block.duration, copy: k }))).flat();

const readProject = (file) => JSON.parse(readFileSync(file, 'utf8')).transcript;
const runStatus = () => page.evaluate(`document.querySelector('[data-tx-status]')?.textContent ?? null`);
const runError = () => page.evaluate(`document.querySelector('[data-tx-error]')?.textContent ?? null`);

async function settledRun(timeoutMs) {
  await waitFor('the run to start', async () => (await runStatus()) !== null || (await runError()) !== null, 15_000).catch(() => {});
  await waitFor('the run to end', async () => (await runStatus()) === null, timeoutMs, 200);
  return { error: await runError() };
}

/** The stored words of the clip `clipId`, each matched to the spoken word it stands for. */
function matchedWords(doc, clipId, spoken) {
  const words = doc.projectTranscript.words.filter((w) => w.id.startsWith(`${clipId}:`)).map((w) => ({ ...w, start: w.sourceStart, end: w.sourceEnd }));
  return { words, matched: alignWords(words, spoken) };
}

/** Fails with every word stored away from where it was spoken, naming the copy it belongs to. */
function assertWhereSpoken(matched, what) {
  const far = matched.filter(({ heard, truth }) => Math.abs(heard.start - truth.start) > NEAR);
  assert.deepEqual(
    far.slice(0, 12).map(({ heard, truth }) => `"${heard.text}" stored at ${heard.start.toFixed(3)} s, spoken at ${truth.start.toFixed(3)} s`),
    [],
    `${what}: ${far.length} of ${matched.length} words away from where they were spoken`,
  );
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  const media = (name) => path.join(mediaDir, name);
  block = renderPhrases(TALK, [0.5, ...PAUSES, 0.5], media('block44.wav'), { rate: 44100 });
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-stream_loop', String(COPIES - 1), '-i', media('block44.wav'), '-c', 'copy', media('take.wav')]);
  take = { file: media('take.wav'), duration: block.duration * COPIES, words: copiedWords(COPIES) };
  // The same speech at 48 kHz, coded as footage is, under a picture that starts before it.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', media('block44.wav'), '-ar', '48000', '-c:a', 'pcm_s16le', media('block48.wav')]);
  const pictureSec = Math.ceil(block.duration + LATE_SOUND + 1);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=10:d=${pictureSec}`, '-itsoffset', String(LATE_SOUND), '-i', media('block48.wav'),
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-ar', '48000', media('late.mp4'),
  ]);
  late = { file: media('late.mp4'), words: copiedWords(1, LATE_SOUND) };
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a quarter of an hour at 44.1 kHz: every word the engine hears is stored where it was spoken, to the last minute', async () => {
  assert.ok(take.duration > 14 * 60, `${take.duration} s`);
  const { projectFile } = await newProjectWithMedia({ desktop, app, page }, projectsDir, take.file);
  assert.deepEqual(await invokeIn(page, 'install_local_engine'), { ok: true, value: null });
  await showTranscriptView(page);
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  const started = Date.now();
  const { error } = await settledRun(600_000);
  assert.equal(error, null);
  console.log(`transcribed ${take.duration.toFixed(0)} s in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject(projectFile);
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  const clipId = doc.clips[0].id;
  const { words, matched } = matchedWords(doc, clipId, take.words);
  assertWhereSpoken(matched, 'the whole take');
  // Each copy, the last ones too, is heard about as well as the first.
  const perCopy = Array.from({ length: COPIES }, (_, k) => matched.filter(({ truth }) => truth.copy === k).length);
  for (const [k, count] of perCopy.entries()) assert.ok(count >= perCopy[0] * 0.8 && count >= block.words.length * 0.6, `copy ${k + 1}: ${JSON.stringify(perCopy)}`);
  let previous = 0;
  for (const word of words) {
    assert.ok(word.sourceStart >= previous - 1e-6 && word.sourceEnd > word.sourceStart && word.sourceEnd <= take.duration + 1e-6, JSON.stringify(word));
    previous = word.sourceEnd;
  }
});

test('footage at 48 kHz whose sound starts after its picture has its words where they are heard in it', async () => {
  await press(page, 'Home', '.lq-activity-left .lq-activity-button', 'Home');
  const before = new Set(readdirSync(projectsDir));
  await press(page, 'New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const name = await waitFor('the new project file', () => readdirSync(projectsDir).find((n) => n.endsWith('.json') && !before.has(n)));
  const projectFile = path.join(projectsDir, name);
  await press(page, 'Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, late.file);
  await press(page, 'the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  await waitFor('the clip in the project file', () => readProject(projectFile).clips?.length === 1, 15_000);
  await showTranscriptView(page);
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  assert.equal((await settledRun(300_000)).error, null);
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject(projectFile);
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  const { matched } = matchedWords(doc, doc.clips[0].id, late.words);
  assert.ok(matched.length >= late.words.length * 0.6, `${matched.length} of ${late.words.length} words heard`);
  assertWhereSpoken(matched, 'the footage');
});
