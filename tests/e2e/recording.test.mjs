// The screen recorder from the running application: the pages' commands start a take of the
// desktop's own display, hear its events, keep it or throw it into the Trash, record the desktop's
// sound server (its microphone and its computer sound) through the loopback inputs with live
// levels, a voiceover from the editor's timeline lands at its playhead, and an exit in the middle
// of a take waits for the file to be finished. The last test ends the application.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { chooseMenuItem, invokeIn, openMenu, press, pressKey, recordEvents, screenTakeRequest, startDesktop, waitFor } from './desktop.mjs';

const EVENTS = ['recording-started', 'recording-progress', 'recording-finished', 'recording-failed', 'recording-discarded',
  'recorder-levels', 'recording-warning', 'recorder-mic-access', 'recording-waveform', 'camera-capture-status'];

let desktop;
let app;
let page;
let takes;
let events;
/** An assistant connected through the installed tool server (the official MCP client). */
let client;

before(async () => {
  desktop = await startDesktop();
  await desktop.startSound();
  // The test camera stands in for a camera device: an ffmpeg test pattern.
  app = await desktop.launch({ env: { LQ_TEST_CAMERA: '1' } });
  page = await desktop.connect(app.port);
  takes = path.join(desktop.root, 'takes');
  mkdirSync(takes);
  events = await recordEvents(page, EVENTS);
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

// What the application has logged so far.
const appLog = () => {
  const [name] = readdirSync(desktop.root).filter((file) => /^lumen_quill-\d+\.log$/.test(file));
  return readFileSync(path.join(desktop.root, name), 'utf8');
};

const eventSeen = (name, count = 1) =>
  waitFor(`${count} ${name} event(s)`, async () => ((await events(name)).length >= count ? events(name) : undefined), 20_000);

/** Lets the take started after `started` earlier ones run for `seconds` of its own progress, then stops it. */
async function stopAfterSeconds(started, seconds, what) {
  await eventSeen('recording-started', started + 1);
  const earlier = (await events('recording-progress')).length;
  await waitFor(`${seconds} seconds of ${what}`, async () =>
    (await events('recording-progress')).slice(earlier).some((p) => p.elapsedSec >= seconds) || undefined, 30_000);
  assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
}

// A corner of the desktop's display.
const screenRequest = (name) => screenTakeRequest(desktop.env.DISPLAY, path.join(takes, name));

// A level in dB of audio stream `index` of `file` by ffmpeg's astats (which reports on standard
// error): its peak, or its RMS level over a stretch.
const levelDb = (file, index, { measure = 'Peak', from = null, to = null } = {}) => {
  const stretch = from === null ? [] : ['-ss', String(from), '-to', String(to)];
  const { stderr } = spawnSync('ffmpeg', ['-hide_banner', '-nostats', ...stretch, '-i', file, '-map', `0:a:${index}`,
    '-af', 'astats=measure_perchannel=none', '-f', 'null', '-'], { encoding: 'utf8' });
  const match = new RegExp(`${measure} level dB:\\s*(-?[\\d.]+|-inf)`).exec(stderr);
  assert.ok(match, `astats of stream ${index}: ${stderr.slice(-500)}`);
  return match[1] === '-inf' ? -Infinity : Number(match[1]);
};
const peakDb = (file, index) => levelDb(file, index);
// A tone in a lossy stream is read by its RMS level over steady half seconds, the loudest of them (a
// sine's RMS stands 3 dB below its peak): the coded peak can stand a decibel or two above the tone
// wherever the wave has a small step, which the RMS level does not feel, and a stretch that holds
// the take's first packet of silence or its end reads low.
const sineLevelDb = (file, index) =>
  Math.max(...[0.5, 0.75, 1, 1.25, 1.5, 1.75, 2].map((from) => levelDb(file, index, { measure: 'RMS', from, to: from + 0.5 }))) + 3.01;

const videoPackets = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-select_streams', 'v:0',
    '-show_entries', 'stream=nb_read_packets', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

// The stretches of silence (below -40 dB for at least 20 ms) of audio stream `index` of `file`, as
// [start, end] in seconds of the take; a silence that lasts to the end has the end Infinity.
const silences = (file, index) => {
  const { stderr } = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-map', `0:a:${index}`,
    '-af', 'silencedetect=n=-40dB:d=0.02', '-f', 'null', '-'], { encoding: 'utf8' });
  const found = [];
  for (const [, what, time] of stderr.matchAll(/silence_(start|end): (-?[\d.]+)/g)) {
    if (what === 'start') found.push([Number(time), Infinity]);
    else found.at(-1)[1] = Number(time);
  }
  return found;
};

test('a take started by the page is reported and kept, a second one discarded to the Trash', async () => {
  const kept = screenRequest('Kept.mkv');
  assert.deepEqual(await invoke('start_recording', { request: kept }), { ok: true, value: null });
  await eventSeen('recording-started');
  assert.deepEqual(await invoke('recording_status'), { ok: true, value: true });
  const refused = await invoke('start_recording', { request: screenRequest('Other.mkv') });
  assert.deepEqual(refused, { ok: false, error: 'A recording is already running.' });
  await waitFor('a second of recording', async () =>
    (await events('recording-progress')).some((p) => p.elapsedSec >= 1) || undefined, 20_000);

  assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
  const [finished] = await eventSeen('recording-finished');
  assert.equal(finished.path, kept.outputPath);
  assert.ok(finished.stats.frames >= 30, `${finished.stats.frames} frames`);
  assert.equal(videoPackets(kept.outputPath), finished.stats.frames);
  assert.deepEqual(await invoke('recording_status'), { ok: true, value: false });
  assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: false });

  const thrown = screenRequest('Thrown.mkv');
  assert.deepEqual(await invoke('start_recording', { request: thrown }), { ok: true, value: null });
  await eventSeen('recording-started', 2);
  await waitFor('the take file', () => existsSync(thrown.outputPath) || undefined);
  // A take stopped before its first picture holds nothing and is removed, not thrown away: wait
  // for the encoder to report a picture of this take before discarding it.
  const progressBefore = (await events('recording-progress')).length;
  await waitFor('a picture of the second take', async () =>
    (await events('recording-progress')).slice(progressBefore).some((p) => p.elapsedSec > 0) || undefined, 20_000);
  assert.deepEqual(await invoke('stop_recording', { discard: true }), { ok: true, value: true });
  await eventSeen('recording-discarded');
  assert.ok(!existsSync(thrown.outputPath));
  assert.deepEqual(readdirSync(path.join(desktop.dataHome, 'Trash', 'files')), ['Thrown.mkv']);
  assert.deepEqual(await events('recording-failed'), []);
});

test('a take onto a disk that fills says the disk is full, not the encoder\'s lines', async (t) => {
  const small = path.join(desktop.root, 'small-disk');
  mkdirSync(small);
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', small], { stdio: 'ignore' });
  } catch {
    // Only where a small file system can be mounted (as root in the test sandbox).
    t.skip('no small file system can be mounted here');
    return;
  }
  try {
    // The disk is all but full: the take's first moments fill what is left.
    try {
      execFileSync('dd', ['if=/dev/zero', `of=${path.join(small, 'filler')}`, 'bs=4k', 'count=60'], { stdio: 'ignore' });
    } catch {
      // dd ends with "No space left on device" should the disk be smaller than asked.
    }
    const failedBefore = (await events('recording-failed')).length;
    // A sound take fills the disk within its first second, whatever the screen shows.
    const prepared = await invoke('prepare_recording', { desktop: true, mic: false });
    const outputPath = path.join(small, 'Full.mka');
    const request = computerSoundTakeRequest(outputPath, prepared.value.desktop);
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    const [failed] = (await eventSeen('recording-failed', failedBefore + 1)).slice(failedBefore);
    assert.equal(failed.message, 'Your disk is full. Free up some space and try again.');
    // The take ended there and then: the recorder is free for the next one, and its sound feeder,
    // cut off by the end, adds no warning of its own.
    await waitFor('the take ended', async () => (await invoke('recording_status')).value === false);
    assert.deepEqual(await events('recording-warning'), []);
  } finally {
    await invoke('stop_recording', {});
    execFileSync('umount', ['-l', small]);
  }
});

test('a Start/Stop storm: every take reported finished plays, and one stopped before its first picture leaves no file', async () => {
  const delays = [0, 0, 200, 500, 0, 800, 1200, 0, 300, 1500];
  const outcomes = [];
  for (const [round, delay] of delays.entries()) {
    const request = screenRequest(`Storm ${round}.mkv`);
    const started = (await events('recording-started')).length;
    const finishedBefore = (await events('recording-finished')).length;
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    await eventSeen('recording-started', started + 1);
    await new Promise((resolve) => setTimeout(resolve, delay));
    const stopped = await invoke('stop_recording', {});
    assert.deepEqual(await invoke('recording_status'), { ok: true, value: false });
    if (!stopped.ok) {
      assert.equal(stopped.error, 'Nothing was recorded.', `round ${round}`);
      assert.ok(!existsSync(request.outputPath), `round ${round} left ${request.outputPath}`);
      assert.equal((await events('recording-finished')).length, finishedBefore, `round ${round} was handed on`);
      outcomes.push('empty');
      continue;
    }
    const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
    assert.equal(finished.path, request.outputPath);
    // It plays: every picture it claims decodes.
    const { stderr, status } = spawnSync('ffmpeg', ['-hide_banner', '-v', 'error', '-i', request.outputPath, '-f', 'null', '-'], { encoding: 'utf8' });
    assert.equal(status, 0, `round ${round}: ${stderr}`);
    assert.ok(finished.stats.frames >= 1);
    assert.equal(videoPackets(request.outputPath), finished.stats.frames, `round ${round}`);
    outcomes.push('kept');
  }
  assert.ok(outcomes.includes('empty') && outcomes.includes('kept'), outcomes.join(' '));
});

test('a command line outside the recorder\'s forms is refused before anything runs', async () => {
  const request = screenRequest('Refused.mkv');
  request.ffmpegArgs.splice(-1, 0, '-attach', 'notes.txt');
  assert.deepEqual(await invoke('start_recording', { request }), { ok: false, error: 'Invalid recording arguments.' });
  const missing = await invoke('start_recording', { request: { outputPath: request.outputPath } });
  assert.equal(missing.ok, false);
  assert.match(missing.error, /request/);
  assert.deepEqual(await invoke('recording_status'), { ok: true, value: false });
  assert.ok(!existsSync(request.outputPath));
});

// The camera's pictures as a subscribed page gets them: each frame's arrival and its decoded size.
const startFrameLog = () => page.evaluate(`(async () => {
  window.__frames = [];
  window.__stopFrames = await window.__lqRecorder.subscribeCameraFrames((jpeg) => {
    const at = performance.now();
    createImageBitmap(new Blob([jpeg], { type: 'image/jpeg' })).then(
      (picture) => window.__frames.push({ at, width: picture.width, height: picture.height }),
      () => window.__frames.push({ at, width: 0, height: 0 }));
  });
})()`);
const frames = () => page.evaluate('window.__frames');
const stopFrameLog = () => page.evaluate('window.__stopFrames()');

const statuses = async (session) => (await events('camera-capture-status')).filter((s) => s.session === session);

// The camera's raw pictures from the prepared input into an MKV, as the camera dialog's take reads
// the core's camera.
const cameraRequest = (name, input, size) => {
  const outputPath = path.join(takes, name);
  return {
    outputPath,
    usageMode: 'camera',
    ffmpegArgs: ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
      '-thread_queue_size', '8', '-probesize', '32', '-analyzeduration', '0', '-f', 'rawvideo',
      '-pixel_format', 'bgra', '-video_size', size, '-framerate', '30', '-i', input,
      '-filter_complex', '[0:v]format=yuv420p[v]', '-map', '[v]', '-c:v', 'libx264', '-preset', 'ultrafast',
      '-f', 'matroska', outputPath],
  };
};

const probeVideo = (file) => JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-select_streams', 'v:0',
  '-show_entries', 'stream=codec_name,width,height,nb_read_packets:format=duration', '-of', 'json', file], { encoding: 'utf8' }));

// The recorder pages' own modules (the display list, the encoder trials, the take builders), built
// from the pages' sources as the recorder windows use them and run in the main page, so that they
// reach the core through the page's bridge and ffmpeg through its child-process facility.
const webDir = process.env.LQ_WEB_DIR ?? path.resolve(import.meta.dirname, '../../web');
async function loadRecorderPages() {
  const esbuild = createRequire(path.join(webDir, 'package.json'))('esbuild');
  const { outputFiles } = await esbuild.build({
    stdin: {
      contents: `export * from './src/recording/recorderCore';
        export * from './src/recording/encoderScan';
        export * from './src/recording/recordingTake';
        export * from './src/recording/recorderPrefs';
        export * from './src/recording/cameraCore';
        export * from './src/recording/recorderInputs';
        export * from './src/recording/cameraCrop';
        export { SidecarFfmpegRunner } from './src/media/ffmpegRunner';
        export { ffmpegForms } from './src/media/ffmpegForms';
        export { useEncoderCheck } from './src/recording/useEncoderCheck';
        export { createElement } from 'react';
        export { createRoot } from 'react-dom/client';`,
      resolveDir: webDir,
      loader: 'ts',
    },
    define: { 'process.env.NODE_ENV': '"production"' },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: '__lqRecorder',
    target: 'chrome102',
    logLevel: 'silent',
  });
  await page.evaluate(outputFiles[0].text);
  // A runner that counts the ffmpeg and ffprobe processes it starts.
  await page.evaluate(`(() => {
    const R = window.__lqRecorder;
    const runner = new R.SidecarFfmpegRunner();
    window.__trialRuns = [];
    window.__trialEnds = [];
    const kept = (what, running) => running.then(
      (text) => (window.__trialEnds.push(what + ' => ' + text.slice(-300)), text),
      (error) => (window.__trialEnds.push(what + ' => ' + String(error).slice(-300)), Promise.reject(error)));
    window.__trialRunner = {
      run: (args, options) => (window.__trialRuns.push(args.join(' ')), kept(args.join(' '), runner.run(args, options))),
      probe: (args, signal) => (window.__trialRuns.push('ffprobe ' + args.join(' ')), kept('ffprobe', runner.probe(args, signal))),
      tempPath: (name) => runner.tempPath(name),
      removeFile: (file) => runner.removeFile(file),
    };
  })()`);
}

test('the display list names the X screen, its size and origin, as the primary display', async () => {
  const listed = await invoke('list_displays');
  assert.equal(listed.ok, true);
  assert.equal(listed.value.length, 1);
  const [display] = listed.value;
  assert.deepEqual(
    { width: display.width, height: display.height, x: display.x, y: display.y, primary: display.primary, x11: display.x11 },
    { width: 1920, height: 1080, x: 0, y: 0, primary: true, x11: `${desktop.env.DISPLAY}.0` },
  );
  assert.match(display.hmonitor, /^[1-9][0-9]*$/);
  assert.equal(display.name, 'Display 1');
  assert.deepEqual(display.fallbackName, { kind: 'display', number: 1 });
  assert.deepEqual(await invoke('recording_access', { microphone: true, camera: false, request: false }), {
    ok: true,
    value: { microphone: 'unmanaged', camera: null },
  });
  assert.deepEqual(await invoke('screen_border_access', { request: true }), { ok: true, value: 'allowed' });
});

let picked;

test('the encoder trials pick libx264 for the display, keep every verdict and try none twice', async () => {
  await loadRecorderPages();
  // The recordings folder the takes go to when the settings name none, made on first use.
  const folder = await page.evaluate('window.__lqRecorder.defaultRecordingFolder()');
  assert.equal(folder, path.join(desktop.home, 'Videos', 'Lumenquill Recordings'));
  assert.ok(existsSync(folder));

  const check = `(async () => {
    const R = window.__lqRecorder;
    const [display] = await R.listDisplays();
    // At 720 lines the take's encoder has less than half the pixels of the 1080-line screen.
    const settings = { fps: 30, resolution: 720, captureCursor: true, quality: 'best' };
    const source = { kind: 'screen', ...R.screenSourceOf(display, settings, R.recordingPlatform()) };
    const store = new R.EncoderVerdicts();
    store.load(await R.ffmpegIdentity(window.__trialRunner));
    window.__trialRuns.length = 0;
    const result = await R.checkEncoders({
      source, runner: window.__trialRunner, store, codec: 'auto', encoder: 'auto', format: 'mkv', scope: 'selected',
      prepare: () => R.screenBorderAccess(true),
    });
    return { result, runs: [...window.__trialRuns], ends: window.__trialEnds.splice(0), stored: localStorage.getItem('ve_record_encoder_verdicts') };
  })()`;
  const first = await page.evaluate(check);
  assert.deepEqual([first.result.status, first.result.pipeline], ['ready', { encoder: 'libx264', path: 'download' }],
    JSON.stringify(first.ends));
  picked = first.result.pipeline;
  const stored = JSON.parse(first.stored);
  assert.match(stored.ffmpeg, /^ffmpeg version /);
  const key = 'linux:0:0:0:1920x1080:720@30+e9';
  assert.equal(stored.verdicts[`${key}:libx264:download`], true);
  // The hardware encoders this ffmpeg lists were tried here and failed; the failure is remembered.
  for (const encoder of ['hevc_nvenc', 'hevc_qsv', 'h264_nvenc', 'h264_qsv']) {
    assert.equal(stored.verdicts[`${key}:${encoder}:download`], false, encoder);
  }
  // The trial grabbed the X screen into a file that was probed, then ran the speed test.
  assert.ok(first.runs.some((run) => run.includes('-f x11grab') && run.includes('-c:v libx264') && run.includes('record-trial-')));
  assert.ok(first.runs.some((run) => run.startsWith('ffprobe -v error -select_streams v:0 -count_packets')));
  assert.ok(first.runs.some((run) => run.includes('testsrc2=size=1280x720:rate=30') && run.includes('-c:v libx264')));

  // A new scan of the display asks only for the encoder list: no trial, no probe, no speed test.
  const second = await page.evaluate(check);
  assert.deepEqual([second.result.status, second.result.pipeline], ['ready', picked]);
  assert.deepEqual(second.runs, ['-hide_banner -encoders']);

  // The recorder windows' hook: it reads the ffmpeg build and the encoder list, finds every verdict
  // stored, and once done a second run for the same display starts no ffmpeg at all.
  const hooked = await page.evaluate(`(async () => {
    const R = window.__lqRecorder;
    const runs = [];
    for (const method of ['run', 'probe']) {
      const original = R.SidecarFfmpegRunner.prototype[method];
      R.SidecarFfmpegRunner.prototype[method] = function (args, ...rest) {
        runs.push(args.join(' '));
        return original.call(this, args, ...rest);
      };
    }
    const [display] = await R.listDisplays();
    const source = { kind: 'screen', ...R.screenSourceOf(display, { fps: 30, resolution: 720, captureCursor: true, quality: 'best' }, R.recordingPlatform()) };
    const results = [];
    let rendered;
    const Check = ({ paused }) => {
      const result = R.useEncoderCheck(source, 'auto', 'auto', 'mkv', paused, 'selected');
      results.push({ status: result.status, pipeline: result.pipeline, scanning: result.scanning });
      rendered?.();
      return null;
    };
    const nextRender = () => new Promise((resolve) => { rendered = resolve; });
    const settled = async () => {
      while (results.length === 0 || results.at(-1).scanning || results.at(-1).status === 'probing' || results.at(-1).status === 'idle') {
        await nextRender();
      }
      return results.at(-1);
    };
    const root = R.createRoot(document.createElement('div'));
    root.render(R.createElement(Check, { paused: false }));
    const ready = await settled();
    const firstRuns = runs.splice(0);
    const before = results.length;
    for (const paused of [true, false]) {
      const shown = nextRender();
      root.render(R.createElement(Check, { paused }));
      await shown;
    }
    // The effects of the last render have run by the next frame.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const again = results.slice(before);
    root.unmount();
    return { ready, firstRuns, again, laterRuns: runs };
  })()`);
  assert.deepEqual(hooked.ready, { status: 'ready', pipeline: picked, scanning: false });
  assert.deepEqual(hooked.firstRuns, ['-version', '-hide_banner -encoders']);
  assert.deepEqual(hooked.laterRuns, []);
  assert.ok(hooked.again.length >= 2 && hooked.again.every((r) => r.status === 'ready' && !r.scanning), JSON.stringify(hooked.again));
});

test('a take built by the pages for the display and both sounds, with the picked encoder, is written whole', async () => {
  // The trials' pick, as the recorder bar keeps it.
  assert.ok(picked, 'the trials picked a pipeline');
  const started = (await events('recording-started')).length;
  const tones = [desktop.playTone('desk', 0.5, 30), desktop.playTone('micsink', 0.25, 30)];
  let outputPath;
  try {
    outputPath = await page.evaluate(`(async () => {
      const R = window.__lqRecorder;
      const [display] = await R.listDisplays();
      const prefs = R.normaliseRecorderSettings({
        format: 'mkv', resolution: 720, folder: ${JSON.stringify(takes)}, mic: true, desktopAudio: true, layout: 'separate', audioBitrate: 192,
        micChannels: 'stereo',
      });
      const source = { ...R.screenSourceOf(display, prefs, R.recordingPlatform()), pipeline: ${JSON.stringify(picked)} };
      const forms = await R.ffmpegForms(() => window.__trialRunner.run(['-hide_banner', '-version']));
      const prepared = await R.prepareRecording({ desktop: prefs.desktopAudio, mic: prefs.mic });
      const request = await R.buildTakeRequest({
        take: { kind: 'screen', source }, prefs, prepared, defaultFolder: '/nowhere', forms, at: new Date(2026, 11, 14, 18, 50, 34),
      });
      await R.startRecording(request);
      return request.outputPath;
    })()`);
    assert.equal(outputPath, path.join(takes, 'Recording 2026-12-14 18-50-34.mkv'));
    await stopAfterSeconds(started, 10, 'the built take');
  } finally {
    for (const tone of tones) tone.kill();
  }
  await waitFor('the built take finished', async () =>
    (await events('recording-finished')).some((p) => p.path === outputPath) || undefined, 20_000);
  const { streams } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries',
    'stream=codec_name,width,height,pix_fmt,color_primaries,channels:stream_tags=title', '-of', 'json', outputPath], { encoding: 'utf8' }));
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width ?? s.channels, s.height ?? s.tags?.title]), [
    ['h264', 1280, 720], ['aac', 2, 'Microphone'], ['aac', 2, 'Computer audio'],
  ]);
  assert.deepEqual([streams[0].pix_fmt, streams[0].color_primaries], ['yuv420p', 'bt709']);
  assert.ok(videoPackets(outputPath) >= 300);
  // Everything captured up to the stop is in the file: both sounds last as long as the picture,
  // to within a frame and the coder's last packet. (Both sounds are stereo, so both are mapped
  // straight to the file, the form that lost the take's last second while the encoder held
  // pictures back.)
  const [pictureEnd, ...soundEnds] = streamEnds(outputPath);
  console.log(`[recording] the built take ends: picture ${pictureEnd} s, sounds ${soundEnds.join(', ')} s`);
  for (const end of soundEnds) assert.ok(Math.abs(end - pictureEnd) <= 0.04, `a sound track ends at ${end} s, the picture at ${pictureEnd} s`);
  // Both sounds played before the take began, so they are in it from its first moments (its first
  // packet of silence and the coder's start aside).
  const [micSilences, computerSilences] = [silences(outputPath, 0), silences(outputPath, 1)];
  for (const [name, found] of [['microphone', micSilences], ['computer sound', computerSilences]]) {
    const opening = found.find(([start]) => start < 0.5);
    assert.ok(!opening || opening[1] < 0.1, `the ${name} is silent for the take's first ${opening?.[1]} s: ${JSON.stringify(found)}`);
  }
  const [mic, computer] = [sineLevelDb(outputPath, 0), sineLevelDb(outputPath, 1)];
  assert.ok(Math.abs(mic - -12) < 1.5, `the microphone's tone stands at ${mic} dB`);
  assert.ok(Math.abs(computer - -6) < 1.5, `the computer sound's tone stands at ${computer} dB`);
});

// When a take's picture turns white and when its sound turns loud, in seconds of the take: the
// frames whose mean brightness crosses the middle upwards, and the ends of the sound's silences.
function flashesAndBeeps(file) {
  const { stderr } = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-map', '0:v:0',
    '-vf', 'signalstats,metadata=print:key=lavfi.signalstats.YAVG', '-f', 'null', '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const flashes = [];
  let time = null;
  let bright = false;
  for (const [, pts, yavg] of stderr.matchAll(/pts_time:(-?[\d.]+)|lavfi\.signalstats\.YAVG=([\d.]+)/g)) {
    if (pts !== undefined) time = Number(pts);
    else {
      if (!bright && Number(yavg) > 128) flashes.push(time);
      bright = Number(yavg) > 128;
    }
  }
  // The sound ends in silence (the source's last beep is over before the take stops): the last
  // silence's end, if given, is the end of the stream.
  const beeps = silences(file, 0).slice(0, -1).map(([, end]) => end);
  return { flashes, beeps };
}

test('a flash and a beep played together are together in MP4 and MKV takes, to within 20 ms', async () => {
  if (!(await page.evaluate('!!window.__lqRecorder'))) await loadRecorderPages();
  const frame = 1 / 30;
  // libx264, the encoder the recorder picks on a machine without a hardware one, in both containers.
  const encoder = 'libx264';
  for (const [n, format] of ['mp4', 'mkv'].entries()) {
    const started = (await events('recording-started')).length;
    const outputPath = await page.evaluate(`(async () => {
      const R = window.__lqRecorder;
      const [display] = await R.listDisplays();
      const prefs = R.normaliseRecorderSettings({
        format: ${JSON.stringify(format)}, resolution: 720, folder: ${JSON.stringify(takes)}, mic: false, desktopAudio: true,
      });
      const source = { ...R.screenSourceOf(display, prefs, R.recordingPlatform()), pipeline: { encoder: ${JSON.stringify(encoder)}, path: 'download' } };
      const forms = await R.ffmpegForms(() => window.__trialRunner.run(['-hide_banner', '-version']));
      const prepared = await R.prepareRecording({ desktop: prefs.desktopAudio, mic: prefs.mic });
      const request = await R.buildTakeRequest({
        take: { kind: 'screen', source }, prefs, prepared, defaultFolder: '/nowhere', forms, at: new Date(2026, 11, 15, 9, 0, ${n}),
      });
      await R.startRecording(request);
      return request.outputPath;
    })()`);
    await eventSeen('recording-started', started + 1);
    // Ten flashes 770 ms apart, so that they fall at every phase of the grab's frames; the last
    // beep ends 8.03 s after the source starts.
    const startedAt = (await events('recording-progress')).at(-1)?.elapsedSec ?? 0;
    const source = desktop.start(process.env.LQ_FLASH_BEEP, ['10', '770'], { name: `flash-beep-${n}`, stdio: ['ignore', 'pipe', 'inherit'] });
    let said = '';
    source.stdout.on('data', (chunk) => { said += chunk; });
    const code = await new Promise((resolve) => source.once('exit', resolve));
    assert.equal(code, 0, `the flash-and-beep source: ${said}`);
    // The last beep is well inside the take's picture when it stops, however far the encoder lags.
    await waitFor('half a second of the take after the last beep', async () =>
      (await events('recording-progress')).some((p) => p.elapsedSec >= startedAt + 8.5) || undefined, 30_000);
    assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
    await waitFor(`the ${format} take finished`, async () =>
      (await events('recording-finished')).some((p) => p.path === outputPath) || undefined, 30_000);
    // The source drew each flash within a frame after its beep's first sample was played (a
    // busy machine wakes it a few milliseconds late); how late is taken off each flash below.
    const drawn = [...said.matchAll(/^flash (\d+) (-?\d+)$/gm)].map(([, , late]) => Number(late) / 1e6);
    assert.equal(drawn.length, 10, said);
    for (const late of drawn) assert.ok(late > -0.002 && late < frame, `a flash drawn ${late} s after its beep: ${said}`);

    const { flashes, beeps } = flashesAndBeeps(outputPath);
    assert.equal(flashes.length, 10, `flashes at ${flashes}`);
    assert.equal(beeps.length, 10, `beeps at ${beeps}; the picture and sound end at ${streamEnds(outputPath)}`);
    // A flash shows in the first frame grabbed after it was drawn, up to a frame late (more when
    // a busy machine grabs late); with the flashes spread over the frame's phases, the sound's lag
    // behind the picture is each beep's offset from its flash plus half a frame on average.
    const offsets = beeps.map((beep, i) => beep - (flashes[i] - drawn[i]));
    const lag = offsets.reduce((sum, offset) => sum + offset, 0) / offsets.length + frame / 2;
    console.log(`[recording] ${format}: the sound is ${(lag * 1000).toFixed(1)} ms behind the picture; offsets ${offsets.map((o) => (o * 1000).toFixed(1)).join(' ')} ms`);
    assert.ok(Math.abs(lag) <= 0.02, `${format}: the sound is ${lag} s behind the picture; offsets ${offsets}`);
  }
});

test('the sound devices, access and privacy answers of this system', async () => {
  assert.deepEqual(await invoke('list_audio_devices'), { ok: true, value: [{ id: 'mic', name: 'Microphone', isDefault: true }] });
  const outputs = await invoke('list_output_devices');
  assert.deepEqual(outputs.value.map((d) => [d.id, d.name, d.isDefault]), [['desk', 'Speakers', true], ['micsink', 'Line', false]]);
  assert.deepEqual(await invoke('has_audio_output'), { ok: true, value: true });
  assert.deepEqual(await invoke('recording_access', { microphone: true, camera: false, request: true }),
    { ok: true, value: { microphone: 'unmanaged', camera: null } });
  assert.deepEqual(await invoke('screen_border_access', {}), { ok: true, value: 'allowed' });
  assert.deepEqual(await invoke('open_privacy_settings', { page: 'Camera' }), { ok: false, error: 'Unknown privacy page: Camera' });
  const settings = await invoke('open_privacy_settings', { page: 'microphone' });
  assert.equal(settings.ok, false);
  assert.match(settings.error, /no privacy settings/);
  const prepared = await invoke('prepare_recording', { desktop: false, mic: false, cameraInput: { id: 'cam', name: 'Cam', width: 640, height: 480, fps: 30 } });
  assert.deepEqual(prepared, { ok: false, error: 'The camera preview is not ready. Wait for a live picture, then try again.' });
});

test('the level monitor meters both inputs and sends a level only when it changed', async () => {
  const earlier = (await events('recorder-levels')).length;
  const tones = [desktop.playTone('desk', 0.5, 30), desktop.playTone('micsink', 0.25, 30)];
  try {
    assert.deepEqual(await invoke('start_level_monitor', { req: { desktop: true, mic: true } }), { ok: true, value: null });
    const levels = await waitFor('both tones on the meters', async () => {
      const seen = (await events('recorder-levels')).slice(earlier);
      return seen.some((l) => Math.abs(l.desktop - 0.5) < 0.03 && Math.abs(l.mic - 0.25) < 0.03) ? seen : undefined;
    }, 20_000);
    for (let i = 1; i < levels.length; i += 1) {
      assert.notDeepEqual(levels[i], levels[i - 1], `levels ${i - 1} and ${i} repeat each other`);
    }
    assert.ok((await events('recorder-mic-access')).some((a) => a.blocked === false));
  } finally {
    for (const tone of tones) tone.kill();
    assert.deepEqual(await invoke('stop_level_monitor'), { ok: true, value: null });
  }
  assert.deepEqual(await invoke('stop_level_monitor'), { ok: true, value: null });
  const refused = await invoke('start_level_monitor', { req: { desktop: true } });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /req.*mic/);
});

// ffmpeg 5.1 reads a first packet of each input before it opens the next; without the small
// probe it would wait for seconds of sound that only flow once the picture has started.
const audioInput = (url) => ['-thread_queue_size', '4096', '-probesize', '32', '-analyzeduration', '0',
  '-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', url];
/** A corner of the display with the microphone and the computer sound of the prepared inputs, into an MKV. */
const soundTakeRequest = (outputPath, micUrl, desktopUrl) => ({
  outputPath,
  usageMode: 'screen',
  ffmpegArgs: ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
    ...audioInput(micUrl), ...audioInput(desktopUrl),
    '-f', 'x11grab', '-framerate', '30', '-video_size', '320x240', '-i', `${desktop.env.DISPLAY}+0,0`,
    '-filter_complex', '[2:v]setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,format=yuv420p[v]',
    '-map', '[v]', '-map', '0:a', '-map', '1:a', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'pcm_s24le',
    '-f', 'matroska', outputPath],
});

/** A sound-only take of the computer sound as 16-bit PCM in Matroska: 192 kB a second, whatever plays. */
const computerSoundTakeRequest = (outputPath, desktopUrl) => ({
  outputPath,
  usageMode: 'audio',
  audioOnly: true,
  ffmpegArgs: ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
    ...audioInput(desktopUrl), '-map', '0:a', '-c:a', 'pcm_s16le', '-f', 'matroska', outputPath],
});

// Where each stream of `file` ends: the last packet's time plus its length, by stream index.
const streamEnds = (file) => {
  const { packets } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'packet=stream_index,pts_time,duration_time',
    '-of', 'json', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }));
  const ends = [];
  for (const p of packets) ends[p.stream_index] = Math.max(ends[p.stream_index] ?? 0, Number(p.pts_time) + Number(p.duration_time ?? 0));
  return ends;
};

test('a microphone that stalls mid-take: Stop and the level monitor\'s stop answer at once, and the stall is silence in the kept take', async () => {
  const tone = desktop.playTone('micsink', 0.25, 30);
  const suspend = (on) => desktop.pactl('suspend-source', 'mic', on ? '1' : '0');
  try {
    // The level monitor meters the microphone through the stall.
    assert.deepEqual(await invoke('start_level_monitor', { req: { desktop: false, mic: true } }), { ok: true, value: null });
    await new Promise((resolve) => setTimeout(resolve, 500));
    suspend(true);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const asked = Date.now();
    assert.deepEqual(await invoke('stop_level_monitor'), { ok: true, value: null });
    assert.ok(Date.now() - asked < 2000, `the level monitor stopped after ${Date.now() - asked} ms`);
    suspend(false);

    const prepared = (await invoke('prepare_recording', { desktop: true, mic: true, cameraPreview: false })).value;
    const request = soundTakeRequest(path.join(takes, 'Stalled.mkv'), prepared.mic, prepared.desktop);
    const started = (await events('recording-started')).length;
    const finishedBefore = (await events('recording-finished')).length;
    const progress = (await events('recording-progress')).length;
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    await eventSeen('recording-started', started + 1);
    await waitFor('three seconds of the take', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
    suspend(true);
    await waitFor('four more seconds of the take', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 7) || undefined, 30_000);
    const stopping = Date.now();
    assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
    const answered = Date.now() - stopping;
    assert.ok(answered < 2000, `Stop answered after ${answered} ms`);
    const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
    assert.equal(finished.path, request.outputPath);
    // The microphone's track holds its tone up to the stall and silence through it, at least to
    // the stall's fourth second: the stalled stretch keeps its length.
    const [, micEnd] = streamEnds(request.outputPath);
    assert.ok(micEnd >= 6.5, `the microphone's track ends at ${micEnd} s`);
    const quiet = silences(request.outputPath, 0).filter(([start]) => start > 1);
    assert.ok(quiet.length >= 1 && quiet[0][0] > 2.5 && quiet[0][0] < 4.5 && quiet[0][1] >= micEnd - 0.05,
      `the microphone's silences: ${JSON.stringify(quiet)} of a track to ${micEnd} s`);
    assert.deepEqual(await events('recording-warning'), []);
  } finally {
    suspend(false);
    tone.kill();
  }
});

test('a take carries the microphone and the computer sound, and a stranger on its input is refused', async () => {
  const prepared = await invoke('prepare_recording', { desktop: true, mic: true, cameraPreview: false });
  assert.equal(prepared.ok, true);
  const { desktop: desktopUrl, mic: micUrl, cameraPreview, cameraInput } = prepared.value;
  assert.match(micUrl, /^tcp:\/\/127\.0\.0\.1:\d+$/);
  assert.notEqual(micUrl, desktopUrl);
  assert.equal(cameraPreview, null);
  assert.equal(cameraInput, null);
  // Another program reaches the microphone's input before the encoder does.
  const stranger = desktop.start('bash', ['-c', `exec 3<>/dev/tcp/127.0.0.1/${new URL(micUrl).port} && sleep 60`], { name: 'stranger' });
  const tones = [desktop.playTone('desk', 0.5, 30), desktop.playTone('micsink', 0.25, 30)];
  const outputPath = path.join(takes, 'With sound.mkv');
  const request = soundTakeRequest(outputPath, micUrl, desktopUrl);
  const earlier = (await events('recording-finished')).length;
  const progress = (await events('recording-progress')).length;
  try {
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    const levelsBefore = (await events('recorder-levels')).length;
    await waitFor('ten seconds of recording', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 10) || undefined, 30_000);
    // The take meters what it records.
    const levels = (await events('recorder-levels')).slice(levelsBefore);
    assert.ok(levels.some((l) => Math.abs(l.desktop - 0.5) < 0.03 && Math.abs(l.mic - 0.25) < 0.03), JSON.stringify(levels.slice(-3)));
    assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
  } finally {
    for (const child of [stranger, ...tones]) child.kill();
  }
  const [finished] = await eventSeen('recording-finished', earlier + 1).then((list) => list.slice(earlier));
  assert.equal(finished.path, outputPath);
  const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0', outputPath], { encoding: 'utf8' })
    .trim().split('\n');
  assert.deepEqual(streams, ['h264', 'pcm_s24le', 'pcm_s24le']);
  const [mic, computer] = [peakDb(outputPath, 0), peakDb(outputPath, 1)];
  assert.ok(Math.abs(mic - -12) < 1, `the microphone peaks at ${mic} dB`);
  assert.ok(Math.abs(computer - -6) < 1, `the computer sound peaks at ${computer} dB`);
  const log = appLog();
  assert.match(log, new RegExp(`\\[recorder\\] refused a connection to ${micUrl.replace(/\./g, '\\.')} from a process other than the encoder`));
  assert.deepEqual(await events('recording-warning'), []);
});

test('a sound-only take streams its waveform to the pages', async () => {
  const prepared = await invoke('prepare_recording', { desktop: true, mic: false });
  assert.equal(prepared.value.mic, null);
  const tone = desktop.playTone('desk', 0.5, 30);
  const outputPath = path.join(takes, 'Voice.mka');
  const earlier = (await events('recording-waveform')).length;
  const finishedBefore = (await events('recording-finished')).length;
  try {
    const request = computerSoundTakeRequest(outputPath, prepared.value.desktop);
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    // The tone's peak of 0.5 and its loudness (0.5 / sqrt 2) on the waveform.
    const waves = await waitFor('the tone on the waveform', async () => {
      const seen = (await events('recording-waveform')).slice(earlier);
      return seen.some((w) => Math.abs(w.desktop - 0.5) < 0.03 && Math.abs(w.desktopRms - 0.354) < 0.03) ? seen : undefined;
    }, 20_000);
    assert.ok(waves.every((w) => w.mic === null && w.micRms === null));
    // The take has the devices: no monitor starts beside it.
    assert.deepEqual(await invoke('start_level_monitor', { req: { desktop: true, mic: true } }), { ok: true, value: null });
    assert.ok(waves.every((w, i) => i === 0 || w.atSec >= waves[i - 1].atSec));
  } finally {
    tone.kill();
    assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(finished.path, outputPath);
  assert.ok(Math.abs(peakDb(outputPath, 0) - -6) < 1);
});

test('the recorder shortcuts register and answer whether they are registered', async () => {
  const keys = (code) => ({ ctrl: true, alt: true, shift: false, code });
  assert.deepEqual(await invoke('set_recorder_shortcuts', { record: keys('KeyR'), draw: keys('KeyD'), clear: keys('Digit3') }),
    { ok: true, value: null });
  for (const command of ['recorder_hotkey_available', 'draw_hotkey_available', 'clear_draw_hotkey_available']) {
    assert.deepEqual(await invoke(command), { ok: true, value: true }, command);
  }
  assert.deepEqual(await invoke('set_recorder_shortcuts', { record: keys('KeyR'), draw: keys('keyD'), clear: keys('Digit3') }),
    { ok: false, error: 'The Draw shortcut needs Ctrl or Alt plus a letter, digit or Enter.' });
  assert.deepEqual(await invoke('set_recorder_shortcuts', { record: keys('KeyR'), draw: keys('Keyr'), clear: keys('Digit3') }),
    { ok: false, error: 'Each recorder shortcut needs its own keys.' });
});

test('the test camera is listed, goes live and reaches a subscribed page as 960x540 JPEGs at most 30 a second', async () => {
  if (!(await page.evaluate('!!window.__lqRecorder'))) await loadRecorderPages();
  const listed = await invoke('list_cameras');
  assert.deepEqual(listed, { ok: true, value: [{ id: 'testsrc2', name: 'Lumenquill Test Camera', isDefault: true, width: 1280, height: 720, fps: 30 }] });
  await startFrameLog();
  const [camera] = listed.value;
  assert.equal(await page.evaluate(`window.__lqRecorder.setCameraCapture(${JSON.stringify(camera)})`), 1);
  await waitFor('the camera live', async () => (await statuses(1)).some((s) => s.status === 'live') || undefined, 20_000);
  assert.deepEqual((await statuses(1)).map((s) => s.status), ['starting', 'live']);
  // The same request again is the same session.
  assert.deepEqual(await invoke('set_camera_capture', { camera }), { ok: true, value: 1 });
  const first = await waitFor('three seconds of frames', async () => {
    const got = await frames();
    return got.length > 0 && got.at(-1).at - got[0].at >= 3000 ? got : undefined;
  }, 30_000);
  await stopFrameLog();
  for (const frame of first) assert.deepEqual([frame.width, frame.height], [960, 540]);
  const seconds = (first.at(-1).at - first[0].at) / 1000;
  assert.ok(first.length - 1 <= seconds * 30 + 2, `${first.length} frames in ${seconds} s`);
  // Unsubscribed: no further frame arrives.
  const count = (await frames()).length;
  await page.evaluate('new Promise((resolve) => setTimeout(resolve, 500))');
  assert.ok((await frames()).length <= count + 3);
  assert.deepEqual(await invoke('set_camera_capture', { camera: { id: 'testsrc2' } }).then((r) => r.ok), false);
});

test('a camera take records the core\'s camera at 30 a second, and a camera that stops ends its input with the reason', async () => {
  const camera = { id: 'testsrc2', name: 'Lumenquill Test Camera', width: 640, height: 480, fps: 30 };
  const session = (await invoke('set_camera_capture', { camera })).value;
  assert.equal(session, 2);
  await waitFor('the camera live at 640x480', async () => {
    const prepared = await invoke('prepare_recording', { desktop: false, mic: false, cameraInput: camera });
    return prepared.ok ? prepared.value : undefined;
  }, 20_000).then(async (prepared) => {
    assert.equal(prepared.desktop, null);
    const request = cameraRequest('Camera take.mkv', prepared.cameraInput, '640x480');
    const started = (await events('recording-started')).length;
    assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
    await stopAfterSeconds(started, 3, 'the camera take');
    await waitFor('the camera take finished', async () =>
      (await events('recording-finished')).some((p) => p.path === request.outputPath) || undefined, 20_000);
    const probed = probeVideo(request.outputPath);
    const packets = Number(probed.streams[0].nb_read_packets);
    assert.deepEqual([probed.streams[0].width, probed.streams[0].height], [640, 480]);
    assert.ok(packets >= 90, `${packets} packets`);
    assert.ok(Math.abs(packets - 30 * Number(probed.format.duration)) <= 3, `${packets} packets in ${probed.format.duration} s`);
  });

  const prepared = (await invoke('prepare_recording', { desktop: false, mic: false, cameraInput: camera })).value;
  const request = cameraRequest('Camera stops.mkv', prepared.cameraInput, '640x480');
  const started = (await events('recording-started')).length;
  assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
  await eventSeen('recording-started', started + 1);
  const earlier = (await events('recording-progress')).length;
  await waitFor('a second of the camera take', async () =>
    (await events('recording-progress')).slice(earlier).some((p) => p.elapsedSec >= 1) || undefined, 30_000);
  assert.deepEqual(await invoke('set_camera_capture', { camera: null }), { ok: true, value: 0 });
  await waitFor('the camera off', async () => (await statuses(session)).some((s) => s.status === 'off') || undefined);
  await waitFor('the camera input ended', () =>
    appLog().includes('[recorder] native camera input ended: The camera stopped sending frames.') || undefined, 20_000);
  await waitFor('the recorder free again', async () => (await invoke('recording_status')).value === false || undefined, 30_000);
});

test('a camera take built by the pages from the live camera, framed square, with the picked encoder and the microphone', async () => {
  assert.ok(picked, 'the trials picked a pipeline');
  const camera = { id: 'testsrc2', name: 'Lumenquill Test Camera', width: 640, height: 480, fps: 30 };
  assert.equal((await invoke('set_camera_capture', { camera })).ok, true);
  const prepared = await waitFor('the camera live again', async () => {
    const answer = await invoke('prepare_recording', { desktop: false, mic: true, cameraInput: camera });
    return answer.ok ? answer.value : undefined;
  }, 20_000);
  const started = (await events('recording-started')).length;
  const outputPath = await page.evaluate(`(async () => {
    const R = window.__lqRecorder;
    const prefs = R.normaliseRecorderSettings({
      captureMode: 'webcam', format: 'mp4', folder: ${JSON.stringify(takes)}, mic: true, desktopAudio: false, cameraOverlayShape: 'square',
    });
    const camera = ${JSON.stringify(camera)};
    const crop = R.cameraCropRect(camera.width, camera.height, R.cameraShapeAspect(prefs.cameraOverlayShape), prefs.cameraCrop, false);
    const source = {
      platform: R.recordingPlatform(), device: camera.id, width: camera.width, height: camera.height, deviceFps: camera.fps,
      resolution: 'native', quality: prefs.quality, mirror: prefs.cameraMirror, crop, liveInput: ${JSON.stringify(prepared.cameraInput)},
      pipeline: ${JSON.stringify(picked)},
    };
    const forms = await R.ffmpegForms(() => window.__trialRunner.run(['-hide_banner', '-version']));
    const request = await R.buildTakeRequest({
      take: { kind: 'camera', source }, prefs, prepared: ${JSON.stringify(prepared)}, defaultFolder: '/nowhere', forms,
      at: new Date(2026, 11, 14, 19, 0, 0),
    });
    await R.startRecording(request);
    return request.outputPath;
  })()`);
  assert.equal(outputPath, path.join(takes, 'Recording 2026-12-14 19-00-00.mp4'));
  await stopAfterSeconds(started, 3, 'the camera take');
  await waitFor('the camera take finished', async () =>
    (await events('recording-finished')).some((p) => p.path === outputPath) || undefined, 20_000);
  const { streams } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name,width,height,channels',
    '-of', 'json', outputPath], { encoding: 'utf8' }));
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width ?? s.channels, s.height]), [['h264', 480, 480], ['aac', 1, undefined]]);
  assert.ok(videoPackets(outputPath) >= 60);
  assert.deepEqual(await invoke('set_camera_capture', { camera: null }), { ok: true, value: 0 });
});

test('a screen-and-camera take gives "<name>.mkv" and "<name> Camera.mkv" with two finished events', async () => {
  const prepared = await invoke('prepare_dual_recording', { screenDesktop: false, cameraMic: false, cameraPreview: true });
  assert.equal(prepared.ok, true);
  const screen = screenRequest('Both.mkv');
  const cameraPath = await page.evaluate(`window.__lqRecorder.cameraFilePath(${JSON.stringify(screen.outputPath)})`);
  assert.equal(cameraPath, path.join(takes, 'Both Camera.mkv'));
  // No camera device here: the camera encoder grabs the display as its camera and sends its
  // preview back to the core.
  const camera = screenRequest('Both Camera.mkv');
  const graph = camera.ffmpegArgs.indexOf('-filter_complex') + 1;
  camera.ffmpegArgs[graph] = '[0:v]fps=30,split=2[rec][pv0];[pv0]fps=30,scale=640:-2:flags=fast_bilinear,format=yuvj420p[pv];[rec]format=yuv420p[v]';
  camera.ffmpegArgs.push('-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-f', 'image2pipe', prepared.value.cameraPreview);
  await startFrameLog();
  const finishedBefore = (await events('recording-finished')).length;
  const started = (await events('recording-started')).length;
  assert.deepEqual(await invoke('start_dual_recording', { request: { screen, camera } }), { ok: true, value: null });
  await eventSeen('recording-started', started + 1);
  await waitFor('preview pictures of the take', async () => (await frames()).length >= 10 || undefined, 30_000);
  assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
  const finished = (await eventSeen('recording-finished', finishedBefore + 2)).slice(finishedBefore);
  assert.deepEqual(finished.map((f) => f.path), [screen.outputPath, camera.outputPath]);
  for (const file of [screen.outputPath, camera.outputPath]) assert.equal(probeVideo(file).streams[0].codec_name, 'h264');
  for (const frame of await frames()) assert.deepEqual([frame.width, frame.height], [640, 480]);
  await stopFrameLog();
});

// The encoder trials' record, built from the pages' own sources and run in the main page: the
// trials open a camera device, which the test camera has none of, so their verdicts are given.
async function loadEncoderVerdicts() {
  const esbuild = createRequire(path.join(webDir, 'package.json'))('esbuild');
  const { outputFiles } = await esbuild.build({
    stdin: {
      contents: `
        export * from './src/recording/encoderScan';
        export { recordingEncoderCandidates, verdictKey } from './src/recording/encoderChoice';
        export { SidecarFfmpegRunner } from './src/media/ffmpegRunner';
      `,
      resolveDir: webDir,
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: '__lqVerdicts',
    target: 'chrome102',
    logLevel: 'silent',
  });
  await page.evaluate(outputFiles[0].text);
}

// The record flow from the home screen's Record button (a take before may have opened a project).
async function startRecordFlow(mode) {
  if (!(await page.evaluate(`document.querySelector('.lq-home-header') !== null`))) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  }
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, `the ${mode} card`, `[data-mode="${mode}"]`);
  await press(page, 'Continue', '[data-action="continue"]');
}

test('the camera dialog shows the test camera live and records a camera take', async () => {
  await loadEncoderVerdicts();
  await page.evaluate(`(async () => {
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ folder: ${JSON.stringify(takes)}, format: 'mkv', mic: true }));
    const V = window.__lqVerdicts;
    const store = new V.EncoderVerdicts();
    store.load(await V.ffmpegIdentity(new V.SidecarFfmpegRunner()));
    const source = { kind: 'camera', platform: 'linux', device: 'testsrc2', width: 1280, height: 720, deviceFps: 30, outputFps: 30,
      resolution: 'native', quality: 'best', mirror: true };
    for (const pipeline of V.recordingEncoderCandidates(source)) store.verdicts.set(V.verdictKey(source, pipeline), pipeline.encoder === 'libx264');
    store.save();
  })()`);
  await startRecordFlow('camera');
  const stage = (expression) => page.evaluate(`(() => { const stage = document.querySelector('.cameraRecord__stage'); return ${expression}; })()`);
  await waitFor('the camera live in the dialog', () => stage(`stage && stage.dataset.live === '' || undefined`), 30_000)
    .catch(async (error) => assert.fail(`${error.message}; the page reads ${await page.evaluate(`document.querySelector('[role="dialog"]')?.textContent`)}`));
  // The preview draws the core's 960 x 540 pictures, and they change: the pattern moves.
  const pixels = () => page.evaluate(`(() => {
    const canvas = document.querySelector('.cameraRecord__stage canvas');
    if (!canvas || canvas.width === 0) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4 * 97) sum += data[i] + data[i + 1] + data[i + 2];
    return { width: canvas.width, height: canvas.height, sum };
  })()`);
  const first = await waitFor('a picture on the preview', async () => ((await pixels())?.sum > 0 ? pixels() : undefined), 20_000);
  assert.deepEqual([first.width, first.height], [960, 540]);
  await waitFor('a newer picture', async () => ((await pixels()).sum !== first.sum || undefined), 20_000);
  assert.equal(await stage(`stage.querySelector('canvas').getAttribute('aria-label')`), 'Preview of Lumenquill Test Camera');

  const finishedBefore = (await events('recording-finished')).length;
  await page.evaluate(`document.querySelector('.cameraRecord button[data-action="record"]').scrollIntoView({ block: 'center' })`);
  await press(page, 'the Record button', '.cameraRecord button[data-action="record"]');
  await waitFor('the countdown on the stage', () => stage(`stage.querySelector('.cameraRecord__countdown')?.textContent === '3' || undefined`), 10_000)
    .catch(async (error) => assert.fail(`${error.message}; the dialog reads ${await page.evaluate(`document.querySelector('.cameraRecord')?.textContent`)}`));
  await waitFor('the take recording', () => stage(`stage.querySelector('.cameraRecord__badge') !== null || undefined`), 30_000);
  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  await page.evaluate(`document.querySelector('.cameraRecord button[data-action="stop"]').scrollIntoView({ block: 'center' })`);
  await press(page, 'the Stop button', '.cameraRecord button[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mkv$/);
  assert.equal(path.dirname(finished.path), takes);
  const streams = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_packets:format=duration', '-of', 'json', finished.path], { encoding: 'utf8' }));
  const video = streams.streams.find((s) => s.codec_type === 'video');
  assert.deepEqual([video.codec_name, video.width, video.height], ['h264', 1280, 720]);
  assert.ok(Number(video.nb_read_packets) >= 60, `${video.nb_read_packets} packets`);
  assert.equal(streams.streams.find((s) => s.codec_type === 'audio')?.codec_name, 'aac');
  // Back in setup, Escape closes the dialog, which lets go of the camera.
  await waitFor('the dialog back in setup', () => stage(`stage.querySelector('.cameraRecord__badge') === null || undefined`), 20_000);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.cameraRecord') === null || undefined`));
  await waitFor('the camera off', async () => (await events('camera-capture-status')).at(-1)?.status === 'off' || undefined, 20_000);
});

test('the settings card refuses a taken shortcut with its sentence, and its fields read back after a restart', async () => {
  let bar;
  const openCard = async () => {
    assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
    bar = await desktop.connect(app.port, '/recorder-window.html');
    await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
    const card = await desktop.connect(app.port, '/recorder.html');
    await waitFor('the card drawn', () => card.evaluate(`document.querySelector('[role="dialog"]') !== null || undefined`), 20_000);
    await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
    return card;
  };
  let card = await openCard();
  const inCard = (expression) => card.evaluate(expression);
  const showSection = async (label, id) => {
    await press(card, `the ${label} tab`, '[role="tab"]', label);
    await waitFor(`the ${label} section`, () => card.evaluate(`document.querySelector('.rs-body[data-section="${id}"]') !== null || undefined`));
  };
  await showSection('Shortcuts', 'shortcuts');
  await press(card, 'Change on the Record row', '[data-row="record"] button', 'Change');
  // Ctrl+Alt+Shift+D is the Draw shortcut.
  await pressKey(card, 'D', 'KeyD', 68, 2 | 1 | 8);
  const alert = () => inCard(`document.querySelector('[data-row="record"] [role="alert"]')?.textContent ?? null`);
  assert.equal(await waitFor('the refusal', alert), 'Already used by Draw — pick different keys or change that one first.');
  assert.equal(await inCard(`document.querySelector('[data-row="record"]').dataset.capturing`), '');
  await pressKey(card, 'r', 'KeyR', 82, 2 | 1);
  const caps = (row) => inCard(`[...document.querySelectorAll('[data-row="${row}"] kbd')].map((k) => k.textContent).join('+')`);
  await waitFor('the new Record shortcut', async () => (await caps('record')) === 'Ctrl+Alt+R' || undefined);
  assert.equal(await alert(), null);

  await showSection('File', 'file');
  await inCard(`(() => { const s = document.querySelector('.rs-body select'); s.value = 'mkv'; s.dispatchEvent(new Event('change', { bubbles: true })); })()`);
  await showSection('General', 'general');
  await press(card, 'the countdown switch', 'input[role="switch"]');
  await waitFor('the settings stored', () => bar.evaluate(`(() => {
    const p = JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}');
    return p.format === 'mkv' && p.screenCountdownSeconds === 0 && p.recordHotkey?.code === 'KeyR' || undefined;
  })()`));
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  // A restart of both pages: what the card shows comes from the stored record.
  await invoke('close_recorder_toolbar');
  await waitFor('the bar closed', () => desktop.windows('Lumenquill Recorder').length === 0 || undefined, 20_000);
  card = await openCard();
  await showSection('Shortcuts', 'shortcuts');
  assert.equal(await caps('record'), 'Ctrl+Alt+R');
  assert.equal(await caps('draw'), 'Ctrl+Alt+Shift+D');
  await showSection('File', 'file');
  assert.equal(await card.evaluate(`document.querySelector('.rs-body select').value`), 'mkv');
  await showSection('General', 'general');
  assert.equal(await card.evaluate(`document.querySelector('input[role="switch"]').checked`), false);
  await press(card, 'Done', 'button', 'Done');
  await invoke('close_recorder_toolbar');
});

test('the bar\'s camera: the button turns it on with its card, a camera-only take records it, and off hides the card', async () => {
  // The camera dialog's test left the test camera's verdicts in the store the bar reads; the main
  // window leaves the bar a request that offers the camera, as its record flow does.
  await page.evaluate(`(() => {
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ folder: ${JSON.stringify(takes)}, format: 'mkv',
      mic: false, desktopAudio: false, captureMode: 'none', screenCountdownSeconds: 0, audioCountdownSeconds: 0, resolution: 720 }));
    localStorage.setItem('ve_recorder_toolbar_camera', JSON.stringify({ camera: true, at: Date.now() }));
    // The screen's verdict as the home screen's take below gives it (a speed trial here is a matter of load).
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null || undefined`), 20_000);
  const storedMode = () => bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}').captureMode ?? null`);
  const statusesBefore = (await events('camera-capture-status')).length;
  await press(bar, 'the bar\'s camera button', '[data-action="camera"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar holds ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML`)}`));
  await waitFor('the camera-only mode stored', async () => (await storedMode()) === 'webcam' || undefined);
  await waitFor('the camera card shown', () => desktop.windows('Camera').length === 1 || undefined, 20_000);
  await waitFor('the camera live for the bar', async () =>
    (await events('camera-capture-status')).slice(statusesBefore).some((s) => s.status === 'live') || undefined, 20_000);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="camera"]').value`), 'testsrc2');

  // The settings card's Size slider: while it moves the camera card takes the size being dragged,
  // and its release stores the value it ends at.
  await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
  const card = await desktop.connect(app.port, '/recorder.html');
  await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  await press(card, 'the Camera tab', '[role="tab"]', 'Camera');
  await waitFor('the camera section', () => card.evaluate(`document.querySelector('.rs-body[data-section="camera"]') !== null || undefined`));
  const [cameraWindow] = desktop.windows('Camera');
  const cardWidth = () => desktop.windowInfo(cameraWindow).width;
  const stored = cardWidth();
  const slide = (value, event) => card.evaluate(`(() => {
    const slider = [...document.querySelectorAll('.rs-field')].find((f) => f.querySelector('label')?.textContent.startsWith('Size'))?.querySelector('input[type="range"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, '${value}');
    slider.dispatchEvent(new Event('${event}', { bubbles: true }));
  })()`);
  await slide(200, 'input');
  // At 100 % the rectangle card is 256 pixels wide; at 200 % it is 512.
  await waitFor('the camera card at the dragged size', () => Math.abs(cardWidth() - stored - 256) <= 2 || undefined, 20_000);
  assert.equal(await bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraOverlaySize ?? 100`), 100);
  await slide(150, 'input');
  await slide(150, 'change');
  await waitFor('the released size stored', () =>
    bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraOverlaySize === 150 || undefined`));
  await waitFor('the camera card at the stored size', () => Math.abs(cardWidth() - stored - 128) <= 2 || undefined, 20_000);

  // The switch that hides the editor while recording: turned on, the editor leaves the screen at
  // once and stays away through the take below.
  const main = await desktop.mainWindow();
  const mainShown = () => desktop.windowInfo(main).mapState === 'IsViewable';
  // "on" or "off", once the card shows it.
  const hideSwitch = () => card.evaluate(`(() => {
    const input = [...document.querySelectorAll('.lq-switch')].find((s) => s.textContent === 'Hide Lumenquill while recording')?.querySelector('input');
    return input ? (input.checked ? 'on' : 'off') : null;
  })()`);
  await press(card, 'the General tab', '[role="tab"]', 'General');
  assert.equal(await waitFor('the hide switch', hideSwitch), 'off');
  await press(card, 'the switch that hides Lumenquill', '.lq-switch', 'Hide Lumenquill while recording');
  await waitFor('the editor hidden', () => !mainShown() || undefined, 20_000);
  await waitFor('the switch on', async () => (await hideSwitch()) === 'on' || undefined);
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  const finishedBefore = (await events('recording-finished')).length;
  const started = (await events('recording-started')).length;
  await press(bar, 'the bar\'s Record button, once the camera and an encoder are ready', '[data-action="record"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar reads ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML.slice(0, 200)`)}`));
  await eventSeen('recording-started', started + 1);
  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the camera take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  assert.equal(mainShown(), false, 'the editor stays hidden through the take');
  await press(bar, 'Stop', '[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  // The finished take brings the editor forward with the new recording.
  await waitFor('the editor back after the take', () => mainShown() || undefined, 20_000);
  assert.equal(path.dirname(finished.path), takes);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mkv$/);
  const { streams } = probeVideo(finished.path);
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width, s.height]), [['h264', 1280, 720]]);
  assert.ok(videoPackets(finished.path) >= 60, `${videoPackets(finished.path)} packets`);

  // With the screen as well, the take is two encoders and the camera one opens the camera device
  // itself; the test camera has no device node, so the pages refuse its command line before
  // anything runs, and the bar keeps the camera live for its card.
  await waitFor('the bar back in setup', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'setup' || undefined`));
  await bar.evaluate(`(() => {
    const select = document.querySelector('select[name="capture-mode"]');
    select.value = 'screen';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await waitFor('the screen-and-camera mode stored', async () => (await storedMode()) === 'both' || undefined);
  await press(bar, 'the bar\'s Record button, once the screen\'s encoder is ready', '[data-action="record"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar reads ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML.slice(0, 200)`)}`));
  const alert = await waitFor('the refusal', () => bar.evaluate(`document.querySelector('.lq-recorder-bar [role="alert"]')?.textContent ?? undefined`), 20_000);
  assert.equal(alert, 'Invalid recording camera.');
  assert.equal((await events('recording-started')).length, started + 1);
  assert.equal(desktop.windows('Camera').length, 1);
  // That take began with the switch on, so the editor went away again; turned off, it comes back.
  await waitFor('the editor hidden for the next take', () => !mainShown() || undefined, 20_000);
  await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
  await waitFor('the settings window shown again', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  await press(card, 'the switch that hides Lumenquill', '.lq-switch', 'Hide Lumenquill while recording');
  await waitFor('the editor shown with the switch off', () => mainShown() || undefined, 20_000);
  await waitFor('the switch off', async () => (await hideSwitch()) === 'off' || undefined);
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden again', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  const offBefore = (await events('camera-capture-status')).length;
  await press(bar, 'the bar\'s camera button', '[data-action="camera"]');
  await waitFor('the screen mode stored', async () => (await storedMode()) === 'screen' || undefined);
  await waitFor('the camera card hidden', () => desktop.windows('Camera').length === 0 || undefined, 20_000);
  await waitFor('the camera off', async () =>
    (await events('camera-capture-status')).slice(offBefore).some((s) => s.status === 'off') || undefined, 20_000);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

// Every file under `dir`, with its path from there.
const filesUnder = (dir) => (existsSync(dir) ? readdirSync(dir, { recursive: true }).map(String) : []);

test('from the home screen: Record, Screen only, Continue, Record; 3, 2, 1; stopped after 5 s it becomes a new project', async () => {
  const recordings = path.join(desktop.home, 'Videos', 'Lumenquill Recordings');
  const projects = path.join(desktop.appDataDir, 'projects');
  const projectFilesBefore = new Set(filesUnder(projects));
  // A 720-line take keeps the software encoder ahead of the screen on a busy machine; whether it
  // passed its speed trial here is a matter of the machine's load at that moment, so the trials'
  // verdict for it is given as a pass and the bar's own check picks it.
  await page.evaluate(`(() => {
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ resolution: 720 }));
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);
  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;

  // The takes before made a project of their own and opened it; this one starts from the home screen.
  if (!(await page.evaluate(`document.querySelector('.lq-home-header') !== null`))) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  }
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, 'the Screen only card', '[data-mode="screen"]');
  assert.equal(await page.evaluate(`document.querySelector('[data-mode="screen"]').getAttribute('aria-checked')`), 'true');
  await press(page, 'Continue', '[data-action="continue"]');

  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the recorder bar on screen', () => desktop.windows('Lumenquill Recorder').length === 1 || undefined, 20_000);
  // What the bar's count shows, as it changes.
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null`));
  await bar.evaluate(`(() => {
    window.__counts = [];
    new MutationObserver(() => {
      const n = document.querySelector('[data-role="countdown"]')?.textContent ?? null;
      if (n !== null && window.__counts.at(-1) !== n) window.__counts.push(n);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  })()`);
  await press(bar, 'the bar\'s Record button, once an encoder is ready', '[data-action="record"]');
  await waitFor('the countdown window', () => desktop.windows('Recording countdown').length === 1 || undefined, 10_000);
  const countdown = await desktop.connect(app.port, '/recording-countdown.html');
  const shown = await waitFor('a number on the countdown window', () =>
    countdown.evaluate(`document.querySelector('.recordingCountdown__n')?.textContent ?? null`), 5000);
  assert.match(shown, /^[123]$/);
  await eventSeen('recording-started', startedBefore + 1);
  assert.deepEqual(await bar.evaluate('window.__counts'), ['3', '2', '1']);
  await waitFor('the countdown window gone', () => desktop.windows('Recording countdown').length === 0 || undefined, 10_000);

  const progress = (await events('recording-progress')).length;
  await waitFor('five seconds of recording', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 5) || undefined, 30_000);
  // The switch that hides the editor is off: it stays on screen through the take.
  assert.equal(desktop.windowInfo(await desktop.mainWindow()).mapState, 'IsViewable');
  // Drawing is on in the settings, but this desktop runs no compositing manager: the bar says why
  // there is no drawing rather than leaving it to the console.
  assert.equal(await waitFor('the drawing refusal in the bar', () => bar.evaluate(`document.querySelector('.lq-recorder-bar__message')?.textContent ?? undefined`)),
    'Drawing on the screen needs a compositing window manager, which this desktop is not running; without one the drawing overlay would turn the recording black.');
  await press(bar, 'Stop', '[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(path.dirname(finished.path), recordings);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.mp4$/);
  const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(streams, ['aac,audio', 'h264,video']);
  const duration = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim());
  assert.ok(duration >= 4.5, `${duration} s recorded`);
  // The picture's first frame and the sound's first sample are both stamped at the take's start
  // (an encoder that reorders pictures stamped the first one two frames in).
  const starts = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,start_time', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim().split('\n').map((line) => line.split(','));
  assert.deepEqual(starts.map(([type]) => type).sort(), ['audio', 'video']);
  for (const [type, start] of starts) assert.ok(Math.abs(Number(start)) < 0.005, `the ${type} starts at ${start} s`);

  // The main window makes a project of the take and opens the editor on it.
  const project = await waitFor('a new project holding the recording', () =>
    filesUnder(projects).filter((file) => !projectFilesBefore.has(file) && file.endsWith('.json'))
      .find((file) => readFileSync(path.join(projects, file), 'utf8').includes(JSON.stringify(finished.path).slice(1, -1))), 30_000);
  assert.ok(project);
  // The bar's log of recent takes holds the take's frames.
  const [entry] = await bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_recent_recordings'))`);
  assert.deepEqual([entry.width, entry.height, entry.fps], [1280, 720, 30]);
  assert.ok(entry.frames >= 100, `${entry.frames} frames`);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

test('the timeline\'s record-audio button: a take in the bar lands as a clip at the playhead on a free audio track', async () => {
  // The home-screen take left its project open in the editor, its screen recording in the media.
  const projects = path.join(desktop.appDataDir, 'projects');
  await page.evaluate(`localStorage.setItem('ve_recorder_prefs', JSON.stringify({ ...JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}'),
    audioSource: 'microphone', audioCountdownSeconds: 0, audioAddToTimeline: true, audioPlayTimeline: false }))`);
  // The take went to the new project's media; it goes on the timeline from its card.
  await press(page, 'the take\'s card\'s add button', '.lq-media-quick-add');
  const ruler = await waitFor('the timeline\'s ruler', () => page.evaluate(`(() => {
    const r = document.querySelector('.timelineRuler')?.getBoundingClientRect();
    return r && r.width > 0 ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
  })()`), 30_000).catch(async (error) =>
    assert.fail(`${error.message}; the page shows ${await page.evaluate(`(document.querySelector('.timeline') ?? document.body).outerHTML.slice(0, 600)`)}`));
  const caret = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  const length = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuemax'))`);
  const x = ruler.left + ruler.width * 0.4;
  const y = ruler.top + ruler.height / 2;
  for (const [type, buttons] of [['mouseMoved', 0], ['mousePressed', 1], ['mouseReleased', 0]]) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
  }
  const placement = await waitFor('the playhead moved into the clip', async () => {
    const at = await caret();
    return Math.abs(at - length * 0.4) < 0.25 ? at : undefined;
  });

  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;
  const waveformBefore = (await events('recording-waveform')).length;
  await press(page, 'the timeline\'s record-audio button', '.timelineToolbar [data-action="record-audio"]');
  await waitFor('the recorder bar on screen', () => desktop.windows('Lumenquill Recorder').length === 1 || undefined, 20_000);
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar in its sound form', () => bar.evaluate(`document.querySelector('select[name="capture-mode"]')?.disabled === true || undefined`), 20_000);
  const tone = desktop.playTone('micsink', 0.5, 30);
  try {
    await press(bar, 'the bar\'s Record button', '[data-action="record"]');
    await eventSeen('recording-started', startedBefore + 1);
    // The editor draws the take as it grows, on the track it will land on.
    await waitFor('the live waveform on the timeline', () =>
      page.evaluate(`document.querySelector('.timelineLiveRecording[data-active]') !== null || undefined`), 20_000);
    const progress = (await events('recording-progress')).length;
    await waitFor('three seconds of voiceover', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
    await press(bar, 'Stop', '[data-action="stop"]');
  } finally {
    tone.kill();
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.ok((await events('recording-waveform')).length > waveformBefore);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', finished.path],
    { encoding: 'utf8' }));
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);
  const duration = Number(probed.format.duration);
  assert.ok(duration >= 2.5, `${duration} s recorded`);
  assert.ok(Math.abs(peakDb(finished.path, 0) - -6) < 1.5, 'the microphone\'s tone is in the take');

  // The project file gains a sound-only clip of the take at the playhead, on the first free audio
  // track (the storyline's own sound plays with its picture), and nothing else moved.
  const saved = await waitFor('the voiceover clip in the project file', () => {
    for (const file of filesUnder(projects).filter((f) => f.endsWith('.json'))) {
      const project = JSON.parse(readFileSync(path.join(projects, file), 'utf8'));
      const sources = project.sources ?? project.transcript?.sources ?? [];
      const source = sources.find((s) => s.sourcePath === finished.path);
      const clip = source && (project.transcript?.liftedClips ?? []).find((c) => c.sourceId === source.id);
      if (clip) return { project, clip };
    }
    return undefined;
  }, 30_000);
  const { clip } = saved;
  assert.ok(Math.abs(clip.connectStartSec - placement) < 0.05, `placed at ${clip.connectStartSec}, the playhead was at ${placement}`);
  assert.deepEqual([clip.in, clip.audioTrack, clip.videoEnabled, clip.linked], [0, 0, false, false]);
  assert.ok(Math.abs(clip.out - duration) < 0.1, `the clip runs ${clip.out} s of the ${duration} s take`);
  assert.equal(saved.project.transcript.clips.length, 1);
  await waitFor('the notice', () => page.evaluate(`[...document.querySelectorAll('.lq-snackbars *')].some((e) => e.textContent === 'Added recording at the playhead') || undefined`));
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

// The official MCP client, as an assistant connects through the tool server the application installed.
const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');

/** A tool call's answer: the data with its message, or the refusal's text. */
async function tool(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content.find((c) => c.type === 'text')?.text ?? '';
  return result.isError ? { refused: text } : JSON.parse(text);
}
const recorder = (action, value) => tool('recorder_control', value === undefined ? { action } : { action, value });

test('an assistant drives the recorder bar: its mode and settings, a screen take with a stroke in its pen, no pause, and the file', async () => {
  const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
  const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);
  const installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(installed) || undefined, 30_000);
  client = new Client({ name: 'e2e-recorder', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  // The screen's verdict as the home screen's take gave it.
  await page.evaluate(`(() => {
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);

  assert.deepEqual(await tool('open_recorder'), { message: 'Opened the recorder toolbar. Check its device and permission status before starting.' });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null || undefined`), 20_000);
  assert.deepEqual(await recorder('set_settings', { fps: 45 }), { refused: 'Invalid value for recorder setting fps.' });
  assert.deepEqual(await recorder('set_settings', { folder: takes, format: 'mkv', mic: false, desktopAudio: false, screenCountdownSeconds: 0, resolution: 720 }),
    { message: 'Recorder settings updated.' });
  assert.deepEqual(await recorder('set_mode', { captureMode: 'none' }), { message: 'Capture mode set to none.' });
  const sound = await recorder('status');
  assert.deepEqual([sound.phase, sound.captureMode, sound.recording], ['setup', 'none', 'audio']);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="capture-mode"]').value`), 'audio');
  await recorder('set_mode', { captureMode: 'screen' });
  const screen = await waitFor('the bar ready to record the screen', async () => {
    const now = await recorder('status');
    return now.canRecord ? now : undefined;
  }, 30_000);
  assert.deepEqual([screen.captureMode, screen.recording, screen.microphone.on, screen.drawing.enabled], ['screen', 'screen', false, true]);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="capture-mode"]').value`), 'screen');
  assert.deepEqual(await recorder('toggle_drawing'),
    { refused: 'Screen drawing is available only while recording the screen with drawing enabled.' });

  // Drawing on the screen needs a compositing window manager; it runs for this take only.
  const compositor = await desktop.startCompositor();
  const started = (await events('recording-started')).length;
  const finishedBefore = (await events('recording-finished')).length;
  assert.deepEqual(await recorder('start'), { message: 'Recording countdown started.' });
  await eventSeen('recording-started', started + 1);
  await waitFor('the bar recording', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'recording' || undefined`), 20_000);
  assert.deepEqual(await recorder('pause'), { refused: 'The desktop recorder backend does not support pausing or resuming an active recording.' });

  // Drawing on, a cyan pen, and a stroke across the middle of the display.
  assert.deepEqual(await recorder('toggle_drawing'), { message: 'Screen drawing toggled.', active: true });
  const overlay = await desktop.connect(app.port, '/draw-overlay.html');
  await waitFor('drawing armed', () => overlay.evaluate(`document.querySelector('.drawOverlay')?.dataset.armed === 'true' || undefined`), 20_000);
  assert.deepEqual(await recorder('set_drawing_color', { color: 'cyan' }), { message: 'Drawing color set to cyan.', color: 'cyan' });
  await waitFor('the pen shown in the bar', () => bar.evaluate(`document.querySelector('[data-color="cyan"]')?.getAttribute('aria-pressed') === 'true' || undefined`));
  const points = [0.3, 0.35, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6].map((x) => ({ x, y: 0.5 }));
  assert.deepEqual(await recorder('add_draw_stroke', { points }), { message: 'Screen stroke committed.', points: 7, color: 'cyan' });
  const pixel = await overlay.evaluate(`(() => {
    const canvas = document.querySelector('.drawOverlay__canvas');
    const ratio = canvas.width / window.innerWidth;
    return [...canvas.getContext('2d').getImageData(Math.round(window.innerWidth * 0.45 * ratio), Math.round(window.innerHeight * 0.5 * ratio), 1, 1).data];
  })()`);
  assert.ok(pixel[0] < 80 && pixel[1] > 180 && pixel[2] > 200 && pixel[3] > 200, `the stroke's middle holds ${JSON.stringify(pixel)}`);
  assert.equal(await bar.evaluate(`document.querySelector('[data-action="clear-drawings"]').disabled`), false);
  assert.deepEqual(await recorder('add_draw_stroke', { points: [{ x: 1.5, y: 0 }] }), { refused: 'Draw stroke coordinates must be between 0 and 1.' });
  assert.deepEqual(await recorder('close_toolbar'), { refused: 'The recorder toolbar can close only while idle; the recorder phase is recording.' });

  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  assert.deepEqual(await recorder('stop'), { message: 'Recording stop requested.' });
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(path.dirname(finished.path), takes);
  assert.match(path.basename(finished.path), /\.mkv$/);
  const { streams } = probeVideo(finished.path);
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width, s.height]), [['h264', 1280, 720]]);
  assert.ok(videoPackets(finished.path) >= 60, `${videoPackets(finished.path)} packets`);
  await waitFor('the bar back in setup', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'setup' || undefined`), 20_000);
  await waitFor('the draw overlay hidden with the take', () => desktop.windows('Draw on screen').length === 0 || undefined, 20_000);
  process.kill(-compositor.pid, 'SIGTERM');
  assert.equal((await recorder('status')).lastRecording, finished.path);

  // The minimal form, then the toolbar closed after its answer.
  assert.deepEqual(await recorder('set_toolbar_mode', { minimal: true }), { message: 'Minimized the recorder toolbar.' });
  await waitFor('the minimal bar', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.minimal === '' && document.querySelector('select[name="capture-mode"]') === null || undefined`));
  await recorder('set_toolbar_mode', { minimal: false });
  assert.deepEqual(await recorder('close_toolbar'), { message: 'Closing the recorder toolbar.' });
  await waitFor('the bar closed', () => desktop.windows('Lumenquill Recorder').length === 0 || undefined, 20_000);

  // The camera-only dialog, opened through the main window's record flow.
  assert.deepEqual(await tool('camera_record_control', { action: 'open' }),
    { message: 'Opened Camera only recording. Check the visible permission and device status before starting.' });
  const camera = await waitFor('the dialog with the test camera', async () => {
    const now = await tool('camera_record_control', { action: 'status' });
    return now.camera ? now : undefined;
  }, 30_000);
  assert.deepEqual([camera.phase, camera.camera.name], ['setup', 'Lumenquill Test Camera']);
  assert.deepEqual(await tool('camera_record_control', { action: 'stop' }), { refused: 'Cannot stop while camera-only recorder phase is setup.' });
  assert.deepEqual(await tool('camera_record_control', { action: 'close' }), { message: 'Closed the Camera only dialog.' });
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.cameraRecord') === null || undefined`));
});

test('an assistant records a voiceover at the open project\'s playhead: no pause, and a second take on the next free audio track', async () => {
  const projects = path.join(desktop.appDataDir, 'projects');
  const voiceover = (action) => tool('voiceover_control', { action });
  assert.deepEqual(await voiceover('pause'), { refused: 'The desktop recorder backend does not support pausing or resuming an active recording.' });
  assert.deepEqual(await tool('open_voiceover'), { message: 'Opened voiceover recording at the current project playhead.' });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar in its sound form', () => bar.evaluate(`document.querySelector('select[name="capture-mode"]')?.disabled === true || undefined`), 20_000);
  const ready = await waitFor('the bar ready for the voiceover', async () => {
    const now = await voiceover('status');
    return now.canRecord ? now : undefined;
  }, 20_000);
  assert.deepEqual([ready.phase, ready.recording], ['setup', 'audio']);

  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;
  const tone = desktop.playTone('micsink', 0.5, 30);
  try {
    assert.deepEqual(await voiceover('start'), { message: 'Recording countdown started.' });
    await eventSeen('recording-started', startedBefore + 1);
    const progress = (await events('recording-progress')).length;
    await waitFor('two seconds of voiceover', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 2) || undefined, 30_000);
    assert.deepEqual(await voiceover('stop'), { message: 'Recording stop requested.' });
  } finally {
    tone.kill();
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', finished.path],
    { encoding: 'utf8' }));
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);

  // The first voiceover still lies at the playhead, so this one goes on the next audio track.
  const clips = await waitFor('the second voiceover clip in the project file', () => {
    for (const file of filesUnder(projects).filter((f) => f.endsWith('.json'))) {
      const project = JSON.parse(readFileSync(path.join(projects, file), 'utf8'));
      const source = (project.sources ?? project.transcript?.sources ?? []).find((s) => s.sourcePath === finished.path);
      const lifted = project.transcript?.liftedClips ?? [];
      if (source && lifted.some((c) => c.sourceId === source.id)) return lifted.map((c) => ({ ...c, take: c.sourceId === source.id }));
    }
    return undefined;
  }, 30_000);
  const [first, second] = [clips.find((c) => !c.take), clips.find((c) => c.take)];
  assert.deepEqual([first.audioTrack, second.audioTrack], [0, 1]);
  assert.ok(Math.abs(second.connectStartSec - first.connectStartSec) < 0.05);
  assert.ok(Math.abs(second.out - Number(probed.format.duration)) < 0.1);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

test('quitting during a take waits until its file is finished', async () => {
  const request = screenRequest('At exit.mkv');
  const earlier = (await events('recording-progress')).length;
  const started = (await events('recording-started')).length;
  assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
  await eventSeen('recording-started', started + 1);
  await waitFor('a second of the last take', async () =>
    (await events('recording-progress')).slice(earlier).some((p) => p.elapsedSec >= 1) || undefined, 20_000);
  await invoke('quit_application');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  // A finished Matroska file: its packets can be counted to the end.
  assert.ok(videoPackets(request.outputPath) >= 30);
});
