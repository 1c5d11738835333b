// The transcript panel in the real application: a project with a transcribed interview opens on its
// words; a pointer drag across three words and Delete cut them with their video (they stay in view
// struck through and the storyline in the saved project is shorter by their stretch), Ctrl+Z brings
// them back, Ctrl+F finds a phrase typed with extra blanks, and Enter at the caret starts a caption
// paragraph.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeTestVideo, press as pressIn, projectFolders, sleep, startDesktop, waitFor } from './desktop.mjs';

const TEXTS = ['hello', 'world', 'this', 'is', 'the', 'first', 'take', 'of', 'our', 'show'];
/** Word i is spoken from 0.5 + i s for 0.4 s, in one 11-second clip. */
const WORD_AT = (i) => 0.5 + i;
const WORD_LENGTH = 0.4;

let desktop;
let app;
let page;
let projectsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

async function key(key, code, windowsVirtualKeyCode, modifiers = 0) {
  await page.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key, code, windowsVirtualKeyCode, modifiers });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key, code, windowsVirtualKeyCode, modifiers });
}

const panelState = () =>
  page.evaluate(`(() => {
    const editor = document.querySelector('.docEditor');
    return {
      words: [...document.querySelectorAll('.docEditor .docWord')].map((w) => ({ text: w.textContent, cut: w.classList.contains('cut') })),
      removed: [...document.querySelectorAll('.docEditor .docRemoved')].map((r) => r.textContent),
      selected: [...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent),
      count: document.querySelector('.transcriptSearch__count')?.textContent ?? null,
      marked: [...document.querySelectorAll('.docEditor [data-search-match]')].map((w) => w.textContent),
      native: editor?.hasAttribute('data-search-native') ?? false,
      focused: document.activeElement?.tagName ?? null,
    };
  })()`);

/** Where a word is drawn: its left and right edges and its middle line, in page pixels. */
const wordBox = (index) =>
  page.evaluate(`(() => {
    const box = document.querySelector('.docEditor [data-word="${index}"]')?.getBoundingClientRect();
    return box && box.width > 0 ? { left: box.left, right: box.right, y: box.top + box.height / 2 } : null;
  })()`);

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  const videoPath = path.join(folders.mediaDir, 'talk.mp4');
  makeTestVideo(videoPath, 11);
  const words = TEXTS.map((text, i) => ({
    id: `w${i}`,
    text,
    sourceId: 's1',
    sourceStart: WORD_AT(i),
    sourceEnd: WORD_AT(i) + WORD_LENGTH,
    originClipId: 'c1',
  }));
  writeFileSync(
    path.join(projectsDir, 'talk.json'),
    JSON.stringify({
      id: 'talk',
      name: 'Studio talk',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_100_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath: videoPath, info: { duration: 11, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
        clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 11, transcript: null, mask: null, trimmedGaps: [] }],
        projectTranscript: { words },
        cutIds: [],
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

test('dragging across three words and pressing Delete cuts them with their video; Ctrl+Z restores them; Ctrl+F finds a phrase; Enter breaks a paragraph', async () => {
  await press('the project card', 'button.lq-project-name', 'Open Studio talk');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  // A project with a transcript may already open on it; pressing the shown view would fold it.
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('the transcript words', async () => (await panelState()).words.length === TEXTS.length, 20_000);
  const before = storylineLength(readProject());
  assert.equal(before, 11);

  // A real drag from inside "is" to inside "first", in small steps.
  const from = await waitFor('the word "is"', () => wordBox(3));
  const to = await wordBox(5);
  const start = { x: from.left + 3, y: from.y };
  const end = { x: to.right - 3, y: to.y };
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: start.x, y: start.y, button: 'none', buttons: 0 });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x: start.x, y: start.y, button: 'left', buttons: 1, clickCount: 1 });
  for (let k = 1; k <= 8; k += 1) {
    const x = start.x + ((end.x - start.x) * k) / 8;
    const y = start.y + ((end.y - start.y) * k) / 8;
    await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, button: 'left', buttons: 1 });
    await sleep(20);
  }
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x: end.x, y: end.y, button: 'left', buttons: 0, clickCount: 1 });
  const selected = await waitFor('the selected words', async () => {
    const state = await panelState();
    return state.selected.length > 0 && state.selected;
  });
  assert.deepEqual(selected, ['is', 'the', 'first']);

  await key('Delete', 'Delete', 46);
  const cut = await waitFor('the cut words struck through', async () => {
    const state = await panelState();
    return state.removed.length === 1 && state.words.length === TEXTS.length - 3 && state;
  });
  assert.equal(cut.removed[0], 'is the first');
  assert.deepEqual(cut.words.map((w) => w.text), ['hello', 'world', 'this', 'take', 'of', 'our', 'show']);
  const saved = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return storylineLength(doc) < before - 1 && doc;
  }, 15_000);
  // The storyline loses the three words' stretch: at least from the first's start to the last's
  // end, and no more than the pause between the kept words around them.
  const removed = before - storylineLength(saved);
  assert.ok(removed >= WORD_AT(5) + WORD_LENGTH - WORD_AT(3) - 1e-6, `removed ${removed} s`);
  assert.ok(removed <= WORD_AT(6) - (WORD_AT(2) + WORD_LENGTH) + 1e-6, `removed ${removed} s`);
  assert.deepEqual([...saved.cutIds].map((id) => id.split('@@')[0]).sort(), ['w3', 'w4', 'w5']);

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the restored words', async () => (await panelState()).words.length === TEXTS.length && (await panelState()).removed.length === 0);
  await waitFor('the restored storyline in the project file', () => Math.abs(storylineLength(readProject()) - before) < 1e-6, 15_000);

  // Ctrl+F inside the panel opens the find bar with the query focused.
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  await key('f', 'KeyF', 70, 2);
  await waitFor('the find bar', () => page.evaluate(`document.activeElement?.closest('#transcript-search') !== null`));
  await page.client.Input.insertText({ text: 'hello   world' });
  const found = await waitFor('one match', async () => {
    const state = await panelState();
    return state.count === '1 / 1' && state;
  });
  if (!found.native) assert.deepEqual(found.marked, ['hello', 'world']);

  // Escape closes the find bar; a click on the right half of "take" puts the caret after it, and
  // Enter starts a caption paragraph there, which the project keeps.
  await key('Escape', 'Escape', 27);
  await waitFor('the closed find bar', () => page.evaluate(`document.querySelector('#transcript-search') === null`));
  const take = await wordBox(6);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: take.right - 2, y: take.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  await waitFor('the caret', () => page.evaluate(`document.querySelector('.docEditor .docCaret') !== null`));
  await key('Enter', 'Enter', 13);
  const paragraphs = await waitFor('two paragraphs', async () => {
    const texts = await page.evaluate(`[...document.querySelectorAll('.docEditor .docPara')].map((p) => p.textContent)`);
    return texts.length === 2 && texts;
  });
  assert.deepEqual(paragraphs, ['hello world this is the first take', 'of our show']);
  await waitFor('the break in the project file', () => readProject().captions?.breaks?.w7 === 'paragraph', 15_000);
});
