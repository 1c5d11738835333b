// Subtitles of an edited project, held against the truth of its footage: festival's HTS voice speaks
// each word on its own, so every word's stretch of the file is known by construction, and the
// project's transcript holds those very times. A word is cut in the transcript panel; then the MP4
// exported through the Export dialog with its "Subtitle track" switch on (the captions are not drawn
// on the picture) carries a subtitle stream, and the WebVTT file the tool server writes for an
// assistant holds the same cues. ffmpeg reads the stream back, and each cue starts where the edit
// puts its first word and lasts at least to where it puts its last one.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { connectAssistant, launchAssistant, text } from './assistant_fixtures.mjs';
import { doubleClick, openProjectCard, press as pressIn, pressKey, projectFolders, showTranscriptView, startDesktop, transcriptWordBox, waitFor } from './desktop.mjs';
import { closeExportDialog, exportFromEditor } from './export_fixtures.mjs';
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
  let installed;
  ({ app, page, installed } = await launchAssistant(desktop));
  client = await connectAssistant(desktop, installed);
});

after(async () => {
  await client?.close();
  await desktop?.stop();
});

test('a word cut in the transcript is gone from the export\'s subtitle track, whose cues lie on the true words of the edit', async () => {
  await openProjectCard(page, 'Talk');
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
