// The recorder suites' own start-up and helpers: the application on a desktop with a sound server and
// the test camera, the recorder's events heard from its start; the ffmpeg and ffprobe readings of the
// takes; and the commands, event waits and recorder page modules their cases share.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { invokeIn, recordEvents, screenTakeRequest, waitFor } from './desktop.mjs';

const EVENTS = ['recording-started', 'recording-progress', 'recording-finished', 'recording-failed', 'recording-discarded',
  'recorder-levels', 'recording-warning', 'recorder-mic-access', 'recording-waveform', 'camera-capture-status'];

/** Starts the sound server of `desktop` and the application with the test camera; `takes` is an empty folder for the takes. */
export async function launchRecorder(desktop) {
  await desktop.startSound();
  // The test camera stands in for a camera device: an ffmpeg test pattern.
  const app = await desktop.launch({ env: { LQ_TEST_CAMERA: '1' } });
  const page = await desktop.connect(app.port);
  const takes = path.join(desktop.root, 'takes');
  mkdirSync(takes);
  const events = await recordEvents(page, EVENTS);
  return { app, page, takes, events };
}

// A level in dB of audio stream `index` of `file` by ffmpeg's astats (which reports on standard
// error): its peak, or its RMS level over a stretch.
export const levelDb = (file, index, { measure = 'Peak', from = null, to = null } = {}) => {
  const stretch = from === null ? [] : ['-ss', String(from), '-to', String(to)];
  const { stderr } = spawnSync('ffmpeg', ['-hide_banner', '-nostats', ...stretch, '-i', file, '-map', `0:a:${index}`,
    '-af', 'astats=measure_perchannel=none', '-f', 'null', '-'], { encoding: 'utf8' });
  const match = new RegExp(`${measure} level dB:\\s*(-?[\\d.]+|-inf)`).exec(stderr);
  assert.ok(match, `astats of stream ${index}: ${stderr.slice(-500)}`);
  return match[1] === '-inf' ? -Infinity : Number(match[1]);
};
export const peakDb = (file, index) => levelDb(file, index);
// A tone in a lossy stream is read by its RMS level over steady half seconds, the loudest of them (a
// sine's RMS stands 3 dB below its peak): the coded peak can stand a decibel or two above the tone
// wherever the wave has a small step, which the RMS level does not feel, and a stretch that holds
// the take's first packet of silence or its end reads low.
export const sineLevelDb = (file, index) =>
  Math.max(...[0.5, 0.75, 1, 1.25, 1.5, 1.75, 2].map((from) => levelDb(file, index, { measure: 'RMS', from, to: from + 0.5 }))) + 3.01;

export const videoPackets = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-select_streams', 'v:0',
    '-show_entries', 'stream=nb_read_packets', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

// The stretches of silence (below -40 dB for at least 20 ms) of audio stream `index` of `file`, as
// [start, end] in seconds of the take; a silence that lasts to the end has the end Infinity.
export const silences = (file, index) => {
  const { stderr } = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-map', `0:a:${index}`,
    '-af', 'silencedetect=n=-40dB:d=0.02', '-f', 'null', '-'], { encoding: 'utf8' });
  const found = [];
  for (const [, what, time] of stderr.matchAll(/silence_(start|end): (-?[\d.]+)/g)) {
    if (what === 'start') found.push([Number(time), Infinity]);
    else found.at(-1)[1] = Number(time);
  }
  return found;
};

export const probeVideo = (file) => JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-select_streams', 'v:0',
  '-show_entries', 'stream=codec_name,width,height,nb_read_packets:format=duration', '-of', 'json', file], { encoding: 'utf8' }));

// Where each stream of `file` ends: the last packet's time plus its length, by stream index.
export const streamEnds = (file) => {
  const { packets } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'packet=stream_index,pts_time,duration_time',
    '-of', 'json', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }));
  const ends = [];
  for (const p of packets) ends[p.stream_index] = Math.max(ends[p.stream_index] ?? 0, Number(p.pts_time) + Number(p.duration_time ?? 0));
  return ends;
};

/** The mean colour of the 6 x 6 patch centred on (x, y) of every frame of a 30 fps take, with each frame's time. */
export function patchColours(file, x, y) {
  const bytes = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file,
    '-vf', `crop=6:6:${Math.round(x) - 3}:${Math.round(y) - 3}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 64 * 1024 * 1024 });
  const frameBytes = 6 * 6 * 3;
  const frames = [];
  for (let at = 0; at + frameBytes <= bytes.length; at += frameBytes) {
    const sum = [0, 0, 0];
    for (let i = 0; i < frameBytes; i += 3) for (let c = 0; c < 3; c += 1) sum[c] += bytes[at + i + c];
    frames.push({ time: frames.length / 30, rgb: sum.map((v) => Math.round(v / 36)) });
  }
  return frames;
}

/** Whether the colour `rgb` is within `tolerance` of [r, g, b] on each of its channels. */
export const colourNear = (rgb, [r, g, b], tolerance) => Math.abs(rgb[0] - r) <= tolerance && Math.abs(rgb[1] - g) <= tolerance && Math.abs(rgb[2] - b) <= tolerance;

// The recorder pages' own modules (the display list, the encoder trials, the take builders), built
// from the pages' sources as the recorder windows use them and run in the main page, so that they
// reach the core through the page's bridge and ffmpeg through its child-process facility.
export const webDir = process.env.LQ_WEB_DIR ?? path.resolve(import.meta.dirname, '../../web');

/** The commands, event waits, camera frame log and recorder page modules of the recorder's cases. */
export function recorderDriver({ desktop, page, takes, events }) {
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

  async function loadRecorderPages() {
    const esbuild = createRequire(path.join(webDir, 'package.json'))('esbuild');
    const { outputFiles } = await esbuild.build({
      stdin: {
        contents: `export * from './src/recording/recorderCore';
          export * from './src/recording/encoderScan';
          export { recordingEncoderCandidates, verdictKey } from './src/recording/encoderChoice';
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

  return { invoke, appLog, eventSeen, stopAfterSeconds, screenRequest, startFrameLog, frames, stopFrameLog, loadRecorderPages };
}
