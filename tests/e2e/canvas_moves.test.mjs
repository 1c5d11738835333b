// Canvas editing under a zoom, in the real application: the project "Zoomed" has a red clip, a green
// clip at 30 % on the track above it and a Zoom In block on a higher track, which holds its 120 %
// framing once it ends. A hand-drawn circle added from the Elements view and a text added from the
// Text view land between them. Each is boxed where its pixels are drawn under the zoom, a press on a
// point of it drawn outside where it would stand unzoomed picks it, and the circle dragged follows
// the pointer. A spotlight under the zoom is outlined and dragged by its region where it is lit.
// Last, the zoom's framing window, moved against the frame's left edge, is resized from the part of
// its left handle that stands past the frame.
// The project "Zoomed group" holds a closed group of a green picture on track 1 and a blue title on
// track 3 with a Zoom In block on track 2 between them: the group is boxed and picked where both are
// drawn, the picture zoomed; dragged, the member it is gripped by follows the pointer, and the export
// draws both where the preview does; scaled from a corner, the opposite one stays on the picture.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { dragAcross, openProjectCard, press, seekTo, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { closeExportDialog, exportFromEditor } from './export_fixtures.mjs';
import { readPng } from './pixels.mjs';

let desktop;
let page;
let projectsDir;

const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isGreen = (p) => p.g > 130 && p.r < 90 && p.b < 110;
// The circle's #0066ff line, against the red and the green (its smoothed rim is left out).
const isRing = (p) => p.b > 200 && p.r < 90 && p.g > 60 && p.g < 150;
const isWhite = (p) => Math.min(p.r, p.g, p.b) > 215;
const isBlue = (p) => p.b > 180 && p.r < 80 && p.g < 80;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  for (const dir of [projectsDir, mediaDir]) mkdirSync(dir, { recursive: true });
  const make = (colour, file) => {
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=8`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', file]);
    return file;
  };
  const red = make('red', path.join(mediaDir, 'red.mp4'));
  const green = make('0x20b048', path.join(mediaDir, 'green.mp4'));
  const info = { duration: 8, hasAudio: false, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264' };
  const clip = (id, sourceId, extra = {}) => ({ id, sourceId, in: 0, out: 8, transcript: null, mask: null, trimmedGaps: [], ...extra });
  // A red storyline clip under `liftedClips`, on a 1280 x 720 canvas.
  const project = (id, name, liftedClips) =>
    writeProjectFile(projectsDir, {
      id,
      name,
      transcript: {
        kind: 'video',
        sources: [
          { id: 'red', sourcePath: red, proxyPath: red, info },
          { id: 'green', sourcePath: green, proxyPath: green, info },
        ],
        clips: [clip('c1', 'red')],
        liftedClips,
        output: { width: 1280, height: 720 },
      },
    });
  project('zoomed', 'Zoomed', [
    // Left of the middle at 30 %: 0.15..0.45 across and 0.35..0.65 down before the zoom.
    clip('v1', 'green', { connectStartSec: 0, videoTrack: 1, transform: { x: -20, y: 0, scale: 30, rotation: 0 } }),
    // In its automatic length (120 %: 1.581 s); its last framing holds after it.
    { ...clip('z1', 'effect', { out: 1.581 }), connectStartSec: 0, videoTrack: 6, effect: 'zoomIn' },
    // From 5 s, all dark but a square 0.6..0.8 across and 0.4..0.6 down before the zoom.
    { ...clip('s1', 'effect', { out: 3 }), connectStartSec: 5, videoTrack: 5, effect: 'spotlight', spotlight: { strength: 100, shape: 'rect', x: 70, y: 50, w: 20, h: 20, feather: 0, rounding: 0 } },
  ]);
  project('zoomed-group', 'Zoomed group', [
    // 0.15..0.45 across and 0.35..0.65 down before the zoom; 0.08..0.44 and 0.32..0.68 under it.
    clip('m1', 'green', { connectStartSec: 0, videoTrack: 1, linkGroupId: 'g1', transform: { x: -20, y: 0, scale: 30, rotation: 0 } }),
    { ...clip('z1', 'effect', { out: 1.581 }), connectStartSec: 0, videoTrack: 2, effect: 'zoomIn' },
    // Effects and texts stand above the pictures, so the member above the zoom is a title: blue
    // letters centred at 75 % across and half way down.
    clip('t1', 'text', { in: 3600, out: 3608, connectStartSec: 0, videoTrack: 3, audioEnabled: false, linkGroupId: 'g1', text: { content: 'Title', color: '#0000ff', fontSize: 120, x: 75, y: 50 } }),
  ]);
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await openProjectCard(page, 'Zoomed');
});

after(async () => {
  await desktop?.stop();
});

const stored = (id = 'zoomed') => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;

/** The preview stage's box in page pixels. */
const stageBox = () => page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);

/** The bounds, in fractions of the stage, of the stage's pixels that `match`, once two shots agree. */
async function drawnBounds(what, match) {
  let last = null;
  return waitFor(`${what} drawn and still`, async () => {
    const stage = await stageBox();
    const clip = { x: Math.round(stage.x), y: Math.round(stage.y), width: Math.round(stage.width), height: Math.round(stage.height), scale: 1 };
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip });
    const png = readPng(Buffer.from(shot.data, 'base64'));
    // The shot starts on a whole pixel and the stage may not: fractions are of the stage itself, so a
    // press at a point's fraction lands on the pixel it was read from.
    const fx = (x) => (clip.x + x - stage.x) / stage.width;
    const fy = (y) => (clip.y + y - stage.y) / stage.height;
    let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
    const points = [];
    for (let y = 0; y < png.height; y += 1) {
      for (let x = 0; x < png.width; x += 1) {
        if (!match(png.at((x + 0.5) / png.width, (y + 0.5) / png.height))) continue;
        [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x + 1), Math.max(y1, y + 1)];
        points.push({ x, y });
      }
    }
    if (points.length < 50) return null;
    const seen = { left: fx(x0), top: fy(y0), right: fx(x1), bottom: fy(y1), points: points.map((p) => ({ x: fx(p.x + 0.5), y: fy(p.y + 0.5) })) };
    const same = last !== null && ['left', 'top', 'right', 'bottom'].every((k) => Math.abs(seen[k] - last[k]) < 0.002);
    last = seen;
    return same && seen;
  }, 30_000, 200);
}

/** Presses the stage at fractions of it, as a user's pointer does. */
async function pressStage(fx, fy) {
  const stage = await stageBox();
  const at = { x: stage.x + stage.width * fx, y: stage.y + stage.height * fy };
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...at, buttons: 0 });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...at, button: 'left', buttons: 1, clickCount: 1 });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...at, button: 'left', buttons: 0, clickCount: 1 });
}

/** The canvas box of the clip `id` once the inspector shows that clip: its handles' bounds in fractions of the stage. */
async function boxOf(id) {
  const stage = await stageBox();
  return waitFor(`the box of ${id}`, () =>
    page.evaluate(`(() => {
      const handles = [...document.querySelectorAll('.lq-canvas-handle')].map((h) => h.getBoundingClientRect());
      if (handles.length === 0 || !document.getElementById('inspector-x-${id}')) return null;
      const xs = handles.map((r) => (r.left + r.width / 2 - ${stage.x}) / ${stage.width});
      const ys = handles.map((r) => (r.top + r.height / 2 - ${stage.y}) / ${stage.height});
      return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
    })()`),
  );
}

/** The item's box taken back through the 120 % zoom about the frame's centre: where it would stand unzoomed. */
function unzoomed(box) {
  const un = (v) => 0.5 + (v - 0.5) / 1.2;
  return { left: un(box.left), top: un(box.top), right: un(box.right), bottom: un(box.bottom) };
}

/** How far a point lies outside a box (negative inside). */
const outside = (box, p) => Math.max(box.left - p.x, p.x - box.right, box.top - p.y, p.y - box.bottom);

const sides = ['left', 'top', 'right', 'bottom'];
const fixed = (box) => JSON.stringify(Object.fromEntries(sides.map((k) => [k, Math.round(box[k] * 1000) / 1000])));

/**
 * Presses the drawn point of `drawn` farthest outside where the item would stand unzoomed, and
 * answers the box of the clip `id`, which that press must pick, and the point pressed.
 */
async function pickAtEdge(what, drawn, id) {
  const away = unzoomed(drawn);
  const edge = drawn.points.reduce((best, p) => (outside(away, p) > outside(away, best) ? p : best));
  await pressStage(edge.x, edge.y);
  const box = await boxOf(id);
  // The press lay where the item would not be without the zoom.
  assert.ok(outside(unzoomed(box), edge) > 0.005, `${what}: pressed at ${JSON.stringify(edge)}, inside ${fixed(unzoomed(box))}`);
  return { box, edge };
}

const assertBoxOn = (what, box, drawn, slack) => {
  for (const side of sides) assert.ok(Math.abs(box[side] - drawn[side]) < slack, `${what}: at ${fixed(box)}, drawn at ${fixed(drawn)}`);
};

test('under a held zoom a press on the drawn edge of a clip, a circle and a text picks each, boxed where it is drawn', async () => {
  await seekTo(page, 4);
  // The green clip zoomed 120 % about the frame's centre: 0.08..0.44 across, 0.32..0.68 down.
  const green = await drawnBounds('the green clip', isGreen);
  assertBoxOn('the green clip drawn under the zoom', green, { left: 0.08, top: 0.32, right: 0.44, bottom: 0.68 }, 0.01);

  await press(page, 'the Elements view', '.lq-activity-left .lq-activity-button', 'Elements');
  await press(page, 'the hand-drawn circle', '.elementsPanel__tile[data-element-graphic="emphasis-circle"]');
  const ring = await waitFor('the circle saved', () => stored().liftedClips.find((c) => c.sourceId !== 'green' && c.sourceId !== 'effect'), 30_000);
  const drawnRing = await drawnBounds('the circle', isRing);
  await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const title = await waitFor('the text saved', () => stored().liftedClips.find((c) => c.text !== undefined), 30_000);
  for (const [what, clip] of [['the circle', ring], ['the text', title]]) assert.ok(clip.videoTrack > 1 && clip.videoTrack < 5, `${what} between the green clip and the zoom, on track ${clip.videoTrack}`);
  // The red clip picked, its box and handles zoomed off the frame, so the letters alone are white.
  await pressStage(0.97, 0.03);
  await boxOf('c1');
  const letters = await drawnBounds('the text', isWhite);

  assertBoxOn('the green clip', (await pickAtEdge('the green clip', green, 'v1')).box, green, 0.01);
  const { box: ringBox } = await pickAtEdge('the circle', drawnRing, ring.id);
  assertBoxOn('the circle', ringBox, drawnRing, 0.01);
  // Dragged a tenth of the stage left by its line away from the handles, the circle follows the
  // pointer: 1/12 of the frame before the zoom.
  const stage = await stageBox();
  const handles = [0, 0.5, 1].flatMap((u) => [0, 0.5, 1].map((v) => ({ x: ringBox.left + u * (ringBox.right - ringBox.left), y: ringBox.top + v * (ringBox.bottom - ringBox.top) })));
  const clear = (p) => Math.min(...handles.map((h) => Math.hypot((p.x - h.x) * stage.width, (p.y - h.y) * stage.height)));
  const grip = drawnRing.points.reduce((best, p) => (clear(p) > clear(best) ? p : best));
  const at = { x: stage.x + stage.width * grip.x, y: stage.y + stage.height * grip.y };
  await dragAcross(page, at, { x: at.x - stage.width * 0.1, y: at.y }, 12);
  const moved = await waitFor('the dragged circle saved', () => {
    const x = stored().liftedClips.find((c) => c.id === ring.id).transform?.x;
    return x !== undefined && x !== 0 && x;
  });
  assert.ok(Math.abs(moved - -100 / 12) < 0.3, `the circle's shift ${moved} %`);
  const dragged = await drawnBounds('the dragged circle', isRing);
  assertBoxOn('the dragged circle', dragged, { ...drawnRing, left: drawnRing.left - 0.1, right: drawnRing.right - 0.1 }, 0.01);
  // The text's block holds its letters with a margin around them.
  const { box: textBox } = await pickAtEdge('the text', letters, title.id);
  for (const side of ['left', 'top']) assert.ok(textBox[side] <= letters[side] && letters[side] - textBox[side] < 0.05, `the text at ${fixed(textBox)}, its letters at ${fixed(letters)}`);
  for (const side of ['right', 'bottom']) assert.ok(textBox[side] >= letters[side] && textBox[side] - letters[side] < 0.05, `the text at ${fixed(textBox)}, its letters at ${fixed(letters)}`);
});

test('under a held zoom a spotlight\'s region is outlined where it is lit, and a drag on its lit part moves it with the pointer', async () => {
  await seekTo(page, 6);
  const lit = await drawnBounds('the lit square', isRed);
  // 0.6..0.8 x 0.4..0.6 zoomed 120 % about the frame's centre.
  assertBoxOn('the lit square drawn under the zoom', lit, { left: 0.62, top: 0.38, right: 0.86, bottom: 0.62 }, 0.01);
  await press(page, 'the spotlight\'s card', '.timelineClipCard[data-lane="video"][data-clip-id="s1"]');
  const stage = await stageBox();
  const outline = await waitFor('the region\'s outline', () =>
    page.evaluate(`(() => {
      const e = document.querySelector('.lq-canvas-region');
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return { left: (r.left - ${stage.x}) / ${stage.width}, top: (r.top - ${stage.y}) / ${stage.height}, right: (r.right - ${stage.x}) / ${stage.width}, bottom: (r.bottom - ${stage.y}) / ${stage.height} };
    })()`),
  );
  assertBoxOn('the region', outline, lit, 0.01);
  // From the lit part right of where the square would be unzoomed, a tenth of the stage left: 1/12 of the frame.
  const at = { x: stage.x + stage.width * 0.83, y: stage.y + stage.height * 0.45 };
  await dragAcross(page, at, { x: at.x - stage.width * 0.1, y: at.y }, 12);
  const x = await waitFor('the moved region saved', () => {
    const v = stored().liftedClips.find((c) => c.id === 's1').spotlight.x;
    return v !== 70 && v;
  });
  assert.ok(Math.abs(x - (70 - 100 / 12)) < 0.3, `the region's centre at ${x} %`);
});

test('the zoom\'s framing window moved against the frame\'s left edge resizes from the outer half of its left handle, which the frame does not cut', async () => {
  await press(page, 'the zoom\'s card', '.timelineClipCard[data-lane="video"][data-clip-id="z1"]');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  const geometry = () => page.evaluate(`(() => {
    const at = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const frame = document.querySelector('.zoomFraming__frame');
    const win = document.querySelector('.zoomFraming__window');
    const handle = document.querySelector('.zoomFraming__handle[data-handle="left"]');
    frame?.scrollIntoView({ block: 'center' });
    return frame && win && handle ? { frame: at(frame), win: at(win), handle: at(handle) } : undefined;
  })()`);
  const { frame, win } = await waitFor('the framing control', geometry);
  // The 120 % window dragged by its middle well past the frame's left: it stops on the edge.
  const grip = { x: win.x + win.width / 2, y: win.y + win.height / 2 };
  await dragAcross(page, grip, { x: grip.x - frame.width / 2, y: grip.y }, 12);
  const moved = await waitFor('the window against the left edge in the project file', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return zoom && Math.abs(zoom.x - 5000 / 120) < 0.2 && zoom;
  });
  assert.equal(moved.amount, 120);
  const { frame: shown, handle } = await geometry();
  // The left handle's outer quarter, left of the frame's own edge.
  const from = { x: handle.x + handle.width / 4, y: handle.y + handle.height / 2 };
  assert.ok(from.x < shown.x, `the press at ${from.x}, the frame's left at ${shown.x}`);
  const hit = await page.evaluate(`document.elementFromPoint(${from.x}, ${from.y})?.dataset.handle ?? null`);
  assert.equal(hit, 'left', 'the handle is under the pointer where it is drawn past the frame');
  await dragAcross(page, from, { x: from.x + shown.width / 10, y: from.y }, 10);
  const resized = await waitFor('the resized window in the project file', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return zoom.amount > 120 && zoom;
  });
  // The left edge pulled a tenth of the frame in, the right one (at 83.3 %) held: a window 73.3 % wide.
  assert.ok(Math.abs(resized.amount - 10000 / (10000 / 120 - 10)) < 1.5, JSON.stringify(resized));
  assert.ok(Math.abs(resized.x + 5000 / resized.amount - 10000 / 120) < 0.5, JSON.stringify(resized));
});

/** The canvas box in fractions of the stage once it boxes `id`. */
async function canvasBoxOf(id) {
  const stage = await stageBox();
  return waitFor(`the canvas box of ${id}`, () =>
    page.evaluate(`(() => {
      const box = document.querySelector('.lq-canvas-box');
      if (box?.dataset.canvasItem !== ${JSON.stringify(id)}) return null;
      const r = box.getBoundingClientRect();
      return { left: (r.left - ${stage.x}) / ${stage.width}, top: (r.top - ${stage.y}) / ${stage.height}, right: (r.right - ${stage.x}) / ${stage.width}, bottom: (r.bottom - ${stage.y}) / ${stage.height} };
    })()`),
  );
}

/** The bounds, in fractions of the frame, of the pixels that `match` in the export's frame at `seconds`. */
function exportedBounds(file, seconds, match) {
  const png = readPng(execFileSync('ffmpeg', ['-v', 'error', '-ss', String(seconds), '-i', file, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-'], { maxBuffer: 64 << 20 }));
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let y = 0; y < png.height; y += 1) {
    for (let x = 0; x < png.width; x += 1) {
      if (!match(png.at((x + 0.5) / png.width, (y + 0.5) / png.height))) continue;
      [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x + 1), Math.max(y1, y + 1)];
    }
  }
  return { left: x0 / png.width, top: y0 / png.height, right: x1 / png.width, bottom: y1 / png.height };
}

/** A group box around the green picture as drawn and the title's letters, which its block holds with a margin. */
function assertGroupBox(what, box, green, letters) {
  assertBoxOn(what, { ...box, right: green.right }, green, 0.01);
  assert.ok(box.right >= letters.right && box.right - letters.right < 0.05, `${what}: at ${fixed(box)}, the title's letters at ${fixed(letters)}`);
}

test('a closed group with a zoom between its members is boxed and picked where both are drawn, dragged by either member that member follows the pointer, the export draws them so, and scaled from a corner the opposite one stays', async () => {
  await page.evaluate('location.reload(), true');
  await waitFor('the projects again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
  await openProjectCard(page, 'Zoomed group');
  await seekTo(page, 4);
  const green = await drawnBounds('the zoomed green member', isGreen);
  const title = await drawnBounds('the title', isBlue);
  assertBoxOn('the green member drawn under the zoom', green, { left: 0.08, top: 0.32, right: 0.44, bottom: 0.68 }, 0.01);
  // Not zoomed: centred where it is placed.
  for (const [axis, a, b, at] of [['across', 'left', 'right', 0.75], ['down', 'top', 'bottom', 0.5]]) assert.ok(Math.abs((title[a] + title[b]) / 2 - at) < 0.01, `the title's middle ${axis} at ${fixed(title)}`);

  // A press on the green member's left edge, left of where it would stand unzoomed, picks the group,
  // boxed around both members as they are drawn.
  await pressStage(green.left + 0.015, 0.5);
  assertGroupBox('the group', await canvasBoxOf('g1'), green, title);

  // Dragged a twentieth of the stage left by its title: the group's look moves 5 % of the frame, which
  // the zoom below the title draws 6 % on the picture.
  const stage = await stageBox();
  const at = { x: stage.x + stage.width * 0.75, y: stage.y + stage.height * 0.5 };
  await dragAcross(page, at, { x: at.x - stage.width * 0.05, y: at.y }, 12);
  const looks = await waitFor('the group look saved', () => {
    const members = stored('zoomed-group').liftedClips.filter((c) => c.linkGroupId === 'g1');
    return members.every((c) => c.groupLook?.transform?.x) && members.map((c) => c.groupLook.transform);
  });
  for (const look of looks) assert.ok(Math.abs(look.x + 5) < 0.3 && look.y === 0, JSON.stringify(looks));
  const movedGreen = { ...green, left: green.left - 0.06, right: green.right - 0.06 };
  const movedTitle = { ...title, left: title.left - 0.05, right: title.right - 0.05 };
  // Measured with the red clip picked, whose box and handles the zoom puts off the frame.
  await pressStage(0.97, 0.03);
  await canvasBoxOf('c1');
  const shownGreen = await drawnBounds('the moved green member', isGreen);
  const shownTitle = await drawnBounds('the moved title', isBlue);
  assertBoxOn('the moved green member', shownGreen, movedGreen, 0.01);
  assertBoxOn('the moved title', shownTitle, movedTitle, 0.01);
  await pressStage(shownGreen.left + 0.015, 0.5);
  assertGroupBox('the moved group', await canvasBoxOf('g1'), shownGreen, shownTitle);

  // Dragged by the zoomed picture 3 % of the stage right, the picture follows the pointer: the look
  // moves 2.5 % of the frame, and the title with it.
  const grip = { x: stage.x + stage.width * (shownGreen.left + shownGreen.right) / 2, y: stage.y + stage.height * 0.5 };
  await dragAcross(page, grip, { x: grip.x + stage.width * 0.03, y: grip.y }, 12);
  const regripped = await waitFor('the second move saved', () => {
    const members = stored('zoomed-group').liftedClips.filter((c) => c.linkGroupId === 'g1');
    return members.every((c) => c.groupLook?.transform?.x > -4) && members.map((c) => c.groupLook.transform);
  });
  for (const look of regripped) assert.ok(Math.abs(look.x + 2.5) < 0.3 && look.y === 0, JSON.stringify(regripped));
  const lastGreen = { ...movedGreen, left: movedGreen.left + 0.03, right: movedGreen.right + 0.03 };
  const lastTitle = { ...movedTitle, left: movedTitle.left + 0.025, right: movedTitle.right + 0.025 };
  await pressStage(0.97, 0.03);
  await canvasBoxOf('c1');
  assertBoxOn('the picture dragged by itself', await drawnBounds('the picture dragged by itself', isGreen), lastGreen, 0.01);
  assertBoxOn('the title dragged along', await drawnBounds('the title dragged along', isBlue), lastTitle, 0.01);

  // The export draws each member where the preview does.
  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 120_000 });
  assertBoxOn('the exported green member', exportedBounds(file, 4, isGreen), lastGreen, 0.01);
  assertBoxOn('the exported title', exportedBounds(file, 4, isBlue), lastTitle, 0.01);
  await closeExportDialog(page);

  // Scaled up from its top-right corner, the group keeps its bottom-left one, which the zoomed
  // picture makes, in place.
  await pressStage((lastGreen.left + lastGreen.right) / 2, 0.5);
  const box = await canvasBoxOf('g1');
  const corner = { x: stage.x + stage.width * box.right, y: stage.y + stage.height * box.top };
  await dragAcross(page, corner, { x: corner.x + stage.width * 0.1, y: corner.y - stage.height * 0.1 }, 12);
  await waitFor('the scaled group saved', () => stored('zoomed-group').liftedClips.every((c) => c.linkGroupId !== 'g1' || c.groupLook?.transform?.scale > 105), 30_000);
  await pressStage(0.97, 0.03);
  await canvasBoxOf('c1');
  const scaled = await drawnBounds('the scaled picture', isGreen);
  assert.ok(scaled.right - scaled.left > lastGreen.right - lastGreen.left + 0.01, `the picture at ${fixed(scaled)}`);
  for (const side of ['left', 'bottom']) assert.ok(Math.abs(scaled[side] - lastGreen[side]) < 0.006, `the scaled picture at ${fixed(scaled)}, before at ${fixed(lastGreen)}, the group's look ${JSON.stringify(stored('zoomed-group').liftedClips[0].groupLook)}`);
});
