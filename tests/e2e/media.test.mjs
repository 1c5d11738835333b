// The pages' media base in the real application: ffmpeg runs through the shell's child-process
// facility exactly as the pages' runner expects it (progress lines one by one on a channel, the exit
// code last, a kill by process id), and the main page sweeps the legacy preview files after its
// first paint.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ID, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let page;
let cacheDir;

before(async () => {
  desktop = await startDesktop();
  cacheDir = path.join(desktop.cacheHome, APP_ID);
  mkdirSync(path.join(cacheDir, 'work'), { recursive: true });
  for (const name of ['a.strip.1.jpg', 'b.waveform.2.pcm', 'keep.jpg']) {
    writeFileSync(path.join(cacheDir, 'work', name), '');
  }
  mkdirSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd'), { recursive: true });
  writeFileSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd', 'L0-1.jpg'), '');
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

/** Starts a sidecar from the page; resolves with its pid and, once it ends, every message in order. */
const spawnInPage = (program, args, { killAfterFirstProgress = false } = {}) =>
  page.evaluate(`new Promise((resolve) => {
    const ipc = window.__LQ_IPC__;
    const received = [];
    let pid;
    let killed = false;
    const id = ipc.registerCallback((raw) => {
      const indexed = raw && typeof raw === 'object' && 'index' in raw && 'message' in raw;
      const message = indexed ? raw.message : raw;
      received.push({ at: indexed ? raw.index : received.length, message });
      if (${killAfterFirstProgress} && !killed && pid !== undefined && message.event === 'stdout' && message.payload.startsWith('progress=')) {
        killed = true;
        ipc.invoke('process:kill', { pid });
      }
      if (message.event === 'terminated') {
        ipc.unregisterCallback(id);
        resolve({ pid, messages: received.sort((a, b) => a.at - b.at).map((r) => r.message) });
      }
    });
    ipc.invoke('process:spawn', { program: ${JSON.stringify(program)}, args: ${JSON.stringify(args)}, onEvent: { __lqChannel: id } })
      .then((started) => { pid = started; }, (error) => resolve({ error: String(error) }));
  })`);

test('ffmpeg reports its progress line by line and its exit code last', async () => {
  const { pid, messages, error } = await spawnInPage('binaries/ffmpeg', [
    '-hide_banner', '-progress', 'pipe:1', '-nostats',
    '-f', 'lavfi', '-i', 'testsrc=d=1:r=25:s=64x48', '-f', 'null', '-',
  ]);
  assert.equal(error, undefined);
  assert.ok(Number.isInteger(pid) && pid > 0);
  const stdout = messages.filter((m) => m.event === 'stdout').map((m) => m.payload);
  assert.ok(stdout.includes('progress=end'), stdout.join('\n'));
  assert.ok(stdout.some((line) => /^out_time=00:00:01\.0+$/.test(line)), stdout.join('\n'));
  assert.ok(stdout.every((line) => !line.includes('\n') && !line.includes('\r')));
  assert.ok(messages.some((m) => m.event === 'stderr' && m.payload.startsWith('Input #0, lavfi')));
  assert.deepEqual(messages.at(-1), { event: 'terminated', payload: { code: 0, signal: null } });
});

test('a kill by process id ends a running ffmpeg', async () => {
  const { messages } = await spawnInPage(
    'binaries/ffmpeg',
    ['-hide_banner', '-progress', 'pipe:1', '-nostats', '-re', '-f', 'lavfi', '-i', 'testsrc=r=25:s=64x48', '-f', 'null', '-'],
    { killAfterFirstProgress: true },
  );
  assert.deepEqual(messages.at(-1), { event: 'terminated', payload: { code: null, signal: 9 } });
});

test('the main page sweeps the legacy preview files after its first paint', async () => {
  await waitFor('the legacy strip and waveform files to go', () =>
    !existsSync(path.join(cacheDir, 'work', 'a.strip.1.jpg')) &&
    !existsSync(path.join(cacheDir, 'work', 'b.waveform.2.pcm')) &&
    !existsSync(path.join(cacheDir, 'previewcache', 'ts-0123abcd')),
  20_000);
  assert.ok(existsSync(path.join(cacheDir, 'work', 'keep.jpg')));
});
