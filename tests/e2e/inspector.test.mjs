// The inspector in the real application: a project with one red clip (made by ffmpeg here) opens
// with the project's details in the inspector; selecting the clip on the timeline shows its tabs.
// Typing a scale of 50 % shrinks the picture on the preview (black around it), a saturation of
// -100 turns it grey, and both land in the project file; Ctrl+Z takes each back in turn. A scrub of
// the Scale label is one undoable step, and a second clip selected beside the first shows the count.
// A speed of 200 % halves a clip on the timeline, and a Zoom In block raised from 120 % to 200 % in
// its automatic length re-times itself to 2.3 s; its framing window resizes from a corner handle
// against the opposite corner, the direction pad nudges it, and Preview plays the block to a second past
// its end. Under the window lies a still of the picture the zoom acts on (the whole frame, no zoom);
// a held drag moves the preview's zoomed view before its release, Escape drops it, a release commits
// it. Change Speed in the Clip menu reveals and focuses the
// selected clip's speed section. In the Audio tab a volume of -6 dB and a 0.5 s fade-in land in the
// project file and one Ctrl+Z takes each back; the level meter reads the playing tone near -18 dBFS
// and, with the compressor switched on at -50 dB and 12:1, far lower; normalising the clip's sine tone stores the volume
// that ffmpeg's own loudness measurement of the clip's span asks for, as one undoable step; the AI Audio
// Enhancer cleans it through the worker's noise removal into a verified stereo WAV. The green screen
// switched on for a clip before a blue backdrop keys blue from the clip's own frames; AI background
// removal, with the model shipped beside the worker, cuts a moving ellipse out of the test pattern
// behind it, its matte checked frame by frame against the ellipse drawn; the preview and the
// exported file then show the figure alone over black, alike inside and outside it. The Effects
// panel adds a Blur that the inspector then shows, and its region becomes a rectangle 60 % wide.
// The zoom block's ease field opens the ease guide with its five rows, and its menu sets the ease.
// A linked pair of clips shows the group body: a keyframe added to the group's opacity and a value
// typed later land as the group look's keyframes on both clips, a reset clears them, and Ctrl+Z
// brings them back; Fill in the group's framing sets both clips' fit. A keyframe diamond clicked on
// the timeline is selected, the inspector's next and previous keyframe buttons carry the selection to
// the key they jump to (from a group body to the group's own key, which Delete then removes from both
// clips), and a dragged diamond moves its key as one step. A freeze frame's duration being typed shows
// on the timeline and lengthens the player before it is committed, and emptying the field drops it; a zoom block's
// duration being dragged shows on the timeline before it is committed. A title's font
// size offers its presets as a list, steps by its buttons and holds a typed 900 at 600. A title's
// entrance switched on and made a Typewriter by its tile is auditioned from the title's start; by
// word, 2 s and Ease In it lands in the project file, and the preview draws "Your" whole before "text".

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, dragAcross, makeCertificates, openMenu, press, pressKey, pressShown as pressShownIn, readPng, seekTo as seekPlayhead, sleep, stagePixel as stagePixelOf, startDesktop, startHttpsServer, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';

let desktop;
let app;
let page;
let projectsDir;
let server;
// The background-removal model the application downloads from the suite's own HTTPS server.
const model = Buffer.from(Array.from({ length: 300_000 }, (_, i) => (i * 13) % 251));
const modelDigest = createHash('sha256').update(model).digest('hex');
// The figure clip: an ellipse whose centre moves 15 pixels a frame, 6 frames over the test pattern.
const figure = {
  width: 320,
  height: 180,
  frames: 6,
  expression: 'lte(pow((X-(100+15*N))/45,2)+pow((Y-90)/70,2),1)',
  inside: (n, x, y) => ((x - (100 + 15 * n)) / 45) ** 2 + ((y - 90) / 70) ** 2 <= 1,
};

// The green field with its orange box (320 x 180), and the square the cut-out on the track above keeps.
const greenField = { field: '20b048', shape: 'e07020', box: { x: 100, y: 40, w: 120, h: 100 } };
const cutoutSquare = { x0: 20, x1: 80, y0: 20, y1: 80 };
const cutoutFixture = (dir) => path.join(dir, 'cutout-3c9a1f0e-5b2d-4e6f-8a7b-9c0d1e2f3a4b.webm');

const card = (id) => `.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`;

/** A plain click on the part of `selector` nothing covers. */
async function clickOn(selector, modifiers = 0) {
  const { x, y } = await uncoveredPoint(page, selector);
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers });
}

const clickCard = (id, modifiers = 0) => clickOn(card(id), modifiers);

const stagePixel = (fx, fy) => stagePixelOf(page, fx, fy);

/** The on-screen colour at a fraction of an element's box. */
async function pixelOf(selector, fx, fy) {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: Math.round(r.left + r.width * ${fx}), y: Math.round(r.top + r.height * ${fy}) };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: box.x, y: box.y, width: 2, height: 2, scale: 1 } });
  return readPng(Buffer.from(shot.data, 'base64')).pixel;
}

const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;
// The blue clip's backdrop and the skin-toned box in its middle third, also under the framing's dimming.
const isBlue = (p) => p.b > p.r + 40 && p.b > p.g;
const isSkin = (p) => p.r > p.b + 25 && p.r > 60;
const isGrey = (p) => p.r > 30 && Math.abs(p.r - p.g) < 20 && Math.abs(p.r - p.b) < 20;

const inspector = () =>
  page.evaluate(`(() => {
    const panel = document.querySelector('#right-panel .inspectorPanel');
    const scale = document.getElementById('inspector-scale-c1');
    return {
      sections: [...(panel?.querySelectorAll('[data-inspector-section]') ?? [])].map((s) => s.dataset.inspectorSection),
      tabs: [...(panel?.querySelectorAll('[role="tab"]') ?? [])].map((t) => t.textContent),
      context: panel?.querySelector('.inspectorContext')?.textContent ?? null,
      scale: scale ? scale.value : null,
    };
  })()`);

const stored = () => JSON.parse(readFileSync(path.join(projectsDir, 'inspect.json'), 'utf8')).transcript;
const storedClip = () => stored().clips[0];

/** Types into the field with that id, replacing its text, and leaves it with Enter. */
async function typeInto(id, text) {
  await page.evaluate(`(() => { const f = document.getElementById(${JSON.stringify(id)}); f.focus(); f.select(); return true; })()`);
  await page.client.Input.insertText({ text });
  await pressKey(page, 'Enter', 'Enter', 13);
}

const undo = () => pressKey(page, 'z', 'KeyZ', 90, 2);

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  for (const dir of [projectsDir, mediaDir]) mkdirSync(dir, { recursive: true });
  const red = path.join(mediaDir, 'red.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=f=440:d=4', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', red,
  ]);
  // A presenter-sized box before a blue backdrop, for the green screen's automatic settings.
  const blue = path.join(mediaDir, 'blue.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x1030d0:s=320x180:r=30:d=2,drawbox=x=120:y=40:w=80:h=140:color=0xd2a07c:t=fill',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', blue,
  ]);
  // An ellipse moving over ffmpeg's test pattern, for the background removal's matte.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=size=${figure.width}x${figure.height}:rate=6:duration=1`,
    '-vf', `format=rgb24,geq=r='if(${figure.expression},220,r(X,Y))':g='if(${figure.expression},170,g(X,Y))':b='if(${figure.expression},140,b(X,Y))'`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv444p', '-crf', '10', path.join(mediaDir, 'figure.mp4'),
  ]);
  // A flat green field with an orange box of known place, for the green screen drawn by hand; and a
  // cut-out of a white square in a transparent frame, coded as the removal job codes its result.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x${greenField.field}:s=320x180:r=30:d=2,drawbox=x=${greenField.box.x}:y=${greenField.box.y}:w=${greenField.box.w}:h=${greenField.box.h}:color=0x${greenField.shape}:t=fill`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv444p', '-crf', '10', path.join(mediaDir, 'green.mp4'),
  ]);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=320x180:r=30:d=2,format=yuva420p',
    '-vf', `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(between(X,${cutoutSquare.x0},${cutoutSquare.x1 - 1})*between(Y,${cutoutSquare.y0},${cutoutSquare.y1 - 1}),255,0)'`,
    '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-b:v', '0', '-crf', '20', '-deadline', 'realtime', cutoutFixture(mediaDir),
  ]);
  const figureInfo = { duration: 1, hasAudio: false, hasVideo: true, width: figure.width, height: figure.height, frameRate: 6, videoCodec: 'h264' };
  const blueInfo = { duration: 2, hasAudio: false, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264' };
  const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const clip = (id, extra = {}) => ({ id, sourceId: 'red', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
  writeProjectFile(projectsDir, {
    id: 'inspect',
    name: 'Inspect',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info: blueInfo },
        { id: 'fig', sourcePath: path.join(mediaDir, 'figure.mp4'), proxyPath: path.join(mediaDir, 'figure.mp4'), info: figureInfo },
      ],
      clips: [clip('c1'), clip('c2', { in: 2, out: 4 }), clip('c3', { sourceId: 'blue' }), clip('c4', { in: 0, out: 1, linkGroupId: 'g1' }), clip('c5', { in: 1, out: 2, linkGroupId: 'g1' }), clip('c6', { sourceId: 'fig', out: 1 })],
      // A Zoom In block over the second clip, in its automatic length (120 %: 1.581 s).
      liftedClips: [{ id: 'z1', sourceId: 'effect', in: 0, out: 1.581, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 2.2, videoTrack: 1, effect: 'zoomIn' }],
      output: { width: 1280, height: 720 },
    },
  });
  // A project of its own for the green clip keyed by hand and a cut-out on the track above a red
  // clip: its clips would move the cards and times the cases above rely on.
  writeProjectFile(projectsDir, {
    id: 'cutout',
    name: 'Cutout',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info: blueInfo },
        { id: 'green', sourcePath: path.join(mediaDir, 'green.mp4'), proxyPath: path.join(mediaDir, 'green.mp4'), info: blueInfo },
      ],
      clips: [clip('r1', { out: 3 }), clip('g1', { sourceId: 'green' })],
      liftedClips: [{ id: 'k1', sourceId: 'blue', in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 1, videoTrack: 1, backgroundRemoval: { version: 1, path: cutoutFixture(mediaDir), width: 320, height: 180 } }],
      output: { width: 1280, height: 720 },
    },
  });
  const serverDir = path.join(desktop.root, 'model-server');
  mkdirSync(path.join(serverDir, 'www', 'models', 'cutout', modelDigest), { recursive: true });
  writeFileSync(path.join(serverDir, 'www', 'models', 'cutout', modelDigest, 'cutout_768_fp16.onnx'), model);
  makeCertificates(serverDir);
  server = await startHttpsServer(serverDir);
  app = await desktop.launch({
    env: {
      LUMENQUILL_CUTOUT_MODEL_SERVER: `127.0.0.1:${server.port}`,
      LUMENQUILL_CUTOUT_MODEL_SHA256: modelDigest,
      LUMENQUILL_CUTOUT_MODEL_SIZE: String(model.length),
      LUMENQUILL_CUTOUT_MODEL_CA_FILE: path.join(serverDir, 'ca.pem'),
    },
  });
  page = await desktop.connect(app.port);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Inspect');
  await waitFor('the red picture', async () => isRed(await stagePixel(0.5, 0.5)), 30_000);
});

after(async () => {
  server?.child.kill();
  await desktop?.stop();
});

test('the inspector shows the project with nothing selected, a clip with its tabs, and a count for two clips', async () => {
  await waitFor('the project details', async () => (await inspector()).sections.includes('project_details'));
  await clickCard('c2');
  await clickCard('c1', 2);
  await waitFor('the count of selected clips', async () => (await inspector()).context === '2 clips selected');
  await clickCard('c1');
  const shown = await waitFor('the clip body', async () => {
    const s = await inspector();
    return s.scale === '100' && s;
  });
  assert.deepEqual(shown.tabs, ['Video', 'Audio', 'Effects']);
  for (const section of ['transform', 'opacity', 'crop_flip', 'color', 'speed']) assert.ok(shown.sections.includes(section), section);
});

test('scale and colour typed in the inspector show on the preview and in the project, and undo takes each back', async () => {
  await typeInto('inspector-scale-c1', '50');
  await waitFor('the smaller picture', async () => isBlack(await stagePixel(0.1, 0.1)) && isRed(await stagePixel(0.5, 0.5)), 20_000);
  await waitFor('the scale in the project file', () => storedClip().transform?.scale === 50);

  await page.evaluate(`document.querySelector('[aria-label="Edit Saturation"]').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'the saturation readout', '[aria-label="Edit Saturation"]', 'Edit Saturation');
  await waitFor('the saturation entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Saturation value'`));
  await page.client.Input.insertText({ text: '-100' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the grey picture', async () => isGrey(await stagePixel(0.5, 0.5)), 20_000);
  await waitFor('the saturation in the project file', () => storedClip().color?.saturation === -100);

  await undo();
  await waitFor('the red picture again', async () => isRed(await stagePixel(0.5, 0.5)), 20_000);
  assert.ok(isBlack(await stagePixel(0.1, 0.1)), 'the scale stays while only the colour is undone');
  await undo();
  await waitFor('the full-size picture again', async () => isRed(await stagePixel(0.1, 0.1)), 20_000);
  await waitFor('the scale field back at 100', async () => (await inspector()).scale === '100');
});

test('a scrub of the Scale label is one undoable step', async () => {
  await page.evaluate(`document.querySelector('label[for="inspector-scale-c1"]').scrollIntoView({ block: 'center' }), true`);
  const label = await uncoveredPoint(page, 'label[for="inspector-scale-c1"]', 4);
  await dragAcross(page, label, { x: label.x + 40, y: label.y }, 10);
  await waitFor('the scrubbed scale', async () => (await inspector()).scale === '108');
  await waitFor('the scrubbed scale in the project file', () => storedClip().transform?.scale === 108);
  await undo();
  await waitFor('one undo back to 100', async () => (await inspector()).scale === '100');
  await waitFor('the project file without a scale', () => storedClip().transform?.scale === undefined);
});

test('a speed typed for a clip halves its length, and a zoom block re-times itself to how far it zooms', async () => {
  await clickCard('c1');
  await waitFor('the speed field', () => page.evaluate(`document.getElementById('inspector-speed-c1') !== null`));
  await typeInto('inspector-speed-c1', '200');
  await waitFor('the clip at 200 %', () => storedClip().speed === 200);
  await waitFor('the shorter card', async () => {
    const [a, b] = await page.evaluate(`[${JSON.stringify(card('c1'))}, ${JSON.stringify(card('c2'))}].map((s) => document.querySelector(s).getBoundingClientRect().width)`);
    return a > 0 && b > 0 && Math.abs(a * 2 - b) < 4;
  });

  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; d.scrollIntoView({ block: 'start' }); return true; })()`);
  await press(page, 'the zoom amount readout', '[aria-label="Edit Zoom in to"]', 'Edit Zoom in to');
  await waitFor('the amount entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Zoom in to value'`));
  await page.client.Input.insertText({ text: '200' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the zoom block at 2.3 s', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1');
    return zoom.zoom?.amount === 200 && Math.abs(zoom.out - zoom.in - 2.3) < 1e-6;
  });
});

test('the framing window resizes from a corner handle against the opposite corner, and the direction pad nudges it', async () => {
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`document.querySelector('.zoomFraming__frame').scrollIntoView({ block: 'center' }), true`);
  const before = stored().liftedClips.find((c) => c.id === 'z1').zoom;
  assert.deepEqual({ amount: before.amount, x: before.x ?? 50, y: before.y ?? 50 }, { amount: 200, x: 50, y: 50 });
  // The window covers the middle half of the frame; its top-left corner is pulled a tenth of the frame inwards.
  const geometry = await waitFor('the handles', () =>
    page.evaluate(`(() => {
      const frame = document.querySelector('.zoomFraming__frame').getBoundingClientRect();
      const corner = document.querySelector('.zoomFraming__handle[data-handle="topLeft"]')?.getBoundingClientRect();
      return corner && { x: corner.left + corner.width / 2, y: corner.top + corner.height / 2, w: frame.width, h: frame.height, handles: document.querySelectorAll('.zoomFraming__handle').length };
    })()`));
  assert.equal(geometry.handles, 8);
  await dragAcross(page, geometry, { x: geometry.x + geometry.w / 10, y: geometry.y + geometry.h / 10 }, 10);
  const resized = await waitFor('the larger zoom in the project file', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return zoom.amount > 200 && zoom;
  });
  // A window a fifth smaller is a zoom of 250 %, and the bottom-right corner (75 %, 75 %) stays put.
  assert.ok(Math.abs(resized.amount - 250) <= 2, JSON.stringify(resized));
  assert.ok(Math.abs(resized.x + 5000 / resized.amount - 75) < 0.3 && Math.abs(resized.y + 5000 / resized.amount - 75) < 0.3, JSON.stringify(resized));
  // The preview rests on the view the block ends on, at its new length.
  await waitFor('the playhead at the block end', async () => {
    const block = stored().liftedClips.find((c) => c.id === 'z1');
    const at = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow'))`);
    return Math.abs(at - (block.connectStartSec + block.out - block.in)) < 0.02;
  });

  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; d.querySelector('.zoomPad').scrollIntoView({ block: 'center' }); return true; })()`);
  await press(page, 'Move zoom left', '.zoomPad [aria-label="Move zoom left"]');
  await waitFor('the window a step to the left', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return Math.abs(zoom.x - (resized.x - 0.1)) < 1e-6 && zoom.y === resized.y;
  });
  await undo();
  await waitFor('the nudge undone', () => stored().liftedClips.find((c) => c.id === 'z1').zoom.x === resized.x);
});

test('the framing window shows the picture the zoom acts on, and a drag moves the preview before its release; Escape drops it', async () => {
  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1');
  const before = zoom().zoom;
  // At the block's end the blue clip shows through a 250 % zoom on (55 %, 55 %): a fifth of the way
  // across the preview lies in the skin-toned box, where the whole frame has the blue backdrop.
  await waitFor('the zoomed preview', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
  await page.evaluate(`document.querySelector('.zoomFraming__frame').scrollIntoView({ block: 'center' }), true`);
  await waitFor('the frozen still', () => page.evaluate(`document.querySelector('.zoomFraming__frame img[data-zoom-still="frozen"]')?.complete === true`), 20_000);
  const still = '.zoomFraming__frame img[data-zoom-still="frozen"]';
  const outside = await pixelOf(still, 0.2, 0.5);
  assert.ok(isBlue(outside), `the still is the whole frame, not the zoomed view: ${JSON.stringify(outside)}`);
  // Beside the centre guide's dot, inside the window.
  const inside = await pixelOf(still, 0.55, 0.6);
  assert.ok(isSkin(inside), `the box in the middle of the still: ${JSON.stringify(inside)}`);

  const geometry = await page.evaluate(`(() => {
    const frame = document.querySelector('.zoomFraming__frame').getBoundingClientRect();
    const win = document.querySelector('.zoomFraming__window').getBoundingClientRect();
    return { x: win.left + win.width / 2, y: win.top + win.height / 2, w: frame.width };
  })()`);
  const input = page.client.Input;
  const to = { x: geometry.x - geometry.w * 0.3, y: geometry.y };
  const hold = async () => {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: geometry.x, y: geometry.y, button: 'none', buttons: 0 });
    await input.dispatchMouseEvent({ type: 'mousePressed', x: geometry.x, y: geometry.y, button: 'left', buttons: 1, clickCount: 1 });
    for (let k = 1; k <= 8; k += 1) {
      await input.dispatchMouseEvent({ type: 'mouseMoved', x: geometry.x + ((to.x - geometry.x) * k) / 8, y: to.y, button: 'left', buttons: 1 });
      await sleep(20);
    }
  };
  const release = () => input.dispatchMouseEvent({ type: 'mouseReleased', x: to.x, y: to.y, button: 'left', buttons: 0, clickCount: 1 });
  // Held at the frame's left, the view there is the blue backdrop, before anything is committed.
  await hold();
  await waitFor('the preview following the held window', async () => isBlue(await stagePixel(0.2, 0.5)), 20_000);
  assert.deepEqual(zoom().zoom, before, 'nothing is committed while the window is held');
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the preview back on the framing', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
  await release();
  await sleep(300);
  assert.deepEqual(zoom().zoom, before, 'a dropped drag commits nothing');
  assert.ok(await page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`), 'the zoom stays selected');

  // Let go instead, the framing is committed where the preview showed it.
  await hold();
  await waitFor('the preview following the held window again', async () => isBlue(await stagePixel(0.2, 0.5)), 20_000);
  await release();
  await waitFor('the moved framing in the project file', () => zoom().zoom.x < before.x - 20);
  assert.ok(isBlue(await stagePixel(0.2, 0.5)), 'the committed framing shows as it was previewed');
  await undo();
  await waitFor('the framing back', () => zoom().zoom.x === before.x);
  await waitFor('the preview back on the framing once more', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
});

test('Preview plays the zoom block from its start to a second past its end', async () => {
  const zoom = stored().liftedClips.find((c) => c.id === 'z1');
  const start = zoom.connectStartSec;
  const end = start + zoom.out - zoom.in;
  const preview = () =>
    page.evaluate(`({ time: Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow')), playing: document.querySelector('.lq-transport-play').textContent === 'Pause' })`);
  await page.evaluate(`document.querySelector('.inspectorContext button').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'Preview', '.inspectorContext button', 'Preview');
  const began = await waitFor('playback from the block start', async () => {
    const now = await preview();
    return now.playing && now.time >= start - 0.05 && now;
  }, 20_000);
  assert.ok(began.time < end, JSON.stringify({ began, start, end }));
  const total = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuemax'))`);
  const stopped = await waitFor('playback to pause after the block', async () => {
    const now = await preview();
    return !now.playing && now.time > began.time && now;
  }, 30_000);
  const expected = Math.min(end + 1, total);
  assert.ok(stopped.time >= expected - 0.2 && stopped.time <= expected + 0.4, JSON.stringify({ stopped, expected }));
});

test('Change Speed in the Clip menu opens the inspector on the selected clip\'s speed and focuses it', async () => {
  await clickCard('c2');
  await waitFor('the second clip in the inspector', () => page.evaluate(`document.getElementById('inspector-speed-c2') !== null`));
  await page.evaluate(`document.querySelector('#right-panel .inspectorPanel__scroll').scrollTop = 0, true`);
  const items = await openMenu(page, 'clip');
  assert.equal(items.find((item) => item.id === 'change-speed')?.disabled, false);
  await chooseMenuItem(page, 'change-speed');
  await waitFor('the speed section revealed and focused', () =>
    page.evaluate(`(() => {
      const section = document.querySelector('[data-inspector-section="speed"]');
      return section?.getAttribute('data-revealed') === 'true' && section.contains(document.activeElement);
    })()`),
  );
});

test('Green Screen… and AI Background Remover… in the Clip menu open the Effects tab on their sections for a selected video clip, and stay disabled without one', async () => {
  const keying = async () => (await openMenu(page, 'clip')).filter((item) => item.id === 'green-screen' || item.id === 'ai-background-remover').map((item) => [item.id, item.disabled]);
  await clickCard('c2');
  await waitFor('the second clip in the inspector', () => page.evaluate(`document.getElementById('inspector-speed-c2') !== null`));
  assert.deepEqual(await keying(), [['ai-background-remover', false], ['green-screen', false]]);
  const revealed = (section) =>
    waitFor(`the ${section} section revealed in the Effects tab`, () =>
      page.evaluate(`(() => {
        const tab = [...document.querySelectorAll('#right-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Effects');
        return tab?.getAttribute('aria-selected') === 'true' && document.querySelector('[data-inspector-section="${section}"]')?.getAttribute('data-revealed') === 'true';
      })()`),
    );
  await chooseMenuItem(page, 'green-screen');
  await revealed('green_screen');
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'ai-background-remover');
  await revealed('ai_background_removal');

  await openMenu(page, 'edit');
  await chooseMenuItem(page, 'deselect-all');
  await waitFor('nothing selected', () => page.evaluate(`document.getElementById('inspector-speed-c2') === null`));
  assert.deepEqual(await keying(), [['ai-background-remover', true], ['green-screen', true]]);
  await page.evaluate(`document.querySelector('[data-menu-id]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
});

const pressShown = (what, selector, text) => pressShownIn(page, what, selector, text);

const clipById = (id) => stored().clips.find((c) => c.id === id);
const cutoutClip = (id) => JSON.parse(readFileSync(path.join(projectsDir, 'cutout.json'), 'utf8')).transcript.clips.find((c) => c.id === id);

/** A stage pixel once two reads a moment apart agree (the frame at the playhead has been drawn). */
async function settledStagePixel(fx, fy) {
  let last = null;
  return waitFor('a settled preview', async () => {
    const p = await stagePixel(fx, fy);
    const settled = last !== null && ['r', 'g', 'b'].every((k) => Math.abs(p[k] - last[k]) <= 1);
    last = p;
    return settled && p;
  }, 20_000, 300);
}

/**
 * The on-screen colour at a point of the preview picture, read from a shot of the whole window. A
 * shot of a clipped region makes the page engine drop a pointer capture that is held, so a drag in
 * progress would lose its release.
 */
async function heldStagePixel(fx, fy) {
  const at = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: (r.left + r.width * ${fx}) / innerWidth, y: (r.top + r.height * ${fy}) / innerHeight };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png' });
  return readPng(Buffer.from(shot.data, 'base64')).at(at.x, at.y);
}

/** Moves the playhead through the transport's seek bar. */
const seek = (time) => seekPlayhead(page, time, 0.01);

const playheadNear = (time) => page.evaluate(`Math.abs(Number(document.querySelector('.lq-transport-seek').value) - ${time}) < 0.01`);

/** Where a storyline clip starts: the storyline runs without gaps. */
function storylineStart(id) {
  const clips = stored().clips;
  return clips.slice(0, clips.findIndex((c) => c.id === id)).reduce((at, c) => at + (c.freezeSec ?? ((c.out - c.in) * 100) / (c.speed ?? 100)), 0);
}

const cardWidth = (id) => page.evaluate(`document.querySelector(${JSON.stringify(card(id))}).getBoundingClientRect().width`);
const sectionHint = (usageId) =>
  page.evaluate(`document.querySelector('[data-inspector-section="${usageId}"] .inspectorAudioDetails__hint')?.textContent ?? null`);

test('a volume and a fade-in set in the Audio tab land in the project file, and one undo takes each back', async () => {
  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the volume readout', '[aria-label="Edit Volume"]');
  await waitFor('the volume entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Volume value'`));
  await page.client.Input.insertText({ text: '-6' });
  await pressKey(page, 'Enter', 'Enter', 13);
  // -6 dB is 10^(-6/20) of the level: 50.1 % to the tenth the clip keeps.
  await waitFor('the volume in the project file', () => clipById('c2').volume === 50.1);

  assert.equal(await sectionHint('fades'), 'None');
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeIn-c2', '0.5');
  await waitFor('the fade-in in the project file', () => clipById('c2').audioFadeInSec === 0.5);
  await waitFor('the fades summary', async () => (await sectionHint('fades')) === '0.5s / 0s');

  await undo();
  await waitFor('the fade-in undone', () => clipById('c2').audioFadeInSec === undefined);
  assert.equal(clipById('c2').volume, 50.1, 'the volume stays while only the fade is undone');
  await undo();
  await waitFor('the volume undone', () => clipById('c2').volume === undefined);
  await waitFor('the slider back at 0 dB', () => page.evaluate(`document.querySelector('[aria-label="Edit Volume"]')?.textContent === '0.0 dB'`));
});

test('the level meter reads the playing tone, and the compressor set in the Audio tab brings its peaks down in the preview', async () => {
  const transport = () =>
    page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      const m = /^(-?[0-9.]+) dBFS$/.exec(document.querySelector('.inspectorAudioMeter__bar')?.getAttribute('aria-valuetext') ?? '');
      return { time: Number(seek.value), db: m ? Number(m[1]) : null, playing: document.querySelector('.lq-transport-play').textContent === 'Pause' };
    })()`);
  /** The meter's last reading after a second of the second clip (1 s to 3 s, the first clip runs at 200 %) has played. */
  async function settledLevel(what) {
    await page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(seek, '1.1');
      seek.dispatchEvent(new Event('input', { bubbles: true }));
      document.querySelector('.inspectorAudioMeter').scrollIntoView({ block: 'center' });
      return true;
    })()`);
    await waitFor('the playhead in the second clip', async () => (await transport()).time === 1.1);
    await press(page, 'Play', '.lq-transport-play', 'Play');
    let last = null;
    await waitFor(what, async () => {
      const s = await transport();
      if (s.db !== null) last = s.db;
      return s.time >= 2.2 && last !== null;
    }, 20_000, 50);
    if ((await transport()).playing) await press(page, 'Pause', '.lq-transport-play', 'Pause');
    return last;
  }

  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await waitFor('the idle meter', () => page.evaluate(`document.querySelector('.inspectorAudioMeter__readout')?.textContent === 'Play to monitor'`));
  // ffmpeg's sine source plays at an eighth of full scale: about -18 dBFS.
  const plain = await settledLevel('the tone on the meter');
  assert.ok(plain > -21 && plain < -15, `the tone reads ${plain} dBFS`);

  await pressShown('the Dynamics group', '[data-inspector-section="dynamics_noise"] .inspectorSection__title', 'Dynamics & noise');
  await pressShown('the compressor switch', '[data-inspector-section="compressor"] input[role="switch"]');
  await waitFor('the compressor in the project file', () => clipById('c2').audioSettings?.compressor === true);
  assert.equal(await sectionHint('dynamics_noise'), 'Compressor');
  for (const [label, value, key] of [['Compressor threshold', '-50', 'compressorThreshold'], ['Compressor ratio', '12', 'compressorRatio']]) {
    await pressShown(`the ${label} readout`, `[aria-label="Edit ${label}"]`);
    await waitFor(`the ${label} entry`, () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === '${label} value'`));
    await page.client.Input.insertText({ text: value });
    await pressKey(page, 'Enter', 'Enter', 13);
    await waitFor(`the ${label} in the project file`, () => clipById('c2').audioSettings?.[key] === Number(value));
  }
  // 32 dB over the threshold at 12:1 takes about 29 dB off the peaks.
  const compressed = await settledLevel('the compressed tone on the meter');
  assert.ok(compressed < plain - 15, `compressed ${compressed} dBFS against ${plain} dBFS`);

  await pressShown('Reset audio to defaults', '[data-inspector-section="audio"] .inspectorReset[title="Reset audio to defaults"]');
  await waitFor('every sound setting cleared', () => clipById('c2').audioSettings === undefined);
});

test('normalising a clip of a sine tone stores the volume its measured loudness asks for, as one undoable step', async () => {
  // ffmpeg's own reading of the clip's span (2 s to 4 s of the tone); the filter reports on stderr.
  const run = spawnSync('ffmpeg', ['-hide_banner', '-ss', '2', '-t', '2', '-i', path.join(desktop.root, 'footage', 'red.mp4'), '-map', '0:a:0', '-af', 'loudnorm=I=-16:TP=-1:LRA=20:print_format=json', '-f', 'null', '-'], { encoding: 'utf8' });
  const report = JSON.parse(/\{[^{}]*"input_i"[^{}]*\}/.exec(run.stderr)[0]);
  const integrated = Number(report.input_i);
  const truePeak = Number(report.input_tp);
  // Dialogue loudness at -16 LUFS, kept 1 dB under full scale at the true peak.
  const gain = Math.min(-16 - integrated, -1 - truePeak);
  const expected = Math.round(10 ** (gain / 20) * 1000) / 10;
  assert.ok(Math.abs(gain) > 1, `the tone needs a real change (${gain} dB)`);

  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  assert.equal(await sectionHint('normalize'), 'Match level');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', '#inspector-normalize-c2-run', 'Analyze and normalize');
  await waitFor('the measured volume in the project file', () => clipById('c2').volume === expected, 60_000);
  const sign = gain < 0 ? '' : '+';
  await waitFor('the applied gain', () =>
    page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent === ${JSON.stringify(`${sign}${gain.toFixed(1)} dB applied.`)}`),
  );
  await undo();
  await waitFor('the volume back after one undo', () => clipById('c2').volume === undefined);
});

test('the AI Audio Enhancer cleans the clip through the noise removal of our worker into a verified stereo WAV; Original bypasses it', async () => {
  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown('AI Audio Enhancer', '#inspector-enhance-c2-run', 'AI Audio Enhancer');
  const enhancement = await waitFor('the enhancement in the project file', () => clipById('c2').audioEnhancement ?? null, 120_000);
  // The build's noise removal ran, so its denoised sound is kept for a later strength change.
  assert.match(enhancement.path, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/);
  assert.match(enhancement.denoisedPath, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.denoised\.flac$/);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', enhancement.path], { encoding: 'utf8' }));
  const audio = probed.streams.find((s) => s.codec_type === 'audio');
  assert.equal(audio.channels, 2);
  assert.equal(audio.sample_rate, '48000');
  assert.ok(Math.abs(Number(probed.format.duration) - 4) <= 0.1, probed.format.duration);
  await waitFor('the success note', () =>
    page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent === 'Speech enhanced. Compare with Original below.'`),
  );
  const work = path.join(desktop.cacheHome, 'com.harrowmint.lumenquill', 'work');
  assert.deepEqual(readdirSync(work).filter((name) => name.startsWith('speech-')), []);
  await pressShown('Original', '#inspector-enhance-c2-original', 'Original');
  await waitFor('the bypass in the project file', () => clipById('c2').audioEnhancement?.bypassed === true);
  await pressShown('Remove enhancement', '#inspector-enhance-c2-remove', 'Remove enhancement');
  await waitFor('the enhancement removed', () => clipById('c2').audioEnhancement === undefined);
});

test('switching the green screen on for a clip before a blue backdrop keys blue from its own frames', async () => {
  await clickCard('c3');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  const key = await waitFor('the estimated key in the project file', () => clipById('c3').chromaKey ?? null, 30_000);
  assert.equal(key.enabled, true);
  assert.equal(key.target, 'blue');
  assert.equal(key.model, 'chroma');
  await waitFor('the outcome note', () =>
    page.evaluate(`document.querySelector('[data-green-note]')?.dataset.greenNote === 'estimated'`),
  );
  // Off keeps the settings; on again restores them without a new estimate.
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  await waitFor('the key switched off and kept', () => clipById('c3').chromaKey?.enabled === false && clipById('c3').chromaKey.color === key.color);
});

test('AI Background Removal cuts the moving figure out of its test-pattern backdrop with the model shipped beside the worker; Remove effect drops it', async () => {
  await clickCard('c6');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the AI background removal section', '[data-inspector-section="ai_background_removal"] .inspectorSection__title', 'AI background removal');
  await pressShown('AI Background Removal', '#inspector-background-c6-run', 'AI Background Removal');
  await waitFor('the job\'s percent on the button', () =>
    page.evaluate(`/^Removing background… \\d+%$/.test(document.getElementById('inspector-background-c6-run')?.textContent ?? '')`),
  60_000);
  const record = await waitFor('the cutout in the project file', () => clipById('c6').backgroundRemoval ?? null, 300_000);
  assert.match(record.path, /\/cutouts\/cutout-[0-9a-f-]{36}\.webm$/);
  assert.deepEqual([record.width, record.height], [figure.width, figure.height]);
  // The shipped model was used: nothing was asked of the model server.
  assert.equal(existsSync(path.join(desktop.appDataDir, 'background-removal', modelDigest, 'cutout_768_fp16.part')), false);
  assert.deepEqual(readdirSync(path.join(projectsDir, 'cutouts')), [path.basename(record.path)]);
  // The cutout's alpha, read back by the decoder that keeps it, covers the ellipse on every frame.
  const alpha = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-c:v', 'libvpx-vp9', '-i', record.path, '-vf', 'alphaextract,format=gray', '-f', 'rawvideo', 'pipe:1'], { maxBuffer: 64 << 20 });
  const size = figure.width * figure.height;
  assert.equal(alpha.length, size * figure.frames);
  for (let n = 0; n < figure.frames; n += 1) {
    let both = 0;
    let either = 0;
    for (let y = 0; y < figure.height; y += 1) {
      for (let x = 0; x < figure.width; x += 1) {
        const matte = alpha[n * size + y * figure.width + x] >= 128;
        const inside = figure.inside(n, x, y);
        if (matte && inside) both += 1;
        if (matte || inside) either += 1;
      }
    }
    assert.ok(both / either >= 0.9, `frame ${n}: IoU ${both / either}`);
  }

  // The preview and the export show the figure alone over the black the storyline lies on: inside
  // the ellipse its own colour, outside it black, the two within a few levels of each other. The
  // figure is the last clip, a second long; the seek bar goes in tenths.
  const [end, playhead] = await page.evaluate(`(() => { const seek = document.querySelector('.lq-transport-seek'); return [Number(seek.max), Number(seek.value)]; })()`);
  const at = Math.round((end - 0.6) * 10) / 10;
  const frame = Math.floor((at - (end - 1)) * figure.frames + 1e-6);
  const points = { inside: [(100 + 15 * frame) / figure.width, 90 / figure.height], outside: [0.9, 0.15] };
  await seek(at);
  const figureColour = { r: 220, g: 170, b: 140 };
  // The stage is black until the preview has loaded the cut-out: its figure is waited for, then
  // both points are read once the picture holds still.
  await waitFor('the figure on the preview', async () => near(await stagePixel(...points.inside), figureColour, 12), 20_000, 300).catch(() => undefined);
  const shown = {};
  for (const [name, [fx, fy]] of Object.entries(points)) shown[name] = await settledStagePixel(fx, fy);
  assert.ok(near(shown.inside, figureColour, 12), `the preview inside the figure: ${JSON.stringify(shown)}`);
  assert.ok(isBlack(shown.outside), `the preview outside the figure: ${JSON.stringify(shown)}`);

  const exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir, { recursive: true });
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const name = await waitFor('the finished export', () => page.evaluate(`document.querySelector('.lq-export-done-name')?.textContent ?? null`), 240_000);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  const file = path.join(exportsDir, name);
  for (const [where, [fx, fy]] of Object.entries(points)) {
    const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `crop=2:2:iw*${fx}:ih*${fy}`, '-f', 'image2pipe', '-vcodec', 'png', '-']);
    const exported = readPng(png).pixel;
    assert.ok(near(exported, shown[where], 12), `${where}: exported ${JSON.stringify(exported)}, previewed ${JSON.stringify(shown[where])}`);
  }
  // The later cases add at the playhead where it was.
  await seek(playhead);
  await pressShown('Remove effect', '#inspector-background-c6-remove', 'Remove effect');
  await waitFor('the cutout dropped from the clip', () => clipById('c6').backgroundRemoval === undefined);
});

/** The letterboxed picture of the sample overlay, in page pixels, once its frame is drawn. */
const overlayPicture = () =>
  waitFor('the sample overlay\'s frame', () =>
    page.evaluate(`(() => {
      const overlay = document.querySelector('.chromaSampleOverlay');
      const c = overlay?.querySelector('.chromaSampleOverlay__picture');
      if (!c || c.width !== 320 || overlay.querySelector('[role="status"]').textContent.startsWith('Loading')) return null;
      const r = c.getBoundingClientRect();
      const s = Math.min(r.width / c.width, r.height / c.height);
      return { left: r.left + (r.width - c.width * s) / 2, top: r.top + (r.height - c.height * s) / 2, width: c.width * s, height: c.height * s };
    })()`),
  20_000);

/** The on-screen colour at fractions of a box in page pixels. */
async function pixelIn(box, fx, fy) {
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: Math.round(box.left + box.width * fx), y: Math.round(box.top + box.height * fy), width: 2, height: 2, scale: 1 } });
  return readPng(Buffer.from(shot.data, 'base64')).pixel;
}

/** Exports the project as MP4 to the suite's exports folder: the finished file, or the error the dialog shows. */
async function exportProject() {
  const exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir, { recursive: true });
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const outcome = await waitFor('the export\'s end', () =>
    page.evaluate(`(() => {
      const done = document.querySelector('.lq-export-done-name')?.textContent;
      const error = document.querySelector('.lq-export-error-message')?.textContent;
      return done ? { file: done } : error ? { error } : null;
    })()`),
  240_000);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  return outcome.file ? { file: path.join(exportsDir, outcome.file) } : outcome;
}

/** A 2 x 2 pixel of an exported file at a time and fractions of its frame. */
function exportedPixel(file, at, fx, fy) {
  const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `crop=2:2:iw*${fx}:ih*${fy}`, '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).pixel;
}

const near = (a, b, within) => ['r', 'g', 'b'].every((k) => Math.abs(a[k] - b[k]) <= within);
const hexColour = (hex) => ({ r: parseInt(hex.slice(0, 2), 16), g: parseInt(hex.slice(2, 4), 16), b: parseInt(hex.slice(4, 6), 16) });
const isWhite = (p) => p.r > 225 && p.g > 225 && p.b > 225;
// Points of the green clip's frame: on the field, in the orange box, in the cut-out's square.
const onField = [0.1, 0.85];
const inBox = [(greenField.box.x + greenField.box.w / 2) / 320, (greenField.box.y + greenField.box.h / 2) / 180];
const inSquare = [(cutoutSquare.x0 + cutoutSquare.x1) / 2 / 320, (cutoutSquare.y0 + cutoutSquare.y1) / 2 / 180];

test('the Effects panel adds a Blur at the playhead above the media; the inspector shows it', async () => {
  await press(page, 'the Effects view', '.lq-activity-left .lq-activity-button', 'Effects');
  const before = stored().liftedClips.length;
  await press(page, 'the Blur quick add', '.effectsPanel button', 'Add Blur at the playhead');
  const blur = await waitFor('the blur saved', () => {
    const lifted = stored().liftedClips;
    return lifted.length === before + 1 ? lifted.find((c) => c.effect === 'blur') : null;
  });
  // Effects never share a track with an effect they overlap.
  const zoom = stored().liftedClips.find((c) => c.id === 'z1');
  const overlaps = blur.connectStartSec < zoom.connectStartSec + (zoom.out - zoom.in) && zoom.connectStartSec < blur.connectStartSec + (blur.out - blur.in);
  assert.ok(!overlaps || blur.videoTrack !== zoom.videoTrack, JSON.stringify({ blur, zoom }));
  assert.equal(blur.out - blur.in, 3);
  await waitFor('the blur in the inspector', async () => (await inspector()).sections.includes('effect_blur'));

  // The whole frame at first; a rectangle brings its place and size, typed into the region's sliders.
  assert.ok((await inspector()).sections.includes('region'));
  await page.evaluate(`document.querySelector('[data-inspector-section="region"]').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'the Rectangle shape', '[data-inspector-section="region"] [role="group"] button', 'Rectangle');
  await waitFor('the rectangle in the project file', () => stored().liftedClips.find((c) => c.id === blur.id).blur?.shape === 'rect');
  await press(page, 'the Width readout', '[data-inspector-section="region"] [aria-label="Edit Width"]', 'Edit Width');
  await waitFor('the width entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Width value'`));
  await page.client.Input.insertText({ text: '60' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the region width in the project file', () => stored().liftedClips.find((c) => c.id === blur.id).blur?.w === 60);
});

test('the zoom block\'s ease field opens the guide to choosing an ease, and its menu sets the ease as one undoable step', async () => {
  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1').zoom ?? {};
  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; document.getElementById('inspector-zoom-ease-z1').scrollIntoView({ block: 'center' }); return true; })()`);
  await press(page, 'the ease guide button', '#inspector-zoom-ease-z1 ~ .inspectorEase__guideButton');
  const rows = await waitFor('the guide rows', () =>
    page.evaluate(`(() => {
      const guide = document.querySelector('[role="dialog"][aria-label="How to choose an Ease"]');
      return guide && [...guide.querySelectorAll('tbody tr')].map((row) => [row.querySelector('td strong').textContent, row.querySelector('td:nth-child(2) strong').textContent]);
    })()`),
  );
  assert.deepEqual(rows, [
    ['Coming into view', 'Ease Out'],
    ['Leaving the view', 'Ease In'],
    ['Moving from one place to another', 'Ease In and Out'],
    ['Fading or changing steadily', 'Linear'],
    ['Changing the sound', 'Ease In to fade in, Ease Out to fade out'],
  ]);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the guide closed', () => page.evaluate(`document.querySelector('[role="dialog"][aria-label="How to choose an Ease"]') === null`));

  const before = zoom().ease;
  assert.notEqual(before, 'linear');
  await press(page, 'the ease menu', '#inspector-zoom-ease-z1');
  await press(page, 'Linear', '[role="menu"] [role="menuitemradio"]', 'Linear');
  await waitFor('the linear zoom in the project file', () => zoom().ease === 'linear');
  assert.equal(await page.evaluate(`document.getElementById('inspector-zoom-ease-z1').getAttribute('aria-label')`), 'Ease: Linear');
  await undo();
  await waitFor('the ease undone', () => zoom().ease === before);
});

test('a linked pair animates its group opacity with keyframes, a reset clears them, Ctrl+Z restores them, and Fill frames both clips', async () => {
  const look = (id) => clipById(id).groupLook;
  // The storyline runs without gaps, so the group starts where the clips before it end.
  const groupStart = storylineStart('c4');
  // A closed group is pressed through its slab, which lies over its cards.
  await clickOn('button.timelineGroupSlab[data-group-id="g1"]');
  await waitFor('the group body', () => page.evaluate(`document.getElementById('inspector-group-opacity-g1') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  await seek(groupStart + 0.5);
  await pressShown('Add Opacity keyframe', '[data-inspector-section="opacity"] .inspectorKeyframe__diamond[aria-label="Add Opacity keyframe"]');
  await waitFor('the group keyframe in the project file', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify([{ t: 0.5, v: 100 }]));
  assert.deepEqual(look('c5'), look('c4'));

  await seek(groupStart + 1.5);
  await pressShown('the opacity readout', '[data-inspector-section="opacity"] [aria-label="Edit Opacity"]');
  await waitFor('the opacity entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Opacity value'`));
  await page.client.Input.insertText({ text: '40' });
  await pressKey(page, 'Enter', 'Enter', 13);
  const keyed = [{ t: 0.5, v: 100 }, { t: 1.5, v: 40 }];
  await waitFor('the second group keyframe in the project file', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify(keyed));
  assert.deepEqual(look('c5'), look('c4'));
  // Between the two keyframes the group's opacity has its ease field.
  await seek(groupStart + 1);
  await waitFor('the opacity ease field', () => page.evaluate(`document.getElementById('inspector-group-opacity-ease-g1')?.getAttribute('aria-label') === 'Opacity ease to next keyframe: Linear, recommended'`));

  await pressShown('Reset Opacity', '[data-inspector-section="opacity"] .inspectorSection__actions .inspectorReset[title="Reset Opacity to defaults"]');
  await waitFor('the group look cleared', () => look('c4') === undefined && look('c5') === undefined);
  await undo();
  await waitFor('the keyframes back after one undo', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify(keyed) && JSON.stringify(look('c5')) === JSON.stringify(look('c4')));

  await pressShown('Fill', '[data-inspector-section="transform"] .inspectorFraming button', 'Fill');
  await waitFor('both clips in Fill', () => clipById('c4').fit === 'fill' && clipById('c5').fit === 'fill');
  await waitFor('Fill pressed', () => page.evaluate(`[...document.querySelectorAll('[data-inspector-section="transform"] .inspectorFraming button')].map((b) => b.getAttribute('aria-pressed')).join() === 'false,true'`));
  await undo();
  await waitFor('the fit undone', () => clipById('c4').fit === undefined && clipById('c5').fit === undefined);
});

const diamond = (id, t) => `${card(id)} .timelineKeyframe[data-key-time="${t}"]`;
/**
 * A click on a key's diamond. A diamond is a few pixels across, so the notices that may stand over it
 * (an error stays until dismissed) are dismissed first.
 */
async function clickDiamond(id, t) {
  await dismissNotices();
  // The lowest row can sit partly under the timeline's scrollbar.
  await page.evaluate(`document.querySelector(${JSON.stringify(diamond(id, t))}).scrollIntoView({ block: 'center', inline: 'nearest' }), true`);
  await clickOn(diamond(id, t));
}

const dismissNotices = () => page.evaluate(`document.querySelectorAll('.lq-snackbar-close').forEach((b) => b.click()), true`);

const selectedKeys = (id) => page.evaluate(`[...document.querySelectorAll(${JSON.stringify(`${card(id)} .timelineKeyframe[data-selected]`)})].map((d) => Number(d.dataset.keyTime)).join(' ')`);

test('a diamond clicked on the timeline selects its key; the inspector\'s next and previous keyframe buttons carry the selection along, and a drag moves the key as one step', async () => {
  const scaleKeys = () => (clipById('c3').keyframes?.scale ?? []).map((k) => k.t).join(' ');
  const start = storylineStart('c3');
  await clickCard('c3');
  await waitFor('the blue clip in the inspector', () => page.evaluate(`document.getElementById('inspector-scale-c3') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  for (const t of [0.5, 1.5]) {
    await seek(start + t);
    await pressShown('Add Scale keyframe', '[data-inspector-section="transform"] .inspectorKeyframe__diamond[aria-label="Add Scale keyframe"]');
  }
  await waitFor('two scale keys in the project file', () => scaleKeys() === '0.5 1.5');
  await waitFor('their diamonds on the card', () => page.evaluate(`document.querySelectorAll(${JSON.stringify(`${card('c3')} .timelineKeyframe`)}).length === 2`));

  await clickDiamond('c3', 0.5);
  await waitFor('the first key selected, the playhead on it', async () => (await selectedKeys('c3')) === '0.5' && (await playheadNear(start + 0.5)));
  await pressShown('Next Scale keyframe', '[data-inspector-section="transform"] [aria-label="Next Scale keyframe"]');
  await waitFor('the selection on the next key', async () => (await selectedKeys('c3')) === '1.5' && (await playheadNear(start + 1.5)));
  await pressShown('Previous Scale keyframe', '[data-inspector-section="transform"] [aria-label="Previous Scale keyframe"]');
  await waitFor('the selection back on the first key', async () => (await selectedKeys('c3')) === '0.5' && (await playheadNear(start + 0.5)));

  // A quarter second to the right, in the card's own pixels per second.
  await dismissNotices();
  const from = await uncoveredPoint(page, diamond('c3', 0.5));
  const dx = ((await cardWidth('c3')) / 2) * 0.25;
  await dragAcross(page, from, { x: from.x + dx, y: from.y }, 6);
  await waitFor('the key moved in the project file', () => {
    const [first, second] = clipById('c3').keyframes?.scale ?? [];
    return Math.abs(first.t - 0.75) < 0.03 && second.t === 1.5;
  });
  await waitFor('the moved key still selected', async () => Math.abs(Number(await selectedKeys('c3')) - 0.75) < 0.03);
  await undo();
  await waitFor('one undo puts the key back', () => scaleKeys() === '0.5 1.5');
});

test('from a group body the next keyframe button carries a key selection to the group\'s key, and Delete removes that key from both clips', async () => {
  const opacityKeys = (id) => JSON.stringify(clipById(id).groupLook?.keyframes?.opacity);
  const keyed = JSON.stringify([{ t: 0.5, v: 100 }, { t: 1.5, v: 40 }]);
  assert.equal(opacityKeys('c4'), keyed);
  await clickDiamond('c3', 0.5);
  await waitFor('a key selected on the blue clip', async () => (await selectedKeys('c3')) === '0.5');
  // The group is chosen from the keyboard (a click without a pointer, as Enter on the focused slab
  // gives), which leaves the key selection as it is.
  await page.evaluate(`(() => { const slab = document.querySelector('button.timelineGroupSlab[data-group-id="g1"]'); slab.focus(); slab.click(); return true; })()`);
  await waitFor('the group body', () => page.evaluate(`document.getElementById('inspector-group-opacity-g1') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  const groupStart = storylineStart('c4');
  await seek(groupStart + 1);
  await pressShown('Next Opacity keyframe', '[data-inspector-section="opacity"] [aria-label="Next Opacity keyframe"]');
  await waitFor('the playhead on the group key, the clip key no longer selected', async () => (await playheadNear(groupStart + 1.5)) && (await selectedKeys('c3')) === '');
  await pressKey(page, 'Delete', 'Delete', 46);
  const left = JSON.stringify([{ t: 0.5, v: 100 }]);
  await waitFor('the group key gone from both clips', () => opacityKeys('c4') === left && opacityKeys('c5') === left);
  assert.equal(stored().clips.length, 6);
  await undo();
  await waitFor('one undo brings the key back', () => opacityKeys('c4') === keyed && opacityKeys('c5') === keyed);
});

test('the timeline draws a freeze frame\'s and a zoom block\'s length while it is typed or dragged, before it is committed', async () => {
  const start = storylineStart('c2');
  await clickCard('c2');
  await seek(start + 1);
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'freeze-frame');
  const still = await waitFor('the freeze frame', () => stored().clips.find((c) => c.freezeSec === 2)?.id);
  await waitFor('its duration field', () => page.evaluate(`document.getElementById('inspector-freeze-${still}') !== null`));
  // Against the blue clip's 2 s, measured at once: a longer timeline draws every card narrower.
  const ratio = async () => (await cardWidth(still)) / (await cardWidth('c3'));
  assert.ok(Math.abs((await ratio()) - 1) < 0.05);
  // The transport's seek bar runs to the end of the storyline the player plays.
  const seekEnd = () => page.evaluate(`Number(document.querySelector('.lq-transport-seek').max)`);
  const storyEnd = await seekEnd();
  const typeLength = async () => {
    await page.evaluate(`(() => { const f = document.getElementById('inspector-freeze-${still}'); f.scrollIntoView({ block: 'center' }); f.focus(); f.select(); return true; })()`);
    await page.client.Input.insertText({ text: '4' });
    await waitFor('the still drawn 4 s long and the player 2 s longer', async () => Math.abs((await ratio()) - 2) < 0.05 && Math.abs((await seekEnd()) - (storyEnd + 2)) < 0.01);
  };
  await typeLength();
  assert.equal(clipById(still).freezeSec, 2);
  // An emptied field drops the preview: the timeline and the player are back at the stored length.
  await pressKey(page, 'Backspace', 'Backspace', 8);
  await waitFor('the still and the player back at 2 s', async () => Math.abs((await ratio()) - 1) < 0.05 && Math.abs((await seekEnd()) - storyEnd) < 0.01);
  await typeLength();
  assert.equal(clipById(still).freezeSec, 2);
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the 4 s still in the project file', () => clipById(still).freezeSec === 4);
  await undo();
  await undo();
  await waitFor('the freeze frame undone', () => stored().clips.every((c) => c.freezeSec === undefined));

  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1');
  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; return true; })()`);
  await pressShown('Auto duration', '[data-inspector-section="effect_zoomIn"] .inspectorSwitchRow label', 'Auto duration');
  await waitFor('the block in its own length', () => zoom().zoom?.autoDuration === false);
  const length = zoom().out - zoom().in;
  // In seconds against the blue clip's 2 s, measured at once: a longer timeline draws every card narrower.
  const drawn = async () => ((await cardWidth('z1')) / (await cardWidth('c3'))) * 2;
  assert.ok(Math.abs((await drawn()) - length) < 0.1);
  // The Duration slider's thumb dragged to about twice the length, held there before the release.
  const slider = '#inspector-zoom-duration-z1';
  await page.evaluate(`document.querySelector(${JSON.stringify(slider)}).scrollIntoView({ block: 'center' }), true`);
  const from = await uncoveredPoint(page, `${slider} .inspectorSlider__thumb`, 4);
  const track = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(`${slider} .inspectorSlider__track`)}).getBoundingClientRect(); return { left: r.left, width: r.width }; })()`);
  const to = track.left + (track.width * (2 * length - 0.1)) / 9.9;
  const mouse = (type, x, buttons) => page.client.Input.dispatchMouseEvent({ type, x, y: from.y, button: type === 'mouseMoved' && buttons === 0 ? 'none' : 'left', buttons, clickCount: 1 });
  await mouse('mouseMoved', from.x, 0);
  await mouse('mousePressed', from.x, 1);
  for (let k = 1; k <= 6; k += 1) await mouse('mouseMoved', from.x + ((to - from.x) * k) / 6, 1);
  const dragged = () => page.evaluate(`parseFloat(document.querySelector(${JSON.stringify(`${slider} ~ .inspectorSlider__readout`)}).textContent)`);
  await waitFor('the block drawn at the dragged length', async () => {
    const seconds = await dragged();
    return seconds > length + 1 && Math.abs((await drawn()) - seconds) < 0.1;
  });
  assert.equal(zoom().out - zoom().in, length);
  const seconds = await dragged();
  await mouse('mouseReleased', to, 0);
  await waitFor('the longer block in the project file', () => Math.abs(zoom().out - zoom().in - seconds) < 0.05);
  await undo();
  await undo();
  await waitFor('the zoom block back in its automatic length', () => zoom().zoom?.autoDuration !== false && Math.abs(zoom().out - zoom().in - length) < 1e-6);
});

test('a title\'s font size offers its presets as a list, steps by its buttons and holds a typed size in range', async () => {
  await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  const before = stored().liftedClips.length;
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const title = await waitFor('the title saved', () => {
    const lifted = stored().liftedClips;
    return lifted.length === before + 1 ? lifted.find((c) => c.text !== undefined)?.id : null;
  });
  const size = () => stored().liftedClips.find((c) => c.id === title).text.fontSize;
  const field = `#inspector-text-size-${title}`;
  await pressShown('the font size field', field);
  await pressShown('the 72 px preset', '[role="listbox"][aria-label="Font size presets"] [role="option"]', '72 px');
  await waitFor('72 px in the project file', () => size() === 72);
  await pressShown('Increase font size', '[aria-label="Increase font size"]');
  await waitFor('73 px in the project file', () => size() === 73);
  await typeInto(field.slice(1), '900');
  await waitFor('the largest size, 600 px, in the project file', () => size() === 600);
  await undo();
  await waitFor('one undo back to 73 px', () => size() === 73);
});

/** The columns of the preview picture where white title text is drawn, as fractions of its width. */
async function whiteColumns() {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
  const png = readPng(Buffer.from(shot.data, 'base64'));
  const columns = [];
  for (let x = 0; x < png.width; x += 1) {
    for (let y = 0; y < png.height; y += 2) {
      const p = png.at((x + 0.5) / png.width, (y + 0.5) / png.height);
      if (p.r > 215 && p.g > 215 && p.b > 215) {
        columns.push(x / png.width);
        break;
      }
    }
  }
  return columns;
}

/** The white columns once two pictures in a row agree: the preview has drawn the seek. */
async function settledColumns() {
  let last = null;
  return waitFor('the preview settled', async () => {
    const columns = await whiteColumns();
    const same = last !== null && JSON.stringify(last) === JSON.stringify(columns);
    last = columns;
    return same ? columns : null;
  });
}

const transportState = () =>
  page.evaluate(`({ time: Number(document.querySelector('.lq-transport-seek').value), playing: document.querySelector('.lq-transport-play').textContent === 'Pause' })`);

test('a title\'s entrance set by its tiles, unit, duration and ease types in word by word on the preview', async () => {
  // A title from a case before would draw over this one: it goes first.
  for (const earlier of stored().liftedClips.filter((c) => c.text !== undefined)) {
    await clickOn(`.timelineClipCard[data-clip-id="${earlier.id}"]`);
    await pressKey(page, 'Delete', 'Delete', 46);
    await waitFor('the earlier title removed', () => !stored().liftedClips.some((c) => c.id === earlier.id));
  }
  // The Text view may be open from a case before; its button would close it again.
  const addShown = () => page.evaluate(`(document.querySelector('.textPanel__add')?.getBoundingClientRect().width ?? 0) > 0`);
  if (!(await addShown())) await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  const before = stored().liftedClips.map((c) => c.id);
  // A new title starts at the playhead: from the edit's start, its entrance lies inside the edit.
  await seekPlayhead(page, 0, 0.02);
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const id = await waitFor('the title saved', () => stored().liftedClips.find((c) => c.text !== undefined && !before.includes(c.id))?.id);
  const title = () => stored().liftedClips.find((c) => c.id === id);
  await pressShown('the Animation tab', '#right-panel [role="tab"]', 'Animation');
  await pressShown('the Animate in switch', 'input[role="switch"][aria-label="Animate in"]');
  await waitFor('a plain fade-in in the project file', () => title().fadeInSec === 0.5);

  const tile = (kind) => `[role="group"][aria-label="Animate in"] button[aria-label="${kind}"]`;
  await pressShown('the Typewriter tile', tile('Typewriter'));
  await waitFor('a typewriter entrance in the project file', () => title().text.typewriterIn === true);
  // The edit's audition plays the entrance from the title's start.
  const start = title().connectStartSec ?? 0;
  await waitFor('the entrance auditioned', async () => {
    const now = await transportState();
    return now.playing && now.time >= start - 0.05;
  });
  assert.equal(await page.evaluate(`document.querySelector(${JSON.stringify(tile('Typewriter'))}).getAttribute('aria-pressed')`), 'true');

  // Animate by: the menu opens at its place; its list is the engine's own popup, out of the page's
  // reach, so the choice of "Word" is made as that popup reports it, by a change of the menu.
  const unit = 'select[aria-label="Animate in animate by"]';
  await pressShown('the Animate by menu', unit);
  await pressKey(page, 'Escape', 'Escape', 27);
  assert.equal(await page.evaluate(`document.activeElement?.matches(${JSON.stringify(unit)}) ?? false`), true);
  assert.deepEqual(await page.evaluate(`[...document.querySelector(${JSON.stringify(unit)}).options].map((o) => o.textContent)`), ['Character', 'Word', 'Line']);
  assert.equal(await page.evaluate(`document.querySelector(${JSON.stringify(unit)}).value`), 'character');
  await page.evaluate(`(() => {
    const select = document.querySelector(${JSON.stringify(unit)});
    select.value = 'word';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  await waitFor('a word-by-word entrance in the project file', () => title().text.animateByIn === 'word');

  await typeInto(`text-animation-in-${id}`, '2');
  await waitFor('a 2 s entrance in the project file', () => title().fadeInSec === 2);
  await pressShown('the entrance\'s ease', `#text-animation-in-ease-${id}`);
  await pressShown('Ease In', '[role="menuitemradio"]', 'Ease In');
  await waitFor('the ease in the project file', () => title().fadeInEase === 'easeIn');
  assert.equal(title().text.typewriterIn, true);
  assert.equal(title().text.animateByIn, 'word');

  // Paused past the entrance the whole title shows; early in it only its first word, "Your".
  await waitFor('the audition over', async () => !(await transportState()).playing, 15_000);
  assert.ok(Number(await page.evaluate(`document.querySelector('.lq-transport-seek').max`)) > start + 2.5, 'the entrance lies inside the edit');
  await seekPlayhead(page, Math.round((start + 2.5) * 10) / 10, 0.02);
  const whole = await waitFor('the whole title on the preview', async () => {
    const columns = await whiteColumns();
    return columns.length > 10 ? columns : null;
  });
  // The widest gap between drawn columns is the space between "Your" and "text".
  let split = 1;
  for (let i = 1; i < whole.length; i += 1) if (whole[i] - whole[i - 1] > whole[split] - whole[split - 1]) split = i;
  const words = [
    [whole[0], whole[split - 1]],
    [whole[split], whole.at(-1)],
  ];
  const pixel = 1.5 / (await page.evaluate(`document.querySelector('.lq-preview-stage').getBoundingClientRect().width`));
  const shownAt = [];
  // The seek bar moves in steps of 0.1 s: the samples lie on its steps, clear of the moment the
  // first word appears.
  for (const at of [0.4, 1.2, 1.5, 1.7, 1.9, 2]) {
    const landed = await seekPlayhead(page, Math.round((start + at) * 10) / 10, 0.02);
    const columns = await settledColumns();
    // Each word is drawn whole or not at all: no word is ever cut partway, as characters would be.
    const drawn = words.map(([from, to]) => {
      const inside = columns.filter((x) => x >= from - pixel && x <= to + pixel);
      if (inside.length === 0) return 'none';
      return Math.min(...inside) <= from + pixel && Math.max(...inside) >= to - pixel ? 'whole' : 'part';
    });
    shownAt.push({ at: +(landed - start).toFixed(3), drawn });
  }
  const seen = JSON.stringify(shownAt);
  // The truth of a typewriter by word over 2 s with Ease In: floor(2 e) of the two words show, e being
  // (t / 2)^3, so the first word appears at 1.59 s and the second when the entrance ends.
  const expected = shownAt.map(({ at }) => {
    const shown = Math.floor(2 * (at / 2) ** 3 + 1e-9);
    return { at, drawn: [shown >= 1 ? 'whole' : 'none', shown >= 2 ? 'whole' : 'none'] };
  });
  assert.deepEqual(shownAt, expected, seen);
});

test('Draw to select keys a green field away and keeps the box on it, in the preview and the export; View matte shows the box white on black; a strength dragged by the pointer shows while held, is stored on its release and keys the box away in the preview and the export, and its reset brings the box back', async () => {
  // The key is drawn by WebGL, which the page engine refuses where the only GL is Mesa's software
  // renderer (as on CI) unless its GPU blocklist is set aside. That moves all of the page's drawing
  // onto the software GL and slows the timed cases above, so only these last cases run so.
  app.child.kill('SIGTERM');
  await app.exited;
  app = await desktop.launch({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' } });
  page = await desktop.connect(app.port);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Cutout');
  await waitFor('the red picture', async () => isRed(await stagePixel(0.5, 0.5)), 30_000);
  assert.equal(await page.evaluate(`!!document.createElement('canvas').getContext('webgl')`), true, 'WebGL on the software renderer');
  const start = 3;
  const shape = hexColour(greenField.shape);
  await clickCard('g1');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  await waitFor('the estimated key in the project file', () => cutoutClip('g1').chromaKey?.enabled === true, 30_000);
  // The preset's pure green leaves this field standing: what keys it below is the stroke alone.
  await pressShown('Reset', '[data-inspector-section="green_screen"] .inspectorSection__actions button', 'Reset');
  await waitFor('the preset in the project file', () => cutoutClip('g1').chromaKey?.color === '#00ff00' && (cutoutClip('g1').chromaKey.samples ?? []).length === 0);
  if (!(await page.evaluate(`document.querySelector('[data-inspector-section="green_screen"] details')?.open === true`))) {
    await pressShown('the green screen section', '[data-inspector-section="green_screen"] .inspectorSection__title', 'Green screen');
  }
  await seek(start + 0.5);
  const fieldColour = hexColour(greenField.field);
  await waitFor('the field on the preview before the stroke', async () => near(await stagePixel(...onField), fieldColour, 30), 20_000, 300);

  await pressShown('Draw to select', '#inspector-green-g1-draw', 'Draw to select');
  const picture = await overlayPicture();
  const at = (fx, fy) => ({ x: picture.left + picture.width * fx, y: picture.top + picture.height * fy });
  await dragAcross(page, at(0.05, 0.9), at(0.25, 0.95), 12);
  const key = await waitFor('the stroke\'s colour in the key', () => ((cutoutClip('g1').chromaKey?.samples ?? []).length > 0 ? cutoutClip('g1').chromaKey : null));
  assert.equal(key.model, 'chroma');
  assert.ok(key.samples.some((c) => near(hexColour(c.slice(1)), fieldColour, 12)), `the field's colour among the samples: ${JSON.stringify(key)}`);
  await press(page, 'Done', '.chromaSampleOverlay button', 'Done');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  // The storyline lies on black: the keyed field shows black, the box its own colour.
  await waitFor('the field keyed away on the preview', async () => isBlack(await stagePixel(...onField)), 20_000, 300);
  const shown = { field: await settledStagePixel(...onField), box: await settledStagePixel(...inBox) };
  assert.ok(isBlack(shown.field), `the preview on the field: ${JSON.stringify(shown)}`);
  assert.ok(near(shown.box, shape, 30), `the preview in the box: ${JSON.stringify(shown)}`);

  await pressShown('View matte', '#inspector-green-g1-matte', 'View matte');
  const matte = await overlayPicture();
  await waitFor('the matte mode', () => page.evaluate(`document.querySelector('.chromaSampleOverlay')?.dataset.overlayMode === 'matte'`));
  const matteAt = { field: await pixelIn(matte, ...onField), box: await pixelIn(matte, ...inBox), corner: await pixelIn(matte, 0.03, 0.05) };
  assert.ok(isWhite(matteAt.box) && isBlack(matteAt.field) && isBlack(matteAt.corner), `the matte: ${JSON.stringify(matteAt)}`);
  await pressShown('View matte again', '#inspector-green-g1-matte', 'View matte');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  const exported = {
    field: exportedPixel(file, start + 0.5, ...onField),
    box: exportedPixel(file, start + 0.5, ...inBox),
  };
  for (const [where, pixel] of Object.entries(exported)) {
    assert.ok(near(pixel, shown[where], 16), `${where}: exported ${JSON.stringify(pixel)}, previewed ${JSON.stringify(shown[where])}`);
  }

  // Strength dragged from the middle of its track to near its top keys the box away too while the
  // button is still down, before anything is stored; the release stores what the slider shows, and the
  // preview and the export key the box away with it. Its reset stores the preset's strength and brings
  // the box back.
  const range = cutoutClip('g1').chromaKey.range;
  const track = await page.evaluate(`(() => {
    const r = document.querySelector('#inspector-green-g1-range .inspectorSlider__track').getBoundingClientRect();
    return { from: { x: r.left + r.width * 0.5, y: r.top + r.height / 2 }, to: { x: r.left + r.width * 0.98, y: r.top + r.height / 2 } };
  })()`);
  const input = page.client.Input;
  await input.dispatchMouseEvent({ type: 'mouseMoved', ...track.from, button: 'none', buttons: 0 });
  await input.dispatchMouseEvent({ type: 'mousePressed', ...track.from, button: 'left', buttons: 1, clickCount: 1 });
  for (let k = 1; k <= 8; k += 1) {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: track.from.x + ((track.to.x - track.from.x) * k) / 8, y: track.to.y, button: 'left', buttons: 1 });
    await sleep(20);
  }
  await waitFor('the box keyed away while the strength is held', async () => isBlack(await heldStagePixel(...inBox)), 20_000, 200);
  assert.equal(cutoutClip('g1').chromaKey.range, range);
  const dragged = Number(await page.evaluate(`document.querySelector('#inspector-green-g1-range [role="slider"]').getAttribute('aria-valuenow')`));
  assert.ok(dragged > 90, `the strength near its top: ${dragged}`);
  await input.dispatchMouseEvent({ type: 'mouseReleased', ...track.to, button: 'left', buttons: 0, clickCount: 1 });
  // Stored by the release itself: the focus stays on the slider, so nothing else commits it.
  await waitFor('the dragged strength stored on release', () => cutoutClip('g1').chromaKey.range === dragged);
  assert.equal(await page.evaluate(`document.activeElement?.closest('#inspector-green-g1-range') !== null`), true);
  assert.ok(isBlack(await settledStagePixel(...inBox)), 'the box keyed away on the preview after the release');
  const strong = await exportProject();
  assert.equal(strong.error, undefined);
  assert.ok(isBlack(exportedPixel(strong.file, start + 0.5, ...inBox)), 'the box keyed away in the export');
  await pressShown('Reset Strength', '[data-inspector-section="green_screen"] button[aria-label="Reset Strength"]');
  await waitFor('the preset strength stored', () => cutoutClip('g1').chromaKey.range === 3);
  await waitFor('the box back on the preview', async () => near(await stagePixel(...inBox), shape, 30), 20_000, 200);
});

test('a cut-out on the track above a red clip shows its square and the red through the rest, in the preview and the export; View matte shows its square white on black; once its file is gone the export names the clip before it renders', async () => {
  await seek(1.5);
  await waitFor('the cut-out\'s square on the preview', async () => isWhite(await stagePixel(...inSquare)), 20_000, 300);
  const shown = { square: await settledStagePixel(...inSquare), outside: await settledStagePixel(...inBox), corner: await settledStagePixel(0.9, 0.9) };
  assert.ok(isWhite(shown.square) && isRed(shown.outside) && isRed(shown.corner), `the preview: ${JSON.stringify(shown)}`);
  // Its matte over the preview's video area: the square white, the rest black.
  await clickCard('k1');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  if (!(await page.evaluate(`document.querySelector('[data-inspector-section="ai_background_removal"] details')?.open === true`))) {
    await pressShown('the AI background removal section', '[data-inspector-section="ai_background_removal"] .inspectorSection__title', 'AI background removal');
  }
  await pressShown('View matte', '#inspector-background-k1-matte', 'View matte');
  const matte = await overlayPicture();
  const matteAt = { square: await pixelIn(matte, ...inSquare), outside: await pixelIn(matte, ...inBox) };
  assert.ok(isWhite(matteAt.square) && isBlack(matteAt.outside), `the cut-out's matte: ${JSON.stringify(matteAt)}`);
  await press(page, 'Done', '.chromaSampleOverlay button', 'Done');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  // Each against what it must be: the page engine's own colour conversion of the red is not the
  // export's business here.
  const exported = { square: exportedPixel(file, 1.5, ...inSquare), outside: exportedPixel(file, 1.5, ...inBox), corner: exportedPixel(file, 1.5, 0.9, 0.9) };
  assert.ok(isWhite(exported.square) && isRed(exported.outside) && isRed(exported.corner), `the export: ${JSON.stringify(exported)}`);

  const exportsDir = path.dirname(file);
  const before = readdirSync(exportsDir).sort();
  rmSync(cutoutFixture(path.join(desktop.root, 'footage')));
  const missing = await exportProject();
  assert.equal(missing.file, undefined);
  assert.equal(
    missing.error,
    'The background-removed copy of the clip from blue.mp4 at 0:01 on the timeline is missing. Select the clip and choose Original in its AI background removal, or remove its background again, then export again.',
  );
  assert.deepEqual(readdirSync(exportsDir).sort(), before);
});
