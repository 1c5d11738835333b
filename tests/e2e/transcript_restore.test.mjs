// Cut words in the transcript panel of the real application, and how they come back. A cut that
// ends a sentence, or takes a whole one, stays in view where it was. Removed runs come back from
// the panel: by the Restore offer that stands where it can be pressed (below a run on the top line,
// over the line under the pointer), by the keyboard focus and Enter, and by a drag inside the
// removed words; after each gesture the focus stays in the text, and Delete there never takes the
// clip selected on the timeline, whose toolbar names what Split and Delete would do. "Show cut
// words" holds across a reload and a restart. Restoring a removed sentence that joins the pieces of
// its clip again keeps a word cut from the later piece cut and restorable. The Restore offer
// belongs to the run under the pointer: a cut made under a resting pointer offers nothing over the
// words beside it, and crossing an offer onto another run offers that run. Words copied right after
// a kept word are pasted whole, with all their text. A word that a correction adds after the last
// one has time of its own, and Delete cuts it. A drag released past the panel's side, level with a
// line, ends at that line's last word. A word that is cut while its clip still holds its time stays
// cut, in the file, the panel and the export, when the Split button or a cut of another word splits
// that clip and the word lands in the later piece; so does a cut kept in a project of an older
// version, whose first edit splits its clip. Such a clip duplicated from its menu has its copy of
// the word cut too.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  centreOf,
  dragAcross,
  endedNow,
  makeTestVideo,
  press as pressIn,
  pressKey,
  projectFolders,
  seekTo,
  showTranscriptView,
  sleep,
  startDesktop,
  transcriptWordBox,
  transcriptWordIndex,
  uncoveredPoint,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { closeExportDialog, decodedSound, exportFromEditor, toneLevel } from './export_fixtures.mjs';
import { timelineDriver } from './timeline_fixtures.mjs';
import { WORD_AT, WORD_LENGTH, clickAt as clickAtIn, panelState as panelStateOf, storylineLength, writeTalkProject } from './transcript_fixtures.mjs';

/** Two sentences, so that a cut can end the first or take it whole. */
const SENTENCE_TEXTS = ['Hello', 'world.', 'This', 'is', 'the', 'first', 'take.'];
/**
 * A talk of 41 words, word i from 0.5 + 0.5 i s for 0.3 s, whose clips leave out words 1–2 (a
 * removed run on the first line) and words 20–33 (a run long enough to wrap onto a second line).
 */
const RESTORE_TEXTS = (
  'so here we are again with another quick look at the editing process and today we will try something ' +
  'rather different from what you might expect because the transcript itself becomes the main surface where ' +
  'every change happens and nothing else'
).split(' ');
const RESTORE_AT = (i) => 0.5 + i * 0.5;
const RESTORE_LENGTH = 25;
const RUN_A = [1, 2];
const RUN_B = Array.from({ length: 14 }, (_, k) => 20 + k);
/** Three sentences over several lines, word i spoken at WORD_AT(i) in one clip, for the edits of its own cases. */
const PIECES_TEXTS = (
  'Please open the project and look at the timeline. The weather was cold and windy all day long. ' +
  'She put the lecture notes on the kitchen table and then saved a copy of the file.'
).split(' ');
const SECOND_SENTENCE = [9, 17];

let desktop;
let app;
let page;
let projectsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const panelState = () => panelStateOf(page);
const wordBox = (index) => transcriptWordBox(page, index);
const clickAt = (x, y, modifiers) => clickAtIn(page, x, y, modifiers);

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  writeTalkProject(folders, 'sentences', 'Sentence talk', 1_700_000_009_000, 8, SENTENCE_TEXTS, 's');
  writeTalkProject(folders, 'pieces', 'Pieces talk', 1_700_000_000_500, PIECES_TEXTS.length + 1, PIECES_TEXTS, 'p');
  // A fifth, with two stretches already removed from its clips, to restore from the panel.
  const restoreVideo = path.join(folders.mediaDir, 'restore.mp4');
  makeTestVideo(restoreVideo, RESTORE_LENGTH);
  // All words were transcribed in c1, whose later pieces c2 and c3 are.
  const restoreWords = RESTORE_TEXTS.map((text, i) => ({ id: `r${i}`, text, sourceId: 's1', sourceStart: RESTORE_AT(i), sourceEnd: RESTORE_AT(i) + 0.3, originClipId: 'c1' }));
  const clip = (id, from, to) => ({ id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [] });
  writeProjectFile(projectsDir, {
    id: 'restore',
    name: 'Restore talk',
    updatedAt: 1_700_000_001_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: restoreVideo, info: { duration: RESTORE_LENGTH, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
      clips: [clip('c1', 0, RESTORE_AT(1) - 0.1), clip('c2', RESTORE_AT(3) - 0.1, RESTORE_AT(20) - 0.1), clip('c3', RESTORE_AT(34) - 0.1, RESTORE_LENGTH)],
      projectTranscript: { words: restoreWords },
      cutIds: [...RUN_A, ...RUN_B].map((i) => `r${i}`),
      output: {},
    },
  });
  writeHeldCutProjects(folders);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

// ---- Restoring removed words from the panel, the focus after its gestures, and its options ----

const restoreProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'restore.json'), 'utf8')).transcript;
const REMOVED_TOOLS = '.docEditor .docHoverMenu[aria-label="Removed words tools"]';

const moveTo = (x, y) => page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
/** The pointer in small steps from one point to another, as a hand moves it. */
const glide = async (from, to, steps = 6) => {
  for (let k = 1; k <= steps; k += 1) {
    await moveTo(from.x + ((to.x - from.x) * k) / steps, from.y + ((to.y - from.y) * k) / steps);
    await sleep(20);
  }
};
const middle = (line) => ({ x: (line.left + line.right) / 2, y: (line.top + line.bottom) / 2 });

/** The removed runs as drawn: their text and their lines (rectangles within 6 px of a line's top). */
const removedRuns = () =>
  page.evaluate(`[...document.querySelectorAll('.docEditor .docRemoved')].map((run) => {
    const lines = [];
    for (const r of [...run.getClientRects()].sort((a, b) => a.top - b.top)) {
      const line = lines.at(-1);
      if (line && r.top - line.top <= 6) Object.assign(line, { left: Math.min(line.left, r.left), right: Math.max(line.right, r.right), bottom: Math.max(line.bottom, r.bottom) });
      else lines.push({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
    }
    return { text: run.textContent, lines };
  })`);

/** The Restore offer: its box, its button's centre, and whether a press there reaches the button. */
const restoreOffer = () =>
  page.evaluate(`(() => {
    const bar = document.querySelector(${JSON.stringify(REMOVED_TOOLS)});
    if (!bar) return null;
    const box = bar.getBoundingClientRect();
    const button = bar.querySelector('button').getBoundingClientRect();
    const x = button.left + button.width / 2;
    const y = button.top + button.height / 2;
    const hit = document.elementFromPoint(x, y);
    return { top: box.top, bottom: box.bottom, button: { x, y }, reachable: hit !== null && bar.querySelector('button').contains(hit) };
  })()`);

const textArea = () => page.evaluate(`(() => { const r = document.querySelector('.docEditor').getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; })()`);
const focusInText = () => page.evaluate(`document.activeElement?.closest('.docEditor') != null`);
const cutIds = () => [...restoreProject().cutIds].sort();
const idsOf = (indices) => indices.map((i) => `r${i}`).sort();
const toolTitle = (name) => page.evaluate(`document.querySelector('.timelineToolbar button[aria-label=${JSON.stringify(name)}]')?.title ?? null`);
const cards = () =>
  page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')]
    .map((c) => ({ id: c.dataset.clipId, left: c.getBoundingClientRect().left, selected: c.getAttribute('aria-pressed') === 'true' }))
    .sort((a, b) => a.left - b.left)`);

test('a cut that ends a sentence, or takes a whole one, stays in view struck through where it was', async () => {
  const onHome = await waitFor('the home screen or the editor', () =>
    page.evaluate(`document.querySelector('.lq-home-header') ? 'home' : document.querySelector('.lq-editor-grid') ? 'editor' : null`),
  );
  if (onHome === 'editor') await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the sentence project card', 'button.lq-project-name', 'Open Sentence talk');
  await waitFor('the words', async () => (await panelState()).words.map((w) => w.text).join(' ') === SENTENCE_TEXTS.join(' '), 30_000);
  // Drags across the word at `index` and cuts it; the panel must then show the run `removed`.
  const cutWord = async (index, removed) => {
    const box = await waitFor(`word ${index}`, () => wordBox(index));
    await dragAcross(page, { x: box.left + 1, y: box.y }, { x: box.right - 1, y: box.y }, 6);
    await waitFor('the selected word', async () => (await panelState()).selected.length === 1);
    await key('Delete', 'Delete', 46);
    let state;
    await waitFor(`the removed run "${removed}"`, async () => {
      state = await panelState();
      return JSON.stringify(state.removed) === JSON.stringify([removed]) && state.words.every((w) => !w.cut);
    }).catch((error) => assert.fail(`${error.message}; the panel shows ${JSON.stringify(state)}`));
    return state;
  };
  // "world." ends the first sentence: its run stands at the end of that paragraph.
  const afterFirst = await cutWord(1, 'world.');
  assert.deepEqual(afterFirst.words.map((w) => w.text), ['Hello', 'This', 'is', 'the', 'first', 'take.']);
  // "Hello" too: the first sentence is wholly cut, and its paragraph holds the run alone.
  const afterSecond = await cutWord(0, 'Hello world.');
  assert.deepEqual(afterSecond.words.map((w) => w.text), ['This', 'is', 'the', 'first', 'take.']);
  const saved = await waitFor('both cuts in the project file', () => {
    const doc = JSON.parse(readFileSync(path.join(projectsDir, 'sentences.json'), 'utf8')).transcript;
    return doc.cutIds?.length === 2 && doc;
  }, 15_000);
  assert.deepEqual(saved.cutIds.map((id) => id.split('@@')[0]).sort(), ['s0', 's1']);
});

test('the Restore offer of a removed run on the top line stands below it inside the text, stays while the pointer crosses onto it, and its press restores the run', async () => {
  const onHome = await waitFor('the home screen or the editor', () =>
    page.evaluate(`document.querySelector('.lq-home-header') ? 'home' : document.querySelector('.lq-editor-grid') ? 'editor' : null`),
  );
  if (onHome === 'editor') await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the restore project card', 'button.lq-project-name', 'Open Restore talk');
  const kept = RESTORE_TEXTS.filter((_, i) => !RUN_A.includes(i) && !RUN_B.includes(i));
  await waitFor('the kept words', async () => (await panelState()).words.map((w) => w.text).join(' ') === kept.join(' '), 30_000);
  const [a] = await waitFor('the two removed runs', async () => {
    const runs = await removedRuns();
    return runs.length === 2 && runs;
  });
  assert.equal(a.text, RUN_A.map((i) => RESTORE_TEXTS[i]).join(' '));
  // The pointer rests where the project's card was pressed, over the other run as it is drawn here:
  // a run drawn under a resting pointer offers nothing.
  await sleep(300);
  assert.equal(await restoreOffer(), null, 'an offer sprang up under the resting pointer');
  const area = await textArea();
  assert.ok(a.lines[0].top - area.top < 30, `the run on the top line: ${JSON.stringify({ run: a.lines[0], area })}`);

  // Where the offer is drawn, every frame from before it shows.
  await page.evaluate(`(() => {
    window.__offerTops = [];
    const start = performance.now();
    const sample = () => {
      const bar = document.querySelector(${JSON.stringify(REMOVED_TOOLS)});
      if (bar) window.__offerTops.push(bar.getBoundingClientRect().top);
      if (performance.now() - start < 2000) requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  })(), true`);
  const over = middle(a.lines[0]);
  await glide({ x: over.x, y: area.bottom - 20 }, over);
  const offer = await waitFor('the Restore offer', restoreOffer);
  // No room above the top line: the offer stands below the run, inside the text, where a press reaches it.
  assert.ok(offer.top >= a.lines[0].bottom && offer.top >= area.top, JSON.stringify({ offer, run: a.lines[0], area }));
  assert.ok(offer.reachable, 'a press on Restore reaches its button');
  // Its entry animation moves it by a couple of pixels at most, never from somewhere else.
  const tops = await waitFor('the offer drawn for a while', async () => {
    const list = await page.evaluate('window.__offerTops');
    return list.length >= 10 && list;
  });
  assert.ok(Math.max(...tops) - Math.min(...tops) <= 3, `the offer's tops ${tops.join(', ')}`);

  // The pointer crosses from the run onto the offer and rests there past the 180 ms of a leave.
  await glide(over, offer.button);
  await sleep(400);
  const still = await restoreOffer();
  assert.ok(still !== null && still.reachable, 'the offer stays while the pointer is on it');

  const before = restoreProject();
  await clickAt(still.button.x, still.button.y);
  await waitFor('the run restored', async () => (await removedRuns()).length === 1 && (await panelState()).words.some((w) => w.text === RESTORE_TEXTS[RUN_A[0]]));
  await waitFor('its cut ids gone from the project file', () => cutIds().join() === idsOf(RUN_B).join(), 15_000);
  // The stretch comes back whole: at least its words, at most the pause between the kept words around them.
  const added = storylineLength(restoreProject()) - storylineLength(before);
  assert.ok(added >= RESTORE_AT(RUN_A.at(-1)) + 0.3 - RESTORE_AT(RUN_A[0]) - 1e-6 && added <= RESTORE_AT(3) - RESTORE_AT(0) - 0.3 + 1e-6, `added ${added} s`);
  assert.ok(await focusInText(), 'the focus stays in the transcript after Restore');
});

test('a run over two lines has its offer over the line under the pointer; the keyboard focus on a run offers Restore too, and Enter takes it', async () => {
  const [b] = await removedRuns();
  assert.equal(b.text, RUN_B.map((i) => RESTORE_TEXTS[i]).join(' '));
  assert.ok(b.lines.length >= 2, `the run wraps: ${JSON.stringify(b.lines)}`);
  const [first, second] = b.lines;
  // In along the second line from its left, so the pointer crosses no other line of the run.
  await glide({ x: second.left - 6, y: middle(second).y }, middle(second));
  const offer = await waitFor('the Restore offer over the second line', async () => {
    const now = await restoreOffer();
    return now && Math.abs(now.bottom + 10 - second.top) <= 2 && now;
  }).catch(async (error) => assert.fail(`${error.message}; the offer is at ${JSON.stringify(await restoreOffer())}, the lines at ${JSON.stringify(b.lines)}`));
  assert.ok(offer.reachable);

  // Away from the run, the offer goes.
  const header = await centreOf(page, '.editorPanel .panelHeader__title');
  await glide(middle(second), header);
  await waitFor('the offer gone', async () => (await restoreOffer()) === null);

  // A click on the first word puts the focus in the text; Tab takes it to the run.
  const so = await wordBox(0);
  await clickAt(so.left + 2, so.y);
  await pressKey(page, 'Tab', 'Tab', 9);
  await waitFor('the run focused', () => page.evaluate(`document.activeElement?.classList.contains('docRemoved') === true`));
  const focused = await waitFor('the Restore offer of the focused run', restoreOffer);
  // Placed by the run's first line: above it, or below it when there is no room above.
  assert.ok(Math.abs(focused.bottom + 10 - first.top) <= 2 || Math.abs(focused.top - 10 - first.bottom) <= 2, JSON.stringify({ focused, first }));

  await key('Enter', 'Enter', 13);
  await waitFor('no removed run left', async () => (await removedRuns()).length === 0);
  await waitFor('no cut ids left in the project file', () => cutIds().length === 0, 15_000);
  assert.ok(await focusInText(), 'the focus stays in the transcript after Enter');
});

test('the timeline toolbar names what Split and Delete would do; a drag inside removed words picks them for Restore, and Delete in the text never takes the clip selected on the timeline', async () => {
  // Opened on the start of the first clip with nothing selected.
  assert.equal(await toolTitle('Delete'), 'Select a clip on the timeline to delete it');
  await key('Home', 'Home', 36);
  await waitFor('the split title at the start', async () => (await toolTitle('Split clip at playhead')) === 'Put the playhead inside a clip to split it');
  const again = await wordBox(RESTORE_TEXTS.indexOf('again'));
  await clickAt(again.left + 2, again.y);
  await waitFor('the split title inside a clip', async () => (await toolTitle('Split clip at playhead')) === 'Split clip at the playhead (Ctrl+B or S)');

  // Ctrl+Z brings run B back (the last step was its restore).
  await key('z', 'KeyZ', 90, 2);
  await waitFor('run B back', async () => (await removedRuns()).length === 1);

  // The last clip selected on the timeline, then the first added with Shift.
  const last = (await cards()).at(-1);
  const lastPoint = await uncoveredPoint(page, `.timelineClipCard[data-lane="video"][data-clip-id="${last.id}"]`);
  await clickAt(lastPoint.x, lastPoint.y);
  await waitFor('the last clip selected', async () => (await cards()).filter((c) => c.selected).map((c) => c.id).join() === last.id);
  assert.equal(await toolTitle('Delete'), 'Delete selected clip (Delete)');
  const firstCard = (await cards())[0];
  const firstPoint = await uncoveredPoint(page, `.timelineClipCard[data-lane="video"][data-clip-id="${firstCard.id}"]`);
  await clickAt(firstPoint.x, firstPoint.y, 8);
  const several = await waitFor('several clips selected', async () => {
    const count = (await cards()).filter((c) => c.selected).length;
    return count > 1 && count;
  });
  assert.equal(await toolTitle('Delete'), `Delete ${several} selected clips (Delete)`);
  await clickAt(lastPoint.x, lastPoint.y);
  await waitFor('the last clip alone selected', async () => (await cards()).filter((c) => c.selected).map((c) => c.id).join() === last.id);
  await key('Home', 'Home', 36);
  await waitFor('the split title with a clip selected', async () => (await toolTitle('Split clip at playhead')) === 'Put the playhead inside a selected clip to split it');
  // The undo reaches the project file 700 ms after it.
  const selectedClip = await waitFor('the selected clip in the project file', () => restoreProject().cutIds.length === RUN_B.length && restoreProject().clips.find((c) => c.id === last.id), 15_000);

  // A drag from inside the run's second word to inside its fifth picks those four for Restore.
  const words = await page.evaluate(`[...document.querySelectorAll('.docEditor .docRemoved [data-removed-word]')].map((w) => {
    const r = w.getBoundingClientRect();
    return { left: r.left, right: r.right, y: r.top + r.height / 2 };
  })`);
  await dragAcross(page, { x: words[1].left + 2, y: words[1].y }, { x: words[4].right - 2, y: words[4].y });
  const picked = await waitFor('the picked removed words', () =>
    page.evaluate(`(() => {
      const bar = document.querySelector('.docEditor .docHoverMenu[aria-label="Selection tools"] .btnHoverCut--restore');
      const words = [...document.querySelectorAll('.docEditor .docRemovedWord--selected[data-removed-word]')].map((w) => w.textContent);
      return bar !== null && words.length > 0 && words;
    })()`),
  );
  assert.deepEqual(picked, RUN_B.slice(1, 5).map((i) => RESTORE_TEXTS[i]));
  assert.equal((await panelState()).selected.length, 0, 'no kept word is selected');
  assert.ok(await focusInText(), 'the focus stays in the transcript after the drag');

  // Delete restores the picked words, and only them; the selected clip stays.
  await key('Delete', 'Delete', 46);
  const rest = idsOf([RUN_B[0], ...RUN_B.slice(5)]);
  await waitFor('the four words restored in the project file', () => cutIds().join() === rest.join(), 15_000);
  const kept = restoreProject().clips.find((c) => c.id === last.id);
  assert.deepEqual(kept && [kept.in, kept.out], [selectedClip.in, selectedClip.out]);
  assert.ok(await focusInText(), 'the focus stays in the transcript after Delete');

  // Another Delete, with nothing selected in the text, goes nowhere: the clip selected on the timeline stays.
  const clipsBefore = JSON.stringify(restoreProject().clips);
  await key('Delete', 'Delete', 46);
  await sleep(1500);
  assert.equal(JSON.stringify(restoreProject().clips), clipsBefore);
  assert.ok((await cards()).some((c) => c.id === last.id), 'the selected clip is still on the timeline');
});

test('"Show cut words" in the transcript options hides the removed runs at once, and the choice holds after a reload and a restart', async () => {
  const openOptions = () => press('the transcript options', '.transcriptToolbar button', 'Transcript options');
  const showItem = () => page.evaluate(`document.querySelector('.transcriptMenu [role="menuitemcheckbox"]')?.getAttribute('aria-checked') ?? null`);
  const openRestoreProject = async () => {
    await press('the restore project card', 'button.lq-project-name', 'Open Restore talk');
    await waitFor('the restore transcript', async () => (await panelState()).words.length > 0, 30_000);
  };
  await waitFor('removed runs shown', async () => (await removedRuns()).length > 0);

  await openOptions();
  assert.equal(await showItem(), 'true');
  await press('Show cut words', '.transcriptMenu [role="menuitemcheckbox"]', 'Show cut words');
  await waitFor('the removed runs hidden', async () => (await removedRuns()).length === 0);
  await openOptions();
  assert.equal(await showItem(), 'false');
  await key('Escape', 'Escape', 27);
  assert.deepEqual(await page.evaluate(`JSON.parse(localStorage.getItem('ve_transcript_view_prefs'))`), { showCutWords: false });

  await page.evaluate('location.reload(), true');
  await waitFor('the page again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
  await openRestoreProject();
  assert.equal((await removedRuns()).length, 0, 'still hidden after a reload');

  const main = await desktop.mainWindow();
  assert.deepEqual(await desktop.closeWindow(main, 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await openRestoreProject();
  assert.equal((await removedRuns()).length, 0, 'still hidden after a restart');
  await openOptions();
  await press('Show cut words', '.transcriptMenu [role="menuitemcheckbox"]', 'Show cut words');
  await waitFor('the removed runs shown again', async () => (await removedRuns()).length > 0);
});

// ---- Edits whose pieces of the clip meet again, in a project of their own ----

const piecesProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'pieces.json'), 'utf8')).transcript;
const piecesIds = (indices) => indices.map((i) => `p${i}`);
const range = ([from, to]) => Array.from({ length: to - from + 1 }, (_, k) => from + k);
/** The drag a user makes across the display words `from` to `to`, and the words it selected. */
const dragWords = async (from, to) => {
  await moveTo(5, 5);
  const a = await waitFor(`word ${from}`, () => wordBox(from));
  const b = await waitFor(`word ${to}`, () => wordBox(to));
  await dragAcross(page, { x: a.left + 2, y: a.y }, { x: b.right - 2, y: b.y });
  return waitFor('the selected words', async () => {
    const { selected } = await panelState();
    return selected.length > 0 && selected;
  });
};
/** Points at the removed run reading `text` from outside the text and presses its Restore offer. */
const restoreRunByOffer = async (text) => {
  const run = (await removedRuns()).find((r) => r.text === text);
  assert.ok(run, `the removed run "${text}" in ${JSON.stringify(await removedRuns())}`);
  const over = middle(run.lines[0]);
  await moveTo(5, 5);
  await sleep(300);
  await glide({ x: over.x, y: over.y + 2 }, over);
  const offer = await waitFor('the Restore offer', async () => {
    const now = await restoreOffer();
    return now?.reachable && now;
  });
  await clickAt(offer.button.x, offer.button.y);
};

/** Ctrl+Z in the text until the transcript reads as it was written, in the panel and in the project file. */
const undoToWhole = async (steps) => {
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  for (let k = 0; k < steps; k += 1) await key('z', 'KeyZ', 90, 2);
  await waitFor('the whole transcript again', async () => (await panelState()).words.map((w) => w.text).join(' ') === PIECES_TEXTS.join(' '));
  await waitFor('the whole transcript in the project file', () => {
    const doc = piecesProject();
    return doc.cutIds.length === 0 && doc.clips.length === 1 && doc.projectTranscript.words.length === PIECES_TEXTS.length;
  }, 15_000);
};

/** The pieces project opened from the home screen, on its whole transcript. */
const openPieces = async () => {
  const onHome = await waitFor('the home screen or the editor', () =>
    page.evaluate(`document.querySelector('.lq-home-header') ? 'home' : document.querySelector('.lq-editor-grid') ? 'editor' : null`),
  );
  if (onHome === 'editor') await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the pieces project card', 'button.lq-project-name', 'Open Pieces talk');
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  // Pressing the view already shown would fold it.
  await showTranscriptView(page);
  await waitFor('the pieces transcript', async () => (await panelState()).words.map((w) => w.text).join(' ') === PIECES_TEXTS.join(' '), 30_000);
};

test('restoring a removed sentence joins the pieces around it, and a word cut from the second piece stays cut and restorable', async () => {
  await openPieces();
  const sentence = range(SECOND_SENTENCE);
  const last = PIECES_TEXTS.length - 1;

  assert.deepEqual(await dragWords(...SECOND_SENTENCE), sentence.map((i) => PIECES_TEXTS[i]));
  await key('Delete', 'Delete', 46);
  await waitFor('the sentence cut in the project file', () => piecesProject().cutIds.length === sentence.length, 15_000);
  // The last word now ends the second piece of the clip, and its cut names that piece.
  const lastShown = last - sentence.length;
  assert.deepEqual(await dragWords(lastShown, lastShown), [PIECES_TEXTS[last]]);
  await key('Delete', 'Delete', 46);
  const cut = await waitFor('both cuts in the project file', () => piecesProject().cutIds.length === sentence.length + 1 && piecesProject(), 15_000);
  assert.equal(cut.clips.length, 2, JSON.stringify(cut.clips));
  assert.ok(cut.cutIds.includes(`p${last}@@${cut.clips[1].id}`), JSON.stringify(cut.cutIds));

  await restoreRunByOffer(sentence.map((i) => PIECES_TEXTS[i]).join(' '));
  // One clip again, from the start to past the sentence, and the last word still cut from it (the
  // end snapped up to a frame may reach a hair into it).
  const joined = await waitFor('the sentence back in the project file', () => {
    const doc = piecesProject();
    return doc.clips.length === 1 && doc;
  }, 15_000);
  const [whole] = joined.clips;
  assert.ok(whole.in === 0 && whole.out >= WORD_AT(last - 1) + WORD_LENGTH && whole.out <= WORD_AT(last) + 1 / 25, JSON.stringify(whole));
  assert.deepEqual(joined.cutIds, [`p${last}@@${whole.id}`]);
  const shown = await waitFor('the last word shown as a removed run', async () => {
    const state = await panelState();
    return state.removed.length === 1 && state;
  });
  assert.deepEqual(shown.removed, [PIECES_TEXTS[last]]);
  assert.deepEqual(shown.words.map((w) => w.text), PIECES_TEXTS.slice(0, last));

  // Its Restore brings it back with its video.
  await restoreRunByOffer(PIECES_TEXTS[last]);
  const back = await waitFor('the last word back in the project file', () => piecesProject().cutIds.length === 0 && piecesProject(), 15_000);
  assert.ok(back.clips.length === 1 && back.clips[0].out >= WORD_AT(last) + WORD_LENGTH, JSON.stringify(back.clips));
  await waitFor('every word in the panel', async () => (await panelState()).words.map((w) => w.text).join(' ') === PIECES_TEXTS.join(' '));
});

test('the Restore offer belongs to the removed run under the pointer: none springs up over a cut made under a resting pointer, and crossing it onto another run offers that one', async () => {
  await openPieces();
  const indexOf = (text) => page.evaluate(transcriptWordIndex(`[...document.querySelectorAll('.docEditor .docWord')].find((w) => w.textContent === ${JSON.stringify(text)})`));
  const cutWord = async (text) => {
    const i = await indexOf(text);
    assert.deepEqual(await dragWords(i, i), [text]);
    await key('Delete', 'Delete', 46);
    await waitFor(`"${text}" removed`, async () => (await panelState()).removed.includes(text));
  };
  const cutBases = () => piecesProject().cutIds.map((id) => id.split('@@')[0]).sort();
  const put = `p${PIECES_TEXTS.indexOf('put')}`;
  const long = PIECES_TEXTS.indexOf('long.');

  // "put" is cut where the pointer rests: its run is drawn under the pointer, which has not moved
  // onto it, and no offer stands over the line above, "day long.".
  await cutWord('put');
  await waitFor('the cut in the project file', () => cutBases().join() === put, 15_000);
  await sleep(400);
  assert.equal(await restoreOffer(), null, 'an offer sprang up over the text above the cut');
  // A drag from "long.", on the line above, selects words and restores nothing.
  const from = await wordBox(await indexOf('long.'));
  const to = await wordBox(await indexOf('day'));
  await dragAcross(page, { x: from.right - 2, y: from.y }, { x: to.left + 2, y: to.y });
  await waitFor('the dragged words selected', async () => (await panelState()).selected.join(' ') === 'day long.');
  await sleep(800);
  assert.equal(cutBases().join(), put);
  await key('Escape', 'Escape', 27);

  // With "long." cut too, the offer of "put" stands over its line, over "long.".
  await cutWord('long.');
  await waitFor('both cuts in the project file', () => cutBases().length === 2, 15_000);
  const runs = await removedRuns();
  const [upper, lower] = ['long.', 'put'].map((text) => runs.find((r) => r.text === text).lines[0]);
  await moveTo(5, 5);
  await sleep(300);
  await glide({ x: lower.left - 30, y: middle(lower).y }, middle(lower));
  const offer = await waitFor('the offer of "put"', async () => {
    const now = await restoreOffer();
    return now?.reachable && now;
  });
  const { x, y } = middle(upper);
  assert.ok(offer.top <= y && offer.bottom >= y, `the offer ${JSON.stringify(offer)} stands over "long." ${JSON.stringify(upper)}`);

  // The pointer goes up across the offer to "long.": the offer is that run's now, over its line.
  await glide(middle(lower), { x, y });
  const now = await waitFor('the offer of "long."', async () => {
    const state = await restoreOffer();
    return state?.reachable && Math.abs(state.bottom + 10 - upper.top) <= 2 && state;
  });
  await glide({ x, y }, now.button);
  await clickAt(now.button.x, now.button.y);
  await waitFor('"long." restored in the project file', () => cutBases().join() === put, 15_000);
  const after = await panelState();
  assert.deepEqual(after.removed, ['put']);
  assert.ok(after.words.some((w) => w.text === PIECES_TEXTS[long] && !w.cut), JSON.stringify(after.words));
  await restoreRunByOffer('put');
  await waitFor('"put" restored in the project file', () => cutBases().length === 0, 15_000);
});

test('words copied after a kept word are pasted whole: the pasted clip holds every copied word, and the panel shows them all', async () => {
  await openPieces();
  const copiedWords = [PIECES_TEXTS.indexOf('kitchen'), PIECES_TEXTS.indexOf('table')];
  const last = PIECES_TEXTS.length - 1;
  // The padding after "the" ends, snapped up to a frame, a hair into "kitchen".
  assert.deepEqual(await dragWords(...copiedWords), copiedWords.map((i) => PIECES_TEXTS[i]));
  await key('c', 'KeyC', 67, 2);
  await waitFor('the copy notice', () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].some((n) => n.textContent === 'Copied the words and their video')`));
  await key('Escape', 'Escape', 27);
  const file = await wordBox(last);
  await clickAt(file.right - 2, file.y);
  await waitFor('the caret', () => page.evaluate(`document.querySelector('.docEditor .docCaret') !== null`));
  await key('v', 'KeyV', 86, 2);

  // The copy plays after the clip's stretch up to "file." and its padding.
  const pasted = await waitFor('the pasted clip in the project file', () => piecesProject().clips.find((c, k) => k > 0 && c.in < WORD_AT(last)), 15_000);
  const [first, end] = [WORD_AT(copiedWords[0]), WORD_AT(copiedWords[1]) + WORD_LENGTH];
  assert.ok(pasted.in <= first + 1e-6 && pasted.out >= end - 1e-6, `the pasted clip ${pasted.in}–${pasted.out} s holds ${first}–${end} s`);
  const words = await waitFor('the pasted words in the panel', async () => {
    const state = await panelState();
    return state.words.length === PIECES_TEXTS.length + 2 && state.words.map((w) => w.text);
  });
  // A new sentence after "file.", so its first word is shown capitalised.
  assert.deepEqual(words, [...PIECES_TEXTS, 'Kitchen', 'table']);
  await undoToWhole(1);
});

test('a correction that adds a word after the last one gives it time of its own, and Delete cuts it with that time', async () => {
  await openPieces();
  const last = PIECES_TEXTS.length - 1;
  assert.deepEqual(await dragWords(last, last), [PIECES_TEXTS[last]]);
  await press('Correct', '.docHoverMenu button', '✎ Correct');
  await waitFor('the correction dialog', () => page.evaluate(`document.activeElement?.classList.contains('docCorrection__field') === true`));
  await page.client.Input.insertText({ text: 'file. now' });
  await key('Enter', 'Enter', 13, 2);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.docCorrection') === null`));
  const added = await waitFor('the added word in the project file', () => piecesProject().projectTranscript.words.find((w) => w.text === 'now'), 15_000);
  // It shares the time of the word it follows: inside that word's 0.4 s, with a length of its own.
  const [from, to] = [WORD_AT(last), WORD_AT(last) + WORD_LENGTH];
  assert.ok(added.sourceStart > from && added.sourceEnd <= to + 1e-9 && added.sourceEnd - added.sourceStart >= 0.1, JSON.stringify(added));
  const file = piecesProject().projectTranscript.words.find((w) => w.text === 'file.');
  assert.ok(Math.abs(file.sourceStart - from) < 1e-9 && Math.abs(file.sourceEnd - added.sourceStart) < 1e-9, JSON.stringify(file));
  // After "file." it opens a sentence, so the panel shows it capitalised.
  await waitFor('"Now" in the panel', async () => (await panelState()).words.at(-1)?.text === 'Now');

  assert.deepEqual(await dragWords(last + 1, last + 1), ['Now']);
  await key('Delete', 'Delete', 46);
  const cut = await waitFor('the cut of "now" in the project file', () => piecesProject().cutIds.length === 1 && piecesProject(), 15_000);
  assert.equal(cut.cutIds[0].split('@@')[0], added.id);
  // Its time is gone from the clip: the clip ends where "now" began, up to the next frame.
  assert.equal(cut.clips.length, 1);
  assert.ok(cut.clips[0].out >= added.sourceStart - 1e-6 && cut.clips[0].out < added.sourceEnd, JSON.stringify(cut.clips));
  await waitFor('"now" shown removed', async () => (await panelState()).removed.join() === 'now');
  await undoToWhole(2);
});

test('a drag released past the panel, level with a line, ends at that line\'s last word, and Delete cuts only what it selected', async () => {
  await openPieces();
  const boxes = [];
  for (let i = 0; i < PIECES_TEXTS.length; i += 1) boxes.push(await wordBox(i));
  // The last word of the first line, and the one before it.
  const lineEnd = boxes.findIndex((b, i) => boxes[i + 1].y > b.y + 4);
  const from = lineEnd - 1;
  const handle = await centreOf(page, '.leftPanelResizeHandle');
  assert.ok(handle.x > boxes[lineEnd].right + 20, `the resize handle ${JSON.stringify(handle)} lies past the line's end ${boxes[lineEnd].right}`);
  const before = storylineLength(piecesProject());
  await key('Escape', 'Escape', 27);
  await moveTo(5, 700);
  await sleep(300);
  await dragAcross(page, { x: boxes[from].left + 1, y: boxes[from].y }, { x: handle.x, y: boxes[lineEnd].y }, 10);
  const selected = await waitFor('the selected words', async () => {
    const state = await panelState();
    return state.selected.length > 0 && state.selected;
  });
  assert.deepEqual(selected, [PIECES_TEXTS[from], PIECES_TEXTS[lineEnd]]);

  await key('Delete', 'Delete', 46);
  const saved = await waitFor('the cut in the project file', () => piecesProject().cutIds.length > 0 && piecesProject(), 15_000);
  assert.deepEqual(saved.cutIds.map((id) => id.split('@@')[0]).sort(), piecesIds([from, lineEnd]).sort());
  // No more than the pause around the two words left the storyline.
  const removed = before - storylineLength(saved);
  assert.ok(removed > 2 * WORD_LENGTH && removed <= WORD_AT(lineEnd + 1) - (WORD_AT(from - 1) + WORD_LENGTH) + 1e-6, `removed ${removed} s`);
  await undoToWhole(1);
});

// ---- Cut words that their clip still holds, when that clip is split ----

/** Four words, each a tone of its own from HELD_AT(i) for 0.3 s, so that an export tells which it plays. */
const HELD_TEXTS = ['one', 'two', 'three', 'four'];
const HELD_AT = (i) => 0.5 + i;
const HELD_LENGTH = 0.3;
const HELD_HZ = [500, 750, 1000, 1250];
const HELD_SECONDS = 5;

function writeHeldCutProjects({ projectsDir, mediaDir }) {
  const video = path.join(mediaDir, 'held.mp4');
  const tones = HELD_HZ.map((hz, i) => `between(t,${HELD_AT(i)},${HELD_AT(i) + HELD_LENGTH})*sin(2*PI*${hz}*t)`).join('+');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=d=${HELD_SECONDS}:r=25:s=320x180`,
    '-f', 'lavfi', '-i', `aevalsrc='0.3*(${tones})':s=48000:d=${HELD_SECONDS}`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  const source = { id: 's1', sourcePath: video, info: { duration: HELD_SECONDS, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } };
  const whole = { id: 'c1', sourceId: 's1', in: 0, out: HELD_SECONDS, transcript: null, mask: null, trimmedGaps: [] };
  const words = HELD_TEXTS.map((text, i) => ({ id: `h${i}`, text, sourceId: 's1', sourceStart: HELD_AT(i), sourceEnd: HELD_AT(i) + HELD_LENGTH, originClipId: 'c1' }));
  // "two" and "four" cut in the file while the clip plays all of it: once by ids naming the clip,
  // once by the bare ids of words from it.
  for (const [id, name, cutIds] of [['held-split', 'Held split', ['h1@@c1', 'h3@@c1']], ['held-cut', 'Held cut', ['h1', 'h3']], ['held-dup', 'Held dup', ['h1', 'h3@@c1']]]) {
    writeProjectFile(projectsDir, {
      id, name, updatedAt: 1_700_000_000_100,
      transcript: { kind: 'video', sources: [source], clips: [whole], projectTranscript: { words }, cutIds, output: {} },
    });
  }
  // An older version: the clip carries its own words and a mask that cuts "three".
  const ownWords = HELD_TEXTS.map((text, i) => ({ i, text, start: HELD_AT(i), end: HELD_AT(i) + HELD_LENGTH }));
  writeFileSync(path.join(projectsDir, 'held-old.json'), JSON.stringify({
    id: 'held-old', name: 'Held old', createdAt: 1_600_000_000_000, updatedAt: 1_600_000_100_000, version: 4,
    transcript: { sources: [source], clips: [{ ...whole, transcript: { sourceId: 's1', duration: HELD_SECONDS, words: ownWords, segments: [] }, mask: '2,1,1' }], mediaLabel: 'held.mp4', output: {} },
  }));
}

const heldProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;

/**
 * The cut words of a saved project by text, and the cut ids that name a clip which does not hold
 * their word while another clip does: such an id cuts nothing, and its word plays.
 */
function savedCuts(doc) {
  const words = doc.projectTranscript.words;
  const holds = (clip, word) => clip.sourceId === word.sourceId && word.sourceStart >= clip.in && word.sourceStart < clip.out;
  const stale = [];
  const texts = new Set();
  for (const id of doc.cutIds) {
    const [base, suffix] = id.split('@@');
    const word = words.find((w) => w.id === base);
    assert.ok(word, `the cut id ${id} names no word`);
    texts.add(word.text);
    const named = suffix ?? word.originClipId ?? /^(.*):\d+$/.exec(base)?.[1];
    const clip = doc.clips.find((c) => c.id === named);
    if (!(clip && holds(clip, word)) && doc.clips.some((c) => holds(c, word))) stale.push(id);
  }
  return { texts: [...texts].sort(), stale };
}

/** An export of the open project: its length by ffprobe, and how loud each word's tone is in it. */
async function heldExport() {
  const file = await exportFromEditor(page, { timeoutMs: 120_000 });
  await closeExportDialog(page);
  const length = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());
  const [sound] = decodedSound(file);
  const seconds = sound.length / 48000;
  const tones = {};
  HELD_HZ.forEach((hz, i) => {
    let loudest = 0;
    for (let from = 0; from + 0.1 <= seconds; from += 0.05) loudest = Math.max(loudest, toneLevel(sound, from, from + 0.1, hz));
    tones[HELD_TEXTS[i]] = loudest;
  });
  return { length, tones };
}

/** The words whose tone the export plays: loud where the clip's sound has it at 0.3. */
const played = ({ tones }) => HELD_TEXTS.filter((text) => tones[text] > 0.05);

const openHeld = async (name, texts) => {
  const where = await waitFor('the home screen or the editor', () =>
    page.evaluate(`document.querySelector('.lq-home-header') ? 'home' : document.querySelector('.lq-editor-grid') ? 'editor' : null`),
  );
  if (where === 'editor') await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press(`the ${name} card`, 'button.lq-project-name', `Open ${name}`);
  await waitFor('the editor', () => page.evaluate(`document.querySelector('.lq-editor-grid') !== null`), 30_000);
  await showTranscriptView(page);
  await waitFor(`the words of ${name}`, async () => (await panelState()).words.map((w) => w.text).join(' ') === texts.join(' '), 30_000);
};

/** The panel's words with their cut flags, and its removed runs, once they read `words`/`removed`. */
const panelReads = (words, removed) => {
  let state;
  return waitFor(`the panel reading ${JSON.stringify(words)} and removed ${JSON.stringify(removed)}`, async () => {
    state = await panelState();
    return JSON.stringify(state.words.map((w) => [w.text, w.cut])) === JSON.stringify(words) && JSON.stringify(state.removed) === JSON.stringify(removed);
  }, 15_000).catch((error) => assert.fail(`${error.message}; it shows ${JSON.stringify({ words: state?.words, removed: state?.removed })}`));
};

const cutHeldWord = async (index, text) => {
  const box = await waitFor(`the word ${text}`, () => wordBox(index));
  await dragAcross(page, { x: box.left + 1, y: box.y }, { x: box.right - 1, y: box.y }, 6);
  await waitFor(`"${text}" selected`, async () => JSON.stringify((await panelState()).selected) === JSON.stringify([text]));
  await key('Delete', 'Delete', 46);
};

test('the Split button between two words keeps the word the later piece holds cut: in the file, the panel and the export', async () => {
  await openHeld('Held split', HELD_TEXTS);
  await panelReads([['one', false], ['two', true], ['three', false], ['four', true]], []);
  const before = await heldExport();
  assert.deepEqual(played(before), ['one', 'three'], JSON.stringify(before));

  // In the pause after "three": the later piece, with a new id, holds "four" and no kept word.
  await seekTo(page, HELD_AT(2) + HELD_LENGTH + 0.3);
  await press('Split', 'button[aria-label="Split clip at playhead"]');
  const split = await waitFor('two clips in the project file', () => heldProject('held-split').clips.length === 2 && heldProject('held-split'), 15_000);
  assert.ok(split.clips[0].out > HELD_AT(2) + HELD_LENGTH && split.clips[0].out < HELD_AT(3), JSON.stringify(split.clips));
  assert.deepEqual(savedCuts(split), { texts: ['four', 'two'], stale: [] }, JSON.stringify(split.cutIds));
  await panelReads([['one', false], ['two', true], ['three', false], ['four', true]], []);

  // The later piece plays nothing, so the export ends at the split, within the pause it had after "three".
  const after = await heldExport();
  assert.deepEqual(played(after), ['one', 'three'], JSON.stringify(after));
  assert.ok(after.length <= before.length + 0.04, `the split lengthened the export from ${before.length} s to ${after.length} s`);
});

test('cutting a word between two that the clip still holds keeps the later one cut: in the file, the panel and the export', async () => {
  await openHeld('Held cut', HELD_TEXTS);
  await panelReads([['one', false], ['two', true], ['three', false], ['four', true]], []);
  const before = await heldExport();
  assert.deepEqual(played(before), ['one', 'three'], JSON.stringify(before));

  await cutHeldWord(2, 'three');
  const cut = await waitFor('the cut of "three" in the project file', () => {
    const doc = heldProject('held-cut');
    return doc.clips.length === 2 && doc.cutIds.length >= 3 && doc;
  }, 15_000);
  assert.deepEqual(savedCuts(cut), { texts: ['four', 'three', 'two'], stale: [] }, JSON.stringify(cut.cutIds));
  await panelReads([['one', false], ['two', true], ['four', true]], ['three']);

  const after = await heldExport();
  assert.deepEqual(played(after), ['one'], JSON.stringify(after));
  assert.ok(after.length <= before.length - HELD_LENGTH + 0.04, `the export went from ${before.length} s to ${after.length} s`);
});

test('the first edit of a project of an older version keeps the cut its clip\'s own mask made, where that edit splits the clip', async () => {
  await openHeld('Held old', HELD_TEXTS);
  await panelReads([['one', false], ['two', false], ['three', true], ['four', false]], []);

  await cutHeldWord(1, 'two');
  const saved = await waitFor('the cut of "two" in the project file', () => {
    const doc = heldProject('held-old');
    return doc.projectTranscript && doc.clips.length === 2 && doc;
  }, 15_000);
  assert.deepEqual(savedCuts(saved), { texts: ['three', 'two'], stale: [] }, JSON.stringify(saved.cutIds));
  await panelReads([['one', false], ['three', true], ['four', false]], ['two']);

  const after = await heldExport();
  assert.deepEqual(played(after), ['one', 'four'], JSON.stringify(after));
});

test('a clip duplicated from its menu cuts its copies of the words its original still holds cut: in the file, the panel and the export', async () => {
  await openHeld('Held dup', HELD_TEXTS);
  const held = [['one', false], ['two', true], ['three', false], ['four', true]];
  await panelReads(held, []);
  const before = await heldExport();
  assert.deepEqual(played(before), ['one', 'three'], JSON.stringify(before));

  const { openMenuOf, choose } = timelineDriver(page);
  await openMenuOf('c1');
  await choose('Duplicate clip');
  const copied = await waitFor('the duplicate in the project file', () => heldProject('held-dup').clips.length === 2 && heldProject('held-dup'), 15_000);
  // Each clip plays all four words, so each names "two" and "four" among its cuts.
  const words = copied.projectTranscript.words;
  const cutIn = (clip) =>
    copied.cutIds
      .filter((id) => {
        const [base, suffix] = id.split('@@');
        return (suffix ?? words.find((w) => w.id === base)?.originClipId) === clip.id;
      })
      .map((id) => words.find((w) => w.id === id.split('@@')[0]).text)
      .sort();
  assert.deepEqual(copied.clips.map(cutIn), [['four', 'two'], ['four', 'two']], JSON.stringify({ clips: copied.clips.map((c) => c.id), cutIds: copied.cutIds }));
  await panelReads([...held, ...held], []);

  // The copy plays what the original plays, and no more.
  const after = await heldExport();
  assert.deepEqual(played(after), ['one', 'three'], JSON.stringify(after));
  assert.ok(Math.abs(after.length - 2 * before.length) <= 0.08, `the export went from ${before.length} s to ${after.length} s`);
});
