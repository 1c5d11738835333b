// The screen recorder from the running application, driven by the pages' commands: a take of the
// desktop's own display is started, its events heard, kept or thrown into the Trash; a disk that
// fills, a Start/Stop storm and a command line outside the recorder's forms. The display list and
// the encoder trials of the recorder pages' own modules, and a take they build written whole; a flash
// and a beep together in the take. The desktop's sound server (its microphone and its computer sound)
// recorded through the loopback inputs with live levels; the recorder shortcuts; the test camera live
// to a subscribed page, and its takes beside the screen's.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startDesktop, waitFor } from './desktop.mjs';
import { launchRecorder, peakDb, probeVideo, recorderDriver, silences, sineLevelDb, streamEnds, videoPackets } from './recording_fixtures.mjs';

let desktop;
let page;
let takes;
let events;
let invoke, appLog, eventSeen, stopAfterSeconds, screenRequest, startFrameLog, frames, stopFrameLog, loadRecorderPages;

before(async () => {
  desktop = await startDesktop();
  ({ page, takes, events } = await launchRecorder(desktop));
  ({ invoke, appLog, eventSeen, stopAfterSeconds, screenRequest, startFrameLog, frames, stopFrameLog, loadRecorderPages } = recorderDriver({ desktop, page, takes, events }));
});

after(async () => {
  await desktop?.stop();
});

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
    'stream=codec_name,width,height,pix_fmt,color_primaries,channels,r_frame_rate,sample_rate:stream_tags=title', '-of', 'json', outputPath], { encoding: 'utf8' }));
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
  const [num, den] = streams[0].r_frame_rate.split('/').map(Number);
  const within = den / num + 1024 / Number(streams[1].sample_rate);
  for (const end of soundEnds) assert.ok(Math.abs(end - pictureEnd) <= within, `a sound track ends at ${end} s, the picture at ${pictureEnd} s`);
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
    // The earlier take's progress is still among the events: only this take's counts.
    const progressed = (await events('recording-progress')).length;
    const progress = async () => (await events('recording-progress')).slice(progressed);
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
    const startedAt = (await progress()).at(-1)?.elapsedSec ?? 0;
    const source = desktop.start(process.env.LQ_FLASH_BEEP, ['10', '770'], { name: `flash-beep-${n}`, stdio: ['ignore', 'pipe', 'inherit'] });
    let said = '';
    source.stdout.on('data', (chunk) => { said += chunk; });
    const code = await new Promise((resolve) => source.once('exit', resolve));
    assert.equal(code, 0, `the flash-and-beep source: ${said}`);
    // The last beep is well inside the take's picture when it stops, however far the encoder lags.
    await waitFor('half a second of the take after the last beep', async () =>
      (await progress()).some((p) => p.elapsedSec >= startedAt + 8.5) || undefined, 30_000);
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

  // A start and its stop sent at once, as when the inputs change just as metering begins: the stop
  // is the last word, so no input the monitor opened stays open on the sound server.
  const recordingStreams = () => desktop.pactl('list', 'short', 'source-outputs');
  const before = recordingStreams();
  const answers = await page.evaluate(`Promise.all(Array.from({ length: 6 }, () => [
    window.__LQ_IPC__.invoke('start_level_monitor', { req: { desktop: true, mic: true } }),
    window.__LQ_IPC__.invoke('stop_level_monitor'),
  ]).flat().map((call) => call.then(() => 'ok', String)))`);
  assert.deepEqual(answers, Array(12).fill('ok'));
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(recordingStreams(), before, 'an input was left open after the stop');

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
