// Projects of one transcribed take and the plain footage they are cut from, exports as the user
// starts them in the real application, where the beeps of a sound begin, and the sound of a file
// or of the preview read back with a tone's level in it, shared by the suites that export or record.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { openFromHome, press, seekTo, sleep, waitFor, writeProjectFile } from './desktop.mjs';

/** The text of the page's first element that matches, or null without one. */
export const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

/** Six seconds of even dark blue-grey at 320 x 180 and 30 fps with a tone: no red, white or yellow anywhere. */
export function makeDarkClip(file) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x202830:s=320x180:r=30:d=6', '-f', 'lavfi', '-i', 'sine=f=440:d=6',
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file,
  ]);
}

const words = (count) => ({
  sourceId: 'talk',
  duration: count,
  languages: ['en'],
  segments: [],
  words: Array.from({ length: count }, (_, i) => ({ i, text: `word${i}`, start: i, end: i + 0.8 })),
});

/**
 * Writes a project of `source` (its path and seconds) as the take 'talk', in one storyline clip
 * whose transcript has a word a second ("word0" at 0 s); `extra` adds sources, the clip's look,
 * media facts and the transcript's other fields.
 */
export function writeProject(projectsDir, id, name, source, output, extra = {}) {
  const { sources = [], storylineLook = {}, turn = {}, facts = {}, ...rest } = extra;
  const info = { duration: source.seconds, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', ...turn, ...facts };
  const clip = (clipId, more) => ({ id: clipId, sourceId: 'talk', in: 0, out: source.seconds, transcript: null, mask: null, trimmedGaps: [], ...more });
  writeProjectFile(projectsDir, {
    id,
    name,
    transcript: {
      kind: 'video',
      sources: [{ id: 'talk', sourcePath: source.path, proxyPath: source.path, info }, ...sources],
      clips: [clip('c1', { transcript: words(source.seconds - 1), ...storylineLook })],
      output,
      ...rest,
    },
  });
}

/** Sets a field of the page as typing or choosing in it does. */
export async function setField(page, selector, value) {
  await page.evaluate(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value').set;
    setter.call(element, ${JSON.stringify(value)});
    element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    return true;
  })()`);
}

/**
 * Exports the project open in the editor as the user does: Export in the title bar, the dialog's
 * choices and `choose`'s, then its start button, which reads `label` where one is given; the
 * finished file, named and placed as the dialog reports it. The dialog stays open on its finished
 * page. An export the dialog reports failed throws at once, with the dialog's message as `said`.
 */
export async function exportFromEditor(page, { choose = async () => undefined, label, timeoutMs = 300_000 } = {}) {
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => text(page, '.lq-export-dialog h2'));
  await choose();
  await press(page, 'the export dialog\'s Export', 'button.lq-export-start', label);
  const ended = await waitFor('the end of the export', () =>
    page.evaluate(`(() => {
      const said = document.querySelector('.lq-export-error-message')?.textContent;
      if (said) return { said };
      const name = document.querySelector('.lq-export-done-name')?.textContent;
      const folder = document.querySelector('.lq-export-settings-summary [data-row="destination"] dd')?.textContent;
      return name && folder ? { name, folder } : null;
    })()`),
  timeoutMs, 250).catch(async (error) => {
    throw new Error(`${error.message}; the dialog reads: ${await text(page, '.lq-export-dialog')}`);
  });
  if (ended.said) throw Object.assign(new Error(`the export failed: ${ended.said}`), { said: ended.said });
  return path.join(ended.folder, ended.name);
}

/** Closes the export dialog with its Close button. */
export async function closeExportDialog(page) {
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  await waitFor('the dialog closed', async () => (await text(page, '.lq-export-dialog h2')) === null);
}

/**
 * Opens a project from the home, exports it as MP4 into `exportsDir` with the dialog's choices and
 * `choose`'s, and closes the dialog; the file.
 */
export async function exportFromHome(page, exportsDir, name, choose = async () => undefined) {
  await openFromHome(page, name);
  assert.equal(path.basename(await exportFromEditor(page, { choose, timeoutMs: 120_000 })), `${name}.mp4`);
  await closeExportDialog(page);
  return path.join(exportsDir, `${name}.mp4`);
}

/** Where each beep of a channel at 48 kHz begins: a loud sample after at least 0.2 s of quiet. */
export function beepStarts(samples) {
  const starts = [];
  let loud = -Infinity;
  samples.forEach((value, i) => {
    if (Math.abs(value) < 0.1) return;
    if (i - loud > 0.2 * 48000) starts.push(i / 48000);
    loud = i;
  });
  return starts;
}

/** A file's sound decoded as stored: its channels' samples at 48 kHz. */
export function decodedSound(file) {
  const channels = Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=channels', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:a:0', '-ar', '48000', '-f', 'f32le', '-c:a', 'pcm_f32le', '-'], { maxBuffer: 1 << 28 });
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  return Array.from({ length: channels }, (_, c) => all.filter((_, i) => i % channels === c));
}

/** What the preview of `page` plays of the open project from its start to its end: its two channels from its first sound. */
export async function previewSound(desktop, page) {
  await seekTo(page, 0);
  const reader = desktop.start('parec', ['-d', 'desk.monitor', '--latency-msec=10', '--format=float32le', '--rate=48000', '--channels=2', '--raw'], {
    name: 'parec-preview', stdio: ['ignore', 'pipe', 'ignore'],
  });
  const chunks = [];
  reader.stdout.on('data', (chunk) => chunks.push(chunk));
  await press(page, 'Play', '.lq-transport-play', 'Play');
  await waitFor('the preview playing', async () => (await text(page, '.lq-transport-play')) === 'Pause');
  await waitFor('the preview at its end', async () => (await text(page, '.lq-transport-play')) === 'Play', 30_000);
  // What the output still holds.
  await sleep(300);
  const closed = new Promise((resolve) => reader.once('close', resolve));
  reader.kill('SIGTERM');
  await closed;
  const bytes = Buffer.concat(chunks);
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 8) * 2);
  const first = all.findIndex((value) => Math.abs(value) > 0.05);
  assert.ok(first >= 0, 'the preview played no sound');
  const from = first - (first % 2);
  return [0, 1].map((c) => all.subarray(from).filter((_, i) => i % 2 === c));
}

/**
 * `check(sound)` of what the preview of `page` plays, and of a second play when the first fails.
 * The preview plays in real time, so on a machine short of processor time one play can skip or
 * shift a moment that the next play does not; a preview that plays wrongly fails both.
 */
export async function checkPreviewSound(desktop, page, check) {
  try {
    return check(await previewSound(desktop, page));
  } catch (first) {
    try {
      return check(await previewSound(desktop, page));
    } catch (second) {
      second.message = `${second.message} (on the first play: ${first.message})`;
      throw second;
    }
  }
}

/** The peak level of a tone of `hz` in one channel between two times (a single-frequency DFT). */
export function toneLevel(samples, from, to, hz) {
  const [a, b] = [Math.round(from * 48000), Math.round(to * 48000)];
  let re = 0;
  let im = 0;
  for (let i = a; i < b; i++) {
    const w = (2 * Math.PI * hz * i) / 48000;
    re += samples[i] * Math.cos(w);
    im -= samples[i] * Math.sin(w);
  }
  return (2 * Math.hypot(re, im)) / (b - a);
}
