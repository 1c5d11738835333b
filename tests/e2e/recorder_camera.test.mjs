// The recorder bar's camera and drawing as a user meets them, on a 1920 x 1080 desktop with a
// compositing manager and the test camera: Record, Screen and camera, Continue; the camera card on
// the screen; its framing changed in the settings card by dragging the framing editor's handle; a
// take whose screen video holds the card with that framing, mirrored, and the microphone's sound; a
// take drawn on with a pen chosen from the bar's palette; the card resized with the pointer and its
// gear; the bar's camera-only take of that framing; and, the bar closed, the camera dialog's
// framing zoomed with its right edge handle into a camera take. The takes are read with ffmpeg and
// checked against the test camera's colour bars, the tone played and the places the pointer drew.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, dragAcross, openMenu, press, pressShown, sleep, startDesktop, waitFor } from './desktop.mjs';
import { colourNear, launchRecorder, patchColours, recorderDriver, sineLevelDb } from './recording_fixtures.mjs';

let desktop;
let app;
let page;
let takes;
let events;
let eventSeen;
let bar;

// The screen is recorded at 720 lines: a take's pixel is two thirds of a screen pixel.
const TAKE_SCALE = 720 / 1080;

before(async () => {
  desktop = await startDesktop();
  await desktop.startCompositor();
  ({ app, page, takes, events } = await launchRecorder(desktop));
  const driver = recorderDriver({ desktop, page, takes, events });
  eventSeen = driver.eventSeen;
  // The screen's encoder trial is given as passed: whether a software encoder keeps up here is a
  // matter of the machine's load at that moment.
  await driver.loadRecorderPages();
  await page.evaluate(`(async () => {
    const R = window.__lqRecorder;
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ folder: ${JSON.stringify(takes)}, resolution: 720, format: 'mkv',
      mic: true, desktopAudio: false, screenCountdownSeconds: 0 }));
    const store = new R.EncoderVerdicts();
    store.load(await R.ffmpegIdentity(new R.SidecarFfmpegRunner()));
    store.verdicts.set('linux:0:0:0:1920x1080:720@30+e9:libx264:download', true);
    // The camera dialog tries the encoders on the camera device, which the test camera has none of.
    const camera = { kind: 'camera', platform: 'linux', device: 'testsrc2', width: 1280, height: 720, deviceFps: 30, outputFps: 30,
      resolution: 'native', quality: 'best', mirror: true };
    for (const pipeline of R.recordingEncoderCandidates(camera)) store.verdicts.set(R.verdictKey(camera, pipeline), pipeline.encoder === 'libx264');
    store.save();
  })()`);
});

after(async () => {
  await desktop?.stop();
});

/** Lets a take run for `seconds` of its own progress. */
async function recordFor(seconds) {
  const progress = (await events('recording-progress')).length;
  await waitFor(`${seconds} seconds of the take`, async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= seconds) || undefined, 30_000);
}

/** Presses the bar's Record, lets `during` run while the take records, stops it and answers the take's file. */
async function takeWith(during) {
  const started = (await events('recording-started')).length;
  const finished = (await events('recording-finished')).length;
  const filesBefore = readdirSync(takes);
  await press(bar, 'the bar\'s Record button, once the camera and the encoder are ready', '[data-action="record"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar reads ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.textContent`)}`));
  await eventSeen('recording-started', started + 1);
  await during();
  await press(bar, 'Stop', '[data-action="stop"]');
  const [done] = (await eventSeen('recording-finished', finished + 1)).slice(finished);
  await waitFor('the bar back in setup', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'setup' || undefined`), 20_000);
  assert.deepEqual(await events('recording-failed'), []);
  // One file: the camera is in the screen's picture, not in a file of its own.
  assert.deepEqual(readdirSync(takes).filter((file) => !filesBefore.includes(file)), [path.basename(done.path)]);
  assert.equal((await events('recording-finished')).length, finished + 1);
  return done.path;
}

// The card's picture inside its window, which has 14 pixels of room around it.
const cardOnScreen = () => {
  const [id] = desktop.windows('Camera');
  const { x, y, width, height } = desktop.windowInfo(id);
  return { x: x + 14, y: y + 14, width: width - 28, height: height - 28 };
};

// The test camera's colour bars from its left edge, as its pattern draws them.
const BARS = [[255, 0, 0], [0, 255, 0], [255, 255, 0], [0, 0, 255], [255, 0, 255], [0, 255, 255]];

test('Screen and camera from the home screen: one screen video with the microphone and the card, whose picture is the framing dragged in the settings card, mirrored', async () => {
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, 'the Screen and camera card', '[data-mode="screen-camera"]');
  await press(page, 'Continue', '[data-action="continue"]');
  bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null || undefined`), 20_000);
  await waitFor('the camera card shown', () => desktop.windows('Camera').length === 1 || undefined, 20_000);
  await waitFor('the camera live', async () => (await events('camera-capture-status')).some((s) => s.status === 'live') || undefined, 20_000);

  // The framing editor of the settings card's Camera tab: the right edge of the framing window,
  // dragged to the middle of the picture, keeps the left half as the user sees it. The picture is
  // mirrored (the default), so that half is the right half of the camera's own picture.
  await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
  const card = await desktop.connect(app.port, '/recorder.html');
  await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  await press(card, 'the Camera tab', '[role="tab"]', 'Camera');
  const rects = () => card.evaluate(`(() => {
    const at = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const frame = document.querySelector('.rs-rect-frame');
    const handle = document.querySelector('.rs-rect-handle[data-handle="right"]');
    frame?.scrollIntoView({ block: 'center' });
    return frame && handle ? { frame: at(frame), handle: at(handle) } : undefined;
  })()`);
  // Read once it has stood still for a moment: on two loaded cores a drag made where it was first
  // read left the framing as it was.
  const still = async () => {
    const first = await rects();
    await sleep(150);
    const second = await rects();
    return first && JSON.stringify(first) === JSON.stringify(second) ? second : undefined;
  };
  const { frame, handle } = await waitFor('the rectangle framing editor standing still', still, 20_000);
  // Pressed at its middle, on the frame's edge: the pill is whole there, not cut by the frame.
  const from = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 };
  await dragAcross(card, from, { x: frame.x + frame.width / 2, y: from.y }, 12);
  const crop = await waitFor('the framing stored', () =>
    bar.evaluate(`(() => { const c = JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraCrop; return c.width < 100 ? c : undefined; })()`));
  assert.ok(Math.abs(crop.width - 50) < 1 && Math.abs(crop.x - 75) < 1 && crop.height === 100, JSON.stringify(crop));
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  const shown = cardOnScreen();
  // A tone of peak 0.25 (-12 dB) into the microphone.
  const tone = desktop.playTone('micsink', 0.25, 30);
  let file;
  try {
    file = await takeWith(() => recordFor(3));
  } finally {
    process.kill(tone.pid, 'SIGTERM');
  }
  // The microphone is in the one video too.
  const audio = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'a', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0', file],
    { encoding: 'utf8' }).trim().split('\n');
  assert.deepEqual(audio, ['aac']);
  const level = sineLevelDb(file, 0);
  assert.ok(Math.abs(level - 20 * Math.log10(0.25)) < 3, `the microphone's tone reads ${level} dB`);
  // The card's middle row in the take: the camera's right half, mirrored and trimmed about its
  // centre to the card's 16:9, is three bars: cyan, magenta and blue from the left. The whole
  // picture would show six; unmirrored, the half would read red, green, yellow.
  const expected = [BARS[5], BARS[4], BARS[3]];
  for (const [k, colour] of expected.entries()) {
    for (const fy of [0.3, 0.7]) {
      const x = (shown.x + shown.width * (k + 0.5) / 3) * TAKE_SCALE;
      const y = (shown.y + shown.height * fy) * TAKE_SCALE;
      const frames = patchColours(file, x, y).slice(15);
      const matching = frames.filter((f) => colourNear(f.rgb, colour, 40));
      assert.ok(matching.length >= frames.length * 0.8,
        `bar ${k} of the card at (${x.toFixed(0)}, ${y.toFixed(0)}): ${JSON.stringify(frames.slice(0, 4).map((f) => f.rgb))}, expected ${colour}`);
    }
  }
  // The camera stays open for the card after the take.
  assert.equal((await events('camera-capture-status')).at(-1).status, 'live');
  assert.equal(desktop.windows('Camera').length, 1);
});

test('a pen chosen from the bar\'s palette draws in its colour where the pointer went, in the take', async () => {
  let stroke;
  const file = await takeWith(async () => {
    await recordFor(1);
    await press(bar, 'the cyan pen', '[data-color="cyan"]');
    await waitFor('the cyan pen chosen', () => bar.evaluate(`document.querySelector('[data-color="cyan"]').getAttribute('aria-pressed') === 'true' || undefined`));
    await press(bar, 'Draw', '[data-action="draw"]');
    const overlay = await desktop.connect(app.port, '/draw-overlay.html');
    await waitFor('drawing armed', () => overlay.evaluate(`document.querySelector('.drawOverlay')?.dataset.armed === 'true' || undefined`), 20_000);
    // A band of strokes 2 pixels apart, away from the bar, the card and the editor's bright parts.
    stroke = { left: 300, top: 700, width: 120, height: 20 };
    for (let row = 0; row <= stroke.height; row += 2) {
      const y = String(stroke.top + row);
      desktop.x('xdotool', ['mousemove', String(stroke.left), y, 'mousedown', '1',
        'mousemove', String(stroke.left + stroke.width / 2), y, 'mousemove', String(stroke.left + stroke.width), y, 'mouseup', '1']);
    }
    desktop.x('xdotool', ['mousemove', '1000', '1050']);
    await recordFor(4);
  });
  const cyan = [0x00, 0xe5, 0xff];
  const inside = patchColours(file, (stroke.left + stroke.width / 2) * TAKE_SCALE, (stroke.top + stroke.height / 2) * TAKE_SCALE);
  assert.ok(inside.some((f) => colourNear(f.rgb, cyan, 24)),
    `the band's middle never reads cyan: ${JSON.stringify([...new Set(inside.map((f) => f.rgb.join(',')))].slice(0, 10))}`);
  // Well outside the band (past the halo and glow), the screen never turns the pen's colour.
  for (const [x, y] of [[stroke.left - 60, stroke.top + 10], [stroke.left + 60, stroke.top + stroke.height + 50]]) {
    const outside = patchColours(file, x * TAKE_SCALE, y * TAKE_SCALE);
    assert.ok(outside.every((f) => !colourNear(f.rgb, cyan, 60)), `cyan at (${x}, ${y}) of the screen`);
  }
});

test('the card resized with the pointer keeps its size when a setting changes, and its gear opens the camera settings', async () => {
  const [id] = desktop.windows('Camera');
  const before = desktop.windowInfo(id);
  const shown = cardOnScreen();
  // Its left edge (the right one stands by the screen's), 100 pixels further out: the card grows
  // about its right edge's middle. The pointer comes in over the card, as a hand does, so that the
  // edge's handle shows.
  const [x, y] = [shown.x + 1, Math.round(shown.y + shown.height / 2)];
  desktop.x('xdotool', ['mousemove', String(x + 60), String(y), 'sleep', '0.2', 'mousemove', String(x + 30), String(y), 'sleep', '0.2',
    'mousemove', String(x), String(y), 'sleep', '0.2', 'mousedown', '1', 'mousemove', String(x - 50), String(y), 'mousemove', String(x - 100), String(y), 'mouseup', '1']);
  const grown = await waitFor('the card grown', () => {
    const now = desktop.windowInfo(id);
    return now.width > before.width + 90 ? now : undefined;
  }, 10_000);
  const size = await waitFor('the new size stored', () =>
    bar.evaluate(`(() => { const size = JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraOverlaySize; return size !== 100 ? size : undefined; })()`));
  assert.ok(Math.abs(size - ((grown.width - 28) / 256) * 100) < 0.5, `stored ${size} for a card ${grown.width - 28} wide`);

  // The gear in the card's top-right corner, under the pointer, opens the settings at the camera.
  const card = cardOnScreen();
  desktop.x('xdotool', ['mousemove', String(card.x + card.width - 30), String(card.y + 30)]);
  desktop.x('xdotool', ['mousemove', String(card.x + card.width - 26), String(card.y + 26), 'click', '1']);
  await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  const settings = await desktop.connect(app.port, '/recorder.html');
  await waitFor('the camera section', () => settings.evaluate(`document.querySelector('.rs-body[data-section="camera"]') !== null || undefined`));

  // A setting changed there sends the card again: it keeps the size the pointer gave it.
  for (const mirrored of [false, true]) {
    await pressShown(settings, 'the mirror switch', '.lq-switch', 'Mirror the camera overlay');
    await waitFor(`the mirror ${mirrored ? 'on' : 'off'}`, () =>
      bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraMirror === ${mirrored} || undefined`));
    // Room for the card's update to arrive.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = desktop.windowInfo(id);
    assert.deepEqual([now.x, now.y, now.width, now.height], [grown.x, grown.y, grown.width, grown.height], `mirror ${mirrored}`);
  }
  await press(settings, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);
});

test('the bar\'s camera-only take records the rectangle framed in the settings card, mirrored', async () => {
  await bar.evaluate(`(() => {
    const select = document.querySelector('select[name="capture-mode"]');
    select.value = 'audio';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await waitFor('the camera-only mode', () =>
    bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).captureMode === 'webcam' || undefined`));
  const file = await takeWith(() => recordFor(3));
  const { streams: [video] } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height',
    '-of', 'json', file], { encoding: 'utf8' }));
  // The stored framing is the right half of the 1280 x 720 picture, whole in height.
  assert.deepEqual([video.width, video.height], [640, 720]);
  for (const [k, colour] of [BARS[5], BARS[4], BARS[3]].entries()) {
    const frames = patchColours(file, ((k + 0.5) / 3) * video.width, video.height / 2).slice(15);
    assert.ok(frames.filter((f) => colourNear(f.rgb, colour, 40)).length >= frames.length * 0.8,
      `bar ${k}: ${JSON.stringify(frames.slice(0, 4).map((f) => f.rgb))}, expected ${colour}`);
  }
});

test('the bar closed lets go of the camera; the camera dialog\'s framing, zoomed with its right edge handle pressed past the frame, is the camera take\'s picture', async () => {
  const offBefore = (await events('camera-capture-status')).length;
  // The bar's window goes with the press, and its page's connection with it.
  await press(bar, 'the bar\'s close button', '[data-action="close"]').catch((error) => {
    if (error.message !== 'WebSocket connection closed') throw error;
  });
  await waitFor('the bar and the card gone', () => desktop.windows('Lumenquill Recorder').length + desktop.windows('Camera').length === 0 || undefined, 20_000);
  await waitFor('the camera off', async () => (await events('camera-capture-status')).slice(offBefore).some((s) => s.status === 'off') || undefined, 20_000);

  await page.evaluate(`localStorage.setItem('ve_camera_record_prefs', JSON.stringify({ countdownSeconds: 0 }))`);
  if (!(await page.evaluate(`document.querySelector('.lq-home-header') !== null`))) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null || undefined`));
  }
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, 'the Camera only card', '[data-mode="camera"]');
  await press(page, 'Continue', '[data-action="continue"]');
  await waitFor('the camera live in the dialog', () => page.evaluate(`document.querySelector('.cameraRecord__stage')?.dataset.live === '' || undefined`), 30_000);
  await press(page, 'Adjust framing', '.cameraRecord__framing button', 'Adjust framing');
  // The frame fills the stage, and its right handle, dragged to three quarters of it, keeps the
  // left three quarters of the picture as the user sees it (mirrored), about its middle line.
  const { frame, handle } = await waitFor('the framing editor', () => page.evaluate(`(() => {
    const rect = (selector) => { const r = document.querySelector(selector)?.getBoundingClientRect(); return r && { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const frame = rect('.cameraRecord .zoomFraming__frame');
    const handle = rect('.cameraRecord .zoomFraming__handle[data-handle="right"]');
    return frame && handle ? { frame, handle } : undefined;
  })()`));
  const stageWidth = await page.evaluate(`document.querySelector('.cameraRecord__stage').getBoundingClientRect().width`);
  assert.ok(frame.width > stageWidth / 2, `the frame is ${frame.width} x ${frame.height} in a stage ${stageWidth} wide`);
  // At the whole picture the handle sits on the frame's edge: pressed on its outer half, past the
  // frame's own edge, where it is drawn whole.
  const from = { x: handle.x + handle.width * 0.75, y: handle.y + handle.height / 2 };
  assert.ok(from.x > frame.x + frame.width, `the press at ${from.x}, the frame's right at ${frame.x + frame.width}`);
  await dragAcross(page, from, { x: frame.x + frame.width * 0.75, y: from.y }, 12);
  const crop = await waitFor('the framing stored', () =>
    page.evaluate(`JSON.parse(localStorage.getItem('ve_camera_record_prefs')).crop ?? undefined`));
  assert.ok(Math.abs(crop.amount - 133.3) < 2 && Math.abs(crop.x - 62.5) < 2 && Math.abs(crop.y - 50) < 2, JSON.stringify(crop));
  await press(page, 'Done', '.cameraRecord__framing button', 'Done');

  const finished = (await events('recording-finished')).length;
  await press(page, 'the Record button', '.cameraRecord button[data-action="record"]');
  await waitFor('the take recording', () => page.evaluate(`document.querySelector('.cameraRecord__badge') !== null || undefined`), 30_000);
  await recordFor(3);
  await press(page, 'the Stop button', '.cameraRecord button[data-action="stop"]');
  const [done] = (await eventSeen('recording-finished', finished + 1)).slice(finished);
  const { streams: [video] } = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height',
    '-of', 'json', done.path], { encoding: 'utf8' }));
  // Three quarters of 1280 x 720 at the zoom stored, in even pixels.
  const width = 2 * Math.floor(1280 / (crop.amount / 100) / 2);
  const height = 2 * Math.floor(720 / (crop.amount / 100) / 2);
  assert.ok(Math.abs(video.width - width) <= 2 && Math.abs(video.height - height) <= 2, `${video.width} x ${video.height}, expected ${width} x ${height}`);
  // Across its middle: the mirrored bars from the seen left, five of the six, the last in part.
  const seen = [BARS[5], BARS[4], BARS[3], BARS[2], BARS[1]];
  for (const [k, colour] of seen.entries()) {
    const x = Math.min(video.width - 4, (((k + 0.5) / 6) / 0.75) * video.width);
    const frames = patchColours(done.path, x, video.height / 2).slice(15);
    assert.ok(frames.filter((f) => colourNear(f.rgb, colour, 40)).length >= frames.length * 0.8,
      `bar ${k} at x ${x.toFixed(0)}: ${JSON.stringify(frames.slice(0, 4).map((f) => f.rgb))}, expected ${colour}`);
  }
});
