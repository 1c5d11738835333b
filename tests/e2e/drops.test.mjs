// Files dropped on the main window from another program, end to end: a real X drag-and-drop from a
// drag source of the tests' own onto the real application. The shell hands the drag to the page as
// window drop events, and the page imports the dropped file and folder into the open project
// through the media import, with the real ffprobe. While the drag rests over the window, its overlay
// says what a drop adds. A camera file with two sound streams dropped so keeps its voice, on the
// second stream, wherever it is then placed: inserted at the playhead, or copied and pasted.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, openSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { centreOf, press, sleep, startDesktop, uncoveredPoint, waitFor } from './desktop.mjs';
import { closeExportDialog, exportFromEditor, setField } from './export_fixtures.mjs';
import { pocketsphinxContinuous, renderPhrases } from './speech_fixtures.mjs';

const DRAG_EVENTS = ['window://drag-enter', 'window://drag-over', 'window://drag-leave', 'window://drag-drop'];

let desktop;
let page;
let projectsDir;
let media;
let source;
let target;
let projectFile;
const SOURCE_POINT = { x: 80, y: 80 };

const projectFiles = () => readdirSync(projectsDir).filter((name) => name.endsWith('.json'));
const readProject = (name) => JSON.parse(readFileSync(path.join(projectsDir, name), 'utf8'));

/** Starts the drag source over `paths`; resolves once its window is up, with its printed lines. */
async function startDragSource(paths) {
  const source = desktop.start(process.env.LQ_DRAG_SOURCE ?? 'lq_drag_source', paths, {
    stdio: ['ignore', 'pipe', openSync(path.join(desktop.root, 'drag_source.log'), 'a')],
  });
  const lines = [];
  let text = '';
  source.stdout.on('data', (chunk) => {
    text += chunk.toString();
    let end;
    while ((end = text.indexOf('\n')) >= 0) {
      lines.push(text.slice(0, end).trim());
      text = text.slice(end + 1);
    }
  });
  await waitFor('the drag source', () => lines.includes('ready'), 15_000);
  const [id] = await waitFor('the drag source window', () => {
    const ids = desktop.windows('lq-drag-source');
    return ids.length > 0 ? ids : undefined;
  });
  return { id, lines, process: source };
}

/**
 * Presses on the first point, moves the pointer through the others in steps and releases on the
 * last; `beforeRelease` runs while the pointer rests there.
 */
async function dragPointer([from, ...through], beforeRelease = async () => {}) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: desktop.env });
  xdotool('mousemove', '--sync', from.x, from.y);
  await sleep(200);
  const started = source.lines.filter((line) => line === 'dragging').length;
  xdotool('mousedown', 1);
  await waitFor('the drag to start', () => source.lines.filter((line) => line === 'dragging').length > started, 15_000);
  await sleep(200);
  let at = from;
  for (const to of through) {
    const steps = 12;
    for (let i = 1; i <= steps; i += 1) {
      xdotool('mousemove', Math.round(at.x + ((to.x - at.x) * i) / steps), Math.round(at.y + ((to.y - at.y) * i) / steps));
      await sleep(60);
    }
    at = to;
  }
  await sleep(300);
  await beforeRelease();
  xdotool('mouseup', 1);
}

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  media = path.join(desktop.root, 'media');
  mkdirSync(path.join(media, 'voice takes'), { recursive: true });
  const ffmpeg = (...args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
  ffmpeg('-f', 'lavfi', '-i', 'testsrc=d=1:r=10:s=64x48', '-f', 'lavfi', '-i', 'sine=d=1', '-shortest', '-pix_fmt', 'yuv420p', path.join(media, 'talk.mp4'));
  ffmpeg('-f', 'lavfi', '-i', 'sine=d=0.5', path.join(media, 'voice takes', 'take 1.wav'));
  writeFileSync(path.join(media, 'voice takes', 'notes.txt'), 'not media');
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('files dragged from another program are imported into the open project', async () => {
  await waitFor('the New project button', () =>
    page.evaluate(`(() => {
      const button = document.querySelector('button[data-action="new-project"]');
      button?.click();
      return button !== null;
    })()`),
  );
  const created = await waitFor('the new project file', () => projectFiles()[0]);
  projectFile = created;
  await waitFor('the home screen to give way', () => page.evaluate(`document.querySelector('.lq-home-header') === null`));
  // What the shell tells the page, heard beside the page's own listener.
  await page.evaluate(`(async () => {
    window.__drags = [];
    window.__pageDrags = 0;
    for (const type of ['dragenter', 'dragover', 'drop']) window.addEventListener(type, () => (window.__pageDrags += 1), true);
    const ipc = window.__LQ_IPC__;
    for (const event of ${JSON.stringify(DRAG_EVENTS)}) {
      const handler = ipc.registerCallback((message) => window.__drags.push(message));
      await ipc.invoke('event:listen', { event, handler });
    }
    return true;
  })()`);
  await sleep(1000); // the page's own listener starts once the editor texts are loaded

  const dropped = [path.join(media, 'talk.mp4'), path.join(media, 'voice takes')];
  source = await startDragSource(dropped);
  execFileSync('xdotool', ['windowmove', '--sync', source.id, '0', '0'], { env: desktop.env });
  const app = desktop.windowInfo(await desktop.mainWindow());
  target = { x: app.x + Math.floor(app.width / 2), y: app.y + Math.floor(app.height / 2) };
  // The folder may hold any number of files, so the overlay names no count.
  let overlay = null;
  await dragPointer([SOURCE_POINT, target], async () => {
    overlay = await waitFor('the drop overlay', () => page.evaluate(`document.querySelector('.lq-drop-overlay')?.textContent ?? null`));
  });
  assert.equal(overlay, 'Drop to add to Media pool');

  await waitFor('the drag source to see its files taken', () => source.lines.includes('dropped'), 15_000);
  const drags = await page.evaluate('window.__drags');
  const steps = drags.map((message) => message.event);
  assert.equal(steps[0], 'window://drag-enter', steps.join(' '));
  assert.equal(steps.at(-1), 'window://drag-drop', steps.join(' '));
  assert.ok(steps.includes('window://drag-over'), steps.join(' '));
  // Crossing the window's own widgets is no leave, and the drag is the shell's, not the page's.
  assert.ok(!steps.includes('window://drag-leave'), steps.join(' '));
  assert.equal(await page.evaluate('window.__pageDrags'), 0);
  assert.deepEqual(drags[0].payload.paths, dropped);
  const drop = drags.at(-1).payload;
  assert.deepEqual(drop.paths, dropped);
  const view = await page.evaluate('({ width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio })');
  assert.ok(drop.position.x > 0 && drop.position.x < view.width, JSON.stringify(drop.position));
  assert.ok(drop.position.y > 0 && drop.position.y < view.height, JSON.stringify(drop.position));

  const project = await waitFor('the dropped media in the saved project', () => {
    const saved = readProject(created);
    return saved.transcript.sources?.length === 2 ? saved : undefined;
  }, 30_000);
  const sources = project.transcript.sources;
  assert.deepEqual(sources.map((s) => [s.id, s.sourcePath]), [
    ['s1', path.join(media, 'talk.mp4')],
    ['s2', path.join(media, 'voice takes', 'take 1.wav')],
  ]);
  assert.equal(sources[0].info.hasVideo, true);
  assert.equal(sources[0].info.width, 64);
  assert.equal(sources[1].info.hasVideo, false);
  assert.equal(project.transcript.mediaLabel, 'talk.mp4 +1 more');
  // The folder's text file is only noted, and the notice is shown.
  await waitFor('the folder note', () =>
    page.evaluate(`document.body.textContent.includes("Skipped 1 file in “voice takes” that isn't video, audio or images.")`),
  );
});

test('files dragged over the window and taken back are a leave, and nothing is imported', async () => {
  const before = await page.evaluate('window.__drags.length');
  await dragPointer([SOURCE_POINT, target, SOURCE_POINT]);
  await waitFor('the drag source to see its files refused', () => source.lines.includes('ignored'), 15_000);
  const steps = (await page.evaluate('window.__drags')).slice(before).map((message) => message.event);
  assert.equal(steps[0], 'window://drag-enter', steps.join(' '));
  assert.equal(steps.at(-1), 'window://drag-leave', steps.join(' '));
  assert.ok(!steps.includes('window://drag-drop'), steps.join(' '));
  await sleep(1000);
  assert.equal(readProject(projectFile).transcript.sources.length, 2);
});

/** A right-click on the first uncovered point of `selector`, and its menu's item `label` chosen. */
async function chooseFromMenu(selector, label) {
  const at = await uncoveredPoint(page, selector);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, ...at, button: 'right', buttons: type === 'mousePressed' ? 2 : 0, clickCount: 1 });
  }
  await press(page, label, '[role="menu"] [role="menuitem"]', label);
}

test('a camera file with its voice on the second sound stream, dropped, inserted at the playhead and pasted, is heard twice in the export', async () => {
  const words = ['my', 'brother', 'plays', 'every', 'night', 'beautiful', 'garden', 'problem', 'today', 'telephone', 'number', 'seven'];
  const speech = renderPhrases(words, [0.6, ...words.slice(1).map(() => 0.3), 0.6], path.join(media, 'talk48.wav'), { rate: 48000 });
  const camera = path.join(media, 'camera.mkv');
  const d = String(speech.duration);
  // Stream 1 is silent; the voice is on stream 2 only.
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=30:d=${d}`, '-f', 'lavfi', '-i', `anullsrc=r=48000:cl=stereo:d=${d}`,
    '-i', speech.path, '-map', '0:v', '-map', '1:a', '-map', '2:a', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-t', d, camera]);
  source.process.kill();
  source = await startDragSource([camera]);
  execFileSync('xdotool', ['windowmove', '--sync', source.id, '0', '0'], { env: desktop.env });
  await dragPointer([SOURCE_POINT, target]);
  const read = () => readProject(projectFile).transcript;
  const imported = await waitFor('the camera file and a source per stream in the project', () => {
    const { sources } = read();
    const parent = sources.find((s) => s.sourcePath === camera && !s.audioStreamOf);
    return parent && sources.filter((s) => s.audioStreamOf === parent.id).length === 2 ? { parent, sources } : undefined;
  }, 30_000);
  const streamOf = (id) => imported.sources.find((s) => s.id === id)?.info.audioStreamIndex;
  const card = `.lq-media-card[data-pool-id="${imported.parent.id}"]`;
  await waitFor('the camera card', () => centreOf(page, card));

  await chooseFromMenu(card, 'Insert at playhead');
  const inserted = await waitFor('the camera clip in the project file', () => (read().clips?.length === 1 ? read() : undefined), 15_000);
  // The picture has no sound of its own; each stream plays from a sound clip under it.
  assert.equal(inserted.clips[0].audioEnabled, false, JSON.stringify(inserted.clips));
  assert.deepEqual(inserted.liftedClips.map((c) => streamOf(c.sourceId)).sort(), [1, 2], JSON.stringify(inserted.liftedClips));

  await chooseFromMenu('.timelineClipCard[data-lane="video"][data-clip-id]', 'Copy');
  await chooseFromMenu('.timelineClipCard[data-lane="video"][data-clip-id]', 'Paste at playhead');
  const pasted = await waitFor('the pasted clip in the project file', () => (read().clips?.length === 2 ? read() : undefined), 15_000);
  const length = speech.duration;
  const starts = pasted.liftedClips.filter((c) => streamOf(c.sourceId) === 2).map((c) => c.connectStartSec).sort((a, b) => a - b);
  assert.equal(starts.length, 2, JSON.stringify(pasted.liftedClips));
  assert.ok(Math.abs(starts[0]) < 0.01 && Math.abs(starts[1] - length) < 0.05, `the voice's clips start at ${starts.join(', ')} s`);

  // At 360 lines, chosen in the dialog: the export is only heard, and its picture costs half of
  // what it costs at the 480 lines the camera's project is given.
  const file = await exportFromEditor(page, { choose: () => setField(page, '.lq-export-resolution', '360') });
  await closeExportDialog(page);
  const heard = pocketsphinxContinuous(file).map((w) => w.text);
  for (const word of ['beautiful', 'problem', 'telephone']) {
    assert.equal(heard.filter((w) => w === word).length, 2, `"${word}" in the export, which says "${heard.join(' ')}"`);
  }
});

