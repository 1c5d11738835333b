// The preview draws what the export makes, each case in a project of its own over red and blue clips
// made by ffmpeg. A clip's fade, colour grade and crop and a dissolve into the next clip show on the
// picture at a seek and while playing, and the clips' levels go through the page's audio graph; a
// frame saved of the cropped clip is cropped as the screen shows it, and a spotlight clip darkens what
// lies below it. A push slides the outgoing picture out and the incoming one in, as the export moves
// them, on the screen and in a saved frame. A whip moves and mixes its pair, and a light leak lights
// it (on the screen and in a saved frame). Effect clips act on what lies below them: a colour grade
// changes a grey picture to the colour the grade's matrix gives, a blur softens a sharp edge inside
// its region only (on the screen and in a saved frame), a green picture keyed over a red one leaves
// the red (or, where the page has no WebGL, hides the green and says the key preview is unavailable),
// and a portrait clip with a blurred background fills the bars with its own blurred picture, and a
// mosaic turns a ramp into steps of one cell. The selected blur clip's region is moved on the canvas
// and resized from a corner. A group that holds a storyline clip fades through black over its tracks
// (not over a track above them) and plays at its volume, on the screen and in a saved frame. A text
// grouped with a picture is moved and faded by the group's look, and the canvas boxes and hits it
// where the group moved it. A light leak between two clips of the track above lights its spot, and a
// dissolve between two half-transparent ones mixes them by the export's weights, on the screen and in
// a saved frame. A clip's own wipe entrance and dissolve exit show on the picture, and so do the wipe
// entrance of a moved and scaled clip on the track above, on the screen and in a saved frame, and a
// wipe between two clips of that track. An edit whose only clip lies on the track above saves its
// frame too.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { dragAcross, openProjectCard, startDesktop, uncoveredPoint, waitFor } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { isBlack, isBlue, isGreen, isRed, launchPreview, previewDriver, previewFolders, within, writePreviewProjects } from './preview_fixtures.mjs';

let desktop;
let page;
let framesDir;
let projectsDir;
let press, stagePixel, seekTo, state, backToProjects, readProject, mouseAt, rectIn;

before(async () => {
  desktop = await startDesktop();
  ({ framesDir, projectsDir } = previewFolders(desktop));
  writePreviewProjects(desktop);
  ({ page } = await launchPreview(desktop));
  ({ press, stagePixel, seekTo, state, backToProjects, readProject, mouseAt, rectIn } = previewDriver(desktop, page));
});

after(async () => {
  await desktop?.stop();
});

/** `read` over every live object of the page whose prototype `prototype` names, from the page's heap. */
async function heapValues(prototype, read) {
  const { result: proto } = await page.client.Runtime.evaluate({ expression: prototype });
  const { objects } = await page.client.Runtime.queryObjects({ prototypeObjectId: proto.objectId });
  const { result } = await page.client.Runtime.callFunctionOn({
    objectId: objects.objectId,
    functionDeclaration: `function () { return this.map(${read}); }`,
    returnByValue: true,
  });
  return result.value;
}

/** The levels of every gain stage of the page's audio graph. */
const gainLevels = () => heapValues('GainNode.prototype', '(node) => Math.round(node.gain.value * 1000) / 1000');

/** Seeks the paused preview to t and waits for the picture `ok` accepts there. */
async function pixelAt(t, what, ok) {
  await seekTo(t);
  let last;
  try {
    return await waitFor(what, async () => {
      const s = await state();
      last = { ...s, pixel: await stagePixel() };
      return s.time === t && ok(last.pixel) && last;
    }, 15_000);
  } catch (error) {
    throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
  }
}

const grey = (p) => Math.abs(p.r - p.g) < 20 && Math.abs(p.r - p.b) < 20;

test('shows the clip\'s fade, grade, crop and dissolve as the export makes them, at a seek and while playing', async () => {
  await backToProjects();
  await openProjectCard(page, 'Looks');
  await waitFor('the preview with the looks edit', async () => (await state()).max === 8, 30_000);
  // Saturation -100 and brightness +100 make the red picture a grey of twice its luma (about 108);
  // half-way through the fade-in it is half that.
  const graded = await pixelAt(2, 'the graded red clip at 2 s', (p) => grey(p) && within(p.r, 80, 140));
  // Its 150 % is the clip gain of the audio graph; past the fade the post gain is 1.
  assert.ok((await gainLevels()).includes(1.5), JSON.stringify(await gainLevels()));
  assert.ok(!(await gainLevels()).includes(0.25), JSON.stringify(await gainLevels()));
  const fading = await pixelAt(0.5, 'the fade at 0.5 s', (p) => grey(p) && p.r < graded.pixel.r * 0.7);
  assert.ok(within(fading.pixel.r / graded.pixel.r, 0.3, 0.7), JSON.stringify([fading, graded]));
  // Half-way through its sound fade (eased in: a quarter) the post gain brings it to a quarter.
  const levels = await gainLevels();
  assert.ok(levels.includes(1.5) && levels.includes(0.25), JSON.stringify(levels));
  // The dissolve: a quarter of the blue before the cut, three quarters after it.
  const early = await pixelAt(3.5, 'a quarter into the dissolve', (p) => within(p.r, 55, 110) && within(p.b, 115, 180));
  assert.equal(early.source, 'red.mp4');
  const late = await pixelAt(4.5, 'three quarters into the dissolve', (p) => within(p.r, 8, 50) && within(p.b, 180, 245));
  assert.equal(late.source, 'blue.mp4');
  // The blue clip keeps the middle half of its width: black beside it, as the export pads it.
  await pixelAt(6, 'the cropped blue clip', isBlue);
  assert.ok(isBlack(await stagePixel(0.1, 0.5)), 'beside the cropped picture');
  // The spotlight blacks out the top of the cropped picture and leaves its middle clear.
  await waitFor('the spotlight over the blue clip', async () => isBlack(await stagePixel(0.5, 0.1)), 10_000);
  // A frame saved here is the cropped picture the screen shows, black beside it.
  const saved = path.join(framesDir, 'Looks-frame-00m06-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  await waitFor('the saved frame of the cropped clip', () => existsSync(saved) && readProject('looks').transcript.sources.some((source) => source.sourcePath === saved), 30_000);
  const frame = readPng(readFileSync(saved));
  assert.ok(isBlue(frame.at(0.5, 0.5)), JSON.stringify(frame.at(0.5, 0.5)));
  assert.ok(isBlack(frame.at(0.1, 0.5)) && isBlack(frame.at(0.9, 0.5)), JSON.stringify([frame.at(0.1, 0.5), frame.at(0.9, 0.5)]));
  assert.ok(isBlack(frame.at(0.5, 0.1)), JSON.stringify(frame.at(0.5, 0.1)));
  // The level is the graph's: the element itself stays at full volume.
  assert.equal(early.volume, 1);

  await pixelAt(2.8, 'the grey clip before the dissolve', (p) => grey(p) && within(p.r, 80, 140));
  await press('Play', '.lq-transport-play', 'Play');
  const readings = [];
  await waitFor('the playhead past the dissolve', async () => {
    const s = await state();
    readings.push({ time: s.time, pixel: await stagePixel() });
    return s.time > 5.2;
  }, 15_000, 10);
  // The page's sound runs: its audio context is not held suspended.
  assert.deepEqual(await heapValues('AudioContext.prototype', '(context) => context.state'), ['running']);
  const mixed = readings.filter((r) => r.time > 3.3 && r.time < 4.6 && r.pixel.r > 15 && r.pixel.b > r.pixel.r + 30 && r.pixel.b < 245);
  assert.ok(mixed.length > 0, JSON.stringify(readings));
});

test('slides a push from the red clip into the blue one as the export does, at a seek', async () => {
  await backToProjects();
  await openProjectCard(page, 'Push');
  await waitFor('the preview with the push edit', async () => (await state()).max === 8, 30_000);
  // The red picture leaves to the left by the push's progress and the blue one follows it in.
  const sides = async (t, what, left, right) => {
    await seekTo(t);
    let last;
    await waitFor(what, async () => {
      last = { time: (await state()).time, left: await stagePixel(left.at, 0.5), right: await stagePixel(right.at, 0.5) };
      return last.time === t && left.ok(last.left) && right.ok(last.right);
    }, 15_000).catch((error) => {
      throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
    });
  };
  await sides(2, 'the red clip alone before the push', { at: 0.1, ok: isRed }, { at: 0.9, ok: isRed });
  await sides(3.5, 'a quarter into the push: red over three quarters, blue in the last', { at: 0.6, ok: isRed }, { at: 0.9, ok: isBlue });
  // A frame saved here is the screen's: both pictures where the push has moved them.
  const saved = path.join(framesDir, 'Push-frame-00m03-50s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the push', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  assert.ok(isRed(frame.at(0.6, 0.5)) && isBlue(frame.at(0.9, 0.5)), JSON.stringify([frame.at(0.6, 0.5), frame.at(0.9, 0.5)]));
  await sides(4.5, 'three quarters into the push: red in the first quarter, blue after it', { at: 0.1, ok: isRed }, { at: 0.4, ok: isBlue });
  await sides(6, 'the blue clip alone after the push', { at: 0.1, ok: isBlue }, { at: 0.9, ok: isBlue });
});

test('whips from the red clip into the blue one by the export’s motion (all red a quarter in, mixed half way, all blue three quarters in) and lights a light leak’s spot', async () => {
  await backToProjects();
  await openProjectCard(page, 'Whip');
  await waitFor('the preview with the whip edit', async () => (await state()).max === 12, 30_000);
  // A dissolve would already show a quarter of the blue here, and a quarter of the red still at 4.5 s.
  await pixelAt(3.5, 'only the red clip, grown, a quarter in', (p) => p.r > 200 && p.b < 20);
  await pixelAt(4, 'the two mixed half way', (p) => within(p.r, 90, 165) && within(p.b, 90, 165));
  await pixelAt(4.5, 'only the blue clip three quarters in', (p) => p.b > 200 && p.r < 20);
  // Half way into the light leak back to red its orange spot, screened over the mixed pair, lights the middle.
  await seekTo(8);
  let lit;
  await waitFor('the light leak’s spot', async () => {
    lit = { time: (await state()).time, spot: await stagePixel(0.5, 0.35) };
    return lit.time === 8 && lit.spot.r > 200 && within(lit.spot.g, 60, 200) && lit.spot.b > 90;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(lit)}`);
  });
  // A frame saved here is lit where the screen is.
  const saved = path.join(framesDir, 'Whip-frame-00m08-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the light leak', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  const spot = frame.at(0.5, 0.35);
  assert.ok(['r', 'g', 'b'].every((c) => Math.abs(spot[c] - lit.spot[c]) <= 25), JSON.stringify({ spot, screen: lit.spot }));
});

test('draws colour-grade, blur, keyed and blurred-background clips as the export makes them', async () => {
  await backToProjects();
  await openProjectCard(page, 'Effects');
  await waitFor('the preview with the effects edit', async () => (await state()).max === 12, 30_000);
  // Brightness +50 and temperature +50 on a grey of 128: every channel times 2^0.5, red raised and
  // blue lowered by the warm shift (the colour model's matrix gives about 197, 178, 162).
  const graded = await pixelAt(1, 'the graded grey clip', (p) => within(p.r, 183, 211) && within(p.g, 164, 192) && within(p.b, 148, 176));
  assert.ok(graded.pixel.r > graded.pixel.g && graded.pixel.g > graded.pixel.b, JSON.stringify(graded));
  const gradedFile = path.join(framesDir, 'Effects-frame-00m01-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const gradedFrame = await waitFor('the saved frame of the graded clip', () => existsSync(gradedFile) && readPng(readFileSync(gradedFile)), 30_000);
  const savedGrade = gradedFrame.at(0.5, 0.5);
  assert.ok(['r', 'g', 'b'].every((c) => Math.abs(savedGrade[c] - graded.pixel[c]) <= 8), JSON.stringify([savedGrade, graded.pixel]));

  // The edge is soft inside the region (both sides grey) and sharp above it.
  const soft = (p) => within(p.r, 40, 215) && grey(p);
  await pixelAt(3, 'the edge clip', () => true);
  await waitFor('the edge blurred in the region', async () => soft(await stagePixel(0.495, 0.5)) && soft(await stagePixel(0.505, 0.5)), 15_000);
  const [left, right] = [await stagePixel(0.495, 0.1), await stagePixel(0.505, 0.1)];
  assert.ok(left.r > 230 && right.r < 25, JSON.stringify([left, right]));
  const blurred = path.join(framesDir, 'Effects-frame-00m03-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the blurred edge', () => existsSync(blurred) && readPng(readFileSync(blurred)), 30_000);
  assert.ok(soft(frame.at(0.495, 0.5)) && soft(frame.at(0.505, 0.5)), JSON.stringify([frame.at(0.495, 0.5), frame.at(0.505, 0.5)]));
  assert.ok(frame.at(0.45, 0.1).r > 230 && frame.at(0.55, 0.1).r < 25, JSON.stringify([frame.at(0.45, 0.1), frame.at(0.55, 0.1)]));

  // The keyed green picture over the red clip leaves the red.
  const webgl = await page.evaluate(`!!document.createElement('canvas').getContext('webgl')`);
  // Read above the middle, where a status text would lie.
  await pixelAt(5, 'the keyed clips', () => true);
  await waitFor('the red clip under the keyed green one', async () => isRed(await stagePixel(0.5, 0.25)), 15_000);
  const status = () =>
    page.evaluate(`[...document.querySelectorAll('.chromaKeyPreviewUnavailable')].filter((e) => e.getClientRects().length > 0).map((e) => e.textContent)`);
  if (webgl) assert.deepEqual(await status(), []);
  else assert.deepEqual(await waitFor('the key status of the track layer', async () => ((await status()).length > 0 ? status() : null), 10_000), ['Chroma key preview unavailable']);

  // The portrait clip's bars are its own picture blurred, on the screen and in a saved frame.
  const yellowish = (p) => p.r > 100 && p.g > 100 && p.b < 90;
  await pixelAt(7, 'the portrait clip', (p) => p.r > 200 && p.g > 200 && p.b < 60);
  await waitFor('the blurred background beside it', async () => yellowish(await stagePixel(0.1, 0.5)), 15_000);
  const backdrop = path.join(framesDir, 'Effects-frame-00m07-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const saved = await waitFor('the saved frame with the blurred background', () => existsSync(backdrop) && readPng(readFileSync(backdrop)), 30_000);
  assert.ok(yellowish(saved.at(0.1, 0.5)) && yellowish(saved.at(0.9, 0.5)), JSON.stringify([saved.at(0.1, 0.5), saved.at(0.9, 0.5)]));

  // A keyed storyline clip: keyed to nothing with WebGL, hidden with the status text without it; never green.
  await pixelAt(9, 'the keyed storyline clip', () => true);
  if (!webgl) assert.deepEqual(await waitFor('the key status of the storyline', async () => ((await status()).length > 0 ? status() : null), 10_000), ['Chroma key preview unavailable']);
  await waitFor('the keyed storyline clip without its green', async () => isBlack(await stagePixel(0.5, 0.25)), 10_000);

  // The mosaic turns the ramp into steps of one cell (0.04 of the shorter side at strength 50), each
  // the colour of its cell's centre; a saved frame, drawn at the project's frame size, holds the
  // screen's steps grown to that size: flat across the middle of each cell.
  await pixelAt(11, 'the ramp under the mosaic', () => true);
  const screen = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { width: r.width, cell: Math.max(2, Math.round(Math.min(r.width, r.height) * 0.04)) };
  })()`);
  const mosaicFile = path.join(framesDir, 'Effects-frame-00m11-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const png = await waitFor('the saved frame of the mosaic', () => existsSync(mosaicFile) && readPng(readFileSync(mosaicFile)), 30_000);
  const cell = (screen.cell * png.width) / screen.width;
  const row = Array.from({ length: png.width }, (_, x) => png.at((x + 0.5) / png.width, 0.5).r);
  const cells = Array.from({ length: Math.floor(png.width / cell) }, (_, k) => row.slice(Math.ceil(k * cell + cell * 0.3), Math.floor(k * cell + cell * 0.7)));
  const inner = cells.slice(1, -1);
  assert.ok(inner.length > 4 && inner.every((values) => Math.max(...values) - Math.min(...values) <= 1), JSON.stringify({ cell, inner }));
  // The steps climb with the ramp (which the encoder clips at both ends).
  const steps = inner.map((values) => values[0]);
  assert.ok(steps.every((v, k) => k === 0 || v >= steps[k - 1]) && new Set(steps).size > inner.length / 2, JSON.stringify(steps));
});

test('moves the selected blur clip’s region on the canvas and resizes it from a corner, storing each in the clip', async () => {
  // At 3 s the blur clip's rectangle covers 30 % to 70 % across and 25 % to 75 % down.
  await pixelAt(3, 'the edge clip', () => true);
  const blurOf = () => readProject('effects').transcript.liftedClips.find((c) => c.id === 'x2').blur;
  // A click on the blur clip's card where the playhead does not cover it selects it.
  const card = await uncoveredPoint(page, '.timelineClipCard[data-lane="video"][data-clip-id="x2"]');
  await dragAcross(page, card, card, 1);
  await waitFor('the region of the selected blur clip', () => page.evaluate(`document.querySelector('.lq-canvas-region')?.dataset.regionShape === 'rect'`));
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });

  await dragAcross(page, at(0.5, 0.5), at(0.6, 0.5));
  await waitFor('the moved region in the project file', () => Math.abs(blurOf().x - 60) < 0.3 && blurOf().y === 50, 30_000);
  assert.deepEqual([blurOf().w, blurOf().h], [40, 50]);

  // The top-left corner (now at 40 %, 25 %) dragged in by 10 % each way: the bottom-right corner stays.
  const corner = await rectIn('.lq-canvas-handle[data-region-handle="0"]');
  assert.ok(Math.abs(corner.x - at(0.4, 0.25).x) < 3 && Math.abs(corner.y - at(0.4, 0.25).y) < 3, JSON.stringify({ corner, stage }));
  await dragAcross(page, corner, at(0.5, 0.35));
  await waitFor('the resized region in the project file', () => Math.abs(blurOf().w - 30) < 0.4 && Math.abs(blurOf().h - 40) < 0.4, 30_000);
  const { x, y, w, h } = blurOf();
  assert.ok(Math.abs(x + w / 2 - 80) < 0.2 && Math.abs(y + h / 2 - 75) < 0.2, JSON.stringify(blurOf()));
});

test('fades a group that holds a storyline clip through black over its tracks, and plays it at its level, as the export makes it', async () => {
  await backToProjects();
  await openProjectCard(page, 'Dips');
  await waitFor('the preview with the grouped edit', async () => (await state()).max === 4, 30_000);
  const half = (v) => within(v, 100, 155);
  // At half opacity the storyline clip and the grouped picture above it show at half their colour
  // (the export's black dip over the group's tracks); the picture on the track above the group does not.
  await pixelAt(2, 'the group at half opacity', (p) => half(p.r) && p.g < 30 && p.b < 30);
  const screen = { red: await stagePixel(0.5, 0.5), member: await stagePixel(0.2, 0.2), above: await stagePixel(0.8, 0.8) };
  assert.ok(half(screen.member.b) && screen.member.r < 30 && screen.member.g < 30, JSON.stringify(screen));
  assert.ok(isBlue(screen.above), JSON.stringify(screen));
  // Past the group's sound fade the storyline clip's post gain is the group's 40 %.
  assert.ok((await gainLevels()).includes(0.4), JSON.stringify(await gainLevels()));
  // A frame saved here is the screen's picture.
  const saved = path.join(framesDir, 'Dips-frame-00m02-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the faded group', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  for (const [name, fx, fy] of [['red', 0.5, 0.5], ['member', 0.2, 0.2], ['above', 0.8, 0.8]]) {
    const pixel = frame.at(fx, fy);
    assert.ok(['r', 'g', 'b'].every((c) => Math.abs(pixel[c] - screen[name][c]) <= 10), JSON.stringify({ name, pixel, screen: screen[name] }));
  }
  // Half-way into the fade-in the picture is at a quarter (the linear fade times the half opacity)
  // and the sound at 40 % of the quarter its eased fade gives.
  await pixelAt(0.5, 'the group half-way into its fade', (p) => within(p.r, 40, 90) && p.g < 30 && p.b < 30);
  assert.ok((await gainLevels()).includes(0.1), JSON.stringify(await gainLevels()));
});

test('moves and fades a text with its group’s look, as the export draws it', async () => {
  await backToProjects();
  await openProjectCard(page, 'Moved title');
  await waitFor('the preview with the grouped title', async () => (await state()).max === 4, 30_000);
  await waitFor('the title drawn', () => page.evaluate(`!!document.querySelector('[data-text-clip="t1"] canvas[data-drawn]')`), 30_000);
  // The title's box, a quarter of the frame further right than its own place, shows its green at
  // half over the red clip; where the title stands by itself only the red clip shows.
  const half = (v) => within(v, 90, 165);
  const moved = (p) => half(p.r) && half(p.g) && p.b < 60;
  await pixelAt(1, 'the title moved into the middle at half opacity', moved);
  const screen = { moved: await stagePixel(0.5, 0.5), own: await stagePixel(0.25, 0.5) };
  assert.ok(isRed(screen.own), JSON.stringify(screen));
  // A frame saved here is the screen's picture.
  const saved = path.join(framesDir, 'Moved title-frame-00m01-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the moved title', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  for (const [name, fx, fy] of [['moved', 0.5, 0.5], ['own', 0.25, 0.5]]) {
    const pixel = frame.at(fx, fy);
    assert.ok(['r', 'g', 'b'].every((c) => Math.abs(pixel[c] - screen[name][c]) <= 10), JSON.stringify({ name, pixel, screen: screen[name] }));
  }

  // On the canvas the title is where the group moved it: a press there takes the closed group, whose
  // box spans the moved title and the moved picture; with the group open the title alone is boxed there.
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });
  const boxed = () =>
    page.evaluate(`(() => {
      const box = document.querySelector('.lq-canvas-box');
      if (!box) return null;
      const r = box.getBoundingClientRect();
      return { item: box.dataset.canvasItem, kind: box.dataset.canvasKind, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    })()`);
  const holds = (box, { x, y }) => box.left <= x && x <= box.right && box.top <= y && y <= box.bottom;
  await dragAcross(page, at(0.5, 0.5), at(0.5, 0.5), 1);
  const group = await waitFor('the group boxed from its moved title', async () => {
    const box = await boxed();
    return box?.item === 'gt' ? box : null;
  });
  assert.equal(group.kind, 'group');
  assert.ok(holds(group, at(0.5, 0.5)) && holds(group, at(0.4, 0.15)) && !holds(group, at(0.2, 0.5)), JSON.stringify({ group, stage }));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouseAt(type, at(0.5, 0.5), { button: 'right', buttons: type === 'mousePressed' ? 2 : 0 });
  await press('the canvas menu entry', '.docWordMenu [role="menuitem"]', 'Edit clips in group');
  await dragAcross(page, at(0.5, 0.5), at(0.5, 0.5), 1);
  const title = await waitFor('the moved title boxed on its own', async () => {
    const box = await boxed();
    return box?.item === 't1' ? box : null;
  });
  assert.equal(title.kind, 'text');
  assert.ok(Math.abs((title.left + title.right) / 2 - at(0.5, 0.5).x) < 3, JSON.stringify({ title, stage }));
});

test('lights a light leak between two track clips and mixes a dissolve between two half-transparent ones by the export’s weights, on the screen and in a saved frame', async () => {
  await backToProjects();
  try {
    await openProjectCard(page, 'Track blends');
    await waitFor('the preview with the track blends', async () => (await state()).max === 16, 30_000);
    /** Seeks to t and waits until the pixel at (x, y) passes `ok`; that reading. */
    const readAt = async (t, x, y, what, ok) => {
      await seekTo(t);
      let last;
      return waitFor(what, async () => {
        last = { time: (await state()).time, pixel: await stagePixel(x, y) };
        return last.time === t && ok(last.pixel) && last.pixel;
      }, 15_000).catch((error) => {
        throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
      });
    };
    const near = (p, want, tolerance) => ['r', 'g', 'b'].every((c) => Math.abs(p[c] - want[c]) <= tolerance);
    const savedAt = async (name, what) => {
      const saved = path.join(framesDir, name);
      await press('Export frame', '.lq-transport-frame', 'Export frame');
      return waitFor(what, () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
    };
    // Half way into the leak its orange spot, screened over the evenly mixed red and blue, lights the
    // middle; without it the pair is a dim purple there.
    const lit = await readAt(4, 0.5, 0.35, 'the track light leak’s spot', (p) => p.r > 200 && within(p.g, 60, 200) && p.b > 90);
    const litFrame = await savedAt('Track blends-frame-00m04-00s.png', 'the saved frame inside the track light leak');
    assert.ok(near(litFrame.at(0.5, 0.35), lit, 25), JSON.stringify({ saved: litFrame.at(0.5, 0.35), screen: lit }));
    // Half way into the dissolve the export mixes the two half-transparent pictures into one picture
    // of half alpha whose colour is half red and half blue, laid over the green: (64, 128, 64). Laying
    // the held red at its weight over the live blue whole would give (64, 96, 96).
    const want = { r: 64, g: 128, b: 64 };
    const mixed = await readAt(12, 0.5, 0.5, 'the two half-transparent pictures mixed by the dissolve’s weights', (p) => near(p, want, 14));
    const mixedFrame = await savedAt('Track blends-frame-00m12-00s.png', 'the saved frame inside the track dissolve');
    assert.ok(near(mixedFrame.at(0.5, 0.5), want, 16), JSON.stringify({ saved: mixedFrame.at(0.5, 0.5), screen: mixed }));
  } finally {
    // The projects list is as it was for the cases after this one: its last card stays in the window.
    await backToProjects();
    for (const name of readdirSync(projectsDir).filter((file) => file.startsWith('trackblends'))) rmSync(path.join(projectsDir, name), { recursive: true, force: true });
  }
});

test('shows a clip’s own entrance and exit on the picture, as the export draws them', async () => {
  await backToProjects();
  await openProjectCard(page, 'Entrances');
  await waitFor('the preview with the entering clip', async () => (await state()).max === 4, 30_000);
  // Half-way into the wipe the picture shows on its left side only.
  await pixelAt(1, 'the wiped-in side red', () => true);
  await waitFor('the wipe at one second', async () => isRed(await stagePixel(0.1, 0.5)) && isBlack(await stagePixel(0.95, 0.5)));
  // Three quarters into the blue picture's wipe its edge stands at three quarters of the frame (not of the
  // picture, which spans the right half): blue up to it, the red storyline past it.
  const kinds = { red: isRed, blue: isBlue, black: isBlack };
  const kindOf = (p) => Object.keys(kinds).find((k) => kinds[k](p)) ?? JSON.stringify(p);
  const probes = [[0.6, 0.8, 'blue'], [0.7, 0.8, 'blue'], [0.85, 0.8, 'red'], [0.3, 0.8, 'red'], [0.6, 0.3, 'red']];
  await seekTo(1.5);
  let screen;
  await waitFor('the upper clip three quarters wiped in', async () => {
    screen = { time: (await state()).time, kinds: [] };
    for (const [x, y] of probes) screen.kinds.push(kindOf(await stagePixel(x, y)));
    return screen.time === 1.5 && screen.kinds.every((k, i) => k === probes[i][2]);
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(screen)}`);
  });
  // A frame saved here shows both wipes where the screen does.
  const saved = path.join(framesDir, 'Entrances-frame-00m01-50s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the wipe', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  assert.deepEqual(probes.map(([x, y]) => kindOf(frame.at(x, y))), screen.kinds);
  // Past the entrance the whole picture shows; half-way out it is at half its red.
  await pixelAt(1.8, 'the clip fully in', (p) => isRed(p));
  assert.ok(isRed(await stagePixel(0.95, 0.5)));
  await pixelAt(3, 'the clip half dissolved out', (p) => within(p.r, 100, 160) && p.g < 30 && p.b < 30);
  // A fifth into the wipe between the two pictures of the track the green one shows on the frame's first fifth.
  await seekTo(2.7);
  let track;
  await waitFor('the track’s wipe a fifth in', async () => {
    track = { time: (await state()).time, left: await stagePixel(0.1, 0.8), right: await stagePixel(0.3, 0.8) };
    return track.time === 2.7 && isGreen(track.left) && isBlue(track.right);
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(track)}`);
  });
});

test('saves the frame of an edit whose only clip lies on the track above', async () => {
  await backToProjects();
  await openProjectCard(page, 'Track only');
  await waitFor('the blue picture of the track above', async () => (await state()).max === 4 && isBlue(await stagePixel()), 30_000);
  const button = () => page.evaluate(`(() => {
    const b = document.querySelector('.lq-transport-frame');
    return b ? { disabled: b.disabled, title: b.title } : null;
  })()`);
  assert.deepEqual(await button(), {
    disabled: false,
    title: `Export frame at the playhead as PNG — saves to ${framesDir} (Shift-click to choose another folder)`,
  });
  const saved = path.join(framesDir, 'Track only-frame-00m00-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  await waitFor('the saved frame in the project media', () => readProject('trackonly').transcript.sources.some((source) => source.sourcePath === saved), 30_000);
  assert.ok(isBlue(readPng(readFileSync(saved)).at(0.5, 0.5)));
});
