// The page's memory under many edits in the real application under Xvfb: the long interview
// (40,000 words in 8,000 clips) opens on its transcript, and words are cut and put back as a user
// does it: a drag across a word and Delete, then a press on the Restore offer of the removed word,
// each one step of the undo history. The edit grows no larger, so nothing should pile up: the page's
// JavaScript heap, as the engine measures it after a forced collection, is printed at 100, 500 and
// 1,000 edits. The undo history keeps its last 100 steps, so from the 100th edit on nothing more
// needs to be kept: the verdict is that the heap at every later mark stays within 10% of the heap
// at the 100th.
// Usage: node bench/edit_memory_app.mjs [words, default 40000] [edits, default 1000]

import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';

import { judge } from './rounds.mjs';
import { WORDS_PER_CLIP, clipsFor, openLongInterview, writeLongInterview } from './long_interview.mjs';
import { centreOf, dragAcross, pressKey, projectFolders, sleep, startDesktop, transcriptWordBox, waitFor } from '../tests/e2e/desktop.mjs';

const clipCount = clipsFor(process.argv[2] ?? 40_000);
const edits = Math.max(1, Math.floor(Number(process.argv[3] ?? 1000)) || 1);
// The history's stack holds this many steps; the marks after it are judged against it.
const FULL_STACK = 100;
const MARGIN = 0.1;
const marks = [...new Set([FULL_STACK, 500, 1000, edits].filter((n) => n <= edits))].sort((a, b) => a - b);
const MB = 1024 * 1024;
const ROUND_CLIPS = 100;

/**
 * The stored project's clip count and size once it holds `clipCount` clips and no cut word and its
 * undo history has been written after it, else null.
 */
function storedWhole(file, clipCount) {
  try {
    const text = readFileSync(file, 'utf8');
    const { clips, cutIds } = JSON.parse(text).transcript;
    const settled = statSync(file.replace(/\.json$/, '.history')).mtimeMs >= statSync(file).mtimeMs;
    return settled && clips.length === clipCount && cutIds.length === 0 ? { clips: clips.length, bytes: Buffer.byteLength(text) } : null;
  } catch {
    return null; // not written yet, or being replaced
  }
}

const desktop = await startDesktop();
try {
  const wordCount = writeLongInterview(desktop, clipCount);
  if (7 + Math.min(Math.ceil(edits / 2), ROUND_CLIPS) * WORDS_PER_CLIP >= wordCount) throw new Error(`${edits} edits need more than ${wordCount} words`);
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'interview.json');
  const app = await desktop.launch();
  const page = await desktop.connect(app.port);
  await openLongInterview(page);
  const heapNow = async () => {
    await page.client.HeapProfiler.collectGarbage();
    return (await page.client.Runtime.getHeapUsage()).usedSize;
  };
  const opened = await heapNow();
  const rows = [];
  const shownCuts = () => page.evaluate(`document.querySelectorAll('.docEditor .docRemoved, .docEditor .docWord.cut').length`);
  const restoreButton = () =>
    page.evaluate(`(() => {
      const button = document.querySelector('.docEditor .docHoverMenu[aria-label="Removed words tools"] button');
      const box = button?.getBoundingClientRect();
      return box && box.width > 0 ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null;
    })()`);
  // Where the last cut word was drawn: its removed run stands there.
  let cutAt = null;
  for (let edit = 1; edit <= edits; edit += 1) {
    if (edit % 2 === 1) {
      // The third word of a clip, one clip further on each round, a hundred clips round: from the
      // 101st round on, each word is one that was cut and restored before.
      const index = 7 + (((edit - 1) / 2) % ROUND_CLIPS) * WORDS_PER_CLIP;
      // Only paragraphs near the view are drawn: a round's first word lies near the top, far above
      // where the round before ended, so the view goes back to the top until its paragraph is drawn.
      const box = await waitFor('a word to cut', async () => {
        await page.evaluate(`(() => {
          const word = [...document.querySelectorAll('.docEditor .docPara')]
            .map((p) => p.querySelector('[data-word="' + (${index} - Number(p.getAttribute('data-first'))) + '"]'))
            .find(Boolean);
          if (word) word.scrollIntoView({ block: 'center' });
          else document.querySelector('.docEditor').scrollTop = 0;
          return true;
        })()`);
        return transcriptWordBox(page, index);
      });
      await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y }, 2);
      await waitFor('the word selected', () => page.evaluate(`document.querySelectorAll('.docEditor .docSelection .docWord').length === 1`));
      const before = await shownCuts();
      await pressKey(page, 'Delete', 'Delete', 46);
      await waitFor('the cut shown', async () => (await shownCuts()) > before, 120_000, 20);
      cutAt = { x: (box.left + box.right) / 2, y: box.y };
    } else {
      // A run drawn under a resting pointer offers nothing until the pointer moves on it, as a
      // user's hand does: a small move over the word just cut, then a press on its Restore offer.
      const button = await waitFor('the Restore offer', async () => {
        for (const dx of [-2, 2]) await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: cutAt.x + dx, y: cutAt.y, button: 'none', buttons: 0 });
        return restoreButton();
      }, 30_000, 20);
      const before = await shownCuts();
      for (const type of ['mousePressed', 'mouseReleased']) {
        await page.client.Input.dispatchMouseEvent({ type, ...button, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
      }
      await waitFor('the word restored', async () => (await shownCuts()) < before, 120_000, 20);
      // The pointer moves off the words, so that the offer goes before the next drag.
      await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...(await centreOf(page, '#left-panel .panelHeader__title')), button: 'none', buttons: 0 });
      await waitFor('the Restore offer gone', async () => (await restoreButton()) === null, 30_000, 20);
    }
    if (marks.includes(edit)) {
      // After a restore the stored project is the one opened again: as many clips, nothing cut. The
      // heap is read once the project and the undo history after it are written, so that a save in
      // flight (the document's text, megabytes of it) does not count as kept.
      const stored = edit % 2 === 0 ? await waitFor('the project saved whole', () => storedWhole(projectFile, clipCount), 60_000, 100) : null;
      // The files are there a while before the page has the core's answer for the last of them
      // (the core makes the write durable first); until it has, that save still holds the
      // document's text, tens of megabytes. So the heap is read a few seconds on, and until it
      // stops falling: read at once and half a second apart, one reading of the same build caught
      // such a save and the next did not (157.6 against 134.5 MB at 100 edits).
      await sleep(3000);
      let heap = await heapNow();
      for (let tries = 0; tries < 20; tries += 1) {
        await sleep(1000);
        const now = await heapNow();
        const fell = heap - now > MB;
        heap = Math.min(heap, now);
        if (!fell) break;
      }
      rows.push({ edit, heap });
      const project = stored ? `; project ${stored.clips} clips, ${(stored.bytes / MB).toFixed(1)} MB` : '';
      console.log(`after ${edit} edits: page heap ${(heap / MB).toFixed(1)} MB (opened at ${(opened / MB).toFixed(1)} MB)${project}`);
    }
  }
  console.log(`edits in the application: ${wordCount.toLocaleString('en')} words in ${clipCount.toLocaleString('en')} clips, ${edits} edits (word cuts and their restores)`);
  const full = rows.find((r) => r.edit === FULL_STACK);
  if (full) {
    const worst = Math.max(...rows.filter((r) => r.edit > FULL_STACK).map((r) => r.heap / full.heap), 1);
    console.log(`heap after the stack is full: at most ${worst.toFixed(2)}x that at ${FULL_STACK} edits`);
    judge(worst <= 1 + MARGIN, `the heap flat within ${MARGIN * 100}% once the undo stack is full (${FULL_STACK} edits)`);
  }
} finally {
  await desktop.stop();
}
