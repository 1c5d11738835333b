// The silence tool in the real application, from an empty data folder: footage of six phrases
// spoken by festival's HTS voice, joined by pauses of known length, one pause filled with low room
// noise and one holding a short click. New project, Add media through the file dialog, the Special
// view's "Remove silence" panel measures the sound by itself; its sliders, moved by their keys, change
// what counts as silence and how much of each pause stays, and every silence it lists is held
// against the pauses known by construction. Remove takes the checked ones out in one undoable step
// and the panel then lists only what the clips still play; the export lasts the edit and its every
// phrase is heard whole where the edit puts it. The settings are still there after a restart. The
// assistant's silence tools, through the real tool server, show the panel, list the silences it
// lists and remove them as one step of the user's history; without the application they say so.
// A camera whose voice is on its second microphone is placed as its picture over a clip of each
// stream: the panel hears the streams, and Remove cuts the picture and both streams alike; the
// transcript's long word gaps, found in that voice by the word-gap bar and the assistant's word_gaps,
// are cut from the picture and both streams alike too.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  endedNow,
  newProjectWithMedia,
  openProjectCard,
  press as pressIn,
  pressKey,
  pressShown,
  projectFolders,
  showTranscriptView,
  startDesktop,
  waitFor,
} from './desktop.mjs';
import { connectAssistant, text, toolJson } from './assistant_fixtures.mjs';
import { exportFromEditor, setField } from './export_fixtures.mjs';
import {
  pocketsphinxContinuous,
  readWavSamples,
  removedStretches,
  renderPhrases,
  soundBounds,
  speechFootage,
  wordErrors,
  writeWavSamples,
} from './speech_fixtures.mjs';

const FPS = 25;
const FRAME = 1 / FPS;
const PHRASES = [
  'good morning everyone',
  'the weather is lovely today',
  'we walked along the river',
  'my brother plays every night',
  'children love coffee',
  'telephone number seven',
];
// Silence before, between and after the phrases (festival's own lead and tail come on top). The
// 2 s pause is filled with noise at -50 dBFS, quieter than any threshold but the strictest; the 3 s
// one holds a 0.08 s click in its middle.
const GAPS = [0.5, 0.3, 0.8, 1.5, 2.0, 3.0, 0.5];
// The pauses are numbered by the phrase after them.
const NOISY_PAUSE = 4;
const CLICK_PAUSE = 5;
const CLICK_SEC = 0.08;
// How far a silence's edge may lie from the true end or onset of the sound beside it: the loudness
// is read in 25 ms steps, and a fading sound goes under the threshold a little before the true end.
const EDGE = 0.05;

let desktop;
let app;
let page;
let projectsDir;
let projectFile;
let footage;
let client;

const press = (what, selector, label) => pressIn(page, what, selector, label);
const key = (...args) => pressKey(page, ...args);
const readProject = () => JSON.parse(readFileSync(projectFile, 'utf8'));

/**
 * Exports the project open on `on` at 360 lines: the checks hear the export and time its streams,
 * and its picture costs half of what it costs at the 480 lines the footage is given.
 */
const exportAt360 = (on) => exportFromEditor(on, { choose: () => setField(on, '.lq-export-resolution', '360'), timeoutMs: 180_000 });

/** Footage of the phrases with the noise and the click laid into their pauses, and the truth of it. */
function makeFootage(dir) {
  const wav = path.join(dir, 'pauses.wav');
  const speech = renderPhrases(PHRASES, GAPS, wav);
  const { rate, samples } = readWavSamples(wav);
  const phrases = speech.phrases.map(({ onset, end }) => ({ onset, end }));
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 2 - 1;
  // Uniform noise of this peak has an RMS of -50 dBFS.
  const peak = 32768 * 10 ** (-50 / 20) * Math.sqrt(3);
  const noisy = [phrases[NOISY_PAUSE - 1].end + 0.05, phrases[NOISY_PAUSE].onset - 0.05];
  for (let i = Math.round(noisy[0] * rate); i < Math.round(noisy[1] * rate); i += 1) samples[i] = Math.round(random() * peak);
  const middle = (phrases[CLICK_PAUSE - 1].end + phrases[CLICK_PAUSE].onset) / 2;
  const click = [middle - CLICK_SEC / 2, middle + CLICK_SEC / 2];
  for (let i = Math.round(click[0] * rate); i < Math.round(click[1] * rate); i += 1) samples[i] = Math.round(0.3 * 32767 * Math.sin((2 * Math.PI * 700 * i) / rate));
  writeWavSamples(wav, samples, rate);
  const video = path.join(dir, 'pauses.mp4');
  const duration = speechFootage(wav, speech.duration, video, FPS);
  return { video, duration, phrases, noisy, click };
}

/**
 * The pauses of the footage as stretches of quiet [from, to] for a noise setting: the lead, the
 * tail and each pause between two phrases; a click shorter than `minSpeechSec` is part of its pause
 * when the quiet on each side of it is removable by itself, else it divides the pause; the low
 * noise is quiet at a threshold above its level and sound at one below it.
 */
function quietStretches({ minSpeechSec, thresholdDb, minSilenceSec, padInSec, padOutSec }) {
  const { phrases, duration, click, noisy } = footage;
  const removable = (from, to) => to - padInSec - (from + padOutSec) >= minSilenceSec;
  const stretches = [[0, phrases[0].onset]];
  phrases.slice(1).forEach((next, i) => {
    const [from, to] = [phrases[i].end, next.onset];
    const absorbed = CLICK_SEC < minSpeechSec && removable(from, click[0]) && removable(click[1], to);
    if (i + 1 === CLICK_PAUSE && !absorbed) stretches.push([from, click[0]], [click[1], to]);
    else if (i + 1 === NOISY_PAUSE && thresholdDb <= -50) stretches.push([from, noisy[0]], [noisy[1], to]);
    else stretches.push([from, to]);
  });
  stretches.push([phrases.at(-1).end, duration]);
  return stretches;
}

/**
 * The silences the tool must find at `settings`, from the truth: each quiet stretch less the audio
 * kept after the sound before it and before the sound after it, when what is left is long enough.
 * A quiet stretch within a tenth of a second of the limit would make the case a coin toss.
 */
function expectedSilences(settings) {
  const { minSilenceSec, padInSec, padOutSec } = settings;
  const found = [];
  for (const [from, to] of quietStretches(settings)) {
    const [start, end] = [from + padOutSec, to - padInSec];
    assert.ok(Math.abs(end - start - minSilenceSec) > 0.1, `a pause of ${(to - from).toFixed(3)} s is too near the limit of ${minSilenceSec} s`);
    if (end - start >= minSilenceSec) found.push({ start, end, quiet: [from, to] });
  }
  return found;
}

/** The panel's state: the scan, the silences listed and the settings as its sliders hold them. */
const panel = () =>
  page.evaluate(`(() => {
    const root = document.querySelector('.silencePanel');
    if (!root) return null;
    const value = (id) => Number(root.querySelector('#silence-' + id)?.value);
    return {
      status: root.dataset.scanStatus,
      rows: [...root.querySelectorAll('.silenceRangeList__row')].map((row) => ({
        id: row.dataset.silenceId,
        start: row.querySelector('.silenceRangeList__play span').textContent,
        kept: row.dataset.kept === 'true',
      })),
      remove: root.querySelector('[data-silence-remove]')?.textContent ?? null,
      settings: Object.fromEntries(['thresholdDb', 'minSpeechSec', 'minSilenceSec', 'padInSec', 'padOutSec'].map((id) => [id, value(id)])),
      shown: [...root.querySelectorAll('.silenceSetting output')].map((o) => o.textContent),
    };
  })()`);

const minutes = (seconds) => `${Math.floor(seconds / 60)}:${(seconds % 60).toFixed(2).padStart(5, '0')}`;

/** Waits until the panel lists the silences expected at `settings`, and checks each start. */
async function assertListed(settings, what) {
  const expected = expectedSilences(settings);
  const state = await waitFor(`${what}: ${expected.length} silences listed`, async () => {
    const now = await panel();
    return now?.status === 'ready' && now.rows.length === expected.length && now;
  }, 15_000).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())} for ${JSON.stringify(expected)}`);
  });
  state.rows.forEach((row, i) => {
    const [m, s] = row.start.split(':').map(Number);
    assert.ok(Math.abs(m * 60 + s - expected[i].start) <= EDGE, `${what}: silence ${i} starts at ${row.start}, the truth ${minutes(expected[i].start)}`);
  });
  return state;
}

/**
 * Moves a slider of the panel with its arrow keys, as a keyboard user does: a press on its label
 * and Shift+Tab, Tab bring the keyboard's focus to it (a slider the pointer focused leaves the arrows
 * to the playhead); each press moves it one step.
 */
async function slide(id, target, step) {
  await pressShown(page, `the label of ${id}`, `label[for="silence-${id}"] span`);
  await waitFor(`${id} focused`, () => page.evaluate(`document.activeElement?.id === 'silence-${id}'`));
  await key('Tab', 'Tab', 9, 8);
  await key('Tab', 'Tab', 9);
  await waitFor(`${id} focused by the keyboard`, () => page.evaluate(`document.activeElement?.id === 'silence-${id}'`));
  const from = (await panel()).settings[id];
  const presses = Math.round((target - from) / step);
  const [name, code, vk] = presses > 0 ? ['ArrowRight', 'ArrowRight', 39] : ['ArrowLeft', 'ArrowLeft', 37];
  for (let i = 0; i < Math.abs(presses); i += 1) await key(name, code, vk);
  await waitFor(`${id} at ${target}`, async () => Math.abs((await panel()).settings[id] - target) < 1e-6).catch(async (error) => {
    throw new Error(`${error.message}: ${presses} presses from ${from}; ${JSON.stringify((await panel()).settings)}, focus on ${await page.evaluate('document.activeElement?.outerHTML.slice(0, 120)')}; stored ${await page.evaluate("localStorage.getItem('ve_silence_tool')")}`);
  });
}

/**
 * Holds what the project's clips leave out against `silences` (from the truth): each cut on the frame
 * grid, its edges within a frame and the reading's slack of the silence's, and never into the sound
 * on either side: of the audio kept around the sounds no more than that slack goes.
 */
function assertCut(doc, silences, { padInSec, padOutSec }, what) {
  const removed = removedStretches(doc, footage.duration);
  assert.equal(removed.length, silences.length, `${what}: removed ${JSON.stringify(removed)} for ${JSON.stringify(silences)}`);
  removed.forEach(([from, to], i) => {
    const { start, end, quiet } = silences[i];
    const detail = `${what}: removed ${from.toFixed(3)}–${to.toFixed(3)} for the silence ${start.toFixed(3)}–${end.toFixed(3)}`;
    assert.ok(Math.abs(from - start) <= EDGE + FRAME && Math.abs(to - end) <= EDGE + FRAME, detail);
    assert.ok(from >= quiet[0] + padOutSec - EDGE && to <= quiet[1] - padInSec + EDGE, `${detail} takes the audio kept around the sound`);
    for (const t of [from, to]) assert.ok(Math.abs(t * FPS - Math.round(t * FPS)) < 1e-3, `${detail} is off the frame grid`);
  });
  return removed;
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  footage = makeFootage(folders.mediaDir);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await client?.close();
  await desktop?.stop();
});

const DEFAULTS = { thresholdDb: -36, minSpeechSec: 0.15, minSilenceSec: 0.8, padInSec: 0.1, padOutSec: 0.15 };
// The settings the user chooses: a longer shortest silence and more audio kept around the sounds.
const CHOSEN = { ...DEFAULTS, minSilenceSec: 1, padInSec: 0.2, padOutSec: 0.3 };
let listed;
let cutDoc;

/** Where the edit plays a source time: the storyline clips one after another. */
function exportTime(doc, t) {
  let at = 0;
  for (const clip of doc.clips) {
    if (t >= clip.in - 1e-6 && t <= clip.out + 1e-6) return at + (t - clip.in);
    at += clip.out - clip.in;
  }
  return NaN;
}

/**
 * Holds the export's sound against the truth: each phrase starts and ends where the edit puts it, as
 * long as in the footage, so no cut took part of a word; and every join between two clips lies in
 * quiet, the audio kept around the sounds.
 */
function assertExportSound(file, doc) {
  const wav = path.join(mkdtempSync(path.join(desktop.root, 'export-sound-')), 'sound.wav');
  execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', wav]);
  const { rate, samples } = readWavSamples(wav);
  const MARGIN = 0.1;
  footage.phrases.forEach((phrase, i) => {
    const [onset, end] = [exportTime(doc, phrase.onset), exportTime(doc, phrase.end)];
    const from = Math.round((onset - MARGIN) * rate);
    const bounds = soundBounds(samples.subarray(from, Math.round((end + MARGIN) * rate)), rate);
    assert.ok(bounds, `phrase ${i} is not heard near ${onset.toFixed(3)} s of the export`);
    const [heardOnset, heardEnd] = [(from + bounds.first) / rate, (from + bounds.last + 1) / rate];
    assert.ok(
      Math.abs(heardOnset - onset) <= 0.03 && Math.abs(heardEnd - end) <= 0.03,
      `phrase ${i} is heard ${heardOnset.toFixed(3)}–${heardEnd.toFixed(3)} s in the export, the edit puts it at ${onset.toFixed(3)}–${end.toFixed(3)} s`,
    );
  });
  let join = 0;
  for (const clip of doc.clips.slice(0, -1)) {
    join += clip.out - clip.in;
    let loudest = 0;
    for (let i = Math.round((join - 0.05) * rate); i < Math.round((join + 0.05) * rate); i += 1) loudest = Math.max(loudest, Math.abs(samples[i]));
    assert.ok(20 * Math.log10(loudest / 32768) < -30, `the join at ${join.toFixed(3)} s of the export is not in quiet: its peak is ${(20 * Math.log10(loudest / 32768)).toFixed(1)} dBFS`);
  }
}

test('the panel lists exactly the long pauses, its sliders move what is cut, and Remove takes the checked ones out in one undoable step', async () => {
  // New project, the footage through the file dialog and onto the timeline.
  ({ projectFile } = await newProjectWithMedia({ desktop, app, page }, projectsDir, footage.video));

  // The Special view's panel measures the file at once; at its defaults the pauses whose quiet is
  // longer than the kept audio and 0.8 s are listed, the click inside the longest one absorbed.
  await press('the Special view', '.lq-activity-left .lq-activity-button', 'Special');
  let state = await assertListed(DEFAULTS, 'at the defaults');
  assert.deepEqual(state.settings, DEFAULTS);
  assert.deepEqual(state.shown, ['-36 dB · a quiet room', '0.15s as silence', '0.80s', '0.10s', '0.15s']);

  // Noises no longer absorbed: the click divides its pause in two.
  await slide('minSpeechSec', 0, 0.01);
  await assertListed({ ...DEFAULTS, minSpeechSec: 0 }, 'with no noise absorbed');
  await slide('minSpeechSec', DEFAULTS.minSpeechSec, 0.01);
  // A threshold under the room noise makes the noisy pause sound.
  await slide('thresholdDb', -55, 1);
  await assertListed({ ...DEFAULTS, thresholdDb: -55 }, 'at -55 dB');
  await slide('thresholdDb', DEFAULTS.thresholdDb, 1);

  // The user's settings: only the pauses with 1 s of quiet to spare, 0.3 s kept after a sound and
  // 0.2 s before the next.
  await slide('minSilenceSec', CHOSEN.minSilenceSec, 0.05);
  await slide('padOutSec', CHOSEN.padOutSec, 0.01);
  await slide('padInSec', CHOSEN.padInSec, 0.01);
  state = await assertListed(CHOSEN, 'at the chosen settings');
  listed = state.rows.map((row) => row.id);
  const expected = expectedSilences(CHOSEN);
  assert.equal(expected.length, 3);

  // The first silence kept by its box; Remove takes out the other two.
  await pressShown(page, 'the first silence\'s box', `.silenceRangeList__row[data-silence-id="${listed[0]}"] input`);
  await waitFor('two silences to remove', async () => (await panel()).remove?.startsWith('Remove 2 silences'));
  await pressShown(page, 'Remove', '.silencePanel [data-silence-remove]');
  cutDoc = await waitFor('the cut in the project file', () => {
    const doc = readProject().transcript;
    return doc.clips.length > 1 && doc;
  }, 15_000);
  assertCut(cutDoc, expected.slice(1), CHOSEN, 'removing two silences');
  // The panel lists what is left: the kept silence, no longer kept, and nothing of the two removed.
  await waitFor('the kept silence alone listed', async () => {
    const now = await panel();
    return JSON.stringify(now.rows) === JSON.stringify([{ ...state.rows[0], kept: false }]) && now.remove.startsWith('Remove 1 silence (');
  }, 10_000).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())}`);
  });

  // One undo brings the whole clip back, one redo cuts the same again.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the whole clip back in the project file', () => {
    const { clips } = readProject().transcript;
    return clips.length === 1 && Math.abs(clips[0].in) < 1e-6 && Math.abs(clips[0].out - footage.duration) < FRAME;
  }, 15_000);
  await key('z', 'KeyZ', 90, 2 | 8);
  await waitFor('the cut again in the project file', () => JSON.stringify(readProject().transcript.clips) === JSON.stringify(cutDoc.clips), 15_000);

  // The export lasts the edit: the footage less what was removed, and its sound is each phrase whole.
  const exported = await exportAt360(page);
  const removedSec = removedStretches(cutDoc, footage.duration).reduce((sum, [a, b]) => sum + (b - a), 0);
  const truthSec = expected.slice(1).reduce((sum, s) => sum + (s.end - s.start), 0);
  assert.ok(Math.abs(removedSec - truthSec) <= 2 * (EDGE + FRAME), `${removedSec} s removed for the ${truthSec} s of the silences`);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,duration', '-of', 'json', exported], { encoding: 'utf8' }));
  for (const stream of probed.streams) {
    const seconds = Number(stream.duration);
    assert.ok(Math.abs(seconds - (footage.duration - removedSec)) <= 2 * FRAME, `the export's ${stream.codec_type} lasts ${seconds} s for ${footage.duration - removedSec} s`);
  }
  assertExportSound(exported, cutDoc);
  await press('Close', '.lq-export-dialog button', 'Close');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});

test('the silence settings are the user\'s again after a restart, and the panel lists what the edit still plays', async () => {
  const { name } = readProject();
  assert.deepEqual(await desktop.closeWindow(await desktop.mainWindow(), 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await openProjectCard(page, name);
  await press('the Special view', '.lq-activity-left .lq-activity-button', 'Special');
  const state = await waitFor('the measured panel', async () => {
    const now = await panel();
    return now?.status === 'ready' && now;
  }, 30_000);
  assert.deepEqual(state.settings, CHOSEN);
  assert.deepEqual(state.shown, ['-36 dB · a quiet room', '0.15s as silence', '1.00s', '0.20s', '0.30s']);
  assert.deepEqual(state.rows.map((row) => row.id), [listed[0]]);
});

/** The parts of `silences` that the clips of `doc` play, each at least a frame. */
const playedOf = (silences, doc) =>
  silences.flatMap((silence) =>
    doc.clips.map((clip) => ({ ...silence, start: Math.max(silence.start, clip.in), end: Math.min(silence.end, clip.out) })).filter((part) => part.end - part.start >= FRAME),
  );

test('the assistant\'s silence tools find what the panel lists and remove it as one step of the user\'s history; without the application they say so', async () => {
  // The user was looking at the media. Pressed before the assistant's first call: for 15 s after
  // each call the window takes no input, so a press after it would wait that long.
  await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  const panelShown = () => page.evaluate(`(() => { const e = document.querySelector('.silencePanel'); return e !== null && e.closest('[hidden]') === null; })()`);
  await waitFor('the silence panel hidden', async () => !(await panelShown()));
  client = await connectAssistant(desktop, path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent'));
  const projectId = readProject().id;
  const opened = JSON.stringify(readProject().transcript.clips);
  const call = (name, args = {}) => client.callTool({ name, arguments: { projectId, ...args } });
  const done = async (name, args) => {
    const answer = await call(name, args);
    assert.notEqual(answer.isError, true, `${name}: ${text(answer)}`);
    return toolJson(answer);
  };
  const refused = await call('find_silences', { settings: { minSilenceSec: 20 } });
  assert.deepEqual([refused.isError, text(refused)], [true, 'minSilenceSec must be from 0.2 to 10.']);

  // The panel's own settings, named as the assistant names them: the one silence the panel lists.
  // The tool shows the panel to the user.
  assert.equal(await panelShown(), false, 'the silence panel showed before the assistant asked for it');
  let found = await done('find_silences', { waitSec: 40 });
  assert.equal(await panelShown(), true, 'find_silences left the silence panel hidden');
  assert.equal(found.status, 'ready');
  assert.deepEqual(found.settings, { thresholdDb: -36, minSilenceSec: 1, ignoreNoisesShorterThanSec: 0.15, keepAfterSpeechSec: 0.3, keepBeforeSpeechSec: 0.2 });
  assert.deepEqual(found.silences.map((s) => s.id), [listed[0]]);

  // A shorter silence: the setting reaches the panel's slider, and the tool and the panel list the
  // same silences, each where the truth and the edit put it; of the two removed, nothing is left.
  const TOOL = { ...CHOSEN, minSilenceSec: 0.55 };
  found = await done('find_silences', { settings: { minSilenceSec: TOOL.minSilenceSec }, waitSec: 40 });
  const expected = expectedSilences(TOOL);
  const played = playedOf(expected, cutDoc);
  const { rows, settings } = await waitFor('the panel at the assistant\'s settings', async () => {
    const now = await panel();
    return now.rows.length === found.silences.length && now;
  }, 10_000);
  assert.deepEqual(settings, TOOL);
  assert.deepEqual(found.silences.map((s) => s.id), rows.map((row) => row.id));
  assert.equal(found.silences.length, played.length, `${JSON.stringify(found.silences)} for ${JSON.stringify(played)}`);
  found.silences.forEach((silence, i) => {
    const detail = `silence ${i}: ${JSON.stringify(silence)} for ${played[i].start.toFixed(3)}–${played[i].end.toFixed(3)}`;
    assert.ok(Math.abs(silence.sourceStart - played[i].start) <= EDGE && Math.abs(silence.sourceEnd - played[i].end) <= EDGE, detail);
    assert.ok(Math.abs(silence.timeline.start - exportTime(cutDoc, silence.sourceStart)) < 2e-3, detail);
    const [m, s] = rows[i].start.split(':').map(Number);
    assert.ok(Math.abs(m * 60 + s - silence.sourceStart) <= 0.01, `the panel lists ${rows[i].start} for ${detail}`);
  });

  // Removed, the one kept before kept again: each other long pause is cut as the panel cut them.
  const removed = await done('remove_silences', { skip: [listed[0]] });
  assert.deepEqual([removed.message, removed.changed], ['Removed silences.', true]);
  const now = await waitFor('the removal in the project file', () => {
    const doc = readProject().transcript;
    return JSON.stringify(doc.clips) !== JSON.stringify(cutDoc.clips) && doc;
  }, 15_000);
  assertCut(now, expected.filter((s) => Math.abs(s.quiet[0] - expected[1].quiet[0]) > 1e-6), TOOL, 'the assistant\'s removal');
  // One undo by the user's key, once the window takes input again, takes the whole removal back.
  // The assistant's turn ends as its client's hooks report it, so the window takes input at once,
  // not only once the last call is 15 s old.
  for (const state of ['working', 'stopped']) await client.callTool({ name: 'record_turn_state', arguments: { sessionId: 'e2e-turn', state } });
  await waitFor('the assistant to stop working', () => page.evaluate(`document.querySelector('aside.agentStatus') === null`), 40_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the edit before the assistant\'s removal', () => JSON.stringify(readProject().transcript.clips) === opened, 15_000).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(readProject().transcript.clips)} for ${opened}`);
  });

  // Without the application the tools say so, and change nothing.
  assert.deepEqual(await desktop.closeWindow(await desktop.mainWindow(), 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  for (const name of ['find_silences', 'remove_silences']) {
    const answer = await call(name);
    assert.deepEqual(
      [answer.isError, text(answer)],
      [true, `Open the project "${readProject().name}" in Lumenquill first. This tool works through the open editor, and the project is not open there.`],
      name,
    );
  }
  assert.equal(JSON.stringify(readProject().transcript.clips), opened);
});

const streamOf = (doc, sourceId) => doc.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;

/**
 * A new project, from an empty data folder, of a camera file whose first microphone was off and
 * whose second holds the footage's voice, placed as its picture over a clip of each stream.
 */
async function placeCamera(own) {
  const folders = projectFolders(own);
  const camera = path.join(folders.mediaDir, 'camera.mkv');
  execFileSync('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=${FPS}`, '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo',
    '-i', path.join(path.dirname(footage.video), 'pauses.wav'), '-map', '0:v', '-map', '1:a', '-map', '2:a',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'flac', '-t', String(footage.duration), camera,
  ]);
  const ownApp = await own.launch();
  const ownPage = await own.connect(ownApp.port);
  const { projectFile: file, placed } = await newProjectWithMedia({ desktop: own, app: ownApp, page: ownPage }, folders.projectsDir, camera);
  assert.equal(placed.clips[0].audioEnabled, false, 'the picture plays its own sound');
  assert.deepEqual(placed.liftedClips.map((c) => streamOf(placed, c.sourceId)).sort(), [1, 2]);
  return { camera, file, ownPage };
}

/**
 * Holds a cut camera against the truth: each stream's clips are the picture's pieces under them, so
 * the voice stays with its picture; the export lasts the edit and says each phrase whole where the
 * edit puts it. Returns the export.
 */
async function assertCameraEdit(ownPage, doc, what) {
  let start = doc.headGapSec ?? 0;
  const pieces = doc.clips.map((c) => {
    const piece = [c.in, c.out, start];
    start += c.out - c.in;
    return piece;
  });
  assert.ok(doc.clips.every((c) => c.audioEnabled === false), `${what}: a piece of the picture plays its own sound`);
  for (const stream of [1, 2]) {
    const clips = doc.liftedClips.filter((c) => streamOf(doc, c.sourceId) === stream).sort((a, b) => a.connectStartSec - b.connectStartSec);
    const same = clips.length === pieces.length && clips.every((c, i) => pieces[i].every((x, k) => Math.abs([c.in, c.out, c.connectStartSec][k] - x) < 1e-6));
    assert.ok(same, `${what}: stream ${stream} plays ${JSON.stringify(clips.map((c) => [c.in, c.out, c.connectStartSec]))} under the picture's ${JSON.stringify(pieces)}`);
  }
  const exported = await exportAt360(ownPage);
  const length = start - (doc.headGapSec ?? 0);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,duration', '-of', 'json', exported], { encoding: 'utf8' }));
  for (const stream of probed.streams) {
    assert.ok(Math.abs(Number(stream.duration) - length) <= 2 * FRAME, `${what}: the export's ${stream.codec_type} lasts ${stream.duration} s for ${length} s`);
  }
  assertExportSound(exported, doc);
  return exported;
}

test('a camera whose voice is on its second microphone: the panel lists the pauses of that voice, and Remove cuts the picture and both streams alike', async () => {
  // A desktop of its own, from an empty data folder: the camera's first microphone was off, the
  // footage's voice is on its second.
  const own = await startDesktop();
  try {
    const { camera, file, ownPage } = await placeCamera(own);

    // The panel measures the streams by itself and lists the voice's pauses, where they are in the file.
    await pressIn(ownPage, 'the Special view', '.lq-activity-left .lq-activity-button', 'Special');
    const expected = expectedSilences(DEFAULTS);
    const listedNow = await waitFor(`${expected.length} silences listed`, async () => {
      const now = await ownPage.evaluate(`(() => {
        const root = document.querySelector('.silencePanel');
        return root && { status: root.dataset.scanStatus,
          ids: [...root.querySelectorAll('.silenceRangeList__row')].map((row) => row.dataset.silenceId),
          starts: [...root.querySelectorAll('.silenceRangeList__row')].map((row) => row.querySelector('.silenceRangeList__play span').textContent) };
      })()`);
      return now?.status === 'ready' && now.starts.length === expected.length && now;
    }, 60_000).catch(async (error) => {
      throw new Error(`${error.message}: ${await ownPage.evaluate("document.querySelector('.silencePanel')?.textContent")} for ${JSON.stringify(expected)}; placed ${JSON.stringify(placed.clips)}`);
    });
    listedNow.starts.forEach((start, i) => {
      const [m, sec] = start.split(':').map(Number);
      assert.ok(Math.abs(m * 60 + sec - expected[i].start) <= EDGE, `silence ${i} starts at ${start}, the truth ${minutes(expected[i].start)}`);
    });
    // The assistant's find_silences, through the real tool server, hears the same.
    const assistant = await connectAssistant(own, path.join(own.appDataDir, 'mcp', 'lumenquill-agent'));
    try {
      const answer = await assistant.callTool({ name: 'find_silences', arguments: { projectId: JSON.parse(readFileSync(file, 'utf8')).id, waitSec: 40 } });
      assert.notEqual(answer.isError, true, text(answer));
      const found = toolJson(answer);
      assert.deepEqual([found.status, found.silences.map((s) => s.id)], ['ready', listedNow.ids]);
    } finally {
      await assistant.close();
    }

    // Remove: the picture loses each silence, and each stream's clips are the picture's pieces
    // under them, so the voice stays with its picture.
    await pressShown(ownPage, 'Remove', '.silencePanel [data-silence-remove]');
    const doc = await waitFor('the cut in the project file', () => {
      const now = JSON.parse(readFileSync(file, 'utf8')).transcript;
      return now.clips.length > 1 && now;
    }, 15_000);
    assertCut(doc, expected, DEFAULTS, 'removing the camera\'s silences');
    const exported = await assertCameraEdit(ownPage, doc, 'removing the camera\'s silences');
    const heard = (file, stream) => {
      const wav = path.join(mkdtempSync(path.join(own.root, 'heard-')), 'sound.wav');
      execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', `0:a:${stream}`, '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', wav]);
      return wordErrors(PHRASES, pocketsphinxContinuous(wav)).hits;
    };
    const inFootage = heard(camera, 1);
    assert.ok(inFootage >= PHRASES.join(' ').split(' ').length / 2, `the footage's voice is hardly recognised: ${inFootage} words`);
    const inExport = heard(exported, 0);
    assert.ok(inExport >= inFootage - 1, `the export is heard saying ${inExport} words, the footage ${inFootage}`);
  } finally {
    await own.stop();
  }
});

test('a camera whose voice is on its second microphone: the transcript\'s long word gaps are found in that voice, and removing them cuts the picture and both streams alike', async () => {
  const own = await startDesktop();
  try {
    const { file, ownPage } = await placeCamera(own);
    await showTranscriptView(ownPage);
    await pressIn(ownPage, 'Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
    // The built-in engine's setup prompt, the first time, installs the system's model.
    const step = () =>
      ownPage.evaluate(`document.querySelector('.docEditor .docWord') ? 'words' : document.querySelector('.lq-local-setup [data-setup-action="install"]') ? 'setup' : null`);
    if ((await waitFor('the setup prompt or the words', step, 60_000)) === 'setup') {
      await pressIn(ownPage, 'Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
    }
    const uncut = await waitFor('the words in the project file', () => {
      const doc = JSON.parse(readFileSync(file, 'utf8')).transcript;
      return doc.projectTranscript?.words?.length > 0 && doc;
    }, 180_000);
    const { phrases } = footage;
    // The recogniser may hear a word in the noisy pause, which then is two short ones.
    const between = phrases.slice(1).map((p, i) => ({ after: i, from: phrases[i].end, to: p.onset }));
    const pauses = between.filter((p) => p.after + 1 !== NOISY_PAUSE);
    // The bar removes a pause when what goes of it, less the 0.1 s kept before a word and the 0.6 s
    // after one, reaches its 1 s; the recogniser's word edges are a little off the true ones.
    const KEPT = 0.7;
    const MARGIN = 0.2;
    const removable = (p) => p.to - p.from - KEPT;
    const long = pauses.filter((p) => removable(p) >= 1 + MARGIN);

    // The assistant's word_gaps, through the real tool server, finds each of those pauses, every
    // stretch it offers inside a pause of the footage.
    const assistant = await connectAssistant(own, path.join(own.appDataDir, 'mcp', 'lumenquill-agent'));
    try {
      const answer = await assistant.callTool({ name: 'remove_word_gaps', arguments: { projectId: JSON.parse(readFileSync(file, 'utf8')).id, thresholdSec: 1 } });
      assert.notEqual(answer.isError, true, text(answer));
      const preview = toolJson(answer);
      const quiet = [{ from: 0, to: phrases[0].onset }, ...between, { from: phrases.at(-1).end, to: footage.duration }];
      for (const range of preview.ranges) {
        assert.ok(quiet.some((q) => range.timeline.start >= q.from - 0.05 && range.timeline.end <= q.to + 0.05), `word_gaps offers ${JSON.stringify(range)}, which is not in a pause of ${JSON.stringify(quiet)}`);
      }
      for (const pause of long) {
        assert.ok(preview.ranges.some((r) => r.timeline.start < pause.to && r.timeline.end > pause.from), `word_gaps misses the pause ${JSON.stringify(pause)}: ${JSON.stringify(preview)}`);
      }
    } finally {
      await assistant.close();
    }

    // The word-gap bar counts the gaps of that voice, and its button removes them in one step.
    await pressIn(ownPage, 'Remove word gaps', '.transcriptToolbar button', '⏱ Remove word gaps');
    const count = await waitFor('the counted gaps', async () => {
      const status = await ownPage.evaluate(`document.querySelector('#silence-panel .silenceBar__status')?.textContent ?? ''`);
      return /^(\d+) word gaps? found$/.exec(status)?.[1];
    }, 15_000).catch(async (error) => {
      throw new Error(`${error.message}: ${await ownPage.evaluate(`document.querySelector('#silence-panel')?.textContent`)}`);
    });
    assert.ok(Number(count) >= long.length, `the bar finds ${count} word gaps, the footage has ${long.length} pauses that go: ${JSON.stringify(pauses)}`);
    await pressShown(ownPage, `Remove ${count} word gaps`, '#silence-panel [data-word-gap-remove]');
    const doc = await waitFor('the cut in the project file', () => {
      const now = JSON.parse(readFileSync(file, 'utf8')).transcript;
      return now.clips.length > 1 && now;
    }, 15_000);
    // Each of those pauses is heard down to about the audio kept around its words, each too short
    // to go whole.
    for (const pause of pauses) {
      const [was, now] = [pause.to - pause.from, exportTime(doc, pause.to) - exportTime(doc, pause.from)];
      if (long.includes(pause)) assert.ok(now <= KEPT + MARGIN, `the ${was.toFixed(2)} s pause after phrase ${pause.after} still lasts ${now.toFixed(2)} s`);
      if (removable(pause) < 1 - MARGIN) assert.ok(Math.abs(now - was) <= FRAME, `the ${was.toFixed(2)} s pause after phrase ${pause.after} lasts ${now.toFixed(2)} s`);
    }
    // One undo gives the picture and both streams back whole, and redo cuts them again.
    const layout = (state) => [...state.clips, ...state.liftedClips].map((c) => [c.sourceId, c.in, c.out, c.connectStartSec ?? 0, c.audioEnabled]).sort();
    const saved = (what, check) =>
      waitFor(what, () => {
        const now = JSON.parse(readFileSync(file, 'utf8')).transcript;
        return check(now) && now;
      }, 15_000);
    await pressKey(ownPage, 'z', 'KeyZ', 90, 2);
    assert.deepEqual(layout(await saved('the undo in the project file', (now) => now.clips.length === 1)), layout(uncut));
    await pressKey(ownPage, 'z', 'KeyZ', 90, 2 | 8);
    assert.deepEqual(layout(await saved('the redo in the project file', (now) => now.clips.length > 1)), layout(doc));
    await assertCameraEdit(ownPage, doc, 'removing the camera\'s word gaps');
  } finally {
    await own.stop();
  }
});
