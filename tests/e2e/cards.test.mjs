// Cards, dialogs and saved frames as a user meets them in the real application: a project card on
// the home screen plays its project's edit while the pointer rests on it, shows its project's still
// and opens on a click on that still; the media pool
// names each file on its card; keys still being typed when a dialog closes under a click outside
// it do not reach the editor's shortcuts (and reach them again after a pause); and Export frame
// saves a picture of the project's frame size, not of the preview's, as ffprobe reads it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { centreOf, makeTestVideo, pressKey, press, projectFolders, sleep, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng } from './pixels.mjs';

let desktop;
let app;
let page;
let framesDir;

const mouse = (type, x, y, buttons = 0) => page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
const clickAt = async ({ x, y }) => {
  await mouse('mouseMoved', x, y);
  await mouse('mousePressed', x, y, 1);
  await mouse('mouseReleased', x, y);
};
const typeText = async (text) => {
  for (const ch of text) {
    const code = /[a-z]/i.test(ch) ? `Key${ch.toUpperCase()}` : '';
    await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: ch, code, text: ch, windowsVirtualKeyCode: ch.toUpperCase().charCodeAt(0) });
    await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: ch, code, windowsVirtualKeyCode: ch.toUpperCase().charCodeAt(0) });
  }
};
const videoCards = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length`);

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  framesDir = path.join(desktop.root, 'frames');
  mkdirSync(framesDir, { recursive: true });
  const videoPath = path.join(mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25, sourceVersion: 'unverified:walk' };
  writeProjectFile(projectsDir, {
    id: 'walk',
    name: 'Walk talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
      clips: ['c1', 'c2', 'c3'].map((id) => ({ id, sourceId: 's1', in: 0, out: 2 })),
      output: {},
    },
  });
  // A picture red for a second, green for two, then blue for one; the edit plays its green and blue,
  // then its red.
  const coloursPath = path.join(mediaDir, 'colours.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error',
    '-f', 'lavfi', '-i', 'color=c=0xff0000:s=320x180:r=25:d=1', '-f', 'lavfi', '-i', 'color=c=0x00ff00:s=320x180:r=25:d=2',
    '-f', 'lavfi', '-i', 'color=c=0x0000ff:s=320x180:r=25:d=1', '-filter_complex', '[0][1][2]concat=n=3:v=1:a=0',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', coloursPath]);
  writeProjectFile(projectsDir, {
    id: 'colours',
    name: 'Colour cuts',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: coloursPath, proxyPath: coloursPath,
        info: { duration: 4, hasVideo: true, hasAudio: false, width: 320, height: 180, frameRate: 25, sourceVersion: 'unverified:colours' } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 1, out: 4 }, { id: 'c2', sourceId: 's1', in: 0, out: 1 }],
      output: {},
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

/** The colour on screen at a point, by its strongest channel; null for anything else. */
async function colourAt({ x, y }) {
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x, y, width: 2, height: 2, scale: 1 } });
  const { r, g, b } = readPng(Buffer.from(shot.data, 'base64')).pixel;
  if (r > 180 && g < 80 && b < 80) return 'red';
  if (g > 180 && r < 80 && b < 80) return 'green';
  if (b > 180 && r < 80 && g < 80) return 'blue';
  return null;
}

test('pointing at a project card plays its edit there, muted and round again, and leaving stops it', async () => {
  const card = '.lq-project-card[data-project-id="colours"]';
  // The card is pointed at once it stands still: while the home is still filling in (other cards'
  // stills, the list sorted again) it can move from under a pointer aimed where it was.
  let last = null;
  const middle = await waitFor('the card of the colour edit, standing still', async () => {
    const at = await page.evaluate(`(() => {
      const r = document.querySelector('${card} .lq-project-still')?.getBoundingClientRect();
      return r && r.width > 40 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;
    })()`);
    const still = at !== null && last !== null && at.x === last.x && at.y === last.y;
    last = at;
    return still ? at : null;
  }, 20_000, 250);
  // A point of the header, away from every card.
  const away = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-home-header').getBoundingClientRect();
    return { x: Math.round(r.left + 4), y: Math.round(r.top + r.height / 2) };
  })()`);
  await mouse('mouseMoved', middle.x, middle.y);
  await waitFor('the edit playing on the card', () =>
    page.evaluate(`[...document.querySelectorAll('${card} .lq-card-preview-layer[data-ready] video')].some((v) => !v.paused) || undefined`), 30_000);
  assert.equal(await page.evaluate(`[...document.querySelectorAll('${card} video')].every((v) => v.muted)`), true);
  // The picture goes through the edit in its order, green and blue and then red, and starts again.
  const seen = [];
  const until = Date.now() + 12_000;
  while (Date.now() < until && seen.join(' ') !== 'green blue red green') {
    const colour = await colourAt(middle);
    if (colour && colour !== seen.at(-1)) seen.push(colour);
  }
  assert.deepEqual(seen, ['green', 'blue', 'red', 'green']);

  // Away from the card, its own picture again and nothing playing.
  await mouse('mouseMoved', away.x, away.y);
  await waitFor('the preview gone', () => page.evaluate(`document.querySelector('${card} .lq-card-preview-layer') === null || undefined`));
  assert.equal(await page.evaluate(`[...document.querySelectorAll('video')].some((v) => !v.paused)`), false);
});

test('a project card shows its still and opens on a click on it, and the media pool names its file', async () => {
  // The folder saved frames go to, read when the editor opens.
  await page.evaluate(`localStorage.setItem('ve_frame_folder', ${JSON.stringify(framesDir)}), true`);
  const still = await waitFor(
    'the project still drawn on its card',
    () =>
      page.evaluate(`(() => {
        const image = document.querySelector('.lq-project-card[data-project-id="walk"] img.lq-project-still-picture');
        if (!image || !image.complete || image.naturalWidth === 0) return null;
        const r = image.getBoundingClientRect();
        return r.width > 40 && r.height > 20 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
      })()`),
    30_000,
  );
  // The press lands on the picture, away from the name and the buttons.
  assert.equal(await page.evaluate(`document.elementFromPoint(${still.x}, ${still.y})?.closest('button') ?? null`), null);
  await clickAt(still);
  await waitFor('the editor with the three clips', async () => (await videoCards()) === 3, 30_000);

  if (!(await page.evaluate(`document.querySelector('.lq-media-card') !== null`))) await press(page, 'the Media panel', 'button[title="Media panel"]');
  const name = await waitFor('the pool card named', () =>
    page.evaluate(`(() => {
      const label = document.querySelector('.lq-media-card .lq-media-card-name');
      const r = label?.getBoundingClientRect();
      return r && r.width > 0 && r.height > 0 ? label.textContent : null;
    })()`),
  );
  assert.equal(name, 'walk');
});

test('keys still being typed when a dialog closes under a click do not reach the editor, and do after a pause', async () => {
  // A clip selected, so that Delete and the letters that trim around the playhead have something to take.
  await clickAt(await waitFor('the first card', () => centreOf(page, '.timelineClipCard[data-lane="video"][data-clip-id="c1"]')));
  await waitFor('the first clip selected', () =>
    page.evaluate(`document.querySelector('.timelineClipCard[data-clip-id="c1"]')?.getAttribute('aria-pressed') === 'true'`),
  );
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  const field = await waitFor('the export dialog', () => centreOf(page, '.lq-export-dialog .lq-export-file-name'));
  await clickAt(field);
  await typeText('take');
  // A click beside the card, which the user meant for the dialog, closes it; the typing goes on.
  const outside = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-export-dialog').getBoundingClientRect();
    return { x: Math.max(4, r.left - 30), y: r.top + r.height / 2 };
  })()`);
  await clickAt(outside);
  await waitFor('the dialog gone', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
  await typeText('qwq');
  await pressKey(page, 'Delete', 'Delete', 46);
  await pressKey(page, 'Backspace', 'Backspace', 8);
  await sleep(300);
  assert.equal(await videoCards(), 3, 'the keys typed on removed no clip');

  // After a pause the editor's keys work again: Delete takes the selected clip.
  await sleep(1500);
  await pressKey(page, 'Delete', 'Delete', 46);
  await waitFor('the selected clip deleted', async () => (await videoCards()) === 2);
});

test('Export frame saves a picture of the project frame size, not of the preview', async () => {
  const preview = await page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { width: r.width, height: r.height }; })()`);
  assert.ok(preview.width < 1900, `a preview ${preview.width} px wide`);
  await press(page, 'Export frame', '.lq-transport-frame', 'Export frame');
  const file = await waitFor('the saved frame', () => readdirSync(framesDir).find((name) => name.endsWith('.png')), 30_000);
  const saved = path.join(framesDir, file);
  // The save claims its name by creating the file and then writes the picture into it: the notice
  // says the write has finished.
  await waitFor('the notice of the saved frame', () =>
    page.evaluate(`[...document.querySelectorAll('.lq-snackbar')].some((s) => s.textContent.includes('Frame saved to'))`),
  );
  const probe = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'json', saved], { encoding: 'utf8' }),
  );
  // A new project's canvas is 1920 × 1080.
  assert.deepEqual(probe.streams[0], { width: 1920, height: 1080 });
});
