// Export in the real application: a project with a transcribed clip, its burnt-in captions, a
// title and a picture on the tracks above is exported from the title bar's Export button through
// the dialog, with the streaming loudness and a subtitle track; ffprobe, ebur128 and the frame's
// pixels read the file back, the project saves the dialog's choices as its export settings, and
// "Copy path" puts the file's path on the clipboard. A second export over an existing file is cancelled while it renders:
// ffmpeg is gone, no partial file is left and the existing file is untouched. A third runs to its
// end while the editor is minimised, watched in the small progress window. A project with a picture
// on the track below the storyline exports with it showing around the storyline picture, and a phone
// video the user turned back exports landscape; bright 1080p footage exported at 480p fills the
// frame to its edge columns, as the preview shows it, with no dark line; a light leak between two clips lights up the
// frame at their cut, and the first clip's compressor makes its sound quieter. A Title added from
// the Text panel, retyped and with one word made red in the inspector, exports red. The Small
// quality card tells a size the file comes out near, and a maximum file size is kept. A gradient and
// a callout added from the Elements panel show in the preview and the export. The advanced view
// exports HEVC by libx265 at a constant bitrate with mono Opus in MKV. A part file that an export
// never finished is swept when the pages start again. Closing the editor during an export ends the
// application, and the next start opens it again. A take replaced by a shorter file, or moved
// away, while its project is open is refused at export with a message that names it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, renameSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, endedNow, openMenu, openProjectCard, press as pressIn, projectFolders, startDesktop, uncoveredPoint, waitFor } from './desktop.mjs';
import { readPng, stagePixel } from './pixels.mjs';
import { closeExportDialog, exportFromEditor, makeDarkClip, setField as setFieldIn, text as textIn, writeProject } from './export_fixtures.mjs';

let desktop;
let app;
let page;
let exportsDir;
let talkFootage;

const press = (what, selector, text) => pressIn(page, what, selector, text);
/** Exports the open project through the dialog's Export MP4, `choose` first; the finished file, the dialog left open on it. */
const exportMp4 = ({ choose } = {}) => exportFromEditor(page, { choose, label: 'Export MP4', timeoutMs: 120_000 });

function makeClip(file, seconds, size) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=s=${size}:r=30:d=${seconds}`,
    '-f', 'lavfi', '-i', `sine=f=440:d=${seconds}`, '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', file,
  ]);
}

const probe = (file) =>
  JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,codec_name:stream_tags=language', '-of', 'json', file], {
      encoding: 'utf8',
    }),
  );

/** The integrated loudness ebur128 measures over the whole file. */
function integratedLufs(file) {
  let stderr = '';
  try {
    stderr = execFileSync('sh', ['-c', 'ffmpeg -hide_banner -nostats -i "$1" -map 0:a:0 -af ebur128 -f null - 2>&1', 'sh', file], { encoding: 'utf8' });
  } catch (error) {
    stderr = String(error.stdout ?? '');
  }
  const summary = stderr.slice(stderr.lastIndexOf('Summary:'));
  return Number(/I:\s+(-?[\d.]+) LUFS/.exec(summary)?.[1]);
}

const setField = (selector, value) => setFieldIn(page, selector, value);

/** How many pixels of one row of the file's frame at a time are close to a colour. */
function pixelsOf(file, at, row, [r, g, b]) {
  const line = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `format=rgb24,crop=iw:1:0:${row}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  let count = 0;
  for (let i = 0; i + 2 < line.length; i += 3) if (Math.abs(line[i] - r) < 12 && Math.abs(line[i + 1] - g) < 12 && Math.abs(line[i + 2] - b) < 12) count += 1;
  return count;
}

const text = (selector) => textIn(page, selector);

/** Process ids of the application's running ffmpeg children. */
function ffmpegChildren() {
  try {
    return execFileSync('pgrep', ['-P', String(app.child.pid), '-x', 'ffmpeg'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir);
  const short = { path: path.join(mediaDir, 'talk.mp4'), seconds: 6 };
  talkFootage = short.path;
  const long = { path: path.join(mediaDir, 'long.mp4'), seconds: 40 };
  makeClip(short.path, short.seconds, '320x180');
  makeClip(long.path, long.seconds, '320x180');
  writeProject(projectsDir, 'talk', 'Talk', short, { width: 320, height: 180, fps: 30, quality: 'small' }, {
    // Burnt-in captions in a blue box, and a title on a green box above the picture on track 1.
    captions: { enabled: true, style: { box: true, boxColor: '#0000ff', boxOpacity: 100, boxPaddingY: 40 } },
    liftedClips: [
      { id: 'l1', sourceId: 'talk', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 1, videoTrack: 1, transform: { x: 25, y: 25, scale: 40 } },
      {
        id: 't1', sourceId: 'text', in: 3600, out: 3602, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0.5, videoTrack: 2,
        text: { content: 'Title', fontSize: 96, y: 30, background: true, backgroundColor: '#00ff00', backgroundOpacity: 100, backgroundPaddingY: 60 },
      },
    ],
  });
  // The storyline picture at half size over an orange picture on the track below it, from 1 s to 3 s.
  const orange = path.join(mediaDir, 'orange.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=orange:s=320x180', '-frames:v', '1', orange]);
  writeProject(projectsDir, 'under', 'Under', short, { width: 320, height: 180, fps: 30, quality: 'small' }, {
    sources: [{ id: 'orange', sourcePath: orange, proxyPath: orange, info: { duration: 5, hasVideo: true, hasAudio: false, width: 320, height: 180, isImage: true } }],
    storylineLook: { transform: { x: 0, y: 0, scale: 50, rotation: 0 } },
    liftedClips: [{ id: 'u1', sourceId: 'orange', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 1, videoTrack: -1 }],
  });
  // A phone video stored landscape (white left, grey right) with a quarter-turn display rotation,
  // turned back by the user: it shows, and must export, landscape.
  const stored = path.join(mediaDir, 'stored.mp4');
  const phone = { path: path.join(mediaDir, 'phone.mp4'), seconds: 6 };
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=160x180:d=6,pad=320:180:0:0:color=gray',
    '-f', 'lavfi', '-i', 'sine=f=440:d=6', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', stored,
  ]);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', stored, '-c', 'copy', '-metadata:s:v', 'rotate=90', phone.path]);
  writeProject(projectsDir, 'turned', 'Turned', phone, { width: 320, height: 180, fps: 30, quality: 'small' }, { turn: { rotation: 0, turn: 90 } });
  // Bright footage at 1080p: at 480p its picture is 853.33 px wide, a third of a pixel short of the frame.
  const bright = { path: path.join(mediaDir, 'bright.mp4'), seconds: 2 };
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0xf0f0f0:s=1920x1080:r=30:d=2', '-f', 'lavfi', '-i', 'sine=f=440:d=2',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', bright.path,
  ]);
  writeProject(projectsDir, 'bright', 'Bright', bright, { width: 1920, height: 1080, fps: 30, quality: 'small' }, { facts: { width: 1920, height: 1080 } });
  // Two halves of one take joined by a light leak, the first one's sound run through a compressor.
  const half = (id, from, more) => ({ id, sourceId: 'talk', in: from, out: from + 3, transcript: null, mask: null, trimmedGaps: [], ...more });
  writeProject(projectsDir, 'leak', 'Leak', short, { width: 320, height: 180, fps: 30, quality: 'small' }, {
    clips: [
      half('c1', 0, { transition: { kind: 'lightLeak', duration: 1, partnerClipId: 'c2' }, audioSettings: { compressor: true, compressorThreshold: -40, compressorRatio: 4 } }),
      half('c2', 3),
    ],
  });
  // Plain dark footage (no red anywhere) with a picture on track 1, for a title added by hand.
  const dark = { path: path.join(mediaDir, 'dark.mp4'), seconds: 6 };
  makeDarkClip(dark.path);
  writeProject(projectsDir, 'titled', 'Titled', dark, { width: 640, height: 360, fps: 30, quality: 'small' }, {
    liftedClips: [{ id: 'l1', sourceId: 'talk', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 3, videoTrack: 1, transform: { x: 30, y: 30, scale: 30 } }],
  });
  // The plain talk with the bitrates its file really has, from which the quality cards tell sizes.
  const rates = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,bit_rate', '-of', 'json', short.path], { encoding: 'utf8' })).streams;
  const rate = (type) => Number(rates.find((s) => s.codec_type === type).bit_rate);
  writeProject(projectsDir, 'sized', 'Sized', short, { width: 320, height: 180, fps: 30 }, {
    facts: { videoBitrate: rate('video'), audioBitrate: rate('audio'), audioSampleRate: 44100, audioChannels: 1 },
  });
  // The same dark footage alone, for a gradient and a callout added from the Elements panel.
  writeProject(projectsDir, 'elements', 'Elements', dark, { width: 640, height: 360, fps: 30, quality: 'small' });
  // The plain talk again, exported through the advanced view.
  writeProject(projectsDir, 'advanced', 'Advanced', short, { width: 320, height: 180, fps: 30 });
  // A white square on a transparent picture above the same footage, for a still look.
  const pic = path.join(mediaDir, 'square.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=200x200,format=rgba,pad=400:400:100:100:color=black@0', '-frames:v', '1', pic]);
  writeProject(projectsDir, 'stills', 'Stills', dark, { width: 1280, height: 720, fps: 30, quality: 'small' }, {
    sources: [{ id: 'pic', sourcePath: pic, proxyPath: pic, info: { duration: 5, hasVideo: true, hasAudio: false, isImage: true, hasAlpha: true, width: 400, height: 400 } }],
    liftedClips: [{ id: 'l1', sourceId: 'pic', in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0, videoTrack: 1, audioEnabled: false }],
  });
  writeProject(projectsDir, 'long', 'Long take', long, { width: 1920, height: 1080, fps: 30, quality: 'high' });
  // The first 20 seconds of the same footage at 720p: long enough to minimise the editor during it.
  writeProject(projectsDir, 'mid', 'Mid take', { path: long.path, seconds: 20 }, { width: 1280, height: 720, fps: 30, quality: 'small' });
  writeSourceProjects(projectsDir, mediaDir);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
});

after(async () => {
  await desktop?.stop();
});

test('exports the open project to an MP4 with even loudness and a subtitle track', async () => {
  await openProjectCard(page, 'Talk');
  const choose = async () => {
    assert.equal(await page.evaluate(`document.querySelector('.lq-export-file-name').value`), 'Talk');
    await setField('.lq-export-loudness', 'streaming');
    assert.equal(await text('.lq-export-format option[value="video:mp4"]'), 'MP4 — Plays everywhere (.mp4)');
    assert.equal(await text('.lq-export-subtitles-note'), 'Viewers can turn the subtitles on and off. Some players show them straight away in MP4 and MOV.');
    await press('the subtitle switch', '.lq-export-subtitles');
  };
  const file = await exportMp4({ choose });
  assert.equal(file, path.join(exportsDir, 'Talk.mp4'));
  // The done view lists what the export was started with.
  const summary = await page.evaluate(`Object.fromEntries([...document.querySelectorAll('.lq-export-settings-summary > div')].map((row) => [row.dataset.row, row.querySelector('dd').textContent]))`);
  assert.deepEqual(
    { file: summary.file, destination: summary.destination, loudness: summary.loudness, subtitles: summary.subtitles, container: summary.container },
    { file: 'Talk.mp4', destination: exportsDir, loudness: 'Streaming (−14 LUFS)', subtitles: 'On', container: 'MP4' },
  );

  const probed = probe(file);
  assert.ok(Math.abs(Number(probed.format.duration) - 6) < 0.2, JSON.stringify(probed.format));
  assert.deepEqual(probed.streams.map((s) => s.codec_name).sort(), ['aac', 'h264', 'mov_text']);
  assert.equal(probed.streams.find((s) => s.codec_type === 'subtitle').tags.language, 'eng');
  // The page's canvas drew the title's box and the captions' box; ffmpeg laid them on the picture.
  // Rows 39 and 143 cross the boxes' padding above the glyphs (180 rows: the title centred at 30 %,
  // the captions at 85 %). The footage's own moving pattern has a little pure green of its own.
  const green = [0, 255, 0];
  const blue = [0, 0, 255];
  assert.ok(pixelsOf(file, 1.5, 39, green) >= 25, 'the title box at 1.5 s');
  const ownGreen = pixelsOf(talkFootage, 4, 39, green);
  assert.ok(pixelsOf(file, 4, 39, green) <= ownGreen + 5, `no title after its window: ${pixelsOf(file, 4, 39, green)} green pixels, the footage's own ${ownGreen}`);
  assert.ok(pixelsOf(file, 1.5, 143, blue) >= 25, 'the caption box at 1.5 s');
  const lufs = integratedLufs(file);
  assert.ok(Math.abs(lufs + 14) < 1, `integrated loudness ${lufs} LUFS`);
  assert.deepEqual(readdirSync(exportsDir), ['Talk.mp4']);

  // The dialog's choices are now the project's own, saved with it.
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'talk.json');
  const output = await waitFor('the export settings saved with the project', () => {
    const saved = JSON.parse(readFileSync(projectFile, 'utf8')).transcript.output;
    return saved.saveFolder ? saved : null;
  });
  assert.equal(output.saveFolder, exportsDir);
  assert.equal(output.fileName, 'Talk');
  assert.equal(output.loudness, 'streaming');
  assert.equal(output.subtitleTrack, true);
  // "Copy path" puts the file's path on the clipboard.
  await press('Copy path', 'button.lq-export-copy-path', 'Copy path');
  await waitFor('the copy note', async () => (await text('.lq-export-copy-note')) === 'Copied');
  const { result } = await page.client.Runtime.evaluate({ expression: 'navigator.clipboard.readText()', awaitPromise: true, returnByValue: true, userGesture: true });
  assert.equal(result.value, file);
  await closeExportDialog(page);
});

test('a cancelled export stops ffmpeg and leaves the earlier file as it was', async () => {
  const existing = path.join(exportsDir, 'Long take.mp4');
  writeFileSync(existing, 'the earlier export');
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Long take');
  await press('Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => text('.lq-export-dialog h2'));
  // The warning comes a moment after the dialog opens and moves the footer down: a press on Export
  // before it lands may miss the button.
  assert.equal(await waitFor('the replace warning', () => text('.lq-export-replace')), 'Long take.mp4 already exists in this folder. Exporting will replace it.');
  await press('Export MP4', 'button.lq-export-start', 'Export MP4');
  await waitFor('rendering under way', async () => {
    const percent = await text('.lq-export-percent');
    return percent !== null && Number.parseInt(percent, 10) > 0 && ffmpegChildren().length > 0;
  }, 120_000, 50);
  await press('Cancel export', 'button.lq-export-cancel', 'Cancel export');
  await press('Delete partial file', '.lq-export-confirm button', 'Delete partial file');
  await waitFor('the cancel notice', async () => (await text('.lq-export-notice'))?.includes('Export canceled — the partial file was deleted.'), 30_000);
  await waitFor('ffmpeg gone', () => ffmpegChildren().length === 0, 10_000);
  assert.equal(readFileSync(existing, 'utf8'), 'the earlier export');
  assert.deepEqual(readdirSync(exportsDir).sort(), ['Long take.mp4', 'Talk.mp4']);
});

test('minimising the editor during an export shows the progress window; it shows the finished file, and bringing the editor back closes it', async () => {
  // The dialog is still open on its settings after the cancel.
  await press('Cancel', '.lq-export-dialog button', 'Cancel');
  await waitFor('the dialog closed', async () => (await text('.lq-export-dialog h2')) === null);
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Mid take');
  await press('Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => text('.lq-export-dialog h2'));
  // The 720p project exported at 360p.
  await setField('.lq-export-resolution', '360');
  await press('Export MP4', 'button.lq-export-start', 'Export MP4');
  await waitFor('rendering under way', async () => Number.parseInt((await text('.lq-export-percent')) ?? '0', 10) > 0, 120_000, 50);
  await press('Minimize', '.lq-export-dialog button', 'Minimize');
  const [mini] = await waitFor('the progress window on screen', () => {
    const ids = desktop.windows('Exporting');
    return ids.length > 0 ? ids : undefined;
  }, 30_000);
  // Bottom-right of the 1920 x 1080 screen, 16 pixels from both edges.
  const place = desktop.windowInfo(mini);
  assert.deepEqual([place.x, place.y, place.width, place.height], [1604, 992, 300, 72]);
  const card = await desktop.connect(app.port, '/recorder.html');
  const miniText = (selector) => card.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);
  await waitFor('the progress in the small window', async () => /^Exporting · \d+%$/.test(await miniText('.lq-export-mini-title')), 30_000);
  // The export ends while the editor is away: the small window stays with the finished file.
  await waitFor('the finished export in the small window', async () => (await miniText('.lq-export-mini-title')) === 'Export complete', 300_000, 250);
  assert.equal(await miniText('.lq-export-mini-detail'), 'Mid take.mp4');
  const mid = path.join(exportsDir, 'Mid take.mp4');
  assert.ok(Math.abs(Number(probe(mid).format.duration) - 20) < 0.2);
  const size = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', mid], { encoding: 'utf8' });
  assert.equal(size.trim(), '640,360');
  // The window goes as the click lands: its DevTools connection may close before the last answer.
  await pressIn(card, 'Open Lumenquill', '.lq-export-mini-open', 'Open Lumenquill').catch((error) => {
    if (!/WebSocket connection closed/.test(error.message)) throw error;
  });
  await waitFor('the progress window closed', () => desktop.windows('Exporting').length === 0, 30_000);
  assert.equal(await text('.lq-export-done-name'), 'Mid take.mp4');
  assert.ok(ffmpegChildren().length === 0);
});

test('a picture on the track below the storyline shows in the export around the storyline picture', async () => {
  await closeExportDialog(page);
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Under');
  const file = await exportMp4();
  assert.equal(file, path.join(exportsDir, 'Under.mp4'));
  assert.ok(Math.abs(Number(probe(file).format.duration) - 6) < 0.2);
  // Row 20 lies above the half-size storyline picture (rows 45 to 135): the lower picture's orange
  // fills it while the lower clip plays, black before and after.
  const orange = [255, 165, 0];
  assert.ok(pixelsOf(file, 2, 20, orange) > 300, 'the lower picture at 2 s');
  assert.ok(pixelsOf(file, 2, 90, orange) < 260, 'the storyline picture over it');
  assert.ok(pixelsOf(file, 0.5, 20, orange) < 10, 'nothing below before 1 s');
  assert.ok(pixelsOf(file, 4, 20, orange) < 10, 'nothing below after 3 s');
  await closeExportDialog(page);
});

test('a phone video the user turned back exports turned, not as recorded', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Turned');
  const file = await exportMp4();
  assert.equal(file, path.join(exportsDir, 'Turned.mp4'));
  const [picture] = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'json', file], { encoding: 'utf8' })).streams;
  assert.deepEqual([picture.width, picture.height], [320, 180]);
  // Landscape across the whole frame: white on the left half of the middle row, grey on the right.
  // Decoded with its own rotation it would stand upright between bars, grey above white.
  assert.ok(pixelsOf(file, 2, 90, [255, 255, 255]) > 140, 'white on the left');
  assert.ok(pixelsOf(file, 2, 90, [128, 128, 128]) > 140, 'grey on the right');
  await closeExportDialog(page);
});

test('bright 1080p footage exported at 480p fills the frame to both edges, as the preview shows it', async () => {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, 'Bright');
  // The preview's picture just inside its right edge.
  const shown = await waitFor('the footage in the preview', async () => {
    const pixel = await stagePixel(page, 0.99, 0.5);
    return pixel.r > 200 ? pixel : null;
  });
  const file = await exportMp4({ choose: () => setField('.lq-export-resolution', '480') });
  assert.equal(file, path.join(exportsDir, 'Bright.mp4'));
  const [width, height] = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim().split(',').map(Number);
  assert.deepEqual([width, height], [854, 480]);
  const row = execFileSync('ffmpeg', ['-v', 'error', '-ss', '1', '-i', file, '-frames:v', '1', '-vf', 'format=rgb24,crop=iw:1:0:240', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  const column = (x) => [...row.subarray(3 * x, 3 * x + 3)];
  // The edge columns are as bright as the preview's picture at the same place, not a dark line.
  const near = (rgb) => rgb.every((v, i) => Math.abs(v - [shown.r, shown.g, shown.b][i]) < 16);
  for (const x of [0, 1, Math.floor(0.99 * width), width - 2, width - 1]) assert.ok(near(column(x)), `column ${x}: ${column(x)}, the preview ${JSON.stringify(shown)}`);
  await closeExportDialog(page);
});

/** The loudest sample of the file's sound between two times, in dBFS. */
function peakDb(file, from, to) {
  const out = execFileSync('sh', ['-c', 'ffmpeg -hide_banner -nostats -ss "$2" -t "$3" -i "$1" -map 0:a:0 -af volumedetect -f null - 2>&1', 'sh', file, String(from), String(to - from)], { encoding: 'utf8' });
  return Number(/max_volume: (-?[\d.]+) dB/.exec(out)?.[1]);
}

test('a light leak between two clips lights up the export, and a compressed clip exports quieter', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Leak');
  const file = await exportMp4({
    // The project keeps its 180-line picture; matching the 320 x 180 footage would give the least choice.
    choose: async () => assert.equal(await text('.lq-export-resolution option[value="match"]'), 'Match footage · 480p'),
  });
  assert.equal(file, path.join(exportsDir, 'Leak.mp4'));
  assert.ok(Math.abs(Number(probe(file).format.duration) - 6) < 0.2);
  // At the cut the light screens over the picture at a third of its height: that row is far
  // brighter than the same moment of the footage, and the same as it away from the transition.
  const talk = path.join(projectFolders(desktop).mediaDir, 'talk.mp4');
  const brightness = (of, at) => {
    const row = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', of, '-frames:v', '1', '-vf', 'format=rgb24,crop=iw:1:0:63', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
    return row.reduce((sum, value) => sum + value, 0) / row.length;
  };
  assert.ok(brightness(file, 3) - brightness(talk, 3) > 40, `the light at the cut: ${brightness(file, 3)} over ${brightness(talk, 3)}`);
  assert.ok(Math.abs(brightness(file, 1) - brightness(talk, 1)) < 10, `no light before the transition: ${brightness(file, 1)}`);
  // The tone peaks near -18 dBFS; 18 dB over the compressor's threshold at a ratio of 4 it loses
  // about 13 dB. The second clip, without the compressor, keeps its level.
  assert.ok(peakDb(file, 0.5, 2) < -26, `compressed: ${peakDb(file, 0.5, 2)} dB`);
  assert.ok(peakDb(file, 4, 5.5) > -24, `as recorded: ${peakDb(file, 4, 5.5)} dB`);
  await closeExportDialog(page);
});

/** Pixels of the file's whole frame at a time that are plainly red, and plainly white. */
function redAndWhite(file, at) {
  const frame = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', 'format=rgb24', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  let red = 0;
  let white = 0;
  for (let i = 0; i + 2 < frame.length; i += 3) {
    const [r, g, b] = [frame[i], frame[i + 1], frame[i + 2]];
    if (r > 180 && g < 80 && b < 80) red += 1;
    if (r > 200 && g > 200 && b > 200) white += 1;
  }
  return { red, white };
}

test('a Title added from the Text panel lands above the pictures; "World" typed and made red exports red', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Titled');
  await press('the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  await press('the Title preset', '.textPanel__tile', 'Add Title text at the playhead, or drag onto the timeline');
  // The picture is on track 1, so the title goes to track 2 and is drawn over it.
  const layer = await waitFor('the title in the preview', () =>
    page.evaluate(`(() => {
      const layer = document.querySelector('.lq-preview-text');
      const canvas = layer?.querySelector('canvas[data-drawn]');
      return canvas ? { track: layer.dataset.track, words: layer.textContent, z: Number(layer.style.zIndex) } : null;
    })()`),
  );
  assert.deepEqual([layer.track, layer.words], ['2', 'Your title']);
  const storyline = await page.evaluate(`Number(document.querySelector('.videoStorylineFrame').style.zIndex)`);
  assert.ok(layer.z > storyline, `the title (z ${layer.z}) over the storyline picture (z ${storyline})`);

  // The new clip is selected: the inspector shows its text. Type over the preset's words.
  if (!(await page.evaluate(`!!document.querySelector('.inspectorPanel')`))) await press('the inspector button', '.lq-activity-right .lq-activity-button', 'Inspector');
  const box = '.inspectorText__content[role="textbox"]';
  await waitFor('the text box', () => page.evaluate(`document.querySelector('${box}')?.textContent === 'Your title'`));
  await page.evaluate(`(() => { const box = document.querySelector('${box}'); box.focus(); document.getSelection().selectAllChildren(box); return true; })()`);
  await page.client.Input.insertText({ text: 'Hello World' });
  await waitFor('the typed words in the preview', () => page.evaluate(`document.querySelector('.lq-preview-text [data-text-content]')?.textContent === 'Hello World'`));
  // Select "World" in the box, then give the selection a red typed into its hex field.
  await page.evaluate(`(() => {
    const box = document.querySelector('${box}');
    box.focus();
    const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
    let at = 0; const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (at <= 6 && 6 <= at + node.length) range.setStart(node, 6 - at);
      if (at <= 11 && 11 <= at + node.length) range.setEnd(node, 11 - at);
      at += node.length;
    }
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(range);
    return true;
  })()`);
  const hex = 'input[aria-label="Selected text hex color"]';
  await waitFor('the selection in the toolbar', () => page.evaluate(`!!document.querySelector('${hex}')`));
  await page.evaluate(`document.querySelector('${hex}').focus(), true`);
  await setField(hex, '#ff0000');
  await page.evaluate(`document.querySelector('${hex}').blur(), true`);
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'titled.json');
  const saved = await waitFor('the red range saved', () => {
    const doc = JSON.parse(readFileSync(projectFile, 'utf8'));
    const title = doc.transcript.liftedClips?.find((c) => c.sourceId === 'text');
    return title?.text?.colorRanges?.length ? title : null;
  });
  assert.equal(saved.text.content, 'Hello World');
  assert.equal(saved.text.color, '#ffffff');
  assert.deepEqual(saved.text.colorRanges, [{ start: 6, end: 11, color: '#ff0000' }]);
  assert.equal(saved.videoTrack, 2);

  const file = await exportMp4();
  assert.equal(file, path.join(exportsDir, 'Titled.mp4'));
  // The title lasts 5 s from the playhead at 0: at its middle "World" is red and "Hello" white.
  const middle = redAndWhite(file, saved.connectStartSec + (saved.out - saved.in) / 2);
  assert.ok(middle.red > 300, `red text at the clip's middle: ${middle.red} pixels`);
  assert.ok(middle.white > 300, `white text at the clip's middle: ${middle.white} pixels`);
  assert.ok(redAndWhite(file, 5.5).red < 20, 'no title after its window');
  await closeExportDialog(page);
});

/** The megabytes a card or the summary line tells, "~0.4 MB" read as 0.4. */
const megabytes = (label) => Number(/~?([\d.]+) MB/.exec(label ?? '')?.[1]);

test('at 25 fps the Small card tells its size and the file comes out near it; a maximum file size is kept, and one too small is refused', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Sized');
  const card = (id) => `.lq-export-preset[data-preset="${id}"]`;
  let small;
  const file = await exportMp4({
    choose: async () => {
      await setField('.lq-export-fps', '25');
      await setField('.lq-export-speed', 'faster');
      const full = megabytes(await waitFor('the full-quality size', () => text(`${card('recommended')} .lq-export-preset-size`)));
      small = megabytes(await text(`${card('small')} .lq-export-preset-size`));
      assert.ok(small > 0 && small < full, `Small ${small} MB under Full quality ${full} MB`);
      await press('the Small card', card('small'));
      await waitFor('Small chosen', () => page.evaluate(`document.querySelector('${card('small')}').getAttribute('aria-checked') === 'true'`));
      assert.equal(megabytes(await text('.lq-export-summary')), small);
    },
  });
  assert.equal(file, path.join(exportsDir, 'Sized.mp4'));
  const bytes = statSync(file).size;
  // The done view tells the file's own size and length.
  assert.equal(await text('.lq-export-done-facts'), `${(bytes / 1e6).toFixed(1)} MB · 0:06`);
  assert.ok(bytes > (small * 1e6) / 3 && bytes < small * 1e6 * 3, `${bytes} bytes against the ~${small} MB told`);
  const rate = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=r_frame_rate', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();
  assert.equal(rate, '25/1');
  await closeExportDialog(page);

  const choose = async () => {
    // The maximum file size is a rate control of the advanced view.
    await press('Advanced', '.lq-export-mode button', 'Advanced');
    await waitFor('the rate control', () => page.evaluate(`!!document.querySelector('.lq-export-rate-control')`));
    await setField('.lq-export-rate-control', 'size');
    await waitFor('the size field', () => page.evaluate(`!!document.querySelector('.lq-export-target-mb')`));
    await setField('.lq-export-target-mb', '0.05');
    assert.equal(
      await waitFor('the refusal', () => text('.lq-export-size-note')),
      '0.05 MB is too small for this much video. Try at least 1 MB.',
    );
    assert.equal(await page.evaluate(`document.querySelector('button.lq-export-start').disabled`), true);
    await setField('.lq-export-target-mb', '0.3');
    await waitFor('the refusal gone', async () => (await text('.lq-export-size-note')) === null);
  };
  assert.equal(await exportMp4({ choose }), file);
  const sized = statSync(file).size;
  assert.ok(sized <= 300_000 && sized > 100_000, `${sized} bytes under a 0.3 MB maximum`);
  assert.ok(Math.abs(Number(probe(file).format.duration) - 6) < 0.2);
  await closeExportDialog(page);
});

test('a Sunset gradient and a red callout rectangle added from the Elements panel show in the preview and in the export; an outline tried on the callout and on a still picture shows as a draft, then as a picture of its own', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Elements');
  await press('the Elements view', '.lq-activity-left .lq-activity-button', 'Elements');
  await press('the Sunset tile', '.elementsPanel__tile', 'Add a sunset gradient clip at the playhead, or drag onto the timeline');
  const projectFile = path.join(projectFolders(desktop).projectsDir, 'elements.json');
  const saved = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
  const fill = await waitFor('the gradient clip saved', () => {
    const doc = saved();
    const source = doc.sources.find((s) => s.gradient);
    return source && doc.clips.some((c) => c.sourceId === source.id) ? source : null;
  }, 30_000);
  // The fill is drawn at the project's canvas size (the 640 x 360 output, 1080 rows high).
  assert.equal(fill.id, 's2');
  assert.deepEqual([fill.info.width, fill.info.height, fill.info.isImage], [1920, 1080, true]);
  assert.match(path.basename(fill.sourcePath), /^lumenquill-gradient-[0-9a-f]{16}-1920x1080\.png$/);
  // The playhead was at 0, so the gradient leads the storyline for its 5 seconds.
  assert.deepEqual(saved().clips.map((c) => [c.sourceId, c.out - c.in]), [[fill.id, 5], ['talk', 6]]);

  // The same callout twice: one made picture, two clips on the tracks above.
  const callout = '.elementsPanel__tile[data-element-graphic="callout-rectangle"]';
  for (let i = 0; i < 2; i += 1) {
    await page.evaluate(`document.querySelector('${callout}').click(), true`);
    await waitFor('the callout clip saved', () => (saved().liftedClips ?? []).length === i + 1, 30_000);
  }
  const doc = saved();
  const graphics = doc.sources.filter((s) => s.elementGraphic);
  assert.equal(graphics.length, 1);
  assert.deepEqual([graphics[0].id, graphics[0].elementGraphic, graphics[0].info.width, graphics[0].info.height], ['eg1', { id: 'callout-rectangle', version: 3 }, 1200, 720]);
  assert.deepEqual(doc.liftedClips.map((c) => [c.sourceId, c.videoTrack, c.transform?.scale]), [['eg1', 1, 25], ['eg1', 2, 25]]);

  const shown = await waitFor('both pictures in the preview', () =>
    page.evaluate(`(() => {
      const still = document.querySelector('.videoStorylineFrame img.lq-preview-still');
      const layer = document.querySelector('img.lq-preview-layer');
      const size = (img) => (img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null);
      return size(still) && size(layer) ? { still: size(still), layer: size(layer) } : null;
    })()`),
  );
  assert.deepEqual(shown, { still: [1920, 1080], layer: [1200, 720] });

  const file = await exportMp4();
  assert.equal(file, path.join(exportsDir, 'Elements.mp4'));
  const [width, height] = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim().split(',').map(Number);
  const rowOf = (at, row) => execFileSync('ffmpeg', ['-v', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `format=rgb24,crop=iw:1:0:${Math.round(row)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  const colourAt = (at, x, y) => [...rowOf(at, y).subarray(3 * x, 3 * x + 3)];
  // The 135-degree gradient runs from pink in the top left corner to amber in the bottom right (the
  // encoder's colour conversion moves saturated colours a little, so their family is checked).
  const [topLeft, bottomRight, after] = [colourAt(1, 1, 2), colourAt(1, width - 2, height - 3), colourAt(5.5, 1, 2)];
  assert.ok(topLeft[0] > 200 && topLeft[1] < 100 && topLeft[2] > 100, `pink in the top left: ${topLeft}`);
  assert.ok(bottomRight[0] > 200 && bottomRight[1] > 150 && bottomRight[2] < 110, `amber in the bottom right: ${bottomRight}`);
  assert.ok(after.every((v) => v < 80), `the dark footage after the gradient: ${after}`);
  // The callout's frame, the fitted picture's full height at a quarter scale, spans the middle
  // quarter of the rows; its red top edge lies just below three eighths of the height. Against the
  // gradient a little above it, the edge's pixels are as red and far less green.
  const redder = (row) => {
    const line = rowOf(1, row);
    const above = rowOf(1, 0.34 * height);
    let count = 0;
    for (let i = 0; i + 2 < line.length; i += 3) if (line[i] > 200 && above[i + 1] - line[i + 1] > 25) count += 1;
    return count;
  };
  const topEdge = Math.max(...[0.38, 0.384, 0.388, 0.392].map((f) => redder(f * height)));
  assert.ok(topEdge > width * 0.15, `the callout's top edge: ${topEdge} red pixels`);
  assert.ok(redder(height / 2) < width * 0.05, 'the callout is a frame, open in the middle');
  await closeExportDialog(page);

  // The second callout is still selected. A colour typed for its outline while the outline is off
  // only tries it: both clips of the picture show a drawn draft in the preview, and the selected one
  // grows a little so the frame keeps its size inside the wider picture.
  const outline = 'section[data-inspector-section="outline"]';
  await waitFor('the graphic in the inspector', () => page.evaluate(`!!document.querySelector('${outline} input.inspectorHex')`));
  // The outline section starts folded: open it, as its fields take no focus while folded.
  await page.evaluate(`document.querySelector('${outline} summary').click(), true`);
  await waitFor('the outline section open', () => page.evaluate(`document.querySelector('${outline} details').open`));
  await page.evaluate(`(() => {
    const input = document.querySelector('${outline} input.inspectorHex');
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '#00ff00');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.blur();
    return true;
  })()`);
  const layers = () => page.evaluate(`[...document.querySelectorAll('img.lq-preview-layer')].map((img) => ({
    draft: img.src.startsWith('data:image/svg+xml'), green: img.src.includes('%2300ff00'), size: [img.naturalWidth, img.naturalHeight], transform: img.style.transform }))`);
  let lastLayers = null;
  const drafted = await waitFor('the drafts in the preview', async () => {
    const shownLayers = (lastLayers = await layers());
    return shownLayers.length === 2 && shownLayers.every((l) => l.draft && l.green) ? shownLayers : null;
  }).catch(async (error) => {
    const state = await page.evaluate(`({ hex: document.querySelector('${outline} input.inspectorHex')?.value, sections: [...document.querySelectorAll('[data-inspector-section]')].map((s) => s.dataset.inspectorSection), time: document.querySelector('.lq-transport-time')?.textContent })`);
    throw new Error(`${error.message}: ${JSON.stringify({ lastLayers, state })}`);
  });
  assert.notEqual(drafted[0].transform, drafted[1].transform, 'the selected clip previews a larger scale');
  assert.equal(saved().sources.filter((s) => s.elementGraphic).length, 1, 'a draft makes no source');

  // Switching the outline on makes the outlined picture, a source of its own that only the selected
  // clip takes, scaled by the picture's 5 % more room (18 units a side around 720).
  await page.evaluate(`document.querySelector('${outline} input[role="switch"]').click(), true`);
  const outlined = await waitFor('the outlined graphic saved', () => {
    const now = saved();
    const source = now.sources.find((s) => s.elementGraphic?.look?.outline);
    return source && now.liftedClips.some((c) => c.sourceId === source.id) ? { source, clips: now.liftedClips } : null;
  }, 30_000);
  assert.deepEqual([outlined.source.id, outlined.source.elementGraphic.look.outline, outlined.source.elementGraphic.paddingScale], ['eg2', { color: '#00ff00', thickness: 30 }, 1.05]);
  assert.deepEqual(outlined.clips.map((c) => [c.sourceId, c.transform.scale]).sort(), [['eg1', 25], ['eg2', 26.25]]);
  const pictures = await waitFor('the outlined picture in the preview', async () => {
    const shownLayers = await layers();
    return shownLayers.length === 2 && shownLayers.every((l) => !l.draft && l.size[0] > 0) ? shownLayers.map((l) => l.size).sort() : null;
  });
  assert.deepEqual(pictures, [[1200, 720], [1260, 756]]);

  // A still picture gets a green outline around its opaque square from the inspector: tried first
  // as a draft at the picture's own size, then made as a padded picture of its own that shows in
  // the preview and in the export, the clip scaled so the square keeps its size.
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Stills');
  const stillCard = '.timelineClipCard[data-clip-id="l1"]';
  const { x, y } = await uncoveredPoint(page, stillCard);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
  const stillOutline = 'section[data-inspector-section="still_outline"]';
  await waitFor('the still look in the inspector', () => page.evaluate(`!!document.querySelector('${stillOutline} input.inspectorHex')`));
  await page.evaluate(`document.querySelector('${stillOutline} summary').click(), true`);
  await waitFor('the still outline section open', () => page.evaluate(`document.querySelector('${stillOutline} details').open`));
  await page.evaluate(`(() => {
    const input = document.querySelector('${stillOutline} input.inspectorHex');
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '#00ff00');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.blur();
    return true;
  })()`);
  const stillLayer = () => page.evaluate(`(() => {
    const img = document.querySelector('img.lq-preview-layer');
    return img && img.complete && img.naturalWidth > 0 ? { draft: img.src.startsWith('blob:'), size: [img.naturalWidth, img.naturalHeight] } : null;
  })()`);
  assert.deepEqual(await waitFor('the still draft in the preview', async () => ((await stillLayer())?.draft ? stillLayer() : null)), { draft: true, size: [400, 400] });
  await page.evaluate(`document.querySelector('${stillOutline} input[role="switch"]').click(), true`);
  const stillsFile = path.join(projectFolders(desktop).projectsDir, 'stills.json');
  const still = await waitFor('the still look saved', () => {
    const now = JSON.parse(readFileSync(stillsFile, 'utf8')).transcript;
    const source = now.sources.find((s) => s.stillLook);
    const clip = now.liftedClips.find((c) => c.id === 'l1');
    return source && clip.sourceId === source.id ? { source, clip } : null;
  }, 30_000);
  // 400 px: n = 400, outline reach 11.2 and shadow reach 38.72 a side, so 1 + 2 x 49.92 / 400.
  assert.deepEqual([still.source.id, still.source.stillLook], ['sl1', { of: 'pic', paddingScale: 1.2496, outline: { color: '#00ff00', thickness: 30 } }]);
  assert.deepEqual([still.source.info.width, still.source.info.height, still.clip.transform.scale], [500, 500, 124.96]);
  assert.deepEqual(await waitFor('the still look in the preview', async () => ((await stillLayer())?.draft === false ? stillLayer() : null)), { draft: false, size: [500, 500] });
  // The made picture: the square 100 px in from the padding, the green ring hugging its top edge.
  const made = readPng(readFileSync(still.source.sourcePath));
  assert.deepEqual([made.at(0.5, 0.5), made.at(0.5, 148.5 / 500)], [{ r: 255, g: 255, b: 255 }, { r: 0, g: 255, b: 0 }]);

  const stillsExport = await exportMp4();
  assert.equal(stillsExport, path.join(exportsDir, 'Stills.mp4'));
  const pixelOf = (row, column) => [...execFileSync('ffmpeg', ['-v', 'error', '-ss', '1', '-i', stillsExport, '-frames:v', '1', '-vf', `format=rgb24,crop=iw:1:0:${row}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']).subarray(3 * column, 3 * column + 3)];
  // The square fills the middle half of the 720 rows (180 to 540); the 6 px ring lies just above it.
  const [ring, square, footage] = [pixelOf(176, 640), pixelOf(360, 640), pixelOf(100, 640)];
  assert.ok(ring[1] > 150 && ring[0] < 110 && ring[2] < 110, `green above the square: ${ring}`);
  assert.ok(square.every((v) => v > 200), `the white square: ${square}`);
  assert.ok(footage.every((v) => v < 80), `the dark footage around it: ${footage}`);
  await closeExportDialog(page);
});

test('the advanced view exports HEVC by libx265 at a constant bitrate with mono Opus in MKV', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Advanced');
  const choose = async () => {
    await setField('.lq-export-format', 'video:mkv');
    await press('Advanced', '.lq-export-mode button', 'Advanced');
    await waitFor('the advanced view', () => page.evaluate(`!!document.querySelector('.lq-export-video-codec')`));
    await setField('.lq-export-video-codec', 'hevc');
    // Only the HEVC encoders that passed this computer's trial are offered beside Auto.
    const offered = await waitFor('the HEVC encoders tried', () =>
      page.evaluate(`(() => { const values = [...document.querySelectorAll('.lq-export-encoder option')].map((o) => o.value); return values.length > 1 ? values : null; })()`), 60_000);
    assert.ok(offered.includes('libx265') && offered.every((v) => v === 'auto' || v === 'libx265' || v.startsWith('hevc_')), JSON.stringify(offered));
    await setField('.lq-export-encoder', 'libx265');
    await setField('.lq-export-rate-control', 'cbr');
    await waitFor('the bitrate field', () => page.evaluate(`!!document.querySelector('.lq-export-video-bitrate')`));
    await setField('.lq-export-video-bitrate', '1');
    await setField('.lq-export-sound-codec', 'opus');
    await setField('.lq-export-sound-bitrate', '96');
    await setField('.lq-export-channels', '1');
    const summary = await waitFor('the summary with its sound', async () => {
      const line = await text('.lq-export-summary');
      return line?.includes('Opus 96') ? line : null;
    });
    assert.match(summary, /^MKV · Custom · CPU · Opus 96 kbps · ~?[\d.]+ MB$/);
    assert.deepEqual(JSON.parse(await page.evaluate(`localStorage.getItem('ve_encoder_by_codec')`)), { hevc: 'libx265' });
  };
  const file = await exportFromEditor(page, { choose, label: 'Export MKV', timeoutMs: 120_000 });
  assert.equal(file, path.join(exportsDir, 'Advanced.mkv'));
  const read = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration,bit_rate:stream=codec_name,channels', '-of', 'json', file], { encoding: 'utf8' }));
  assert.deepEqual(read.streams.map((s) => [s.codec_name, s.channels ?? null]), [['hevc', null], ['opus', 1]]);
  assert.ok(Math.abs(Number(read.format.duration) - 6) < 0.2, JSON.stringify(read.format));
  // 1 Mbps of picture and 96 kbps of sound, with the container's own few bytes.
  const mbps = Number(read.format.bit_rate) / 1e6;
  assert.ok(mbps > 0.9 && mbps < 1.35, `${mbps} Mbps`);
  await closeExportDialog(page);
});

test('a part file left by an export that never ended is removed at the next start of the pages', async () => {
  const left = path.join(exportsDir, 'Crashed.0b7c2a4e-5d1f-4c8e-9a63-2f4d8e1b7c90.lumenquill-part.mp4');
  writeFileSync(left, 'half an export');
  await page.evaluate(`localStorage.setItem('ve_export_part_files', ${JSON.stringify(JSON.stringify([left]))}), true`);
  await page.evaluate('location.reload(), true');
  await waitFor('the part file swept', () => !readdirSync(exportsDir).includes(path.basename(left)), 30_000);
  await waitFor('the record cleared', async () => (await page.evaluate(`localStorage.getItem('ve_export_part_files')`)) === null, 10_000);
  assert.deepEqual(readdirSync(exportsDir).sort(), [
    'Advanced.mkv', 'Bright.mp4', 'Elements.mp4', 'Leak.mp4', 'Long take.mp4', 'Mid take.mp4', 'Sized.mp4', 'Stills.mp4', 'Talk.mp4', 'Titled.mp4', 'Turned.mp4', 'Under.mp4',
  ]);
});

test('closing the editor during an export ends the application, and the next start opens it again', async () => {
  // The sweep's reload left the projects home on screen.
  await waitFor('the projects home', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`), 30_000);
  await openProjectCard(page, 'Long take');
  await press('Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => text('.lq-export-dialog h2'));
  // An earlier file of the name is warned about, which moves the button.
  if (readdirSync(exportsDir).includes('Long take.mp4')) await waitFor('the replace warning', () => text('.lq-export-replace'));
  await press('Export MP4', 'button.lq-export-start', 'Export MP4');
  await waitFor('rendering under way', async () => Number.parseInt((await text('.lq-export-percent')) ?? '0', 10) > 0, 120_000, 50);
  // The progress window the export keeps ready goes after the editor's: the application must end
  // with it rather than stay behind without a window, holding every later start.
  const main = await desktop.mainWindow();
  assert.deepEqual(await desktop.closeWindow(main, 'the application to end', () => endedNow(app)), { code: 0, signal: null });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await waitFor('the projects home of the new start', () => page.evaluate(`document.querySelector('.lq-home-header') !== null`), 30_000);
  // The part file of the export cut short is swept by that start.
  await waitFor('no part file left', () => !readdirSync(exportsDir).some((name) => name.endsWith('.lumenquill-part.mp4')), 30_000);
});

// Two projects of three 3-second clips over a 10-second take, with the size and version the
// project read of its file when it was added: in one the take is replaced by a 4-second file while
// the project is open, in the other it is moved away.
const takes = {};

function writeSourceProjects(projectsDir, mediaDir) {
  for (const [id, name] of [['swappedTake', 'Swapped take'], ['movedTake', 'Moved take']]) {
    const take = { path: path.join(mediaDir, `${id}.mp4`), seconds: 10 };
    makeClip(take.path, take.seconds, '320x180');
    const { size, mtimeMs } = statSync(take.path);
    const third = (clipId, from) => ({ id: clipId, sourceId: 'talk', in: from, out: from + 3, transcript: null, mask: null, trimmedGaps: [] });
    writeProject(projectsDir, id, name, take, { width: 320, height: 180, fps: 30, quality: 'small' }, {
      clips: [third('c1', 0), third('c2', 3), third('c3', 6)],
      facts: { sizeBytes: size, sourceVersion: `${size}:${Math.floor(mtimeMs)}` },
    });
    takes[id] = take.path;
  }
}

/** Opens the project, lets `change` befall its take, and exports from the dialog; what the dialog then says. */
async function exportAfter(name, change) {
  if (await page.evaluate(`document.querySelector('.lq-home-header') === null`)) {
    await openMenu(page, 'file');
    await chooseMenuItem(page, 'close-project');
  }
  await openProjectCard(page, name);
  // As a project opens its takes are checked against their files, and a file found changed then is
  // read again as the take (it changed between sessions). The swap is meant to come while the
  // project is open: after the preview has loaded the take, which on a loaded two-core run the
  // swap made straight after the open had beaten.
  await waitFor('the preview of the take', () =>
    page.evaluate(`[...document.querySelectorAll('video.lq-preview-video')].some((v) => v.readyState >= 2)`));
  change();
  const said = await exportMp4().then(
    (file) => `finished as ${path.basename(file)}`,
    (error) => {
      if (error.said === undefined) throw error;
      return error.said;
    },
  );
  await closeExportDialog(page);
  return said;
}

test('a take replaced by a shorter file while its project is open is refused at export, naming the file and both lengths', async () => {
  const said = await exportAfter('Swapped take', () => {
    const shorter = takes.swappedTake.replace(/\.mp4$/, '-next.mp4');
    makeClip(shorter, 4, '320x180');
    renameSync(shorter, takes.swappedTake);
  });
  assert.equal(said, `${takes.swappedTake} has changed since the project read it: it now lasts 4.0s, not 10s, so the clips cut from it would come out wrong or missing. Put the original file back there, then export again.`);
  assert.ok(!readdirSync(exportsDir).some((file) => file.startsWith('Swapped take')), 'nothing is left in the export folder');
});

test('a take moved away while its project is open is refused at export with where it was', async () => {
  const said = await exportAfter('Moved take', () => renameSync(takes.movedTake, path.join(desktop.root, 'moved-away.mp4')));
  assert.equal(said, `The video this project was built from is no longer at ${takes.movedTake}. Your transcript and cuts are safe — locate the file in the Media panel to preview or render.`);
  assert.ok(!readdirSync(exportsDir).some((file) => file.startsWith('Moved take')), 'nothing is left in the export folder');
});
