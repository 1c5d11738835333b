// Transitions between clips and at a clip's edges, in the real application, each case in a project of
// its own over coloured clips made by ffmpeg whose tones tell their sound apart. "Fade sound with
// picture", switched on in the inspector for a storyline clip's dissolve exit and for a dissolve
// between two clips of the track above, fades their sound over the picture's transition in the
// export and in what the preview plays into the sound server. A dissolve carried from the
// Transitions view onto the join before a clip whose middle word is cut (so that it plays as two
// pieces) exports, mixing both clips across the cut as the preview does. A wipe from a still picture
// into a video keeps what is left of the picture after the cut, on the screen as in the export. A
// Zoom Out added from the Effects view over a picture with a red band at its left edge starts
// magnified (the band out of view) and ends on the whole frame, on the screen as in the export. At
// the cut of a zoom out, on the storyline and on a track above it, the frame round both shrunken
// pictures shows them mixed, on the screen as in the export.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { doubleClick, openFromHome, press, seekTo, sleep, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { checkPreviewSound, decodedSound, exportFromHome, toneLevel } from './export_fixtures.mjs';
import { readPng, stagePixel } from './pixels.mjs';
import { startSoundPreview } from './preview_fixtures.mjs';

let desktop;
let page;
let projectsDir;
let exportsDir;

// The tones' peak level.
const LEVEL = 0.5;

/** Six seconds of one colour at 320 x 180 and 30 fps over a tone of `hz` at LEVEL. */
function colourClip(file, colour, hz) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=6`,
    '-f', 'lavfi', '-i', `aevalsrc=${LEVEL}*sin(2*PI*${hz}*t):s=48000:d=6`, '-shortest',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '256k', file,
  ]);
}

const TONES = { red: 440, blue: 660, amber: 880, green: 550 };
const clip = (id, sourceId, more = {}) => ({ id, sourceId, in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...more });

function writeTransitionProjects({ projectsDir, mediaDir }) {
  const info = { duration: 6, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const sources = Object.entries(TONES).map(([colour, hz]) => {
    const file = path.join(mediaDir, `${colour}.mp4`);
    colourClip(file, colour === 'amber' ? '0xffbf00' : colour, hz);
    return { id: colour, sourcePath: file, proxyPath: file, info };
  });
  const still = path.join(mediaDir, 'yellow.png');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=yellow:s=320x180', '-frames:v', '1', still]);
  sources.push({ id: 'still', sourcePath: still, proxyPath: still, info: { duration: 0, hasVideo: true, hasAudio: false, isImage: true, width: 320, height: 180 } });
  const project = (id, name, clips, liftedClips = [], more = {}) =>
    writeProjectFile(projectsDir, { id, name, transcript: { kind: 'video', sources, clips, liftedClips, output: { width: 320, height: 180, frameRate: 30 }, ...more } });
  // The red clip leaves by a 1 s dissolve at its end, into a silent green one; above the green one,
  // the blue clip on track 1 dissolves over 1 s into the amber one at 4 s. No transition fades any sound yet.
  project(
    'sound-with-picture',
    'Sound with picture',
    [clip('c1', 'red', { edgeTransitions: { out: { kind: 'dissolve', duration: 1 } } }), clip('c2', 'green', { out: 4, audioEnabled: false })],
    [
      clip('u1', 'blue', { videoTrack: 1, connectStartSec: 2, transition: { kind: 'dissolve', duration: 1, partnerClipId: 'u2' } }),
      clip('u2', 'amber', { videoTrack: 1, connectStartSec: 4 }),
    ],
  );
  // A red clip before a blue one of three words whose middle word is cut.
  const words = ['one', 'two', 'three'].map((text, i) => ({ id: `w${i}`, text, sourceId: 'blue', sourceStart: 0.2 + 0.6 * i, sourceEnd: 0.5 + 0.6 * i, originClipId: 'c2' }));
  // Blue with a red band over its left tenth.
  const band = path.join(mediaDir, 'band.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=blue:s=320x180:r=30:d=6,drawbox=x=0:y=0:w=32:h=180:color=red:t=fill',
    '-f', 'lavfi', '-i', `aevalsrc=${LEVEL}*sin(2*PI*300*t):s=48000:d=6`, '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', band,
  ]);
  sources.push({ id: 'band', sourcePath: band, proxyPath: band, info });
  project('zoom-out-alone', 'Zoom out alone', [clip('c1', 'band', { out: 3 })]);
  // A yellow still picture wiping over 1 s into the blue clip at 2 s.
  project('still-wipe', 'Still wipe', [clip('c1', 'still', { transition: { kind: 'wipe', duration: 1, partnerClipId: 'c2' } }), clip('c2', 'blue')]);
  // Red zooming out over 1 s into blue at 2 s; above it, amber zooming out over 1 s into green at 5 s on track 1.
  const zoomOut = (partnerClipId) => ({ kind: 'zoom', direction: 'out', duration: 1, partnerClipId });
  project(
    'zoom-out-border',
    'Zoom out border',
    [clip('c1', 'red', { transition: zoomOut('c2') }), clip('c2', 'blue', { out: 4 })],
    [clip('u1', 'amber', { videoTrack: 1, connectStartSec: 3, transition: zoomOut('u2') }), clip('u2', 'green', { videoTrack: 1, connectStartSec: 5 })],
  );
  project('cut-then-dissolve', 'Cut then dissolve', [clip('c1', 'red'), clip('c2', 'blue')], [], { projectTranscript: { words }, cutIds: ['w1@@c2'] });
}

before(async () => {
  ({ desktop, page, projectsDir, exportsDir } = await startSoundPreview(writeTransitionProjects));
});

after(async () => {
  await desktop?.stop();
});

const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8')).transcript;

/** Opens the transition drawn on `clipId`'s card at `edge` in the inspector, by a double-click on it. */
async function openTransition(clipId, edge) {
  const block = `.timelineClipCard[data-lane="video"][data-clip-id="${clipId}"] .timelineTransitionBlock[data-edge="${edge}"]`;
  const at = await uncoveredPoint(page, block, 4);
  await doubleClick(page, at);
  await waitFor(`the inspector showing the transition of ${clipId}`, () => page.evaluate(`document.querySelector('.inspectorPanel [data-transition="${clipId}"]') !== null`));
}

test('"Fade sound with picture" fades the sound over a clip\'s dissolve exit and over a dissolve on the track above, in the export and in the preview', async () => {
  await openFromHome(page, 'Sound with picture');
  await openTransition('c1', 'pictureOut');
  await press(page, 'the exit\'s sound switch', '.inspectorPanel .inspectorSwitchRow input[role="switch"]');
  await waitFor('the exit fading its sound in the project file', () => readProject('sound-with-picture').clips[0].edgeTransitions?.out?.audioCrossfade === true, 15_000);
  await openTransition('u1', 'pictureOut');
  await press(page, 'the dissolve\'s sound switch', '.inspectorPanel input[role="switch"]', 'Fade sound with picture');
  await waitFor('the dissolve fading its sound in the project file', () => readProject('sound-with-picture').liftedClips.find((c) => c.id === 'u1').transition?.audioCrossfade === true, 15_000);

  const sound = decodedSound(await exportFromHome(page, exportsDir, 'Sound with picture'));
  const level = (samples, from, to, hz) => Math.round(toneLevel(samples, from, to, hz) * 100) / 100;
  // The truth, by construction: each fade is linear, so a stretch's level is the tone's at the
  // stretch's middle. The red exit fades from 1 s to 2 s; the blue clip fades out over the dissolve's
  // half before the cut at 4 s and the amber one in over its half after it.
  const stretches = [
    [0.3, 0.7, TONES.red, LEVEL, 'the red clip before its exit'],
    [1.3, 1.7, TONES.red, LEVEL * 0.5, 'the red clip half way out'],
    [2.3, 3.3, TONES.blue, LEVEL, 'the blue clip before the dissolve'],
    [3.55, 3.85, TONES.blue, LEVEL * 0.6, 'the blue clip in the dissolve'],
    [4.15, 4.45, TONES.amber, LEVEL * 0.6, 'the amber clip in the dissolve'],
    [4.7, 5.7, TONES.amber, LEVEL, 'the amber clip after it'],
  ];
  for (const [from, to, hz, truth, what] of stretches) {
    const exported = level(sound[0], from, to, hz);
    assert.ok(Math.abs(exported - truth) <= 0.03, `${what}: the export has ${exported}, not ${truth}`);
  }
  // Nothing of the red tone is left once its exit ends, nor of the blue one after the cut.
  assert.ok(level(sound[0], 2.05, 2.95, TONES.red) <= 0.01, 'the red tone after the exit');
  assert.ok(level(sound[0], 4.55, 5.5, TONES.blue) <= 0.01, 'the blue tone after the cut');

  // The preview plays the same fades, heard from its first sound (the red clip's, at 0 s); its
  // players may start some tens of milliseconds late on the steep fades of the track above, and a
  // play on a machine short of processor time is followed by a second.
  await checkPreviewSound(desktop, page, (heard) => {
    for (const [from, to, hz, , what] of stretches) {
      const [played, exported] = [level(heard[0], from, to, hz), level(sound[0], from, to, hz)];
      assert.ok(Math.abs(played - exported) <= 0.08, `${what}: the preview plays ${played}, the export has ${exported}`);
    }
  });
});

test('a dissolve dragged onto the join before a clip with a cut word exports, mixing both clips across the cut as the preview does', async () => {
  await openFromHome(page, 'Cut then dissolve');
  await press(page, 'the Transitions view', '.lq-activity-left .lq-activity-button', 'Transitions');
  const tile = '[data-transition-tile="dissolve"]';
  await waitFor('the transition tiles enabled', () => page.evaluate(`document.querySelector('${tile}')?.disabled === false`), 30_000);
  const first = await page.evaluate(`(() => { const r = document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="c1"]').getBoundingClientRect(); return { right: r.right, y: r.top + r.height / 2 }; })()`);
  // The tile carried in small steps to 6 px into the second clip, and let go there.
  const from = await uncoveredPoint(page, tile);
  const to = { x: first.right + 6, y: first.y };
  const mouse = (type, { x, y }, buttons) => page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
  await mouse('mouseMoved', from, 0);
  await mouse('mousePressed', from, 1);
  for (let i = 1; i <= 12; i += 1) {
    await mouse('mouseMoved', { x: from.x + ((to.x - from.x) * i) / 12, y: from.y + ((to.y - from.y) * i) / 12 }, 1);
    await sleep(20);
  }
  await mouse('mouseReleased', to, 0);
  const stored = await waitFor('the dissolve in the project file', () => readProject('cut-then-dissolve').clips[0].transition, 15_000);
  assert.equal(stored.kind, 'dissolve');
  // The clip cut short still has more than a second: the dissolve takes its 2 s, 1 s from each side of the cut at 2 s.
  assert.equal(stored.duration, 2);

  // The preview at the cut and half a second either side of it.
  const times = [1.5, 2, 2.5];
  const shown = [];
  for (const t of times) {
    await seekTo(page, t);
    // The seek settles its picture over a few frames.
    await sleep(1000);
    shown.push(await stagePixel(page));
  }
  const file = await exportFromHome(page, exportsDir, 'Cut then dissolve');
  // Picture and sound last alike: the clip before the cut word, the cut, and its rest after it.
  const [picture, sound] = ['v:0', 'a:0'].map((stream) => Number(execFileSync('ffprobe', ['-v', 'error', '-select_streams', stream, '-show_entries', 'stream=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' })));
  assert.ok(picture > 3 && Math.abs(picture - sound) < 0.05, `the export's picture lasts ${picture} s, its sound ${sound} s`);
  const frameAt = (t) => readPng(execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select='eq(n,${Math.round(t * 30)})'`, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-'])).at(0.5, 0.5);
  // The truth of a linear dissolve from 1 s to 3 s: a quarter of the blue, half, three quarters.
  times.forEach((t, i) => {
    const blue = (t - 1) / 2;
    const exported = frameAt(t);
    assert.ok(Math.abs(exported.r - 255 * (1 - blue)) < 25 && Math.abs(exported.b - 255 * blue) < 25, `the export at ${t} s: ${JSON.stringify(exported)}`);
    assert.ok(Math.abs(shown[i].r - exported.r) < 25 && Math.abs(shown[i].b - exported.b) < 25, `at ${t} s the preview shows ${JSON.stringify(shown[i])}, the export ${JSON.stringify(exported)}`);
  });
});

test('a wipe from a still picture into a video shows what is left of the picture after the cut, on the screen as in the export', async () => {
  await openFromHome(page, 'Still wipe');
  // 0.6 of the way through the eased wipe (1 - 4 x 0.4^3 = 0.744 of it done), the blue clip covers
  // the frame from a quarter of its width leftwards: the picture is left on the strip before it.
  const t = 2.1;
  const points = [[0.1, 'yellow'], [0.5, 'blue']];
  const isColour = { yellow: (p) => p.r > 200 && p.g > 200 && p.b < 60, blue: (p) => p.b > 200 && p.r < 60 && p.g < 60 };
  await seekTo(page, t);
  let shown;
  await waitFor(`the wipe at ${t} s on the screen`, async () => {
    shown = [];
    for (const [x] of points) shown.push(await stagePixel(page, x, 0.5));
    return points.every(([, colour], i) => isColour[colour](shown[i]));
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; the screen shows ${JSON.stringify(shown)}`);
  });
  const file = await exportFromHome(page, exportsDir, 'Still wipe');
  const frame = readPng(execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select='eq(n,${Math.round(t * 30)})'`, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-']));
  for (const [x, colour] of points) assert.ok(isColour[colour](frame.at(x, 0.5)), `the export at ${x} of its width: ${JSON.stringify(frame.at(x, 0.5))}`);
});

test('a Zoom Out added from the Effects view starts magnified and ends on the whole frame, on the screen as in the export', async () => {
  await openFromHome(page, 'Zoom out alone');
  await press(page, 'the Effects view', '.lq-activity-left .lq-activity-button', 'Effects');
  await press(page, 'Add Zoom Out', 'button', 'Add Zoom Out at the playhead');
  const zoom = await waitFor('the zoom block in the project file', () => readProject('zoom-out-alone').liftedClips?.find((c) => c.effect === 'zoomOut'), 15_000);
  const length = zoom.out - zoom.in;
  // At 120 % about the middle, the frame's left twentieth shows the picture an eighth of its width
  // in, past the band; once the zoom has ended it shows the band.
  const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
  const isBlue = (p) => p.b > 180 && p.r < 80 && p.g < 80;
  const readings = [[0, isBlue, 'magnified at the start'], [Math.ceil(length * 10) / 10 + 0.2, isRed, 'the whole frame after the end']];
  for (const [t, ok, what] of readings) {
    await seekTo(page, t);
    let seen;
    await waitFor(`the picture ${what} on the screen`, async () => ok((seen = await stagePixel(page, 0.05, 0.5))), 15_000).catch((error) => {
      throw new Error(`${error.message}; the screen shows ${JSON.stringify(seen)} at ${t} s`);
    });
  }
  const file = await exportFromHome(page, exportsDir, 'Zoom out alone');
  for (const [t, ok, what] of readings) {
    const frame = readPng(execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select='eq(n,${Math.round(t * 30)})'`, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-']));
    assert.ok(ok(frame.at(0.05, 0.5)), `the export ${what}: ${JSON.stringify(frame.at(0.05, 0.5))}`);
  }
});

test('at the cut of a zoom out, the frame round both shrunken pictures shows them mixed, on the storyline and on a track above, on the screen as in the export', async () => {
  await openFromHome(page, 'Zoom out border');
  // Half-way through each zoom both pictures are at 90 %: the frame's outer twentieth is the ring
  // the export fills with each picture unscaled, so there the pair is mixed half and half, and
  // the storyline below the track's pair does not show.
  const points = [[0.02, 0.5], [0.5, 0.97]];
  const cuts = [[2, 'red', 'blue'], [5, 'amber', 'green']];
  const colours = { red: [255, 0, 0], blue: [0, 0, 255], amber: [255, 191, 0], green: [0, 128, 0] };
  const shown = [];
  for (const [t] of cuts) {
    await seekTo(page, t);
    // The seek settles its pictures over a few frames.
    await sleep(1500);
    for (const [x, y] of points) shown.push(await stagePixel(page, x, y));
  }
  const file = await exportFromHome(page, exportsDir, 'Zoom out border');
  const near = (p, q) => Math.abs(p.r - q.r) < 30 && Math.abs(p.g - q.g) < 30 && Math.abs(p.b - q.b) < 30;
  cuts.forEach(([t, from, to], i) => {
    const frame = readPng(execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select='eq(n,${Math.round(t * 30)})'`, '-frames:v', '1', '-f', 'image2pipe', '-c:v', 'png', '-']));
    const [r, g, b] = colours[from].map((v, k) => (v + colours[to][k]) / 2);
    points.forEach(([x, y], j) => {
      const exported = frame.at(x, y);
      assert.ok(near(exported, { r, g, b }), `the export at ${t} s at (${x}, ${y}): ${JSON.stringify(exported)}`);
      const seen = shown[i * points.length + j];
      assert.ok(near(seen, exported), `at ${t} s at (${x}, ${y}) the preview shows ${JSON.stringify(seen)}, the export ${JSON.stringify(exported)}`);
    });
  });
});
