// The project canvas changed on an edited project, in the real application: the canvas popup above
// the preview gives a cut 16:9 edit a custom ratio, which the inspector's project details name as
// the popup's button does, then turns it vertical and sets its frame rate; the preview takes the
// new shape with the picture fitted inside it, and the MP4 exported through the Export dialog has
// that shape, that rate and the edit's length (ffprobe), and its frame after the cut is the
// footage's frame at the time the edit plays there (ffmpeg), fitted the same way.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { centreOf, openProjectCard, press as pressIn, pressKey, projectFolders, seekTo, startDesktop, waitFor } from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';
import { readPng } from './pixels.mjs';

const FPS = 25;
const DURATION = 6;
// The edit plays 0–2 s and 3.5–6 s of the footage.
const CLIPS = [
  { id: 'c1', in: 0, out: 2 },
  { id: 'c2', in: 3.5, out: DURATION },
];
const LENGTH = CLIPS.reduce((sum, clip) => sum + clip.out - clip.in, 0);
// A moment after the cut, and the footage's time there.
const AT = 3;
const SOURCE_AT = 3.5 + (AT - 2);

let desktop;
let page;
let projectsDir;
let mediaDir;
let footage;

const press = (what, selector, label) => pressIn(page, what, selector, label);
const readOutput = () => JSON.parse(readFileSync(path.join(projectsDir, 'cut.json'), 'utf8')).transcript.output;

/** The frame of `file` at `seconds` as RGB bytes of `width` × `height`. */
const frameOf = (file, seconds, width, height, filter = `scale=${width}:${height}`) =>
  execFileSync('ffmpeg', ['-v', 'error', '-ss', seconds.toFixed(3), '-i', file, '-frames:v', '1', '-vf', filter, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 64 << 20 });

/** The mean difference per channel of two RGB pictures over the rows `from` to `to` (fractions of the height). */
function rowsDistance(a, b, width, height, from, to) {
  let sum = 0;
  let count = 0;
  for (let y = Math.floor(from * height); y < Math.floor(to * height); y += 1) {
    for (let i = y * width * 3; i < (y + 1) * width * 3; i += 1) {
      sum += Math.abs(a[i] - b[i]);
      count += 1;
    }
  }
  return sum / count;
}

/** The brightest channel value over the rows `from` to `to` of an RGB picture. */
function rowsBrightest(picture, width, height, from, to) {
  let most = 0;
  for (let i = Math.floor(from * height) * width * 3; i < Math.floor(to * height) * width * 3; i += 1) most = Math.max(most, picture[i]);
  return most;
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  footage = path.join(mediaDir, 'wide shot.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=${FPS}:d=${DURATION}`, '-f', 'lavfi', '-i', `sine=f=440:d=${DURATION}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', footage,
  ]);
  writeFileSync(path.join(projectsDir, 'cut.json'), JSON.stringify({
    id: 'cut', name: 'Cut', createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: footage, proxyPath: footage, info: { duration: DURATION, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: FPS } }],
      clips: CLIPS.map((clip) => ({ ...clip, sourceId: 's1', transcript: null, mask: null, trimmedGaps: [] })),
      output: { width: 1920, height: 1080, fps: 30 },
    },
  }));
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a vertical canvas at 60 fps set in the popup shapes the preview and the export of a cut edit', async () => {
  await openProjectCard(page, 'Cut');
  await press('the canvas button', 'button.lq-canvas-button', '16:9 · 30fps');
  // A custom ratio first: the button and the inspector's project details name it alike.
  await press('Custom', '.lq-canvas-menu .lq-canvas-shape', 'CustomAny');
  for (const [label, value] of [['Canvas ratio width', '2.39'], ['Canvas ratio height', '1']]) {
    const { x, y } = await waitFor(`the ${label} field`, () => centreOf(page, `.lq-canvas-menu input[aria-label="${label}"]`));
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
    await pressKey(page, 'a', 'KeyA', 65, 2);
    await page.client.Input.insertText({ text: value });
  }
  await waitFor('the wide canvas saved', () => readOutput().width === 2582 && readOutput().height === 1080, 15_000);
  const canvasRow = () =>
    page.evaluate(`[...document.querySelectorAll('.inspectorRows dt')].find((dt) => dt.textContent === 'Canvas')?.nextElementSibling.textContent ?? null`);
  assert.equal(await page.evaluate(`document.querySelector('button.lq-canvas-button').textContent`), '2.39:1 · 30fps');
  await waitFor('the canvas in the project details', async () => (await canvasRow()) === '2.39:1 · 30 fps').catch(async (error) => {
    throw new Error(`${error.message}: ${await canvasRow()}`);
  });
  await press('Vertical', '.lq-canvas-menu .lq-canvas-shape', 'Vertical9:16');
  await press('60 fps', '.lq-canvas-menu button', '60 fps');
  await waitFor('the canvas saved', () => {
    const output = readOutput();
    return output.width === 1080 && output.height === 1920 && output.fps === 60;
  }, 15_000);
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await waitFor('the popup closed', () => page.evaluate(`document.querySelector('.lq-canvas-menu') === null`));
  assert.equal(await page.evaluate(`document.querySelector('button.lq-canvas-button').textContent`), '9:16 · 60fps');
  assert.equal(await canvasRow(), '9:16 · 60 fps');

  // The preview takes the shape, the wide picture fitted across it with black above and below.
  await seekTo(page, AT);
  const stage = await waitFor('the vertical stage', async () => {
    const box = await page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
    return Math.abs(box.width / box.height - 9 / 16) < 0.02 && box;
  });
  const expected = frameOf(footage, SOURCE_AT, 90, 160, 'scale=90:51,pad=90:160:0:(oh-ih)/2');
  await waitFor('the preview to show the footage at the cut', async () => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...stage, scale: 1 } });
    const png = readPng(Buffer.from(shot.data, 'base64'));
    const shown = Buffer.alloc(90 * 160 * 3);
    for (let y = 0; y < 160; y += 1) {
      for (let x = 0; x < 90; x += 1) {
        const p = png.at((x + 0.5) / 90, (y + 0.5) / 160);
        shown.set([p.r, p.g, p.b], (y * 90 + x) * 3);
      }
    }
    return rowsBrightest(shown, 90, 160, 0, 0.3) < 40 && rowsDistance(shown, expected, 90, 160, 0.45, 0.55) < 30;
  }, 15_000);

  // The export: the shape, the rate and the edit's length, and the footage's frame after the cut.
  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 120_000 });
  assert.equal(path.dirname(file), mediaDir);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height,r_frame_rate:format=duration', '-of', 'json', file], { encoding: 'utf8' }));
  const { width, height, r_frame_rate: rate } = probed.streams[0];
  assert.ok(width % 2 === 0 && height % 2 === 0 && Math.abs(width / height - 9 / 16) < 0.01, `${width} × ${height}`);
  assert.equal(rate, '60/1');
  assert.ok(Math.abs(Number(probed.format.duration) - LENGTH) < 0.1, `${probed.format.duration} s for a ${LENGTH} s edit`);
  const exported = frameOf(file, AT, 90, 160);
  assert.ok(rowsBrightest(exported, 90, 160, 0, 0.3) < 40, 'black above the picture');
  const distance = rowsDistance(exported, expected, 90, 160, 0.4, 0.6);
  assert.ok(distance < 12, `the exported frame at ${AT} s is ${distance} from the footage at ${SOURCE_AT} s`);
});
