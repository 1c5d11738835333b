// The recorder's windows in the running application, on a 1280 x 720 desktop with a compositing
// manager: the bar's home place and its fence, the countdown centred on the bar's display, the
// frame that marks the display to be recorded and its fade-out, the camera card in its corner with
// the test camera's picture, moved, resized and clicked with the pointer, its place in a
// screen-and-camera take's layout record, a stroke drawn on the draw overlay that shows in the take
// and fades, closing the bar in the middle of a take, and, without a compositor, the overlay
// refused and the card cut to its shape. Geometry is read from the X server.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, recordEvents, screenTakeRequest, startDesktop, waitFor } from './desktop.mjs';
import { colourNear, patchColours } from './recording_fixtures.mjs';

const EVENTS = ['recording-started', 'recording-progress', 'recording-finished', 'recording-failed',
  'camera-capture-status'];
// The harness's screen; its window manager has no panels, so the work area is the whole screen.
const SCREEN = { width: 1280, height: 720 };

let desktop;
let compositor;
let app;
let page;
let takes;
let events;

before(async () => {
  desktop = await startDesktop({ screen: `${SCREEN.width}x${SCREEN.height}` });
  compositor = await desktop.startCompositor();
  // The test camera stands in for a camera device: an ffmpeg test pattern.
  app = await desktop.launch({ env: { LQ_TEST_CAMERA: '1' } });
  page = await desktop.connect(app.port);
  takes = path.join(desktop.root, 'takes');
  mkdirSync(takes);
  events = await recordEvents(page, EVENTS);
});

after(async () => {
  await desktop?.stop();
});

const invoke = (command, args = {}) => invokeIn(page, command, args);


/** The one visible window titled `title`, once its geometry is `expected` ({x, y, width, height}). */
async function windowAt(title, expected) {
  let seen;
  try {
    return await waitFor(`${title} at ${JSON.stringify(expected)}`, () => {
      const [id] = desktop.windows(title);
      if (!id) return undefined;
      const { x, y, width, height } = desktop.windowInfo(id);
      seen = { x, y, width, height };
      return x === expected.x && y === expected.y && width === expected.width && height === expected.height
        ? id
        : undefined;
    }, 15_000);
  } catch (error) {
    assert.fail(`${error.message}; last seen ${JSON.stringify(seen)}`);
  }
}

const hidden = (title) => waitFor(`${title} hidden`, () => desktop.windows(title).length === 0 || undefined, 15_000);

/** The page of a window once the selector matches in it (its pages render after their texts load). */
async function pageOf(file, selector) {
  const other = await desktop.connect(app.port, `/${file}`);
  if (selector) {
    await waitFor(`${selector} in ${file}`, () => other.evaluate(`document.querySelector(${JSON.stringify(selector)}) !== null`));
  }
  return other;
}

test('the recorder bar opens at its home place, is fenced onto the screen and goes home again', async () => {
  assert.deepEqual(await invoke('preload_recorder_window'), { ok: true, value: null });
  assert.deepEqual(await invoke('preload_recorder_window'), { ok: true, value: null });
  assert.deepEqual(desktop.windows('Lumenquill Recorder'), [], 'a preloaded bar stays hidden');
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  // (1280 - 956) / 2 - 155 = 7 from the left, 67 from the top.
  const home = { x: 7, y: 67, width: 956, height: 136 };
  const bar = await windowAt('Lumenquill Recorder', home);
  const barPage = await pageOf('recorder-window.html');
  const barEvents = await recordEvents(barPage, ['recorder-drag']);

  // Moved past the right edge as a drag would: once the moves stop it is put back onto the screen,
  // and the bar's page hears when the drag began and ended.
  desktop.x('xdotool', ['windowmove', bar, '1500', '300']);
  await windowAt('Lumenquill Recorder', { ...home, x: SCREEN.width - 956, y: 300 });
  await waitFor('the drag over', async () => ((await barEvents('recorder-drag')).at(-1) === false || undefined));
  assert.deepEqual(await barEvents('recorder-drag'), [true, false]);
  // Opening the recorder while the bar is on screen puts it back home.
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  await windowAt('Lumenquill Recorder', home);

  assert.deepEqual(await invoke('fit_recorder_bar', { width: 600, height: 200 }), { ok: true, value: null });
  await windowAt('Lumenquill Recorder', { ...home, width: 600, height: 200 });
  assert.deepEqual(await invoke('fit_recorder_bar', { width: 956, height: 136 }), { ok: true, value: null });
  await windowAt('Lumenquill Recorder', home);
  // The core's own moves are no drags.
  assert.deepEqual(await barEvents('recorder-drag'), [true, false]);
});

test('the settings card is centred on the bar\'s display, shown once presented and hidden by the way back', async () => {
  const bar = await pageOf('recorder-window.html');
  const fromBar = (command, args = {}) => invokeIn(bar, command, args);
  const settingsEvents = await recordEvents(page, ['recorder-settings-visible']);
  assert.deepEqual(await fromBar('preload_recorder_settings'), { ok: true, value: null });
  assert.deepEqual(await fromBar('show_recorder_settings'), { ok: true, value: null });
  assert.deepEqual(desktop.windows('Recording settings'), [], 'shown only once presented');
  assert.deepEqual(await fromBar('present_recorder_settings'), { ok: true, value: null });
  // Two thirds of 1280 plus the card's margins, 76 % of 720 plus the margins, centred.
  await windowAt('Recording settings', { x: 205, y: 78, width: 869, height: 563 });
  assert.deepEqual(await fromBar('show_recorder_bar'), { ok: true, value: null });
  await hidden('Recording settings');
  // Asked for after the card was closed, the window stays hidden.
  assert.deepEqual(await fromBar('present_recorder_settings'), { ok: true, value: null });
  assert.deepEqual(desktop.windows('Recording settings'), []);
  const told = await waitFor('the main window told', async () => {
    const seen = await settingsEvents('recorder-settings-visible');
    return seen.length >= 2 && seen.at(-1) === false ? seen : undefined;
  });
  assert.deepEqual(told.slice(0, 2), [true, false]);
});

test('the countdown is a 320 x 160 pill centred on the bar\'s display that counts and goes', async () => {
  assert.deepEqual(await invoke('show_recording_countdown', { n: 3 }), { ok: true, value: null });
  const place = { x: (SCREEN.width - 320) / 2, y: (SCREEN.height - 160) / 2, width: 320, height: 160 };
  await windowAt('Recording countdown', place);
  const countdown = await pageOf('recording-countdown.html', '.recordingCountdown__n');
  const number = () => countdown.evaluate(`document.querySelector('.recordingCountdown__n')?.textContent ?? null`);
  await waitFor('3 on the pill', async () => (await number()) === '3' || undefined);
  assert.match(await countdown.evaluate(`document.querySelector('.recordingCountdown').textContent`), /^Recording in3$/);

  assert.deepEqual(await invoke('show_recording_countdown', { n: 2 }), { ok: true, value: null });
  await waitFor('2 on the pill', async () => (await number()) === '2' || undefined);
  await windowAt('Recording countdown', place);

  assert.deepEqual(await invoke('show_recording_countdown', { n: null }), { ok: true, value: null });
  await hidden('Recording countdown');
  assert.equal(await number(), null);
});

test('the display indicator covers the display and hides about 800 ms after null', async () => {
  const displays = await invoke('list_displays');
  assert.equal(displays.ok, true);
  const [display] = displays.value;

  for (const [hmonitor, error] of [['abc', 'The selected display is no longer available.'], ['', 'The selected display is no longer available.'],
    ['-5', 'The selected display is no longer available.'], ['4294967294', 'The selected display is no longer connected.']]) {
    assert.deepEqual(await invoke('identify_recording_display', { hmonitor }), { ok: false, error }, hmonitor);
  }

  assert.deepEqual(await invoke('identify_recording_display', { hmonitor: display.hmonitor }), { ok: true, value: null });
  await windowAt('Recording this display', { x: display.x, y: display.y, width: display.width, height: display.height });
  const indicator = await pageOf('recording-display.html', '.displayIndicator__label');
  await waitFor('the label shown', () =>
    indicator.evaluate(`document.querySelector('.displayIndicator__label').dataset.active === 'true'`));
  assert.equal(await indicator.evaluate(`document.querySelector('.displayIndicator__label').textContent`), 'This screen will be recorded');

  const asked = Date.now();
  assert.deepEqual(await invoke('identify_recording_display', { hmonitor: null }), { ok: true, value: null });
  const answeredAfter = Date.now() - asked;
  assert.ok(answeredAfter >= 750, `answered after ${answeredAfter} ms`);
  assert.equal(await indicator.evaluate(`document.querySelector('.displayIndicator__label').dataset.active ?? null`), null);
  await hidden('Recording this display');
  // A null while nothing is shown answers at once.
  const again = Date.now();
  assert.deepEqual(await invoke('identify_recording_display', { hmonitor: null }), { ok: true, value: null });
  assert.ok(Date.now() - again < 750);
});

// The corner of the screen the take records.
const REGION = { x: 800, y: 400, width: 320, height: 240 };

/** The page module of the camera card, built from the pages' sources into `page` as window.__lqCard. */
async function loadCameraOverlay(target) {
  const webDir = process.env.LQ_WEB_DIR ?? path.resolve(import.meta.dirname, '../../web');
  const esbuild = createRequire(path.join(webDir, 'package.json'))('esbuild');
  const { outputFiles } = await esbuild.build({
    stdin: { contents: `export * from './src/recording/cameraOverlay';`, resolveDir: webDir, loader: 'ts' },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: '__lqCard',
    target: 'chrome102',
    logLevel: 'silent',
  });
  await target.evaluate(outputFiles[0].text);
}

/** The distinct colours at a few points of the screen. */
const colours = (points) => new Set(points.map(([x, y]) => desktop.pixel(x, y)));

test('the camera card sits in its corner with the camera, follows the pointer, tells the bar and reaches the layout record', async () => {
  const bar = await pageOf('recorder-window.html');
  await loadCameraOverlay(bar);
  await bar.evaluate(`(async () => {
    window.__cardSizes = [];
    window.__cardSettings = 0;
    await window.__lqCard.onCameraOverlaySizeChanged((size) => window.__cardSizes.push(size));
    await window.__lqCard.onCameraOverlaySettings(() => { window.__cardSettings += 1; });
  })()`);
  const update = (value) => bar.evaluate(`window.__lqCard.updateCameraOverlay(${JSON.stringify(value)})
    .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: error.message ?? String(error) }))`);
  const sizes = () => bar.evaluate('window.__cardSizes');

  const camera = { id: 'testsrc2', name: 'Lumenquill Test Camera', width: 640, height: 480, fps: 30 };
  const session = (await invoke('set_camera_capture', { camera })).value;
  await waitFor('the camera live', async () => (await events('camera-capture-status')).some((s) => s.session === session && s.status === 'live') || undefined, 20_000);

  const refused = await update({ show: true, width: 256, height: 144, cornerRadius: 'round' });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^invalid args `cornerRadius` for command `update_camera_overlay`/);
  assert.deepEqual(desktop.windows('Camera'), []);
  // 16 pixels from the corner of the work area, with 14 pixels of room around the card.
  assert.deepEqual(await update({ show: true, width: 256, height: 144, live: true }), { ok: true, value: null });
  await windowAt('Camera', { x: 994, y: 546, width: 284, height: 172 });
  const inside = [[1040, 590], [1200, 590], [1040, 680], [1200, 680], [1136, 632]];
  await waitFor('the camera picture on the card', () => colours(inside).size >= 3 || undefined, 10_000, 250);

  // A screen-and-camera take: the card is in the screen take, and its place in the layout record.
  const screen = screenTakeRequest(desktop.env.DISPLAY, path.join(takes, 'Dual.mkv'), { x: 960, y: 480, width: 320, height: 240 });
  const cameraTake = screenTakeRequest(desktop.env.DISPLAY, path.join(takes, 'Dual Camera.mkv'));
  const finishedBefore = (await events('recording-finished')).length;
  const progressBefore = (await events('recording-progress')).length;
  assert.deepEqual(await invoke('start_dual_recording', { request: { screen, camera: cameraTake } }), { ok: true, value: null });
  await waitFor('a second of the dual take', async () =>
    (await events('recording-progress')).slice(progressBefore).some((p) => p.elapsedSec >= 1) || undefined, 30_000);
  assert.deepEqual(await invoke('stop_recording', {}), { ok: true, value: true });
  await waitFor('both takes finished', async () => (await events('recording-finished')).length >= finishedBefore + 2 || undefined, 30_000);
  const layout = JSON.parse(readFileSync(path.join(takes, 'Dual Camera.layout.json'), 'utf8'));
  assert.deepEqual(layout, {
    version: 1,
    display: { width: 1280, height: 720 },
    card: { x: 0.7875, y: 0.777778, width: 0.2, height: 0.2 },
    shape: 'rectangle',
    cornerRadius: 8.0,
    mirror: false,
  });
  // The main window takes both files into a project: the screen take on the storyline and the
  // camera take over it on video track 1 from the same moment, its picture centred on the card's
  // place in the fitted screen picture and as wide as the card.
  const projects = path.join(desktop.appDataDir, 'projects');
  const placed = await waitFor('the take laid out in a project', () => {
    const files = existsSync(projects) ? readdirSync(projects, { recursive: true }).map(String).filter((f) => f.endsWith('.json')) : [];
    for (const file of files) {
      const { transcript } = JSON.parse(readFileSync(path.join(projects, file), 'utf8'));
      const sources = transcript?.sources ?? [];
      const screenSource = sources.find((s) => s.sourcePath === screen.outputPath);
      const cameraSource = sources.find((s) => s.sourcePath === cameraTake.outputPath);
      const over = cameraSource && (transcript.liftedClips ?? []).find((c) => c.sourceId === cameraSource.id);
      if (screenSource && over) return { transcript, screenSource, over };
    }
    return undefined;
  }, 30_000);
  const { transcript, screenSource, over } = placed;
  const story = transcript.clips;
  assert.equal(story.at(-1).sourceId, screenSource.id);
  const storyStart = (transcript.headGapSec ?? 0) + story.slice(0, -1).reduce((sum, c) => sum + (c.out - c.in), 0);
  assert.ok(Math.abs(over.connectStartSec - storyStart) < 0.01, `the camera take starts at ${over.connectStartSec}, the screen take at ${storyStart}`);
  assert.equal(over.videoTrack, 1);
  // Both takes are 320 x 240: the screen picture fitted into the canvas, the camera fitted alike.
  const { width: W, height: H } = transcript.output;
  const fit = Math.min(W / 320, H / 240);
  const [shownW, shownH] = [320 * fit, 240 * fit];
  const centreX = (W - shownW) / 2 + (0.7875 + 0.1) * shownW;
  const centreY = (H - shownH) / 2 + (0.777778 + 0.1) * shownH;
  const expected = { x: ((centreX - W / 2) / W) * 100, y: ((centreY - H / 2) / H) * 100, scale: 20 };
  for (const key of ['x', 'y', 'scale']) {
    assert.ok(Math.abs(over.transform[key] - expected[key]) < 0.01, `${key}: ${JSON.stringify(over.transform)} for ${JSON.stringify(expected)} on ${W}x${H}`);
  }
  // The card sits at (48, 80) of the recorded corner: the camera's colours, not the black desktop,
  // in the patches whose top-left corners are at these points.
  const recorded = [[48 + 40, 80 + 30], [48 + 200, 80 + 30], [48 + 40, 80 + 110], [48 + 200, 80 + 110]]
    .map(([x, y]) => patchColours(screen.outputPath, x + 3, y + 3).slice(-10));
  const lit = recorded.filter((frames) => frames.some((f) => Math.max(...f.rgb) > 60));
  assert.ok(lit.length >= 2, `the card's patches in the take: ${JSON.stringify(recorded.map((f) => f.at(-1)?.rgb))}`);

  // Dragged by its middle: it follows the pointer, and a move tells the bar nothing.
  const activeBefore = desktop.x('xdotool', ['getactivewindow']).trim();
  desktop.x('xdotool', ['mousemove', '1136', '632', 'mousedown', '1', 'mousemove', '1036', '582', 'mousemove', '936', '532', 'mouseup', '1']);
  await windowAt('Camera', { x: 794, y: 446, width: 284, height: 172 });
  assert.equal(desktop.x('xdotool', ['getactivewindow']).trim(), activeBefore, 'the card took the focus');
  // Its right edge's handle resizes it about its left edge: 100 pixels more is 356 x 200.25, and
  // the bar hears the new size once the resize ends.
  desktop.x('xdotool', ['mousemove', '1063', '532', 'mousedown', '1', 'mousemove', '1113', '532', 'mousemove', '1163', '532', 'mouseup', '1']);
  await windowAt('Camera', { x: 794, y: 417, width: 384, height: 230 });
  await waitFor('the new size told', async () => (await sizes()).length > 0 || undefined);
  assert.deepEqual(await sizes(), [139.0625]);

  // Its settings button, in the top-right corner, tells the bar, which opens its settings card at
  // the camera; the way back hides the card again.
  desktop.x('xdotool', ['mousemove', '1138', '457', 'click', '1']);
  await waitFor('the settings asked for', () => bar.evaluate('window.__cardSettings === 1') || undefined);
  await waitFor('the settings card shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  assert.deepEqual(await invokeIn(bar, 'show_recorder_bar'), { ok: true, value: null });
  await hidden('Recording settings');
  // A click selects it (its edge handles show); a press anywhere else deselects it.
  const topPill = [986, 432];
  desktop.x('xdotool', ['mousemove', '986', '532', 'click', '1']);
  await waitFor('the handles shown', () => desktop.pixel(...topPill) === '#ffffff' || undefined, 10_000, 250);
  desktop.x('xdotool', ['mousemove', '200', '400', 'click', '1']);
  await waitFor('the handles gone', () => desktop.pixel(...topPill) !== '#ffffff' || undefined, 10_000, 250);
  assert.deepEqual(await sizes(), [139.0625]);

  assert.deepEqual(await update({ show: false, width: 256, height: 144, live: true }), { ok: true, value: null });
  await hidden('Camera');
});

test('a stroke drawn on the overlay is in the take and fades; closing the bar still finishes the take', async () => {
  const bar = await pageOf('recorder-window.html');
  const fromBar = (command, args = {}) => invokeIn(bar, command, args);
  const overlayEvents = await recordEvents(bar, ['draw-overlay-ready']);
  assert.deepEqual(await fromBar('show_draw_overlay', { hmonitor: null }), { ok: true, value: null });
  await windowAt('Draw on screen', { x: 0, y: 0, width: SCREEN.width, height: SCREEN.height });
  const overlay = await pageOf('draw-overlay.html', '.drawOverlay');
  // Once its start-up is over, the overlay takes its mode from the events alone.
  await waitFor('the overlay ready', async () => (await overlayEvents('draw-overlay-ready')).length > 0 || undefined);
  assert.deepEqual(await fromBar('set_draw_mode', { active: true }), { ok: true, value: null });
  // What a page that loads late learns of the mode.
  assert.deepEqual(await fromBar('draw_overlay_mounted'), { ok: true, value: true });
  assert.deepEqual(await fromBar('event:emit_to', { target: 'draw-overlay', event: 'draw-mode', payload: { active: true, toggle: 'Ctrl+Shift+D' } }),
    { ok: true, value: null });
  await waitFor('drawing armed', () => overlay.evaluate(`document.querySelector('.drawOverlay').dataset.armed === 'true'`));
  // The hint hangs from the top centre of the drawing display and names the shortcut.
  await windowAt('Drawing', { x: (SCREEN.width - 640) / 2, y: 0, width: 640, height: 128 });
  const hint = await pageOf('draw-hint.html', '.drawHint');
  assert.equal(await hint.evaluate(`document.querySelector('.drawHint').textContent`),
    'Drawing — Esc or Ctrl+Shift+D to stop' + 'Drawings fade after 5 seconds without drawing');

  assert.deepEqual(await fromBar('set_draw_hint', { hint: { toggle: 'Ctrl+Shift+D', keep: true } }),
    { ok: false, error: 'command set_draw_hint missing required key fadeSeconds' });

  // The recorder hides the editor while it records; the bar's close brings it back.
  assert.deepEqual(await fromBar('set_recorder_main_hidden', { hidden: true }), { ok: true, value: null });
  await hidden('Lumenquill');

  const request = screenTakeRequest(desktop.env.DISPLAY, path.join(takes, 'Drawn.mkv'), REGION);
  const finishedBefore = (await events('recording-finished')).length;
  const progressBefore = (await events('recording-progress')).length;
  assert.deepEqual(await fromBar('start_recording', { request }), { ok: true, value: null });
  await waitFor('the take under way', async () =>
    (await events('recording-progress')).slice(progressBefore).some((p) => p.elapsedSec >= 1) || undefined, 30_000);

  // Strokes 2 pixels apart fill a band with the pen's core colour.
  const left = REGION.x + 100;
  const top = REGION.y + 60;
  for (let row = 0; row <= 20; row += 2) {
    desktop.x('xdotool', ['mousemove', String(left), String(top + row), 'mousedown', '1',
      'mousemove', String(left + 30), String(top + row), 'mousemove', String(left + 60), String(top + row), 'mouseup', '1']);
  }
  desktop.x('xdotool', ['mousemove', '100', '700']);
  const strokeEnded = Date.now();
  // On the overlay's own canvas first: the core colour in the middle of the scribble.
  const canvasPixel = () => overlay.evaluate(`(() => {
    const canvas = document.querySelector('.drawOverlay__canvas');
    const ratio = canvas.width / window.innerWidth;
    return [...canvas.getContext('2d').getImageData(Math.round(${left + 30} * ratio), Math.round(${top + 10} * ratio), 1, 1).data];
  })()`);
  let drawn;
  await waitFor('the stroke on the overlay', async () => ((drawn = await canvasPixel())[3] > 200 || undefined), 5000)
    .catch(() => assert.fail(`the overlay's canvas holds ${JSON.stringify(drawn)} in the scribble`));
  // Past the 5 s delay and the 350 ms fade, with a margin for a busy machine.
  await waitFor('the stroke faded and a second more recorded', () => Date.now() - strokeEnded > 7500 || undefined, 20_000, 250);

  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  const [finished] = await waitFor('recording-finished', async () => {
    const seen = (await events('recording-finished')).slice(finishedBefore);
    return seen.length > 0 ? seen : undefined;
  }, 30_000);
  assert.equal(finished.path, request.outputPath);
  assert.ok(finished.stats.frames > 30 * 8, `${finished.stats.frames} frames`);
  assert.deepEqual(await events('recording-failed'), []);
  assert.ok(statSync(request.outputPath).size > 0);
  await hidden('Lumenquill Recorder');
  await desktop.mainWindow();
  await hidden('Draw on screen');
  await hidden('Drawing');
  assert.deepEqual(await invoke('recording_status'), { ok: true, value: false });
  assert.deepEqual(await invoke('draw_overlay_mounted'), { ok: true, value: false });

  const frames = patchColours(request.outputPath, 100 + 30, 60 + 10);
  const yellow = frames.filter((f) => colourNear(f.rgb, [0xff, 0xeb, 0x3b], 16));
  assert.ok(yellow.length > 0, `no frame shows the stroke; colours seen: ${JSON.stringify([...new Set(frames.map((f) => f.rgb.join(',')))].slice(0, 12))}`);
  const first = yellow[0].time;
  const last = yellow[yellow.length - 1].time;
  // Drawn in well under a second, it stays 5 s after the stroke ends and fades over 350 ms. The take
  // samples the screen 30 times a second, so its first and last frames of the stroke may each fall
  // up to a frame from where it came and went: 5 s may read as a frame less.
  assert.ok(last - first >= 5 - 1 / 30 - 1e-9 && last - first <= 7, `the stroke showed from ${first} s to ${last} s`);
  assert.ok(first > 0.5, 'the stroke is not there before it was drawn');
  const afterwards = frames.filter((f) => f.time > last + 0.5);
  assert.ok(afterwards.length >= 15, `${afterwards.length} frames after the stroke went`);
  assert.ok(afterwards.every((f) => !colourNear(f.rgb, [0xff, 0xeb, 0x3b], 80)), 'the stroke came back');
});

test('without a compositing manager the draw overlay is refused', async () => {
  process.kill(-compositor.pid, 'SIGTERM');
  await waitFor('the compositing manager gone', () => desktop.x('xdotool', ['search', '--name', '^xcompmgr$']).trim() === '' || undefined);
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  await windowAt('Lumenquill Recorder', { x: 7, y: 67, width: 956, height: 136 });
  const refused = await invoke('show_draw_overlay', { hmonitor: null });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /compositing window manager/);
  assert.deepEqual(desktop.windows('Draw on screen'), []);

  // The camera card takes its shape instead of a translucent window, so no black shows around it.
  const bar = await pageOf('recorder-window.html');
  assert.deepEqual(await invokeIn(bar, 'update_camera_overlay', { update: { show: true, width: 256, height: 144 } }),
    { ok: true, value: null });
  const card = await windowAt('Camera', { x: 994, y: 546, width: 284, height: 172 });
  // The window's shape is the card: 256 x 144 inside its 14 pixels of room.
  let extents;
  await waitFor('the card cut to its shape', () => {
    extents = desktop.x('xwininfo', ['-shape', '-id', card]).match(/Window shape extents:\s+(\S+)/)?.[1];
    return extents === '256x144+14+14' || undefined;
  }, 10_000).catch(() => assert.fail(`the window's shape is ${extents ?? 'none'}`));
});
