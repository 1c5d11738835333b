// Colours through the real application and the real ffmpeg: flat green (0,192,1) and red (254,0,0)
// halves coded as SD and HD footage, untagged and tagged with either matrix, side by side on the
// storyline, then three clips of four colour bands each given a look typed into the inspector. Each
// clip's colours on the preview's stage and in the exported file agree within 4 levels: the export
// converts what players read as BT.601 to the BT.709 it is tagged with, keeps every source's own
// colours, and computes a look with the preview's own colour matrix, clipping included.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { readFileSync } from 'node:fs';

import { press, pressKey, seekTo, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { exportFromEditor } from './export_fixtures.mjs';
import { readPng, stagePixel } from './pixels.mjs';

let desktop;
let page;
let exportsDir;

// Each source lasts 1 s and plays in the storyline's order, so its middle is at n + 0.5 s.
const SOURCES = [
  { id: 'sd', size: '640x360', matrix: 'bt601', tags: [] },
  { id: 'sd709', size: '640x360', matrix: 'bt709', tags: ['bt709', 'bt709', 'bt709'] },
  { id: 'hd', size: '1280x720', matrix: 'bt709', tags: [] },
  { id: 'hd601', size: '1280x720', matrix: 'bt601', tags: ['smpte170m', 'smpte170m', 'smpte170m'] },
];
const GREEN = { r: 0, g: 192, b: 1 };
const RED = { r: 254, g: 0, b: 0 };

// Four bands across a BT.601 SD picture: yellow, peach, grey and blue, read at their middles.
const BANDS = [
  { fx: 0.125, hex: 'ffff00' },
  { fx: 0.375, hex: 'e6aa78' },
  { fx: 0.625, hex: '808080' },
  { fx: 0.875, hex: '1e3cb4' },
];
// Each look plays for 1 s after the flat sources. The expected colours are the colour model's by hand:
// c' = cg × c + (g - cg) × Y + offset + the temperature and tint shifts through the BT.709 matrix,
// clipped once (g = 2^(brightness/100) × (1 + contrast/100), cg = g × (1 + saturation/100),
// offset = 0.5 × (1 - (1 + contrast/100)), Y the BT.709 luma), for each band in turn.
const LOOKS = [
  // The look of the report: yellow's red and green pass white while its blue stays below.
  { clip: 'c5', look: { brightness: 40, contrast: 20, saturation: -60, temperature: 30 }, expected: ['255,255,195', '255,252,216', '181,176,173', '57,71,143'] },
  { clip: 'c6', look: { brightness: 10, contrast: 40, saturation: 60 }, expected: ['255,255,0', '255,196,76', '141,141,141', '0,37,255'] },
  { clip: 'c7', look: { brightness: -40, temperature: -50, tint: 30 }, expected: ['184,193,27', '165,129,118', '88,97,124', '14,45,164'] },
];
const LABELS = { brightness: 'Brightness', contrast: 'Contrast', saturation: 'Saturation', temperature: 'Temperature', tint: 'Tint' };
let projectsDir;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  exportsDir = path.join(desktop.root, 'exports');
  for (const dir of [projectsDir, mediaDir, exportsDir]) mkdirSync(dir, { recursive: true });
  const sources = SOURCES.map(({ id, size, matrix, tags }) => {
    const file = path.join(mediaDir, `${id}.mp4`);
    const [width, height] = size.split('x').map(Number);
    // Each source is coded with the matrix its tag names, or untagged the one players assume for its size;
    // a keyframe each half second, so the preview knows the first source seeks well: with the one
    // keyframe of a 1 s default coding it would time the seeks, which a loaded machine makes slow
    // enough to play the source from sections.
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi',
      '-i', `color=c=0x00c001:s=${size}:r=30:d=1,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=0xfe0000:t=fill,scale=out_color_matrix=${matrix}:flags=accurate_rnd,format=yuv420p`,
      ...(tags.length > 0 ? ['-color_primaries', tags[0], '-color_trc', tags[1], '-colorspace', tags[2]] : []),
      '-c:v', 'libx264', '-qp', '0', '-g', '15', file,
    ]);
    const info = { duration: 1, hasAudio: false, hasVideo: true, width, height, frameRate: 30, videoCodec: 'h264', ...(tags.length > 0 ? { colorPrimaries: tags[0], colorTransfer: tags[1], colorSpace: tags[2] } : {}) };
    return { id, sourcePath: file, proxyPath: file, info };
  });
  const bands = path.join(mediaDir, 'bands.mp4');
  const boxes = BANDS.slice(1).map(({ hex }, n) => `drawbox=x=${160 * (n + 1)}:y=0:w=160:h=ih:color=0x${hex}:t=fill`);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi',
    '-i', `color=c=0x${BANDS[0].hex}:s=640x360:r=30:d=1,${boxes.join(',')},scale=out_color_matrix=bt601:flags=accurate_rnd,format=yuv420p`,
    '-c:v', 'libx264', '-qp', '0', bands,
  ]);
  sources.push({ id: 'bands', sourcePath: bands, proxyPath: bands, info: { duration: 1, hasAudio: false, hasVideo: true, width: 640, height: 360, frameRate: 30, videoCodec: 'h264' } });
  const flat = SOURCES.map((s, n) => ({ id: `c${n + 1}`, sourceId: s.id, in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [] }));
  const looks = LOOKS.map(({ clip }) => ({ id: clip, sourceId: 'bands', in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [] }));
  writeProjectFile(projectsDir, {
    id: 'colours',
    name: 'Colours',
    transcript: {
      kind: 'video',
      sources,
      clips: [...flat, ...looks],
      output: { width: 640, height: 360, fps: 30 },
    },
  });
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Colours');
  await waitFor('the edit on the seek bar', () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.max ?? 0) >= 7`), 30_000);
});

after(async () => {
  await desktop?.stop();
});

const seek = (time) => seekTo(page, time);

/** A stage pixel once two reads a moment apart agree (the clip's frame has been drawn). */
async function settledPixel(fx, fy) {
  let last = null;
  return waitFor('a settled preview', async () => {
    const p = await stagePixel(page, fx, fy);
    const settled = last !== null && ['r', 'g', 'b'].every((k) => Math.abs(p[k] - last[k]) <= 1);
    last = p;
    return settled && p;
  }, 20_000, 300);
}

/** A pixel of the exported file as its BT.709 tag reads, converted to RGB with exact rounding. */
function exportedPixel(file, time, fx) {
  const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-vf', `crop=2:2:iw*${fx}:ih/2,scale=flags=accurate_rnd,format=gbrp`, '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).pixel;
}

/** The file the stage's shown video plays: a source's own, a copy ("px-…"), or "blob:" sections. */
const playing = () =>
  page.evaluate(`(() => {
    const shown = [...document.querySelectorAll('.lq-preview-video')].find((v) => getComputedStyle(v).visibility === 'visible');
    return shown?.currentSrc.startsWith('blob:') ? 'blob:' : decodeURIComponent(shown?.currentSrc ?? '').split('/').pop();
  })()`);

const near = (a, b, within) => ['r', 'g', 'b'].every((k) => Math.abs(a[k] - b[k]) <= within);
const text = (p) => `${p.r},${p.g},${p.b}`;

const storedClip = (id) => JSON.parse(readFileSync(path.join(projectsDir, 'colours.json'), 'utf8')).transcript.clips.find((c) => c.id === id);

/** A plain click on a part of the element nothing covers. */
async function clickOn(selector) {
  const { x, y } = await uncoveredPoint(page, selector);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}

/** Types a value into the inspector's readout of a look control, as a user does: press, type, Enter. */
async function typeLook(label, value) {
  await page.evaluate(`document.querySelector('[aria-label="Edit ${label}"]').scrollIntoView({ block: 'center' }), true`);
  await press(page, `the ${label} readout`, `[aria-label="Edit ${label}"]`, `Edit ${label}`);
  await waitFor(`the ${label} entry`, () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === '${label} value'`));
  await page.client.Input.insertText({ text: String(value) });
  await pressKey(page, 'Enter', 'Enter', 13);
}

let lookPreview;

test('looks typed into the inspector are kept with their clips and drawn on the preview', async () => {
  lookPreview = [];
  for (const [n, { clip, look }] of LOOKS.entries()) {
    await seek(SOURCES.length + n + 0.5);
    await clickOn(`.timelineClipCard[data-lane="video"][data-clip-id="${clip}"]`);
    await waitFor(`the inspector of ${clip}`, () => page.evaluate(`document.querySelector('[aria-label="Edit Brightness"]') !== null`));
    for (const [prop, value] of Object.entries(look)) await typeLook(LABELS[prop], value);
    await waitFor(`the look of ${clip} in the project file`, () => JSON.stringify(storedClip(clip)?.color ?? null) === JSON.stringify(look), 20_000);
    const drawn = [];
    for (const { fx } of BANDS) drawn.push(await settledPixel(fx, 0.5));
    lookPreview.push(drawn);
  }
});

let rows;
let lookRows;
const table = (list) => JSON.stringify(list, null, 1);
const coded = (matrix) => rows.filter((row) => SOURCES.find((s) => s.id === row.id).matrix === matrix);

test('flat colours of BT.601 footage, SD untagged and HD tagged, export as the preview shows them', async () => {
  const preview = [];
  const plays = [];
  for (const [n, { id, matrix }] of SOURCES.entries()) {
    await seek(n + 0.5);
    // The engine is asked how it draws BT.709 once the page has such a source; until it answers (a
    // while on a busy machine) that footage plays from its own file.
    if (matrix === 'bt709') await waitFor(`${id} playing from a copy`, async () => (await playing()) !== `${id}.mp4`, 90_000);
    // A copy given to the element shows no picture until its first frame is in: on a busy machine
    // the stage stays black longer than a settled reading takes, and none of these colours is black.
    await waitFor(`${id} drawn`, async () => {
      const [green, red] = [await stagePixel(page, 0.25, 0.5), await stagePixel(page, 0.75, 0.5)];
      return [green, red].every((p) => p.r + p.g + p.b > 30);
    }, 20_000);
    preview.push([await settledPixel(0.25, 0.5), await settledPixel(0.75, 0.5)]);
    plays.push(await playing());
  }
  const file = await exportFromEditor(page, { label: 'Export MP4', timeoutMs: 180_000 });
  assert.equal(path.dirname(file), exportsDir);
  rows = SOURCES.map(({ id }, n) => {
    const [green, red] = [exportedPixel(file, n + 0.5, 0.25), exportedPixel(file, n + 0.5, 0.75)];
    return {
      id,
      plays: plays[n],
      preview: preview[n].map(text),
      exported: [text(green), text(red)],
      // The footage's own colours, as coded.
      true: near(green, GREEN, 4) && near(red, RED, 4),
      agree: near(green, preview[n][0], 4) && near(red, preview[n][1], 4),
    };
  });
  lookRows = LOOKS.map(({ clip, look, expected }, n) => {
    const exported = BANDS.map(({ fx }) => exportedPixel(file, SOURCES.length + n + 0.5, fx));
    const truth = expected.map((e) => Object.fromEntries(e.split(',').map((v, k) => [['r', 'g', 'b'][k], Number(v)])));
    return {
      clip,
      look,
      expected,
      preview: lookPreview[n].map(text),
      exported: exported.map(text),
      agree: exported.every((p, k) => near(p, lookPreview[n][k], 4)),
      // The footage's own colours come through its coding within a level or two, which a look's
      // gain of up to 1.6 widens.
      true: exported.every((p, k) => near(p, truth[k], 6)),
    };
  });
  const bt601 = coded('bt601');
  assert.ok(bt601.every((row) => row.true && row.agree), table(rows));
  // Footage the engine draws true is not copied.
  assert.ok(bt601.every((row) => row.plays === `${row.id}.mp4`), table(rows));
});

// The page engine's software video drawing (no graphics card under the suite's X server) weighs
// limited-range BT.709's Cb by 2.0 for 2.112, blue up to 12 levels off; the preview finds that out
// and plays such footage from a full-range copy, which it draws true.
test('flat colours of BT.709 footage, SD tagged and HD untagged, export as the preview shows them', () => {
  const bt709 = coded('bt709');
  assert.ok(bt709.every((row) => row.true), table(rows));
  assert.ok(bt709.every((row) => row.agree), table(rows));
});

test('looks read alike on the preview and in the exported file over the whole range, clipping included', () => {
  assert.ok(lookRows.every((row) => row.agree), table(lookRows));
  assert.ok(lookRows.every((row) => row.true), table(lookRows));
});
