// Every clip its settings, in the real application: two red clips, the first fading in over 1 s, then
// a red clip with a tone, a tone with no picture beside it, and a project transcript made in the
// application. A fade to black added at the first join with Ctrl+T keeps the first clip's fade-in
// drawn, in the preview and in the exported file alike. Selecting the sound-only clip shows
// its sound sections untabbed (the AI Audio Enhancer, volume, fades, normalise, tone, dynamics,
// stereo, captions) before its speed; the red clip's Video tab ends with Freeze frame at playhead,
// which cuts a two-second freeze frame into the clip at the playhead. A section folded by the user
// opens again when the Clip menu reveals it. The AI Audio Enhancer started in the Audio tab goes on
// and stores its result while the user looks at the Video tab. The export dialog offers the subtitle
// track for the project transcript. A green still on the track above, given a slide in and a wipe
// out in its Animation tab, slides and wipes where the motion puts its edges, in the preview and in
// the exported file alike. A still with a sharp edge, given Blur / Focus for its entrance, spreads that
// edge over the width its blur puts it, in the preview and the exported file alike. In a project of
// its own, pictures show as the export draws them: a cropped picture on the track above shows only
// its crop; a keyed still there, posed, keyframed and sliding in, is keyed and placed alike in the
// preview and the export; a cropped storyline clip wiping in keeps its crop while the wipe runs; and
// a storyline clip that breathes in a loop goes on breathing across the cut a transcript word leaves
// in it, at the phase of the time it has played.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, openMenu, openProjectCard, press, pressKey, pressShown, seekTo, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { exportFromEditor, setField } from './export_fixtures.mjs';
import { readPng, stagePixel } from './pixels.mjs';

let desktop;
let app;
let page;
let projectsDir;
let exportsDir;

const card = (id) => `.timelineClipCard[data-clip-id="${id}"]`;
const STILL_AT = 9;

async function clickCard(id) {
  // A card past the timeline's visible rows is scrolled to first, as the user would.
  await page.evaluate(`document.querySelector(${JSON.stringify(card(id))})?.scrollIntoView({ block: 'nearest', inline: 'nearest' }), true`);
  const { x, y } = await uncoveredPoint(page, card(id));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }
}

const inspector = () =>
  page.evaluate(`(() => {
    const panel = document.querySelector('#right-panel .inspectorPanel');
    return {
      sections: [...(panel?.querySelectorAll('[data-inspector-section]') ?? [])].map((s) => s.dataset.inspectorSection),
      tabs: [...(panel?.querySelectorAll('[role="tab"]') ?? [])].map((t) => t.textContent),
      context: panel?.querySelector('.inspectorContext')?.textContent ?? null,
    };
  })()`);

const seek = (time) => seekTo(page, time);

/** Exports the project under the given name through the export dialog, closes it, and gives the file's path. */
async function exportAs(name) {
  const file = await exportFromEditor(page, { choose: () => setField(page, '.lq-export-file-name', name), label: 'Export MP4', timeoutMs: 180_000 });
  assert.equal(file, path.join(exportsDir, `${name}.mp4`));
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
  return file;
}

/** The red of the preview's picture at its centre, once two reads a moment apart agree. */
async function previewRed() {
  let last = -1;
  return waitFor('a settled preview', async () => {
    // Until the shown video has its frame the stage is black, which holds still as well.
    const framed = await page.evaluate(`[...document.querySelectorAll('video.lq-preview-video')].some((v) => v.style.visibility !== 'hidden' && v.readyState >= 2 && !v.seeking)`);
    if (!framed) {
      last = -1;
      return false;
    }
    const { r } = await stagePixel(page, 0.5, 0.5);
    const settled = Math.abs(r - last) <= 2;
    last = r;
    return settled && { r };
  }, 20_000, 300).then((p) => p.r);
}

/** The red of an exported frame's centre at a time, read by ffmpeg. */
function exportedRed(file, time) {
  const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-vf', 'crop=2:2:iw/2:ih/2', '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).pixel.r;
}

const KEY = { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 10, spill: 0 };

/**
 * The motion project: red (0 to 6 s) under a cropped copy of the next picture until 1.9 s and a
 * keyed still from 2 s, then a blue picture with a yellow left quarter (6 to 10 s), then black with
 * white posts 8 pixels wide at 16 and 296 (from 10 s) whose word "two" is cut. All of it at 320 x
 * 180, the export's size.
 */
function writeMotionProject(mediaDir) {
  const make = (name, args) => {
    const file = path.join(mediaDir, name);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', ...args, file]);
    return file;
  };
  const video = (name, boxes, d) =>
    make(name, ['-f', 'lavfi', '-i', `color=c=black:s=320x180:r=30:d=${d},${boxes.map(([x, w, c]) => `drawbox=x=${x}:y=0:w=${w}:h=180:color=${c}:t=fill`).join(',')}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p']);
  const red = video('moves-red.mp4', [[0, 320, 'red']], 6);
  const split = video('split.mp4', [[0, 320, 'blue'], [0, 80, 'yellow']], 4);
  const posts = video('posts.mp4', [[16, 8, 'white'], [296, 8, 'white']], 8);
  // A blue box 40 x 30 in the middle of a green still.
  const chip = make('chip.png', ['-f', 'lavfi', '-i', 'color=c=0x00ff00:s=160x90,drawbox=x=60:y=30:w=40:h=30:color=blue:t=fill', '-frames:v', '1']);
  const info = (duration) => ({ duration, hasAudio: false, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264' });
  const clip = (id, sourceId, end, more = {}) => ({ id, sourceId, in: 0, out: end, transcript: null, mask: null, trimmedGaps: [], ...more });
  const word = (id, start, end) => ({ id, sourceId: 'posts', text: id, sourceStart: start, sourceEnd: end });
  writeProjectFile(projectsDir, {
    id: 'moves',
    name: 'Moves',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info: info(6) },
        { id: 'split', sourcePath: split, proxyPath: split, info: info(4) },
        { id: 'posts', sourcePath: posts, proxyPath: posts, info: info(8) },
        { id: 'chip', sourcePath: chip, proxyPath: chip, info: { duration: 5, hasAudio: false, hasVideo: true, width: 160, height: 90, isImage: true } },
      ],
      clips: [
        clip('m1', 'red', 6),
        clip('m2', 'split', 4, { crop: { left: 25 }, animation: { wipeIn: 'down' }, fadeEffects: { fadeInSec: 1, fadeInEase: 'linear' } }),
        clip('m3', 'posts', 8, { animation: { loop: 'breathe' } }),
      ],
      // At half size, 20 % of the frame up; its x runs from -25 % to 25 % over its first two seconds.
      liftedClips: [
        { ...clip('t1', 'split', 1.9), connectStartSec: 0, videoTrack: 1, crop: { left: 25 } },
        {
          ...clip('k1', 'chip', 3),
          connectStartSec: 2,
          videoTrack: 1,
          transform: { x: 0, y: -20, scale: 50, rotation: 0 },
          keyframes: { x: [{ t: 0, v: -25 }, { t: 2, v: 25 }] },
          animation: { slideIn: 'left' },
          fadeEffects: { fadeInSec: 0.5 },
          chromaKey: KEY,
        },
      ],
      projectTranscript: { words: [word('one', 0.2, 1), word('two', 1.4, 3.4), word('three', 3.8, 7.8)] },
      cutIds: ['two'],
      trimmedGapIds: [],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
}

const stored = () => JSON.parse(readFileSync(path.join(projectsDir, 'settings.json'), 'utf8')).transcript;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  exportsDir = path.join(desktop.root, 'exports');
  for (const dir of [projectsDir, mediaDir, exportsDir]) mkdirSync(dir, { recursive: true });
  const red = path.join(mediaDir, 'red.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=f=440:d=4', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', red,
  ]);
  const tone = path.join(mediaDir, 'tone.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=3', '-ac', '1', '-ar', '48000', tone]);
  const redInfo = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const toneInfo = { duration: 3, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s16le' };
  const green = path.join(mediaDir, 'green.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x00ff00:s=160x90', '-frames:v', '1', green]);
  const greenInfo = { duration: 5, hasAudio: false, hasVideo: true, width: 160, height: 90, isImage: true };
  // White left of x = 160, black right of it, filling the frame: a sharp edge of known place.
  const edge = path.join(mediaDir, 'edge.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=320x180,drawbox=x=160:y=0:w=160:h=180:color=black:t=fill', '-frames:v', '1', edge]);
  const edgeInfo = { ...greenInfo, width: 320, height: 180 };
  const clip = (id, sourceId, end) => ({ id, sourceId, in: 0, out: end, transcript: null, mask: null, trimmedGaps: [] });
  const word = (n, text, start) => ({ id: `w${n}`, sourceId: 'red', text, sourceStart: start, sourceEnd: start + 0.4 });
  writeProjectFile(projectsDir, {
    id: 'settings',
    name: 'Settings',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info: redInfo },
        { id: 'tone', sourcePath: tone, proxyPath: tone, info: toneInfo },
        { id: 'green', sourcePath: green, proxyPath: green, info: greenInfo },
        { id: 'edge', sourcePath: edge, proxyPath: edge, info: edgeInfo },
      ],
      clips: [{ ...clip('f1', 'red', 2), fadeInSec: 1 }, { ...clip('f2', 'red', 4), in: 2 }, clip('c1', 'red', 4), clip('c2', 'tone', 3)],
      // At half size in the middle of the frame (80 to 240 across, 45 to 135 down), over the tone's black.
      // The edge still before it on the same track, over the end of the red clip and the tone's black.
      liftedClips: [
        { ...clip('e1', 'edge', 1.5), connectStartSec: STILL_AT - 1.7, videoTrack: 1 },
        { ...clip('p1', 'green', 2), connectStartSec: STILL_AT, videoTrack: 1, transform: { x: 0, y: 0, scale: 50, rotation: 0 } },
      ],
      // Words of the application's own transcription: one transcript for the whole project.
      projectTranscript: { words: [word(1, 'hello', 0.2), word(2, 'there', 0.8), word(3, 'friends', 1.4)] },
      cutIds: [],
      trimmedGapIds: [],
      output: { width: 320, height: 180, fps: 30 },
    },
  });
  writeMotionProject(mediaDir);
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Settings');
  // The seek bar spans the whole edit once the media is read.
  await waitFor('the edit on the seek bar', () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.max ?? 0) > 10`), 30_000);
});

after(async () => {
  await desktop?.stop();
});

test('a fade to black added at a join with Ctrl+T keeps the other fade drawn, in the preview and the export alike', async () => {
  const at = await seek(0.3);
  const before = await previewRed();
  assert.ok(before > 30 && before < 130, `under a third into the fade-in the picture is dark red (r ${before})`);
  await seek(2);
  await pressKey(page, 't', 'KeyT', 84, 2);
  await waitFor('the fade to black in the project file', () => {
    const [f1, f2] = stored().clips;
    return f1.fadeOutSec > 0 && f2.fadeInSec > 0;
  });
  const f1 = stored().clips[0];
  assert.equal(f1.fadeEffects?.fadeInSec ?? f1.fadeInSec, 1, 'the fade-in the user set is still stored');
  await seek(0.3);
  const after = await previewRed();
  assert.ok(Math.abs(after - before) <= 8, `the preview draws the fade-in as before (r ${before}, now ${after})`);

  const fades = await exportAs('Fades');
  const exported = exportedRed(fades, at);
  assert.ok(Math.abs(exported - after) <= 12, `the export draws the fade-in as the preview does (preview r ${after}, export r ${exported})`);
  // Either side of the join the fade to black reaches black at the cut.
  assert.ok(exportedRed(fades, 1.99) < 40);
});

test('a clip of sound alone shows its sound sections and captions before its speed, with no tabs', async () => {
  await clickCard('c2');
  const shown = await waitFor('the sound-only body', async () => {
    const s = await inspector();
    return s.sections.includes('speed') && s;
  });
  assert.deepEqual(shown.tabs, []);
  assert.equal(shown.context, null, 'a clip that plays its sound needs no details line');
  const sound = ['ai_audio_enhancer', 'audio', 'fades', 'normalize', 'tone', 'dynamics_noise', 'stereo_channels', 'captions'];
  assert.deepEqual(shown.sections.filter((s) => sound.includes(s)), sound);
  assert.ok(shown.sections.indexOf('captions') < shown.sections.indexOf('speed'), shown.sections.join());
  assert.ok(!shown.sections.includes('freeze_frame'), 'sound has no frame to hold');
  for (const picture of ['transform', 'opacity', 'color']) assert.ok(!shown.sections.includes(picture), picture);
});

test('Freeze frame at playhead in the Video tab holds the frame under the playhead for two seconds', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  const shown = await waitFor('the video body', async () => {
    const s = await inspector();
    return s.sections.includes('freeze_frame') && s;
  });
  assert.equal(shown.sections[shown.sections.length - 1], 'freeze_frame');
  // The playhead a second into the clip.
  await seek(5);
  await pressShown(page, 'Freeze frame at playhead', '[data-inspector-section="freeze_frame"] button', 'Freeze frame at playhead');
  const clips = await waitFor('the freeze frame in the project file', () => {
    const now = stored().clips;
    return now.length === 6 && now;
  });
  const frozen = clips.find((c) => typeof c.freezeSec === 'number');
  assert.equal(frozen.freezeSec, 2);
  assert.ok(Math.abs(frozen.in - 1) < 0.05, JSON.stringify(frozen));
  assert.deepEqual(clips.map((c) => c.sourceId), ['red', 'red', 'red', 'red', 'red', 'tone']);
});

test('the Effects tab gives a clip its own fade-out, which the preview draws at the length typed', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Effects tab', '#right-panel [role="tab"]', 'Effects');
  const shown = await waitFor('the effects body', async () => {
    const s = await inspector();
    return s.sections.includes('fade_in') && s;
  });
  assert.deepEqual(shown.sections.slice(0, 2), ['fade_in', 'fade_out']);
  await pressShown(page, 'the Fade out switch', '[data-inspector-section="fade_out"] input[role="switch"]');
  await waitFor('a one-second fade-out in the project file', () => stored().clips.find((c) => c.id === 'c1')?.fadeEffects?.fadeOutSec === 1);
  await waitFor('the fade length field', () => page.evaluate(`document.getElementById('inspector-fade-out-c1') !== null`));
  await page.evaluate(`(() => { const f = document.getElementById('inspector-fade-out-c1'); f.focus(); f.select(); return true; })()`);
  await page.client.Input.insertText({ text: '0.5' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the half-second fade-out in the project file', () => stored().clips.find((c) => c.id === 'c1')?.fadeEffects?.fadeOutSec === 0.5);
  // The clip plays from 4 s to 5 s: full red before its fade, 40 % of it 0.3 s into the fade.
  await seek(4.4);
  assert.ok((await previewRed()) > 230);
  await seek(4.8);
  const fading = await previewRed();
  assert.ok(fading > 70 && fading < 135, `r ${fading}`);
});

test('the Clip menu reveals a section the user folded and opens it', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  await pressShown(page, 'the Speed title', '[data-inspector-section="speed"] .inspectorSection__title', 'Speed');
  await waitFor('the folded speed section', () => page.evaluate(`document.querySelector('[data-inspector-section="speed"] > details')?.open === false`));
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'change-speed');
  await waitFor('the speed section open and focused', () =>
    page.evaluate(`(() => {
      const section = document.querySelector('[data-inspector-section="speed"]');
      const field = document.getElementById('inspector-speed-c1');
      return section?.querySelector(':scope > details')?.open === true && field !== null && field.getBoundingClientRect().height > 0 && section.contains(document.activeElement);
    })()`),
  );
});

test('the export dialog offers the subtitle track for a project transcribed in the application', async () => {
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await waitFor('the subtitle switch', () => page.evaluate(`document.querySelector('.lq-export-subtitles') !== null`));
  assert.equal(
    await page.evaluate(`document.querySelector('.lq-export-subtitles-note')?.textContent`),
    'Viewers can turn the subtitles on and off. Some players show them straight away in MP4 and MOV.',
  );
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  await waitFor('the dialog closed', () => page.evaluate(`document.querySelector('.lq-export-dialog') === null`));
});

test('the AI Audio Enhancer started in the Audio tab stores its result while the Video tab is shown', async () => {
  await clickCard('c1');
  await pressShown(page, 'the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown(page, 'the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown(page, 'AI Audio Enhancer', '#inspector-enhance-c1-run', 'AI Audio Enhancer');
  await waitFor('the run under way', () => page.evaluate(`document.getElementById('inspector-enhance-c1-cancel') !== null`));
  await pressShown(page, 'the Video tab', '#right-panel [role="tab"]', 'Video');
  await waitFor('the Video tab', async () => (await inspector()).sections.includes('transform'));
  const enhancement = await waitFor('the enhancement in the project file', () => stored().clips.find((c) => c.id === 'c1')?.audioEnhancement ?? null, 150_000);
  assert.match(enhancement.path, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', enhancement.path], { encoding: 'utf8' }));
  assert.equal(probed.streams[0].codec_type, 'audio');
});

/** The colour of every pixel of the preview's picture, read at the export's 320 x 180. */
async function previewPicture() {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 320 / box.width } });
  const png = readPng(Buffer.from(shot.data, 'base64'));
  return (x, y) => png.at((x + 0.5) / png.width, (y + 0.5) / png.height);
}

/** The green of every pixel of the preview's picture, read at the export's 320 x 180. */
async function previewGreens() {
  const colour = await previewPicture();
  return (x, y) => colour(x, y).g;
}

/** The green of every pixel of the exported frame at a time. */
function exportedGreens(file, time) {
  const raw = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return (x, y) => raw[(y * 320 + x) * 3 + 1];
}

/** The first row from the top at which the still shows in column 160: green above half its settled strength. */
const topEdge = (greens, settled) => {
  for (let y = 20; y < 160; y += 1) if (greens(160, y) > settled / 2) return y;
  return Number.NaN;
};

/** Waits until two reads of the preview a moment apart agree. */
async function settledPreview() {
  let last = null;
  return waitFor('a settled preview', async () => {
    const greens = await previewGreens();
    const same = last !== null && [[160, 40], [160, 50], [160, 90], [160, 100], [100, 90]].every(([x, y]) => Math.abs(greens(x, y) - last(x, y)) <= 2);
    last = greens;
    return same && greens;
  }, 20_000, 300);
}

test('a slide in and a wipe out set on a still in its Animation tab play alike in the preview and the export', async () => {
  await clickCard('p1');
  await pressShown(page, 'the Animation tab', '#right-panel [role="tab"]', 'Animation');
  await pressShown(page, 'the Animate in switch', '[data-inspector-section="animate_in"] input[role="switch"]');
  await pressShown(page, 'the Slide tile', '[data-inspector-section="animate_in"] button[aria-label="Slide"]');
  // A new entrance comes with the mirrored exit; the user turns the mirror off and picks Reveal for the exit.
  await pressShown(page, 'the mirror switch', '[data-inspector-section="animate_out"] .inspectorSwitchRow input[role="switch"]');
  await pressShown(page, 'the Reveal tile', '[data-inspector-section="animate_out"] button[aria-label="Reveal"]');
  const still = await waitFor('the slide and the wipe in the project file', () => {
    const p1 = (stored().liftedClips ?? []).find((c) => c.id === 'p1');
    return p1?.animation?.slideIn && p1.animation.wipeOut && p1;
  });
  assert.deepEqual(still.animation, { slideIn: 'up', wipeOut: 'down' });
  assert.deepEqual(still.fadeEffects, { fadeInSec: 0.5, fadeOutSec: 0.5, fadeInEase: 'easeOut', fadeOutEase: 'easeIn' });
  // Each pick plays its part once in the preview; the reads begin after that audition.
  const playLabel = () => page.evaluate(`document.querySelector('.lq-transport-play')?.textContent ?? null`);
  await waitFor('the audition playing', async () => (await playLabel()) === 'Pause', 3_000).catch(() => {});
  await waitFor('the audition over', async () => (await playLabel()) === 'Play', 20_000);

  // The truth, by hand. A fifth into the slide (eased out: 1 - 0.8³ = 0.488) the still is 6 % × 0.512 of
  // 180 = 5.5 pixels below its place, at 48.8 % strength; 80 % into the wipe (eased in: 0.8³ = 0.512)
  // the wipe downwards has hidden the top 51.2 % of its 90 rows, at full strength.
  // Where the still starts now (the freeze frame cut in before it may have moved it on).
  const start = still.connectStartSec;
  const slideAt = start + 0.1;
  const wipeAt = start + 1.9;
  const cases = [
    { at: slideAt, top: 45 + 0.06 * 0.512 * 180, strength: 0.488 },
    { at: wipeAt, top: 45 + 0.512 * 90, strength: 1 },
  ];
  await seek(start + 1);
  const previewSettled = (await settledPreview())(160, 90);
  assert.ok(previewSettled > 200, `the still shows green in the preview (g ${previewSettled})`);
  const previewed = [];
  for (const { at, top, strength } of cases) {
    assert.ok(Math.abs((await seek(at)) - at) < 1e-3);
    const greens = await settledPreview();
    const edge = topEdge(greens, previewSettled * strength);
    assert.ok(Math.abs(edge - top) <= 1.5, `the preview's top edge at ${at} s is at ${edge}, the motion puts it at ${top.toFixed(2)}`);
    assert.ok(Math.abs(greens(160, 120) / previewSettled - strength) <= 0.05, `the preview's strength at ${at} s: ${greens(160, 120)} of ${previewSettled}`);
    assert.ok(greens(70, 120) < 30 && greens(250, 120) < 30, 'nothing shows beside the still');
    previewed.push(edge);
  }

  const file = await exportAs('Motion');
  const exportSettled = exportedGreens(file, start + 1)(160, 90);
  cases.forEach(({ at, top, strength }, i) => {
    const greens = exportedGreens(file, at);
    const edge = topEdge(greens, exportSettled * strength);
    assert.ok(Math.abs(edge - top) <= 1.5, `the export's top edge at ${at} s is at ${edge}, the motion puts it at ${top.toFixed(2)}`);
    assert.ok(Math.abs(edge - previewed[i]) <= 1, `the export's edge (${edge}) is the preview's (${previewed[i]})`);
    assert.ok(Math.abs(greens(160, 120) / exportSettled - strength) <= 0.05, `the export's strength at ${at} s: ${greens(160, 120)} of ${exportSettled}`);
    assert.ok(greens(70, 120) < 30 && greens(250, 120) < 30, 'nothing shows beside the still');
  });
});

test('Blur / Focus set on a still in its Animation tab spreads its sharp edge alike in the preview and the export, over the width the blur puts it', async () => {
  await clickCard('e1');
  await pressShown(page, 'the Animation tab', '#right-panel [role="tab"]', 'Animation');
  await pressShown(page, 'the Animate in switch', '[data-inspector-section="animate_in"] input[role="switch"]');
  await pressShown(page, 'the Blur / Focus tile', '[data-inspector-section="animate_in"] button[aria-label="Blur / Focus"]');
  const still = await waitFor('the blur in the project file', () => {
    const e1 = (stored().liftedClips ?? []).find((c) => c.id === 'e1');
    return e1?.animation?.blurIn === true && e1;
  });
  assert.equal(still.fadeEffects.fadeInSec, 0.5);
  assert.equal(still.fadeEffects.fadeInEase, 'easeOut');
  const playLabel = () => page.evaluate(`document.querySelector('.lq-transport-play')?.textContent ?? null`);
  await waitFor('the audition playing', async () => (await playLabel()) === 'Pause', 3_000).catch(() => {});
  await waitFor('the audition over', async () => (await playLabel()) === 'Play', 20_000);

  // The truth, by hand. A fifth into the entrance (eased out: 1 - 0.8³ = 0.488) the still shows at
  // 48.8 % strength, blurred at 51.2 % of its softest: a sigma of 0.512 × 4 % of its 180 rows, 3.69
  // pixels. Across the edge the share of white it shows at a pixel's centre is the share a Gaussian of
  // that sigma spreads there: 84 % one sigma left of x = 160, 16 % one sigma right of it. The red
  // below has no green, so the green alone reads the still.
  const start = still.connectStartSec;
  const at = start + 0.1;
  const sigma = 0.512 * 0.04 * 180;
  const crossings = (greens) => {
    const white = greens(100, 90);
    const share = (x) => greens(x, 90) / white;
    const crossing = (level) => {
      for (let x = 120; x < 200; x += 1) if (share(x) >= level && share(x + 1) < level) return x + 0.5 + (share(x) - level) / (share(x) - share(x + 1));
      return Number.NaN;
    };
    return { white, upper: crossing(0.8413), lower: crossing(0.1587) };
  };
  await seek(start + 0.7);
  const previewSettled = (await settledPreview())(100, 90);
  assert.ok(previewSettled > 230, `the still shows white in the preview (g ${previewSettled})`);
  assert.ok(Math.abs((await seek(at)) - at) < 1e-3);
  const previewed = crossings(await settledPreview());

  const file = await exportAs('Focus');
  const exportSettled = exportedGreens(file, start + 0.7)(100, 90);
  const exported = crossings(exportedGreens(file, at));

  const seen = JSON.stringify({ sigma, previewed, previewSettled, exported, exportSettled });
  for (const [what, { white, upper, lower }, settled] of [['preview', previewed, previewSettled], ['export', exported, exportSettled]]) {
    assert.ok(Math.abs(white / settled - 0.488) <= 0.05, `the ${what}'s strength: ${seen}`);
    assert.ok(Math.abs(lower - upper - 2 * sigma) <= 1, `the ${what}'s edge spread over ${lower - upper} pixels, the blur puts it over ${2 * sigma}: ${seen}`);
    assert.ok(Math.abs((upper + lower) / 2 - 160) <= 0.75, `the ${what}'s edge in its place: ${seen}`);
  }
  assert.ok(Math.abs(exported.upper - previewed.upper) <= 1 && Math.abs(exported.lower - previewed.lower) <= 1, `the export's edge is the preview's: ${seen}`);
});

/**
 * The colours of the preview's picture at the export's 320 x 180, once it shows what `expected` looks
 * for and two reads a moment apart agree at `probes`.
 */
async function settledPicture(probes, expected) {
  let last = null;
  return waitFor('a settled preview', async () => {
    const colour = await previewPicture();
    const same = last !== null && probes.every(([x, y]) => ['r', 'g', 'b'].every((c) => Math.abs(colour(x, y)[c] - last(x, y)[c]) <= 2));
    last = colour;
    return same && expected(colour) && colour;
  }, 20_000, 300);
}

/** The colours of the exported frame at a time. */
function exportedPicture(file, time) {
  const raw = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return (x, y) => ({ r: raw[(y * 320 + x) * 3], g: raw[(y * 320 + x) * 3 + 1], b: raw[(y * 320 + x) * 3 + 2] });
}

const every = (from, to, step = 1) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);
const FRAME_POINTS = every(0, 319).flatMap((x) => every(0, 179).map((y) => [x, y]));

/** The middle of the blue box, and whether green or yellow shows anywhere. */
function look(colour) {
  const blue = FRAME_POINTS.filter(([x, y]) => {
    const p = colour(x, y);
    return p.b > 150 && p.r < 100 && p.g < 100;
  });
  const mean = (i) => blue.reduce((sum, point) => sum + point[i], 0) / blue.length;
  const shows = (test) => FRAME_POINTS.some(([x, y]) => test(colour(x, y)));
  return {
    blue: blue.length,
    centre: { x: mean(0), y: mean(1) },
    green: shows((p) => p.g > 120 && p.r < 100 && p.b < 100),
    yellow: shows((p) => p.r > 150 && p.g > 150 && p.b < 100),
  };
}

/** Where a channel crosses half strength along a row (or a column), between pixel centres, searched from `from` towards `to`. */
function crossing(value, from, to) {
  const step = Math.sign(to - from);
  for (let i = from; i !== to; i += step) {
    const [a, b] = [value(i), value(i + step)];
    if ((a - 128) * (b - 128) <= 0 && a !== b) return i + (step * (128 - a)) / (b - a);
  }
  return Number.NaN;
}

test('a cropped picture, a keyed still, a cropped wipe and a loop across a cut show alike in the preview and the export, where their motion puts them', async () => {
  // The key's preview draws with WebGL, which the page has here only from the software renderer; the
  // application starts again with it allowed, for this project alone.
  app.child.kill('SIGTERM');
  await app.exited;
  app = await desktop.launch({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--enable-unsafe-swiftshader --ignore-gpu-blocklist' } });
  page = await desktop.connect(app.port);
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await openProjectCard(page, 'Moves');
  await waitFor('the edit on the seek bar', () => page.evaluate(`Number(document.querySelector('.lq-transport-seek')?.max ?? 0) > 17`), 30_000);
  assert.equal(await page.evaluate(`!!document.createElement('canvas').getContext('webgl')`), true, 'the key draws in the preview');

  const file = await exportAs('Moves');

  // The keyed still: only its blue box shows over the red, where the key, the pose, the keyframed x
  // and the slide put it. Settled (2.5 s into the still, x at 25 %) the box's middle lies at 160 +
  // 80 + 0.5 × 20 across and 90 - 36 down, the still's middle at half size moved by its pose.
  for (const at of [2.4, 4.5]) {
    await seek(at);
    const shown = look(await settledPicture([[160, 90], [240, 54], [100, 54]], (colour) => look(colour).blue > 800));
    const exported = look(exportedPicture(file, at));
    for (const [name, seen] of [['preview', shown], ['export', exported]]) {
      assert.ok(seen.blue > 800 && !seen.green, `the ${name} at ${at} s shows the blue box keyed (${JSON.stringify(seen)})`);
    }
    assert.ok(Math.hypot(shown.centre.x - exported.centre.x, shown.centre.y - exported.centre.y) <= 1.5, `at ${at} s the preview's box (${JSON.stringify(shown.centre)}) is the export's (${JSON.stringify(exported.centre)})`);
    if (at === 4.5) assert.ok(Math.hypot(shown.centre.x - 240, shown.centre.y - 54) <= 1.5, JSON.stringify(shown.centre));
  }

  // The cropped picture shows only its cropped part, the three blue quarters, 240 pixels wide in the
  // middle: never the yellow quarter cut away. On the track above the red shows beside it; on the
  // storyline, half-way into its linear wipe downwards, it shows down to row 90 while the wipe runs.
  const cases = [
    { at: 1, what: 'the track above', wiped: false },
    { at: 6.5, what: 'the storyline', wiped: true },
  ];
  for (const { at, what, wiped } of cases) {
    await seek(at);
    const shown = await settledPicture([[160, 45], [160, 135], [20, 45], [300, 45]], (colour) => colour(160, 45).b > 200);
    for (const [name, colour] of [['preview', shown], ['export', exportedPicture(file, at)]]) {
      assert.ok(!look(colour).yellow, `the ${name} keeps the crop on ${what}`);
      const left = crossing((x) => colour(x, 45).b, 0, 160) + 0.5;
      const right = crossing((x) => colour(x, 45).b, 319, 160) + 0.5;
      assert.ok(Math.abs(left - 40) <= 1.5 && Math.abs(right - 280) <= 1.5, `the ${name}'s cropped picture on ${what} spans ${left} to ${right}`);
      if (!wiped) assert.ok(colour(20, 45).r > 200 && colour(300, 45).r > 200, `the ${name} shows the red beside the cropped picture`);
      const bottom = crossing((y) => colour(160, y).b, 0, 179) + 0.5;
      if (wiped) assert.ok(Math.abs(bottom - 90) <= 1.5, `the ${name}'s wipe edge is at row ${bottom}`);
      else assert.ok(Number.isNaN(bottom), `the ${name}'s cropped picture on ${what} is whole from top to bottom`);
    }
  }

  // The cut leaves the posts' clip two pieces on the timeline, shorter than the document by the cut.
  const [length] = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=duration', '-of', 'json', file], { encoding: 'utf8' })).streams.map((s) => Number(s.duration));
  const removed = 18 - length;
  assert.ok(removed > 1.5 && removed < 2.6, `the cut takes ${removed} s`);
  // Two seconds after the clip starts playing (at 10 s) the breathe is at its widest, 2.5 % up, and the
  // posts' outer sides lie 288 × 1.025 pixels apart; begun again at the cut, it would be barely open.
  const at = Math.round((12 + removed) * 10) / 10;
  const played = at - removed - 10;
  const widest = 288 * (1 + (0.025 * (1 - Math.cos((2 * Math.PI * played) / 4))) / 2);
  assert.ok(widest > 294, `the breathe is near its widest ${played} s in`);
  await seek(at);
  const white = (colour, from, to) => every(from, to).some((x) => colour(x, 90).r > 200);
  const breathing = await settledPicture([[14, 90], [20, 90], [300, 90], [306, 90]], (colour) => white(colour, 0, 60) && white(colour, 260, 319));
  const spans = [breathing, exportedPicture(file, at - removed)].map((colour) => crossing((x) => colour(x, 90).r, 319, 200) - crossing((x) => colour(x, 90).r, 0, 100));
  spans.forEach((span, i) => assert.ok(Math.abs(span - widest) <= 1.5, `the ${i === 0 ? 'preview' : 'export'}'s posts span ${span}, the loop makes them ${widest}`));
});
