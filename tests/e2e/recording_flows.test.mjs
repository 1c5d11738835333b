// The recorder's windows and flows in the running application: the camera dialog, the settings card,
// the bar's camera and its card's words while a slow camera starts; Record from the home screen
// becoming a new project; a voiceover from the editor's timeline landing at its playhead; an
// assistant driving the recorder through the installed tool server; and an exit in the middle of a
// take waits for the file to be finished. The last test ends the application.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, press, pressKey, startDesktop, waitFor } from './desktop.mjs';
import { launchRecorder, peakDb, probeVideo, recorderDriver, videoPackets, webDir } from './recording_fixtures.mjs';

let desktop;
let app;
let page;
let takes;
let events;
/** An assistant connected through the installed tool server (the official MCP client). */
let client;
let invoke, appLog, eventSeen, screenRequest;
/** While this file is there, the test camera's pictures begin some seconds after it is opened, as a slow camera's do. */
let slowCamera;

before(async () => {
  desktop = await startDesktop();
  // The application finds the test camera's ffmpeg on its search path: the one found first waits
  // before it runs the real one while `slowCamera` is there.
  const found = path.join(desktop.root, 'slow-camera');
  mkdirSync(found);
  slowCamera = path.join(desktop.root, 'slow-camera-on');
  const ffmpeg = execFileSync('sh', ['-c', 'command -v ffmpeg'], { encoding: 'utf8' }).trim();
  writeFileSync(path.join(found, 'ffmpeg'), `#!/bin/sh\ncase "$*" in *testsrc2*) [ -e '${slowCamera}' ] && sleep 6 ;; esac\nexec '${ffmpeg}' "$@"\n`);
  chmodSync(path.join(found, 'ffmpeg'), 0o755);
  desktop.env.PATH = `${found}:${desktop.env.PATH}`;
  ({ app, page, takes, events } = await launchRecorder(desktop));
  ({ invoke, appLog, eventSeen, screenRequest } = recorderDriver({ desktop, page, takes, events }));
});

after(async () => {
  await client?.close().catch(() => undefined);
  await desktop?.stop();
});

// The encoder trials' record, built from the pages' own sources and run in the main page: the
// trials open a camera device, which the test camera has none of, so their verdicts are given.
async function loadEncoderVerdicts() {
  const esbuild = createRequire(path.join(webDir, 'package.json'))('esbuild');
  const { outputFiles } = await esbuild.build({
    stdin: {
      contents: `
        export * from './src/recording/encoderScan';
        export { recordingEncoderCandidates, verdictKey } from './src/recording/encoderChoice';
        export { SidecarFfmpegRunner } from './src/media/ffmpegRunner';
      `,
      resolveDir: webDir,
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: '__lqVerdicts',
    target: 'chrome102',
    logLevel: 'silent',
  });
  await page.evaluate(outputFiles[0].text);
}

/**
 * The bar opened through the core as the main window's record flow opens it, at 720 lines with
 * `prefs`, its camera on or off, and the screen's encoder verdict given as the home screen's take
 * below gives it (a speed trial here is a matter of load).
 */
async function openBar(prefs, camera) {
  await page.evaluate(`(() => {
    localStorage.setItem('ve_recorder_prefs', ${JSON.stringify(JSON.stringify({ folder: takes, resolution: 720, ...prefs }))});
    localStorage.setItem('ve_recorder_toolbar_camera', JSON.stringify({ camera: ${camera}, at: Date.now() }));
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);
  assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null || undefined`), 20_000);
  return bar;
}

// The record flow from the home screen's Record button (a take before may have opened a project).
async function startRecordFlow(mode) {
  if (!(await page.evaluate(`document.querySelector('.lq-home-header') !== null`))) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  }
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, `the ${mode} card`, `[data-mode="${mode}"]`);
  await press(page, 'Continue', '[data-action="continue"]');
}

test('the camera dialog shows the test camera live and records a camera take', async () => {
  await loadEncoderVerdicts();
  await page.evaluate(`(async () => {
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ folder: ${JSON.stringify(takes)}, format: 'mkv', mic: true }));
    const V = window.__lqVerdicts;
    const store = new V.EncoderVerdicts();
    store.load(await V.ffmpegIdentity(new V.SidecarFfmpegRunner()));
    const source = { kind: 'camera', platform: 'linux', device: 'testsrc2', width: 1280, height: 720, deviceFps: 30, outputFps: 30,
      resolution: 'native', quality: 'best', mirror: true };
    for (const pipeline of V.recordingEncoderCandidates(source)) store.verdicts.set(V.verdictKey(source, pipeline), pipeline.encoder === 'libx264');
    store.save();
  })()`);
  await startRecordFlow('camera');
  const stage = (expression) => page.evaluate(`(() => { const stage = document.querySelector('.cameraRecord__stage'); return ${expression}; })()`);
  await waitFor('the camera live in the dialog', () => stage(`stage && stage.dataset.live === '' || undefined`), 30_000)
    .catch(async (error) => assert.fail(`${error.message}; the page reads ${await page.evaluate(`document.querySelector('[role="dialog"]')?.textContent`)}`));
  // The preview draws the core's 960 x 540 pictures, and they change: the pattern moves.
  const pixels = () => page.evaluate(`(() => {
    const canvas = document.querySelector('.cameraRecord__stage canvas');
    if (!canvas || canvas.width === 0) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4 * 97) sum += data[i] + data[i + 1] + data[i + 2];
    return { width: canvas.width, height: canvas.height, sum };
  })()`);
  const first = await waitFor('a picture on the preview', async () => ((await pixels())?.sum > 0 ? pixels() : undefined), 20_000);
  assert.deepEqual([first.width, first.height], [960, 540]);
  await waitFor('a newer picture', async () => ((await pixels()).sum !== first.sum || undefined), 20_000);
  assert.equal(await stage(`stage.querySelector('canvas').getAttribute('aria-label')`), 'Preview of Lumenquill Test Camera');

  const finishedBefore = (await events('recording-finished')).length;
  await page.evaluate(`document.querySelector('.cameraRecord button[data-action="record"]').scrollIntoView({ block: 'center' })`);
  await press(page, 'the Record button', '.cameraRecord button[data-action="record"]');
  await waitFor('the countdown on the stage', () => stage(`stage.querySelector('.cameraRecord__countdown')?.textContent === '3' || undefined`), 10_000)
    .catch(async (error) => assert.fail(`${error.message}; the dialog reads ${await page.evaluate(`document.querySelector('.cameraRecord')?.textContent`)}`));
  await waitFor('the take recording', () => stage(`stage.querySelector('.cameraRecord__badge') !== null || undefined`), 30_000);
  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  await page.evaluate(`document.querySelector('.cameraRecord button[data-action="stop"]').scrollIntoView({ block: 'center' })`);
  await press(page, 'the Stop button', '.cameraRecord button[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mkv$/);
  assert.equal(path.dirname(finished.path), takes);
  const streams = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_packets:format=duration', '-of', 'json', finished.path], { encoding: 'utf8' }));
  const video = streams.streams.find((s) => s.codec_type === 'video');
  assert.deepEqual([video.codec_name, video.width, video.height], ['h264', 1280, 720]);
  assert.ok(Number(video.nb_read_packets) >= 60, `${video.nb_read_packets} packets`);
  assert.equal(streams.streams.find((s) => s.codec_type === 'audio')?.codec_name, 'aac');
  // Back in setup, Escape closes the dialog, which lets go of the camera.
  await waitFor('the dialog back in setup', () => stage(`stage.querySelector('.cameraRecord__badge') === null || undefined`), 20_000);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.cameraRecord') === null || undefined`));
  await waitFor('the camera off', async () => (await events('camera-capture-status')).at(-1)?.status === 'off' || undefined, 20_000);
});

test('the settings card refuses a taken shortcut with its sentence, and its fields read back after a restart', async () => {
  let bar;
  const openCard = async () => {
    assert.deepEqual(await invoke('open_recorder_window'), { ok: true, value: null });
    bar = await desktop.connect(app.port, '/recorder-window.html');
    await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
    const card = await desktop.connect(app.port, '/recorder.html');
    await waitFor('the card drawn', () => card.evaluate(`document.querySelector('[role="dialog"]') !== null || undefined`), 20_000);
    await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
    return card;
  };
  let card = await openCard();
  const inCard = (expression) => card.evaluate(expression);
  const showSection = async (label, id) => {
    await press(card, `the ${label} tab`, '[role="tab"]', label);
    await waitFor(`the ${label} section`, () => card.evaluate(`document.querySelector('.rs-body[data-section="${id}"]') !== null || undefined`));
  };
  await showSection('Shortcuts', 'shortcuts');
  await press(card, 'Change on the Record row', '[data-row="record"] button', 'Change');
  // Ctrl+Alt+Shift+D is the Draw shortcut.
  await pressKey(card, 'D', 'KeyD', 68, 2 | 1 | 8);
  const alert = () => inCard(`document.querySelector('[data-row="record"] [role="alert"]')?.textContent ?? null`);
  assert.equal(await waitFor('the refusal', alert), 'Already used by Draw — pick different keys or change that one first.');
  assert.equal(await inCard(`document.querySelector('[data-row="record"]').dataset.capturing`), '');
  await pressKey(card, 'r', 'KeyR', 82, 2 | 1);
  const caps = (row) => inCard(`[...document.querySelectorAll('[data-row="${row}"] kbd')].map((k) => k.textContent).join('+')`);
  await waitFor('the new Record shortcut', async () => (await caps('record')) === 'Ctrl+Alt+R' || undefined);
  assert.equal(await alert(), null);

  await showSection('File', 'file');
  await inCard(`(() => { const s = document.querySelector('.rs-body select'); s.value = 'mkv'; s.dispatchEvent(new Event('change', { bubbles: true })); })()`);
  await showSection('General', 'general');
  await press(card, 'the countdown switch', 'input[role="switch"]');
  await waitFor('the settings stored', () => bar.evaluate(`(() => {
    const p = JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}');
    return p.format === 'mkv' && p.screenCountdownSeconds === 0 && p.recordHotkey?.code === 'KeyR' || undefined;
  })()`));
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  // A restart of both pages: what the card shows comes from the stored record.
  await invoke('close_recorder_toolbar');
  await waitFor('the bar closed', () => desktop.windows('Lumenquill Recorder').length === 0 || undefined, 20_000);
  card = await openCard();
  await showSection('Shortcuts', 'shortcuts');
  assert.equal(await caps('record'), 'Ctrl+Alt+R');
  assert.equal(await caps('draw'), 'Ctrl+Alt+Shift+D');
  await showSection('File', 'file');
  assert.equal(await card.evaluate(`document.querySelector('.rs-body select').value`), 'mkv');
  await showSection('General', 'general');
  assert.equal(await card.evaluate(`document.querySelector('input[role="switch"]').checked`), false);
  await press(card, 'Done', 'button', 'Done');
  await invoke('close_recorder_toolbar');
});

test('the bar\'s camera: the button turns it on with its card, a camera-only take records it, and off hides the card', async () => {
  // The camera dialog's test left the test camera's verdicts in the store the bar reads; the main
  // window leaves the bar a request that offers the camera, as its record flow does.
  const bar = await openBar({ format: 'mkv', mic: false, desktopAudio: false, captureMode: 'none', screenCountdownSeconds: 0, audioCountdownSeconds: 0,
    cameraOutput: 'separate' }, true);
  const storedMode = () => bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}').captureMode ?? null`);
  const statusesBefore = (await events('camera-capture-status')).length;
  await press(bar, 'the bar\'s camera button', '[data-action="camera"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar holds ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML`)}`));
  await waitFor('the camera-only mode stored', async () => (await storedMode()) === 'webcam' || undefined);
  await waitFor('the camera card shown', () => desktop.windows('Camera').length === 1 || undefined, 20_000);
  await waitFor('the camera live for the bar', async () =>
    (await events('camera-capture-status')).slice(statusesBefore).some((s) => s.status === 'live') || undefined, 20_000);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="camera"]').value`), 'testsrc2');

  // The settings card's Size slider: while it moves the camera card takes the size being dragged,
  // and its release stores the value it ends at.
  await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
  const card = await desktop.connect(app.port, '/recorder.html');
  await waitFor('the settings window shown', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  await press(card, 'the Camera tab', '[role="tab"]', 'Camera');
  await waitFor('the camera section', () => card.evaluate(`document.querySelector('.rs-body[data-section="camera"]') !== null || undefined`));
  const [cameraWindow] = desktop.windows('Camera');
  const cardWidth = () => desktop.windowInfo(cameraWindow).width;
  const stored = cardWidth();
  const slide = (value, event) => card.evaluate(`(() => {
    const slider = [...document.querySelectorAll('.rs-field')].find((f) => f.querySelector('label')?.textContent.startsWith('Size'))?.querySelector('input[type="range"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, '${value}');
    slider.dispatchEvent(new Event('${event}', { bubbles: true }));
  })()`);
  await slide(200, 'input');
  // At 100 % the rectangle card is 256 pixels wide; at 200 % it is 512.
  await waitFor('the camera card at the dragged size', () => Math.abs(cardWidth() - stored - 256) <= 2 || undefined, 20_000);
  assert.equal(await bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraOverlaySize ?? 100`), 100);
  await slide(150, 'input');
  await slide(150, 'change');
  await waitFor('the released size stored', () =>
    bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_prefs')).cameraOverlaySize === 150 || undefined`));
  await waitFor('the camera card at the stored size', () => Math.abs(cardWidth() - stored - 128) <= 2 || undefined, 20_000);

  // The switch that hides the editor while recording: turned on, the editor leaves the screen at
  // once and stays away through the take below.
  const main = await desktop.mainWindow();
  const mainShown = () => desktop.windowInfo(main).mapState === 'IsViewable';
  // "on" or "off", once the card shows it.
  const hideSwitch = () => card.evaluate(`(() => {
    const input = [...document.querySelectorAll('.lq-switch')].find((s) => s.textContent === 'Hide Lumenquill while recording')?.querySelector('input');
    return input ? (input.checked ? 'on' : 'off') : null;
  })()`);
  await press(card, 'the General tab', '[role="tab"]', 'General');
  assert.equal(await waitFor('the hide switch', hideSwitch), 'off');
  await press(card, 'the switch that hides Lumenquill', '.lq-switch', 'Hide Lumenquill while recording');
  await waitFor('the editor hidden', () => !mainShown() || undefined, 20_000);
  await waitFor('the switch on', async () => (await hideSwitch()) === 'on' || undefined);
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  const finishedBefore = (await events('recording-finished')).length;
  const started = (await events('recording-started')).length;
  await press(bar, 'the bar\'s Record button, once the camera and an encoder are ready', '[data-action="record"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar reads ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML.slice(0, 200)`)}`));
  await eventSeen('recording-started', started + 1);
  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the camera take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  assert.equal(mainShown(), false, 'the editor stays hidden through the take');
  await press(bar, 'Stop', '[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  // The finished take brings the editor forward with the new recording.
  await waitFor('the editor back after the take', () => mainShown() || undefined, 20_000);
  assert.equal(path.dirname(finished.path), takes);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mkv$/);
  const { streams } = probeVideo(finished.path);
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width, s.height]), [['h264', 1280, 720]]);
  assert.ok(videoPackets(finished.path) >= 60, `${videoPackets(finished.path)} packets`);

  // With the screen as well and the camera in a file of its own, the take is two encoders and the
  // camera one opens the camera device itself; the test camera has no device node, so the pages
  // refuse its command line before anything runs, and the bar keeps the camera live for its card.
  // The card is then only the user's view of the camera, which goes to a file of its own: the bar
  // asks the core to keep it out of the screen video, and this desktop, where any program may read
  // the whole screen, cannot, which the core says.
  const unkept = '[camera overlay] could not set whether it is recorded';
  await waitFor('the bar back in setup', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'setup' || undefined`));
  assert.ok(!appLog().includes(unkept), 'a card that is the camera in the take was asked out of the screen video');
  await bar.evaluate(`(() => {
    const select = document.querySelector('select[name="capture-mode"]');
    select.value = 'screen';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await waitFor('the screen-and-camera mode stored', async () => (await storedMode()) === 'both' || undefined);
  await waitFor('the core told to keep the card out of the screen video', () => appLog().includes(unkept) || undefined, 10_000);
  await press(bar, 'the bar\'s Record button, once the screen\'s encoder is ready', '[data-action="record"]')
    .catch(async (error) => assert.fail(`${error.message}; the bar reads ${await bar.evaluate(`document.querySelector('.lq-recorder-bar')?.outerHTML.slice(0, 200)`)}`));
  const alert = await waitFor('the refusal', () => bar.evaluate(`document.querySelector('.lq-recorder-bar [role="alert"]')?.textContent ?? undefined`), 20_000);
  assert.equal(alert, 'Invalid recording camera.');
  assert.equal((await events('recording-started')).length, started + 1);
  assert.equal(desktop.windows('Camera').length, 1);
  // That take began with the switch on, so the editor went away again; turned off, it comes back.
  await waitFor('the editor hidden for the next take', () => !mainShown() || undefined, 20_000);
  await press(bar, 'the bar\'s settings button', '[data-action="settings"]');
  await waitFor('the settings window shown again', () => desktop.windows('Recording settings').length === 1 || undefined, 20_000);
  await press(card, 'the switch that hides Lumenquill', '.lq-switch', 'Hide Lumenquill while recording');
  await waitFor('the editor shown with the switch off', () => mainShown() || undefined, 20_000);
  await waitFor('the switch off', async () => (await hideSwitch()) === 'off' || undefined);
  await press(card, 'Done', 'button', 'Done');
  await waitFor('the settings window hidden again', () => desktop.windows('Recording settings').length === 0 || undefined, 20_000);

  const offBefore = (await events('camera-capture-status')).length;
  await press(bar, 'the bar\'s camera button', '[data-action="camera"]');
  await waitFor('the screen mode stored', async () => (await storedMode()) === 'screen' || undefined);
  await waitFor('the camera card hidden', () => desktop.windows('Camera').length === 0 || undefined, 20_000);
  await waitFor('the camera off', async () =>
    (await events('camera-capture-status')).slice(offBefore).some((s) => s.status === 'off') || undefined, 20_000);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

/**
 * What the middle of the camera card `id` shows, read from the screen (its outline, shadow and
 * handles lie outside): how many pixels are coloured (the test pattern) and how many light grey
 * (its words), and the rows those span.
 */
function cardShows(id) {
  const { x, y, width, height } = desktop.windowInfo(id);
  const rgb = execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-'],
    { env: desktop.env, maxBuffer: 1 << 26 });
  let coloured = 0;
  let light = 0;
  let top = Infinity;
  let bottom = -Infinity;
  for (let row = Math.round(height * 0.3); row < height * 0.7; row++) {
    for (let col = Math.round(width * 0.15); col < width * 0.85; col++) {
      const [r, g, b] = rgb.subarray((row * width + col) * 3, (row * width + col) * 3 + 3);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured++;
      else if (r > 120) {
        light++;
        top = Math.min(top, row);
        bottom = Math.max(bottom, row);
      }
    }
  }
  return { coloured, light, rows: light > 0 ? bottom - top + 1 : 0 };
}

test('the camera card says the camera is starting until its first picture, then shows the picture', async () => {
  writeFileSync(slowCamera, '');
  let bar;
  try {
    bar = await openBar({ format: 'mkv', mic: false, desktopAudio: false, captureMode: 'both', cameraOutput: 'overlay', screenCountdownSeconds: 0 }, true);
    await waitFor('the camera card shown', () => desktop.windows('Camera').length === 1 || undefined, 20_000);
    const [card] = desktop.windows('Camera');
    // One line of light words across the middle of a black card, while the camera starts.
    const words = await waitFor('words on the camera card', () => {
      const shown = cardShows(card);
      return shown.light > 40 ? shown : undefined;
    }, 5_000).catch((error) => assert.fail(`${error.message}; the card shows ${JSON.stringify(cardShows(card))}`));
    assert.equal(await bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.camera`), 'starting');
    assert.ok(words.coloured === 0 && words.rows < 20, `the card shows ${JSON.stringify(words)}`);
  } finally {
    rmSync(slowCamera, { force: true });
  }
  await waitFor('the camera live', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.camera === 'live' || undefined`), 20_000);
  const [card] = desktop.windows('Camera');
  await waitFor('the test pattern on the card', () => cardShows(card).coloured > 1000 || undefined, 10_000)
    .catch((error) => assert.fail(`${error.message}; the card shows ${JSON.stringify(cardShows(card))}`));
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
  await waitFor('the camera card gone', () => desktop.windows('Camera').length === 0 || undefined, 20_000);
});

test('a take stopped the moment it starts leaves the bar ready for the next, whichever word of its end comes first', async () => {
  // A stop this early ends the take before the encoder has anything, most often before it has
  // reached the sound inputs: the core reports the failed take as an event and as the stop's
  // answer, in either order.
  const bar = await openBar({ mic: true, desktopAudio: true, captureMode: 'screen', screenCountdownSeconds: 0 }, false);
  const barState = () => bar.evaluate(`(() => {
    const root = document.querySelector('.lq-recorder-bar');
    return root && { phase: root.dataset.phase, text: root.innerText, record: document.querySelector('[data-action="record"]')?.disabled ?? null };
  })()`);
  for (let round = 1; round <= 6; round += 1) {
    await waitFor(`round ${round}: Record ready`, async () => (await barState())?.record === false || undefined, 30_000);
    await press(bar, 'Record', '[data-action="record"]');
    await waitFor(`round ${round}: Stop`, () => bar.evaluate(`document.querySelector('[data-action="stop"]') !== null || undefined`), 20_000, 10);
    await press(bar, 'Stop, at once', '[data-action="stop"]');
    let state;
    await waitFor(`round ${round}: the bar back in setup`, async () => {
      state = await barState();
      return state?.phase === 'setup' || undefined;
    }, 15_000).catch((error) => assert.fail(`${error.message}; the bar shows ${JSON.stringify(state)}`));
    assert.deepEqual(await invoke('recording_status'), { ok: true, value: false });
    // A failure that says where data was kept names a file that is there.
    const kept = /data was kept at (.+?\.mp4)\./.exec(state.text)?.[1];
    if (kept !== undefined) assert.ok(existsSync(kept), `round ${round}: the bar says data was kept at ${kept}, which is not there`);
  }
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

// Every file under `dir`, with its path from there.
const filesUnder = (dir) => (existsSync(dir) ? readdirSync(dir, { recursive: true }).map(String) : []);

test('from the home screen: Record, Screen only, Continue, Record; 3, 2, 1; stopped after 5 s it becomes a new project', async () => {
  const recordings = path.join(desktop.home, 'Videos', 'Lumenquill Recordings');
  const projects = path.join(desktop.appDataDir, 'projects');
  const projectFilesBefore = new Set(filesUnder(projects));
  // A 720-line take keeps the software encoder ahead of the screen on a busy machine; whether it
  // passed its speed trial here is a matter of the machine's load at that moment, so the trials'
  // verdict for it is given as a pass and the bar's own check picks it.
  await page.evaluate(`(() => {
    localStorage.setItem('ve_recorder_prefs', JSON.stringify({ resolution: 720 }));
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);
  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;

  // The takes before made a project of their own and opened it; this one starts from the home screen.
  if (!(await page.evaluate(`document.querySelector('.lq-home-header') !== null`))) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
    await waitFor('the home screen', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  }
  await press(page, 'the home screen\'s Record button', '[data-action="record"]');
  await press(page, 'the Screen only card', '[data-mode="screen"]');
  assert.equal(await page.evaluate(`document.querySelector('[data-mode="screen"]').getAttribute('aria-checked')`), 'true');
  await press(page, 'Continue', '[data-action="continue"]');

  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the recorder bar on screen', () => desktop.windows('Lumenquill Recorder').length === 1 || undefined, 20_000);
  // What the bar's count shows, as it changes.
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null`));
  await bar.evaluate(`(() => {
    window.__counts = [];
    new MutationObserver(() => {
      const n = document.querySelector('[data-role="countdown"]')?.textContent ?? null;
      if (n !== null && window.__counts.at(-1) !== n) window.__counts.push(n);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  })()`);
  await press(bar, 'the bar\'s Record button, once an encoder is ready', '[data-action="record"]');
  await waitFor('the countdown window', () => desktop.windows('Recording countdown').length === 1 || undefined, 10_000);
  const countdown = await desktop.connect(app.port, '/recording-countdown.html');
  const shown = await waitFor('a number on the countdown window', () =>
    countdown.evaluate(`document.querySelector('.recordingCountdown__n')?.textContent ?? null`), 5000);
  assert.match(shown, /^[123]$/);
  await eventSeen('recording-started', startedBefore + 1);
  assert.deepEqual(await bar.evaluate('window.__counts'), ['3', '2', '1']);
  await waitFor('the countdown window gone', () => desktop.windows('Recording countdown').length === 0 || undefined, 10_000);

  const progress = (await events('recording-progress')).length;
  await waitFor('five seconds of recording', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 5) || undefined, 30_000);
  // The switch that hides the editor is off: it stays on screen through the take.
  assert.equal(desktop.windowInfo(await desktop.mainWindow()).mapState, 'IsViewable');
  // Drawing is on in the settings, but this desktop runs no compositing manager: the bar says why
  // there is no drawing rather than leaving it to the console.
  assert.equal(await waitFor('the drawing refusal in the bar', () => bar.evaluate(`document.querySelector('.lq-recorder-bar__message')?.textContent ?? undefined`)),
    'Drawing on the screen needs a compositing window manager, which this desktop is not running; without one the drawing overlay would turn the recording black.');
  await press(bar, 'Stop', '[data-action="stop"]');
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(path.dirname(finished.path), recordings);
  assert.match(path.basename(finished.path), /^Recording \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\.mp4$/);
  const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(streams, ['aac,audio', 'h264,video']);
  const duration = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim());
  assert.ok(duration >= 4.5, `${duration} s recorded`);
  // The picture's first frame and the sound's first sample are both stamped at the take's start
  // (an encoder that reorders pictures stamped the first one two frames in).
  const starts = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,start_time', '-of', 'csv=p=0', finished.path],
    { encoding: 'utf8' }).trim().split('\n').map((line) => line.split(','));
  assert.deepEqual(starts.map(([type]) => type).sort(), ['audio', 'video']);
  for (const [type, start] of starts) assert.ok(Math.abs(Number(start)) < 0.005, `the ${type} starts at ${start} s`);

  // The main window makes a project of the take and opens the editor on it.
  const project = await waitFor('a new project holding the recording', () =>
    filesUnder(projects).filter((file) => !projectFilesBefore.has(file) && file.endsWith('.json'))
      .find((file) => readFileSync(path.join(projects, file), 'utf8').includes(JSON.stringify(finished.path).slice(1, -1))), 30_000);
  assert.ok(project);
  // The bar's log of recent takes holds the take's frames.
  const [entry] = await bar.evaluate(`JSON.parse(localStorage.getItem('ve_recorder_recent_recordings'))`);
  assert.deepEqual([entry.width, entry.height, entry.fps], [1280, 720, 30]);
  assert.ok(entry.frames >= 100, `${entry.frames} frames`);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

test('the timeline\'s record-audio button: a take in the bar lands as a clip at the playhead on a free audio track', async () => {
  // The home-screen take left its project open in the editor, its screen recording in the media.
  const projects = path.join(desktop.appDataDir, 'projects');
  await page.evaluate(`localStorage.setItem('ve_recorder_prefs', JSON.stringify({ ...JSON.parse(localStorage.getItem('ve_recorder_prefs') ?? '{}'),
    audioSource: 'microphone', audioCountdownSeconds: 0, audioAddToTimeline: true, audioPlayTimeline: false }))`);
  // The take went to the new project's media; it goes on the timeline from its card.
  await press(page, 'the take\'s card\'s add button', '.lq-media-quick-add');
  const ruler = await waitFor('the timeline\'s ruler', () => page.evaluate(`(() => {
    const r = document.querySelector('.timelineRuler')?.getBoundingClientRect();
    return r && r.width > 0 ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
  })()`), 30_000).catch(async (error) =>
    assert.fail(`${error.message}; the page shows ${await page.evaluate(`(document.querySelector('.timeline') ?? document.body).outerHTML.slice(0, 600)`)}`));
  const caret = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  const length = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuemax'))`);
  const x = ruler.left + ruler.width * 0.4;
  const y = ruler.top + ruler.height / 2;
  for (const [type, buttons] of [['mouseMoved', 0], ['mousePressed', 1], ['mouseReleased', 0]]) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
  }
  const placement = await waitFor('the playhead moved into the clip', async () => {
    const at = await caret();
    return Math.abs(at - length * 0.4) < 0.25 ? at : undefined;
  });

  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;
  const waveformBefore = (await events('recording-waveform')).length;
  await press(page, 'the timeline\'s record-audio button', '.timelineToolbar [data-action="record-audio"]');
  await waitFor('the recorder bar on screen', () => desktop.windows('Lumenquill Recorder').length === 1 || undefined, 20_000);
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar in its sound form', () => bar.evaluate(`document.querySelector('select[name="capture-mode"]')?.disabled === true || undefined`), 20_000);
  const tone = desktop.playTone('micsink', 0.5, 30);
  try {
    await press(bar, 'the bar\'s Record button', '[data-action="record"]');
    await eventSeen('recording-started', startedBefore + 1);
    // The editor draws the take as it grows, on the track it will land on.
    await waitFor('the live waveform on the timeline', () =>
      page.evaluate(`document.querySelector('.timelineLiveRecording[data-active]') !== null || undefined`), 20_000);
    const progress = (await events('recording-progress')).length;
    await waitFor('three seconds of voiceover', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
    await press(bar, 'Stop', '[data-action="stop"]');
  } finally {
    tone.kill();
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.ok((await events('recording-waveform')).length > waveformBefore);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', finished.path],
    { encoding: 'utf8' }));
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);
  const duration = Number(probed.format.duration);
  assert.ok(duration >= 2.5, `${duration} s recorded`);
  assert.ok(Math.abs(peakDb(finished.path, 0) - -6) < 1.5, 'the microphone\'s tone is in the take');

  // The project file gains a sound-only clip of the take at the playhead, on the first free audio
  // track (the storyline's own sound plays with its picture), and nothing else moved.
  const saved = await waitFor('the voiceover clip in the project file', () => {
    for (const file of filesUnder(projects).filter((f) => f.endsWith('.json'))) {
      const project = JSON.parse(readFileSync(path.join(projects, file), 'utf8'));
      const sources = project.sources ?? project.transcript?.sources ?? [];
      const source = sources.find((s) => s.sourcePath === finished.path);
      const clip = source && (project.transcript?.liftedClips ?? []).find((c) => c.sourceId === source.id);
      if (clip) return { project, clip };
    }
    return undefined;
  }, 30_000);
  const { clip } = saved;
  assert.ok(Math.abs(clip.connectStartSec - placement) < 0.05, `placed at ${clip.connectStartSec}, the playhead was at ${placement}`);
  assert.deepEqual([clip.in, clip.audioTrack, clip.videoEnabled, clip.linked], [0, 0, false, false]);
  assert.ok(Math.abs(clip.out - duration) < 0.1, `the clip runs ${clip.out} s of the ${duration} s take`);
  assert.equal(saved.project.transcript.clips.length, 1);
  await waitFor('the notice', () => page.evaluate(`[...document.querySelectorAll('.lq-snackbars *')].some((e) => e.textContent === 'Added recording at the playhead') || undefined`));
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

// The official MCP client, as an assistant connects through the tool server the application installed.
const sdk = path.resolve(import.meta.dirname, '../../bench/mcp_baseline/node_modules/@modelcontextprotocol/sdk/dist/esm');

/** A tool call's answer: the data with its message, or the refusal's text. */
async function tool(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content.find((c) => c.type === 'text')?.text ?? '';
  return result.isError ? { refused: text } : JSON.parse(text);
}
const recorder = (action, value) => tool('recorder_control', value === undefined ? { action } : { action, value });

test('an assistant drives the recorder bar: its mode and settings, a screen take with a stroke in its pen, no pause, and the file', async () => {
  const { Client } = await import(pathToFileURL(path.join(sdk, 'client/index.js')).href);
  const { StdioClientTransport } = await import(pathToFileURL(path.join(sdk, 'client/stdio.js')).href);
  const installed = path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent');
  await waitFor('the installed tool server', () => existsSync(installed) || undefined, 30_000);
  client = new Client({ name: 'e2e-recorder', version: '1.0' });
  await client.connect(new StdioClientTransport({ command: installed, args: [], env: desktop.env, stderr: 'ignore' }));
  // The screen's verdict as the home screen's take gave it.
  await page.evaluate(`(() => {
    const stored = JSON.parse(localStorage.getItem('ve_record_encoder_verdicts'));
    stored.verdicts['linux:0:0:0:1920x1080:720@30+e9:libx264:download'] = true;
    localStorage.setItem('ve_record_encoder_verdicts', JSON.stringify(stored));
  })()`);

  assert.deepEqual(await tool('open_recorder'), { message: 'Opened the recorder toolbar. Check its device and permission status before starting.' });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar rendered', () => bar.evaluate(`document.querySelector('.lq-recorder-bar') !== null || undefined`), 20_000);
  assert.deepEqual(await recorder('set_settings', { fps: 45 }), { refused: 'Invalid value for recorder setting fps.' });
  assert.deepEqual(await recorder('set_settings', { folder: takes, format: 'mkv', mic: false, desktopAudio: false, screenCountdownSeconds: 0, resolution: 720 }),
    { message: 'Recorder settings updated.' });
  assert.deepEqual(await recorder('set_mode', { captureMode: 'none' }), { message: 'Capture mode set to none.' });
  const sound = await recorder('status');
  assert.deepEqual([sound.phase, sound.captureMode, sound.recording], ['setup', 'none', 'audio']);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="capture-mode"]').value`), 'audio');
  await recorder('set_mode', { captureMode: 'screen' });
  const screen = await waitFor('the bar ready to record the screen', async () => {
    const now = await recorder('status');
    return now.canRecord ? now : undefined;
  }, 30_000);
  assert.deepEqual([screen.captureMode, screen.recording, screen.microphone.on, screen.drawing.enabled], ['screen', 'screen', false, true]);
  assert.equal(await bar.evaluate(`document.querySelector('select[name="capture-mode"]').value`), 'screen');
  assert.deepEqual(await recorder('toggle_drawing'),
    { refused: 'Screen drawing is available only while recording the screen with drawing enabled.' });

  // Drawing on the screen needs a compositing window manager; it runs for this take only.
  const compositor = await desktop.startCompositor();
  const started = (await events('recording-started')).length;
  const finishedBefore = (await events('recording-finished')).length;
  assert.deepEqual(await recorder('start'), { message: 'Recording countdown started.' });
  await eventSeen('recording-started', started + 1);
  await waitFor('the bar recording', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'recording' || undefined`), 20_000);
  assert.deepEqual(await recorder('pause'), { refused: 'The desktop recorder backend does not support pausing or resuming an active recording.' });

  // Drawing on, a cyan pen, and a stroke across the middle of the display.
  assert.deepEqual(await recorder('toggle_drawing'), { message: 'Screen drawing toggled.', active: true });
  const overlay = await desktop.connect(app.port, '/draw-overlay.html');
  await waitFor('drawing armed', () => overlay.evaluate(`document.querySelector('.drawOverlay')?.dataset.armed === 'true' || undefined`), 20_000);
  assert.deepEqual(await recorder('set_drawing_color', { color: 'cyan' }), { message: 'Drawing color set to cyan.', color: 'cyan' });
  await waitFor('the pen shown in the bar', () => bar.evaluate(`document.querySelector('[data-color="cyan"]')?.getAttribute('aria-pressed') === 'true' || undefined`));
  const points = [0.3, 0.35, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6].map((x) => ({ x, y: 0.5 }));
  assert.deepEqual(await recorder('add_draw_stroke', { points }), { message: 'Screen stroke committed.', points: 7, color: 'cyan' });
  const pixel = await overlay.evaluate(`(() => {
    const canvas = document.querySelector('.drawOverlay__canvas');
    const ratio = canvas.width / window.innerWidth;
    return [...canvas.getContext('2d').getImageData(Math.round(window.innerWidth * 0.45 * ratio), Math.round(window.innerHeight * 0.5 * ratio), 1, 1).data];
  })()`);
  assert.ok(pixel[0] < 80 && pixel[1] > 180 && pixel[2] > 200 && pixel[3] > 200, `the stroke's middle holds ${JSON.stringify(pixel)}`);
  assert.equal(await bar.evaluate(`document.querySelector('[data-action="clear-drawings"]').disabled`), false);
  assert.deepEqual(await recorder('add_draw_stroke', { points: [{ x: 1.5, y: 0 }] }), { refused: 'Draw stroke coordinates must be between 0 and 1.' });
  assert.deepEqual(await recorder('close_toolbar'), { refused: 'The recorder toolbar can close only while idle; the recorder phase is recording.' });

  const progress = (await events('recording-progress')).length;
  await waitFor('three seconds of the take', async () =>
    (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 3) || undefined, 30_000);
  assert.deepEqual(await recorder('stop'), { message: 'Recording stop requested.' });
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  assert.equal(path.dirname(finished.path), takes);
  assert.match(path.basename(finished.path), /\.mkv$/);
  const { streams } = probeVideo(finished.path);
  assert.deepEqual(streams.map((s) => [s.codec_name, s.width, s.height]), [['h264', 1280, 720]]);
  assert.ok(videoPackets(finished.path) >= 60, `${videoPackets(finished.path)} packets`);
  await waitFor('the bar back in setup', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.phase === 'setup' || undefined`), 20_000);
  await waitFor('the draw overlay hidden with the take', () => desktop.windows('Draw on screen').length === 0 || undefined, 20_000);
  process.kill(-compositor.pid, 'SIGTERM');
  assert.equal((await recorder('status')).lastRecording, finished.path);

  // The minimal form, then the toolbar closed after its answer.
  assert.deepEqual(await recorder('set_toolbar_mode', { minimal: true }), { message: 'Minimized the recorder toolbar.' });
  await waitFor('the minimal bar', () => bar.evaluate(`document.querySelector('.lq-recorder-bar').dataset.minimal === '' && document.querySelector('select[name="capture-mode"]') === null || undefined`));
  await recorder('set_toolbar_mode', { minimal: false });
  assert.deepEqual(await recorder('close_toolbar'), { message: 'Closing the recorder toolbar.' });
  await waitFor('the bar closed', () => desktop.windows('Lumenquill Recorder').length === 0 || undefined, 20_000);

  // The camera-only dialog, opened through the main window's record flow.
  assert.deepEqual(await tool('camera_record_control', { action: 'open' }),
    { message: 'Opened Camera only recording. Check the visible permission and device status before starting.' });
  const camera = await waitFor('the dialog with the test camera', async () => {
    const now = await tool('camera_record_control', { action: 'status' });
    return now.camera ? now : undefined;
  }, 30_000);
  assert.deepEqual([camera.phase, camera.camera.name], ['setup', 'Lumenquill Test Camera']);
  assert.deepEqual(await tool('camera_record_control', { action: 'stop' }), { refused: 'Cannot stop while camera-only recorder phase is setup.' });
  assert.deepEqual(await tool('camera_record_control', { action: 'close' }), { message: 'Closed the Camera only dialog.' });
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.cameraRecord') === null || undefined`));
});

test('an assistant records a voiceover at the open project\'s playhead: no pause, and a second take on the next free audio track', async () => {
  const projects = path.join(desktop.appDataDir, 'projects');
  const voiceover = (action) => tool('voiceover_control', { action });
  assert.deepEqual(await voiceover('pause'), { refused: 'The desktop recorder backend does not support pausing or resuming an active recording.' });
  assert.deepEqual(await tool('open_voiceover'), { message: 'Opened voiceover recording at the current project playhead.' });
  const bar = await desktop.connect(app.port, '/recorder-window.html');
  await waitFor('the bar in its sound form', () => bar.evaluate(`document.querySelector('select[name="capture-mode"]')?.disabled === true || undefined`), 20_000);
  const ready = await waitFor('the bar ready for the voiceover', async () => {
    const now = await voiceover('status');
    return now.canRecord ? now : undefined;
  }, 20_000);
  assert.deepEqual([ready.phase, ready.recording], ['setup', 'audio']);

  const finishedBefore = (await events('recording-finished')).length;
  const startedBefore = (await events('recording-started')).length;
  const tone = desktop.playTone('micsink', 0.5, 30);
  try {
    assert.deepEqual(await voiceover('start'), { message: 'Recording countdown started.' });
    await eventSeen('recording-started', startedBefore + 1);
    const progress = (await events('recording-progress')).length;
    await waitFor('two seconds of voiceover', async () =>
      (await events('recording-progress')).slice(progress).some((p) => p.elapsedSec >= 2) || undefined, 30_000);
    assert.deepEqual(await voiceover('stop'), { message: 'Recording stop requested.' });
  } finally {
    tone.kill();
  }
  const [finished] = (await eventSeen('recording-finished', finishedBefore + 1)).slice(finishedBefore);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', finished.path],
    { encoding: 'utf8' }));
  assert.deepEqual(probed.streams.map((s) => s.codec_type), ['audio']);

  // The first voiceover still lies at the playhead, so this one goes on the next audio track.
  const clips = await waitFor('the second voiceover clip in the project file', () => {
    for (const file of filesUnder(projects).filter((f) => f.endsWith('.json'))) {
      const project = JSON.parse(readFileSync(path.join(projects, file), 'utf8'));
      const source = (project.sources ?? project.transcript?.sources ?? []).find((s) => s.sourcePath === finished.path);
      const lifted = project.transcript?.liftedClips ?? [];
      if (source && lifted.some((c) => c.sourceId === source.id)) return lifted.map((c) => ({ ...c, take: c.sourceId === source.id }));
    }
    return undefined;
  }, 30_000);
  const [first, second] = [clips.find((c) => !c.take), clips.find((c) => c.take)];
  assert.deepEqual([first.audioTrack, second.audioTrack], [0, 1]);
  assert.ok(Math.abs(second.connectStartSec - first.connectStartSec) < 0.05);
  assert.ok(Math.abs(second.out - Number(probed.format.duration)) < 0.1);
  assert.deepEqual(await invoke('close_recorder_toolbar'), { ok: true, value: null });
});

test('quitting during a take waits until its file is finished', async () => {
  const request = screenRequest('At exit.mkv');
  const earlier = (await events('recording-progress')).length;
  const started = (await events('recording-started')).length;
  assert.deepEqual(await invoke('start_recording', { request }), { ok: true, value: null });
  await eventSeen('recording-started', started + 1);
  await waitFor('a second of the last take', async () =>
    (await events('recording-progress')).slice(earlier).some((p) => p.elapsedSec >= 1) || undefined, 20_000);
  await invoke('quit_application');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  // A finished Matroska file: its packets can be counted to the end.
  assert.ok(videoPackets(request.outputPath) >= 30);
});
