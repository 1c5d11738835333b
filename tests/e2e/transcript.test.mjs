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
// words in one undoable step. A cut that ends a sentence, or takes a whole one, stays in view where
// it was. Removed runs come back from the panel: by the Restore offer that
// stands where it can be pressed (below a run on the top line, over the line under the pointer),
// by the keyboard focus and Enter, and by a drag inside the removed words; after each gesture the
// focus stays in the text, and Delete there never takes the clip selected on the timeline. "Show
// cut words" holds across a reload and a restart; the activity bar's Record opens the record flow
// and the timeline toolbar names what Split and Delete would do. Restoring a removed sentence that
// joins the pieces of its clip again keeps a word cut from the later piece cut and restorable. The
// Restore offer belongs to the run under the pointer: a cut made under a resting pointer offers
// nothing over the words beside it, and crossing an offer onto another run offers that run. Words
// copied right after a kept word are pasted whole, with all their text. A word that a correction
// adds after the last one has time of its own, and Delete cuts it. A drag released past the panel's
// side, level with a line, ends at that line's last word.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  answerFileDialog,
  centreOf,
  dragAcross,
  endedNow,
  makeTestVideo,
  press as pressIn,
  pressKey,
  projectFolders,
  sleep,
  startDesktop,
  transcriptWordBox,
  transcriptWordIndex,
  uncoveredPoint,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';

const TEXTS = ['hello', 'world', 'this', 'is', 'the', 'first', 'take', 'of', 'our', 'show'];
const OTHER_TEXTS = ['welcome', 'back'];
const PROOF_TEXTS = ['we', 'use', 'open', 'a', 'i', 'for', 'this', 'demo', 'in', 'the', 'studio.'];
/** Two sentences, so that a cut can end the first or take it whole. */
const SENTENCE_TEXTS = ['Hello', 'world.', 'This', 'is', 'the', 'first', 'take.'];
/** Word i is spoken from 0.5 + i s for 0.4 s, in one 11-second clip. */
const WORD_AT = (i) => 0.5 + i;
const WORD_LENGTH = 0.4;

/** Words with a 2.6 s and a 3.1 s pause among them, then eight long ones spoken close together. */
const GAP_WORDS = [
  ['alpha', 0.5],
  ['bravo', 1],
  ['charlie', 4],
  ['delta', 4.5],
  ...['wonderfully', 'magnificent', 'extraordinary', 'spectacular', 'breathtaking', 'unbelievable', 'astonishing', 'remarkable'].map((text, k) => [text, 8 + k * 0.5]),
];
const GAPS_LENGTH = 13;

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

/** The first word of the caption the "join" breaks make too tall: its 98 characters take 4 lines. */
const TALL_FROM = 4;

let desktop;
let app;
let page;
let projectsDir;
let outDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);

const key = (...args) => pressKey(page, ...args);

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

const wordBox = (index) => transcriptWordBox(page, index);

const clickAt = async (x, y, modifiers = 0) => {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, modifiers, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
};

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
  /** A project of one video of `seconds` in one clip, whose words (ids `prefix` + i) are spoken at WORD_AT(i). */
  const writeProject = (id, name, updatedAt, seconds, texts, prefix) => {
    const videoPath = path.join(folders.mediaDir, `${id}.mp4`);
    makeTestVideo(videoPath, seconds);
    const words = texts.map((text, i) => ({
      id: `${prefix}${i}`,
      text,
      sourceId: 's1',
      sourceStart: WORD_AT(i),
      sourceEnd: WORD_AT(i) + WORD_LENGTH,
      originClipId: 'c1',
    }));
    writeProjectFile(projectsDir, {
      id,
      name,
      updatedAt,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath: videoPath, info: { duration: seconds, hasAudio: true, hasVideo: true, frameRate: 25, width: 320, height: 180 } }],
        clips: [{ id: 'c1', sourceId: 's1', in: 0, out: seconds, transcript: null, mask: null, trimmedGaps: [] }],
        projectTranscript: { words },
        cutIds: [],
        output: {},
      },
    });
  };
  writeProject('talk', 'Studio talk', 1_700_000_100_000, 11, TEXTS, 'w');
  // A second project, to paste words into from the first.
  writeProject('other', 'Other talk', 1_700_000_050_000, 3, OTHER_TEXTS, 'o');
  // A third, whose transcript an AI proofreads and cleans up.
  writeProject('proof', 'Proof talk', 1_700_000_010_000, 12, PROOF_TEXTS, 'p');
  writeProject('sentences', 'Sentence talk', 1_700_000_009_000, 8, SENTENCE_TEXTS, 's');
  writeProject('pieces', 'Pieces talk', 1_700_000_000_500, PIECES_TEXTS.length + 1, PIECES_TEXTS, 'p');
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
  assert.deepEqual(warning, { title: 'Too long: 4 lines on screen.', first: String(TALL_FROM) });

  await press('the warning', '.docEditor .docTooTallIcon');
  await waitFor('the tip', () => page.evaluate(`document.querySelector('.docTooTallTip')?.textContent.includes('Captions usually fit in 2 lines.') === true`));
  await press('Ignore', '.docTooTallTip button', 'Ignore');
  await waitFor('the warning gone', () => page.evaluate(`document.querySelector('.docTooTallIcon, .docTooTallTip') === null`));
  await waitFor('keepLong in the project file', () => gapsProject().captions?.keepLong?.[`g${TALL_FROM}`] === 4, 15_000);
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

test('the Record button of the activity bar opens the record flow', async () => {
  await press('the Record button', '.lq-activity-left [data-action="record"]');
  await waitFor('the record flow picker', () => page.evaluate(`document.querySelector('.lq-record-picker [data-mode="screen"]') !== null`));
  await press('Close', '.lq-record-picker .lq-dialog-close');
  await waitFor('the picker closed', () => page.evaluate(`document.querySelector('.lq-record-picker') === null`));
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
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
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
