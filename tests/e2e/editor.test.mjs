// The editor page in the real application: a project is opened from its card on the projects home,
// the editor shows its activity bars and panels, a video made by ffmpeg is imported into the media
// pool through the Add media button and the real file dialog, the left panel is resized by keys, the
// inspector folded and another view chosen, and after a reload and opening the project again the
// layout is as it was left and the pool still holds the video.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, press as pressIn, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;
let projectsDir;
let videoPath;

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

async function openFromHome() {
  await press('the project card', 'button.lq-project-name', 'Open Walk talk');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
}

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  mkdirSync(projectsDir, { recursive: true });
  mkdirSync(mediaDir, { recursive: true });
  videoPath = path.join(mediaDir, 'walk.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=d=2:r=25:s=320x180',
    '-f', 'lavfi', '-i', 'sine=f=440:d=2', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', videoPath,
  ]);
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
  assert.deepEqual(opened.panes, ['Timeline', 'Inspector']);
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
  await waitFor('the imported video in the pool', async () => (await layoutState()).cards === 1);
});
