// A long editing session in the transcript panel of the real application, from an empty data
// folder: New project, Add media through the file dialog, Transcribe project with the built-in
// engine, then a chain of edits as a user makes them with the pointer and the keys at the words'
// real places: a double click and Delete, a drag across a sentence end and Backspace, a whole
// sentence dragged and cut, edits pressed one after another faster than the project is saved,
// Delete and Ctrl+Z in one breath, a removed run brought back by its Restore offer and two of its
// words by a drag inside it, a word corrected by its menu and then cut, undo and redo chains, and
// undo to before the first cut. The speech is festival's, each word spoken on its own and joined
// with silences of known length, so every word's true stretch is known by construction: after each
// step the saved clips must leave out every cut word and none of the sound of a kept word, the
// preview must skip exactly what the clips leave out, and the export, measured by ffprobe and heard
// again by pocketsphinx_continuous, must say the kept words in order and none of the cut ones. The
// same footage added again holds its own copy of each word, and a word cut from the first use
// stays restorable at its own place there.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import {
  doubleClick,
  dragAcross,
  newProjectWithMedia,
  press as pressIn,
  pressKey,
  projectFolders,
  showTranscriptView,
  sleep,
  startDesktop,
  waitFor,
} from './desktop.mjs';
import { closeExportDialog, exportFromEditor, setField } from './export_fixtures.mjs';
import { previewDriver } from './preview_fixtures.mjs';
import { pocketsphinxContinuous, removedStretches, sentenceFootage, wordErrors } from './speech_fixtures.mjs';

const SENTENCES = [
  ['my', 'brother', 'plays', 'every', 'night'],
  ['beautiful', 'garden', 'problem', 'today'],
  ['telephone', 'number', 'seven'],
  ['children', 'love', 'coffee', 'yesterday', 'morning'],
  ['happy', 'people', 'dance', 'slowly'],
];
const FPS = 25;
const FRAME = 1 / FPS;
// How far the engine's word edges may lie inside a true word's sound before its cut or its keeping
// is counted wrong.
const EDGE_SLACK = 0.05;

let desktop;
let app;
let page;
let projectsDir;
let speech;
let duration;
let heardInSource;
let projectFile;
// The project words as transcribed, in source order, and the true word each stands over.
let words;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const undo = () => key('z', 'KeyZ', 90, 2);
const redo = () => key('z', 'KeyZ', 90, 2 | 8);
const readProject = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
const trueWord = (text) => speech.words.find((w) => w.text === text);
const show = (stretches) => stretches.map(([a, b]) => `${a.toFixed(2)}–${b.toFixed(2)}`).join(', ');

/** The project words (ids) over the true words `texts`: every transcribed word whose stretch overlaps one. */
function idsOver(texts) {
  const spans = texts.map(trueWord);
  const ids = words.filter((w) => spans.some((t) => Math.min(w.sourceEnd, t.end) - Math.max(w.sourceStart, t.start) > 0)).map((w) => w.id);
  assert.ok(ids.length > 0, `no transcribed word over ${texts.join(' ')}: ${JSON.stringify(words.map((w) => [w.text, w.sourceStart, w.sourceEnd]))}`);
  return ids;
}

/**
 * Where the panel draws project word `id` while the words `cut` are cut, as a user finds it: by its
 * text, the how-manieth kept word of that text in source order.
 */
async function wordBox(id, cut) {
  const word = words.find((w) => w.id === id);
  const text = word.text.toLowerCase();
  const nth = words.filter((w) => !cut.has(w.id) && w.text.toLowerCase() === text).findIndex((w) => w.id === id);
  return waitFor(`the word "${word.text}"`, () =>
    page.evaluate(`(() => {
      const element = [...document.querySelectorAll('.docEditor .docWord:not(.cut)')].filter((w) => w.textContent.trim().toLowerCase() === ${JSON.stringify(text)})[${nth}];
      const box = element?.getBoundingClientRect();
      return box && box.width > 0 ? { left: box.left, right: box.right, y: box.top + box.height / 2 } : null;
    })()`),
  );
}

/** Selects the project words `ids` (consecutive among the kept ones) as a user does: a double click on one word, else a drag across them. */
async function selectWords(ids, cut) {
  const first = await wordBox(ids[0], cut);
  if (ids.length === 1) {
    const at = { x: (first.left + first.right) / 2, y: first.y };
    await doubleClick(page, at);
  } else {
    const last = await wordBox(ids.at(-1), cut);
    await dragAcross(page, { x: first.left + 1, y: first.y }, { x: last.right - 1, y: last.y }, 6);
  }
}

/** Points at the removed run whose text holds `text` as a user does, from outside the text, and presses its Restore offer. */
async function pressRestoreOffer(text) {
  const run = await page.evaluate(`(() => {
    const run = [...document.querySelectorAll('.docEditor .docRemoved')].find((r) => r.textContent.toLowerCase().includes(${JSON.stringify(text)}));
    const box = run?.getClientRects()[0];
    return box ? { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 } : null;
  })()`);
  assert.ok(run, `a removed run with "${text}"`);
  const move = (x, y) => page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
  await move(5, 5);
  await sleep(300);
  for (let k = 5; k >= 0; k -= 1) await move(run.x, run.y + k);
  const offer = await waitFor('the Restore offer', () =>
    page.evaluate(`(() => {
      const button = document.querySelector('.docEditor .docHoverMenu[aria-label="Removed words tools"] button');
      const box = button?.getBoundingClientRect();
      if (!box) return null;
      const at = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      return button.contains(document.elementFromPoint(at.x, at.y)) ? at : null;
    })()`),
  );
  await move(offer.x, offer.y);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, ...offer, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}

const selected = () => page.evaluate(`[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent.trim())`);
const textsOf = (ids) => ids.map((id) => words.find((w) => w.id === id).text);

const bareCuts = (doc) => new Set((doc.cutIds ?? []).map((id) => id.split('@@')[0]));
const sameSet = (a, b) => a.size === b.size && [...a].every((x) => b.has(x));

/** Waits until the saved project cuts exactly the project words `cut`; the document. */
const savedWithCuts = (what, cut) =>
  waitFor(what, () => {
    const doc = readProject();
    return sameSet(bareCuts(doc), cut) && doc;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}: the project cuts ${JSON.stringify([...bareCuts(readProject())])}, the edit asked for ${JSON.stringify([...cut])}`);
  });

/**
 * Holds the saved clips against the truth: they leave out the whole sound of every true word in
 * `cutTexts` and none of the sound of the others.
 */
function assertPlays(doc, cutTexts, what) {
  const removed = removedStretches(doc, duration);
  const inside = (from, to) => removed.some(([a, b]) => a <= from + 1e-6 && b >= to - 1e-6);
  const touches = (from, to) => removed.some(([a, b]) => Math.min(b, to) - Math.max(a, from) > 1e-6);
  for (const word of speech.words) {
    if (cutTexts.includes(word.text)) {
      assert.ok(inside(word.start + EDGE_SLACK, word.end - EDGE_SLACK), `${what}: "${word.text}" (${word.start.toFixed(2)}–${word.end.toFixed(2)}) is still heard; the clips leave out ${show(removed)}`);
    } else {
      assert.ok(!touches(word.start + EDGE_SLACK, word.end - EDGE_SLACK), `${what}: the kept "${word.text}" (${word.start.toFixed(2)}–${word.end.toFixed(2)}) lost sound; the clips leave out ${show(removed)}`);
    }
  }
  return removed;
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  let video;
  ({ speech, video, duration, heard: heardInSource } = sentenceFootage(folders.mediaDir, SENTENCES, { lead: 0.5, inside: 0.3, between: [3.2, 4.4, 3.6, 2.5], near: 0.25 }, FPS));
  assert.ok(heardInSource.length >= speech.words.length - 3, `the footage itself is heard as "${heardInSource.recognised.map((h) => h.text).join(' ')}"`);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  ({ projectFile } = await newProjectWithMedia({ desktop, app, page }, projectsDir, video));
  await showTranscriptView(page);
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  const step = () =>
    page.evaluate(`document.querySelector('.lq-local-setup [data-setup-action="install"]') ? 'setup' : document.querySelectorAll('.docEditor .docWord').length > 0 ? 'words' : null`);
  if ((await waitFor('the setup prompt or the words', step, 60_000)) === 'setup') {
    await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
    await waitFor('the words', async () => (await step()) === 'words', 180_000);
  }
  const doc = await waitFor('the words in the project file', () => {
    const d = readProject();
    return d.projectTranscript?.words?.length > 0 && d;
  }, 15_000);
  words = [...doc.projectTranscript.words].sort((a, b) => a.sourceStart - b.sourceStart);
  const recognised = wordErrors(SENTENCES.flat(), words.map((w) => w.text.toLowerCase()));
  assert.ok(recognised.recall >= 0.7, `the built-in engine heard "${words.map((w) => w.text).join(' ')}"`);
});

after(async () => {
  await desktop?.stop();
});

test('a long chain of cuts, restores, a correction, undo and redo plays exactly the kept words, and the export says them', async () => {
  const cut = new Set();
  const cutTexts = [];
  // Each state of the chain: the project words cut and the true words they take.
  const states = [{ cut: new Set(), texts: [] }];
  const cutBy = async (texts, keyName, what, { wait = true } = {}) => {
    const ids = idsOver(texts);
    await selectWords(ids, cut);
    await waitFor(`${what}: the words selected`, async () => JSON.stringify(await selected()) === JSON.stringify(textsOf(ids))).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await selected())} for ${JSON.stringify(textsOf(ids))}`);
    });
    await key(keyName, keyName, keyName === 'Delete' ? 46 : 8);
    for (const id of ids) cut.add(id);
    cutTexts.push(...texts);
    states.push({ cut: new Set(cut), texts: [...cutTexts] });
    if (wait) assertPlays(await savedWithCuts(what, cut), cutTexts, what);
  };

  // A double click on a word and Delete; a drag across the end of a sentence into the next and
  // Backspace; a whole sentence by a drag and Delete.
  await cutBy(['garden'], 'Delete', 'a double-clicked word cut');
  await cutBy(['every', 'night', 'beautiful'], 'Backspace', 'a cut across a sentence end');
  await cutBy(['telephone', 'number', 'seven'], 'Delete', 'a whole sentence cut');

  // Three edits one after another, each pressed before the one before it is saved.
  await cutBy(['love'], 'Delete', 'the first of three quick cuts', { wait: false });
  await cutBy(['morning'], 'Backspace', 'the second of three quick cuts', { wait: false });
  await cutBy(['people', 'dance'], 'Delete', 'three quick cuts');
  await sleep(1500);
  assertPlays(await savedWithCuts('three quick cuts, settled', cut), cutTexts, 'three quick cuts, settled');

  // Delete and Ctrl+Z in one breath leave the word as it was.
  const problem = idsOver(['problem']);
  await selectWords(problem, cut);
  await waitFor('"problem" selected', async () => JSON.stringify(await selected()) === JSON.stringify(textsOf(problem)));
  await key('Delete', 'Delete', 46);
  await undo();
  await sleep(1500);
  assertPlays(await savedWithCuts('Delete and Ctrl+Z at once', cut), cutTexts, 'Delete and Ctrl+Z at once');

  // The removed sentence comes back by its Restore offer, with all its sound.
  await pressRestoreOffer('telephone');
  for (const id of idsOver(['telephone', 'number', 'seven'])) cut.delete(id);
  cutTexts.splice(0, cutTexts.length, ...cutTexts.filter((t) => !['telephone', 'number', 'seven'].includes(t)));
  states.push({ cut: new Set(cut), texts: [...cutTexts] });
  assertPlays(await savedWithCuts('the sentence restored', cut), cutTexts, 'the sentence restored');

  // Two words of a removed run come back by a drag inside it and Delete (which restores a
  // selection of removed words).
  const removedWord = (text) =>
    page.evaluate(`(() => {
      const word = [...document.querySelectorAll('.docEditor .docRemoved [data-removed-word]')].find((w) => w.textContent.trim().toLowerCase() === ${JSON.stringify(text)});
      const box = word?.getBoundingClientRect();
      return box ? { left: box.left, right: box.right, y: box.top + box.height / 2 } : null;
    })()`);
  const nightIds = idsOver(['night']);
  const beautifulIds = idsOver(['beautiful']);
  const from = await waitFor('the removed "night"', () => removedWord(textsOf(nightIds)[0].toLowerCase()));
  const to = await waitFor('the removed "beautiful"', () => removedWord(textsOf(beautifulIds).at(-1).toLowerCase()));
  await dragAcross(page, { x: from.left + 2, y: from.y }, { x: to.right - 2, y: to.y }, 6);
  await waitFor('the removed words picked', () => page.evaluate(`document.querySelectorAll('.docEditor .docRemovedWord--selected').length > 0`));
  await key('Delete', 'Delete', 46);
  for (const id of [...nightIds, ...beautifulIds]) cut.delete(id);
  cutTexts.splice(0, cutTexts.length, ...cutTexts.filter((t) => !['night', 'beautiful'].includes(t)));
  states.push({ cut: new Set(cut), texts: [...cutTexts] });
  assertPlays(await savedWithCuts('two removed words restored', cut), cutTexts, 'two removed words restored');

  // A word corrected through its menu keeps its sound, and Delete then takes exactly that sound.
  const [childrenId] = idsOver(['children']);
  const box = await wordBox(childrenId, cut);
  const at = { x: (box.left + box.right) / 2, y: box.y };
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...at, button: 'none', buttons: 0 });
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, ...at, button: 'right', buttons: type === 'mousePressed' ? 2 : 0, clickCount: 1 });
  }
  await press('Correct…', '.docWordMenu [role="menuitem"], .docWordMenu button', 'Correct…');
  await waitFor('the correction field', () => page.evaluate(`document.activeElement?.classList.contains('docCorrection__field') === true`));
  await key('a', 'KeyA', 65, 2);
  await page.client.Input.insertText({ text: 'kids' });
  await press('Save correction', 'button[data-correction-save]');
  const corrected = await waitFor('the corrected word in the project file', () => readProject().projectTranscript.words.find((w) => w.text === 'kids'));
  const truth = trueWord('children');
  assert.ok(Math.min(corrected.sourceEnd, truth.end) - Math.max(corrected.sourceStart, truth.start) > 0, `"kids" lies at ${corrected.sourceStart}–${corrected.sourceEnd}, "children" was spoken at ${truth.start}–${truth.end}`);
  words = [...readProject().projectTranscript.words].sort((a, b) => a.sourceStart - b.sourceStart);
  states.push({ cut: new Set(cut), texts: [...cutTexts] });
  await cutBy(['children'], 'Delete', 'the corrected word cut');

  // Undo five steps back, one after another without waiting, then redo them.
  const final = states.at(-1);
  for (let k = 0; k < 5; k += 1) await undo();
  const back = states.at(-6);
  assertPlays(await savedWithCuts('five steps undone', back.cut), back.texts, 'five steps undone');
  for (let k = 0; k < 5; k += 1) await redo();
  const redone = await savedWithCuts('five steps redone', final.cut);
  const finalRemoved = assertPlays(redone, final.texts, 'five steps redone');

  // The preview, played from the start, never plays a moment the clips leave out.
  const preview = previewDriver(desktop, page);
  await preview.seekTo(0);
  await press('Play', '.lq-transport-play');
  const played = [];
  const edit = redone.clips.reduce((sum, c) => sum + (c.out - c.in), 0);
  await waitFor('the preview at the end of the edit', async () => {
    const now = await preview.state();
    if (now.playing && now.sourceTime !== null) played.push(now.sourceTime);
    return !now.playing && played.length > 10 && now.time >= edit - 0.2;
  }, (edit + 20) * 1000, 40);
  const skipped = played.filter((t) => finalRemoved.some(([a, b]) => t > a + 2 * FRAME && t < b - 2 * FRAME));
  assert.deepEqual(skipped, [], `the preview played removed moments; the clips leave out ${show(finalRemoved)}`);
  for (const [a, b] of redone.clips.map((c) => [c.in, c.out]).filter(([a, b]) => b - a > 0.5)) {
    assert.ok(played.some((t) => t > a && t < b), `the preview never played the kept ${a.toFixed(2)}–${b.toFixed(2)}`);
  }

  // The export lasts what the clips play and says the kept words in order, none of the cut ones.
  // At 360 lines, chosen in the dialog: the export is heard and timed, and its picture costs half of
  // what it costs at the 480 lines the footage's project is given.
  const exported = await exportFromEditor(page, { choose: () => setField(page, '.lq-export-resolution', '360') });
  await closeExportDialog(page);
  const probed = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', exported], { encoding: 'utf8' }));
  assert.ok(Math.abs(probed - edit) <= 2 * FRAME, `the export lasts ${probed} s, the edit ${edit.toFixed(3)} s`);
  const heard = pocketsphinxContinuous(exported).map((w) => w.text);
  assert.deepEqual(heard.filter((w) => final.texts.includes(w)), [], `the export says cut words: "${heard.join(' ')}"`);
  const expected = heardInSource.filter((w) => !final.texts.includes(w.text));
  assert.equal(wordErrors(expected, heard).hits, expected.length, `the export says "${heard.join(' ')}" for "${expected.map((w) => w.text).join(' ')}"`);

  // Undo to before the first cut gives back the whole footage, in one clip.
  await page.evaluate(`document.querySelector('.docEditor').focus(), true`);
  for (let k = 0; k < states.length - 1; k += 1) await undo();
  const whole = await savedWithCuts('every edit undone', new Set());
  assert.equal(whole.clips.length, 1, JSON.stringify(whole.clips));
  assert.ok(whole.clips[0].in === 0 && Math.abs(whole.clips[0].out - duration) < FRAME, `the clip plays ${whole.clips[0].in}–${whole.clips[0].out} of ${duration} s`);
  assert.equal(whole.projectTranscript.words.length, words.length);
  words = [...whole.projectTranscript.words].sort((a, b) => a.sourceStart - b.sourceStart);
  assert.ok(!words.some((w) => w.text === 'kids'), 'the correction is undone with the rest');
});

test('the same footage added again holds its own words, and a word cut from its first use stays restorable there', async () => {
  // From the whole footage, two words cut from the only clip.
  const ids = idsOver(['brother', 'plays']);
  await selectWords(ids, new Set());
  await waitFor('the words selected', async () => JSON.stringify(await selected()) === JSON.stringify(textsOf(ids)));
  await key('Delete', 'Delete', 46);
  const cutDoc = await savedWithCuts('the two words cut', new Set(ids));
  const cutLength = cutDoc.clips.reduce((sum, c) => sum + (c.out - c.in), 0);

  // The same video added again from its card, after the first use.
  await press('the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  await press('the card\'s "+"', '.lq-media-card .lq-media-quick-add');
  const twice = await waitFor('the second use in the project file', () => {
    const doc = readProject();
    return doc.clips.length === cutDoc.clips.length + 1 && doc;
  }, 15_000);
  assert.ok(Math.abs(twice.clips.at(-1).out - twice.clips.at(-1).in - duration) < FRAME, JSON.stringify(twice.clips));
  await showTranscriptView(page);

  // The panel reads the first use with the cut words as a removed run where they were, then the
  // second use whole.
  const first = words.findIndex((w) => w.id === ids[0]);
  const rest = words.slice(first).filter((w) => !ids.includes(w.id));
  const expected = [...words.slice(0, first), `[${textsOf(ids).join(' ')}]`, ...rest, ...words].map((w) => (typeof w === 'string' ? w : w.text));
  const tokens = () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docWord, .docEditor .docRemoved')].map((e) => (e.classList.contains('docRemoved') ? '[' + e.textContent.trim() + ']' : e.textContent.trim()))`);
  await waitFor('the removed run in the first use', async () => JSON.stringify(await tokens()) === JSON.stringify(expected)).catch(async (error) => {
    throw new Error(`${error.message}: the panel reads ${JSON.stringify(await tokens())}, expected ${JSON.stringify(expected)}`);
  });

  // Its Restore puts the words' sound back into the first use.
  await pressRestoreOffer(textsOf(ids)[0].toLowerCase());
  const restored = await savedWithCuts('the words restored', new Set());
  const length = restored.clips.reduce((sum, c) => sum + (c.out - c.in), 0);
  assert.ok(Math.abs(length - 2 * duration) < FRAME, `after the restore the clips play ${length.toFixed(3)} s of twice ${duration} s (with the cut ${cutLength.toFixed(3)} + ${duration} s): ${JSON.stringify(restored.clips.map((c) => [c.in, c.out]))}`);
  await waitFor('both uses whole in the panel', async () => JSON.stringify(await tokens()) === JSON.stringify([...words, ...words].map((w) => w.text)));
});
