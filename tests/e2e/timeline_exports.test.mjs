// Timeline edits held against what the export plays. The footage is a test picture over six short
// beeps, one a second from 0.5 s, each of its own pitch, and the project's transcript holds one word
// on each beep, so where every moment of the footage must land after an edit is known by
// construction. Three clips cut the footage in thirds; each edit is made by the pointer at the
// elements' real places (a card's end trimmed by its handle, a clip's speed strip dragged, a detached
// sound dragged along its row, a clip dragged to the end of the storyline), then exported through
// the Export dialog: the beeps of the export, found by their pitch, stand where the edit puts their
// moments, and a click on each word of the transcript takes the playhead there too. An export hands
// back the settings it used; settings that are already the project's must add no undo step, so
// Ctrl+Z after an export takes back the edit just made, and Ctrl+Y after an export brings it back.
// Last every edit is undone and the export plays the footage as it was.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openProjectCard, press, projectFolders, startDesktop, transcriptWordBox, waitFor, writeProjectFile } from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';
import { timelineDriver } from './timeline_fixtures.mjs';

const BEEPS = 6;
const beepAt = (k) => 0.5 + k;
const pitchOf = (k) => 600 + 200 * k;
const WORDS = ['one', 'two', 'three', 'four', 'five', 'six'];
// The export is cut to its frames (30 per second): a clip's length may round by half a frame.
const NEAR = 0.03;
// A slowed sound is stretched in pieces of a few hundredths of a second, which blurs its onsets.
const NEAR_SLOWED = 0.08;

let desktop;
let app;
let page;
let projectFile;
let driver;

/** Onset and pitch (to 200 Hz) of every beep in the sound of `file`. */
function beepsOf(file) {
  const rate = 8000;
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', String(rate), '-f', 's16le', '-'], { maxBuffer: 1 << 28 });
  const samples = new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2);
  const found = [];
  let last = -1;
  for (let i = 0; i < samples.length; i += 1) {
    if (Math.abs(samples[i]) < 4000) continue;
    if (i / rate - last > 0.3) {
      // Zero crossings over the first 50 ms give the pitch.
      let crossings = 0;
      for (let j = i; j < i + rate / 20 && j + 1 < samples.length; j += 1) if (samples[j] < 0 !== samples[j + 1] < 0) crossings += 1;
      found.push({ at: i / rate, pitch: Math.round((crossings / 2) * 20 / 200) * 200 });
    }
    last = i / rate;
  }
  return found;
}

const readDoc = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;

/**
 * Where each beep of the footage plays in the storyline `clips` (in order, without gaps), with a
 * clip's speed and its sound's offset: beep k → timeline seconds, only for beeps a clip plays.
 */
function beepTimes(clips) {
  const times = new Map();
  let start = 0;
  for (const clip of clips) {
    const rate = (clip.speed ?? 100) / 100;
    for (let k = 0; k < BEEPS; k += 1) {
      if (beepAt(k) >= clip.in - 1e-6 && beepAt(k) < clip.out - 0.05) times.set(k, start + (clip.audioOffsetSec ?? 0) + (beepAt(k) - clip.in) / rate);
    }
    start += (clip.out - clip.in) / rate;
  }
  return times;
}

async function exportNow() {
  const file = await exportFromEditor(page, { timeoutMs: 120_000 });
  await driver.key('Escape', 'Escape', 27);
  await waitFor('the export dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
  return file;
}

/** Exports, and holds the export's beeps and the transcript's words against where `clips` play them. */
async function assertPlays(clips, what, near = NEAR) {
  const want = beepTimes(clips);
  const file = await exportNow();
  const heard = beepsOf(file);
  const show = `${what}: the export beeps ${JSON.stringify(heard.map((b) => `${b.at.toFixed(3)}@${b.pitch}`))}, the edit puts ${JSON.stringify([...want].map(([k, t]) => `${t.toFixed(3)}@${pitchOf(k)}`))}`;
  assert.equal(heard.length, want.size, show);
  for (const [k, t] of want) {
    assert.ok(heard.some((b) => b.pitch === pitchOf(k) && Math.abs(b.at - t) <= near), show);
  }
  const length = clips.reduce((sum, clip) => sum + (clip.out - clip.in) / ((clip.speed ?? 100) / 100), 0);
  const probed = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }));
  assert.ok(Math.abs(probed - length) <= 0.05, `${what}: the export lasts ${probed} s, the edit ${length.toFixed(3)} s`);

  // A click on a word of the transcript takes the playhead to where its beep plays.
  const clicked = new Map();
  for (let index = 0; ; index += 1) {
    const box = await transcriptWordBox(page, index);
    if (!box) break;
    const text = await page.evaluate(`[...document.querySelectorAll('.docEditor .docPara')].map((p) => p.querySelector('[data-word="' + (${index} - Number(p.getAttribute('data-first'))) + '"]')).find(Boolean).textContent.trim()`);
    const x = (box.left + box.right) / 2;
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await driver.mouse(type, x, box.y, type === 'mousePressed' ? 1 : 0);
    const k = WORDS.indexOf(text);
    await waitFor(`the playhead on "${text}"`, async () => Math.abs((await driver.caret()) - (want.get(k) ?? -1)) < 0.02, 5_000).catch(async (error) => {
      throw new Error(`${what}: ${error.message}: it stands at ${await driver.caret()}, the beep plays at ${want.get(k)}`);
    });
    clicked.set(k, true);
  }
  assert.deepEqual([...clicked.keys()].sort(), [...want.keys()].sort(), `${what}: the transcript offers the words the edit plays`);
}

const brief = (clips) => JSON.stringify(clips.map((c) => [c.id, c.in, c.out, c.speed ?? 100, +(c.audioOffsetSec ?? 0).toFixed(3)]));
/** Waits until the saved storyline passes `check`; answers its clips. */
const saved = (what, check) => {
  let seen;
  return waitFor(what, () => {
    seen = readDoc().clips;
    return check(seen) && seen;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${brief(seen)})`);
  });
};

/** Ctrl+Z after the export takes the edit back to `before`; Ctrl+Y brings `edited` back. */
async function undoAndRedo(before, edited, what) {
  await driver.key('z', 'KeyZ', 90, 2);
  await saved(`${what} undone after the export`, (clips) => brief(clips) === brief(before));
  await driver.key('y', 'KeyY', 89, 2);
  await saved(`${what} redone`, (clips) => brief(clips) === brief(edited));
}

const cardWidth = (selector) => page.evaluate(`document.querySelector('${selector}').getBoundingClientRect().width`);

/**
 * Where each beep plays in the saved storyline `clips` after `headGap`, with every clip's empty
 * space after it, and how long the storyline lasts (the space after the last clip too).
 */
function storylinePlays(clips, headGap) {
  const beeps = new Map();
  let start = headGap;
  for (const clip of clips) {
    for (let k = 0; k < BEEPS; k += 1) if (beepAt(k) >= clip.in && beepAt(k) < clip.out - 0.05) beeps.set(k, start + beepAt(k) - clip.in);
    start += clip.out - clip.in + (clip.gapAfterSec ?? 0);
  }
  return { beeps, length: start };
}

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const video = path.join(mediaDir, 'beeps.mp4');
  const beeps = Array.from({ length: BEEPS }, (_, k) => `between(t,${beepAt(k)},${beepAt(k) + 0.08})*sin(2*PI*${pitchOf(k)}*t)`).join('+');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=d=6:r=25:s=320x180', '-f', 'lavfi', '-i', `aevalsrc='0.6*(${beeps})':s=48000:d=6`,
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  assert.deepEqual(beepsOf(video).map((b) => [+b.at.toFixed(2), b.pitch]), Array.from({ length: BEEPS }, (_, k) => [beepAt(k), pitchOf(k)]), 'the footage beeps where it is made to');
  const info = { duration: 6, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  projectFile = writeProjectFile(projectsDir, {
    id: 'beeps',
    name: 'Beeps talk',
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info }],
      clips: [0, 1, 2].map((i) => ({ id: `c${i + 1}`, sourceId: 's1', in: 2 * i, out: 2 * i + 2 })),
      projectTranscript: {
        words: WORDS.map((text, k) => ({ id: `w${k}`, text, sourceId: 's1', sourceStart: beepAt(k), sourceEnd: beepAt(k) + 0.2, originClipId: `c${1 + Math.floor(k / 2)}` })),
      },
      cutIds: [],
      // At the footage's own size: the checks hear the exports and time them, and each of the seven
      // exports costs a fifth of what it costs at the 854 x 480 a project of no size is given.
      output: { width: 320, height: 180 },
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  driver = timelineDriver(page);
  await openProjectCard(page, 'Beeps talk');
  await driver.setMagnet(true);
});

after(async () => {
  await desktop?.stop();
});

test('each edit of the timeline is played by the export where the timeline puts it, and Ctrl+Z and Ctrl+Y after an export take it back and bring it again', async () => {
  const { pressFit, pointOn, cardSelector, dragBy, openMenuOf, choose } = driver;
  await pressFit();
  const start = await saved('the three clips saved', (clips) => clips.length === 3);
  // The first export stores its settings (its folder and name) in the project.
  await assertPlays(start, 'the footage cut in thirds');

  // The first card's end handle dragged left by 0.7 s of lane: the clip ends at 1.3 s, give or take
  // its frame, and the beep at 1.5 s is gone.
  const perSec = (await cardWidth(cardSelector('c1'))) / 2;
  const edge = await pointOn(`${cardSelector('c1')} .timelineTrimHandle[data-side="out"]`, 0);
  await dragBy(edge, { x: edge.x - 0.7 * perSec, y: edge.y });
  const trimmed = await saved('the first clip ending at 1.3 s', (clips) => Math.abs(clips[0].out - 1.3) <= 0.041 && clips[0].in === 0);
  await assertPlays(trimmed, 'the first clip trimmed');
  await undoAndRedo(start, trimmed, 'the trim');

  // The second clip's speed strip dragged to twice its width: about half speed.
  await pressFit();
  await openMenuOf('c2');
  await choose('Change speed');
  const bar = await waitFor('the speed strip of the second clip', () =>
    page.evaluate(`(() => {
      const strip = [...document.querySelectorAll('.timelineSpeedBar')].find((b) => b.closest('[data-clip-id]')?.dataset.clipId === 'c2');
      const r = strip?.getBoundingClientRect();
      return r && r.width > 0 ? { x: r.right - 3, y: r.top + r.height / 2, width: r.width } : null;
    })()`),
  );
  await dragBy(bar, { x: bar.x + bar.width, y: bar.y });
  const slowed = await saved('the second clip at about half speed', (clips) => Math.abs((clips[1].speed ?? 100) - 50) <= 3);
  await assertPlays(slowed, 'the second clip slowed', NEAR_SLOWED);
  await undoAndRedo(trimmed, slowed, 'the speed change');

  // The second clip's sound detached from its menu and dragged 0.3 s of lane later along its row.
  await pressFit();
  await openMenuOf('c2');
  await choose('Detach audio');
  const detached = await saved('the second clip detached', (clips) => clips[1].linked === false);
  const sound = '.timelineClipCard[data-lane="audio"][data-clip-id="c2"]';
  const soundPerSec = (await cardWidth(sound)) / ((slowed[1].out - slowed[1].in) / (slowed[1].speed / 100));
  const grab = await pointOn(sound, 20);
  await dragBy(grab, { x: grab.x + 0.3 * soundPerSec, y: grab.y });
  const shifted = await saved('the second clip\'s sound 0.3 s later', (clips) => Math.abs((clips[1].audioOffsetSec ?? 0) - 0.3) <= 0.03);
  await assertPlays(shifted, 'the second clip\'s sound moved', NEAR_SLOWED);
  await undoAndRedo(detached, shifted, 'the sound move');

  // The first clip dragged past the end of the last one: it plays last.
  await pressFit();
  const lane = (await driver.layout()).cards;
  const first = lane.find((c) => c.id === 'c1');
  const last = lane.find((c) => c.id === 'c3');
  const hold = await pointOn(cardSelector('c1'), 20);
  await dragBy(hold, { x: hold.x + last.right - first.left - 4, y: hold.y });
  const moved = await saved('the first clip last', (clips) => clips.map((c) => c.id).join(' ') === 'c2 c3 c1');
  await assertPlays(moved, 'the first clip moved to the end', NEAR_SLOWED);
  await undoAndRedo(shifted, moved, 'the move');

  // Every edit undone: the move, the sound move, the detach, the speed change, the speed strip that
  // Change speed showed, and the trim.
  for (let i = 0; i < 6; i += 1) await driver.key('z', 'KeyZ', 90, 2);
  const back = await saved('the footage in thirds again', (clips) => brief(clips) === brief(start));
  await assertPlays(back, 'every edit undone');
});

// The footage has 25 frames a second and the project 30. Where the playhead stands between two of
// the footage's frames (let go there on the ruler or by its caret, sent to a word's start), or a
// nudge of the project's frames trims a clip, the clips' edges must still stand on the footage's
// frames: the export plays each clip from the frame that starts it, and an edge between frames
// played a part of a frame less there, so the export came out shorter than the timeline and
// everything after such an edge played early.
test('splits at the ruler, at the dragged playhead and at a word of the transcript, and nudges of clips, over 25 fps footage export as long as the timeline, every beep where it stands', async () => {
  const { pressFit, pointOn, cardSelector, dragBy, key, clickCard, state } = driver;
  await pressFit();
  await saved('the footage in thirds', (clips) => brief(clips) === brief([0, 1, 2].map((i) => ({ id: `c${i + 1}`, in: 2 * i, out: 2 * i + 2 }))));
  // Timeline seconds to the x of the fitted lane, read from its cards (the storyline starts at 0).
  const xAt = async (t) => {
    await pressFit();
    const cards = (await driver.layout()).cards;
    const left = Math.min(...cards.map((c) => c.left));
    const right = Math.max(...cards.map((c) => c.right));
    return left + (t * (right - left)) / storylinePlays(readDoc().clips, 0).length;
  };
  const split = async () => {
    const count = readDoc().clips.length;
    await key('s', 'KeyS', 83);
    return saved('the split', (clips) => clips.length === count + 1);
  };
  /** Deletes the clip that starts at source time `from`, closing its space. */
  const removePiece = async (from) => {
    const piece = readDoc().clips.find((c) => Math.abs(c.in - from) < 1e-9);
    await clickCard(piece.id);
    await waitFor('the piece selected', () => page.evaluate(`document.querySelector('${cardSelector(piece.id)}')?.getAttribute('aria-pressed') === 'true'`));
    await key('Delete', 'Delete', 46, 8);
    return saved('the piece deleted', (clips) => !clips.some((c) => c.id === piece.id));
  };

  // A click on the ruler at 2.3 s, between the footage's frames at 2.28 and 2.32, and S: the split
  // lands on the frame shown there; the piece before it goes.
  const ruler = (await state()).ruler;
  const onRuler = await xAt(2.3);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await driver.mouse(type, onRuler, ruler.top + ruler.height / 2, type === 'mousePressed' ? 1 : 0);
  await waitFor('the playhead near 2.3 s', async () => Math.abs((await driver.caret()) - 2.3) < 0.05);
  const atRuler = (await split()).find((c) => c.id !== 'c2' && c.sourceId === 's1' && c.in > 2 && c.in < 3).in;
  assert.ok(Math.abs(atRuler - 2.28) < 1e-9, `the split at the ruler lands at ${atRuler} s`);
  await removePiece(2);

  // The playhead caret dragged to 5.1 s of the footage (0.28 s earlier on the lane after the cut),
  // between its frames at 5.08 and 5.12, and S: the piece after the split goes.
  const to = await xAt(5.1 - (atRuler - 2));
  const caret = await pointOn('.timelinePlayheadCaret');
  await dragBy(caret, { x: to, y: caret.y });
  await waitFor('the playhead dragged', async () => Math.abs((await driver.caret()) - (5.1 - (atRuler - 2))) < 0.05);
  const atCaret = (await split()).find((c) => c.in > 5 && c.in < 5.2).in;
  assert.ok(Math.abs(atCaret - 5.08) < 1e-9, `the split at the dragged playhead lands at ${atCaret} s`);
  await removePiece(atCaret);

  // The last clip nudged three of the project's frames left with the comma key: it trims the end of
  // the clip before it.
  await clickCard('c3');
  const before = readDoc().clips.find((c) => c.id !== 'c1' && c.id !== 'c3').out;
  for (let i = 0; i < 3; i += 1) {
    const out = readDoc().clips.find((c) => c.id !== 'c1' && c.id !== 'c3').out;
    await key(',', 'Comma', 188);
    await saved('the nudge', (clips) => clips.find((c) => c.id !== 'c1' && c.id !== 'c3').out < out);
  }
  // A click on the word "two" of the transcript takes the playhead to its start, 1.5 s, between the
  // footage's frames at 1.48 and 1.52, and S: the piece after the split goes.
  const two = await waitFor('the word "two" in the transcript', () => transcriptWordBox(page, 1));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await driver.mouse(type, (two.left + two.right) / 2, two.y, type === 'mousePressed' ? 1 : 0);
  await waitFor('the playhead on "two"', async () => Math.abs((await driver.caret()) - 1.5) < 0.03);
  const atWord = (await split()).find((c) => c.in > 1.4 && c.in < 1.6).in;
  assert.ok(Math.abs(atWord - 1.48) < 1e-9, `the split at the word lands at ${atWord} s`);
  await removePiece(atWord);

  const doc = readDoc();
  assert.ok(before - doc.clips[1].out >= 0.1 - 1e-9, `the nudges trimmed the clip before by three of the project's frames (${before} to ${doc.clips[1].out})`);

  const { beeps, length } = storylinePlays(doc.clips, doc.headGapSec ?? 0);
  const file = await exportNow();
  const heard = beepsOf(file);
  const show = `the export beeps ${JSON.stringify(heard.map((b) => `${b.at.toFixed(4)}@${b.pitch}`))}, the timeline puts them at ${JSON.stringify([...beeps].map(([k, t]) => `${t.toFixed(4)}@${pitchOf(k)}`))}`;
  assert.equal(heard.length, beeps.size, show);
  for (const [k, t] of beeps) assert.ok(heard.some((b) => b.pitch === pitchOf(k) && Math.abs(b.at - t) <= 0.002), show);
  const probed = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }));
  assert.ok(Math.abs(probed - length) <= 0.005, `the export lasts ${probed} s, the timeline ${length.toFixed(4)} s`);
  const edges = doc.clips.flatMap((c) => [c.in, c.out]);
  for (const t of edges) assert.ok(Math.abs(t * 25 - Math.round(t * 25)) < 1e-6, `an edge at ${t} s lies between the footage's frames (${JSON.stringify(edges)})`);
});
