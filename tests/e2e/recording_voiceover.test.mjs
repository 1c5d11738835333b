// A voiceover recorded over an open project in the running application, as a user records one: the
// playhead set, the timeline's record-audio button, Record in the recorder bar while beeps of a
// known rhythm play into the microphone and the timeline plays, then Stop. The take holds the beeps
// at their rhythm; it lands as a sound clip at the playhead where Record was pressed, cut to where
// playback stopped; undo takes it away and redo brings it back; the export plays the beeps at the
// placement at the take's level. A take discarded from the bar leaves no file and no clip, and the
// playhead goes back to where the take began. A take of the timeline's own sound, as a microphone
// beside the speakers hears it, lands where that sound plays on the timeline. With the timeline's
// sound off for a take, the timeline plays silent during it and is heard again after it. A take
// whose bar the window manager closes is kept and placed, and the timeline stops with it. A take
// that ends while another project is open stays off both timelines. A take of the microphone and
// the computer's sound on separate tracks lands as a clip for each, and the export plays both.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, openProjectCard, press, pressKey, projectFolders, seekTo, sleep, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { beepStarts, exportFromHome } from './export_fixtures.mjs';
import { launchRecorder, recorderDriver } from './recording_fixtures.mjs';

let desktop;
let app;
let page;
let takes;
let events;
let eventSeen;
let invoke;
let exportsDir;
let beeps;

// Beeps of 1 kHz, 60 ms long, at peak 0.5, starting 0, 0.6 and 1.5 s into every 2 s: the gaps
// between them (0.6, 0.9, 0.5 s) say where in the rhythm a beep falls.
const RHYTHM = [0, 0.6, 1.5];
const PERIOD = 2;
const GAPS = RHYTHM.map((at, i) => (RHYTHM[i + 1] ?? PERIOD + RHYTHM[0]) - at);
const PLACEMENT = 3;
/** The expression that is 1 while a beep sounds at time t. */
const beepsOn = () => RHYTHM.map((at) => `between(mod(t\\,${PERIOD})\\,${at}\\,${at + 0.06})`).join('+');
const FOOTAGE_SECONDS = 12;
/**
 * The way from the speakers to the microphone through the sound server's loopback, once it has
 * settled (a beep played into the speakers, heard through it and straight from the speakers by
 * two like loopbacks into one recorder, comes 13 ms later at first and 20 ms later from a few
 * seconds on).
 */
const LOOPBACK_SEC = 0.02;

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  // Silent footage, so that whatever the export plays is the voiceover.
  const footage = path.join(mediaDir, 'quiet.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${FOOTAGE_SECONDS}`, '-f', 'lavfi', '-i', `anullsrc=r=48000:cl=stereo:d=${FOOTAGE_SECONDS}`,
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', footage,
  ]);
  writeProjectFile(projectsDir, {
    id: 'narrated',
    name: 'Narrated',
    transcript: {
      kind: 'video',
      sources: [{ id: 'quiet', sourcePath: footage, proxyPath: footage, info: { duration: FOOTAGE_SECONDS, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioChannels: 2, audioSampleRate: 48000 } }],
      clips: [{ id: 'c1', sourceId: 'quiet', in: 0, out: FOOTAGE_SECONDS, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: 320, height: 180, fps: 30, quality: 'small' },
    },
  });
  // The same footage with the beeps as its own sound, at the same rhythm from its first frame.
  const beeping = path.join(mediaDir, 'beeping.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${FOOTAGE_SECONDS}`, '-f', 'lavfi', '-i', `aevalsrc='0.5*sin(2*PI*1000*t)*(${beepsOn()})':s=48000:c=stereo:d=${FOOTAGE_SECONDS}`,
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', beeping,
  ]);
  writeProjectFile(projectsDir, {
    id: 'synced',
    name: 'Synced',
    transcript: {
      kind: 'video',
      sources: [{ id: 'beeping', sourcePath: beeping, proxyPath: beeping, info: { duration: FOOTAGE_SECONDS, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioChannels: 2, audioSampleRate: 48000 } }],
      clips: [{ id: 'c1', sourceId: 'beeping', in: 0, out: FOOTAGE_SECONDS, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: 320, height: 180, fps: 30, quality: 'small' },
    },
  });
  writeProjectFile(projectsDir, {
    id: 'tracks',
    name: 'Two tracks',
    transcript: {
      kind: 'video',
      sources: [{ id: 'quiet', sourcePath: footage, proxyPath: footage, info: { duration: FOOTAGE_SECONDS, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioChannels: 2, audioSampleRate: 48000 } }],
      clips: [{ id: 'c1', sourceId: 'quiet', in: 0, out: FOOTAGE_SECONDS, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: 320, height: 180, fps: 30, quality: 'small' },
    },
  });
  beeps = path.join(desktop.root, 'beeps.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `aevalsrc='0.5*sin(2*PI*1000*t)*(${beepsOn()})':s=48000:c=stereo:d=40`, '-c:a', 'pcm_f32le', beeps]);
  ({ app, page, takes, events } = await launchRecorder(desktop));
  ({ eventSeen, invoke } = recorderDriver({ desktop, page, takes, events }));
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  await page.evaluate(`(() => {
    localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)});
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ folder: ${JSON.stringify(takes)}, audioSource: 'microphone', audioCountdownSeconds: 0,
      audioAddToTimeline: true, audioPlayTimeline: true, audioHearTimeline: true }));
    return true;
  })()`);
  await openProjectCard(page, 'Narrated');
});

after(async () => {
  await desktop?.stop();
});

const projectFile = (id) => JSON.parse(readFileSync(path.join(desktop.appDataDir, 'projects', `${id}.json`), 'utf8')).transcript;
const project = () => projectFile('narrated');
/** The lifted clip of the take at `file` in project `id`, once it is there. */
const takeClip = (id, file) =>
  waitFor('the voiceover clip in the project file', () => {
    const doc = projectFile(id);
    const source = doc.sources.find((s) => s.sourcePath === file);
    return source && (doc.liftedClips ?? []).find((c) => c.sourceId === source.id);
  }, 30_000);
const boxOf = (selector) =>
  page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
    return r && r.width > 0 ? { left: r.left, top: r.top, width: r.width } : null;
  })()`);
const playing = () => page.evaluate(`document.querySelector('.lq-transport-play')?.textContent === 'Pause'`);
const setRecorderPrefs = (change) =>
  page.evaluate(`(() => {
    const prefs = JSON.parse(localStorage.getItem('ve_recorder_prefs'));
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ ...prefs, ...${JSON.stringify(change)} }));
    return true;
  })()`);

/** The loudest sample the speakers play from now until the returned stop is called. */
function listenToSpeakers() {
  const reader = desktop.start('parec', ['-d', 'desk.monitor', '--latency-msec=10', '--format=float32le', '--rate=48000', '--channels=1', '--raw'], {
    name: 'parec-speakers', stdio: ['ignore', 'pipe', 'ignore'],
  });
  const chunks = [];
  reader.stdout.on('data', (chunk) => chunks.push(chunk));
  return async () => {
    const closed = new Promise((resolve) => reader.once('close', resolve));
    reader.kill('SIGTERM');
    await closed;
    const bytes = Buffer.concat(chunks);
    return new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4)).reduce((peak, v) => Math.max(peak, Math.abs(v)), 0);
  };
}
const caret = () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.value ?? NaN)`);

/**
 * The drawing of the growing take: the middles of its runs of loud columns (inked over more than
 * half its height), in CSS pixels from its left edge. The picture is painted a frame after its box
 * grows, so columns are read at the scale they were painted at, not stretched to the box.
 */
const drawnLoudMiddles = () =>
  page.evaluate(`(() => {
    const canvas = document.querySelector('.timelineLiveRecording[data-active] canvas');
    if (!canvas || canvas.width < 2) return null;
    const { width, height } = canvas;
    const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const loud = (x) => {
      let inked = 0;
      for (let y = 0; y < height; y++) if (pixels[(y * width + x) * 4 + 3] > 0) inked++;
      return inked > height / 2;
    };
    const middles = [];
    for (let x = 0, from = -1; x <= width; x++) {
      const on = x < width && loud(x);
      if (on && from < 0) from = x;
      if (!on && from >= 0) middles.push((from + x) / 2 / devicePixelRatio), (from = -1);
    }
    return middles;
  })()`);

/** A file's sound stream `stream` (the first unless told) decoded as one channel at 48 kHz, or channel `channel` of it. */
function samplesOf(file, channel, stream = 0) {
  const pick = channel === undefined ? ['-ac', '1'] : ['-af', `pan=mono|c0=c${channel}`];
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', `0:a:${stream}`, ...pick, '-ar', '48000', '-f', 'f32le', '-c:a', 'pcm_f32le', '-'], { maxBuffer: 1 << 28 });
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

/**
 * The beeps of `starts` that sound their whole 60 ms in `samples`: a take whose capture began
 * while a beep sounded opens with that beep's tail, which says nothing of the rhythm.
 */
const wholeBeeps = (samples, starts) =>
  starts.filter((at) => {
    const from = Math.round(at * 48000);
    let last = from;
    for (let i = from; i < Math.min(samples.length, from + 0.1 * 48000); i++) if (Math.abs(samples[i]) >= 0.1) last = i;
    return (last - from) / 48000 > 0.05;
  });

/** The loudest sample between two times. */
const peakBetween = (samples, from, to) => samples.subarray(Math.round(from * 48000), Math.round(to * 48000)).reduce((peak, v) => Math.max(peak, Math.abs(v)), 0);

/** The amplitude of a 440 Hz tone in `samples` between two times. */
function toneLevel(samples, from, to) {
  const [first, last] = [Math.round(from * 48000), Math.round(to * 48000)];
  let [re, im] = [0, 0];
  for (let i = first; i < last; i++) {
    const phase = (2 * Math.PI * 440 * i) / 48000;
    re += samples[i] * Math.cos(phase);
    im -= samples[i] * Math.sin(phase);
  }
  return (2 * Math.hypot(re, im)) / (last - first);
}

/** Opens the recorder bar from the timeline's record-audio button, ready to record sound. */
async function openVoiceoverBar() {
  await press(page, 'the timeline\'s record-audio button', '.timelineToolbar [data-action="record-audio"]');
  await waitFor('the recorder bar on screen', () => desktop.windows('Lumenquill Recorder').length === 1 || undefined, 20_000);
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar in its sound form', () => bar.evaluate(`document.querySelector('select[name="capture-mode"]')?.disabled === true || undefined`), 20_000);
  await waitFor('Record ready', () => bar.evaluate(`document.querySelector('[data-action="record"]')?.disabled === false || undefined`), 20_000);
  return bar;
}

/** Records with the beeps playing into the microphone until the take has run `seconds`; `end` ends it in the bar. */
async function recordBeeps(bar, seconds, end) {
  const startedBefore = (await events('recording-started')).length;
  const player = desktop.start('paplay', ['-d', 'micsink', beeps], { name: 'paplay-beeps' });
  try {
    // The player's first beeps reach the microphone before Record is pressed.
    await sleep(500);
    await press(bar, 'the bar\'s Record button', '[data-action="record"]');
    await eventSeen('recording-started', startedBefore + 1);
    const progress = (await events('recording-progress')).length;
    await waitFor(`${seconds} seconds of voiceover`, async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= seconds) || undefined, 30_000);
    await end();
  } finally {
    player.kill();
  }
}

test('a voiceover recorded over the playing timeline lands at the playhead where Record was pressed, cut where playback stopped, holding the beeps in their rhythm', async () => {
  assert.equal(await seekTo(page, PLACEMENT), PLACEMENT);
  const bar = await openVoiceoverBar();
  const finishedBefore = (await events('recording-finished')).length;
  let growing;
  let drawn;
  await recordBeeps(bar, 4, async () => {
    // The timeline plays from the placement while the take records, and the take is drawn as it grows.
    assert.ok((await caret()) > PLACEMENT + 1, `the playhead at ${await caret()} s during the take`);
    [growing, drawn] = [await boxOf('.timelineLiveRecording[data-active]'), await drawnLoudMiddles()];
    await press(bar, 'Stop', '[data-action="stop"]');
  });
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(path.dirname(finished.path), takes);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', finished.path], { encoding: 'utf8' }));
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);
  const duration = Number(probed.format.duration);

  // The take holds what the microphone heard: beeps whose gaps follow the rhythm, none lost or stretched.
  const heard = beepStarts(samplesOf(finished.path));
  const whole = wholeBeeps(samplesOf(finished.path), heard);
  assert.ok(whole.length >= 5, `whole beeps at ${whole} of ${heard}`);
  const gaps = whole.slice(1).map((at, i) => at - whole[i]);
  const phase = GAPS.findIndex((gap) => Math.abs(gap - gaps[0]) < 0.02);
  assert.ok(phase >= 0, `the take's gaps ${gaps}`);
  gaps.forEach((gap, i) => assert.ok(Math.abs(gap - GAPS[(phase + i) % GAPS.length]) < 0.02, `gap ${i} of the take's ${gaps}`));

  // A sound clip of the take at the placement on the first free audio track, cut where playback
  // stopped. The timeline starts playing a moment after the take starts recording; the clip begins
  // that far into the take.
  const clip = await takeClip('narrated', finished.path);
  const stoppedAt = await caret();
  assert.ok(Math.abs(clip.connectStartSec - PLACEMENT) < 0.05, `placed at ${clip.connectStartSec} s`);
  assert.ok(clip.in > 0 && clip.in < 0.5, `the clip starts ${clip.in} s into the take`);
  assert.deepEqual([clip.audioTrack, clip.videoEnabled, clip.linked], [0, false, false]);
  // Playback stops when the take has ended, a moment after its last sound: the clip is the rest of
  // the take, or the take up to that stop when the take ran on past it.
  const runs = clip.out - clip.in;
  assert.ok(Math.abs(runs - Math.min(duration - clip.in, stoppedAt - PLACEMENT)) < 0.02, `the clip runs ${runs} s of the ${duration} s take; playback stopped at ${stoppedAt} s`);
  assert.equal(project().clips.length, 1);
  // The clip stands where its take was drawn while it grew, on the same lane; the drawing is gone.
  const card = await waitFor('the clip on the timeline', () => boxOf(`.timelineClipCard[data-clip-id="${clip.id}"]`));
  assert.ok(growing && Math.abs(card.left - growing.left) <= 2 && Math.abs(card.top - growing.top) <= 2, `the clip at ${JSON.stringify(card)}, the take drawn at ${JSON.stringify(growing)}`);
  // Its beeps were drawn where the clip plays them. The drawing is made of 30 buckets a second: the
  // middle of a beep's buckets stands within 0.4 of a bucket of the beep's middle. The beeps of the
  // take's first seconds are read: the drawing follows the recorder's clock, which drifts from the
  // file's samples by some milliseconds a second here.
  const pxPerSec = card.width / runs;
  const drawnAt = (drawn ?? []).map((x) => x / pxPerSec);
  const clipAt = heard.map((at) => at + 0.03 - clip.in).filter((at) => at > 0.1 && at < 2.2);
  assert.ok(clipAt.length >= 2, `the clip's beeps at ${clipAt} s`);
  for (const at of clipAt) {
    const near = drawnAt.reduce((best, t) => (Math.abs(t - at) < Math.abs(best - at) ? t : best), Infinity);
    assert.ok(Math.abs(near - at) < 0.03, `a beep the clip plays ${at.toFixed(3)} s in (its middle) was drawn ${near.toFixed(3)} s in (drawn: ${drawnAt.map((t) => t.toFixed(3))}; the clip starts ${clip.in.toFixed(3)} s into the take)`);
  }
  await waitFor('the drawing of the take gone', () => page.evaluate(`document.querySelector('.timelineLiveRecording') === null || undefined`), 20_000);
  await waitFor('the notice', () => page.evaluate(`[...document.querySelectorAll('.lq-snackbars *')].some((e) => e.textContent === 'Added recording at the playhead') || undefined`));
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });

  // Undo takes the clip away, redo brings it back as it was.
  await page.evaluate(`document.activeElement?.blur(), true`);
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the clip undone in the project file', () => (project().liftedClips ?? []).every((c) => c.id !== clip.id), 15_000);
  await pressKey(page, 'y', 'KeyY', 89, 2);
  await waitFor('the clip back in the project file', () => JSON.stringify((project().liftedClips ?? []).find((c) => c.id === clip.id)) === JSON.stringify(clip), 15_000);

  // The export plays the take's beeps from the placement on, both sides at the take's level. A
  // beep that was sounding where the clip begins plays its tail at the placement, which says
  // nothing of where the beeps fall: the beeps read are those that begin past a beep's length, and
  // each of them, in the export and in the take, has its match in the other.
  const file = await exportFromHome(page, exportsDir, 'Narrated');
  const take = samplesOf(finished.path);
  const pastFirst = (at) => at >= PLACEMENT + 0.1;
  const placed = heard.map((at) => PLACEMENT + at - clip.in);
  const expected = heard.filter((at) => at >= clip.in && at < clip.out - 0.1).map((at) => PLACEMENT + at - clip.in);
  const near = (list, at) => list.some((other) => Math.abs(other - at) < 0.03);
  for (const channel of [0, 1]) {
    const side = samplesOf(file, channel);
    const exported = beepStarts(side);
    assert.ok(expected.filter(pastFirst).length >= 4, `the take's beeps at ${expected}`);
    for (const at of expected.filter(pastFirst)) assert.ok(near(exported, at), `side ${channel}: no beep near ${at} s; beeps at ${exported}`);
    for (const at of exported.filter(pastFirst)) assert.ok(near(placed, at), `side ${channel}: a beep at ${at} s, expected at ${expected}`);
    const [played, recorded] = [peakBetween(side, PLACEMENT, PLACEMENT + runs), peakBetween(take, clip.in, clip.out)];
    assert.ok(Math.abs(20 * Math.log10(played / recorded)) < 1, `side ${channel} peaks at ${played}, the take at ${recorded}`);
  }
  assert.ok(peakBetween(samplesOf(file), 0, PLACEMENT - 0.05) < 0.01, 'nothing plays before the placement');
});

test('a take discarded in the recorder bar leaves no file and no clip, and the playhead goes back to where it began', async () => {
  // The export left the project open in the editor.
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null || undefined`), 30_000);
  assert.equal(await seekTo(page, 6), 6);
  const lifted = JSON.stringify(project().liftedClips);
  const files = readdirSync(takes).sort();
  const bar = await openVoiceoverBar();
  const discardedBefore = (await events('recording-discarded')).length;
  await recordBeeps(bar, 2, async () => {
    await press(bar, 'Discard', '.lq-record-actions button', 'Discard');
    await press(bar, 'Discard in its question', '.lq-record-confirm button.lq-danger', 'Discard');
  });
  await eventSeen('recording-discarded', discardedBefore + 1);
  await waitFor('the playhead back at the placement', async () => Math.abs((await caret()) - 6) < 0.05 || undefined, 10_000);
  await waitFor('the live waveform gone', () => page.evaluate(`document.querySelector('.timelineLiveRecording') === null || undefined`), 10_000);
  // The recorder bar is ready for another take, and nothing came of this one.
  await sleep(1000);
  assert.deepEqual(readdirSync(takes).sort(), files);
  assert.equal(JSON.stringify(project().liftedClips), lifted);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

test('a voiceover of the timeline\'s own sound, heard by a microphone beside the speakers, lands where that sound plays on the timeline', async () => {
  // The speakers' sound into the microphone, LOOPBACK_SEC later.
  const loopback = desktop.pactl('load-module', 'module-loopback', 'source=desk.monitor', 'sink=micsink', 'latency_msec=20');
  try {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await openProjectCard(page, 'Synced');
    assert.equal(await seekTo(page, PLACEMENT), PLACEMENT);
    const bar = await openVoiceoverBar();
    const finishedBefore = (await events('recording-finished')).length;
    const startedBefore = (await events('recording-started')).length;
    await press(bar, 'the bar\'s Record button', '[data-action="record"]');
    await eventSeen('recording-started', startedBefore + 1);
    const progress = (await events('recording-progress')).length;
    await waitFor('four seconds of voiceover', async () => (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 4) || undefined, 30_000);
    await press(bar, 'Stop', '[data-action="stop"]');
    const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
    const clip = await takeClip('synced', finished.path);
    // Each beep of the take, where the clip plays it, follows the footage's beep it heard by the way
    // from the speakers through the microphone into the take, and by a few milliseconds besides: a
    // take's sound 21 ms behind its clock (the encoder's delay left in the file) is found.
    const placed = beepStarts(samplesOf(finished.path))
      .filter((at) => at >= clip.in && at < clip.out)
      .map((at) => clip.connectStartSec + at - clip.in);
    const played = Array.from({ length: FOOTAGE_SECONDS / PERIOD }, (_, k) => RHYTHM.map((at) => k * PERIOD + at)).flat();
    assert.ok(placed.length >= 4, `the take's beeps at ${placed}`);
    const offsets = placed.map((at) => at - played.reduce((near, t) => (Math.abs(t - at) < Math.abs(near - at) ? t : near)));
    for (const [i, offset] of offsets.entries()) {
      assert.ok(Math.abs(offset - LOOPBACK_SEC) < 0.012, `a beep of the take plays at ${placed[i].toFixed(3)} s, ${(offset * 1000).toFixed(0)} ms after the footage's (all: ${offsets.map((o) => o.toFixed(3))})`);
    }
    assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  } finally {
    desktop.pactl('unload-module', loopback);
  }
});

test('with the timeline\'s sound off for the take, the timeline plays silent while it records and is heard again after it', async () => {
  await setRecorderPrefs({ audioHearTimeline: false });
  assert.equal(await seekTo(page, 1), 1);
  const bar = await openVoiceoverBar();
  const startedBefore = (await events('recording-started')).length;
  const finishedBefore = (await events('recording-finished')).length;
  await press(bar, 'the bar\'s Record button', '[data-action="record"]');
  await eventSeen('recording-started', startedBefore + 1);
  const during = listenToSpeakers();
  await sleep(2500);
  assert.ok((await caret()) > 2.5, `the playhead at ${await caret()} s during the take`);
  await press(bar, 'Stop', '[data-action="stop"]');
  assert.ok((await during()) < 0.01, 'the timeline was heard during the take');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  await takeClip('synced', finished.path);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  await setRecorderPrefs({ audioHearTimeline: true });

  // The footage's beeps, 0.5 at their peak, play from the speakers again.
  assert.equal(await seekTo(page, 1), 1);
  const afterwards = listenToSpeakers();
  await press(page, 'Play', '.lq-transport-play', 'Play');
  await sleep(2500);
  await press(page, 'Pause', '.lq-transport-play', 'Pause');
  const peak = await afterwards();
  assert.ok(peak > 0.3, `the timeline plays at ${peak} after the take`);
});

test('a take whose recorder bar the window manager closes keeps its file and its clip, and the timeline stops playing', async () => {
  assert.equal(await seekTo(page, 2), 2);
  const bar = await openVoiceoverBar();
  const startedBefore = (await events('recording-started')).length;
  const finishedBefore = (await events('recording-finished')).length;
  await press(bar, 'the bar\'s Record button', '[data-action="record"]');
  await eventSeen('recording-started', startedBefore + 1);
  await sleep(2500);
  const [barWindow] = desktop.windows('Lumenquill Recorder');
  await desktop.closeWindow(barWindow, 'the recorder bar gone', () => desktop.windows('Lumenquill Recorder').length === 0 || undefined);
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  await waitFor('the timeline stopped', async () => !(await playing()) || undefined, 5_000);
  const stoppedAt = await caret();
  await sleep(1000);
  assert.equal(await caret(), stoppedAt, 'the playhead still moves');
  const clip = await takeClip('synced', finished.path);
  const duration = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', finished.path], { encoding: 'utf8' }));
  assert.ok(duration >= 2, `${duration} s kept`);
  assert.ok(Math.abs(clip.connectStartSec - 2) < 0.05, `placed at ${clip.connectStartSec} s`);
  const runs = clip.out - clip.in;
  assert.ok(Math.abs(runs - Math.min(duration - clip.in, stoppedAt - 2)) < 0.02, `the clip runs ${runs} s of the ${duration} s take; playback stopped at ${stoppedAt} s`);
});

test('a take recorded over one project that ends while another is open is kept in its media, on neither timeline', async () => {
  await setRecorderPrefs({ audioPlayTimeline: false });
  assert.equal(await seekTo(page, 5), 5);
  const bar = await openVoiceoverBar();
  const startedBefore = (await events('recording-started')).length;
  const finishedBefore = (await events('recording-finished')).length;
  const timelines = () => JSON.stringify(['synced', 'narrated'].map((id) => projectFile(id).liftedClips ?? []));
  const before = timelines();
  await press(bar, 'the bar\'s Record button', '[data-action="record"]');
  await eventSeen('recording-started', startedBefore + 1);
  // Home, and the other project opened, while the take records.
  await sleep(1000);
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Narrated');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null || undefined`), 30_000);
  await sleep(1000);
  await press(bar, 'Stop', '[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  await waitFor('the take in the open project\'s media', () => projectFile('narrated').sources.some((s) => s.sourcePath === finished.path) || undefined, 30_000);
  // A clip placed from it would reach the project file a save after its source.
  await sleep(4000);
  assert.equal(timelines(), before);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  await setRecorderPrefs({ audioPlayTimeline: true });
});

test('a take of the microphone and the computer\'s sound on separate tracks lands as a clip for each track, and the export plays both', async () => {
  // The computer plays a quiet tone, under the beeps' detection level, while the beeps go into the microphone.
  const TONE = 0.05;
  await setRecorderPrefs({ audioSource: 'both', layout: 'separate', audioPlayTimeline: false });
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Two tracks');
  assert.equal(await seekTo(page, PLACEMENT), PLACEMENT);
  const bar = await openVoiceoverBar();
  const finishedBefore = (await events('recording-finished')).length;
  const tone = desktop.playTone('desk', TONE, 30);
  try {
    await recordBeeps(bar, 4, () => press(bar, 'Stop', '[data-action="stop"]'));
  } finally {
    tone.kill();
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  // The take: the microphone's beeps on its first track, the computer's tone on its second.
  const [mic, computer] = [0, 1].map((stream) => samplesOf(finished.path, undefined, stream));
  const length = computer.length / 48000;
  assert.ok(beepStarts(mic).length >= 4, `the microphone's track has beeps at ${beepStarts(mic)}`);
  const recorded = toneLevel(computer, 0.5, length - 0.5);
  assert.ok(recorded > TONE / 2, `the computer's track holds the tone at ${recorded}`);

  // One clip for each track, both at the placement, over the same stretch of the take.
  const doc = await waitFor('a clip for each track of the take in the project file', () => {
    const now = projectFile('tracks');
    const ids = new Set(now.sources.filter((s) => s.sourcePath === finished.path).map((s) => s.id));
    const clips = (now.liftedClips ?? []).filter((c) => ids.has(c.sourceId));
    return clips.length >= 2 && { now, clips };
  }, 30_000).catch(async (error) => {
    const now = projectFile('tracks');
    throw new Error(`${error.message}: sources ${JSON.stringify(now.sources.map((s) => [s.id, s.info.audioStreamIndex]))}, clips ${JSON.stringify(now.liftedClips)}`);
  });
  const streamOf = (clip) => doc.now.sources.find((s) => s.id === clip.sourceId)?.info.audioStreamIndex ?? 0;
  assert.deepEqual(doc.clips.map(streamOf).sort(), [0, 1], JSON.stringify(doc.clips));
  for (const clip of doc.clips) {
    assert.ok(Math.abs(clip.connectStartSec - PLACEMENT) < 0.05 && clip.in === doc.clips[0].in && clip.out === doc.clips[0].out, JSON.stringify(doc.clips));
  }

  // The export plays the beeps and the tone from the placement on, the tone at the take's level.
  const [clip] = doc.clips;
  const file = await exportFromHome(page, exportsDir, 'Two tracks');
  const exported = samplesOf(file);
  const end = PLACEMENT + clip.out - clip.in;
  const played = beepStarts(exported).filter((at) => at >= PLACEMENT && at < end);
  assert.ok(played.length >= 4, `the export's beeps at ${beepStarts(exported)}`);
  const level = toneLevel(exported, PLACEMENT + 0.5, end - 0.5);
  assert.ok(Math.abs(20 * Math.log10(level / recorded)) < 1, `the export plays the computer's tone at ${level}, the take at ${recorded}`);
  assert.ok(toneLevel(exported, 0.5, PLACEMENT - 0.5) < recorded / 10, 'the tone plays before the placement');
});
