// The screen recorder from the running application: the pages' commands start a take of the
// desktop's own display, hear its events, keep it or throw it into the Trash, and an exit in the
// middle of a take waits for the file to be finished. The last test ends the application.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, startDesktop, waitFor } from './desktop.mjs';

const EVENTS = ['recording-started', 'recording-progress', 'recording-finished', 'recording-failed', 'recording-discarded'];

let desktop;
let app;
let page;
let takes;

before(async () => {
  desktop = await startDesktop();
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  takes = path.join(desktop.root, 'takes');
  mkdirSync(takes);
  await page.evaluate(`(async () => {
    const ipc = window.__LQ_IPC__;
    window.__recorderEvents = [];
    for (const event of ${JSON.stringify(EVENTS)}) {
      const handler = ipc.registerCallback((message) => window.__recorderEvents.push(message));
      await ipc.invoke('event:listen', { event, handler });
    }
  })()`);
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);

const events = (name) =>
  page.evaluate(`window.__recorderEvents.filter((e) => e.event === ${JSON.stringify(name)}).map((e) => e.payload)`);

const eventSeen = (name, count = 1) =>
  waitFor(`${count} ${name} event(s)`, async () => ((await events(name)).length >= count ? events(name) : undefined), 20_000);

// A corner of the desktop's display, as the recorder's builders write an x11grab take.
const screenRequest = (name) => {
  const outputPath = path.join(takes, name);
  return {
    outputPath,
    usageMode: 'screen',
    ffmpegArgs: ['-hide_banner', '-nostats', '-loglevel', 'info', '-progress', 'pipe:1', '-n',
      '-f', 'x11grab', '-framerate', '30', '-video_size', '320x240', '-i', `${desktop.env.DISPLAY}+0,0`,
      '-filter_complex', '[0:v]setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,format=yuv420p[v]',
      '-map', '[v]', '-c:v', 'libx264', '-preset', 'ultrafast', '-f', 'matroska', outputPath],
  };
};

const videoPackets = (file) =>
  Number(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-select_streams', 'v:0',
    '-show_entries', 'stream=nb_read_packets', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());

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
  assert.deepEqual(await invoke('stop_recording', { discard: true }), { ok: true, value: true });
  await eventSeen('recording-discarded');
  assert.ok(!existsSync(thrown.outputPath));
  assert.deepEqual(readdirSync(path.join(desktop.dataHome, 'Trash', 'files')), ['Thrown.mkv']);
  assert.deepEqual(await events('recording-failed'), []);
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

test('quitting during a take waits until its file is finished', async () => {
  const request = screenRequest('At exit.mkv');
  const earlier = (await events('recording-progress')).length;
  assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
  await eventSeen('recording-started', 3);
  await waitFor('a second of the last take', async () =>
    (await events('recording-progress')).slice(earlier).some((p) => p.elapsedSec >= 1) || undefined, 20_000);
  await invoke('quit_application');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  // A finished Matroska file: its packets can be counted to the end.
  assert.ok(videoPackets(request.outputPath) >= 30);
});
