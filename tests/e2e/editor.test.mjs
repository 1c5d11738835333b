// The editor page in the real application: a project is opened from its card on the projects home,
// the editor shows its activity bars and panels, a video made by ffmpeg is imported into the media
// pool through the Add media button and the real file dialog, the left panel is resized by keys, the
// inspector folded and another view chosen, and after a reload and opening the project again the
// layout is as it was left, the pool still holds the video, and Ctrl+Z takes back the step made
// before the reload; closed and started again, the application shows the same layout. A resting
// pointer plays the video over its card, and the card menu's Insert at playhead puts a file where a
// ruler click left the playhead. A card's menu turns the video (the picture swings round) and its
// details show it turned. An import shows its file past the search and the filters, a rectangle
// drawn from the grid's empty area selects the cards it touches, and the selection bar adds them.
// A project whose main file has gone says so as it opens, slides a long missing name sideways, and
// the card's Locate file chip relinks the file, refusing one of another length, and takes down the
// notices that no longer hold. A footage folder moved between sessions, with a two-microphone
// camera file renamed in it, is reconnected by locating that one file: the folder's other file is
// found, the camera's per-microphone sound comes along, and the count is of the files the user sees.
// A project's second file rewritten between sessions shows its new
// length as the project opens; cut short, it is named in a notice whose Retry reads it again, and
// until then the preview plays neither from Play, Space nor the assistant; a relink verifies it too.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  centreOf,
  endedNow,
  makeTestVideo,
  openProjectCard,
  press as pressIn,
  pressKey,
  projectFolders,
  startDesktop,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { connectAssistant, text } from './assistant_fixtures.mjs';

let desktop;
let app;
let page;
let projectsDir;
let videoPath;
let tonePath;
let stillPath;
let mediaDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);

const readProject = (id = 'walk') => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));
const sourceIdOf = (file) => readProject().transcript.sources.find((s) => s.sourcePath === file)?.id;
const clipSources = () => readProject().transcript.clips.map((c) => c.sourceId);
const mouse = (type, x, y, buttons = 0, button = type !== 'mouseMoved' || buttons ? 'left' : 'none') =>
  page.client.Input.dispatchMouseEvent({ type, x, y, button, buttons, clickCount: 1 });
const selectedCards = () => page.evaluate(`document.querySelectorAll('.lq-media-card[aria-selected="true"]').length`);

async function rightClick(selector) {
  const { x, y } = await waitFor(`the card ${selector}`, () => centreOf(page, selector));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouse(type, x, y, type === 'mousePressed' ? 2 : 0, 'right');
}

/** A click on the timeline's ruler at a page x, which moves the playhead there. */
async function clickRuler(x) {
  const y = await page.evaluate(`(() => { const r = document.querySelector('.timelineRuler').getBoundingClientRect(); return r.top + r.height / 2; })()`);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouse(type, x, y, type === 'mousePressed' ? 1 : 0);
}
const playheadAt = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);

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
  mediaDir = folders.mediaDir;
  videoPath = path.join(folders.mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  tonePath = path.join(folders.mediaDir, 'tone.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=1', tonePath]);
  stillPath = path.join(folders.mediaDir, 'still.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=64x48', '-frames:v', '1', stillPath]);
  writeProjectFile(projectsDir, {
    id: 'walk',
    name: 'Walk talk',
    transcript: { kind: 'video', sources: [], clips: [], output: {} },
  });
  const gonePath = path.join(folders.mediaDir, 'gone.mp4');
  const longGonePath = path.join(folders.mediaDir, 'an-interview-recorded-on-a-long-afternoon-by-the-river-bank.mp4');
  writeProjectFile(projectsDir, {
    id: 'gone',
    name: 'Gone talk',
    updatedAt: 1_600_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 's1', sourcePath: gonePath, proxyPath: gonePath, info: { duration: 2, hasVideo: true, hasAudio: true } },
        { id: 's2', sourcePath: longGonePath, proxyPath: longGonePath, info: { duration: 2, hasVideo: true, hasAudio: true } },
      ],
      clips: [],
      output: {},
    },
  });
  // One clip alone on its timeline, for the undo of the edit that empties it.
  writeProjectFile(projectsDir, {
    id: 'lone',
    name: 'Lone talk',
    updatedAt: 1_500_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, info: { duration: 2, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] }],
      output: {},
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('a project opens into the editor, takes a video into its pool, and keeps the panel layout after a reload and a restart', async () => {
  await openFromHome();
  const opened = await layoutState();
  assert.deepEqual(opened.views, ['Media', 'Transcript', 'Captions', 'Text', 'Elements', 'Transitions', 'Effects', 'Special', 'AI Agent', 'Record', 'Home']);
  // An empty project opens on its media.
  assert.equal(opened.media, 'true');
  assert.equal(opened.inspectorFolded, false);
  // Every pane is filled: none of the frame's placeholders is left, and the inspector shows the project.
  assert.deepEqual(opened.panes, []);
  assert.equal(await page.evaluate(`document.querySelector('#right-panel [data-inspector-section="project_details"]') !== null`), true);
  assert.equal(await page.evaluate(`document.querySelectorAll('.lq-editor-centre [data-preview-panel]').length`), 1);
  // An edit without clips shows an empty canvas in place of the picture, until its first clip.
  const placeholder = () => page.evaluate(`document.querySelector('[data-preview-panel] .videoPreviewPlaceholder') !== null`);
  assert.equal(await placeholder(), true);

  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, videoPath);
  await waitFor('the card of the imported video', async () => (await layoutState()).cards === 1, 30_000);
  await waitFor('the project file with the video', () => readProject().transcript.sources?.[0]?.sourcePath === videoPath, 15_000);
  assert.equal(readProject().transcript.sources[0].info.hasVideo, true);

  // An undoable edit: the card's quick add puts the video on the timeline, and the project's undo
  // history is written beside it.
  await press('the quick add', '.lq-media-quick-add', 'Add walk to end');
  await waitFor('the clip in the project file', () => readProject().transcript.clips?.length === 1, 15_000);
  await waitFor('the picture in place of the empty canvas', async () => !(await placeholder()));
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

  // Closed by its window and started again, the application opens the project as it was left.
  assert.deepEqual(await desktop.closeWindow(main, 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await openFromHome();
  const restarted = await waitFor('the layout after the restart', async () => {
    const state = await layoutState();
    return state.cards === 2 && state;
  }, 20_000);
  assert.deepEqual(
    { leftWidth: restarted.leftWidth, inspectorFolded: restarted.inspectorFolded, media: restarted.media },
    { leftWidth: 264, inspectorFolded: true, media: 'true' },
  );
});

test('a resting pointer plays the video over its card until the wheel turns, and Insert at playhead puts a file where the playhead stands', async () => {
  const thumb = '.lq-media-card[data-kind="video"] .lq-media-thumb';
  const { x, y } = await waitFor('the video card', () => centreOf(page, thumb));
  await mouse('mouseMoved', x, y);
  const preview = await waitFor('the preview playing over the card', () =>
    page.evaluate(`(() => {
      const video = document.querySelector('${thumb} video.lq-media-hover');
      return video && !video.paused && video.currentTime > 0 ? { muted: video.muted, loop: video.loop } : null;
    })()`), 20_000);
  assert.deepEqual(preview, { muted: true, loop: true });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x, y, deltaX: 0, deltaY: 40 });
  await waitFor('the preview ended by the wheel', () => page.evaluate(`document.querySelector('video.lq-media-hover') === null`));

  // Two clips of the video, the playhead put at their junction by a click on the ruler.
  for (const count of [1, 2]) {
    await press('the quick add', '.lq-media-quick-add', 'Add walk to end');
    await waitFor(`clip ${count} in the project file`, () => readProject().transcript.clips?.length === count, 15_000);
  }
  const junction = await waitFor('the two clips on the timeline', () =>
    page.evaluate(`(() => {
      const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')];
      return cards.length === 2 && document.querySelector('.timelineRuler') ? cards[0].getBoundingClientRect().right : null;
    })()`));
  await clickRuler(junction);
  await waitFor('the playhead at the junction', async () => Math.abs((await playheadAt()) - 2) < 0.1);

  await rightClick('.lq-media-card[data-kind="audio"]');
  await press('Insert at playhead', '.lq-media-menu [role="menuitem"]', 'Insert at playhead');
  const walk = sourceIdOf(videoPath);
  const tone = sourceIdOf(tonePath);
  await waitFor('the tone between the clips in the project file', () => clipSources().join() === [walk, tone, walk].join(), 15_000);

  // The video's card marks the one part the edit plays (both clips use all of it) and its tooltip says so.
  const used = await waitFor('the used part on the video card', () =>
    page.evaluate(`(() => {
      const card = document.querySelector('.lq-media-card[data-kind="video"]');
      const parts = [...card.querySelectorAll('.lq-media-used > span')].map((s) => [s.style.left, s.style.width]);
      return parts.length > 0 && { parts, usage: card.title.split('\\n').at(-1) };
    })()`));
  assert.deepEqual(used, { parts: [['0%', '100%']], usage: 'Used 0:02 of 0:02, in 1 part' });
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

  // The view options open under their button, and their File specs switch shows each card's specs line.
  await press('View options', '.lq-media-toolbar button', 'View options');
  const specsSwitch = await waitFor('the view options', () =>
    page.evaluate(`(() => {
      const label = [...document.querySelectorAll('.lq-media-view-menu label')].find((l) => l.textContent.trim() === 'File specs');
      if (!label) return null;
      const box = label.querySelector('input').getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2, inside: box.bottom <= innerHeight && box.right <= innerWidth };
    })()`));
  assert.equal(specsSwitch.inside, true);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: specsSwitch.x, y: specsSwitch.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  assert.equal(
    await waitFor('the specs line', () => page.evaluate(`document.querySelector('${card} .lq-media-card-spec')?.textContent`)),
    '320×180 · 25 fps · H.264',
  );
  await keyPress('Escape', 'Escape', 27);
  await waitFor('the view options closed', () => page.evaluate(`document.querySelector('.lq-media-view-menu') === null`));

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
  assert.deepEqual(items, ['Add to end', 'Insert at playhead', 'Rotate left', 'Rotate right', 'Watch original', 'Details', 'Show in folder', 'Remove from pool']);
  await press('Rotate right', '.lq-media-menu [role="menuitem"]', 'Rotate right');
  // The picture swings from its old angle to the new one.
  const swing = await waitFor('the turn animation', () =>
    page.evaluate(`(() => {
      const img = document.querySelector('${card} .lq-media-picture img');
      const motion = img && img.getAnimations()[0];
      if (!motion) return null;
      const timing = motion.effect.getTiming();
      const frames = motion.effect.getKeyframes().map((f) => f.transform);
      return { duration: timing.duration, easing: timing.easing, frames };
    })()`), 5_000, 10);
  assert.deepEqual(swing, {
    duration: 420,
    easing: 'cubic-bezier(0.22, 1, 0.36, 1)',
    frames: ['translate(-50%, -50%) rotate(0deg)', 'translate(-50%, -50%) rotate(90deg)'],
  });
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

test('an import shows its file past the search and the type filter, and a rectangle from the empty grid selects the cards it touches', async () => {
  await press('the filter toggle', '.lq-media-toolbar button', 'Filter');
  await press('the Audio type', '.lq-media-filters[aria-label="Type"] button', 'Audio 1');
  // The search row opens focused.
  await press('the search toggle', '.lq-media-toolbar button', 'Search');
  await waitFor('the search focused', () => page.evaluate(`document.activeElement?.classList.contains('lq-media-search')`));
  await page.client.Input.insertText({ text: 'zzz' });
  await waitFor('nothing shown', () => page.evaluate(`document.querySelector('.lq-media-none p')?.textContent === 'No files match “zzz”.'`));

  await press('Add media', 'button.lq-media-add', 'Add media');
  await answerFileDialog(desktop, app, stillPath);
  await waitFor('the picture in the project file', () => readProject().transcript.sources.length === 3, 15_000);
  const shown = await waitFor('the picture shown in the pool', () =>
    page.evaluate(`(() => {
      const card = document.querySelector('.lq-media-card[data-kind="image"]');
      if (!card) return null;
      const all = document.querySelector('.lq-media-filters[aria-label="Type"] button[aria-checked="true"]');
      return { search: document.querySelector('.lq-media-search').value, type: all.textContent, cards: document.querySelectorAll('.lq-media-card').length };
    })()`));
  assert.deepEqual(shown, { search: '', type: 'All 3', cards: 3 });
  assert.equal(
    await page.evaluate(`document.querySelector('.lq-media-card[data-kind="image"]').title.split('\\n').at(-1)`),
    'Not used in this edit',
  );

  // With three cards in two columns the second row has an empty cell: a band drawn from it up to
  // the first card touches all three.
  const cells = await page.evaluate(`(() => {
    const grid = document.querySelector('.lq-media-grid');
    grid.scrollIntoView({ block: 'nearest' });
    const boxes = [...grid.querySelectorAll('.lq-media-card')].map((card) => card.getBoundingClientRect());
    return { columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length, boxes: boxes.map((b) => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 })) };
  })()`);
  assert.equal(cells.columns, 2);
  const [first, second, third] = cells.boxes;
  await mouse('mouseMoved', second.x, third.y);
  await mouse('mousePressed', second.x, third.y, 1);
  await mouse('mouseMoved', (second.x + first.x) / 2, (third.y + first.y) / 2, 1);
  assert.equal(await page.evaluate(`document.querySelector('.lq-media-band') !== null`), true, 'the band is drawn while the button is held');
  await mouse('mouseMoved', first.x, first.y, 1);
  await mouse('mouseReleased', first.x, first.y);
  await waitFor('every card selected by the band', async () => (await selectedCards()) === 3);
  assert.equal(await page.evaluate(`document.querySelector('.lq-media-band')`), null);

  // The selection bar adds the selected files to the end.
  assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('.lq-media-selection > *')].map((e) => e.textContent)`), [
    '3 selected',
    'Add 3 to end',
    'Clear selection',
  ]);
  const clipsBefore = readProject().transcript.clips.length;
  await page.evaluate(`document.querySelector('.lq-media-selection').scrollIntoView({ block: 'nearest' }), true`);
  await press('Add 3 to end', '.lq-media-selection button', 'Add 3 to end');
  await waitFor('three more clips in the project file', () => readProject().transcript.clips.length === clipsBefore + 3, 15_000);

  // A press outside the pool clears the selection.
  await clickRuler(await page.evaluate(`document.querySelector('.timelineRuler').getBoundingClientRect().left + 20`));
  await waitFor('the selection cleared', async () => (await selectedCards()) === 0);
});

test('the canvas popup opens under its button, right edges aligned, changes the project canvas in an undoable step, and takes a ratio typed field by field', async () => {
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

  // A custom ratio typed field by field: the width typed first holds when the height is typed,
  // though its canvas of 2.39 : 9 rounds to a ratio of other numbers.
  await press('the canvas button', 'button.lq-canvas-button');
  await press('Custom', '.lq-canvas-menu .lq-canvas-shape', 'CustomAny');
  const typeInto = async (label, text) => {
    const { x, y } = await waitFor(`the ${label} field`, () => centreOf(page, `.lq-canvas-menu input[aria-label="${label}"]`));
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
    await pressKey(page, 'a', 'KeyA', 65, 2);
    await page.client.Input.insertText({ text });
  };
  await typeInto('Canvas ratio width', '2.39');
  await typeInto('Canvas ratio height', '1');
  await waitFor('the 2.39 : 1 canvas in the project file', () => {
    const { output } = readProject().transcript;
    return output.width === 2582 && output.height === 1080;
  }, 15_000).catch((error) => {
    const { output } = readProject().transcript;
    throw new Error(`${error.message}: the canvas is ${output.width} × ${output.height}`);
  });
  assert.equal(await page.evaluate(`document.querySelector('button.lq-canvas-button').textContent`), '2.39:1 · 30fps');
  await keyPress('Escape', 'Escape', 27);
  await waitFor('the popup closed', () => page.evaluate(`document.querySelector('.lq-canvas-menu') === null`));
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
  // A short view is filled to just under the panel's height, so that its scroll bar comes with the switch.
  await press('the Captions view', '.lq-activity-left .lq-activity-button', 'Captions');
  await waitFor('the captions view', () =>
    page.evaluate(`document.querySelector('button[title="Captions panel"]')?.getAttribute('aria-pressed') === 'true'`));
  const fits = await page.evaluate(`(() => {
    const view = document.querySelector('.lq-left-view:not([hidden])');
    const style = document.createElement('style');
    style.id = 'e2e-spacer-style';
    style.textContent = '.lq-left-view > :not(#e2e-spacer) { display: none !important }';
    document.head.append(style);
    const spacer = document.createElement('div');
    spacer.id = 'e2e-spacer';
    spacer.style.height = view.clientHeight - 10 + 'px';
    view.append(spacer);
    return view.scrollHeight <= view.clientHeight;
  })()`);
  assert.equal(fits, true);
  const thumbs = () => page.evaluate(`document.querySelector('.lq-left-view:not([hidden])').hasAttribute('data-scroll-thumbs-hidden')`);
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
  assert.equal(await thumbs(), true, 'the scroll thumb is hidden while the heights move');
  await waitFor('the settled event', () => page.evaluate(`window.__settled.join() === 'left'`), 5_000);
  assert.equal(await thumbs(), false, 'the scroll thumb shows again once settled');
  assert.equal(
    await page.evaluate(`(() => {
      const view = document.querySelector('.lq-left-view:not([hidden])');
      const overflows = view.scrollHeight > view.clientHeight;
      document.getElementById('e2e-spacer').remove();
      document.getElementById('e2e-spacer-style').remove();
      return overflows;
    })()`),
    true,
  );
  await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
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

  // A name wider than its card slides by at 40 px a second; a short one stands still.
  const names = await waitFor('the missing cards', () =>
    page.evaluate(`(() => {
      const name = (id) => document.querySelector('.lq-media-card[data-missing][data-pool-id="' + id + '"] .lq-media-scroll-name');
      const short = name('s1');
      const long = name('s2');
      if (!short || !long) return null;
      const inner = long.firstElementChild;
      return {
        short: short.hasAttribute('data-scrolling'),
        long: long.hasAttribute('data-scrolling'),
        seconds: parseFloat(getComputedStyle(inner).animationDuration),
        expected: Math.min(16, Math.max(5, inner.scrollWidth / 40)),
        running: inner.getAnimations().length,
      };
    })()`));
  assert.deepEqual([names.short, names.long, names.running], [false, true, 1]);
  assert.ok(names.expected > 5 && Math.abs(names.seconds - names.expected) < 0.01, `${names.seconds} s a loop, ${names.expected} s wanted`);

  // The card's chip relinks the file to a copy elsewhere, and the notice that it had gone goes.
  const shownNotice = () => page.evaluate(`document.querySelector('.lq-editor-notice p')?.textContent ?? null`);
  const sourcePath = (id) => readProject('gone').transcript.sources.find((s) => s.id === id)?.sourcePath;
  const locate = async (id, file) => {
    await page.evaluate(`document.querySelector('.lq-media-card[data-pool-id="${id}"]').scrollIntoView({ block: 'center' }), true`);
    await press('the Locate file chip', `.lq-media-card[data-pool-id="${id}"] .lq-media-locate`, 'Locate file');
    await answerFileDialog(desktop, app, file);
  };
  const moved = path.join(mediaDir, 'moved', 'gone.mp4');
  mkdirSync(path.dirname(moved), { recursive: true });
  makeTestVideo(moved, 2);
  await locate('s1', moved);
  await waitFor('the relinked file in the project', () => sourcePath('s1') === moved, 20_000);
  await waitFor('the card no longer missing', () =>
    page.evaluate(`document.querySelector('.lq-media-card[data-pool-id="s1"]:not([data-missing])') !== null`));
  await waitFor('the notice taken down', async () => (await shownNotice()) === null, 5_000);

  // A file of another length is refused and the project keeps its path; the right one then takes
  // the refusal down with it.
  const other = path.join(mediaDir, 'moved', 'other.mp4');
  makeTestVideo(other, 5);
  await locate('s2', other);
  await waitFor('the refusal', async () =>
    (await shownNotice()) === 'Could not relink the file: The replacement has a different duration. Choose the original file or an exact copy.', 20_000);
  const longName = 'an-interview-recorded-on-a-long-afternoon-by-the-river-bank.mp4';
  assert.equal(sourcePath('s2'), path.join(mediaDir, longName));
  const longMoved = path.join(mediaDir, 'moved', longName);
  makeTestVideo(longMoved, 2);
  await locate('s2', longMoved);
  await waitFor('the second file relinked', () => sourcePath('s2') === longMoved, 20_000);
  await waitFor('the refusal taken down', async () => (await shownNotice()) === null, 5_000);
});

test('a moved footage folder is reconnected by locating one file, a renamed two-microphone file with its sound', async () => {
  const shoot = path.join(mediaDir, 'shoot');
  mkdirSync(shoot, { recursive: true });
  const camera = path.join(shoot, 'camera.mp4');
  const plain = path.join(mediaDir, 'plain.mp4');
  makeTestVideo(plain, 2);
  execFileSync('ffmpeg', ['-v', 'error', '-i', plain, '-map', '0:v', '-map', '0:a', '-map', '0:a', '-c', 'copy', camera]);
  renameSync(plain, path.join(shoot, 'wide.mp4'));

  // A new project of both files, placed on the timeline from their cards.
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await press('Home', '.lq-activity-left .lq-activity-button[title="Exit to Projects"]');
  }
  const before = new Set(readdirSync(projectsDir));
  await press('New project', 'button[data-action="new-project"]');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const id = path.basename(await waitFor('the new project file', () => readdirSync(projectsDir).find((n) => n.endsWith('.json') && !before.has(n))), '.json');
  const sources = () => readProject(id).transcript.sources ?? [];
  for (const file of [camera, path.join(shoot, 'wide.mp4')]) {
    await press('Add media', 'button.lq-media-add', 'Add media');
    await answerFileDialog(desktop, app, file);
    const added = await waitFor('the file in the project', () => sources().find((s) => s.sourcePath === file)?.id, 20_000);
    await press('the card\'s "+"', `.lq-media-card[data-pool-id="${added}"] .lq-media-quick-add`);
  }
  await waitFor('the clips saved', () => readProject(id).transcript.clips?.length === 2, 15_000);
  const saved = sources();
  // The camera's two microphones are sources of their own, reading its file.
  assert.equal(saved.filter((s) => s.sourcePath === camera).length, 3, JSON.stringify(saved));

  // Between sessions the folder moves and the camera file is renamed.
  const main = await desktop.mainWindow();
  assert.deepEqual(await desktop.closeWindow(main, 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  const moved = path.join(mediaDir, 'shoot-moved');
  renameSync(shoot, moved);
  const renamed = path.join(moved, 'camera-final.mp4');
  renameSync(path.join(moved, 'camera.mp4'), renamed);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  const name = JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).name;
  await press('the project card', 'button.lq-project-name', `Open ${name}`);
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  const mediaShown = () => page.evaluate(`document.querySelector('button[title="Media panel"]')?.getAttribute('aria-pressed') === 'true'`);
  if (!(await mediaShown())) await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  const banner = () => page.evaluate(`document.querySelector('.lq-media-missing strong')?.textContent ?? null`);
  await waitFor('the missing files told', async () => (await banner()) === '2 missing media files', 20_000);

  const cameraId = saved.find((s) => s.sourcePath === camera && !s.audioStreamOf).id;
  await page.evaluate(`document.querySelector('.lq-media-card[data-pool-id="${cameraId}"]').scrollIntoView({ block: 'center' }), true`);
  await press('the Locate file chip', `.lq-media-card[data-pool-id="${cameraId}"] .lq-media-locate`, 'Locate file');
  await answerFileDialog(desktop, app, renamed);
  const success = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar[data-tone="success"] .lq-snackbar-message')].map((n) => n.textContent)`);
  await waitFor('the relink told', async () => (await success()).length > 0, 20_000);
  assert.deepEqual(await success(), ['Relinked all 2 missing files from shoot-moved.']);
  await waitFor('no file missing', async () => (await banner()) === null, 5_000);
  // Saved with every source at its file's new place, the microphones' at the renamed file.
  const where = (file) => (file === camera ? renamed : path.join(moved, 'wide.mp4'));
  await waitFor('the new places saved', () =>
    JSON.stringify(sources().map((s) => [s.id, s.sourcePath])) === JSON.stringify(saved.map((s) => [s.id, where(s.sourcePath)])), 10_000);
  assert.deepEqual(readProject(id).transcript.clips.map((c) => [c.sourceId, c.in, c.out]), [[cameraId, 0, 2], [saved.at(-1).id, 0, 2]]);
});

test("a project's other file that changed between sessions is read again as it opens, and one that was damaged is named with Retry and holds the preview until it is verified", async () => {
  const first = path.join(mediaDir, 'pair-first.mp4');
  const second = path.join(mediaDir, 'pair-second.mp4');
  makeTestVideo(first, 2);
  makeTestVideo(second, 2);
  // An exact copy of the second file as it was saved, elsewhere, to relink to.
  const copy = path.join(mediaDir, 'moved', 'pair-second.mp4');
  mkdirSync(path.dirname(copy), { recursive: true });
  writeFileSync(copy, readFileSync(second));
  // Saved as the application stores them: stamped, with their streams named.
  const saved = (id, file) => {
    const { size, mtimeMs } = statSync(file);
    const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, videoStreamIndex: 0, audioStreamIndex: 1, audioStreams: [{ index: 1 }], sizeBytes: size, sourceVersion: `${size}:${Math.floor(mtimeMs)}` };
    return { id, sourcePath: file, proxyPath: file, info };
  };
  const sources = [saved('p1', first), saved('p2', second)];
  // The first file plays first: a held preview must not play even the file that was verified.
  const clips = [
    { id: 'c1', sourceId: 'p1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] },
    { id: 'c2', sourceId: 'p2', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] },
  ];
  writeProjectFile(projectsDir, { id: 'pair', name: 'Pair talk', updatedAt: 1_500_000_000_000, transcript: { kind: 'video', sources, clips, output: {} } });
  const rewrite = (seconds) => {
    rmSync(second);
    makeTestVideo(second, seconds);
  };
  // The length the pool's card shows for the second file.
  const shownLength = () => page.evaluate(`document.querySelector('.lq-media-card[data-pool-id="p2"] .lq-media-duration')?.textContent ?? null`);
  const verifyNotice = () =>
    page.evaluate(`[...document.querySelectorAll('.lq-snackbar[data-tone="error"] .lq-snackbar-message')].map((n) => n.textContent).find((t) => t.startsWith('Could not verify')) ?? null`);
  const reopen = async () => {
    const main = await desktop.mainWindow();
    assert.deepEqual(await desktop.closeWindow(main, 'the application to end', () => endedNow(app)), { code: 0, signal: null });
    app = await desktop.launch();
    page = await desktop.connect(app.port);
    await openFromHome('Pair talk');
    const mediaShown = () => page.evaluate(`document.querySelector('button[title="Media panel"]')?.getAttribute('aria-pressed') === 'true'`);
    if (!(await mediaShown())) await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
    await waitFor('the media panel', mediaShown);
  };

  // Rewritten with a longer take between sessions: its card shows the new length.
  rewrite(5);
  await reopen();
  await waitFor('the second file read again', async () => (await shownLength()) === '0:05', 20_000);
  assert.equal(await verifyNotice(), null);

  // Cut short between sessions, it cannot be read: the page names it, keeps the saved facts and
  // does not rewrite the project.
  writeFileSync(second, readFileSync(second).subarray(0, 4096));
  await reopen();
  const notice = await waitFor('the verification notice', verifyNotice, 20_000);
  assert.equal(notice, 'Could not verify saved media pair-second.mp4. Preview is paused.');
  assert.equal(await page.evaluate(`document.querySelector('.lq-editor-notice p')?.textContent ?? null`), null, 'the main file is fine');
  assert.equal(await shownLength(), '0:02');
  assert.deepEqual(readProject('pair').transcript.sources, sources);

  // The preview is held: neither the transport's Play nor Space plays, and a press that was
  // refused shows the notice again after the user closed it.
  const playLabel = () => page.evaluate(`document.querySelector('.lq-transport-play')?.textContent ?? null`);
  const stillHeld = async (what) => {
    const before = await playheadAt();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await playLabel(), 'Play', `${what}: the transport still offers Play`);
    assert.equal(await playheadAt(), before, `${what}: the playhead stays`);
    assert.equal(await verifyNotice(), notice, `${what}: the notice says why`);
  };
  await waitFor('the timeline', async () => Number.isFinite(await playheadAt()));
  await press('Play', '.lq-transport-play', 'Play');
  await stillHeld('Play pressed');
  await press('the notice closed', '.lq-snackbar[data-tone="error"] .lq-snackbar-close');
  await waitFor('the notice closed', async () => (await verifyNotice()) === null, 5_000);
  await page.evaluate(`document.activeElement?.blur()`);
  await keyPress(' ', 'Space', 32);
  await stillHeld('Space pressed');

  // Replaced by a readable take, Retry reads it, the notice goes and Play plays.
  rewrite(3);
  await press('Retry', '.lq-snackbar[data-tone="error"] .lq-snackbar-action', 'Retry');
  await waitFor('the second file verified', async () => (await shownLength()) === '0:03', 20_000);
  await waitFor('the notice taken down', async () => (await verifyNotice()) === null, 5_000);
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the playhead moving', async () => (await playheadAt()) > 0.3, 10_000);
  await press('Pause', '.lq-transport-play', 'Pause');

  // Damaged again between sessions: the assistant's play is refused with the notice's words, not
  // reported as playing; its relink to an exact copy verifies the file, and the preview plays.
  writeFileSync(second, readFileSync(second).subarray(0, 4096));
  await reopen();
  await waitFor('the verification notice again', async () => (await verifyNotice()) === notice, 20_000);
  const client = await connectAssistant(desktop, path.join(desktop.appDataDir, 'mcp', 'lumenquill-agent'));
  try {
    const call = (name, args = {}) => client.callTool({ name, arguments: { projectId: 'pair', ...args } });
    const play = await call('play_preview');
    assert.equal(play.isError, true, `play answered ${text(play)}`);
    assert.match(text(play), /Could not verify saved media pair-second\.mp4\. Preview is paused\./);
    assert.equal(await playLabel(), 'Play');
    const relinked = await call('relink_source', { sourceId: 'p2', path: copy });
    assert.notEqual(relinked.isError, true, text(relinked));
    await waitFor('the notice taken down after the relink', async () => (await verifyNotice()) === null, 20_000);
    const played = await call('play_preview');
    assert.notEqual(played.isError, true, text(played));
    await waitFor('the playhead moving', async () => (await playheadAt()) > 0.3, 10_000);
    await call('pause_preview');
  } finally {
    await client.close().catch(() => undefined);
  }
});

test("the timeline's Undo brings back the only clip that Delete took, and its Redo takes it again", async () => {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await press('Home', '.lq-activity-left .lq-activity-button[title="Exit to Projects"]');
  }
  await openProjectCard(page, 'Lone talk');
  const clips = () => readProject('lone').transcript.clips.length;
  const cards = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length`);
  await press('the clip\'s card', '.timelineClipCard[data-lane="video"][data-clip-id="c1"]');
  await waitFor('the card selected', () => page.evaluate(`document.querySelector('.timelineClipCard[data-clip-id="c1"]')?.getAttribute('aria-pressed') === 'true'`));
  await pressKey(page, 'Delete', 'Delete', 46);
  await waitFor('the timeline empty in the file and on screen', async () => clips() === 0 && (await cards()) === 0, 15_000);
  // The emptied timeline still offers the way back through its own buttons.
  await press('Undo', '.timelineToolbar button[aria-label="Undo"]');
  await waitFor('the clip back in the file and on screen', async () => clips() === 1 && (await cards()) === 1, 15_000);
  await press('Redo', '.timelineToolbar button[aria-label="Redo"]');
  await waitFor('the clip gone again', async () => clips() === 0 && (await cards()) === 0, 15_000);
  await press('Undo', '.timelineToolbar button[aria-label="Undo"]');
  await waitFor('the clip back again', async () => clips() === 1, 15_000);
  assert.deepEqual(
    readProject('lone').transcript.clips.map((c) => [c.sourceId, c.in, c.out]),
    [['s1', 0, 2]],
  );
});
