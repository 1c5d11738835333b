// The transcript's AI tools in the real application, on speech whose every word is known: festival's
// HTS voice speaks each word on its own, joined with silences of known length, so each word's true
// stretch is known by construction. From an empty data folder the footage is added and transcribed
// with the built-in engine; Proofread copies the plain transcript for an AI and takes back a
// corrected one, whose fixes land on the words they correct and keep those words' spoken times;
// Clean Up copies the revision marker and numbered lines and takes back marked cuts, which remove
// exactly the marked words' speech (held against the truth in the project, by ffprobe and by hearing
// the export again); a cut clicked in the review stays; undo takes each back. Replies that break the
// formats, were made for another revision or name lines and words the transcript does not have are
// refused in their own words and change nothing. A reply file dragged from another program onto the
// window loads into the open dialog, and the editor's media-drop overlay stays away from it. An
// excerpt whose first word joins two spoken words replaces both, once, over both words' speech.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { openSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, newProjectWithMedia, press as pressIn, pressKey, projectFolders, showTranscriptView, sleep, startDesktop, waitFor } from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';
import { pocketsphinxContinuous, removedStretches, sentenceFootage, wordErrors } from './speech_fixtures.mjs';

const SENTENCES = [
  ['my', 'brother', 'plays', 'every', 'night'],
  ['beautiful', 'garden', 'problem', 'today'],
  ['telephone', 'number', 'seven'],
  ['children', 'love', 'coffee', 'yesterday', 'morning'],
];
// Silence between the words of a sentence and between the sentences.
const INSIDE = 0.3;
const BETWEEN = [3.2, 4.4, 3.6];
const LEAD = 0.5;
const FPS = 25;
const FRAME = 1 / FPS;
// How far from a word's true onset the recogniser's start of it may lie.
const HEARD_NEAR = 0.25;
// What the corrected transcript reads: each sentence capitalised and ended by a full stop.
const PROOFREAD = SENTENCES.map((words) => `${words.join(' ').replace(/^./, (c) => c.toUpperCase())}.`);

let desktop;
let app;
let page;
let projectsDir;
let projectFile;
let videoPath;
let speech;
let duration;
let heardInSource;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const readProject = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);
const normal = (text) => text.toLowerCase().replace(/[^a-z0-9']/g, '');
/** The project's words in the order they are spoken. */
const spokenWords = (doc) => [...doc.projectTranscript.words].sort((a, b) => a.sourceStart - b.sourceStart);
const shownWords = () => page.evaluate(`[...document.querySelectorAll('.docEditor .docWord')].map((w) => w.textContent.trim())`);

/** Reads the system clipboard of the page. */
const clipboardText = async () =>
  (await page.client.Runtime.evaluate({ expression: 'navigator.clipboard.readText()', awaitPromise: true, returnByValue: true, userGesture: true })).result.value;
const DIALOG_LINES = `[...document.querySelectorAll('.aiReply .aiReply__line')].map((l) => l.textContent)`;
const reviewButton = () => page.evaluate(`(() => { const b = document.querySelector('.aiReply button[data-ai-review]'); return { text: b.textContent, disabled: b.disabled }; })()`);

/** Opens the transcript tool bar's AI dialog labelled `label` and waits for its title. */
async function openTool(label, title) {
  await press(label, '.transcriptToolbar button', label);
  await waitFor(`the ${title} dialog`, () => page.evaluate(`document.querySelector('.aiReply h2')?.textContent === ${JSON.stringify(title)}`));
}

/** Presses Copy for AI and answers what it put on the clipboard. */
async function copyForAi() {
  await press('Copy for AI', '.aiReply button[data-ai-copy="all"]', 'Copy for AI');
  await waitFor('the copied label', () => page.evaluate(`document.querySelector('[data-ai-copy="all"]').textContent === 'Copied'`));
  return clipboardText();
}

/** Replaces the reply in the open dialog with `reply` as typed text; answers the check's lines once they settle. */
async function answerDialog(reply) {
  await page.evaluate(`(() => { const t = document.querySelector('.aiReply textarea'); t.focus(); t.select(); return true; })()`);
  await page.client.Input.insertText({ text: reply });
  let last = null;
  return waitFor('the reply checked', async () => {
    const lines = await page.evaluate(`document.querySelector('.aiReply__check').textContent.includes('Checking') ? null : ${DIALOG_LINES}`);
    const settled = lines && lines.length > 0 && JSON.stringify(lines) === JSON.stringify(last);
    last = lines;
    return settled && lines;
  });
}

/** Where the true `word` was heard in the saved words: the word whose stretch overlaps it most. */
function heardAt(words, word) {
  let best;
  let bestOverlap = 0;
  for (const w of words) {
    const overlap = Math.min(w.sourceEnd, word.end) - Math.max(w.sourceStart, word.start);
    if (overlap > bestOverlap) [best, bestOverlap] = [w, overlap];
  }
  return best;
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  ({ speech, video: videoPath, duration, heard: heardInSource } = sentenceFootage(folders.mediaDir, SENTENCES, { lead: LEAD, inside: INSIDE, between: BETWEEN, near: HEARD_NEAR }, FPS));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('from an empty data folder: a transcribed recording proofread by a pasted transcript keeps every word at its spoken time; undo and redo', async () => {
  ({ projectFile } = await newProjectWithMedia({ desktop, app, page }, projectsDir, videoPath));

  await showTranscriptView(page);
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  const step = () =>
    page.evaluate(`(() => {
      if (document.querySelector('.lq-local-setup [data-setup-action="install"]')) return { setup: true };
      return document.querySelectorAll('.docEditor .docWord').length > 0 ? { words: true } : null;
    })()`);
  if ((await waitFor('the setup prompt or the words', step, 60_000)).setup) {
    await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
    await waitFor('the words', async () => (await step())?.words, 180_000);
  }
  const heard = await waitFor('the words in the project file', () => {
    const doc = readProject();
    return doc.projectTranscript?.words?.length > 0 && doc;
  }, 15_000);
  const heardWords = spokenWords(heard);
  const script = SENTENCES.flat();
  assert.ok(wordErrors(script, heardWords.map((w) => normal(w.text))).recall >= 0.8, `the engine heard "${heardWords.map((w) => w.text).join(' ')}"`);

  // The AI gets the plain transcript, word for word as the panel shows it.
  await openTool('✎ Proofread', 'Proofread transcript');
  const copied = await copyForAi();
  assert.ok(copied.startsWith('Proofread the video transcript below.'), copied.slice(0, 200));
  const sent = /<transcript>\n([\s\S]*)\n<\/transcript>/.exec(copied)?.[1];
  assert.deepEqual(sent?.split(/\s+/), await shownWords());

  // The AI's answer: the script itself, capitalised and punctuated, in a fenced block.
  const lines = await answerDialog(['```text', PROOFREAD.join(' '), '```'].join('\n'));
  assert.equal(lines[0], 'Matched the full transcript.', JSON.stringify(lines));
  const review = await reviewButton();
  assert.equal(review.disabled, false, JSON.stringify(lines));
  await press('Review', '.aiReply button[data-ai-review]');
  await waitFor('the review', () => page.evaluate(`document.querySelector('.aiReply h2')?.textContent === 'Review fixes'`));
  // The after pane reads as the corrected transcript.
  const afterPane = await page.evaluate(`[...document.querySelectorAll('.aiReply .aiPane__scroll')[1].querySelectorAll('.aiPane__para')].map((p) => p.textContent.replace(/\\s+/g, ' ').trim()).join(' ')`);
  assert.equal(afterPane?.endsWith(PROOFREAD.join(' ')), true, afterPane);
  // A fix of a capital or a full stop is drawn letter by letter inside its word: the pieces stand
  // side by side, as the word reads, with no space opened between them.
  const gaps = await page.evaluate(`[...document.querySelectorAll('.aiReply .aiMark')].filter((m) => m.querySelector('mark')).flatMap((m) => {
    const parts = [...m.children].map((c) => c.getBoundingClientRect());
    return parts.slice(1).map((r, i) => ({ word: m.textContent, gap: Math.round((r.left - parts[i].right) * 10) / 10 }));
  })`);
  assert.ok(gaps.length > 0 && gaps.every(({ gap }) => Math.abs(gap) < 0.5), JSON.stringify(gaps));
  await press('Apply', '.aiReply button[data-ai-apply]');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  await waitFor('the corrected transcript in the panel', async () => (await shownWords()).join(' ') === PROOFREAD.join(' '));
  const fixed = await waitFor('the fixes in the project file', () => {
    const doc = readProject();
    return spokenWords(doc).map((w) => w.text).join(' ') === PROOFREAD.join(' ') && doc;
  }, 15_000);

  // Every word stands over the word the voice spoke; a word no fix touched keeps its id and times,
  // and the storyline is untouched.
  const fixedWords = spokenWords(fixed);
  speech.words.forEach((truth, i) => {
    const word = fixedWords[i];
    assert.ok(Math.abs(word.sourceStart - truth.start) < HEARD_NEAR && Math.abs(word.sourceEnd - truth.end) < HEARD_NEAR,
      `"${word.text}" lies at ${word.sourceStart}–${word.sourceEnd}, the voice says "${truth.text}" at ${truth.start.toFixed(3)}–${truth.end.toFixed(3)}`);
  });
  for (const word of heardWords) {
    const kept = fixedWords.find((w) => w.id === word.id);
    if (kept) assert.deepEqual([kept.text, kept.sourceStart, kept.sourceEnd], [word.text, word.sourceStart, word.sourceEnd]);
  }
  assert.deepEqual(fixed.clips.map((c) => [c.in, c.out]), heard.clips.map((c) => [c.in, c.out]));

  // One undo takes every fix back, redo makes them again.
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the heard words back in the project file', () =>
    JSON.stringify(spokenWords(readProject()).map((w) => [w.text, w.sourceStart, w.sourceEnd])) === JSON.stringify(heardWords.map((w) => [w.text, w.sourceStart, w.sourceEnd])), 15_000);
  await waitFor('the heard words back in the panel', async () => (await shownWords()).join(' ') === sent);
  await key('z', 'KeyZ', 90, 2 | 8);
  await waitFor('the fixes again in the project file', () => spokenWords(readProject()).map((w) => w.text).join(' ') === PROOFREAD.join(' '), 15_000);
});

test('Clean Up: the marked words of a reply are cut from the edit and the export, each exactly over its speech; undo brings them back', async () => {
  await openTool('✂ Clean Up', 'Clean up');
  const copied = await copyForAi();
  const marker = /<!-- lumenquill-transcript-revision: [0-9a-f]{16} -->/.exec(copied)?.[0];
  assert.ok(marker, copied.slice(0, 400));
  // One numbered line per sentence, after the marker.
  const numbered = PROOFREAD.map((line, i) => `${i + 1}| ${line}`);
  assert.ok(copied.includes(['<transcript>', marker, ...numbered, '</transcript>'].join('\n')), copied.slice(0, 600));

  // Two words of the second sentence, the whole third and one word of the fourth, the third and
  // fourth joined into one run across the line break.
  const reply = [
    '```',
    marker,
    '2| Beautiful [[garden problem]]{false start} today.',
    '3| [[Telephone number seven.]]{production talk}',
    '4| [[Children]]{false start} love [[coffee]]{stutter} yesterday morning.',
    '```',
  ].join('\n');
  assert.deepEqual(await answerDialog(reply), ['3 cuts found']);
  await press('Review', '.aiReply button[data-ai-review]', 'Review 3 cuts');
  // Each cut is marked over its words in the transcript.
  const marks = await waitFor('the marked cuts', async () => {
    const texts = await page.evaluate(`[...document.querySelectorAll('.aiReply .aiMark')].map((m) => m.textContent.replace(/\\s+/g, ' ').trim())`);
    return texts.length >= 3 && texts;
  });
  assert.deepEqual(marks, ['garden problem', 'Telephone number seven.', 'Children', 'coffee']);
  const length = storylineLength(readProject());
  await press('Apply', '.aiReply button[data-ai-apply]', 'Apply 3 cuts');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  const cut = await waitFor('the cuts in the project file', () => {
    const doc = readProject();
    return Math.abs(storylineLength(doc) - length) > 0.5 && doc;
  }, 15_000);

  // The edit leaves out the speech of exactly the marked words: every true stretch of a cut word
  // lies in a removed stretch, every other word's lies wholly in what is kept.
  const cutTexts = ['garden', 'problem', 'telephone', 'number', 'seven', 'children', 'coffee'];
  const removed = removedStretches(cut, duration);
  const inRemoved = (word) => removed.some(([from, to]) => word.start >= from - 1e-6 && word.end <= to + 1e-6);
  const overlapsRemoved = (word) => removed.some(([from, to]) => word.start < to && word.end > from);
  for (const word of speech.words) {
    if (cutTexts.includes(word.text)) assert.ok(inRemoved(word), `"${word.text}" (${word.start.toFixed(3)}–${word.end.toFixed(3)}) is still played: removed ${JSON.stringify(removed)}`);
    else assert.ok(!overlapsRemoved(word), `"${word.text}" (${word.start.toFixed(3)}–${word.end.toFixed(3)}) is cut into: removed ${JSON.stringify(removed)}`);
  }
  const cutIds = new Set(cut.cutIds.map((id) => id.split('@@')[0]));
  assert.deepEqual(cut.projectTranscript.words.filter((w) => cutIds.has(w.id)).map((w) => normal(w.text)).sort(), [...cutTexts].sort());
  await waitFor('the cut words struck in the panel', async () =>
    JSON.stringify(await page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.cut, .docEditor .docRemovedWord')].map((w) => w.textContent.trim())`)) ===
    JSON.stringify(['garden', 'problem', 'Telephone', 'number', 'seven.', 'Children', 'coffee']));

  // One undo brings every cut word back with its picture; redo cuts them again.
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  await key('z', 'KeyZ', 90, 2);
  const restored = await waitFor('the cuts undone in the project file', () => {
    const doc = readProject();
    return doc.cutIds.length === 0 && doc;
  }, 15_000);
  assert.ok(Math.abs(storylineLength(restored) - length) < FRAME, `after the undo the clips play ${storylineLength(restored)} s of ${length} s`);
  await key('z', 'KeyZ', 90, 2 | 8);
  await waitFor('the cuts again in the project file', () => JSON.stringify(readProject().clips) === JSON.stringify(cut.clips), 15_000);

  // The export lasts the edit and says every kept word the footage is heard to say, and no cut one.
  const exportPath = await exportFromEditor(page);
  const probed = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', exportPath], { encoding: 'utf8' }));
  assert.ok(Math.abs(probed - storylineLength(cut)) <= 2 * FRAME, `the export lasts ${probed} s, the edit ${storylineLength(cut)} s`);
  const truthLength = duration - removed.reduce((sum, [a, b]) => sum + (b - a), 0);
  assert.ok(Math.abs(probed - truthLength) <= 2 * FRAME, `the export lasts ${probed} s, the source less the removed stretches ${truthLength} s`);
  const exportHeard = pocketsphinxContinuous(exportPath).map((w) => w.text);
  assert.deepEqual(exportHeard.filter((w) => cutTexts.includes(w)), [], `the export still says cut words: "${exportHeard.join(' ')}"`);
  const expected = heardInSource.filter((w) => !cutTexts.includes(w.text));
  assert.equal(wordErrors(expected, exportHeard).hits, expected.length, `the export says "${exportHeard.join(' ')}" for "${expected.map((w) => w.text).join(' ')}"`);
  await key('Escape', 'Escape', 27);
  await waitFor('the export dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});

test('replies that break the formats, were made for another revision or name lines and words the transcript lacks are refused in their words and change nothing', async () => {
  const before = readFileSync(projectFile, 'utf8');
  await openTool('✂ Clean Up', 'Clean up');
  const copied = await copyForAi();
  const marker = /<!-- lumenquill-transcript-revision: [0-9a-f]{16} -->/.exec(copied)?.[0];
  const fenced = (...lines) => ['```', ...lines, '```'].join('\n');
  // A reply the check refuses as a whole: no review.
  const refused = [
    [fenced('<!-- lumenquill-transcript-revision: 0123456789abcdef -->', '1| My [[brother]] plays every night.'), 'This reply was made for a different transcript revision. Copy the current transcript and ask the AI again.'],
    [fenced('1| My [[brother]] plays every night.'), 'This reply has no transcript revision marker. Copy the current transcript again and ask the AI to echo its marker.'],
    [['```', marker, '1| My [[brother]] plays every night.'].join('\n'), 'The reply contains an unclosed code fence.'],
    [['```', marker, '1| My [[brother]] plays every night.', '```text'].join('\n'), 'Malformed code fence. The closing fence must be a standalone ``` line.'],
    [fenced(marker, '1| My [[brother]] plays', 'every night.'), 'Unexpected text inside the fenced reply. Keep each corrected line on one physical line.'],
    [fenced(marker, '1| My [[brother]] plays every night.', '1| My brother [[plays]] every night.'), 'Line 1 appears more than once with different text.'],
    ['Sure! Here are the cuts you asked for.', 'No numbered lines found. Each line of the reply should start with its number, like "12| …".'],
  ];
  for (const [reply, line] of refused) {
    assert.deepEqual(await answerDialog(reply), [line], reply);
    assert.equal((await reviewButton()).disabled, true, reply);
  }
  // The cut words left the transcript's lines with their picture. A reply whose every line names
  // something those lines do not have: each stays in review as a cut that cannot be applied, and
  // Apply stays off.
  assert.ok(copied.includes([marker, '1| My brother plays every night.', '2| Beautiful today.', '3| love yesterday morning.', '</transcript>'].join('\n')), copied.slice(0, 400));
  const reply = fenced(
    marker,
    '1| My [[brother]]{stutter} plays every evening.',
    '3| love [[yester]]day morning.',
    '9| [[Nothing]] here.',
  );
  assert.deepEqual(await answerDialog(reply), ['3 cuts found · 3 can\'t be applied']);
  await press('Review', '.aiReply button[data-ai-review]', 'Review 3 cuts');
  const blocked = await waitFor('the blocked cuts', () =>
    page.evaluate(`[...document.querySelectorAll('.aiReply .aiCompare__blocked li')].map((li) => li.textContent.replace(/^\\d+:\\d\\d /, ''))`));
  assert.deepEqual(blocked.sort(), [
    'Line 1 doesn\'t read like the transcript\'s line 1 with only [[ ]] added — the AI changed words, or the transcript changed since it was copied.',
    'Line 3 marks only part of the word "yesterday". Wrap the whole word in one [[ ]] pair.',
    'Line 9 isn\'t in the transcript, which has 3 lines.',
  ]);
  const apply = await page.evaluate(`(() => { const b = document.querySelector('.aiReply button[data-ai-apply]'); return { text: b.textContent, disabled: b.disabled }; })()`);
  assert.deepEqual(apply, { text: 'Apply cuts', disabled: true });
  await key('Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));

  // Proofread replies that cannot be placed on the transcript.
  await openTool('✎ Proofread', 'Proofread transcript');
  const proofRefused = [
    ['<!-- lumenquill-transcript-revision: 0123456789abcdef -->\nTelephone number seven!', 'This reply was made for an older transcript. Copy the current transcript and ask the AI again.'],
    ['Bananas and apples grow on sunny hills near the sea.', 'Could not find a passage with at least 70% matching words. Paste more of the sentence or check that it belongs to this recording.'],
    ['— … !', 'Paste a proofread transcript containing words.'],
  ];
  for (const [text, line] of proofRefused) {
    assert.deepEqual(await answerDialog(text), [line], text);
    assert.equal((await reviewButton()).disabled, true, text);
  }
  await key('Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  assert.equal(readFileSync(projectFile, 'utf8'), before);
});

test('a reply file dragged from another program onto the window loads into the open dialog, under no media-drop overlay, and adds no media', async () => {
  const reply = path.join(path.dirname(videoPath), 'reply.md');
  writeFileSync(reply, ['```', 'Beautiful today. Love yesterday mourning.', '```', ''].join('\n'));
  const sources = JSON.stringify(readProject().sources);
  await openTool('✎ Proofread', 'Proofread transcript');
  // A drag source of the tests' own, built beside the application.
  const dragSource = process.env.LQ_DRAG_SOURCE ?? path.resolve(path.dirname(appPath), '../tests/e2e/lq_drag_source');
  const source = desktop.start(dragSource, [reply], { stdio: ['ignore', 'pipe', openSync(path.join(desktop.root, 'drag_source.log'), 'a')] });
  let said = '';
  source.stdout.on('data', (chunk) => (said += chunk));
  await waitFor('the drag source', () => said.includes('ready'), 15_000);
  const [id] = await waitFor('the drag source window', () => {
    const ids = desktop.windows('lq-drag-source');
    return ids.length > 0 ? ids : undefined;
  });
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: desktop.env });
  xdotool('windowmove', '--sync', id, 0, 0);
  const window = desktop.windowInfo(await desktop.mainWindow());
  const from = { x: 80, y: 80 };
  const to = { x: window.x + Math.floor(window.width / 2), y: window.y + Math.floor(window.height / 2) };
  xdotool('mousemove', '--sync', from.x, from.y);
  await sleep(200);
  xdotool('mousedown', 1);
  await waitFor('the drag to start', () => said.includes('dragging'), 15_000);
  for (let i = 1; i <= 12; i += 1) {
    xdotool('mousemove', Math.round(from.x + ((to.x - from.x) * i) / 12), Math.round(from.y + ((to.y - from.y) * i) / 12));
    await sleep(60);
  }
  // The dialog takes the drop; the editor's own overlay, whose drop would add media, stays away.
  await waitFor('the dialog\'s drop overlay', () => page.evaluate(`document.querySelector('.aiReply__drop')?.dataset.dragOver === 'true'`), 15_000);
  const overlay = await page.evaluate(`document.querySelector('.lq-drop-overlay')?.textContent ?? null`);
  xdotool('mouseup', 1);
  assert.equal(overlay, null);
  const lines = await waitFor('the dropped reply checked', async () => {
    const found = await page.evaluate(DIALOG_LINES);
    return found.length > 1 && found;
  }, 15_000);
  // The excerpt is placed where the edit plays its first and last words.
  const doc = readProject();
  const timelineAt = (t) => {
    let at = 0;
    for (const clip of doc.clips) {
      if (t >= clip.in - 1e-6 && t <= clip.out + 1e-6) return at + (t - clip.in);
      at += clip.out - clip.in;
    }
    return NaN;
  };
  const clock = (t) => `${Math.floor(t / 60)}:${String(Math.floor(t % 60)).padStart(2, '0')}`;
  const words = spokenWords(doc);
  const [first, last] = [words.find((w) => w.text === 'Beautiful'), words.find((w) => w.text === 'morning.')];
  assert.deepEqual(lines, [`Matched excerpt at ${clock(timelineAt(first.sourceStart))}–${clock(timelineAt(last.sourceEnd))}. Words outside this range will stay unchanged.`, '2 fixes found']);
  assert.equal(await page.evaluate(`document.querySelector('.aiReply textarea').value`), readFileSync(reply, 'utf8'));
  await sleep(1000);
  assert.equal(JSON.stringify(readProject().sources), sources);
  await key('Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
});

test('a cut clicked in the review is kept: only the ticked cuts leave the edit, and the final-transcript preview hides only those', async () => {
  await openTool('✂ Clean Up', 'Clean up');
  const marker = /<!-- lumenquill-transcript-revision: [0-9a-f]{16} -->/.exec(await copyForAi())?.[0];
  const reply = ['```', marker, '1| My [[brother]]{stutter} plays every night.', '3| love [[yesterday]]{nonessential verbal padding} morning.', '```'].join('\n');
  assert.deepEqual(await answerDialog(reply), ['2 cuts found']);
  await press('Review', '.aiReply button[data-ai-review]', 'Review 2 cuts');
  // A click on "yesterday" where it is drawn keeps it.
  const mark = await waitFor('the mark of "yesterday"', () =>
    page.evaluate(`(() => {
      const mark = [...document.querySelectorAll('.aiReply .aiMark')].find((m) => m.textContent === 'yesterday');
      if (!mark) return null;
      const box = mark.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      return document.elementFromPoint(x, y)?.closest('.aiMark') === mark ? { x, y } : null;
    })()`));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: mark.x, y: mark.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  await waitFor('one cut ticked', () => page.evaluate(`document.querySelector('.aiReply button[data-ai-apply]').textContent === 'Apply 1 cut'`));
  await press('Show final transcript', '.aiReply .aiPane__switch input');
  const preview = await waitFor('the final transcript', () =>
    page.evaluate(`(() => {
      const text = [...document.querySelectorAll('.aiReply .aiPane__para')].map((p) => p.textContent.replace(/\\s+/g, ' ').trim()).join(' ');
      return text.includes('brother') ? null : text;
    })()`));
  assert.equal(preview, 'My plays every night. Beautiful today. love yesterday morning.');

  const before = readProject();
  await press('Apply', '.aiReply button[data-ai-apply]', 'Apply 1 cut');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  const after = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return doc.cutIds.length > before.cutIds.length && doc;
  }, 15_000);
  const newlyCut = after.cutIds.filter((id) => !before.cutIds.includes(id)).map((id) => id.split('@@')[0]);
  assert.deepEqual(newlyCut.map((id) => after.projectTranscript.words.find((w) => w.id === id)?.text), ['brother']);
  // Against the voice: "brother" is no longer played, "yesterday" and its neighbours still are.
  const removed = removedStretches(after, duration);
  const played = (word) => !removed.some(([from, to]) => word.start < to && word.end > from);
  const truth = (text) => speech.words.find((w) => w.text === text);
  assert.equal(played(truth('brother')), false, JSON.stringify(removed));
  for (const text of ['my', 'plays', 'love', 'yesterday', 'morning']) assert.ok(played(truth(text)), `"${text}" is cut into: ${JSON.stringify(removed)}`);
});

test('a pasted excerpt whose first word joins two spoken words replaces both: the review shows it, and the edit says the word once, over both words\' speech', async () => {
  const before = readProject();
  await openTool('✎ Proofread', 'Proofread transcript');
  const lines = await answerDialog('Playsevery night. Beautiful today.');
  assert.equal(lines.at(-1), '1 fix found', JSON.stringify(lines));
  await press('Review', '.aiReply button[data-ai-review]');
  await waitFor('the review', () => page.evaluate(`document.querySelector('.aiReply h2')?.textContent === 'Review fixes'`));
  // The review holds the passage the fix changes, "plays" with it.
  const panes = await page.evaluate(`[...document.querySelectorAll('.aiReply .aiPane__scroll')].map((pane) => [...pane.querySelectorAll('.aiPane__para')].map((p) => p.textContent.replace(/\\s+/g, ' ').trim()).join(' '))`);
  assert.deepEqual(panes, ['plays every night. Beautiful today.', 'Playsevery night. Beautiful today.']);
  await press('Apply', '.aiReply button[data-ai-apply]');
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.aiReply') === null`));
  const fixed = await waitFor('the fix in the project file', () => {
    const doc = readProject();
    return spokenWords(doc).some((w) => w.text === 'Playsevery') && doc;
  }, 15_000);
  // Said once, where the voice says "plays every", and nothing else changed.
  assert.deepEqual(spokenWords(fixed).map((w) => w.text), PROOFREAD.join(' ').replace('plays every', 'Playsevery').split(' '));
  const joined = spokenWords(fixed).find((w) => w.text === 'Playsevery');
  const [plays, every] = ['plays', 'every'].map((text) => speech.words.find((w) => w.text === text));
  assert.ok(Math.abs(joined.sourceStart - plays.start) < HEARD_NEAR && Math.abs(joined.sourceEnd - every.end) < HEARD_NEAR,
    `"Playsevery" lies at ${joined.sourceStart}–${joined.sourceEnd}, the voice says "plays every" at ${plays.start.toFixed(3)}–${every.end.toFixed(3)}`);
  assert.deepEqual(fixed.clips.map((c) => [c.in, c.out]), before.clips.map((c) => [c.in, c.out]));
});
