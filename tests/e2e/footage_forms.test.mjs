// Footage in the forms phones, cameras and recorders write, each taken the whole road in the real
// application: New project, Add media through the file dialog and the card's "+", Transcribe project
// with the built-in engine, one word cut by a double click and Delete, and the Export dialog. The
// same speech (festival's HTS voice, word by word with silences of known length, so every word's
// true onset is known) is put into each form: 29.97 fps MP4, a browser's WebM (VP9 and Opus, its
// frames at 24 to 30 a second) and a screen recorder's (at 30 a second on average), a camera's MKV
// whose voice is on its second sound stream, a phone's upright MOV (stored landscape with a
// quarter-turn rotation, its sound 44.1 kHz mono) and an M4A with no picture. Each form's words are held against the truth and against the words the engine
// hears in the plain MP4, each cut against the frame grid, and each export by ffprobe, by its
// pixels, by a clapperboard's flash and beep and by pocketsphinx hearing its sound again; the MKV's
// preview is heard too, and the MKV is also dragged from its card onto the timeline, placed and trimmed by an
// assistant through the tool server, and duplicated from its clip's menu, whole and as the second piece of a
// split, the copy heard in the export; saved by another program naming one stream, it opens with a clip per
// stream and no step to undo, and so does one an earlier build saved with one clip playing the first stream,
// every word of that stream kept and the second transcribed as a new part without a word twice. A camera whose two microphones both heard the voice gives each word once, and
// a piece of its split and cut picture copied and pasted, all its pieces duplicated, the first piece deleted and
// the second moved, play over their own sound, and so does the first when the second's start is removed up to the
// playhead; its picture's start dragged later trims its streams with it, and its first stream trimmed, transcribed
// and dragged back out gives its new part's words once.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  chooseMenuItem,
  doubleClick,
  openFromHome,
  openMenu,
  press as pressIn,
  pressKey,
  projectFolders,
  seekTo,
  showTranscriptView,
  startDesktop,
  transcriptWordBox,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { connectAssistant, text as toolText } from './assistant_fixtures.mjs';
import { closeExportDialog, exportFromEditor, previewSound } from './export_fixtures.mjs';
import { isRed, within } from './preview_fixtures.mjs';
import { stagePixel } from './pixels.mjs';
import { timelineDriver } from './timeline_fixtures.mjs';
import { pocketsphinxContinuous, readWavSamples, renderPhrases, soundBounds, writeWavSamples } from './speech_fixtures.mjs';

const WORDS = ['my', 'brother', 'plays', 'every', 'night', 'beautiful', 'garden', 'problem', 'today', 'telephone', 'number', 'seven'];
// Silence before the first word, between each two and after the last.
const SILENCES = [0.6, 0.3, 0.3, 0.3, 0.3, 1.5, 0.3, 0.3, 0.3, 1.5, 0.3, 0.3, 0.6];
const CUT_WORD = 'garden';
// How far the engine's start of a word may lie from its true onset, and how far the middle of a
// form's word times may lie from the middle of the same words' times in the plain MP4.
const NEAR_TRUTH = 0.1;
const SAME_AS_MP4 = 0.025;
// A clapperboard before the first word: a white picture and a 1 kHz beep, made together.
const CLAP_AT = 0.2;
const CLAP_SEC = 0.05;

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
let speech;
const forms = {};
// The engine's start of each true word in the plain MP4, minus its true onset in the file: the
// yardstick for the other forms, so that the engine's own habits cancel out.
let mp4Offsets;
let assistant;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const ffmpeg = (...args) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
const probe = (file) =>
  JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,width,height,duration,avg_frame_rate', '-of', 'json', file], { encoding: 'utf8' }));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  mediaDir = folders.mediaDir;
  const dir = mediaDir;
  speech = renderPhrases(WORDS, SILENCES, path.join(dir, 'talk48.wav'), { rate: 48000 });
  const speech44 = renderPhrases(WORDS, SILENCES, path.join(dir, 'talk44.wav'), { rate: 44100 });
  const d = String(speech.duration);
  const picture = (spec) => ['-f', 'lavfi', '-i', `${spec}:d=${d}`];
  const h264 = ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p'];
  const { samples } = readWavSamples(speech.path);
  for (let i = Math.round(CLAP_AT * 48000); i < Math.round((CLAP_AT + CLAP_SEC) * 48000); i += 1) samples[i] = Math.round(16000 * Math.sin((2 * Math.PI * 1000 * i) / 48000));
  const clapped = path.join(dir, 'clapped.wav');
  writeWavSamples(clapped, samples, 48000);
  const flash = `drawbox=c=white:t=fill:enable='between(t\\,${CLAP_AT}\\,${CLAP_AT + CLAP_SEC})'`;

  forms.ntsc = path.join(dir, 'ntsc.mp4');
  ffmpeg(...picture('testsrc2=s=320x180:r=30000/1001'), '-i', clapped, '-vf', flash, ...h264, '-c:a', 'aac', '-t', d, forms.ntsc);
  // Frames 4 or 5 ticks of 1/120 s apart: 24 to 30 a second, as a browser's recording comes.
  forms.webm = path.join(dir, 'recording.webm');
  ffmpeg(...picture('testsrc2=s=320x180:r=120'), '-i', clapped, '-vf', `select='isnan(prev_selected_n)+gte(n-prev_selected_n\\,4+mod(floor(n/9)\\,2))',${flash}`,
    '-fps_mode', 'vfr', '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '300k', '-c:a', 'libopus', '-t', d, forms.webm);
  // A screen recorder's frames, 3 and 5 ticks of 1/120 s apart in turn: 30 a second on average.
  forms.webm30 = path.join(dir, 'screen.webm');
  ffmpeg(...picture('testsrc2=s=320x180:r=120'), '-i', clapped, '-vf', `select='eq(mod(n\\,8)\\,0)+eq(mod(n\\,8)\\,3)',${flash}`,
    '-fps_mode', 'vfr', '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '300k', '-c:a', 'libopus', '-t', d, forms.webm30);
  // A camera's two microphones: the first was off, the voice is on the second.
  forms.mkv = path.join(dir, 'camera.mkv');
  ffmpeg(...picture('testsrc2=s=320x180:r=30'), '-f', 'lavfi', '-i', `anullsrc=r=48000:cl=stereo:d=${d}`, '-i', speech.path,
    '-map', '0:v', '-map', '1:a', '-map', '2:a', ...h264, '-c:a', 'aac', '-t', d, forms.mkv);
  // A camera whose two microphones both heard the voice.
  forms.twin = path.join(dir, 'twin.mkv');
  ffmpeg(...picture('testsrc2=s=320x180:r=30'), '-i', speech.path, '-map', '0:v', '-map', '1:a', '-map', '1:a', ...h264, '-c:a', 'aac', '-t', d, forms.twin);
  // A phone held upright stores its picture landscape, a red corner at the stored top left, and
  // turns it a quarter for display: upright, the red corner is at the bottom left.
  const stored = path.join(dir, 'stored.mov');
  ffmpeg(...picture('color=c=0x404040:s=640x360:r=30'), '-i', speech44.path, '-vf', 'drawbox=x=0:y=0:w=160:h=90:color=red:t=fill',
    ...h264, '-c:a', 'aac', '-ac', '1', '-ar', '44100', '-t', d, stored);
  forms.phone = path.join(dir, 'phone.mov');
  ffmpeg('-i', stored, '-c', 'copy', '-metadata:s:v', 'rotate=90', forms.phone);
  forms.m4a = path.join(dir, 'voice.m4a');
  ffmpeg('-i', speech44.path, '-c:a', 'aac', '-ar', '44100', forms.m4a);

  // The MKV as the tool server saves a file it imported: its facts without the list of sound streams.
  const info = { duration: speech.duration, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 30 };
  writeProjectFile(projectsDir, {
    id: 'written',
    name: 'Written camera',
    transcript: { kind: 'video', sources: [{ id: 's1', sourcePath: forms.mkv, proxyPath: forms.mkv, info }], clips: [{ id: 'c1', sourceId: 's1', in: 0, out: speech.duration }], output: {} },
  });

  // A sound server, whose output the preview's sound is read from.
  await desktop.startSound();
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await assistant?.close().catch(() => undefined);
  await desktop?.stop();
});

/** Places the media card on the timeline by its "+". */
const plus = () => press('the card\'s "+"', '.lq-media-card .lq-media-quick-add');

/**
 * From the home screen (the open project closed first), New project, `file` added through the file
 * dialog and placed by `place` (the card's "+"); a reader of the project's body, and the body.
 */
async function newProjectWith(file, place = plus) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  const earlier = new Set(readdirSync(projectsDir));
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const name = await waitFor('the new project file', () => readdirSync(projectsDir).find((n) => n.endsWith('.json') && !earlier.has(n)));
  const read = () => JSON.parse(readFileSync(path.join(projectsDir, name), 'utf8')).transcript;
  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, file);
  await place();
  const placed = await waitFor('the clip in the project file', () => {
    const doc = read();
    return doc.clips?.length === 1 && doc;
  }, 15_000);
  return { read, placed };
}

const hasWords = (doc) => doc.projectTranscript?.words?.length > 0;

/**
 * The transcript's button `label` pressed, with the built-in engine (set up from the system's model
 * on the first run); the saved body once `done` holds for it.
 */
async function transcribe(read, label = 'Transcribe project', done = hasWords) {
  await showTranscriptView(page);
  await press(label, 'button[data-tx-action="start"]', label);
  const step = async () =>
    (await page.evaluate(`(() => {
      const refusal = document.body.textContent.match(/There is no audible audio to transcribe\\.[^.]*\\./);
      if (refusal) return { refusal: refusal[0] };
      return document.querySelector('.lq-local-setup [data-setup-action="install"]') ? { setup: true } : null;
    })()`)) ?? (done(read()) ? { words: true } : null);
  let outcome = await waitFor('the setup prompt, the words or a refusal', step, 90_000);
  if (outcome.setup) {
    await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
    await waitFor('the setup prompt gone', () => page.evaluate(`document.querySelector('.lq-local-setup') === null`), 60_000);
    outcome = await waitFor('the words or a refusal', step, 180_000);
  }
  assert.equal(outcome.refusal, undefined);
  return read();
}

/**
 * How much later than rendered the speech sounds in `file`'s sound stream `stream` as ffmpeg
 * decodes it whole: a codec's priming that the container does not take away (AAC in Matroska) is
 * part of the file's truth.
 */
function soundShift(file, stream) {
  const wav = path.join(path.dirname(file), `${path.basename(file)}.decoded.wav`);
  ffmpeg('-i', file, '-map', `0:a:${stream}`, '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', wav);
  const { samples, rate } = readWavSamples(wav);
  // Past the clapperboard's beep, where the first word starts.
  const from = Math.round((CLAP_AT + 0.2) * rate);
  return (from + soundBounds(samples.subarray(from), rate).first) / rate - speech.words[0].start;
}

/**
 * Where in `file` the clapperboard's white picture and its beep begin: the first mostly white
 * frame and the first loud sample before the first word.
 */
function clap(file) {
  const report = path.join(mediaDir, 'clap.txt');
  ffmpeg('-i', file, '-t', '0.7', '-vf', `signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=${report}`, '-f', 'null', '-');
  // Lines "frame:<n> pts:<pts> pts_time:<t>", each followed by "lavfi.signalstats.YAVG=<luma>".
  const lines = readFileSync(report, 'utf8').split('\n');
  const white = lines.findIndex((line, i) => i > 0 && Number(line.split('=')[1]) > 200 && lines[i - 1].includes('pts_time:'));
  const picture = white > 0 ? Number(lines[white - 1].split('pts_time:')[1]) : Number.NaN;
  const wav = path.join(mediaDir, 'clap.wav');
  ffmpeg('-i', file, '-map', '0:a:0', '-t', '0.7', '-ac', '1', '-ar', '48000', '-c:a', 'pcm_s16le', wav);
  const { samples } = readWavSamples(wav);
  const loud = samples.findIndex((v) => Math.abs(v) > 8000);
  return { picture, sound: loud / 48000 };
}

/** Asserts that the export's clapperboard shows and sounds as far apart as the footage's, within a frame. */
function assertInStep(source, exported, fps, what) {
  const [made, out] = [clap(source), clap(exported)];
  const drift = out.picture - out.sound - (made.picture - made.sound);
  assert.ok(Math.abs(drift) <= 1 / fps + 0.002, `${what}: the flash comes ${(out.picture - out.sound).toFixed(3)} s after the beep, in the footage ${(made.picture - made.sound).toFixed(3)} s: ${JSON.stringify({ made, out })}`);
}

/** For each true word the transcript has a word over, the engine's start of it minus the true onset. */
function offsets(words, shift) {
  const out = new Map();
  for (const truth of speech.words) {
    const [start, end] = [truth.start + shift, truth.end + shift];
    const word = words.find((w) => w.text.toLowerCase().replace(/[^a-z]/g, '') === truth.text && w.sourceEnd > start && w.sourceStart < end);
    if (word) out.set(truth.text, word.sourceStart - start);
  }
  return out;
}

/** Asserts the words' times against the truth of `file`'s sound and, given the plain MP4's, against those. */
function assertWordTimes(words, what, file, stream = 0) {
  const found = offsets(words, soundShift(file, stream));
  const shown = JSON.stringify(Object.fromEntries([...found].map(([w, o]) => [w, +o.toFixed(3)])));
  assert.ok(found.size >= WORDS.length - 3, `${what}: the engine heard ${JSON.stringify(words.map((w) => w.text))}`);
  assert.ok(Math.abs(median([...found.values()])) <= NEAR_TRUTH, `${what}: the words start off their true onsets by ${shown}`);
  if (!mp4Offsets) return found;
  const shifts = [...found].filter(([w]) => mp4Offsets.has(w)).map(([w, o]) => o - mp4Offsets.get(w));
  assert.ok(Math.abs(median(shifts)) <= SAME_AS_MP4, `${what}: the words lie ${shifts.map((s) => s.toFixed(3)).join(', ')} s from where the same speech in MP4 puts them`);
  return found;
}

/** "Duplicate clip" from the menu of the timeline's clip `clipId`; the saved body once it holds `clips` storyline clips. */
async function duplicateFromMenu(timeline, read, clipId, clips) {
  await timeline.openMenuOf(clipId);
  await timeline.choose('Duplicate clip');
  return waitFor('the duplicate in the project file', () => {
    const doc = read();
    return doc.clips.length === clips && doc;
  }, 15_000);
}

/** Cuts the transcript's word `text` by a double click on it and Delete; the saved body after the cut. */
async function cutWord(read, doc, text) {
  // The transcript shows the words in the order they play, which is not the saved order when several streams were heard.
  const index = await page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].findIndex((w) => w.textContent.toLowerCase().includes(${JSON.stringify(text)}))`);
  assert.ok(index >= 0, `no "${text}" in ${JSON.stringify(doc.projectTranscript.words.map((w) => w.text))}`);
  const box = await waitFor(`the word "${text}"`, () => transcriptWordBox(page, index));
  const at = { x: (box.left + box.right) / 2, y: box.y };
  await doubleClick(page, at);
  await waitFor('the word selected', () => page.evaluate(`[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent.trim().toLowerCase()).join(' ') === ${JSON.stringify(text)}`));
  await pressKey(page, 'Delete', 'Delete', 46);
  return waitFor('the cut in the project file', () => {
    const next = read();
    return next.clips.length === doc.clips.length + 1 && next;
  }, 15_000);
}

/** The export's sound heard again: the cut word is gone and its neighbours are still there. */
function assertHeard(file, what) {
  const heard = pocketsphinxContinuous(file).map((w) => w.text);
  assert.ok(!heard.includes(CUT_WORD), `${what} still says "${CUT_WORD}": "${heard.join(' ')}"`);
  for (const kept of ['beautiful', 'problem', 'telephone']) assert.ok(heard.includes(kept), `${what} does not say "${kept}": "${heard.join(' ')}"`);
}

/**
 * Exports with the dialog's choices, closes it and checks the file lasts as long as the edit (its
 * picture to within a frame of the export's rate, being whole frames); its probe.
 */
async function exportEdit(doc, what) {
  const file = await exportFromEditor(page);
  await closeExportDialog(page);
  const probed = probe(file);
  const length = storylineLength(doc);
  for (const stream of probed.streams) {
    const [n, d] = stream.codec_type === 'video' ? stream.avg_frame_rate.split('/').map(Number) : [1, 0];
    const near = Math.max(0.05, 0.02 + d / n);
    assert.ok(Math.abs(Number(stream.duration) - length) <= near, `${what}: its ${stream.codec_type} lasts ${stream.duration} s, the edit ${length.toFixed(3)} s`);
  }
  return { file, probed };
}

test('29.97 fps MP4: words where they are spoken, the cut on its frames, the export without the word', async () => {
  const { read } = await newProjectWith(forms.ntsc);
  const doc = await transcribe(read);
  mp4Offsets = assertWordTimes(doc.projectTranscript.words, 'the 29.97 fps MP4', forms.ntsc);
  const cut = await cutWord(read, doc, CUT_WORD);
  // Both edges of the cut fall on frame boundaries of 30000/1001 frames a second.
  for (const edge of [cut.clips[0].out, cut.clips[1].in]) {
    const frames = (edge * 30000) / 1001;
    assert.ok(Math.abs(frames - Math.round(frames)) < 0.01, `the cut edge ${edge} s lies ${frames.toFixed(3)} frames in`);
  }
  const garden = speech.words.find((w) => w.text === CUT_WORD);
  assert.ok(cut.clips[0].out < garden.start && cut.clips[1].in > garden.end, `the cut ${cut.clips[0].out}–${cut.clips[1].in} leaves part of "${CUT_WORD}" (${garden.start}–${garden.end})`);
  const { file } = await exportEdit(cut, 'the 29.97 fps export');
  assertHeard(file, 'the 29.97 fps export');
  assertInStep(forms.ntsc, file, 30000 / 1001, 'the 29.97 fps export');
});

test('a WebM recording (VP9, Opus, uneven frames): its words are where the same speech in MP4 has them', async () => {
  const { read } = await newProjectWith(forms.webm);
  const doc = await transcribe(read);
  assertWordTimes(doc.projectTranscript.words, 'the WebM recording', forms.webm);
  const cut = await cutWord(read, doc, CUT_WORD);
  const { file } = await exportEdit(cut, 'the WebM export');
  assertHeard(file, 'the WebM export');
  assertInStep(forms.webm, file, 24, 'the WebM export');
});

test('a WebM screen recording at 30 frames a second on average: read and exported at 30, sound and picture in step', async () => {
  const { placed } = await newProjectWith(forms.webm30);
  const times = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'packet=pts_time', '-of', 'csv=p=0', forms.webm30], { encoding: 'utf8' })
    .split('\n').filter((line) => line.trim() !== '').map(Number).sort((a, b) => a - b);
  const truth = (times.length - 1) / (times.at(-1) - times[0]);
  const { frameRate } = placed.sources.find((s) => s.id === placed.clips[0].sourceId).info;
  assert.ok(Math.abs(frameRate - truth) <= 1, `the recording is read at ${frameRate} frames a second; its frames come at ${truth.toFixed(2)}`);
  await waitFor('the canvas button at 30 fps', () => page.evaluate(`document.querySelector('button.lq-canvas-button')?.textContent.endsWith(' · 30fps')`));
  const { file, probed } = await exportEdit(placed, 'the screen recording\'s export');
  assert.equal(probed.streams.find((s) => s.codec_type === 'video').avg_frame_rate, '30/1', 'the export\'s frame rate');
  assertInStep(forms.webm30, file, 30, 'the screen recording\'s export');
});

test('an MKV whose voice is on its second sound stream: that stream is placed, transcribed, cut and heard in the export', async () => {
  const { read, placed } = await newProjectWith(forms.mkv);
  // The picture's clip has no sound of its own; each stream plays from a clip of its own under it.
  assert.equal(placed.clips[0].audioEnabled, false, JSON.stringify(placed.clips));
  const streamOf = (sourceId) => placed.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;
  assert.deepEqual((placed.liftedClips ?? []).map((c) => streamOf(c.sourceId)).sort(), [1, 2], JSON.stringify(placed.liftedClips));
  const doc = await transcribe(read);
  const words = doc.projectTranscript.words;
  assert.deepEqual([...new Set(words.map((w) => streamOf(w.sourceId)))], [2], `the words come from ${JSON.stringify([...new Set(words.map((w) => w.sourceId))])}`);
  assertWordTimes(words, 'the MKV\'s second stream', forms.mkv, 1);
  const cut = await cutWord(read, doc, CUT_WORD);
  // The cut takes the word out of every stream's clip with the picture.
  const kept = cut.clips.map((c) => [c.in, c.out]);
  for (const stream of [1, 2]) {
    const clips = cut.liftedClips.filter((c) => streamOf(c.sourceId) === stream).map((c) => [c.in, c.out]);
    const same = clips.length === kept.length && clips.every((edges, i) => edges.every((t, e) => Math.abs(t - kept[i][e]) < 1e-6));
    assert.ok(same, `stream ${stream} plays ${JSON.stringify(clips)} beside the picture's ${JSON.stringify(kept)}`);
  }
  const { file } = await exportEdit(cut, 'the MKV export');
  assertHeard(file, 'the MKV export');
  // The preview plays the same edit: the voice of the second stream, without the cut word.
  const [left] = await previewSound(desktop, page);
  const played = path.join(mediaDir, 'mkv-preview.wav');
  writeWavSamples(played, Int16Array.from(left, (v) => Math.round(Math.max(-1, Math.min(1, v)) * 32767)), 48000);
  assertHeard(played, 'the MKV\'s preview');
});

/** Asserts that the placed MKV's picture has no sound of its own and each stream a sound clip. */
function assertStreamClips(placed) {
  assert.equal(placed.clips[0].audioEnabled, false, JSON.stringify(placed.clips));
  const streamOf = (sourceId) => placed.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;
  assert.deepEqual((placed.liftedClips ?? []).map((c) => streamOf(c.sourceId)).sort(), [1, 2], JSON.stringify(placed.liftedClips));
}

test('an MKV card dragged onto the empty timeline lands with a sound clip for each stream', async () => {
  const drag = async () => {
    const at = (selector) =>
      waitFor(selector, () =>
        page.evaluate(`(() => {
          const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
          return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
        })()`),
      );
    const [from, to] = [await at('.lq-media-card .lq-media-thumb, .lq-media-card'), await at('.timeline')];
    const mouse = (type, { x, y }, buttons) => page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
    await mouse('mouseMoved', from, 0);
    await mouse('mousePressed', from, 1);
    for (let i = 1; i <= 12; i += 1) {
      await mouse('mouseMoved', { x: from.x + ((to.x - from.x) * i) / 12, y: from.y + ((to.y - from.y) * i) / 12 }, 1);
      await new Promise((resolve) => setTimeout(resolve, 30));
    }
    await waitFor('the timeline taking the drop', () => page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`));
    await mouse('mouseReleased', to, 0);
  };
  assertStreamClips((await newProjectWith(forms.mkv, drag)).placed);
});

/**
 * Opens the project `name` saved as `id`.json with one clip of the MKV playing its own sound, and
 * asserts it opens split by stream, saved so, with no step to undo; a reader of its body, and the body.
 */
async function openSplitByStream(name, id) {
  await openFromHome(page, name);
  const read = () => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
  const opened = await waitFor('the streams\' clips in the project file', () => {
    const doc = read();
    return doc.liftedClips?.length === 2 && doc;
  }, 30_000);
  assertStreamClips(opened);
  // Undo has nothing to take back: the split is part of the project as it opened.
  await waitFor('the timeline\'s Undo', () => page.evaluate(`document.querySelector('button.timelineToolButton[title="Undo"]') !== null`));
  assert.equal(await page.evaluate(`document.querySelector('button.timelineToolButton[title="Undo"]').disabled`), true, 'Undo is offered right after opening');
  return { read, opened };
}

test('an MKV saved by another program as one stream opens with a sound clip for each stream, saved, and no step to undo', async () => {
  await openSplitByStream('Written camera', 'written');
});

test('an MKV with two microphones that an earlier build saved as one clip playing the first, with that stream\'s words: it opens with a sound clip for each stream and no step to undo, every word still in the transcript, and the second microphone transcribed as a new part gives no word twice', async () => {
  // The earlier build read the file's streams, left its clip playing the first and heard each word
  // there where it is spoken.
  const { placed } = await newProjectWith(forms.twin);
  const camera = placed.sources.find((s) => s.audioStreamOf === undefined);
  assert.deepEqual(camera.info.audioStreams.map((s) => s.index), [1, 2]);
  const shift = soundShift(forms.twin, 0);
  const length = placed.clips[0].out;
  const words = speech.words.map((w, i) => ({ id: `c1:${i}`, text: w.text, sourceId: camera.id, sourceStart: w.start + shift, sourceEnd: w.end + shift, originClipId: 'c1' }));
  writeProjectFile(projectsDir, {
    id: 'earlier',
    name: 'Earlier camera',
    transcript: {
      kind: 'video',
      sources: [camera],
      clips: [{ id: 'c1', sourceId: camera.id, in: 0, out: length, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words, coverage: [{ sourceId: camera.id, sourceStart: 0, sourceEnd: length }] },
      cutIds: [],
      output: placed.output,
    },
  });
  const { read, opened } = await openSplitByStream('Earlier camera', 'earlier');
  assert.deepEqual(opened.projectTranscript.words, words);
  // The first stream's clip plays the words: each is shown, and only the second stream is left to transcribe.
  await showTranscriptView(page);
  const shown = () => page.evaluate(`document.querySelectorAll('.docEditor .docWord').length`);
  await waitFor(`the ${words.length} words shown`, async () => (await shown()) === words.length, 15_000);
  const second = opened.sources.find((s) => s.audioStreamOf === camera.id && s.info.audioStreamIndex === 2);
  const doc = await transcribe(read, 'Transcribe new parts (1)', (now) => now.projectTranscript.coverage?.some((c) => c.sourceId === second.id));
  const now = doc.projectTranscript.words;
  for (const word of words) assert.ok(now.some((w) => w.id === word.id && w.sourceStart === word.sourceStart), `"${word.text}" (${word.id}) is gone: ${JSON.stringify(now)}`);
  for (const truth of speech.words) {
    const over = now.filter((w) => w.text.toLowerCase().replace(/[^a-z]/g, '') === truth.text && w.sourceEnd > truth.start + shift && w.sourceStart < truth.end + shift);
    assert.ok(over.length <= 1, `"${truth.text}" is in the transcript ${over.length} times: ${JSON.stringify(now.map((w) => [w.text, w.sourceId, w.sourceStart]))}`);
  }
  assert.equal(await shown(), now.length);
});

/** Asserts that each stream of the duplicated MKV plays from a clip under its picture and under the copy, `length` later. */
function assertStreamsUnderCopy(doc, length) {
  const streamOf = (sourceId) => doc.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;
  for (const stream of [1, 2]) {
    const starts = doc.liftedClips.filter((c) => streamOf(c.sourceId) === stream).map((c) => c.connectStartSec ?? 0).sort((a, b) => a - b);
    assert.ok(starts.length === 2 && Math.abs(starts[0]) < 1e-6 && Math.abs(starts[1] - length) < 1e-6, `stream ${stream} plays from ${JSON.stringify(starts)}, the copy from ${length}`);
  }
}

test('an MKV\'s picture duplicated from its menu: the copy plays each stream under it and says the words in the export', async () => {
  const { read, placed } = await newProjectWith(forms.mkv);
  assertStreamClips(placed);
  const timeline = timelineDriver(page);
  const doubled = await duplicateFromMenu(timeline, read, placed.clips[0].id, 2);
  const length = placed.clips[0].out - placed.clips[0].in;
  assertStreamsUnderCopy(doubled, length);
  const { file } = await exportEdit(doubled, 'the duplicated MKV export');
  // The copy's half of the export: the voice starts where it does in the file, and every word is heard.
  const copyHalf = path.join(mediaDir, 'duplicate-half.wav');
  ffmpeg('-ss', String(length), '-i', file, '-map', '0:a:0', '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', copyHalf);
  const { samples, rate } = readWavSamples(copyHalf);
  const bounds = soundBounds(samples, rate);
  assert.ok(bounds, 'the copy\'s half of the export is silent');
  const onset = bounds.first / rate;
  const truth = speech.words[0].start + soundShift(forms.mkv, 1);
  assert.ok(Math.abs(onset - truth) <= 0.1, `the copy's voice starts ${onset.toFixed(3)} s into it, in the file ${truth.toFixed(3)} s`);
  const heard = pocketsphinxContinuous(copyHalf).map((w) => w.text);
  for (const word of ['beautiful', 'garden', 'problem', 'telephone']) assert.ok(heard.includes(word), `the copy does not say "${word}": "${heard.join(' ')}"`);
});

/**
 * Chooses the picture alone and splits it in the long pause before "beautiful", whose onset in the
 * file is `shift` later than rendered; its streams' clips stay whole. The saved body and the index
 * of "beautiful".
 */
async function splitPicture(timeline, read, placed, shift) {
  await timeline.clickCard(placed.clips[0].id);
  const pause = speech.words.findIndex((w) => w.text === 'beautiful');
  await seekTo(page, (speech.words[pause - 1].end + speech.words[pause].start) / 2 + shift);
  await press('Split', 'button[aria-label="Split clip at playhead"]');
  const split = await waitFor('the split in the project file', () => {
    const doc = read();
    return doc.clips.length === 2 && doc;
  }, 15_000);
  assert.equal(split.liftedClips.length, 2, JSON.stringify(split.liftedClips));
  return { split, pause };
}

test('the second piece of an MKV\'s split picture duplicated from its menu: the copy plays that piece\'s voice in the export', async () => {
  const { read, placed } = await newProjectWith(forms.mkv);
  assertStreamClips(placed);
  const timeline = timelineDriver(page);
  const shift = soundShift(forms.mkv, 1);
  const { split, pause } = await splitPicture(timeline, read, placed, shift);
  const doubled = await duplicateFromMenu(timeline, read, split.clips[1].id, 3);
  const piece = split.clips[1];
  const { file } = await exportEdit(doubled, 'the export of the duplicated piece');
  // The copy's part of the export starts where the piece ends and says what the piece says, from its first word on.
  const copyPart = path.join(mediaDir, 'duplicate-piece.wav');
  ffmpeg('-ss', String(piece.out), '-i', file, '-map', '0:a:0', '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', copyPart);
  const { samples, rate } = readWavSamples(copyPart);
  const bounds = soundBounds(samples, rate);
  assert.ok(bounds, 'the copy of the piece is silent in the export');
  const truth = speech.words[pause].start + shift - piece.in;
  assert.ok(Math.abs(bounds.first / rate - truth) <= 0.1, `the copy's voice starts ${(bounds.first / rate).toFixed(3)} s into it, in the piece ${truth.toFixed(3)} s`);
  const heard = pocketsphinxContinuous(copyPart).map((w) => w.text);
  for (const word of ['garden', 'problem', 'telephone']) assert.ok(heard.includes(word), `the copy does not say "${word}": "${heard.join(' ')}"`);
});

/** Asserts that every picture of the MKV's edit plays over each stream's sound of its own stretch of the file, from its start. */
function assertOwnSound(doc) {
  const streamOf = (sourceId) => doc.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;
  let at = doc.headGapSec ?? 0;
  for (const clip of doc.clips) {
    for (const stream of [1, 2]) {
      const under = doc.liftedClips.filter((c) => streamOf(c.sourceId) === stream && Math.abs((c.connectStartSec ?? 0) - at) < 1e-6);
      const same = under.length === 1 && Math.abs(under[0].in - clip.in) < 1e-6 && Math.abs(under[0].out - clip.out) < 1e-6;
      assert.ok(same, `the picture ${clip.in}–${clip.out} at ${at.toFixed(3)} s plays over stream ${stream}'s ${JSON.stringify(under.map((c) => [c.in, c.out]))}: ${JSON.stringify(doc.liftedClips.map((c) => [streamOf(c.sourceId), c.connectStartSec, c.in, c.out]))}`);
    }
    at += clip.out - clip.in + (clip.gapAfterSec ?? 0);
  }
}

test('an MKV whose two microphones carry one voice: each word once where spoken, and a piece of its split and cut picture copied and pasted, all of them duplicated, the first deleted, the second moved and the second\'s start removed with Q, play over their own sound', async () => {
  const { read, placed } = await newProjectWith(forms.twin);
  assertStreamClips(placed);
  const doc = await transcribe(read);
  const words = doc.projectTranscript.words;
  const shift = soundShift(forms.twin, 0);
  for (const truth of speech.words) {
    const over = words.filter((w) => w.text.toLowerCase().replace(/[^a-z]/g, '') === truth.text && w.sourceEnd > truth.start + shift && w.sourceStart < truth.end + shift);
    assert.ok(over.length <= 1, `"${truth.text}" is in the transcript ${over.length} times: ${JSON.stringify(words.map((w) => [w.text, w.sourceId, w.sourceStart]))}`);
  }
  assertWordTimes(words, 'the MKV\'s two microphones', forms.twin, 0);
  // The split leaves each stream one clip under both pieces; the cut then takes "garden" out of the second piece and its sound.
  const timeline = timelineDriver(page);
  const { split } = await splitPicture(timeline, read, placed, shift);
  const cut = await cutWord(read, split, CUT_WORD);
  // The second piece, whose sound clips start under the first, copied and pasted between the two.
  await timeline.clickCard(cut.clips[1].id);
  await pressKey(page, 'c', 'KeyC', 67, 2);
  await seekTo(page, cut.clips[0].out - cut.clips[0].in);
  await pressKey(page, 'v', 'KeyV', 86, 2);
  const pasted = await waitFor('the pasted piece in the project file', () => {
    const now = read();
    return now.clips.length === cut.clips.length + 1 && now;
  }, 15_000);
  assertOwnSound(pasted);
  for (const [i, clip] of pasted.clips.entries()) await timeline.clickCard(clip.id, i === 0 ? 0 : 8);
  const doubled = await duplicateFromMenu(timeline, read, pasted.clips[0].id, 2 * pasted.clips.length);
  assertOwnSound(doubled);
  const garden = speech.words.find((w) => w.text === CUT_WORD);
  const playing = doubled.liftedClips.filter((c) => c.in < garden.end + shift && c.out > garden.start + shift);
  assert.deepEqual(playing, [], `"${CUT_WORD}" (${garden.start}–${garden.end} s) is played by ${JSON.stringify(playing)}`);
  // Back to the cut, whose first piece deleted takes its part of the sound under it and the next piece keeps the rest.
  for (let i = 0; i < 2; i += 1) await press('Undo', 'button.timelineToolButton[title="Undo"]');
  const undone = await waitFor('the cut again in the project file', () => {
    const now = read();
    return now.clips.length === cut.clips.length && now;
  }, 15_000);
  await timeline.clickCard(undone.clips[0].id);
  await pressKey(page, 'Delete', 'Delete', 46);
  const deleted = await waitFor('the deleted piece gone from the project file', () => {
    const now = read();
    return now.clips.length === cut.clips.length - 1 && now;
  }, 15_000);
  assertOwnSound(deleted);
  // Back to the cut again, its second piece moved a place earlier with Alt+Left takes its part of the sound along.
  await press('Undo', 'button.timelineToolButton[title="Undo"]');
  await waitFor('the cut again in the project file', () => read().clips.length === cut.clips.length, 15_000);
  await timeline.clickCard(cut.clips[1].id);
  await pressKey(page, 'ArrowLeft', 'ArrowLeft', 37, 1);
  const moved = await waitFor('the moved piece in the project file', () => {
    const now = read();
    return now.clips[0].id === cut.clips[1].id && now;
  }, 15_000);
  assertOwnSound(moved);
  // Back to the cut once more, Q in its second piece removes that piece up to the playhead; the first keeps its sound.
  await press('Undo', 'button.timelineToolButton[title="Undo"]');
  await waitFor('the cut again in the project file', () => read().clips[0].id === cut.clips[0].id, 15_000);
  const second = cut.clips[1];
  await seekTo(page, cut.clips[0].out - cut.clips[0].in + 0.3);
  await pressKey(page, 'q', 'KeyQ', 81);
  const trimmed = await waitFor('the second piece\'s start removed in the project file', () => {
    const now = read();
    return now.clips[1].id === second.id && now.clips[1].in > second.in + 0.2 && now;
  }, 15_000);
  assertOwnSound(trimmed);
});

test('an MKV with two microphones, the first\'s sound clip trimmed to start in the pause before "beautiful" and transcribed, then its start dragged back and Transcribe new parts: each word once, where it is spoken', async () => {
  const { read, placed } = await newProjectWith(forms.twin);
  assertStreamClips(placed);
  const timeline = timelineDriver(page);
  await timeline.pressFit();
  const shift = soundShift(forms.twin, 0);
  const streamOf = (sourceId) => placed.sources.find((s) => s.id === sourceId)?.info.audioStreamIndex;
  const first = placed.liftedClips.find((c) => streamOf(c.sourceId) === 1);
  // Its words are the file's own: they and its coverage name the camera's source.
  const heardAs = placed.sources.find((s) => s.audioStreamOf === undefined).id;
  const card = `.timelineClipCard[data-lane="audio"][data-clip-id="${first.id}"]`;
  /** Drags the first stream's start to `to` s of the file; the saved body once its start is near it. */
  const dragStart = async (to) => {
    const now = read().liftedClips.find((c) => c.id === first.id);
    const width = await page.evaluate(`document.querySelector('${card}').getBoundingClientRect().width`);
    const edge = await timeline.pointOn(`${card} .timelineTrimHandle[data-side="in"]`, 0);
    await timeline.dragBy(edge, { x: edge.x + ((to - now.in) * width) / (now.out - now.in), y: edge.y });
    return waitFor(`the first stream's start near ${to.toFixed(2)} s in the project file`, () => {
      const doc = read();
      const clip = doc.liftedClips.find((c) => c.id === first.id);
      return Math.abs(clip.in - Math.max(to, 0)) < 0.3 && doc;
    }, 15_000);
  };
  const beautiful = speech.words.findIndex((w) => w.text === 'beautiful');
  const pause = (speech.words[beautiful - 1].end + speech.words[beautiful].start) / 2 + shift;
  const trimmed = await dragStart(pause);
  const start = trimmed.liftedClips.find((c) => c.id === first.id).in;
  assert.ok(start > speech.words[beautiful - 1].end + shift, `the first stream starts at ${start} s, before "${speech.words[beautiful - 1].text}" ends`);
  const once = await transcribe(read);
  assert.equal(once.projectTranscript.coverage.find((c) => c.sourceId === heardAs)?.sourceStart, start);
  // Its start dragged before the file's: the clip takes the file from its start, a new part of the first stream alone.
  await dragStart(-1);
  const doc = await transcribe(read, 'Transcribe new parts (1)', (now) => now.projectTranscript.coverage.some((c) => c.sourceId === heardAs && c.sourceStart < 1e-6));
  const words = doc.projectTranscript.words;
  for (const truth of speech.words) {
    const over = words.filter((w) => w.text.toLowerCase().replace(/[^a-z]/g, '') === truth.text && w.sourceEnd > truth.start + shift && w.sourceStart < truth.end + shift);
    assert.ok(over.length <= 1, `"${truth.text}" is in the transcript ${over.length} times: ${JSON.stringify(words.map((w) => [w.text, w.sourceId, w.sourceStart]))}`);
  }
  assertWordTimes(words, 'the MKV\'s microphones transcribed in two runs', forms.twin, 0);
});

test('an MKV with two microphones, its picture\'s start dragged into the pause before "beautiful": both streams are trimmed with it and the export speaks in step', async () => {
  const { read, placed } = await newProjectWith(forms.twin);
  assertStreamClips(placed);
  const timeline = timelineDriver(page);
  await timeline.pressFit();
  const shift = soundShift(forms.twin, 0);
  const beautiful = speech.words.find((w) => w.text === 'beautiful');
  // Into the pause, 0.3 s before the word: a picture trimmed without its sound would start on "my" at 0.6 s.
  const wanted = beautiful.start + shift - 0.3;
  const card = timeline.cardSelector(placed.clips[0].id);
  const width = await page.evaluate(`document.querySelector('${card}').getBoundingClientRect().width`);
  const edge = await timeline.pointOn(`${card} .timelineTrimHandle[data-side="in"]`, 0);
  await timeline.dragBy(edge, { x: edge.x + (wanted * width) / (placed.clips[0].out - placed.clips[0].in), y: edge.y });
  const trimmed = await waitFor('the trimmed start in the project file', () => {
    const now = read();
    return now.clips[0].in > 1 && now;
  }, 15_000);
  const start = trimmed.clips[0].in;
  assert.ok(start > beautiful.start + shift - 0.6 && start < beautiful.start + shift - 0.05, `the start was dragged to ${start} s, "beautiful" begins at ${beautiful.start + shift} s`);
  assertOwnSound(trimmed);
  const { file } = await exportEdit(trimmed, 'the export of the trimmed camera');
  const wav = path.join(mediaDir, 'trimmed-camera.wav');
  ffmpeg('-i', file, '-map', '0:a:0', '-ac', '1', '-ar', '16000', '-c:a', 'pcm_s16le', wav);
  const { samples, rate } = readWavSamples(wav);
  const bounds = soundBounds(samples, rate);
  assert.ok(bounds, 'the export of the trimmed camera is silent');
  const truth = beautiful.start + shift - start;
  assert.ok(Math.abs(bounds.first / rate - truth) <= 0.1, `the export's voice starts at ${(bounds.first / rate).toFixed(3)} s, under the picture "beautiful" begins at ${truth.toFixed(3)} s`);
  const heard = pocketsphinxContinuous(wav).map((w) => w.text);
  assert.ok(heard.includes('beautiful') && !heard.includes('brother'), `the export says "${heard.join(' ')}"`);
});

test('a phone\'s upright MOV (44.1 kHz mono): shown and exported upright, its words in time', async () => {
  const { read, placed } = await newProjectWith(forms.phone);
  assert.deepEqual([placed.sources[0].info.width, placed.sources[0].info.height], [360, 640]);
  // The upright picture stands in the middle of the landscape canvas: its own bottom left is red,
  // its top left and bottom right are not.
  const canvas = placed.output ?? { width: 1920, height: 1080 };
  const share = (canvas.height * 360) / 640 / canvas.width;
  const x = (f) => 0.5 + (f - 0.5) * share;
  const corners = async (read) => ({ bottomLeft: await read(x(0.1), 0.9), topLeft: await read(x(0.1), 0.1), bottomRight: await read(x(0.9), 0.9) });
  const shown = await waitFor('the upright picture in the preview', async () => {
    const seen = await corners((fx, fy) => stagePixel(page, fx, fy));
    return isRed(seen.bottomLeft) && seen;
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await corners((fx, fy) => stagePixel(page, fx, fy)))}`);
  });
  assert.ok(!isRed(shown.topLeft) && !isRed(shown.bottomRight), JSON.stringify(shown));
  const doc = await transcribe(read);
  assertWordTimes(doc.projectTranscript.words, 'the phone\'s 44.1 kHz mono sound', forms.phone);
  const cut = await cutWord(read, doc, CUT_WORD);
  const { file, probed } = await exportEdit(cut, 'the phone export');
  const video = probed.streams.find((s) => s.codec_type === 'video');
  assert.ok(within(video.width / video.height, 1.76, 1.79), `the export is ${video.width}x${video.height}`);
  const exported = await corners(async (fx, fy) => {
    const rgb = execFileSync('ffmpeg', ['-v', 'error', '-ss', '1', '-i', file, '-frames:v', '1', '-vf', `crop=1:1:${Math.floor(fx * video.width)}:${Math.floor(fy * video.height)},format=rgb24`, '-f', 'rawvideo', '-']);
    return { r: rgb[0], g: rgb[1], b: rgb[2] };
  });
  assert.ok(isRed(exported.bottomLeft) && !isRed(exported.topLeft) && !isRed(exported.bottomRight), `the export's picture: ${JSON.stringify(exported)}`);
  assertHeard(file, 'the phone export');
});

test('an M4A with no picture: transcribed, cut and exported as sound', async () => {
  const { read } = await newProjectWith(forms.m4a);
  const doc = await transcribe(read);
  assertWordTimes(doc.projectTranscript.words, 'the M4A', forms.m4a);
  const cut = await cutWord(read, doc, CUT_WORD);
  const { file, probed } = await exportEdit(cut, 'the M4A export');
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);
  assertHeard(file, 'the M4A export');
});

test('an MKV put on the timeline by an assistant\'s add_to_timeline lands with a sound clip for each stream, and its duplicate_clips copies them with the picture and its trim_clip_edge trims them with it', async () => {
  const earlier = new Set(readdirSync(projectsDir));
  let projectId;
  const byAssistant = async () => {
    projectId = path.basename(readdirSync(projectsDir).find((n) => n.endsWith('.json') && !earlier.has(n)), '.json');
    assistant = await connectAssistant(desktop, path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent'));
    const answer = await assistant.callTool({ name: 'add_to_timeline', arguments: { projectId, sourceIds: ['s1'] } });
    assert.notEqual(answer.isError, true, toolText(answer));
  };
  const { read, placed } = await newProjectWith(forms.mkv, byAssistant);
  assertStreamClips(placed);
  const answer = await assistant.callTool({ name: 'duplicate_clips', arguments: { projectId, clipIds: [placed.clips[0].id] } });
  assert.notEqual(answer.isError, true, toolText(answer));
  const doubled = await waitFor('the duplicate in the project file', () => {
    const doc = read();
    return doc.clips.length === 2 && doc;
  }, 15_000);
  assertStreamsUnderCopy(doubled, placed.clips[0].out - placed.clips[0].in);
  // The copy's start trimmed to 1 s by trim_clip_edge: each stream under it is trimmed with it.
  const trim = await assistant.callTool({ name: 'trim_clip_edge', arguments: { projectId, clipId: doubled.clips[1].id, edge: 'start', sourceTime: 1 } });
  assert.notEqual(trim.isError, true, toolText(trim));
  const trimmed = await waitFor('the trimmed copy in the project file', () => {
    const doc = read();
    return Math.abs(doc.clips[1].in - 1) < 1e-6 && doc;
  }, 15_000);
  assertOwnSound(trimmed);
});
