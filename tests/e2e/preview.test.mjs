// The preview in the real application: a project with a red clip, a two-second gap and a blue clip
// (both made by ffmpeg here) is opened with the magnetic timeline off, the Play button is pressed,
// and while it plays the playhead, the file the visible video element plays and a pixel of the
// picture on screen are read inside the red clip, inside the gap and inside the blue clip; playback
// stops at the end. A small picture on the track above shows over the red clip. Then a frame is
// saved into the remembered folder twice: each save writes a new PNG of the captured picture's
// size, and the first file is never replaced. The picture is moved and scaled on the canvas, and
// an .avi plays through sections that ffmpeg makes while it plays.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { APP_ID, press as pressIn, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;
let framesDir;
let projectsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);

function makeClip(file, colour, tone) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=4`,
    '-f', 'lavfi', '-i', `sine=f=${tone}:d=4`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15',
    '-c:a', 'aac', file,
  ]);
}

/** Width, height and the first pixel of a PNG (8-bit RGB or RGBA). */
function readPng(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.subarray(offset + 4, offset + 8).toString('latin1');
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  // The first pixel of the first row is the same under every row filter (its neighbours are 0).
  const raw = inflateSync(Buffer.concat(data));
  const [r, g, b] = raw.subarray(1, 1 + channels);
  return { width, height, pixel: { r, g, b } };
}

/** The on-screen colour at the middle of the preview picture. */
async function stagePixel() {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: box.x, y: box.y, width: 2, height: 2, scale: 1 } });
  return readPng(Buffer.from(shot.data, 'base64')).pixel;
}

const state = () =>
  page.evaluate(`(() => {
    const seek = document.querySelector('.lq-transport-seek');
    const shown = [...document.querySelectorAll('.lq-preview-video')].find((v) => getComputedStyle(v).visibility === 'visible');
    const file = shown ? decodeURIComponent(shown.currentSrc).split('/').pop() : null;
    return {
      time: Number(seek.value),
      max: Number(seek.max),
      source: file,
      url: shown ? shown.currentSrc : null,
      sourceTime: shown ? shown.currentTime : null,
      volume: shown ? shown.volume : null,
      playing: document.querySelector('.lq-transport-play').textContent === 'Pause',
      audible: [...document.querySelectorAll('.lq-preview-video')].some((v) => !v.paused && !v.muted),
    };
  })()`);

const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));

const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isBlue = (p) => p.b > 180 && p.r < 80 && p.g < 80;
const isGreen = (p) => p.g > 90 && p.r < 60 && p.b < 60;
const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  framesDir = path.join(desktop.root, 'frames');
  for (const dir of [projectsDir, mediaDir, framesDir]) mkdirSync(dir, { recursive: true });
  const avi = path.join(mediaDir, 'green.avi');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=green:s=320x240:r=25:d=5',
    '-f', 'lavfi', '-i', 'sine=f=330:d=5', '-shortest', '-c:v', 'mpeg4', '-q:v', '2', '-c:a', 'pcm_s16le', avi,
  ]);
  const red = path.join(mediaDir, 'red.mp4');
  const blue = path.join(mediaDir, 'blue.mp4');
  makeClip(red, 'red', 440);
  makeClip(blue, 'blue', 660);
  const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const clip = (id, sourceId, extra = {}) => ({ id, sourceId, in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], ...extra });
  writeFileSync(
    path.join(projectsDir, 'colours.json'),
    JSON.stringify({
      id: 'colours',
      name: 'Colours',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_100_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [
          { id: 'red', sourcePath: red, proxyPath: red, info },
          { id: 'blue', sourcePath: blue, proxyPath: blue, info },
        ],
        clips: [clip('c1', 'red', { gapAfterSec: 2 }), clip('c2', 'blue', { volume: 50 })],
        // A small picture of the blue clip on the track above, near the top-left corner.
        liftedClips: [clip('l1', 'blue', { out: 1.1, connectStartSec: 0.5, videoTrack: 1, transform: { x: -35, y: -35, scale: 25 } })],
        output: { width: 1280, height: 720 },
      },
    }),
  );
  writeFileSync(
    path.join(projectsDir, 'legacy.json'),
    JSON.stringify({
      id: 'legacy',
      name: 'Legacy footage',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_600_000_000_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [{ id: 'green', sourcePath: avi, proxyPath: avi, info: { duration: 5, hasAudio: true, hasVideo: true, width: 320, height: 240, frameRate: 25, videoCodec: 'mpeg4', audioCodec: 'pcm_s16le' } }],
        clips: [clip('g1', 'green', { out: 5 })],
        output: { width: 1280, height: 720 },
      },
    }),
  );
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  // The magnetic timeline would close the gap when the project opens.
  await page.evaluate(`localStorage.setItem('ve_frame_folder', ${JSON.stringify(framesDir)}), localStorage.setItem('ve_magnetic_timeline_v2', '0'), true`);
});

after(async () => {
  await desktop?.stop();
});

test('plays a red clip, a gap and a blue clip in order, with picture and playhead in step', async () => {
  await press('the project card', 'button.lq-project-name', 'Open Colours');
  await waitFor('the preview with the whole edit', async () => (await state()).max === 10, 30_000);
  await waitFor('the first frame', async () => {
    const s = await state();
    return s.source === 'red.mp4' && isRed(await stagePixel());
  }, 30_000);

  await press('Play', '.lq-transport-play', 'Play');
  const started = Date.now();
  // A reading counts when the playhead stays inside the window around the pixel's screenshot.
  const readingIn = async (what, from, to) => {
    let last;
    try {
      return await waitFor(what, async () => {
        const before = (last = await state());
        if (!(before.time >= from && before.time < to)) return false;
        const pixel = await stagePixel();
        const after = await state();
        return after.time < to && after.source === before.source && { ...before, pixel };
      }, 15_000, 20);
    } catch (error) {
      throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
    }
  };

  const first = await readingIn('the playhead inside the red clip', 1, 3.6);
  assert.ok(first.playing && first.audible, JSON.stringify(first));
  assert.equal(first.source, 'red.mp4');
  assert.ok(isRed(first.pixel), JSON.stringify(first));

  const gap = await readingIn('the playhead inside the gap', 4.2, 5.8);
  assert.equal(gap.source, null);
  assert.equal(gap.audible, false);
  assert.ok(isBlack(gap.pixel), JSON.stringify(gap));

  const second = await readingIn('the playhead inside the blue clip', 6.5, 9.5);
  assert.equal(second.source, 'blue.mp4');
  // The blue clip is set to half its level; the red one plays at its own.
  assert.equal(second.volume, 0.5);
  assert.equal(first.volume, 1);
  // The blue element plays its own file from its start: its time follows the playhead.
  assert.ok(Math.abs(second.sourceTime - (second.time - 6)) < 0.5, JSON.stringify(second));
  assert.ok(isBlue(second.pixel), JSON.stringify(second));
  // The edit took about as long on the wall clock as it lasts.
  const elapsed = (Date.now() - started) / 1000;
  assert.ok(elapsed > second.time - 0.5 && elapsed < second.time + 3, `elapsed ${elapsed} at ${second.time}`);

  await waitFor('the end of the edit', async () => {
    const s = await state();
    return s.time === 10 && !s.playing;
  }, 20_000);
});

test('saves the frame at the playhead into the remembered folder without replacing the last one', async () => {
  await page.evaluate(`(() => {
    const seek = document.querySelector('.lq-transport-seek');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(seek, '1');
    seek.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor('the red frame at 1 s', async () => {
    const s = await state();
    return s.time === 1 && s.source === 'red.mp4' && isRed(await stagePixel());
  }, 15_000);
  // The upper track's picture lies over the storyline at 1 s.
  const corner = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left + r.width * 0.15), y: Math.round(r.top + r.height * 0.15) };
  })()`);
  await waitFor('the blue picture of the upper track', async () => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...corner, width: 2, height: 2, scale: 1 } });
    return isBlue(readPng(Buffer.from(shot.data, 'base64')).pixel);
  }, 10_000);
  const size = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    return { width: Math.max(2, Math.round(r.width * ratio)), height: Math.max(2, Math.round(r.height * ratio)) };
  })()`);
  const first = path.join(framesDir, 'Colours-frame-00m01-00s.png');
  const second = path.join(framesDir, 'Colours-frame-00m01-00s-2.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  // The saved file is added to the project's media once it is written.
  const imported = (file) => readProject('colours').transcript.sources.some((source) => source.sourcePath === file);
  await waitFor('the saved frame in the project media', () => imported(first), 30_000);
  const before = readFileSync(first);
  const png = readPng(before);
  assert.deepEqual({ width: png.width, height: png.height }, size);
  assert.ok(isRed(png.pixel) || isBlack(png.pixel), JSON.stringify(png.pixel));

  await press('Export frame', '.lq-transport-frame', 'Export frame');
  await waitFor('the second frame beside it', () => imported(second), 30_000);
  assert.deepEqual(readFileSync(first), before);
  assert.deepEqual(readdirSync(framesDir).sort(), ['Colours-frame-00m01-00s-2.png', 'Colours-frame-00m01-00s.png']);
});

test('moves and scales the picture on the canvas and stores each change in the project', async () => {
  const stage = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  const mouse = async (type, x, y, buttons) =>
    page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
  const drag = async (from, to) => {
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 10; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 10, from.y + ((to.y - from.y) * i) / 10, 1);
    }
    await mouse('mouseReleased', to.x, to.y, 0);
  };
  const centre = { x: stage.left + stage.width / 2, y: stage.top + stage.height / 2 };
  // A quarter of the frame to the right, with Alt held nowhere: far from every snapping line.
  await drag(centre, { x: centre.x + stage.width * 0.23, y: centre.y });
  const transformOf = () => readProject('colours').transcript.clips[0].transform;
  await waitFor('the moved picture in the project file', () => transformOf()?.x > 20, 30_000);
  const moved = transformOf();
  assert.ok(Math.abs(moved.x - 23) < 1 && moved.y === 0, JSON.stringify(moved));
  // The frame's left part now shows black where the picture was.
  const leftPixel = async () => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: stage.left + stage.width * 0.1, y: centre.y, width: 2, height: 2, scale: 1 } });
    return readPng(Buffer.from(shot.data, 'base64')).pixel;
  };
  await waitFor('black at the left of the frame', async () => isBlack(await leftPixel()), 10_000);

  // The box's top-left corner, dragged towards the picture's centre, halves it about the opposite corner.
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-canvas-box').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  await drag({ x: box.left, y: box.top }, { x: box.left + box.width / 2, y: box.top + box.height / 2 });
  await waitFor('the scaled picture in the project file', () => transformOf()?.scale < 60, 30_000);
  assert.ok(Math.abs(transformOf().scale - 50) < 2, JSON.stringify(transformOf()));
});

test('plays an .avi through sections that ffmpeg makes while it plays', async () => {
  await page.evaluate('location.reload(), true');
  await waitFor('the projects again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
  // The project's stored facts of the file are not the file's own, so the editor refreshes them as
  // it opens, under the player's feet: the player must take the source's new address.
  await press('the project card', 'button.lq-project-name', 'Open Legacy footage');
  await waitFor('the first frame of the .avi', async () => {
    const s = await state();
    // The element plays a media source the player fills, not the file.
    return s.max === 5 && s.url?.startsWith('blob:') && isGreen(await stagePixel());
  }, 60_000);
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the playhead in the second section', async () => (await state()).time >= 2.5, 20_000, 50);
  const playing = await state();
  assert.ok(playing.playing && playing.sourceTime >= 2.3, JSON.stringify(playing));
  assert.ok(isGreen(await stagePixel()));
  const cache = path.join(desktop.cacheHome, APP_ID, 'previewcache');
  // Sections still being made ahead have no marker yet.
  const sections = readdirSync(cache).filter((name) => /^ps-[0-9a-f]+\.ts$/.test(name) && existsSync(path.join(cache, `${name}.complete`)));
  assert.ok(sections.length >= 2, sections.join(', '));
  for (const name of sections) {
    const size = readFileSync(path.join(cache, name)).length;
    assert.ok(size >= 188 && size % 188 === 0, `${name}: ${size}`);
  }
});
