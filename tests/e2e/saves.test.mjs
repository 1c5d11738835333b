// Saves that fail are seen and saves never go over another program's change: the projects folder is
// a small file system of its own, filled up while a project is open in the real application, and the
// user's cut answers with a notice that stays until a save works again, with nothing cut while the
// disk was full lost, and File > Save writes it once there is room; then another program replaces the
// open project's file, the next cut is held and the user is asked, and Reload shows the other
// program's version; one that cannot be read is not reloaded, and the user's version stays open.
// Last, a project closed from the File menu opens again with every edit made since it was opened,
// and so does one left while it cannot be saved, which stays open. A cut made just before the page
// reloads is in the file, is not written over another program's change, and is kept when the save
// of the cut before it is still being put in place behind the core's slow work as the page goes.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { dragAcross, makeTestVideo, openMenu, openProjectCard, press, pressKey, projectFolders, showTranscriptView, sleep, startDesktop, transcriptWordBox, waitFor, writeProjectFile } from './desktop.mjs';

const TEXTS = ['hello', 'world', 'this', 'is', 'the', 'first', 'take', 'of', 'our', 'show'];
const SECONDS = 11;
const FAILED = 'Lumenquill could not save your project. Please try again.';

let desktop;
let app;
let page;
let projectsDir;
let mediaDir;
// The body of the suite's project: ten words on one clip of the footage.
let talk;
let mounted = false;

const readProject = (id = 'talk') => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;
// Each cut word's middle is on no clip of the saved storyline; every other word's still is.
const onStoryline = (doc, i) => doc.clips.some((clip) => clip.in < 0.7 + i && 0.7 + i < clip.out);
// The words whose middle is on a clip of the saved storyline, in order.
const keptWords = (doc) =>
  doc.projectTranscript.words.filter((w) => doc.clips.some((clip) => clip.in < (w.sourceStart + w.sourceEnd) / 2 && (w.sourceStart + w.sourceEnd) / 2 < clip.out)).map((w) => w.text);
const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((m) => m.textContent)`);
const shownWords = () => page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((w) => w.textContent)`);

/** Selects the shown word `index` (cut words are no longer shown) by a real drag across it and cuts it with Delete. */
async function cutWord(index) {
  const box = await waitFor(`word ${index}`, () => transcriptWordBox(page, index));
  await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y });
  await pressKey(page, 'Delete', 'Delete', 46);
}

/** Fills the projects folder's file system to the last byte. */
function fillDisk() {
  const filler = path.join(projectsDir, 'filler.bin');
  try {
    execFileSync('dd', ['if=/dev/zero', `of=${filler}`, 'bs=64k'], { stdio: 'ignore' });
  } catch {
    // dd ends with "No space left on device": the disk is full.
  }
  return filler;
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  mediaDir = folders.mediaDir;
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tmpfs', projectsDir], { stdio: 'ignore' });
    mounted = true;
  } catch {
    // Only where a small file system can be mounted (as root in the test sandbox).
  }
  const videoPath = path.join(mediaDir, 'talk.mp4');
  makeTestVideo(videoPath, SECONDS);
  const words = TEXTS.map((text, i) => ({ id: `w${i}`, text, sourceId: 's1', sourceStart: 0.5 + i, sourceEnd: 0.9 + i, originClipId: 'c1' }));
  talk = {
    kind: 'video',
    sources: [{ id: 's1', sourcePath: videoPath, info: { duration: SECONDS, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
    clips: [{ id: 'c1', sourceId: 's1', in: 0, out: SECONDS, transcript: null, mask: null, trimmedGaps: [] }],
    projectTranscript: { words },
    cutIds: [],
    output: {},
  };
  writeProjectFile(projectsDir, { id: 'talk', name: 'Studio talk', transcript: talk });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  // The small file system goes before the desktop's folders are removed, once nothing holds it.
  if (app) {
    process.kill(-app.child.pid, 'SIGKILL');
    await app.exited;
  }
  if (mounted) execFileSync('umount', [projectsDir]);
  await desktop?.stop();
});

test('a cut while the disk is full shows that the project was not saved, until a save works again', async (t) => {
  if (!mounted) {
    t.skip('no small file system can be mounted here');
    return;
  }
  await openProjectCard(page, 'Studio talk');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await showTranscriptView(page);
  await waitFor('the transcript words', async () => (await shownWords()).length === TEXTS.length, 20_000);

  const filler = fillDisk();
  await cutWord(3);
  const notice = await waitFor('the save failure notice', async () => (await notices()).find((text) => text.includes(FAILED)), 20_000);
  assert.match(notice, /space/i, `the notice gives the system's reason: ${notice}`);
  assert.ok(readProject().clips.every((clip) => clip.out - clip.in === SECONDS), 'nothing was saved');

  // A second cut ("take") fails too: still the one notice.
  await cutWord(5);
  await waitFor('the second cut shown', async () => (await shownWords()).length === TEXTS.length - 2);
  assert.equal((await notices()).filter((text) => text.includes(FAILED)).length, 1);

  // Room again: the next save writes both cuts and the notice goes.
  rmSync(filler);
  await cutWord(0);
  await waitFor('the notice gone', async () => !(await notices()).some((text) => text.includes(FAILED)), 20_000);
  const saved = await waitFor('all three cuts in the file', () => {
    const doc = readProject();
    return [0, 3, 6].every((i) => !onStoryline(doc, i)) && doc;
  }, 15_000);
  for (const i of [1, 2, 4, 5, 7, 8, 9]) assert.ok(onStoryline(saved, i), `word ${TEXTS[i]} was cut: ${JSON.stringify(saved.clips)}`);
});

test('File > Save writes a project whose save failed once there is room again, with no further edit', async (t) => {
  if (!mounted) {
    t.skip('no small file system can be mounted here');
    return;
  }
  const filler = fillDisk();
  const word = TEXTS.indexOf((await shownWords())[0]);
  await cutWord(0);
  await waitFor('the save failure notice', async () => (await notices()).some((text) => text.includes(FAILED)), 20_000);
  assert.ok(onStoryline(readProject(), word), 'nothing was saved');

  rmSync(filler);
  await openMenu(page, 'file');
  await press(page, 'Save in the File menu', '[data-menu-id="file"] [data-item-id="save"]');
  await waitFor('the cut in the file', () => !onStoryline(readProject(), word), 10_000);
  await waitFor('the notice gone', async () => !(await notices()).some((text) => text.includes(FAILED)), 10_000);
});

test('an outside change of the open project is not saved over: the user is asked and Reload shows it', async () => {
  // The case before leaves the project open, unless it was skipped.
  const open = await page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === 'Studio talk'`);
  if (!open) await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words', async () => (await shownWords()).length > 0, 30_000);
  const before = await shownWords();
  // Another program writes the file whole: a temporary file renamed over it.
  const file = path.join(projectsDir, 'talk.json');
  const outside = JSON.parse(readFileSync(file, 'utf8'));
  const last = outside.transcript.projectTranscript.words.at(-1);
  last.text = 'finale';
  writeFileSync(`${file}.outside`, JSON.stringify(outside));
  renameSync(`${file}.outside`, file);

  await cutWord(1);
  const CHANGED = 'Another program changed this project while it was open.';
  await waitFor('the question', async () => (await notices()).some((text) => text.includes(CHANGED)), 20_000);
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).transcript.projectTranscript.words.at(-1).text, 'finale', 'the outside change was saved over');

  await press(page, 'Reload', '.lq-snackbar-action', 'Reload');
  const words = await waitFor('the reloaded words', async () => {
    const shown = await shownWords();
    return shown.includes('finale') && shown;
  }, 30_000);
  assert.equal(words.length, before.length, 'the cut made after the outside change was dropped by the reload');
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).transcript.projectTranscript.words.at(-1).text, 'finale');
  await waitFor('the question gone after the reload', async () => !(await notices()).some((text) => text.includes(CHANGED)), 10_000);
});

test('an outside change that leaves the file unreadable: Reload keeps the user\'s version open and says why, and the next edit saves it', async () => {
  await waitFor('the transcript words', async () => (await shownWords()).length > 0, 30_000);
  const file = path.join(projectsDir, 'talk.json');
  const before = await shownWords();
  // Another program leaves the file cut short.
  const good = readFileSync(file, 'utf8');
  writeFileSync(`${file}.outside`, good.slice(0, good.length / 2));
  renameSync(`${file}.outside`, file);

  const first = TEXTS.indexOf(before[0]);
  await cutWord(0);
  const CHANGED = 'Another program changed this project while it was open.';
  await waitFor('the question', async () => (await notices()).some((text) => text.includes(CHANGED)), 20_000);
  await press(page, 'Reload', '.lq-snackbar-action', 'Reload');
  const UNREADABLE = "The other program's version cannot be read, so yours is still open.";
  await waitFor('the reason', async () => (await notices()).some((text) => text.includes(UNREADABLE)), 20_000);
  assert.equal(await page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent`), 'Studio talk');
  assert.deepEqual(await shownWords(), before.slice(1), 'the cut made before the reload is kept');

  const second = TEXTS.indexOf(before[1]);
  await cutWord(0);
  const saved = await waitFor('the user\'s version written over it', () => {
    try {
      return readProject();
    } catch {
      return undefined;
    }
  }, 15_000);
  assert.ok(!onStoryline(saved, first) && !onStoryline(saved, second), `both cuts are saved: ${JSON.stringify(saved.clips)}`);
});

test('Close Project in the File menu, then opening the project again, keeps every edit made since it was opened', async () => {
  // Opened afresh, so that the editor starts from the undo history stored with the file.
  await press(page, 'the Home button', '.lq-activity-button', 'Home');
  await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words', async () => (await shownWords()).length > 0, 30_000);
  const before = await shownWords();
  const cut = TEXTS.indexOf(before[0]);
  await cutWord(0);
  await waitFor('the cut in the file', () => !onStoryline(readProject(), cut), 15_000);

  await openMenu(page, 'file');
  await press(page, 'Close Project in the File menu', '[data-menu-id="file"] [data-item-id="close-project"]');
  await waitFor('the projects home', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words again', async () => (await shownWords()).length > 0, 30_000);
  assert.deepEqual(await shownWords(), before.slice(1), 'the cut came back after the reopen');
  // The editor's first state is not written back over the file either.
  await sleep(2_000);
  assert.ok(!onStoryline(readProject(), cut), 'the cut was taken out of the file');
});

test('a project that cannot be saved stays open when its editor is left, and opening it again shows every edit', async (t) => {
  if (!mounted) {
    t.skip('no small file system can be mounted here');
    return;
  }
  // The case before opened the project with the undo history stored with its file.
  await waitFor('the transcript words', async () => (await shownWords()).length > 0, 30_000);
  const before = await shownWords();
  const cut = TEXTS.indexOf(before[0]);
  const filler = fillDisk();
  await cutWord(0);
  await waitFor('the save failure notice', async () => (await notices()).some((text) => text.includes(FAILED)), 20_000);
  await press(page, 'the Home button', '.lq-activity-button', 'Home');
  await waitFor('the projects home', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`));
  await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words again', async () => (await shownWords()).length > 0, 30_000);
  assert.deepEqual(await shownWords(), before.slice(1), 'the cut made while the disk was full came back');

  rmSync(filler);
  await openMenu(page, 'file');
  await press(page, 'Save in the File menu', '[data-menu-id="file"] [data-item-id="save"]');
  await waitFor('the cut in the file', () => !onStoryline(readProject(), cut), 10_000);
});

test('a cut made just before the page reloads is in the file, and the project opens again with it', async () => {
  const open = await page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === 'Studio talk'`);
  if (!open) await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words', async () => (await shownWords()).length > 1, 30_000);
  // Nothing waits to be written before the cut.
  await sleep(1_500);
  const before = await shownWords();
  assert.deepEqual(keptWords(readProject()), before, 'the file holds the words shown');

  await cutWord(0);
  await waitFor('the cut shown', async () => (await shownWords()).length === before.length - 1, 5_000, 10);
  // Well inside the save's wait after an edit.
  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`), 30_000);
  const saved = readProject();
  assert.deepEqual(keptWords(saved), before.slice(1), `the words left on the saved storyline: ${JSON.stringify(saved.clips)}`);

  await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words again', async () => (await shownWords()).length > 0, 30_000);
  assert.deepEqual(await shownWords(), before.slice(1), 'the reopened transcript lacks the cut word');
  // Its undo history was written with it: Ctrl+Z brings the word back.
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the word back after Ctrl+Z', async () => (await shownWords()).join(' ') === before.join(' '), 10_000);
});

test('a cut made just before the page reloads is not written over another program\'s change', async () => {
  const open = await page.evaluate(`document.querySelector('.lq-titlebar .lq-project-name-text')?.textContent === 'Studio talk'`);
  if (!open) await openProjectCard(page, 'Studio talk');
  await waitFor('the transcript words', async () => (await shownWords()).length > 1, 30_000);
  await sleep(1_500);
  const file = path.join(projectsDir, 'talk.json');
  const outside = JSON.parse(readFileSync(file, 'utf8'));
  outside.transcript.projectTranscript.words.at(-1).text = 'encore';
  writeFileSync(`${file}.outside`, JSON.stringify(outside));
  renameSync(`${file}.outside`, file);

  const before = await shownWords();
  await cutWord(0);
  await waitFor('the cut shown', async () => (await shownWords()).length === before.length - 1, 5_000, 10);
  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`), 30_000);
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), outside, 'the other program\'s file was written over');
});

test('a cut made while the save of an earlier cut is being put in place, just before the page reloads, is in the file', async () => {
  // A project of its own, with every word: the cases before cut some of the first one's.
  writeProjectFile(projectsDir, { id: 'retake', name: 'Studio retake', transcript: talk });
  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`), 30_000);
  await openProjectCard(page, 'Studio retake');
  await waitFor('the transcript words', async () => (await shownWords()).length === TEXTS.length, 30_000);
  await sleep(1_500);
  const before = await shownWords();
  // Reads of pipes nobody writes to yet hold every thread of the core's pool for slow work.
  const pipes = Array.from({ length: 48 }, (_, i) => path.join(mediaDir, `busy-${i}.fifo`));
  for (const pipe of pipes) execFileSync('mkfifo', [pipe]);
  // The autosave's last step, the rename of its part file over the project file, is held in the
  // page until the second cut is made.
  await page.evaluate(`(() => {
    const transport = qt.webChannelTransport;
    const send = transport.send;
    transport.send = function (message) {
      if (!window.__heldRename && message.includes('project_commit_part') && message.includes('.json') && message.includes('retake')) {
        window.__heldRename = () => send.call(transport, message);
        return;
      }
      send.call(transport, message);
    };
    return true;
  })()`);

  await cutWord(0);
  await waitFor('the first cut shown', async () => (await shownWords()).length === before.length - 1, 5_000, 10);
  await waitFor('the autosave at its rename', () => page.evaluate('typeof window.__heldRename === "function"'), 5_000, 10);
  await cutWord(0);
  await waitFor('the second cut shown', async () => (await shownWords()).length === before.length - 2, 5_000, 10);
  await page.evaluate(`(() => {
    for (const path of ${JSON.stringify(pipes)}) window.__LQ_IPC__.invoke('fs:read_text_file', { path }).catch(() => undefined);
    window.__heldRename();
    location.reload();
    return true;
  })()`);
  // The next page is there, so the page that went has made its last request: the pool's slow work
  // ends, and what was queued behind it runs.
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`), 30_000);
  await new Promise((resolve, reject) => {
    execFile('sh', ['-c', 'for pipe in "$@"; do : > "$pipe"; done', 'sh', ...pipes], { timeout: 30_000 }, (error) => (error ? reject(error) : resolve()));
  });
  for (const pipe of pipes) rmSync(pipe);
  await sleep(500);
  const saved = readProject('retake');
  assert.deepEqual(keptWords(saved), before.slice(2), `the words left on the saved storyline: ${JSON.stringify(saved.clips)}`);
  assert.deepEqual(readdirSync(projectsDir).filter((name) => name.startsWith('retake.')).sort(), ['retake.history', 'retake.json']);

  await openProjectCard(page, 'Studio retake');
  await waitFor('the transcript words again', async () => (await shownWords()).length > 0, 30_000);
  assert.deepEqual(await shownWords(), before.slice(2), 'the reopened transcript has both cuts');
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the second cut word back after Ctrl+Z', async () => (await shownWords()).join(' ') === before.slice(1).join(' '), 10_000);
});
