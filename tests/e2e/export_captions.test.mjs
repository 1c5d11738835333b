// Burnt-in captions in an export from the real application. Captions turned on in the Captions
// panel of a transcribed project show on the preview and as blocks in the timeline's caption lane,
// and are burnt into the export at its words; an MKV's own subtitle track chosen in the inspector
// takes the place of its transcript captions in the export. Last, the captions read back from every
// frame of an export at 24 fps show on exactly the frames inside their cues, starting and ending
// between frames and on them, with the highlight moving on at its word. A subtitle file another
// program wrote, chosen for a clip in its Captions section, shows as plain text at its own times on
// the preview, in the SRT and WebVTT files saved from the transcript and burnt into the export.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerFileDialog, chooseMenuItem, openMenu, openProjectCard, press as pressIn, projectFolders, seekTo, showTranscriptView, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { closeExportDialog, exportFromEditor, exportFromHome as exportIn, makeDarkClip, writeProject } from './export_fixtures.mjs';

let desktop;
let app;
let page;
let exportsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);
const exportFromHome = (name, choose) => exportIn(page, exportsDir, name, choose);

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  // Plain dark footage with its words and no captions yet: the user turns them on.
  const dark = { path: path.join(mediaDir, 'dark.mp4'), seconds: 6 };
  makeDarkClip(dark.path);
  writeProject(projectsDir, 'captioned', 'Captioned', dark, { width: 640, height: 360, fps: 30, quality: 'small' });
  // Dark footage with sound and an English SRT stream in an MKV whose media info records no
  // subtitle streams yet: the clip's Captions section probes it.
  const subtitles = path.join(mediaDir, 'subs.srt');
  writeFileSync(subtitles, '1\n00:00:01,000 --> 00:00:04,000\nFROM THE TRACK\n');
  const subbed = { path: path.join(mediaDir, 'subbed.mkv'), seconds: 6 };
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x202830:s=320x180:r=30:d=6', '-f', 'lavfi', '-i', 'sine=f=440:d=6', '-i', subtitles,
    '-map', '0:v', '-map', '1:a', '-map', '2:s', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-c:s', 'srt',
    '-metadata:s:s:0', 'language=eng', subbed.path,
  ]);
  writeProject(projectsDir, 'subbed', 'Subbed', subbed, { width: 640, height: 360, fps: 30, quality: 'small' });
  writeCaptionFramesProject(projectsDir, mediaDir);
  const brought = { path: path.join(mediaDir, 'brought.mp4'), seconds: 6 };
  makeDarkClip(brought.path);
  writeProject(projectsDir, 'brought', 'Brought', brought, { width: 640, height: 360, fps: 30, quality: 'small' });
  writeFileSync(path.join(mediaDir, 'other program.srt'), Buffer.from(BROUGHT_SRT.replace('\u201c', '\x93').replace('\u201d', '\x94'), 'latin1'));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
});

after(async () => {
  await desktop?.stop();
});

/** Shows the Captions view; the editor reopens on the view shown last, and pressing it again would fold it. */
async function openCaptionsView() {
  const shown = `document.querySelector('button[title="Captions panel"]')?.getAttribute('aria-pressed') === 'true'`;
  await waitFor('the editor', () => page.evaluate(`!!document.querySelector('button[title="Captions panel"]')`));
  if (!(await page.evaluate(shown))) await press('the Captions view', '.lq-activity-left .lq-activity-button', 'Captions');
  await waitFor('the Captions view', () => page.evaluate(shown));
}

/** Pixels of the file's frame at a time, within rows [top, bottom), that are plainly white and that are the caption box's black. */
function captionPixels(file, at, top, bottom) {
  const rows = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `format=rgb24,crop=iw:${bottom - top}:0:${top}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  let white = 0;
  let box = 0;
  for (let i = 0; i + 2 < rows.length; i += 3) {
    const [r, g, b] = [rows[i], rows[i + 1], rows[i + 2]];
    if (r > 200 && g > 200 && b > 200) white += 1;
    if (r < 18 && g < 18 && b < 18) box += 1;
  }
  return { white, box };
}

test('captions turned on in the Captions panel of a transcribed project are burnt into the export', async () => {
  await openProjectCard(page, 'Captioned');
  await openCaptionsView();
  // The file list names the footage and its captions' origin; the switch starts off.
  await waitFor('the file in the captions panel', () => page.evaluate(`document.querySelector('.captionsPanel__file')?.dataset.kind === 'transcript'`));
  assert.equal(await page.evaluate(`document.querySelector('.captionsPanel__show').checked`), false);
  await press('the Show captions switch', '.captionsPanel__show');
  await waitFor('the style editor', () => page.evaluate(`document.querySelector('.captionsPanel__show').checked && !!document.querySelector('[data-captions-style]')`));
  await waitFor('the caption on the preview', () =>
    page.evaluate(`/^\\s*word0\\b/i.test(document.querySelector('.lq-preview-stage .videoCaptionLayer .videoCaptionText')?.textContent ?? '')`));
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'captioned.json');
  await waitFor('the captions saved on', () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript.captions?.enabled === true);

  // The timeline's caption lane: a block per caption; a click selects its words in the transcript,
  // and the toolbar's switch hides and shows the lane.
  await waitFor('the caption lane', () => page.evaluate(`/^word0\\b/.test(document.querySelector('.timelineCaptionLane .timelineCaptionBlock')?.textContent ?? '')`));
  await press('the first caption block', '.timelineCaptionLane .timelineCaptionBlock');
  await waitFor('the block selected with its words', () => page.evaluate(`document.querySelector('.timelineCaptionBlock')?.getAttribute('aria-pressed') === 'true'`));
  const laneSwitch = `[...document.querySelectorAll('.timelineToolButton')].find((b) => b.getAttribute('aria-label') === 'Caption lane')`;
  await page.evaluate(`${laneSwitch}.click()`);
  await waitFor('the lane hidden', () => page.evaluate(`!document.querySelector('.timelineCaptionLane') && ${laneSwitch}.getAttribute('aria-pressed') === 'false'`));
  await page.evaluate(`${laneSwitch}.click()`);
  await waitFor('the lane shown again', () => page.evaluate(`!!document.querySelector('.timelineCaptionLane')`));

  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 120_000 });
  assert.equal(file, path.join(exportsDir, 'Captioned.mp4'));
  // 360 rows: the captions' line centred at 85 % (row 306) in a black box at 80 % over the footage's
  // even dark blue; the glyphs are white. Above the box the footage has neither.
  const band = captionPixels(file, 0.5, 290, 322);
  assert.ok(band.white > 40, `caption glyphs at a spoken word: ${band.white} pixels`);
  assert.ok(band.box > 400, `the caption box at a spoken word: ${band.box} pixels`);
  const above = captionPixels(file, 0.5, 100, 132);
  assert.equal(above.white + above.box, 0, 'nothing of the caption above its box');
  await closeExportDialog(page);
});

test("a file's own subtitle track chosen in the inspector replaces its transcript captions in the export", async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Subbed');
  await openCaptionsView();
  await press('the file in the captions panel', '.captionsPanel__file');
  // The inspector shows the clip's Captions section; Subtitles loads the file's English track.
  await press('Subtitles', '[data-clip-captions-choice] button', 'Subtitles');
  await waitFor('the track in the file list', () =>
    page.evaluate(`(() => { const row = document.querySelector('.captionsPanel__file'); return row?.dataset.kind === 'track' && row.querySelector('.captionsPanel__fileKind').textContent === 'English'; })()`));
  assert.equal(await page.evaluate(`document.querySelector('[data-clip-captions-track]').selectedOptions[0].textContent`), 'English');
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'subbed.json');
  const captions = await waitFor('the track saved', () => {
    const saved = JSON.parse(readFileSync(projectFile, 'utf8')).transcript.captions;
    return saved?.videos?.talk ? saved : null;
  });
  assert.equal(captions.enabled, true);
  const { cues, ...entry } = captions.videos.talk;
  assert.deepEqual(entry, { kind: 'track', streamIndex: 2, name: 'English', plain: true });
  // The cue keeps the file's own time, which starts where its first packet does (a few ms in).
  assert.deepEqual(cues.map((cue) => cue.text), ['FROM THE TRACK']);
  assert.ok(Math.abs(cues[0].start - 1) < 0.05 && Math.abs(cues[0].end - 4) < 0.05, JSON.stringify(cues));

  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 120_000 });
  assert.equal(file, path.join(exportsDir, 'Subbed.mp4'));
  // Before the track's cue the transcript's words no longer make captions; during it the track's line shows.
  const before = captionPixels(file, 0.5, 290, 322);
  assert.equal(before.white, 0, `no transcript caption before the track's cue: ${before.white} pixels`);
  const during = captionPixels(file, 2, 290, 322);
  assert.ok(during.white > 40 && during.box > 400, `the track's caption: ${JSON.stringify(during)}`);
  await closeExportDialog(page);
});

// One cue per phrase of these words (source times in seconds, in two clips cut at 3.6 s), each
// lasting to 0.6 s after its last word, at least 1.2 s, and cut where the next begins. Most of
// their starts and ends fall between the export's frames at 24 fps: Bravo's cue ends at 2.91 s and
// Charlie's starts at 2.93 s, so the one frame at 2.917 s between them shows none; Delta's cue
// ends on a frame (5.25 s) and "two words" starts on one (6.0 s) and ends on one (7.25 s).
const FRAME_WORDS = [[['Alpha', 0.33, 0.95], ['Bravo', 1.71, 2.0], ['Charlie', 2.93, 3.3]], [['Delta', 4.05, 4.65], ['two', 6.0, 6.3], ['words', 6.33, 6.65]]];
const FRAME_CUES = [[0.33, 1.55], [1.71, 2.91], [2.93, 4.05], [4.05, 5.25], [6.0, 7.25]];
const FRAME_FPS = 24;

/** Plain footage in two clips with the words above, its captions in an opaque blue box. */
function writeCaptionFramesProject(projectsDir, mediaDir) {
  const plain = path.join(mediaDir, 'plain.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x202830:s=640x360:r=25:d=8', '-f', 'lavfi', '-i', 'sine=f=440:d=8',
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', plain,
  ]);
  let i = 0;
  const transcript = (words) => ({
    sourceId: 'plain', duration: 8, languages: ['en'], segments: [],
    words: words.map(([text, start, end]) => ({ i: i++, text, start, end })),
  });
  const clip = (id, from, to, words) => ({ id, sourceId: 'plain', in: from, out: to, transcript: transcript(words), mask: null, trimmedGaps: [] });
  writeProjectFile(projectsDir, {
    id: 'captionframes',
    name: 'Caption frames',
    transcript: {
      kind: 'video',
      sources: [{ id: 'plain', sourcePath: plain, proxyPath: plain, info: { duration: 8, hasAudio: true, hasVideo: true, width: 640, height: 360, frameRate: 25, videoCodec: 'h264', audioCodec: 'aac' } }],
      clips: [clip('c1', 0, 3.6, FRAME_WORDS[0]), clip('c2', 3.6, 8, FRAME_WORDS[1])],
      output: { width: 640, height: 360, fps: FRAME_FPS, quality: 'small' },
      captions: { enabled: true, style: { box: true, boxColor: '#0000ff', boxOpacity: 100 } },
    },
  });
}

/** Every frame of a file's rows [top, bottom): per frame, the pixels that are not the footage's colour, and the mean x of the highlight's yellow ones. */
function captionRowsByFrame(file, top, bottom) {
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v:0', '-vf', `crop=iw:${bottom - top}:0:${top}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 28 });
  const size = 640 * (bottom - top) * 3;
  return Array.from({ length: bytes.length / size }, (_, k) => {
    let changed = 0;
    let yellow = 0;
    let yellowX = 0;
    for (let p = k * size; p < (k + 1) * size; p += 3) {
      const [r, g, b] = [bytes[p], bytes[p + 1], bytes[p + 2]];
      if (Math.abs(r - 0x20) + Math.abs(g - 0x28) + Math.abs(b - 0x30) > 60) changed += 1;
      if (r > 200 && g > 200 && b < 100) {
        yellow += 1;
        yellowX += ((p - k * size) / 3) % 640;
      }
    }
    return { changed, yellowX: yellow > 0 ? yellowX / yellow : null };
  });
}

test('burnt-in captions show on every frame inside their cues and on none outside, each change on the first frame at or after it', async () => {
  const file = await exportFromHome('Caption frames');
  // 360 rows: the caption's line centred at 85 % (row 306) in its box.
  const frames = captionRowsByFrame(file, 286, 326);
  assert.equal(frames.length, 8 * FRAME_FPS);
  const wrong = frames.flatMap(({ changed }, k) => {
    const inside = FRAME_CUES.some(([start, end]) => start <= k / FRAME_FPS && k / FRAME_FPS < end);
    return inside === changed > 400 ? [] : [`frame ${k} (${(k / FRAME_FPS).toFixed(3)} s) ${inside ? 'inside a cue shows no caption' : 'outside every cue shows one'}: ${changed} pixels`];
  });
  assert.deepEqual(wrong, []);
  // In the last cue the highlight is on "two", left of the middle, until "words" starts at 6.33 s:
  // the first frame at or after it is frame 152 (6.333 s).
  const sides = frames.slice(144, 174).map(({ yellowX }, k) => `${144 + k}:${yellowX === null ? 'none' : yellowX < 320 ? 'left' : 'right'}`);
  assert.deepEqual(sides, Array.from({ length: 30 }, (_, k) => `${144 + k}:${144 + k < 152 ? 'left' : 'right'}`));
});

// A file as other programs write them: in the Windows Western code page, with CRLF line ends, cues
// out of order and one unnumbered, tags and entities, hard spaces as entities and as the code page's
// own character, a cue of only markup and a hard space (2.5 to 3.5 s), two cues that overlap and the
// last running on past the footage's 6 s.
const BROUGHT_SRT = [
  '3', '00:00:04,000 --> 00:00:05,500', '<font color="#ffff00">LAST</font> &amp; ONE', '',
  '1', '00:00:00,500 --> 00:00:02,000', '<i>CAF\u00c9</i>&nbsp;\u201cLINE\u201d&nbsp;\u00a0', '',
  '00:00:02,500 --> 00:00:03,500', '<b></b>\u00a0', '',
  '2', '00:00:05,000 --> 00:00:09,000', 'PAST END', '',
].join('\r\n');
const FIRST = 'CAF\u00c9 \u201cLINE\u201d';

test('a subtitle file another program wrote, chosen for a clip, shows plain at its own times on the preview, in the saved SRT and VTT and in the export', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Brought');
  await openCaptionsView();
  await press('the file in the captions panel', '.captionsPanel__file');
  await press('Subtitles', '[data-clip-captions-choice] button', 'Subtitles');
  await press('Import subtitle file', '[data-clip-captions-import]');
  await answerFileDialog(desktop, app, path.join(projectFolders(desktop).mediaDir, 'other program.srt'));
  // The overlap becomes three stretches; the file keeps its cues in its own time.
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'brought.json');
  const captions = await waitFor('the file saved as the clip\'s captions', () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript.captions?.videos?.talk && JSON.parse(readFileSync(projectFile, 'utf8')).transcript.captions);
  assert.equal(captions.enabled, true);
  assert.deepEqual(captions.videos.talk, {
    kind: 'file',
    name: 'other program.srt',
    cues: [
      { start: 0.5, end: 2, text: FIRST },
      { start: 4, end: 5, text: 'LAST & ONE' },
      { start: 5, end: 5.5, text: 'LAST & ONE\nPAST END' },
      { start: 5.5, end: 9, text: 'PAST END' },
    ],
    plain: true,
  });
  const shownAt = async (at) => {
    await seekTo(page, at, 0.03);
    return page.evaluate(`[...document.querySelectorAll('.lq-preview-stage .videoCaptionText')].map((t) => t.textContent.trim()).join('|')`);
  };
  await waitFor('the first cue on the preview', async () => (await shownAt(1)) === FIRST);
  await waitFor('no caption on the preview at the cue of only markup', async () => (await shownAt(3)) === '');

  // The subtitle files saved from the transcript hold the cues cut where the footage ends.
  const exportsOf = (name) => path.join(exportsDir, name);
  const saved = {};
  await showTranscriptView(page);
  for (const [format, label] of [['srt', 'Subtitles (.srt)'], ['vtt', 'Subtitles (.vtt)']]) {
    await press('the transcript options', '.transcriptToolbar button', 'Transcript options');
    await press('Export transcript', '.transcriptMenu [role="menuitem"]', 'Export transcript ▸');
    await press(label, '.transcriptMenu--submenu [role="menuitem"]', label);
    await answerFileDialog(desktop, app, exportsOf(`brought.${format}`));
    saved[format] = await waitFor(`the saved ${format}`, () => existsSync(exportsOf(`brought.${format}`)) && readFileSync(exportsOf(`brought.${format}`), 'utf8'), 20_000);
  }
  const blocks = [['00:00:00', '500', '00:00:02', '000', FIRST], ['00:00:04', '000', '00:00:05', '000', 'LAST & ONE'], ['00:00:05', '000', '00:00:05', '500', 'LAST & ONE\nPAST END'], ['00:00:05', '500', '00:00:06', '000', 'PAST END']];
  assert.equal(saved.srt, blocks.map(([s, sm, e, em, text], n) => `${n + 1}\n${s},${sm} --> ${e},${em}\n${text}\n`).join('\n'));
  assert.equal(saved.vtt, `WEBVTT\n\n${blocks.map(([s, sm, e, em, text]) => `${s}.${sm} --> ${e}.${em}\n${text.replace('&', '&amp;')}\n`).join('\n')}`);

  // Burnt in: the line shows inside its cues, on the last one up to the footage's end, and not in the markup's.
  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 120_000 });
  for (const [at, shows] of [[1, true], [3, false], [4.5, true], [5.8, true]]) {
    const band = captionPixels(file, at, 270, 340);
    assert.equal(band.white > 40 && band.box > 400, shows, `${shows ? 'a' : 'no'} caption at ${at} s: ${JSON.stringify(band)}`);
  }
  await closeExportDialog(page);
});
