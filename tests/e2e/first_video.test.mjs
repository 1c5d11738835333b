// A new user's first video, the whole road in the real application from an empty data folder: New
// project on the home screen, Add media through the file dialog and the card's "+" onto the
// timeline, Transcribe project with the built-in engine (its pack installed from the system's model
// folder through the setup prompt), one word cut by a double click and Delete and one sentence by a
// drag and Backspace in the transcript panel, the word gaps removed from the panel's bar, undo and
// redo by their keys, and the Export dialog. Each step is held against the truth of the footage:
// festival's HTS voice speaks each word on its own and the words are joined with silences of known
// length, so every word's true stretch is known by construction and so is what each edit must
// remove, edge by edge to a frame or two. ffprobe reads the export's length against the edit, and
// pocketsphinx_continuous listens to its sound: the cut words are gone, and every other word the
// footage is heard to say is still heard, where the edit puts it.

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
  startDesktop,
  transcriptWordBox,
  waitFor,
} from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';
import { pocketsphinxContinuous, removedStretches, sentenceFootage, wordErrors } from './speech_fixtures.mjs';

// Four sentences of words spoken one by one; the third is the one cut, and "garden" the word.
const SENTENCES = [
  ['my', 'brother', 'plays', 'every', 'night'],
  ['beautiful', 'garden', 'problem', 'today'],
  ['telephone', 'number', 'seven'],
  ['children', 'love', 'coffee', 'yesterday', 'morning'],
];
const CUT_WORD = 'garden';
const CUT_SENTENCE = 2;
// Silence between the words of a sentence (festival's own lead and tail come on top, so the pauses
// stay well under the word-gap threshold of 1 s) and between the sentences.
const INSIDE = 0.3;
const BETWEEN = [3.2, 4.4, 3.6];
const LEAD = 0.5;
const FPS = 25;
const FRAME = 1 / FPS;
// The default paddings of a cut and of the word-gap removal: sound kept after and before a kept word.
const PAD_OUT = 0.6;
const PAD_IN = 0.1;
const GAP_THRESHOLD = 1;
// How far from a word's true onset the recogniser's start of it may lie.
const HEARD_NEAR = 0.25;

let desktop;
let app;
let page;
let projectsDir;
let videoPath;
let speech;
// The true words that pocketsphinx_continuous hears in the footage itself, each where it is spoken:
// the yardstick for what the export must still say.
let heardInSource;
let duration;
let projectFile;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const key = (...args) => pressKey(page, ...args);
const readProject = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
const storylineLength = (doc) => doc.clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);
const trueWord = (text) => speech.words.find((word) => word.text === text);
/** The sentence of a true word: each word is a phrase of its own, in the order of SENTENCES. */
const sentenceOf = (word) => {
  let seen = 0;
  for (let s = 0; s < SENTENCES.length; s += 1) {
    seen += SENTENCES[s].length;
    if (word.phrase < seen) return s;
  }
  return -1;
};

// Cut points land on frame boundaries with the kept sound widened: a removed stretch starts on the
// frame at or after its padded start and ends on the frame at or before its padded end.
const frameUp = (t) => Math.ceil(t * FPS - 1e-6) / FPS;
const frameDown = (t) => Math.floor(t * FPS + 1e-6) / FPS;
/** The stretch of the source that an edit removes between two kept words, by the default paddings. */
const between = (before, after) => [frameUp(before.end + PAD_OUT), frameDown(after.start - PAD_IN)];

/** `stretches` ([from, to] in source seconds) sorted and joined where they touch or overlap. */
function union(stretches) {
  const out = [];
  for (const [from, to] of [...stretches].sort((a, b) => a[0] - b[0])) {
    const last = out.at(-1);
    if (last && from <= last[1] + 1e-6) last[1] = Math.max(last[1], to);
    else out.push([from, to]);
  }
  return out;
}

/** The frame of `file` at `seconds` as 64 x 36 grey levels. */
const smallFrame = (file, seconds) =>
  execFileSync('ffmpeg', ['-v', 'error', '-ss', seconds.toFixed(3), '-i', file, '-frames:v', '1', '-vf', 'scale=64:36,format=gray', '-f', 'rawvideo', '-']);
/** The mean difference of two grey frames of the same size. */
const frameDistance = (a, b) => a.reduce((sum, value, i) => sum + Math.abs(value - b[i]), 0) / a.length;

/** Asserts that the project's clips leave out exactly `expected`, each edge within two frames. */
function assertRemoved(doc, expected, what) {
  const removed = removedStretches(doc, duration);
  const show = (list) => list.map(([a, b]) => `${a.toFixed(3)}–${b.toFixed(3)}`).join(', ');
  const message = `${what}: the clips leave out ${show(removed)}, the truth asks for ${show(expected)}`;
  assert.equal(removed.length, expected.length, message);
  removed.forEach(([from, to], i) => {
    assert.ok(Math.abs(from - expected[i][0]) <= 2 * FRAME + 1e-6 && Math.abs(to - expected[i][1]) <= 2 * FRAME + 1e-6, message);
  });
}

const panel = () =>
  page.evaluate(`(() => ({
    kept: [...document.querySelectorAll('.docEditor .docWord:not(.cut)')].map((w) => w.textContent.trim().toLowerCase()),
    struck: [...document.querySelectorAll('.docEditor .docWord.cut, .docEditor .docRemovedWord')].map((w) => w.textContent.trim().toLowerCase()),
    selected: [...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent.trim()),
    cards: document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length,
    emptyTimeline: document.body.textContent.includes('Nothing on the timeline yet'),
  }))()`);

/** Waits until the saved project's storyline is no longer `length` s; the new document. */
const nextSave = (what, length) =>
  waitFor(what, () => {
    const doc = readProject();
    return Math.abs(storylineLength(doc) - length) > 0.02 && doc;
  }, 15_000);

/** The transcript's word index whose stretch overlaps the true `word` most, from the saved words. */
function wordIndexAt(words, word) {
  let best = -1;
  let bestOverlap = 0;
  words.forEach((w, i) => {
    const overlap = Math.min(w.sourceEnd, word.end) - Math.max(w.sourceStart, word.start);
    if (overlap > bestOverlap) {
      best = i;
      bestOverlap = overlap;
    }
  });
  assert.ok(best >= 0, `no transcript word over "${word.text}" (${word.start}–${word.end}): ${JSON.stringify(words.map((w) => [w.text, w.sourceStart, w.sourceEnd]))}`);
  return best;
}

/**
 * Where the panel shows project word `index` of `doc`: cut words leave the run of shown words for
 * their removed runs, so a word's place among the shown words counts only the kept words before it.
 */
function shownIndex(doc, index) {
  const cut = new Set((doc.cutIds ?? []).map((id) => id.split('@@')[0]));
  return doc.projectTranscript.words.slice(0, index).filter((w) => !cut.has(w.id)).length;
}

before(async () => {
  desktop = await startDesktop();
  const folders = projectFolders(desktop);
  projectsDir = folders.projectsDir;
  ({ speech, video: videoPath, duration, heard: heardInSource } = sentenceFootage(folders.mediaDir, SENTENCES, { lead: LEAD, inside: INSIDE, between: BETWEEN, near: HEARD_NEAR }, FPS));
  assert.ok(heardInSource.length >= speech.words.length - 2, `the footage itself is heard as "${heardInSource.recognised.map((h) => h.text).join(' ')}"`);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('from an empty data folder to an export with exactly the cut words gone', async () => {
  // 1. New project on the home screen, the footage added through the file dialog and onto the timeline.
  let placed;
  ({ projectFile, placed } = await newProjectWithMedia({ desktop, app, page }, projectsDir, videoPath));
  assert.ok(Math.abs(storylineLength(placed) - duration) < FRAME, `the clip plays ${storylineLength(placed)} s of ${duration} s`);

  // 2. Transcribe project with the built-in engine: its setup prompt installs the system's model.
  await showTranscriptView(page);
  await press('Transcribe project', '.transcriptCta button[data-tx-action="start"]', 'Transcribe project');
  // The run refuses, asks to set up the engine first, or goes.
  const step = () =>
    page.evaluate(`(() => {
      const refusal = document.body.textContent.match(/There is no audible audio to transcribe\\.[^.]*\\./);
      if (refusal) return { refusal: refusal[0] };
      if (document.querySelector('.lq-local-setup [data-setup-action="install"]')) return { setup: true };
      const words = document.querySelectorAll('.docEditor .docWord').length;
      return words > 0 ? { words } : null;
    })()`);
  let outcome = await waitFor('the setup prompt, the words or a refusal', step, 60_000);
  if (outcome.setup) {
    await press('Download and transcribe', '.lq-local-setup [data-setup-action="install"]');
    await waitFor('the setup prompt gone', () => page.evaluate(`document.querySelector('.lq-local-setup') === null`), 60_000);
    outcome = await waitFor('the words or a refusal', step, 180_000);
  }
  assert.equal(outcome.refusal, undefined, `Transcribe project refused a project with a spoken clip on its timeline: "${outcome.refusal}"`);
  const transcribed = await waitFor('the words in the project file', () => {
    const doc = readProject();
    return doc.projectTranscript?.words?.length > 0 && doc;
  }, 15_000);
  // The transcription keeps the timeline as the user made it, shown with its clip.
  assert.equal(transcribed.clips.length, 1, JSON.stringify(transcribed.clips));
  assert.ok(Math.abs(storylineLength(transcribed) - duration) < FRAME, `after the transcription the clips play ${storylineLength(transcribed)} s`);
  const afterRun = await waitFor('the clip on the timeline', async () => {
    const state = await panel();
    return state.cards === 1 && state;
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())}`);
  });
  assert.equal(afterRun.emptyTimeline, false);
  const words = transcribed.projectTranscript.words;
  const heardText = words.map((w) => w.text.toLowerCase());
  const script = SENTENCES.flat();
  const recognised = wordErrors(script, heardText);
  assert.ok(recognised.recall >= 0.8, `the built-in engine heard "${heardText.join(' ')}" for "${script.join(' ')}"`);

  // 3. One word cut: a double click on it and Delete.
  let length = storylineLength(transcribed);
  const garden = trueWord(CUT_WORD);
  const wordIndex = wordIndexAt(words, garden);
  const box = await waitFor('the word to cut', () => transcriptWordBox(page, shownIndex(transcribed, wordIndex)));
  const centre = { x: (box.left + box.right) / 2, y: box.y };
  await doubleClick(page, centre);
  await waitFor('the double-clicked word selected', async () => JSON.stringify((await panel()).selected) === JSON.stringify([words[wordIndex].text]));
  await key('Delete', 'Delete', 46);
  const wordCut = await nextSave('the word cut in the project file', length);
  const [prevWord, nextWord] = [speech.words[speech.words.indexOf(garden) - 1], speech.words[speech.words.indexOf(garden) + 1]];
  const expectWordCut = [between(prevWord, nextWord)];
  assertRemoved(wordCut, expectWordCut, `cutting "${CUT_WORD}"`);
  await waitFor('the word struck in the panel', async () => {
    const state = await panel();
    const text = words[wordIndex].text.toLowerCase();
    return state.struck.includes(text) && !state.kept.includes(text) && state.cards === wordCut.clips.length;
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())}`);
  });
  length = storylineLength(wordCut);

  // 4. One sentence cut: a drag across its words and Backspace.
  const sentence = speech.words.filter((w) => sentenceOf(w) === CUT_SENTENCE);
  const first = wordIndexAt(words, sentence[0]);
  const last = wordIndexAt(words, sentence.at(-1));
  const from = await waitFor('the sentence\'s first word', () => transcriptWordBox(page, shownIndex(wordCut, first)));
  const to = await waitFor('the sentence\'s last word', () => transcriptWordBox(page, shownIndex(wordCut, last)));
  await dragAcross(page, { x: from.left + 1, y: from.y }, { x: to.right - 1, y: to.y }, 10);
  const sentenceTexts = JSON.stringify(words.slice(first, last + 1).map((w) => w.text));
  await waitFor('the sentence selected', async () => JSON.stringify((await panel()).selected) === sentenceTexts).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify((await panel()).selected)} selected for ${sentenceTexts}`);
  });
  await key('Backspace', 'Backspace', 8);
  const sentenceCut = await nextSave('the sentence cut in the project file', length);
  const beforeSentence = speech.words[speech.words.indexOf(sentence[0]) - 1];
  const afterSentence = speech.words[speech.words.indexOf(sentence.at(-1)) + 1];
  const expectSentenceCut = union([...expectWordCut, between(beforeSentence, afterSentence)]);
  assertRemoved(sentenceCut, expectSentenceCut, 'cutting the third sentence');
  await waitFor('the sentence struck in the panel', async () => {
    const state = await panel();
    const texts = words.slice(first, last + 1).map((w) => w.text.toLowerCase());
    return texts.every((w) => state.struck.includes(w) && !state.kept.includes(w)) && state.cards === sentenceCut.clips.length;
  }).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())}`);
  });
  length = storylineLength(sentenceCut);

  // 5. The word gaps: of the pauses between kept words only the one between the first two
  // sentences is longer than 1 s and still on the timeline.
  const kept = speech.words.filter((w) => w !== garden && sentenceOf(w) !== CUT_SENTENCE);
  const gaps = kept.slice(1).map((w, i) => [kept[i], w]).filter(([a, b]) => b.start - a.end > GAP_THRESHOLD);
  const expectGaps = union([...expectSentenceCut, ...gaps.map(([a, b]) => between(a, b))]);
  await press('Remove word gaps', '.transcriptToolbar button', '⏱ Remove word gaps');
  const status = await waitFor('the counted gaps', () =>
    page.evaluate(`document.querySelector('#silence-panel .silenceBar__status')?.textContent ?? null`),
  );
  assert.equal(status, '1 word gap found');
  await press('Remove 1 word gap', '#silence-panel [data-word-gap-remove]');
  const gapsRemoved = await nextSave('the word gaps removed in the project file', length);
  assertRemoved(gapsRemoved, expectGaps, 'removing the word gaps');

  // 6. Undo takes the removal back, redo makes it again.
  await key('z', 'KeyZ', 90, 2);
  const undone = await nextSave('the undo in the project file', storylineLength(gapsRemoved));
  assertRemoved(undone, expectSentenceCut, 'undoing the word-gap removal');
  await key('z', 'KeyZ', 90, 2 | 8);
  const redone = await nextSave('the redo in the project file', storylineLength(undone));
  assertRemoved(redone, expectGaps, 'redoing the word-gap removal');
  await waitFor('the timeline cards of the edit', async () => (await panel()).cards === redone.clips.length).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await panel())} for ${redone.clips.length} clips`);
  });

  // 7. The Export dialog.
  const exportPath = await exportFromEditor(page);

  // The export plays the edit, to a frame or two; the edit itself was held against the truth edge
  // by edge above.
  const editLength = storylineLength(redone);
  const probed = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,duration,r_frame_rate', '-of', 'json', exportPath], { encoding: 'utf8' }),
  );
  const lengths = {
    file: Number(probed.format.duration),
    video: Number(probed.streams.find((s) => s.codec_type === 'video')?.duration),
    audio: Number(probed.streams.find((s) => s.codec_type === 'audio')?.duration),
  };
  const truthLength = duration - expectGaps.reduce((sum, [a, b]) => sum + (b - a), 0);
  for (const [stream, seconds] of Object.entries(lengths)) {
    assert.ok(
      Math.abs(seconds - editLength) <= 2 * FRAME,
      `the export's ${stream} lasts ${seconds} s, the edit ${editLength.toFixed(3)} s (the truth ${truthLength.toFixed(3)} s): ` +
        JSON.stringify({ lengths, streams: probed.streams, clips: redone.clips.map((c) => [c.in, c.out]) }),
    );
  }

  // Its sound heard again: no cut word, and every kept word the footage itself is heard to say,
  // in order and where the edit puts it.
  const heard = pocketsphinxContinuous(exportPath);
  const heardWords = heard.map((w) => w.text);
  const cutTexts = [CUT_WORD, ...SENTENCES[CUT_SENTENCE]];
  assert.deepEqual(heardWords.filter((w) => cutTexts.includes(w)), [], `the export still says cut words: "${heardWords.join(' ')}"`);
  const expected = heardInSource.filter((w) => kept.includes(w));
  assert.equal(wordErrors(expected, heardWords).hits, expected.length, `the export says "${heardWords.join(' ')}" for "${expected.map((w) => w.text).join(' ')}"`);
  // Where the edit plays a source time: the storyline clips one after another.
  const exportTime = (t) => {
    let at = 0;
    for (const clip of redone.clips) {
      if (t >= clip.in && t <= clip.out) return at + (t - clip.in);
      at += clip.out - clip.in;
    }
    return NaN;
  };
  for (const word of expected) {
    const at = exportTime(word.start);
    const match = heard.find((h) => h.text === word.text && Math.abs(h.start - at) < HEARD_NEAR);
    assert.ok(match, `"${word.text}" should start near ${at.toFixed(2)} s of the export: heard ${JSON.stringify(heard.filter((h) => h.text === word.text))}`);
  }

  // The picture follows the same edit: in the middle of each kept stretch the export shows the
  // footage's frame of that moment, nearer to it than to the footage half a second either side.
  let start = 0;
  for (const clip of redone.clips) {
    const middle = (clip.out - clip.in) / 2;
    const shown = smallFrame(exportPath, start + middle);
    const [same, earlier, later] = [0, -0.5, 0.5].map((shift) => frameDistance(shown, smallFrame(videoPath, Math.max(0, clip.in + middle + shift))));
    assert.ok(same < Math.min(earlier, later), `at ${(start + middle).toFixed(2)} s the export shows another moment than ${(clip.in + middle).toFixed(2)} s of the footage: ${JSON.stringify({ same, earlier, later })}`);
    start += clip.out - clip.in;
  }
});
