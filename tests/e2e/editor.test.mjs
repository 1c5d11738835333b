// The editor page in the real application: a project is opened from its card on the projects home,
// the editor shows its activity bars and panels, a video made by ffmpeg is imported into the media
// pool through the Add media button and the real file dialog, the left panel is resized by keys, the
// inspector folded and another view chosen, and after a reload and opening the project again the
// layout is as it was left, the pool still holds the video, and Ctrl+Z takes back the step made
// before the reload. A card's menu turns the video and its details show it turned. A project whose
// main file has gone says so as it opens.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, centreOf, makeTestVideo, press as pressIn, projectFolders, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;
let projectsDir;
let videoPath;
let tonePath;

const press = (what, selector, text) => pressIn(page, what, selector, text);

const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'walk.json'), 'utf8'));

async function keyPress(key, code, windowsVirtualKeyCode) {
  for (const type of ['keyDown', 'keyUp']) await page.client.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode });
}

const layoutState = () =>
  page.evaluate(`(() => {
    const left = document.querySelector('#left-panel');
    const right = document.querySelector('#right-panel');
    return {
      views: [...document.querySelectorAll('.lq-activity-left .lq-activity-button')].map((b) => b.textContent),
      media: document.querySelector('button[title="Media panel"]')?.getAttribute('aria-pressed'),
      leftWidth: left && !left.hidden ? Math.round(left.getBoundingClientRect().width) : 0,
      inspectorFolded: right ? right.hidden : null,
      cards: document.querySelectorAll('.lq-media-card').length,
      panes: [...document.querySelectorAll('.lq-pane-placeholder')].map((p) => p.dataset.placeholder),
    };
  })()`);

async function openFromHome(name = 'Walk talk') {
  await press('the project card', 'button.lq-project-name', `Open ${name}`);
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  videoPath = path.join(folders.mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  tonePath = path.join(folders.mediaDir, 'tone.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=1', tonePath]);
  writeFileSync(
    path.join(projectsDir, 'walk.json'),
    JSON.stringify({
      id: 'walk',
      name: 'Walk talk',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_100_000,
      version: 5,
      transcript: { kind: 'video', sources: [], clips: [], output: {} },
    }),
  );
  const gonePath = path.join(folders.mediaDir, 'gone.mp4');
  writeFileSync(
    path.join(projectsDir, 'gone.json'),
    JSON.stringify({
      id: 'gone',
      name: 'Gone talk',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_600_000_000_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath: gonePath, proxyPath: gonePath, info: { duration: 2, hasVideo: true, hasAudio: true } }],
        clips: [],
        output: {},
      },
    }),
  );
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a project opens into the editor, takes a video into its pool, and keeps the panel layout after a reload', async () => {
  await openFromHome();
  const opened = await layoutState();
  assert.deepEqual(opened.views, ['Media', 'Transcript', 'Captions', 'Text', 'Elements', 'Transitions', 'Effects', 'Special', 'AI Agent', 'Home']);
  // An empty project opens on its media.
  assert.equal(opened.media, 'true');
  assert.equal(opened.inspectorFolded, false);
  assert.deepEqual(opened.panes, ['Inspector']);
  assert.equal(await page.evaluate(`document.querySelectorAll('.lq-editor-centre [data-preview-panel]').length`), 1);

  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, videoPath);
  await waitFor('the card of the imported video', async () => (await layoutState()).cards === 1, 30_000);
  await waitFor('the project file with the video', () => readProject().transcript.sources?.[0]?.sourcePath === videoPath, 15_000);
  assert.equal(readProject().transcript.sources[0].info.hasVideo, true);

  // An undoable edit: the card's quick add puts the video on the timeline, and the project's undo
  // history is written beside it.
  await press('the quick add', '.lq-media-quick-add', 'Add walk to end');
  await waitFor('the clip in the project file', () => readProject().transcript.clips?.length === 1, 15_000);
  await waitFor('the undo history beside it', () => existsSync(path.join(projectsDir, 'walk.history')), 15_000);
  // A second import changes the document but not the undo steps; the history must still belong to
  // the file afterwards.
  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, tonePath);
  await waitFor('the project file with the tone', () => readProject().transcript.sources?.length === 2, 15_000);

  // Resize the left panel by keys on its handle, then fold the inspector.
  await page.evaluate(`document.querySelector('.leftPanelResizeHandle').focus()`);
  await keyPress('End', 'End', 35);
  await keyPress('ArrowRight', 'ArrowRight', 39);
  await waitFor('the narrower left panel', async () => (await layoutState()).leftWidth === 264);
  await press('the inspector button', '.lq-activity-right .lq-activity-button', 'Inspector');
  await waitFor('the folded inspector', async () => (await layoutState()).inspectorFolded === true);
  await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('the transcript view', () =>
    page.evaluate(`document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true'`));

  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
  await openFromHome();
  await waitFor('the layout as it was left', async () => {
    const state = await layoutState();
    return state.leftWidth === 264 && state.inspectorFolded === true && state.media === 'false';
  }, 20_000);
  assert.equal(await page.evaluate(`document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed')`), 'true');
  await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  await waitFor('both imports in the pool', async () => (await layoutState()).cards === 2);

  // The step made before the reload is undone by the real keys.
  const main = await desktop.mainWindow();
  desktop.x('xdotool', ['windowactivate', '--sync', main, 'key', '--clearmodifiers', 'ctrl+z']);
  await waitFor('the clip taken back in the project file', () => readProject().transcript.clips?.length === 0, 15_000);
  assert.equal(readProject().transcript.sources.length, 2);
});

test("a card's menu turns the video, its poster turns with it, and its details show the turned picture", async () => {
  const card = `.lq-media-card[data-kind="video"]`;
  const poster = () =>
    page.evaluate(`(() => {
      const img = document.querySelector('${card} .lq-media-picture img');
      return img && img.complete && img.naturalWidth > 0 ? { width: img.naturalWidth, transform: img.style.transform } : null;
    })()`);
  // The poster is a frame of the video, made by ffmpeg and read from the preview cache.
  assert.deepEqual(await waitFor('the poster', poster, 20_000), { width: 320, transform: 'translate(-50%, -50%) rotate(0deg)' });

  // The view options' File specs switch (scrolled to, as a user would) shows each card's specs line.
  const specsSwitch = await page.evaluate(`(() => {
    const label = [...document.querySelectorAll('.lq-media-view label')].find((l) => l.textContent.trim() === 'File specs');
    label.scrollIntoView({ block: 'center' });
    const box = label.querySelector('input').getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, inside: box.bottom <= innerHeight && box.right <= innerWidth };
  })()`);
  assert.equal(specsSwitch.inside, true);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: specsSwitch.x, y: specsSwitch.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  assert.equal(
    await waitFor('the specs line', () => page.evaluate(`document.querySelector('${card} .lq-media-card-spec')?.textContent`)),
    '320×180 · 25 fps · H.264',
  );

  // Ctrl+A in the panel selects every card, and Escape clears them.
  const selected = () => page.evaluate(`document.querySelectorAll('.lq-media-card[aria-selected="true"]').length`);
  await page.evaluate(`document.querySelector('${card}').focus(), true`);
  for (const type of ['rawKeyDown', 'keyUp']) {
    await page.client.Input.dispatchKeyEvent({ type, key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65, modifiers: 2 });
  }
  await waitFor('every card selected', async () => (await selected()) === 2);
  await keyPress('Escape', 'Escape', 27);
  await waitFor('the selection cleared', async () => (await selected()) === 0);
  const { x, y } = await waitFor('the video card', () => centreOf(page, card));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'right', buttons: type === 'mousePressed' ? 2 : 0, clickCount: 1 });
  }
  const items = await waitFor('the card menu', () =>
    page.evaluate(`[...document.querySelectorAll('.lq-media-menu [role="menuitem"]')].map((b) => b.textContent)`).then((list) => list.length > 0 && list),
  );
  assert.deepEqual(items, ['Add to end', 'Rotate left', 'Rotate right', 'Details', 'Show in folder', 'Remove from pool']);
  await press('Rotate right', '.lq-media-menu [role="menuitem"]', 'Rotate right');
  await waitFor('the turn in the project file', () => readProject().transcript.sources.find((s) => s.sourcePath === videoPath)?.info.turn === 90, 15_000);
  assert.equal((await poster()).transform, 'translate(-50%, -50%) rotate(90deg)');
  await press('Details', '.lq-media-menu [role="menuitem"]', 'Details');
  const resolution = await waitFor('the details', () =>
    page.evaluate(`document.querySelector('.lq-media-details [data-row="resolution"] dd')?.textContent`));
  assert.equal(resolution, '180 × 320');
  // The popover opens beside the card's information button, inside the window.
  const placed = await page.evaluate(`(() => {
    const box = document.querySelector('.lq-media-details').getBoundingClientRect();
    const button = document.querySelector('${card} .lq-media-info').getBoundingClientRect();
    return { beside: box.left >= button.right || box.right <= button.left, inside: box.right <= innerWidth && box.left >= 0 };
  })()`);
  assert.deepEqual(placed, { beside: true, inside: true });
});

test('the canvas popup opens under its button, right edges aligned, and changes the project canvas in an undoable step', async () => {
  await press('the canvas button', 'button.lq-canvas-button');
  const placed = await waitFor('the canvas popup', () =>
    page.evaluate(`(() => {
      const popup = document.querySelector('.lq-canvas-menu');
      if (!popup) return null;
      const box = popup.getBoundingClientRect();
      const button = document.querySelector('button.lq-canvas-button').getBoundingClientRect();
      return {
        right: Math.round(box.right - button.right),
        gap: Math.round(box.top - button.bottom),
        marked: document.documentElement.hasAttribute('data-canvas-menu-open'),
        focused: document.activeElement.textContent,
      };
    })()`));
  assert.deepEqual(placed, { right: 0, gap: 6, marked: true, focused: 'Horizontal16:9' });
  await press('Vertical', '.lq-canvas-menu .lq-canvas-shape', 'Vertical9:16');
  await waitFor('the vertical canvas in the project file', () => {
    const { output } = readProject().transcript;
    return output.width === 1080 && output.height === 1920;
  }, 15_000);
  await keyPress('Escape', 'Escape', 27);
  await waitFor('the popup closed', () => page.evaluate(`document.querySelector('.lq-canvas-menu') === null && !document.documentElement.hasAttribute('data-canvas-menu-open')`));
  desktop.x('xdotool', ['windowactivate', '--sync', await desktop.mainWindow(), 'key', '--clearmodifiers', 'ctrl+z']);
  await waitFor('the canvas back in the project file', () => {
    const { output } = readProject().transcript;
    return output.width === 1920 && output.height === 1080;
  }, 15_000);
});

test('the left panel stops above the timeline in one animated change, then says it settled', async () => {
  await page.evaluate(`window.__settled = [];
    window.addEventListener('lumenquill:panel-slide-settled', (event) => window.__settled.push(event.detail.side)), true`);
  const bottoms = () =>
    page.evaluate(`(() => {
      const column = document.querySelector('#left-panel').getBoundingClientRect();
      const timeline = document.querySelector('.lq-editor-timeline').getBoundingClientRect();
      return { column: Math.round(column.bottom), timelineTop: Math.round(timeline.top), timelineLeft: Math.round(timeline.left), columnLeft: Math.round(column.left) };
    })()`);
  const before = await bottoms();
  assert.ok(before.column > before.timelineTop, 'the left panel runs to the bottom at first');
  await press('the full-height switch', '#left-panel .lq-panel-header-tools button', 'Show timeline under this panel');
  const animations = await waitFor('the animations', () =>
    page.evaluate(`(() => {
      const parts = { 'left-panel': 'column', leftPanelResizeHandle: 'handle', 'lq-editor-timeline': 'timeline' };
      const part = (element) => parts[element.id] ?? [...element.classList].map((c) => parts[c]).find(Boolean);
      const running = document.getAnimations()
        .filter((a) => a.effect.target && part(a.effect.target))
        .map((a) => [part(a.effect.target), a.effect.getTiming().duration, a.effect.getTiming().delay, a.effect.getTiming().easing].join(' '));
      return running.length > 0 && running.sort();
    })()`));
  // The column and its handle shrink at once while the timeline card grows after them.
  assert.deepEqual(animations, [
    'column 260 0 cubic-bezier(0.4, 0, 0.2, 1)',
    'handle 260 0 cubic-bezier(0.4, 0, 0.2, 1)',
    'timeline 260 350 cubic-bezier(0.4, 0, 0.2, 1)',
  ]);
  await waitFor('the settled event', () => page.evaluate(`window.__settled.join() === 'left'`), 5_000);
  const after = await bottoms();
  assert.ok(after.column < after.timelineTop, 'the timeline runs under the left panel');
  assert.equal(after.timelineLeft, after.columnLeft);
});

test('a project whose main file has gone says so as it opens', async () => {
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await openFromHome('Gone talk');
  const notice = await waitFor('the notice', () => page.evaluate(`document.querySelector('.lq-editor-notice p')?.textContent`));
  assert.equal(
    notice,
    `The video this project was built from is no longer at ${path.join(desktop.root, 'footage', 'gone.mp4')}. ` +
      'Your transcript and cuts are safe — locate the file in the Media panel to preview or render.',
  );
});
