// Long takes in the real application with the built-in speech engine: a quarter of an hour of
// festival speech at 44.1 kHz, with pauses from a fifth of a second to eight seconds and a long
// stretch of talk without a pause where the parts have to be cut inside the speech, and footage at
// 48 kHz whose sound starts a second and a half after its picture. Every word the engine hears is
// stored at the time it was spoken, to the take's last minute, also when the run was cancelled and
// started again and when its worker ended part way (the parts that finished are reused, not heard
// again); words cut late in the take are gone from the export and their neighbours are heard in it.
//
// The speech is rendered once and played over and over (copied sample for sample), so its onsets
// are known by construction in every copy while the footage is made in seconds.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, centreOf, dragAcross, invokeIn, newProjectWithMedia, press, pressKey, projectFolders, showTranscriptView, startDesktop, transcriptWordBox, waitFor } from './desktop.mjs';
import { closeExportDialog, exportFromEditor } from './export_fixtures.mjs';
import { SENTENCES, alignWords, pocketsphinxContinuous, removedStretches, renderPhrases, savedTranscriptionParts, scriptWords, speechWorkers, wordErrors } from './speech_fixtures.mjs';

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
let takeProject;

/** The words of `block`'s speech in each of `copies` copies laid end to end, `shift` seconds in. */
const copiedWords = (copies, shift = 0) =>
  Array.from({ length: copies }, (_, k) => block.words.map((word) => ({ ...word, start: word.start + shift + k * block.duration, end: word.end + shift + k * block.duration, copy: k }))).flat();

const savedParts = () => savedTranscriptionParts(desktop);
const workers = () => speechWorkers(desktop);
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
  assert.deepEqual(await invokeIn(page, 'install_local_engine'), { ok: true, value: null });
});

after(async () => {
  await desktop?.stop();
});

test('a quarter of an hour at 44.1 kHz, cancelled, started again and its worker ended, has every word stored where it was spoken, to the last minute', async () => {
  assert.ok(take.duration > 14 * 60, `${take.duration} s`);
  const { projectFile } = await newProjectWithMedia({ desktop, app, page }, projectsDir, take.file);
  takeProject = projectFile;
  await showTranscriptView(page);
  const started = Date.now();

  // Cancelled a few parts in: the project gets no words, and the parts that finished are kept.
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  await waitFor('some parts saved', () => savedParts().size >= 6, 120_000, 20);
  await press(page, 'Cancel', 'button[data-tx-action="cancel"]');
  assert.equal((await settledRun(30_000)).error, null);
  const cancelled = savedParts();
  assert.equal(readProject(projectFile).projectTranscript?.words?.length ?? 0, 0);

  // Started again: the saved parts are read back, and the worker ends part way through the rest.
  await press(page, 'Transcribe project', 'button[data-tx-action="start"]', 'Transcribe project');
  await waitFor('more parts saved', () => savedParts().size >= cancelled.size + 10, 120_000, 20);
  const running = workers();
  assert.equal(running.length, 1, JSON.stringify(running));
  process.kill(running[0], 'SIGKILL');
  const { error } = await settledRun(60_000);
  assert.match(error ?? '', /^Transcription failed on part \d+ of \d+\. .+ The \d+ of \d+ parts that finished were kept\.$/);
  const partial = await waitFor('the finished parts in the project file', () => {
    const d = readProject(projectFile);
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  const [covered] = partial.projectTranscript.coverage;
  assert.ok(covered.sourceEnd > 5 * 60 && covered.sourceEnd < take.duration - 60, JSON.stringify(partial.projectTranscript.coverage));
  assertWhereSpoken(matchedWords(partial, partial.clips[0].id, take.words.filter((w) => w.end <= covered.sourceEnd)).matched, 'the kept parts');
  const crashed = savedParts();

  // Retry hears the rest; nothing saved before is heard again.
  await press(page, 'Retry', 'button[data-tx-action="retry"]', 'Retry');
  assert.equal((await settledRun(600_000)).error, null);
  console.log(`${take.duration.toFixed(0)} s of speech transcribed over three runs in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  const doc = await waitFor('the whole transcript', () => {
    const d = readProject(projectFile);
    return Math.abs(d.projectTranscript?.coverage?.[0]?.sourceEnd - take.duration) < 1e-3 && d;
  }, 15_000);
  const saved = savedParts();
  for (const [name, mtime] of [...cancelled, ...crashed]) assert.equal(saved.get(name), mtime, `${name} was heard again`);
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
  // The words the kept parts gave are still there, unchanged.
  const before = new Map(partial.projectTranscript.words.map((w) => [w.id, w]));
  for (const [id, word] of before) assert.deepEqual(doc.projectTranscript.words.find((w) => w.id === id), word);
});

test('a sentence cut by keys in the last minutes of the take is gone from the export, and the words around it are heard there', async () => {
  assert.ok(takeProject, 'the take was transcribed first');
  const doc = readProject(takeProject);
  const words = doc.projectTranscript.words;
  const { matched } = matchedWords(doc, doc.clips[0].id, take.words);
  // A sentence of the last copy, between long pauses, with every word of it and of the sentences on
  // both sides heard.
  const lastCopy = take.words.filter((w) => w.copy === COPIES - 1);
  const heardOf = new Map(matched.map(({ heard, truth }) => [truth, heard]));
  const phraseWords = (phrase) => lastCopy.filter((w) => w.phrase === phrase);
  const allHeard = (phrase) => phraseWords(phrase).length > 0 && phraseWords(phrase).every((w) => heardOf.has(w));
  const phrase = [...new Set(lastCopy.map((w) => w.phrase))].find(
    (p) => p > SENTENCES.length * 2 && allHeard(p - 1) && allHeard(p) && allHeard(p + 1) && phraseWords(p).length >= 3,
  );
  assert.ok(phrase !== undefined, 'no sentence of the last copy was heard whole with its neighbours');
  const cutWords = phraseWords(phrase);
  const first = words.indexOf(words.find((w) => w.id === heardOf.get(cutWords[0]).id));
  const last = words.indexOf(words.find((w) => w.id === heardOf.get(cutWords.at(-1)).id));

  // Scrolled to with the wheel, selected by a drag across it, cut with Delete.
  const editor = await waitFor('the transcript', () => centreOf(page, '.docEditor'));
  const shown = async (index) => {
    const box = await transcriptWordBox(page, index);
    const view = await page.evaluate(`(() => { const r = document.querySelector('.docEditor').getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; })()`);
    return box && box.y > view.top + 10 && box.y < view.bottom - 10 ? box : null;
  };
  for (let turn = 0; turn < 400 && !(await shown(first) && await shown(last)); turn += 1) {
    const above = (await transcriptWordBox(page, first))?.y;
    const deltaY = above !== undefined && above < editor.y ? -120 : 600;
    await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: editor.x, y: editor.y, deltaX: 0, deltaY });
  }
  const from = await waitFor('the first word of the sentence', () => shown(first));
  const to = await waitFor('the last word of the sentence', () => shown(last));
  await dragAcross(page, { x: from.left + 1, y: from.y }, { x: to.right - 1, y: to.y }, 8);
  await waitFor('the sentence selected', () =>
    page.evaluate(`document.querySelectorAll('.docEditor .docSelection .docWord').length === ${last - first + 1}`));
  await pressKey(page, 'Delete', 'Delete', 46);
  const cut = await waitFor('the cut in the project file', () => {
    const d = readProject(takeProject);
    return d.clips.length > 1 && d;
  }, 15_000);
  const removed = removedStretches(cut, take.duration);
  const kept = cut.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);
  const said = { start: cutWords[0].start, end: cutWords.at(-1).end };
  assert.equal(removed.length, 1, JSON.stringify(removed));
  assert.ok(removed[0][0] <= said.start + 0.05 && removed[0][1] >= said.end - 0.05, `${JSON.stringify(removed)} for ${JSON.stringify(said)}`);
  const before = phraseWords(phrase - 1).at(-1);
  const after = phraseWords(phrase + 1)[0];
  assert.ok(removed[0][0] >= before.end - 1e-6 && removed[0][1] <= after.start + 1e-6, `${JSON.stringify(removed)} takes a neighbour's sound`);

  const file = await exportFromEditor(page, { timeoutMs: 300_000 });
  await closeExportDialog(page);
  const length = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file]).toString());
  assert.ok(Math.abs(length - kept) < 0.1, `the export lasts ${length} s, the edit ${kept} s`);
  // Heard again around the cut: the sentences on both sides, and not the cut one.
  const stretch = path.join(mediaDir, 'around-cut.wav');
  const from0 = phraseWords(phrase - 1)[0].start - 1;
  const to0 = removed[0][0] + (after.end - removed[0][1]) + 1;
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-ss', String(from0), '-i', file, '-t', String(to0 - from0), '-vn', '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', stretch]);
  const heard = pocketsphinxContinuous(stretch).map((w) => w.text);
  const text = (p) => scriptWords(TALK[p % TALK.length]).join(' ');
  const spoken = heard.join(' ');
  assert.ok(wordErrors(scriptWords(`${text(phrase - 1)} ${text(phrase + 1)}`), heard).recall >= 0.6, `heard "${spoken}"`);
  assert.ok(!spoken.includes(text(phrase)), `the cut "${text(phrase)}" is heard in "${spoken}"`);
});

test('footage at 48 kHz whose sound starts after its picture has its words where they are heard in it', async () => {
  if (await page.evaluate(`document.querySelector('.lq-editor-grid') !== null`)) await press(page, 'Home', '.lq-activity-left .lq-activity-button', 'Home');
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
