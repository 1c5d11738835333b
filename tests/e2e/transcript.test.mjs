// The transcript panel in the real application: a project with a transcribed interview opens on its
// words; a pointer drag across three words and Delete cut them with their video (they stay in view
// struck through and the storyline in the saved project is shorter by their stretch), Ctrl+Z brings
// them back, Ctrl+F finds a phrase typed with extra blanks, and Enter at the caret starts a caption
// paragraph. A click on a word moves the shared playhead to it, and while the preview plays the word
// being heard is marked. The transcript menu saves the transcript JSON and SRT subtitles through the
// save dialog and copies the text to the clipboard. A cut before the playhead keeps the playhead on
// the word it was on. Words copied or cut go to the timeline clipboard with their video, and a
// paste at the text cursor puts that video where the caret or the end of the selection is; words
// copied in one project and pasted into another come with their words. A corrected excerpt pasted
// into the Proofread dialog is matched, reviewed and applied as one undoable fix, and a Clean Up
// reply's marked word becomes a cut word of the transcript. A caption laid out in more than two
// lines is warned about until Ignore keeps it, and the word-gap bar removes the long pauses between
// words in one undoable step. A project written by hand with cut words its clip still holds marks
// on the timeline the whole stretch the export leaves out around each. The activity bar's Record
// opens the record flow.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  centreOf,
  chooseMenuItem,
  dragAcross,
  makeTestVideo,
  openMenu,
  openProjectCard,
  press as pressIn,
  pressKey,
  projectFolders,
  showTranscriptView,
  sleep,
  startDesktop,
  transcriptWordBox,
  transcriptWordIndex,
  uncoveredPoint,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';
import { closeExportDialog, exportFromEditor } from './export_fixtures.mjs';
import { WORD_AT, WORD_LENGTH, clickAt as clickAtIn, panelState as panelStateOf, storylineLength, writeTalkProject } from './transcript_fixtures.mjs';

const TEXTS = ['hello', 'world', 'this', 'is', 'the', 'first', 'take', 'of', 'our', 'show'];
const OTHER_TEXTS = ['welcome', 'back'];
const PROOF_TEXTS = ['we', 'use', 'open', 'a', 'i', 'for', 'this', 'demo', 'in', 'the', 'studio.'];

/** Words with a 2.6 s and a 3.1 s pause among them, then eight long ones spoken close together. */
const GAP_WORDS = [
  ['alpha', 0.5],
  ['bravo', 1],
  ['charlie', 4],
  ['delta', 4.5],
  ...['wonderfully', 'magnificent', 'extraordinary', 'spectacular', 'breathtaking', 'unbelievable', 'astonishing', 'remarkable'].map((text, k) => [text, 8 + k * 0.5]),
];
const GAPS_LENGTH = 13;

/** The words of a hand-written project, the second and the last cut while the clip still holds them. */
const HAND_WORDS = [
  { text: 'one', start: 0.2, end: 0.5 },
  { text: 'two', start: 0.8, end: 1.1, cut: true },
  { text: 'three', start: 1.4, end: 1.7 },
  { text: 'four', start: 2.2, end: 2.5, cut: true },
];
const HAND_LENGTH = 3;

/** The first word of the caption the "join" breaks make too tall: its 98 characters take 3 lines of 42 (the rows the default style fits on a 1920 x 1080 canvas). */
const TALL_FROM = 4;

let desktop;
let app;
let page;
let projectsDir;
let outDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
const panelState = () => panelStateOf(page);
const clickAt = (x, y, modifiers) => clickAtIn(page, x, y, modifiers);

const key = (...args) => pressKey(page, ...args);

const wordBox = (index) => transcriptWordBox(page, index);

/** The preview's time, as its seek bar shows it. */
const seekValue = () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.value ?? NaN)`);
const playing = () => page.evaluate(`document.querySelector('.lq-transport-play').textContent === 'Pause'`);
/** The edit may reach its end before a press lands; the next cases need it stopped either way. */
const stopPlayback = () =>
  waitFor('playback stopped', async () => {
    if (await playing()) await press('the pause button', '.lq-transport-play');
    return !(await playing());
  });

/** From now on, the times of the file that the preview's videos seek to, read by `recordedSeeks`. */
const recordSeeks = () =>
  page.evaluate(`(() => {
    window.lqSeeks = [];
    for (const video of document.querySelectorAll('.lq-preview-video')) {
      if (video.lqSeekRecorder) continue;
      video.lqSeekRecorder = () => window.lqSeeks.push(video.currentTime);
      video.addEventListener('seeking', video.lqSeekRecorder);
    }
  })()`);
const recordedSeeks = () => page.evaluate('window.lqSeeks');

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  outDir = folders.mediaDir;
  writeTalkProject(folders, 'talk', 'Studio talk', 1_700_000_100_000, 11, TEXTS, 'w');
  // A second project, to paste words into from the first.
  writeTalkProject(folders, 'other', 'Other talk', 1_700_000_050_000, 3, OTHER_TEXTS, 'o');
  // A third, whose transcript an AI proofreads and cleans up.
  writeTalkProject(folders, 'proof', 'Proof talk', 1_700_000_010_000, 12, PROOF_TEXTS, 'p');
  // A fourth, with long pauses between its words and captions on, whose last caption is held
  // together by "join" breaks into more than two lines.
  const gapsVideo = path.join(folders.mediaDir, 'gaps.mp4');
  makeTestVideo(gapsVideo, GAPS_LENGTH);
  const gapWords = GAP_WORDS.map(([text, start], i) => ({ id: `g${i}`, text, sourceId: 's1', sourceStart: start, sourceEnd: start + WORD_LENGTH, originClipId: 'c1' }));
  writeProjectFile(projectsDir, {
    id: 'gaps',
    name: 'Gap talk',
    updatedAt: 1_700_000_005_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: gapsVideo, info: { duration: GAPS_LENGTH, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: GAPS_LENGTH, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words: gapWords },
      cutIds: [],
      captions: { enabled: true, breaks: Object.fromEntries(gapWords.slice(TALL_FROM + 1).map((w) => [w.id, 'join'])) },
      output: {},
    },
  });
  // A fifth, written by hand: its cut words are listed while its one clip still holds them.
  const handVideo = path.join(folders.mediaDir, 'hand.mp4');
  makeTestVideo(handVideo, HAND_LENGTH);
  writeProjectFile(projectsDir, {
    id: 'hand',
    name: 'Hand cut',
    updatedAt: 1_700_000_001_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: handVideo, info: { duration: HAND_LENGTH, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: HAND_LENGTH, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words: HAND_WORDS.map((w, i) => ({ id: `h${i}`, text: w.text, sourceId: 's1', sourceStart: w.start, sourceEnd: w.end, originClipId: 'c1' })) },
      cutIds: HAND_WORDS.flatMap((w, i) => (w.cut ? [`h${i}@@c1`] : [])),
      output: {},
    },
  });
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
  await showTranscriptView(page);
  await waitFor('the transcript words', async () => (await panelState()).words.length === TEXTS.length, 20_000);
  const before = storylineLength(readProject());
  assert.equal(before, 11);

  // A real drag from inside "is" to inside "first", in small steps.
  const from = await waitFor('the word "is"', () => wordBox(3));
  const to = await wordBox(5);
  const start = { x: from.left + 3, y: from.y };
  const end = { x: to.right - 3, y: to.y };
  await dragAcross(page, start, end);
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

  // A cut shows in its key's frame and is made after it: an undo pressed before that frame first
  // makes the cut, and then takes it back; a redo brings it again. Both keys are sent at once, so
  // the second reaches the page before the first one's frame; on a loaded machine a frame can still
  // come between them (that undo takes back a cut already made), and then the pair is sent again.
  await page.evaluate(`(() => {
    addEventListener('keydown', (event) => {
      if (event.key === 'z') window.__heldAtUndo = document.querySelectorAll('.docEditor .docWord.cut').length;
    }, { capture: true });
    return true;
  })()`);
  const down = (key, code, windowsVirtualKeyCode, modifiers = 0) => ({ type: 'rawKeyDown', key, code, windowsVirtualKeyCode, modifiers });
  let heldAtUndo = null;
  for (let attempt = 1; attempt <= 3 && heldAtUndo !== 3; attempt += 1) {
    await dragAcross(page, start, end);
    await waitFor('the words selected again', async () => (await panelState()).selected.length === 3);
    await page.evaluate(`window.__heldAtUndo = null`);
    await Promise.all([page.client.Input.dispatchKeyEvent(down('Delete', 'Delete', 46)), page.client.Input.dispatchKeyEvent(down('z', 'KeyZ', 90, 2))]);
    await page.client.Input.dispatchKeyEvent({ ...down('Delete', 'Delete', 46), type: 'keyUp' });
    await page.client.Input.dispatchKeyEvent({ ...down('z', 'KeyZ', 90, 2), type: 'keyUp' });
    heldAtUndo = await page.evaluate(`window.__heldAtUndo`);
    await waitFor('the words back after the undo', async () => {
      const state = await panelState();
      return state.words.length === TEXTS.length && state.removed.length === 0 && state.words.every((w) => !w.cut);
    });
  }
  assert.equal(heldAtUndo, 3, 'the undo came while the cut was only shown');
  await key('z', 'KeyZ', 90, 10);
  const redone = await waitFor('the cut again after a redo', async () => {
    const state = await panelState();
    return state.removed.length === 1 && state;
  });
  assert.equal(redone.removed[0], 'is the first');
  await waitFor('the redone cut in the project file', () => storylineLength(readProject()) < before - 1, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the restored words once more', async () => (await panelState()).words.length === TEXTS.length && (await panelState()).removed.length === 0);
  await waitFor('the restored storyline once more in the project file', () => Math.abs(storylineLength(readProject()) - before) < 1e-6, 15_000);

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

test('a click on a word seeks the preview to it; while playing, the word being heard is marked', async () => {
  const activeWords = () => page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.active')].map((w) => w.textContent)`);
  const our = await waitFor('the word "our"', () => wordBox(8));
  await clickAt(our.left + 2, our.y);
  await waitFor('the preview at "our"', async () => Math.abs((await seekValue()) - WORD_AT(8)) < 0.15, 15_000);

  await press('the play button', '.lq-transport-play', 'Play');
  // Playback runs from "our" into "show": the mark follows it there.
  await waitFor('"our" marked while playing', async () => (await activeWords()).includes('our'), 10_000);
  await waitFor('"show" marked once it is heard', async () => (await activeWords()).join() === 'show', 10_000);
  await stopPlayback();
});

test('the transcript menu saves the transcript JSON and subtitles through the save dialog and copies the text', async () => {
  const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((n) => n.textContent)`);
  const openMenu = () => press('the transcript options', '.transcriptToolbar button', 'Transcript options');

  const jsonPath = path.join(outDir, 'talk words.transcript.json');
  await openMenu();
  await press('Download transcript JSON', '.transcriptMenu [role="menuitem"]', 'Download transcript JSON');
  await answerFileDialog(desktop, app, jsonPath);
  const json = await waitFor('the saved JSON', () => existsSync(jsonPath) && JSON.parse(readFileSync(jsonPath, 'utf8')), 20_000);
  assert.deepEqual(json.words.map((w) => w.text), TEXTS);
  assert.ok(Math.abs(json.words[3].start - WORD_AT(3)) < 1e-6 && Math.abs(json.words[3].end - WORD_AT(3) - WORD_LENGTH) < 1e-6, JSON.stringify(json.words[3]));
  await waitFor('the saved notice', async () => (await notices()).some((n) => n.startsWith(`Transcript JSON saved to ${jsonPath}`)));

  // The submenu opens beside its item under the pointer, and the menu stays where it was in every
  // frame drawn meanwhile: had it moved away from the pointer, the submenu would close and open
  // again, and the press aimed at its item would land on another one. The SRT holds every kept
  // word in order, in numbered blocks.
  const srtPath = path.join(outDir, 'talk.srt');
  await openMenu();
  const exportItem = await waitFor('the Export transcript item', () => centreOf(page, '.transcriptMenu [role="menuitem"]', 'Export transcript ▸'));
  await page.evaluate(`(() => {
    const menu = document.querySelector('.transcriptMenu');
    const frames = (window.__menuFrames = []);
    const started = performance.now();
    const sample = () => {
      const { x, y } = menu.getBoundingClientRect();
      frames.push({ x, y, submenu: document.querySelector('.transcriptMenu--submenu') !== null });
      if (performance.now() - started < 600) requestAnimationFrame(sample);
    };
    sample();
    return true;
  })()`);
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: exportItem.x, y: exportItem.y, button: 'none', buttons: 0 });
  await sleep(700);
  const frames = await page.evaluate('window.__menuFrames');
  assert.ok(frames.some((frame) => frame.submenu), 'the submenu opened under the pointer');
  assert.deepEqual([...new Set(frames.map(({ x, y }) => `${x},${y}`))], [`${frames[0].x},${frames[0].y}`], 'the menu kept its place');
  await press('Export transcript', '.transcriptMenu [role="menuitem"]', 'Export transcript ▸');
  await press('Subtitles (.srt)', '.transcriptMenu--submenu [role="menuitem"]', 'Subtitles (.srt)');
  await answerFileDialog(desktop, app, srtPath);
  const srt = await waitFor('the saved subtitles', () => existsSync(srtPath) && readFileSync(srtPath, 'utf8'), 20_000);
  const blocks = srt.trim().split('\n\n').map((block) => block.split('\n'));
  blocks.forEach((block, n) => {
    assert.equal(block[0], String(n + 1));
    assert.match(block[1], /^\d{2}:\d{2}:\d{2},\d{3} --> \d{2}:\d{2}:\d{2},\d{3}$/);
  });
  assert.deepEqual(blocks.flatMap((block) => block.slice(2).join(' ').toLowerCase().split(' ')), TEXTS);
  // The first cue starts when "hello" is heard.
  assert.equal(blocks[0][1].slice(0, 12), '00:00:00,500');
  await waitFor('the subtitles notice', async () => (await notices()).includes(`Subtitles saved to ${srtPath}`));

  await openMenu();
  await press('Copy transcript', '.transcriptMenu [role="menuitem"]', 'Copy transcript');
  await waitFor('the copy notice', async () => (await notices()).includes('Transcript copied to the clipboard'));
  const { result } = await page.client.Runtime.evaluate({ expression: 'navigator.clipboard.readText()', awaitPromise: true, returnByValue: true, userGesture: true });
  assert.equal(result.value, TEXTS.join(' '));
});

test('cutting words before the playhead keeps it on the word it was on', async () => {
  const our = await waitFor('the word "our"', () => wordBox(8));
  await clickAt(our.left + 2, our.y);
  await waitFor('the preview at "our"', async () => Math.abs((await seekValue()) - WORD_AT(8)) < 0.05, 15_000);
  const before = storylineLength(readProject());

  // A drag selects without moving the playhead.
  const from = await wordBox(1);
  const to = await wordBox(2);
  await dragAcross(page, { x: from.left + 3, y: from.y }, { x: to.right - 3, y: to.y });
  await waitFor('"world this" selected', async () => (await panelState()).selected.join(' ') === 'world this');
  assert.ok(Math.abs((await seekValue()) - WORD_AT(8)) < 0.05);
  // The preview's video stays on "our": every seek the cut causes lands on its moment of the file.
  await recordSeeks();
  await key('Delete', 'Delete', 46);
  const saved = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return storylineLength(doc) < before - 1 && doc;
  }, 15_000);
  const removed = before - storylineLength(saved);
  const activeWords = () => page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.active')].map((w) => w.textContent)`);
  const moved = await waitFor('the playhead moved back with the words', async () => {
    const time = await seekValue();
    return Math.abs(time - (WORD_AT(8) - removed)) < 0.05 && time;
  }, 15_000).catch(async (error) => {
    throw new Error(`${error.message}: the playhead is at ${await seekValue()} s on ${JSON.stringify(await activeWords())}, not at ${WORD_AT(8) - removed} s (${removed} s cut before it)`);
  });
  const active = await activeWords();
  assert.deepEqual(active, ['our'], `playhead at ${moved}`);
  const seeks = await recordedSeeks();
  assert.ok(seeks.every((time) => Math.abs(time - WORD_AT(8)) < 0.05), `the preview sought to ${JSON.stringify(seeks)} s of the file, not only to "our" at ${WORD_AT(8)} s`);
});

test('cutting words before the playhead while it plays goes on from where it was', async () => {
  // The last case left "world this" cut; they come back to be cut again while the preview plays.
  const cut = storylineLength(readProject());
  await key('z', 'KeyZ', 90, 2);
  await waitFor('"world this" back', () => storylineLength(readProject()) > cut + 1);
  const the = await waitFor('the word "the"', () => wordBox(4));
  await clickAt(the.left + 2, the.y);
  await waitFor('the preview at "the"', async () => Math.abs((await seekValue()) - WORD_AT(4)) < 0.15, 15_000);
  const from = await wordBox(1);
  const to = await wordBox(2);
  await dragAcross(page, { x: from.left + 3, y: from.y }, { x: to.right - 3, y: to.y });
  await waitFor('"world this" selected', async () => (await panelState()).selected.join(' ') === 'world this');
  // How far the playing video has got in its file.
  const playedTo = () => page.evaluate(`Math.max(...[...document.querySelectorAll('.lq-preview-video')].map((v) => (v.paused ? 0 : v.currentTime)))`);
  await key(' ', 'Space', 32);
  await waitFor('playing past "the"', async () => (await playing()) && (await playedTo()) > WORD_AT(4) + 0.1, 10_000);
  // Every seek the playing video makes from the cut on.
  await recordSeeks();
  assert.equal((await panelState()).selected.join(' '), 'world this');
  const before = await playedTo();
  await key('Delete', 'Delete', 46);
  // The cut is made as the key is handled: playing now, it came while the preview played.
  const still = await playing();
  await waitFor('"world this" cut', () => Math.abs(storylineLength(readProject()) - cut) < 0.01).catch(async (error) => {
    const notices = await page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((n) => n.textContent)`);
    throw new Error(`${error.message}: the transcript shows ${JSON.stringify(await panelState())}, the notices ${JSON.stringify(notices)}`);
  });
  await stopPlayback();
  assert.ok(still && before > WORD_AT(4), `the preview played on to ${before} s before the cut and was ${still ? '' : 'not '}playing after it`);
  const seeks = await recordedSeeks();
  assert.ok(seeks.every((time) => time >= before - 0.05), `the playing video sought back to ${JSON.stringify(seeks)} s of the file after playing to ${before} s`);
});

test('copying, cutting and pasting words carries their video: Ctrl+C and Ctrl+V at the caret, and Cut and Paste in the word menu', async () => {
  const notices = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((n) => n.textContent)`);
  const keptWords = async () => (await panelState()).words.filter((w) => !w.cut).map((w) => w.text);
  const indexOf = (text) => page.evaluate(transcriptWordIndex(`[...document.querySelectorAll('.docEditor .docWord')].find((w) => w.textContent === ${JSON.stringify(text)})`));
  const click = async (x, y, button = 'left') => {
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.client.Input.dispatchMouseEvent({ type, x, y, button, buttons: type === 'mousePressed' ? (button === 'left' ? 1 : 2) : 0, clickCount: 1 });
    }
  };
  const boxOf = async (text) => wordBox(await indexOf(text));
  const selectWord = async (text) => {
    const box = await boxOf(text);
    await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y });
    await waitFor(`"${text}" selected`, async () => (await panelState()).selected.join(' ') === text);
  };
  const menuOn = async (text, item) => {
    const box = await boxOf(text);
    await click((box.left + box.right) / 2, box.y, 'right');
    await press(`${item} in the word menu`, '.docWordMenu [role="menuitem"]', item);
  };
  const holds = (clip, i) => clip.in <= WORD_AT(i) + 1e-6 && clip.out >= WORD_AT(i) + WORD_LENGTH - 1e-6;
  /** The storyline clip that holds source word i whole and neither word beside it; -1 without one. */
  const clipOfWord = (doc, i) => doc.clips.findIndex((c) => holds(c, i) && !holds(c, i - 1) && !holds(c, i + 1));
  const clipHolding = (doc, i) => doc.clips.findIndex((c) => holds(c, i));

  // The earlier cases left "world this" cut, so "is" now opens the second stretch of the source.
  const start = await keptWords();
  assert.deepEqual(start, ['hello', 'is', 'the', 'first', 'take', 'of', 'our', 'show']);
  const before = readProject();

  // Ctrl+C on "is" copies its stretch of video; nothing on the timeline changes.
  await selectWord('is');
  await key('c', 'KeyC', 67, 2);
  await waitFor('the copy notice', async () => (await notices()).includes('Copied the words and their video'));
  assert.deepEqual(readProject().clips, before.clips);

  // The caret after "show", the last word, and Ctrl+V: the copy plays again at the end. Escape
  // first drops the selection, whose tool bar may float over "show".
  await key('Escape', 'Escape', 27);
  await waitFor('no selection', async () => (await panelState()).selected.length === 0);
  const show = await boxOf('show');
  await click(show.right - 2, show.y);
  await waitFor('the caret', () => page.evaluate(`document.querySelector('.docEditor .docCaret') !== null`));
  await key('v', 'KeyV', 86, 2);
  await waitFor('"is" heard again at the end', async () => (await keptWords()).join(' ') === [...start, 'is'].join(' '), 15_000);
  const pasted = await waitFor('the pasted clip in the project file', () => {
    const doc = readProject();
    return clipOfWord(doc, 3) >= 0 && doc;
  }, 15_000);
  // The new clip is the stretch of "is" from the same source, after the clip that plays "show".
  const added = pasted.clips[clipOfWord(pasted, 3)];
  assert.equal(added.sourceId, 's1');
  assert.ok(clipOfWord(pasted, 3) > clipHolding(pasted, 9), JSON.stringify(pasted.clips));
  assert.ok(Math.abs(storylineLength(pasted) - storylineLength(before) - (added.out - added.in)) < 1e-6);

  // The word menu: Cut takes "hello" out with its video; Paste on "our" puts it in the pause after "our".
  await selectWord('hello');
  await menuOn('hello', 'Cut');
  await waitFor('"hello" cut', async () => !(await keptWords()).includes('hello'), 15_000);
  const afterCut = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return clipHolding(doc, 0) < 0 && doc;
  }, 15_000);
  assert.ok(storylineLength(afterCut) < storylineLength(pasted) - WORD_LENGTH);

  await menuOn('our', 'Paste');
  await waitFor('"hello" after "our"', async () => (await keptWords()).join(' ') === 'is the first take of our hello show is', 15_000);
  const final = await waitFor('the pasted clip in the project file', () => {
    const doc = readProject();
    return clipOfWord(doc, 0) >= 0 && doc;
  }, 15_000);
  assert.ok(clipOfWord(final, 0) > clipHolding(final, 8) && clipOfWord(final, 0) < clipHolding(final, 9), JSON.stringify(final.clips));
  assert.ok(Math.abs(storylineLength(final) - storylineLength(pasted)) < 1e-6, 'the cut and the paste of "hello" take and give the same time');
});

test('words copied in one project and pasted into another bring their video, their source and their words', async () => {
  const kept = async () => (await panelState()).words.filter((w) => !w.cut).map((w) => w.text);
  // The last "is" is the copy pasted in the case before: a clip of its own.
  const last = await page.evaluate(transcriptWordIndex(`[...document.querySelectorAll('.docEditor .docWord')].filter((w) => w.textContent === 'is').at(-1)`));
  const box = await wordBox(last);
  await dragAcross(page, { x: box.left + 2, y: box.y }, { x: box.right - 2, y: box.y });
  await waitFor('the last "is" selected', async () => (await panelState()).selected.join(' ') === 'is');
  await key('c', 'KeyC', 67, 2);
  await waitFor('the copy notice', () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].some((n) => n.textContent === 'Copied the words and their video')`));

  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the other project card', 'button.lq-project-name', 'Open Other talk');
  await waitFor('the other transcript', async () => (await kept()).join(' ') === OTHER_TEXTS.join(' '), 30_000);
  const back = await wordBox(1);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: back.right - 2, y: back.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  await waitFor('the caret', () => page.evaluate(`document.querySelector('.docEditor .docCaret') !== null`));
  await key('v', 'KeyV', 86, 2);
  await waitFor('"is" in the other transcript', async () => (await kept()).join(' ') === [...OTHER_TEXTS, 'is'].join(' '), 15_000);

  const doc = await waitFor('the paste in the other project file', () => {
    const saved = JSON.parse(readFileSync(path.join(projectsDir, 'other.json'), 'utf8')).transcript;
    return saved.clips.length > 1 && saved;
  }, 15_000);
  const added = doc.sources.find((s) => s.sourcePath.endsWith('talk.mp4'));
  assert.ok(added && added.id !== 's1', JSON.stringify(doc.sources));
  const pasted = doc.clips.find((c) => c.sourceId === added.id);
  assert.ok(pasted.in <= WORD_AT(3) + 1e-6 && pasted.out >= WORD_AT(3) + WORD_LENGTH - 1e-6, JSON.stringify(pasted));
  // The word joins the project transcript, from the added source and owned by the pasted clip.
  const word = doc.projectTranscript.words.find((w) => w.text === 'is');
  assert.deepEqual([word.sourceId, word.originClipId, word.sourceStart], [added.id, pasted.id, WORD_AT(3)]);

  // The same copy pasted on the timeline, at the playhead, brings its word into the transcript too.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the caret paste undone', async () => (await kept()).join(' ') === OTHER_TEXTS.join(' '), 15_000);
  const card = await uncoveredPoint(page, '.timelineClipCard[data-lane="video"][data-clip-id]');
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: card.x, y: card.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  // Home puts the playhead at the start, where the caret's paste would not land.
  await key('Home', 'Home', 36);
  await key('v', 'KeyV', 86, 2);
  await waitFor('"is" first in the other transcript, from the timeline', async () => (await kept()).join(' ') === ['is', ...OTHER_TEXTS].join(' '), 15_000);
  const again = await waitFor('the timeline paste in the other project file', () => {
    const saved = JSON.parse(readFileSync(path.join(projectsDir, 'other.json'), 'utf8')).transcript;
    return saved.clips.length > 1 && saved.projectTranscript.words.some((w) => w.text === 'is') && saved;
  }, 15_000);
  const fromTimeline = again.clips.find((c) => c.sourceId !== 's1');
  const joined = again.projectTranscript.words.find((w) => w.text === 'is');
  assert.deepEqual([joined.sourceId, joined.originClipId], [fromTimeline.sourceId, fromTimeline.id]);
});

/** Reads the system clipboard of the page. */
const clipboardText = async () =>
  (await page.client.Runtime.evaluate({ expression: 'navigator.clipboard.readText()', awaitPromise: true, returnByValue: true, userGesture: true })).result.value;

const dialogLines = () => page.evaluate(`[...document.querySelectorAll('.aiReply .aiReply__line')].map((l) => l.textContent)`);

/** Types a reply into the open AI reply dialog and waits for its check to say `line`. */
async function answerDialog(reply, line) {
  await page.evaluate(`document.querySelector('.aiReply textarea').focus(), true`);
  await page.client.Input.insertText({ text: reply });
  return waitFor(`"${line}"`, async () => {
    const lines = await dialogLines();
    return lines.some((l) => l.startsWith(line)) && lines;
  });
}

const proofWords = async () => (await panelState()).words.filter((w) => !w.cut).map((w) => w.text);
const proofProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'proof.json'), 'utf8')).transcript;

test('a corrected excerpt pasted into Proofread is matched, reviewed and applied as one fix; one undo brings the old words back', async () => {
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the proof project card', 'button.lq-project-name', 'Open Proof talk');
  await waitFor('the proof transcript', async () => (await proofWords()).join(' ') === PROOF_TEXTS.join(' '), 30_000);

  await press('Proofread', '.transcriptToolbar button', '✎ Proofread');
  await waitFor('the proofread dialog', () => page.evaluate(`document.querySelector('.aiReply h2')?.textContent === 'Proofread transcript'`));
  await press('Copy for AI', '.aiReply button', 'Copy for AI');
  await waitFor('the copied label', () => page.evaluate(`document.querySelector('[data-ai-copy="all"]').textContent === 'Copied'`));
  const copied = await clipboardText();
  assert.ok(copied.startsWith('Proofread the video transcript below. The transcript is inside the <transcript> tags'), copied.slice(0, 120));
  assert.ok(copied.includes(`<transcript>\n${PROOF_TEXTS.join(' ')}\n</transcript>`), copied);

  const lines = await answerDialog('use OpenAI for this demo', 'Matched excerpt at');
  assert.deepEqual(lines, ['Matched excerpt at 0:01–0:07. Words outside this range will stay unchanged.', '1 fix found']);
  await press('Review', '.aiReply button[data-ai-review]', 'Review 1 fix');
  const marks = await waitFor('the fix in both panes', async () => {
    const texts = await page.evaluate(`[...document.querySelectorAll('.aiReply .aiMark')].map((m) => m.textContent)`);
    return texts.length === 2 && texts;
  });
  assert.deepEqual(marks, ['open a i', 'OpenAI']);
  // Hovering the replacement shows its word timing: three words become one, from the first's start.
  const mark = await page.evaluate(`(() => {
    const box = document.querySelectorAll('.aiReply .aiMark')[1].getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  })()`);
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x: mark.x, y: mark.y });
  const timing = await waitFor('the word timing', () => page.evaluate(`document.querySelector('#ptv-word-timing')?.textContent ?? false`));
  assert.ok(timing.includes('Before · 3 words') && timing.includes('After · 1 word') && timing.includes('OpenAI · 0:02.500–0:04.900'), timing);
  await press('Apply', '.aiReply button[data-ai-apply]', 'Apply 1 fix');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  await waitFor('OpenAI in the transcript', async () => (await proofWords()).join(' ') === 'we use OpenAI for this demo in the studio.');
  const fixed = await waitFor('the fix in the project file', () => proofProject().projectTranscript.words.find((w) => w.text === 'OpenAI'), 15_000);
  // One word over the three it replaces: from the first one's start to the last one's end.
  assert.deepEqual([fixed.sourceStart, fixed.sourceEnd], [WORD_AT(2), WORD_AT(4) + WORD_LENGTH]);

  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the old words back', async () => (await proofWords()).join(' ') === PROOF_TEXTS.join(' '));
  await waitFor('the old words in the project file', () => proofProject().projectTranscript.words.map((w) => w.text).join(' ') === PROOF_TEXTS.join(' '), 15_000);
});

test('a Clean Up reply with a marked filler gives one cut word that stays restorable in the transcript', async () => {
  await press('Clean Up', '.transcriptToolbar button', '✂ Clean Up');
  await waitFor('the clean-up dialog', () => page.evaluate(`document.querySelector('.aiReply h2')?.textContent === 'Clean up'`));
  await press('Copy for AI', '.aiReply button', 'Copy for AI');
  await waitFor('the copied label', () => page.evaluate(`document.querySelector('[data-ai-copy="all"]').textContent === 'Copied'`));
  const copied = await clipboardText();
  const marker = /<!-- lumenquill-transcript-revision: [0-9a-f]{16} -->/.exec(copied)?.[0];
  assert.ok(marker, copied.slice(0, 400));
  assert.ok(copied.includes(`${marker}\n1| ${PROOF_TEXTS.join(' ')}`), copied.slice(0, 400));

  const reply = ['```', marker, '1| we use open a i for this [[demo]]{hesitation filler} in the studio.', '```'].join('\n');
  assert.deepEqual(await answerDialog(reply, '1 cut found'), ['1 cut found']);
  await press('Review', '.aiReply button[data-ai-review]', 'Review 1 cut');
  await press('Apply', '.aiReply button[data-ai-apply]', 'Apply 1 cut');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  await waitFor('"demo" cut', async () => (await proofWords()).join(' ') === 'we use open a i for this in the studio.');
  const saved = await waitFor('the cut in the project file', () => proofProject().cutIds.length > 0 && proofProject(), 15_000);
  assert.deepEqual(saved.cutIds.map((id) => id.split('@@')[0]), ['p7']);
  assert.ok((await panelState()).removed.includes('demo') || (await panelState()).words.some((w) => w.text === 'demo' && w.cut));
});

test('Correct on selected words opens the correction dialog; its save replaces their text in one step', async () => {
  const from = await wordBox(2);
  const to = await wordBox(4);
  await dragAcross(page, { x: from.left + 2, y: from.y }, { x: to.right - 2, y: to.y });
  await waitFor('"open a i" selected', async () => (await panelState()).selected.join(' ') === 'open a i');
  await press('Correct', '.docHoverMenu button', '✎ Correct');
  await waitFor('the correction dialog', () => page.evaluate(`document.activeElement?.classList.contains('docCorrection__field') === true`));
  // Every point of the dialog takes the pointer, the parts that lie over the preview included.
  const missed = await page.evaluate(`(() => {
    const card = document.querySelector('.lq-modal.docCorrection').getBoundingClientRect();
    const missed = [];
    for (let i = 1; i < 8; i += 1) {
      for (let j = 1; j < 8; j += 1) {
        const hit = document.elementFromPoint(card.left + (card.width * i) / 8, card.top + (card.height * j) / 8);
        if (!hit?.closest('.docCorrection')) missed.push(hit?.className ?? String(hit));
      }
    }
    return missed;
  })()`);
  assert.deepEqual(missed, []);
  // The field opens with the words selected, so typing replaces them.
  await page.client.Input.insertText({ text: 'OpenAI' });
  await key('Enter', 'Enter', 13, 2);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.docCorrection') === null`));
  await waitFor('OpenAI in the transcript', async () => (await proofWords()).join(' ') === 'we use OpenAI for this in the studio.');
  await waitFor('the correction in the project file', () => proofProject().projectTranscript.words.some((w) => w.text === 'OpenAI'), 15_000);
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the words before the correction', async () => (await proofWords()).join(' ') === 'we use open a i for this in the studio.');
});

const gapsProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'gaps.json'), 'utf8')).transcript;

test('a caption of more than two lines shows its warning, and Ignore keeps it in the project', async () => {
  await press('Home', '.lq-activity-left .lq-activity-button', 'Home');
  await press('the gap project card', 'button.lq-project-name', 'Open Gap talk');
  await waitFor('the gap transcript', async () => (await panelState()).words.length === GAP_WORDS.length, 30_000);
  // The paragraphs follow the preview's caption cues: the long words are one caption.
  const warning = await waitFor('the tall-caption warning', () =>
    page.evaluate(`(() => {
      const icons = [...document.querySelectorAll('.docEditor .docTooTallIcon')];
      return icons.length === 1 && { title: icons[0].title, first: icons[0].closest('.docPara').getAttribute('data-first') };
    })()`),
  );
  assert.deepEqual(warning, { title: 'Too long: 3 lines on screen.', first: String(TALL_FROM) });

  await press('the warning', '.docEditor .docTooTallIcon');
  await waitFor('the tip', () => page.evaluate(`document.querySelector('.docTooTallTip')?.textContent.includes('Captions usually fit in 2 lines.') === true`));
  await press('Ignore', '.docTooTallTip button', 'Ignore');
  await waitFor('the warning gone', () => page.evaluate(`document.querySelector('.docTooTallIcon, .docTooTallTip') === null`));
  await waitFor('keepLong in the project file', () => gapsProject().captions?.keepLong?.[`g${TALL_FROM}`] === 3, 15_000);
});

test('the word-gap bar counts the long pauses, marks them on the timeline, removes them in one step, and one undo brings them back', async () => {
  const bar = () =>
    page.evaluate(`(() => {
      const panel = document.querySelector('#silence-panel');
      return panel && {
        status: panel.querySelector('.silenceBar__status').textContent,
        remove: panel.querySelector('[data-word-gap-remove]').textContent,
        marks: document.querySelectorAll('.timelinePendingCut').length,
      };
    })()`);
  const before = storylineLength(gapsProject());
  assert.equal(before, GAPS_LENGTH);

  await press('Remove word gaps', '.transcriptToolbar button', '⏱ Remove word gaps');
  // Past the default 1 s with 0.1 s kept before and 0.6 s after each word: the two long pauses.
  const open = await waitFor('the counted gaps', async () => {
    const state = await bar();
    return state?.status === '2 word gaps found' && state.marks > 0 && state;
  });
  assert.equal(open.remove, 'Remove 2 word gaps');

  await press('Remove 2 word gaps', '#silence-panel [data-word-gap-remove]', 'Remove 2 word gaps');
  const cut = await waitFor('the shorter storyline in the project file', () => {
    const doc = gapsProject();
    return storylineLength(doc) < before - 1 && doc;
  }, 15_000);
  // Each pause less the kept audio, fitted inside the 25 fps frames: 2.0–3.9 s and 5.5–7.9 s.
  const removed = before - storylineLength(cut);
  assert.ok(removed > 4.2 && removed <= 4.3 + 1e-6, `removed ${removed} s`);
  await waitFor('no gaps left', async () => (await bar())?.status === 'No word gaps found');

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the storyline back in the project file', () => Math.abs(storylineLength(gapsProject()) - before) < 1e-6, 15_000);
  await waitFor('the gaps counted again', async () => (await bar())?.status === '2 word gaps found');
});

test('cut words a hand-written project\'s clip still holds are marked over the whole stretch its export leaves out', async () => {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, 'Hand cut');
  const marks = await waitFor('the cut marks on the clip', async () => {
    const titles = await page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id="c1"] .timelineCut')].map((m) => m.title)`);
    return titles.length === 2 && titles;
  }, 20_000);
  const stretches = marks.map((title) => {
    const [, from, to] = /^(\d+\.\d\d)–(\d+\.\d\d)s cut$/.exec(title) ?? assert.fail(`a mark titled ${title}`);
    return { from: Number(from), to: Number(to) };
  });
  // Each mark starts at its cut word and covers it.
  const cut = HAND_WORDS.filter((w) => w.cut);
  stretches.forEach((stretch, i) => {
    assert.ok(Math.abs(stretch.from - cut[i].start) <= 0.01 && stretch.to >= cut[i].end, `${marks[i]} holds "${cut[i].text}" (${cut[i].start}–${cut[i].end} s)`);
  });
  // Together they are what the export leaves out.
  const file = await exportFromEditor(page, { timeoutMs: 120_000 });
  await closeExportDialog(page);
  const exported = Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim());
  const marked = stretches.reduce((sum, s) => sum + s.to - s.from, 0);
  assert.ok(Math.abs(HAND_LENGTH - exported - marked) <= 0.05, `the marks ${marks.join(', ')} hold ${marked.toFixed(2)} s; the export of ${exported} s leaves out ${(HAND_LENGTH - exported).toFixed(2)} s`);
});

test('the Record button of the activity bar opens the record flow', async () => {
  await press('the Record button', '.lq-activity-left [data-action="record"]');
  await waitFor('the record flow picker', () => page.evaluate(`document.querySelector('.lq-record-picker [data-mode="screen"]') !== null`));
  await press('Close', '.lq-record-picker .lq-dialog-close');
  await waitFor('the picker closed', () => page.evaluate(`document.querySelector('.lq-record-picker') === null`));
});
