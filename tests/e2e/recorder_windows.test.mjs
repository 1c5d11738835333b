// The recorder's windows in the running application, on a desktop with a compositing manager: the
// bar's home place and its fence, the countdown centred on the bar's display, the frame that marks
// the display to be recorded and its fade-out, a stroke drawn on the draw overlay that shows in the
// take and fades, closing the bar in the middle of a take, and the overlay refused without a
// compositor. Geometry is read from the X server.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { invokeIn, recordEvents, screenTakeRequest, startDesktop, waitFor } from './desktop.mjs';

const EVENTS = ['recording-started', 'recording-progress', 'recording-finished', 'recording-failed'];
// The harness's screen; its window manager has no panels, so the work area is the whole screen.
const SCREEN = { width: 1920, height: 1080 };

let desktop;
let compositor;
let app;
let page;
let takes;
let events;

before(async () => {
  desktop = await startDesktop();
  compositor = await desktop.startCompositor();
  app = await desktop.launch();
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
  // (1920 - 956) / 2 - 155 = 327 from the left, 67 from the top.
  const home = { x: 327, y: 67, width: 956, height: 136 };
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
  // Two thirds of 1920 plus the card's margins, 76 % of 1080 plus the margins, centred.
  await windowAt('Recording settings', { x: 312, y: 121, width: 1296, height: 837 });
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

/** The mean colour of a 6 x 6 patch at (x, y) of every frame of a take, with each frame's time. */
function patchColours(file, x, y) {
  const bytes = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file,
    '-vf', `crop=6:6:${x}:${y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 64 * 1024 * 1024 });
  const frameBytes = 6 * 6 * 3;
  const frames = [];
  for (let at = 0; at + frameBytes <= bytes.length; at += frameBytes) {
    const sum = [0, 0, 0];
    for (let i = 0; i < frameBytes; i += 3) for (let c = 0; c < 3; c += 1) sum[c] += bytes[at + i + c];
    frames.push({ time: frames.length / 30, rgb: sum.map((v) => Math.round(v / 36)) });
  }
  return frames;
}

const near = (rgb, [r, g, b], tolerance) => Math.abs(rgb[0] - r) <= tolerance && Math.abs(rgb[1] - g) <= tolerance && Math.abs(rgb[2] - b) <= tolerance;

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
  assert.deepEqual(await fromBar('start_recording', { request }), { ok: true, value: null });
  await waitFor('the take under way', async () => (await events('recording-progress')).some((p) => p.elapsedSec >= 1) || undefined, 30_000);

  // Strokes 2 pixels apart fill a band with the pen's core colour.
  const left = REGION.x + 100;
  const top = REGION.y + 60;
  for (let row = 0; row <= 20; row += 2) {
    desktop.x('xdotool', ['mousemove', String(left), String(top + row), 'mousedown', '1',
      'mousemove', String(left + 30), String(top + row), 'mousemove', String(left + 60), String(top + row), 'mouseup', '1']);
  }
  desktop.x('xdotool', ['mousemove', '100', '900']);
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
    const seen = await events('recording-finished');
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

  const frames = patchColours(request.outputPath, 100 + 27, 60 + 7);
  const yellow = frames.filter((f) => near(f.rgb, [0xff, 0xeb, 0x3b], 16));
  assert.ok(yellow.length > 0, `no frame shows the stroke; colours seen: ${JSON.stringify([...new Set(frames.map((f) => f.rgb.join(',')))].slice(0, 12))}`);
  const first = yellow[0].time;
  const last = yellow[yellow.length - 1].time;
  // Drawn in well under a second, it stays 5 s after the stroke ends and fades over 350 ms.
  assert.ok(last - first >= 5 && last - first <= 7, `the stroke showed from ${first} s to ${last} s`);
  assert.ok(first > 0.5, 'the stroke is not there before it was drawn');
  const afterwards = frames.filter((f) => f.time > last + 0.5);
  assert.ok(afterwards.length >= 15, `${afterwards.length} frames after the stroke went`);
  assert.ok(afterwards.every((f) => !near(f.rgb, [0xff, 0xeb, 0x3b], 80)), 'the stroke came back');
});

test('without a compositing manager the draw overlay is refused', async () => {
  process.kill(-compositor.pid, 'SIGTERM');
  await waitFor('the compositing manager gone', () => desktop.x('xdotool', ['search', '--name', '^xcompmgr$']).trim() === '' || undefined);
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  await windowAt('Lumenquill Recorder', { x: 327, y: 67, width: 956, height: 136 });
  const refused = await invoke('show_draw_overlay', { hmonitor: null });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /compositing window manager/);
  assert.deepEqual(desktop.windows('Draw on screen'), []);
});
