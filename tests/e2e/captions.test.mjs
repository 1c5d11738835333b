// The captions' look, chosen in the Captions panel of the real application and by an assistant
// through the real tool server, held against what the preview draws and what the export burns in.
// festival's HTS voice speaks each word on its own over footage of one even colour, so each word's
// time is known by construction and a caption's glyphs and box are the only red, blue or green
// pixels of a frame: where they lie is measured on the preview and on the exported frame alike.
// Subtitles an assistant hands in with their tags and entities draw as the same words handed in
// plain, and a clip's Audio tab, which ends with where the clip's captions come from, opens with the
// AI Audio Enhancer.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { connectAssistant, launchAssistant, text as toolText } from './assistant_fixtures.mjs';
import { exportFromHome } from './export_fixtures.mjs';
import { answerFileDialog, chooseMenuItem, openMenu, openProjectCard, press as pressIn, pressKey, pressShown, projectFolders, seekTo, showTranscriptView, sleep, startDesktop, transcriptWordBox, dragAcross, uncoveredPoint, waitFor } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { renderPhrases } from './speech_fixtures.mjs';

// Two sentences, each word spoken on its own; the gap inside a sentence is longer than a caption's
// pause, so each word or pair is a caption of its own.
const SENTENCES = [
  ['my', 'brother', 'plays', 'every', 'night'],
  ['beautiful', 'garden', 'problem', 'today'],
];
// One sentence spoken on without a pause a caption would break at: its captions are long rows.
const FLOW = ['we', 'walked', 'along', 'the', 'quiet', 'river', 'in', 'the', 'early', 'morning', 'light'];
const FPS = 25;
const WIDTH = 640;
const HEIGHT = 360;

let desktop;
let app;
let page;
let client;
let projectsDir;
let exportsDir;
let speech;
let flow;
let installed;

const press = (what, selector, label) => pressIn(page, what, selector, label);
const captions = (id = 'talk') => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript.captions;
const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isBlue = (p) => p.b > 180 && p.r < 60 && p.g < 60;
const isGreen = (p) => p.g > 180 && p.r < 90 && p.b < 90;
const isBlack = (p) => p.r < 25 && p.g < 25 && p.b < 25;

/**
 * Writes project `id` of footage of one even colour over festival speaking `texts`, one word at a
 * time with `silences` before, between and after them; the transcript holds each word where it is
 * spoken, with a full stop on the words at `ends`. Returns the speech with its true word times.
 */
function writeSpokenProject(mediaDir, id, name, texts, silences, ends) {
  const wav = path.join(mediaDir, `${id}.wav`);
  const spoken = renderPhrases(texts, silences, wav);
  const duration = Math.ceil(spoken.duration * FPS) / FPS;
  const video = path.join(mediaDir, `${id}.mp4`);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x203040:s=${WIDTH}x${HEIGHT}:r=${FPS}:d=${duration}`, '-i', wav,
    '-af', `apad=whole_dur=${duration}`, '-t', String(duration), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-ar', '48000', video,
  ]);
  const words = spoken.words.map((word, i) => ({
    id: `w${i}`,
    text: `${word.text}${ends.has(i) ? '.' : ''}`,
    sourceId: 's1',
    sourceStart: word.start,
    sourceEnd: word.end,
    originClipId: 'c1',
  }));
  writeFileSync(path.join(projectsDir, `${id}.json`), JSON.stringify({
    id, name, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_100_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info: { duration, hasVideo: true, hasAudio: true, width: WIDTH, height: HEIGHT, frameRate: FPS } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: duration, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: { words, languages: ['en-US'] },
      cutIds: [],
      output: { width: WIDTH, height: HEIGHT, fps: FPS },
    },
  }));
  return spoken;
}

/** Writes project `id` of `duration` seconds of footage of one even colour over silence, with no words. */
function writeQuietProject(mediaDir, id, name, duration) {
  const video = path.join(mediaDir, `${id}.mp4`);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x203040:s=${WIDTH}x${HEIGHT}:r=${FPS}:d=${duration}`,
    '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo', '-t', String(duration), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', video,
  ]);
  writeFileSync(path.join(projectsDir, `${id}.json`), JSON.stringify({
    id, name, createdAt: 1_700_000_000_000, updatedAt: 1_700_000_000_000, version: 5,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: video, proxyPath: video, info: { duration, hasVideo: true, hasAudio: true, width: WIDTH, height: HEIGHT, frameRate: FPS } }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: duration, transcript: null, mask: null, trimmedGaps: [] }],
      output: { width: WIDTH, height: HEIGHT, fps: FPS },
    },
  }));
}

before(async () => {
  desktop = await startDesktop();
  let mediaDir;
  ({ projectsDir, mediaDir } = projectFolders(desktop));
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  const inside = SENTENCES.flatMap((sentence, s) => [...sentence.slice(1).map(() => 0.3), ...(s < SENTENCES.length - 1 ? [1.5] : [])]);
  const ends = new Set(SENTENCES.map((sentence, s) => SENTENCES.slice(0, s).flat().length + sentence.length - 1));
  speech = writeSpokenProject(mediaDir, 'talk', 'Talk', SENTENCES.flat(), [0.5, ...inside, 0.5], ends);
  flow = writeSpokenProject(mediaDir, 'flow', 'Flow', FLOW, [0.5, ...FLOW.slice(1).map(() => 0.05), 0.5], new Set([FLOW.length - 1]));
  writeQuietProject(mediaDir, 'marks', 'Marks', 8);
  ({ app, page, installed } = await launchAssistant(desktop));
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
});

after(async () => {
  await client?.close();
  await desktop?.stop();
});

/** The box, as fractions of the picture, around the pixels that `match`, with their count. */
function extent(width, height, pixel, match) {
  let [x0, y0, x1, y1, count] = [width, height, -1, -1, 0];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (!match(pixel(x, y))) continue;
      count += 1;
      [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
    }
  }
  return count === 0 ? { count } : { count, left: x0 / width, top: y0 / height, right: (x1 + 1) / width, bottom: (y1 + 1) / height };
}

/** A reader of the preview's picture as the window shows it now. */
async function previewPicture() {
  const clip = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, scale: 1 };
  })()`);
  const png = readPng(Buffer.from((await page.client.Page.captureScreenshot({ format: 'png', clip })).data, 'base64'));
  return { width: png.width, height: png.height, pixel: (x, y) => png.at((x + 0.5) / png.width, (y + 0.5) / png.height) };
}

/** A reader of the exported file's frame at `at` seconds. */
function exportedFrame(file, at) {
  const rgb = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  const pixel = (x, y) => {
    const i = (y * WIDTH + x) * 3;
    return { r: rgb[i], g: rgb[i + 1], b: rgb[i + 2] };
  };
  return { width: WIDTH, height: HEIGHT, pixel };
}

/** Asserts that two extents lie on the same part of the picture, within `slack` of its size. */
function assertSamePlace(shown, burnt, what, slack = 0.03) {
  assert.ok(shown.count > 0 && burnt.count > 0, `${what}: preview ${shown.count} pixels, export ${burnt.count}`);
  for (const side of ['left', 'top', 'right', 'bottom']) {
    assert.ok(Math.abs(shown[side] - burnt[side]) <= slack, `${what}: ${side} at ${shown[side].toFixed(3)} on the preview, ${burnt[side].toFixed(3)} in the export`);
  }
}

/** The middle of word `i` on the timeline of the uncut edit. */
const heard = (i) => (speech.words[i].start + speech.words[i].end) / 2;

/** Shows the Captions view; the editor reopens on the view shown last, and pressing it again would fold it. */
async function openCaptionsView() {
  const shown = `document.querySelector('button[title="Captions panel"]')?.getAttribute('aria-pressed') === 'true'`;
  await waitFor('the editor', () => page.evaluate(`!!document.querySelector('button[title="Captions panel"]')`));
  if (!(await page.evaluate(shown))) await press('the Captions view', '.lq-activity-left .lq-activity-button', 'Captions');
  await waitFor('the Captions view', () => page.evaluate(shown));
}

/** Scrolls the style editor's element into view and marks it, so a press can name it alone. */
async function mark(expression) {
  await page.evaluate(`(() => {
    document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
    const e = ${expression};
    e.scrollIntoView({ block: 'center' });
    e.setAttribute('data-e2e-target', '');
    return true;
  })()`);
  return '[data-e2e-target]';
}

/** Types a value into a slider's readout, as clicking the number and typing does. */
async function typeSlider(field, value) {
  await press(`the ${field} readout`, await mark(`document.querySelector('#caption-${field}').closest('.inspectorSlider').querySelector('.inspectorSlider__readout')`));
  await waitFor(`the ${field} input`, () => page.evaluate(`document.activeElement?.classList.contains('inspectorSlider__input') === true`));
  await page.client.Input.insertText({ text: String(value) });
  await pressKey(page, 'Enter', 'Enter', 13);
}

/** Picks a colour in a field's popover by typing its hex, then closes the popover with its × button. */
async function pickColour(field, hex) {
  await press(`the ${field} swatch`, await mark(`document.querySelector('#caption-${field}')`));
  await press('the picker\'s hex field', '.textColorPicker__popover .inspectorHex');
  await page.evaluate(`document.querySelector('.textColorPicker__popover .inspectorHex').select(), true`);
  await page.client.Input.insertText({ text: hex });
  await pressKey(page, 'Enter', 'Enter', 13);
  await press('the picker\'s close button', '.textColorPicker__close');
  await waitFor('the picker closed', () => page.evaluate(`document.querySelector('.textColorPicker__popover') === null`));
}

/** Types a hex colour into the field beside a swatch. */
async function typeHex(field, hex) {
  await press(`the ${field} hex field`, await mark(`document.querySelector('[data-caption-field="${field}"] > .inspectorHex')`));
  await page.evaluate(`document.activeElement.select(), true`);
  await page.client.Input.insertText({ text: hex });
  await pressKey(page, 'Enter', 'Enter', 13);
}

const sectionSwitch = (label) => `document.querySelector('[data-captions-style] input[role="switch"][aria-label="${label}"]')`;

/** Presses a section's switch; waits until the saved style and the switch both show `on`. */
async function flipSection(label, on, saved) {
  await press(`the ${label} switch`, await mark(sectionSwitch(label)));
  await waitFor(`${label} ${on ? 'on' : 'off'} in the project file`, () => saved(captions().style), 15_000);
  await sleep(300);
  assert.equal(await page.evaluate(`${sectionSwitch(label)}.checked`), on, `the ${label} switch shows ${on ? 'off' : 'on'} after it was turned ${on ? 'on' : 'off'}`);
}

test('each caption style chosen with the panel\'s controls is the one the preview draws and the export burns in, at the same place', async () => {
  await openProjectCard(page, 'Talk');
  await openCaptionsView();
  await press('the Show captions switch', '.captionsPanel__show');
  await waitFor('the style editor', () => page.evaluate(`!!document.querySelector('[data-captions-style]')`));

  await typeSlider('position', 30);
  await typeSlider('fontSize', 80);
  await waitFor('position and size in the project file', () => captions()?.style.position === 30 && captions().style.fontSize === 80, 15_000);
  // The text colour's picker opens over the preview; its × takes the press that closes and commits it.
  await pickColour('color', '#ff0000');
  await typeHex('boxColor', '#0000ff');
  await typeSlider('boxOpacity', 100);
  await waitFor('the colours in the project file', () => {
    const { style } = captions();
    return style.color === '#ff0000' && style.boxColor === '#0000ff' && style.boxOpacity === 100;
  }, 15_000);
  // Each switch shows what it has just set, and so a second press undoes the first.
  await flipSection('Highlight the current word', false, (style) => style.highlight === null);
  await flipSection('Highlight the current word', true, (style) => style.highlight === '#fff800');
  await flipSection('Highlight the current word', false, (style) => style.highlight === null);
  await flipSection('Outline', true, (style) => style.outline === true);
  // Undo takes the outline back off, switch and all; Redo puts it on again.
  await press('Undo', 'button.timelineToolButton[title="Undo"]');
  await waitFor('the outline undone in the project file', () => captions().style.outline === undefined && captions().style.boxColor === '#0000ff', 15_000);
  await waitFor('the Outline switch off', () => page.evaluate(`${sectionSwitch('Outline')}.checked === false`));
  await press('Redo', 'button.timelineToolButton[title="Redo"]');
  await waitFor('the outline back in the project file', () => captions().style.outline === true, 15_000);
  await waitFor('the Outline switch on', () => page.evaluate(`${sectionSwitch('Outline')}.checked === true`));

  // On the preview at "brother": red glyphs in a blue box centred on 30 % of the height.
  await seekTo(page, heard(1), 0.03);
  await waitFor('the caption of "brother" on the preview', () =>
    page.evaluate(`document.querySelector('.lq-preview-stage .videoCaptionText')?.textContent.trim() === 'brother'`));
  await sleep(500);
  const preview = await previewPicture();
  const shownGlyphs = extent(preview.width, preview.height, preview.pixel, isRed);
  const shownBox = extent(preview.width, preview.height, preview.pixel, isBlue);
  assert.ok(Math.abs((shownBox.top + shownBox.bottom) / 2 - 0.3) < 0.02, `the box centred at ${((shownBox.top + shownBox.bottom) / 2).toFixed(3)} of the height`);

  const file = await exportFromHome(page, exportsDir, 'Talk');
  const frame = exportedFrame(file, heard(1));
  const burntGlyphs = extent(WIDTH, HEIGHT, frame.pixel, isRed);
  assertSamePlace(shownGlyphs, burntGlyphs, 'the red glyphs');
  assertSamePlace(shownBox, extent(WIDTH, HEIGHT, frame.pixel, isBlue), 'the blue box');
  // The outline: black round the red glyphs inside the box, where the footage has no black.
  const inBox = (x, y) => y / HEIGHT >= burntGlyphs.top - 0.02 && y / HEIGHT <= burntGlyphs.bottom + 0.02 && x / WIDTH >= burntGlyphs.left - 0.02 && x / WIDTH <= burntGlyphs.right + 0.02;
  const outline = extent(WIDTH, HEIGHT, (x, y) => (inBox(x, y) ? frame.pixel(x, y) : { r: 255, g: 255, b: 255 }), isBlack);
  assert.ok(outline.count > 100, `the outline round the glyphs: ${outline.count} black pixels`);
  // Between "night." and "beautiful" no caption is shown, in the export or on the preview.
  const between = (speech.words[4].end + speech.words[5].start) / 2 + 0.3;
  const gap = exportedFrame(file, between);
  assert.equal(extent(WIDTH, HEIGHT, gap.pixel, (p) => isRed(p) || isBlue(p)).count, 0, `a caption in the export at ${between.toFixed(2)} s`);

  // A press in the middle of "Upload custom font" opens the file chooser, and the font it takes
  // becomes the captions' font; the font's reset, beside it, brings Inter back.
  await openCaptionsView();
  await press('Upload custom font', await mark(`[...document.querySelectorAll('[data-captions-style] button')].find((b) => b.textContent.trim() === 'Upload custom font')`));
  await answerFileDialog(desktop, app, '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf');
  await waitFor('the custom font in the project file', () => /^[0-9a-f]{64}$/.test(captions().style.customFont?.id ?? ''), 20_000);
  await press('Reset Font', '[data-captions-style] button.inspectorReset', 'Reset Font');
  await waitFor('the font reset in the project file', () => captions().style.customFont === undefined && captions().style.fontFamily === undefined, 15_000);
});

test('an assistant\'s set_captions restyles the captions of the running editor, and its caption blocks lie on the spoken words after a cut', async () => {
  // The assistant connects here, where its calls begin: the window takes no input for a while after
  // each call an assistant makes, and the case before is the user's alone.
  client = await connectAssistant(desktop, installed);
  const call = async (name, args = {}) => {
    const answer = await client.callTool({ name, arguments: { projectId: 'talk', ...args } });
    assert.notEqual(answer.isError, true, `${name}: ${toolText(answer)}`);
    return JSON.parse(toolText(answer));
  };
  // The outline switched off first; the Outline preset then draws its outline, as its name says.
  await call('set_captions', { outline: false });
  const set = await call('set_captions', { preset: 'outline', color: '#00ff00', position: 'top' });
  assert.equal(set.message, 'Captions updated (one undo step).');
  await waitFor('the assistant\'s style in the project file', () => {
    const { style } = captions();
    return style.color === '#00ff00' && style.position === 'top' && style.box === false && style.fontSize === 64;
  }, 15_000);
  assert.notEqual(captions().style.outline, false, JSON.stringify(captions().style));
  await seekTo(page, heard(1), 0.03);
  const preview = await waitFor('green glyphs on the preview near the top', async () => {
    const shown = await previewPicture();
    const glyphs = extent(shown.width, shown.height, shown.pixel, isGreen);
    return glyphs.count > 30 && Math.abs((glyphs.top + glyphs.bottom) / 2 - 0.12) < 0.03 && { shown, glyphs };
  }, 15_000).catch(async (error) => {
    const shown = await previewPicture();
    throw new Error(`${error.message}: ${JSON.stringify(extent(shown.width, shown.height, shown.pixel, isGreen))}`);
  });
  // Black round the green glyphs, where the footage has none: the outline.
  const { shown, glyphs } = preview;
  const near = (x, y) => x / shown.width >= glyphs.left - 0.02 && x / shown.width <= glyphs.right + 0.02 && y / shown.height >= glyphs.top - 0.03 && y / shown.height <= glyphs.bottom + 0.03;
  const outline = extent(shown.width, shown.height, (x, y) => (near(x, y) ? shown.pixel(x, y) : { r: 255, g: 255, b: 255 }), isBlack);
  assert.ok(outline.count > 50, `the outline round the green glyphs: ${outline.count} black pixels`);

  // "garden" cut in the transcript: the assistant's blocks skip it, and each starts where the edit
  // plays its first word's sound. The cut is the user's: the assistant's turn ends first, as its
  // client's hooks report it, so the window takes input at once, not only once the last call is
  // 15 s old.
  for (const state of ['working', 'stopped']) await client.callTool({ name: 'record_turn_state', arguments: { sessionId: 'e2e-turn', state } });
  await showTranscriptView(page);
  const garden = await waitFor('the word "garden"', () => transcriptWordBox(page, 6));
  await dragAcross(page, { x: garden.left + 2, y: garden.y }, { x: garden.right - 2, y: garden.y });
  await waitFor('"garden" selected', () => page.evaluate(`[...document.querySelectorAll('.docEditor .docSelection .docWord')].map((w) => w.textContent).join(' ') === 'garden'`));
  await pressKey(page, 'Delete', 'Delete', 46);
  const clips = await waitFor('the cut in the project file', () => {
    const doc = JSON.parse(readFileSync(path.join(projectsDir, 'talk.json'), 'utf8')).transcript;
    return doc.clips.length === 2 && doc.clips;
  }, 15_000);
  const onTimeline = (t) => {
    let at = 0;
    for (const clip of clips) {
      if (t >= clip.in - 1e-6 && t < clip.out) return at + (t - clip.in);
      at += clip.out - clip.in;
    }
    return null;
  };
  const { blocks } = await call('get_caption_blocks');
  const spoken = blocks.flatMap((block) => block.text.split(/[ /]+/));
  assert.deepEqual(spoken.map((w) => w.toLowerCase().replace(/[^a-z]/g, '')), SENTENCES.flat().filter((w) => w !== 'garden'));
  let next = 0;
  for (const block of blocks) {
    const first = speech.words.filter((w) => w.text !== 'garden')[next];
    next += block.text.split(/[ /]+/).length;
    assert.ok(Math.abs(block.start - onTimeline(first.start)) < 0.01, `block "${block.text}" starts at ${block.start}, "${first.text}" is heard from ${onTimeline(first.start).toFixed(3)}`);
  }
  blocks.slice(1).forEach((block, i) => assert.ok(blocks[i].end <= block.start + 0.001, `block ${i + 1} runs into the next`));
  // The assistant leaves; while it works the window takes no input but its status card's.
  await client.close();
  client = null;
  await waitFor('the assistant\'s status card gone', () => page.evaluate(`document.querySelector('aside.agentStatus') === null`), 30_000);
});

test('at a large font size the captions take shorter rows that stay inside the picture, on the preview and in the export', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Flow');
  await openCaptionsView();
  await press('the Show captions switch', '.captionsPanel__show');
  await waitFor('the style editor', () => page.evaluate(`!!document.querySelector('[data-captions-style]')`));
  await typeSlider('fontSize', 160);
  await typeHex('boxColor', '#0000ff');
  await typeSlider('boxOpacity', 100);
  await waitFor('the style in the project file', () => {
    const style = captions('flow')?.style;
    return style?.fontSize === 160 && style.boxColor === '#0000ff' && style.boxOpacity === 100;
  }, 15_000);

  // Every spoken word is in a caption of the timeline's caption lane, in order.
  const lane = await waitFor('the caption lane', () => page.evaluate(`[...document.querySelectorAll('.timelineCaptionLane .timelineCaptionBlock')].map((b) => b.textContent).join(' ')`));
  assert.deepEqual(lane.split(/\s+/).map((w) => w.toLowerCase().replace(/[^a-z]/g, '')), FLOW);

  // Inside the first caption, its box (and so its rows) lies within the picture, clear of both edges.
  const at = (flow.words[1].start + flow.words[1].end) / 2;
  await seekTo(page, at, 0.03);
  await waitFor('the first caption on the preview', () => page.evaluate(`/^\\s*we\\b/.test(document.querySelector('.lq-preview-stage .videoCaptionText')?.textContent ?? '')`));
  await sleep(500);
  const preview = await previewPicture();
  const shown = extent(preview.width, preview.height, preview.pixel, isBlue);
  assert.ok(shown.count > 0 && shown.left > 0.01 && shown.right < 0.99, `the caption box on the preview spans ${shown.left?.toFixed(3)} to ${shown.right?.toFixed(3)} of the width`);
  const file = await exportFromHome(page, exportsDir, 'Flow');
  const burnt = extent(WIDTH, HEIGHT, exportedFrame(file, at).pixel, isBlue);
  assert.ok(burnt.count > 0 && burnt.left > 0.01 && burnt.right < 0.99, `the caption box in the export spans ${burnt.left?.toFixed(3)} to ${burnt.right?.toFixed(3)} of the width`);
  assertSamePlace(shown, burnt, 'the caption box');
});

test('subtitles an assistant hands in with their markup show as plain text, on the preview and in the export, as the same words without it', async () => {
  // One cue in the tags and entities that SRT and WebVTT files carry, and one of the same words plain.
  const MARKED = { start: 1, end: 3, text: '<i>garden</i> <font color="#ff0000">path</font> &amp; <b>gate</b>' };
  const PLAIN = { start: 4, end: 6, text: 'garden path & gate' };
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, 'Marks');
  client = await connectAssistant(desktop, installed);
  const answer = await client.callTool({
    name: 'set_captions',
    arguments: { projectId: 'marks', enabled: true, preset: 'outline', color: '#00ff00', imported: { name: 'marks.srt', cues: [MARKED, PLAIN] } },
  });
  assert.notEqual(answer.isError, true, toolText(answer));
  await waitFor('the subtitles in the project file', () => captions('marks')?.imported?.cues.length === 2, 15_000);
  assert.deepEqual(captions('marks').imported.cues.map((cue) => cue.text), [PLAIN.text, PLAIN.text]);

  const glyphsAt = async (at) => {
    await seekTo(page, at, 0.03);
    await waitFor(`the caption at ${at} s on the preview`, () =>
      page.evaluate(`document.querySelector('.lq-preview-stage .videoCaptionText')?.textContent.trim() === ${JSON.stringify(PLAIN.text)}`));
    await sleep(500);
    const shown = await previewPicture();
    return extent(shown.width, shown.height, shown.pixel, isGreen);
  };
  assertSamePlace(await glyphsAt(2), await glyphsAt(5), 'the marked caption on the preview against the plain one', 0.005);
  // While an assistant is connected the window takes no input but its status card's.
  await client.close();
  client = null;
  await waitFor('the assistant\'s status card gone', () => page.evaluate(`document.querySelector('aside.agentStatus') === null`), 30_000);
  const file = await exportFromHome(page, exportsDir, 'Marks');
  const burnt = (at) => extent(WIDTH, HEIGHT, exportedFrame(file, at).pixel, isGreen);
  assertSamePlace(burnt(2), burnt(5), 'the marked caption in the export against the plain one', 0.005);
});

test('a clip\'s Audio tab leads with the AI Audio Enhancer and ends with where the clip\'s captions come from', async () => {
  // Marks is open after its export; a press on its clip shows the clip in the inspector.
  const { x, y } = await uncoveredPoint(page, '.timelineClipCard[data-clip-id="c1"]');
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  await pressShown(page, 'the Audio tab', '#right-panel [role="tab"]', 'Audio');
  const sections = await waitFor('the Audio tab\'s sections', () =>
    page.evaluate(`(() => {
      const shown = [...document.querySelectorAll('#right-panel [role="tabpanel"] [data-inspector-section]')].map((s) => s.dataset.inspectorSection);
      return shown.includes('captions') && shown;
    })()`));
  assert.deepEqual(sections, ['ai_audio_enhancer', 'audio', 'fades', 'normalize', 'tone', 'dynamics_noise', 'compressor', 'peak_limiter', 'reduce_quiet_background_noise', 'stereo_channels', 'captions']);
});
