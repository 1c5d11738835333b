// Subtitles of an edited project, held against the truth of its footage: festival's HTS voice speaks
// each word on its own, so every word's stretch of the file is known by construction, and the
// project's transcript holds those very times. A word is cut in the transcript panel; then the MP4
// exported through the Export dialog with its "Subtitle track" switch on (the captions are not drawn
// on the picture) carries a subtitle stream, and the WebVTT file the tool server writes for an
// assistant holds the same cues. ffmpeg reads the stream back, and each cue starts where the edit
// puts its first word and lasts at least to where it puts its last one. Subtitle files as other
// programs write them come first: one chosen for a clip through the file dialog shows on the preview
// as its author wrote it, and an older project's subtitle file for the whole edit, timed past the
// edit's end, is saved from the Captions panel as only the cues inside the edit.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { connectAssistant, launchAssistant, text } from './assistant_fixtures.mjs';
import {
  answerFileDialog, doubleClick, openProjectCard, press as pressIn, pressKey, projectFolders, seekTo, showTranscriptView, startDesktop,
  transcriptWordBox, waitFor, writeProjectFile,
} from './desktop.mjs';
import { closeExportDialog, exportFromEditor, makeDarkClip, writeProject } from './export_fixtures.mjs';
import { renderPhrases } from './speech_fixtures.mjs';

// Two sentences, each word spoken on its own; "garden" is the word cut.
const SENTENCES = [
  ['my', 'brother', 'plays', 'every', 'night'],
  ['beautiful', 'garden', 'problem', 'today'],
];
const CUT_WORD = 'garden';
const FPS = 25;
// How far a cue's times may lie from the truth: the subtitle stream keeps milliseconds.
const NEAR = 0.02;

let desktop;
let app;
let page;
let client;
let projectsDir;
let mediaDir;
let speech;

const press = (what, selector, label) => pressIn(page, what, selector, label);
const readProject = () => JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
const bare = (word) => word.toLowerCase().replace(/[^a-z]/g, '');

/** Cues of an SRT or WebVTT text: {start, end, words}. */
function readCues(subtitles) {
  const seconds = (time) => {
    const [h, m, s] = time.replace(',', '.').split(':').map(Number);
    return h * 3600 + m * 60 + s;
  };
  return subtitles
    .replace(/\r/g, '')
    .split(/\n\n+/)
    .map((block) => block.split('\n'))
    .map((lines) => ({ lines, timing: lines.findIndex((line) => line.includes('-->')) }))
    .filter(({ timing }) => timing >= 0)
    .map(({ lines, timing }) => {
      const [start, end] = lines[timing].split('-->').map((part) => seconds(part.trim().split(/\s+/)[0]));
      return { start, end, words: lines.slice(timing + 1).join(' ').split(/\s+/).map(bare).filter(Boolean) };
    });
}

/** Where the storyline `clips` play the source time `t`, or null when no clip plays it. */
function timelineTime(clips, t) {
  let at = 0;
  for (const clip of clips) {
    if (t >= clip.in - 1e-6 && t < clip.out) return at + (t - clip.in);
    at += clip.out - clip.in;
  }
  return null;
}

/**
 * Asserts that `cues` hold the words `kept` in order, each cue starting where `clips` put its
 * first word's true start and lasting at least to its last word's true end, none running into the
 * next cue.
 */
function assertCuesOnTruth(cues, kept, clips, what) {
  const show = () => cues.map((c) => `${c.start.toFixed(3)}–${c.end.toFixed(3)} ${c.words.join(' ')}`).join(' | ');
  assert.deepEqual(cues.flatMap((c) => c.words), kept.map((w) => w.text), `${what}: ${show()}`);
  let next = 0;
  cues.forEach((cue, i) => {
    const first = kept[next];
    const last = kept[next + cue.words.length - 1];
    next += cue.words.length;
    const start = timelineTime(clips, first.start);
    const end = timelineTime(clips, last.end - 0.001);
    assert.ok(Math.abs(cue.start - start) <= NEAR, `${what}: cue ${i + 1} starts at ${cue.start}, "${first.text}" is heard from ${start.toFixed(3)}: ${show()}`);
    assert.ok(cue.end >= end - NEAR, `${what}: cue ${i + 1} ends at ${cue.end}, "${last.text}" is heard until ${end.toFixed(3)}: ${show()}`);
    if (i + 1 < cues.length) assert.ok(cue.end <= cues[i + 1].start + 0.001, `${what}: cue ${i + 1} runs into the next: ${show()}`);
  });
}

before(async () => {
  desktop = await startDesktop();
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  const wav = path.join(mediaDir, 'talk.wav');
  const inside = SENTENCES.flatMap((sentence, s) => [...sentence.slice(1).map(() => 0.3), ...(s < SENTENCES.length - 1 ? [1.5] : [])]);
  speech = renderPhrases(SENTENCES.flat(), [0.5, ...inside, 0.5], wav);
  const duration = Math.ceil(speech.duration * FPS) / FPS;
  const video = path.join(mediaDir, 'talk.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=320x180:r=${FPS}:d=${duration}`, '-i', wav,
    '-af', `apad=whole_dur=${duration}`, '-t', String(duration), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-ar', '48000', video,
  ]);
  // The transcript holds the words where they are spoken; each sentence ends with a full stop.
  const ends = new Set(SENTENCES.map((sentence) => sentence.length - 1).map((last, s) => SENTENCES.slice(0, s).flat().length + last));
  const words = speech.words.map((word, i) => ({
    id: `w${i}`,
    text: `${word.text}${ends.has(i) ? '.' : ''}`,
    sourceId: 's1',
    sourceStart: word.start,
    sourceEnd: word.end,
    originClipId: 'c1',
  }));
  writeFileSync(path.join(projectsDir, 'talk.json'), JSON.stringify({
    id: 'talk', name: 'Talk', createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info: { duration, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: FPS } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: duration, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words, languages: ['en-US'] },
      cutIds: [],
      output: { width: 1920, height: 1080, fps: FPS },
    },
  }));
  // Six seconds of dark footage with sound, chosen captions from a file; and the same footage in an
  // older project whose subtitle file for the whole edit runs past the footage's end.
  const dark = { path: path.join(mediaDir, 'dark.mp4'), seconds: 6 };
  makeDarkClip(dark.path);
  writeProject(projectsDir, 'lyrics', 'Lyrics', dark, { width: 640, height: 360, fps: 30, quality: 'small' });
  writeFileSync(path.join(mediaDir, 'lyrics.srt'), LYRICS_SRT);
  writeProjectFile(projectsDir, {
    id: 'older',
    name: 'Older',
    transcript: {
      kind: 'video',
      sources: [{ id: 'talk', sourcePath: dark.path, proxyPath: dark.path, info: { duration: 6, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30 } }],
      clips: [{ id: 'c1', sourceId: 'talk', in: 0, out: 6, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: 640, height: 360, fps: 30 },
      captions: { enabled: true, imported: { name: 'whole edit.srt', cues: WHOLE_EDIT_CUES } },
    },
  });
  let installed;
  ({ app, page, installed } = await launchAssistant(desktop));
  client = await connectAssistant(desktop, installed);
});

after(async () => {
  await client?.close();
  await desktop?.stop();
});

// A lyric's "99" after a blank line is more of its cue's text, not the next cue's number; named
// letters are decoded, an unknown name stays as written, and an escaped tag is text to show.
const LYRICS_SRT = [
  '1', '00:00:00,500 --> 00:00:02,500', 'BOTTLES ON THE WALL', '', '99', '',
  '2', '00:00:03,000 --> 00:00:05,000', 'CAF&Eacute; &ldquo;NOIR&rdquo; &ndash; &bogus; &lt;i&gt;', '',
].join('\r\n');
const SECOND = 'CAF\u00c9 \u201cNOIR\u201d \u2013 &bogus; <i>';
const WHOLE_EDIT_CUES = [
  { start: 0.5, end: 2, text: 'FIRST' },
  { start: 4, end: 7.5, text: 'RUNS PAST THE END' },
  { start: 8, end: 9, text: 'AFTER THE END' },
];

/** Opens the project `name`, closing the one open in the editor with the File menu's Close project. */
async function openProject(name) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    const close = '[data-menu-id="file"] [data-item-id="close-project"]';
    await press('the File menu', '[data-menu-trigger="file"]');
    await waitFor('Close project in the File menu', () => page.evaluate(`!!document.querySelector('${close}')`));
    await press('Close project', close);
  }
  await openProjectCard(page, name);
}

async function showCaptionsView() {
  const shown = `document.querySelector('button[title="Captions panel"]')?.getAttribute('aria-pressed') === 'true'`;
  await waitFor('the editor', () => page.evaluate(`!!document.querySelector('button[title="Captions panel"]')`));
  if (!(await page.evaluate(shown))) await press('the Captions view', '.lq-activity-left .lq-activity-button', 'Captions');
  await waitFor('the Captions view', () => page.evaluate(shown));
}

test('a subtitle file with a number line in a lyric, named letters and an escaped tag, chosen for a clip, shows on the preview as it was written', async () => {
  await openProject('Lyrics');
  await showCaptionsView();
  await press('the file in the captions panel', '.captionsPanel__file');
  await press('Subtitles', '[data-clip-captions-choice] button', 'Subtitles');
  await press('Import subtitle file', '[data-clip-captions-import]');
  await answerFileDialog(desktop, app, path.join(mediaDir, 'lyrics.srt'));
  const projectFile = path.join(projectsDir, 'lyrics.json');
  const stored = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript.captions?.videos?.talk;
  const alert = () => page.evaluate(`document.querySelector('[data-clip-captions-choice]')?.parentElement?.querySelector('[role="alert"]')?.textContent ?? ''`);
  const entry = await waitFor('the file saved as the clip\'s captions', async () => {
    const refused = await alert();
    return stored() ?? (refused ? { refused } : undefined);
  }, 15_000);
  assert.deepEqual(entry, {
    kind: 'file',
    name: 'lyrics.srt',
    cues: [
      { start: 0.5, end: 2.5, text: 'BOTTLES ON THE WALL\n99' },
      { start: 3, end: 5, text: SECOND },
    ],
    plain: true,
  });
  const shownAt = async (at) => {
    await seekTo(page, at, 0.03);
    return page.evaluate(`[...document.querySelectorAll('.lq-preview-stage .videoCaptionText .videoCaptionRow')].map((row) => row.textContent.trim()).join('|')`);
  };
  await waitFor('the lyric on the preview', async () => (await shownAt(1)) === 'BOTTLES ON THE WALL|99');
  await waitFor('the named letters and the escaped tag on the preview', async () => (await shownAt(4)) === SECOND);
});

test("an older project's subtitle file for the whole edit is saved from the Captions panel as the cues inside the edit, the last cut at its end", async () => {
  await openProject('Older');
  await showCaptionsView();
  await waitFor('the whole-edit file in the Captions panel', () => page.evaluate(`document.querySelector('[data-captions-imported] h3')?.textContent === 'whole edit.srt'`));
  const saved = {};
  for (const format of ['srt', 'vtt']) {
    const target = path.join(desktop.root, `older.${format}`);
    await press(`Save ${format.toUpperCase()}`, '[data-captions-imported] button', `Save ${format.toUpperCase()}`);
    await answerFileDialog(desktop, app, target);
    saved[format] = await waitFor(`the saved ${format}`, () => existsSync(target) && readFileSync(target, 'utf8'), 20_000);
  }
  assert.equal(saved.srt, '1\n00:00:00,500 --> 00:00:02,000\nFIRST\n\n2\n00:00:04,000 --> 00:00:06,000\nRUNS PAST THE END\n');
  assert.equal(saved.vtt, 'WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nFIRST\n\n00:00:04.000 --> 00:00:06.000\nRUNS PAST THE END\n');
});

test('a word cut in the transcript is gone from the export\'s subtitle track, whose cues lie on the true words of the edit', async () => {
  await openProject('Talk');
  await showTranscriptView(page);
  // A double click on the word and Delete.
  const index = speech.words.findIndex((word) => word.text === CUT_WORD);
  const box = await waitFor('the word to cut', () => transcriptWordBox(page, index));
  const at = { x: (box.left + box.right) / 2, y: box.y };
  await doubleClick(page, at);
  await waitFor('the word selected', () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent.trim()).join(' ') === ${JSON.stringify(CUT_WORD)}`));
  await pressKey(page, 'Delete', 'Delete', 46);
  const { clips } = await waitFor('the cut in the project file', () => {
    const doc = readProject();
    return doc.clips.length === 2 && doc;
  }, 15_000);
  const kept = speech.words.filter((word) => word.text !== CUT_WORD);
  assert.equal(timelineTime(clips, speech.words[index].start + 0.05), null, `"${CUT_WORD}" still plays: ${JSON.stringify(clips)}`);

  // The export, with the subtitle track switched on; the captions are not drawn on the picture.
  assert.notEqual(readProject().captions?.enabled, true);
  const file = await exportFromEditor(page, { choose: () => press('the subtitle switch', '.lq-export-subtitles'), label: 'Export MP4', timeoutMs: 120_000 });
  assert.equal(path.dirname(file), mediaDir);
  const summary = await page.evaluate(`document.querySelector('.lq-export-settings-summary [data-row="subtitles"] dd')?.textContent`);
  assert.equal(summary, 'On');
  const streams = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'json', file], { encoding: 'utf8' })).streams;
  assert.deepEqual(streams.map((s) => s.codec_name).sort(), ['aac', 'h264', 'mov_text'], `the export says its subtitles are on: ${JSON.stringify(streams)}`);
  const track = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:s:0', '-f', 'srt', '-'], { encoding: 'utf8' });
  assertCuesOnTruth(readCues(track), kept, clips, 'the subtitle track');
  await closeExportDialog(page);
});

test('export_subtitles writes a WebVTT file of the same cues for an assistant, and will not write over it', async () => {
  const { clips } = readProject();
  const kept = speech.words.filter((word) => word.text !== CUT_WORD);
  const target = path.join(desktop.root, 'talk "final".vtt');
  const answer = await client.callTool({ name: 'export_subtitles', arguments: { projectId: 'talk', format: 'vtt', path: target } });
  assert.notEqual(answer.isError, true, text(answer));
  const written = readFileSync(target, 'utf8');
  assert.equal(JSON.parse(text(answer)).bytes, Buffer.byteLength(written));
  assert.match(written, /^WEBVTT\n\n/);
  assertCuesOnTruth(readCues(written), kept, clips, 'the WebVTT file');
  const again = await client.callTool({ name: 'export_subtitles', arguments: { projectId: 'talk', format: 'vtt', path: target } });
  assert.equal(again.isError, true);
  assert.equal(text(again), 'The file already exists. Pass overwrite: true to replace it, or choose another path.');
  assert.equal(readFileSync(target, 'utf8'), written);
});
