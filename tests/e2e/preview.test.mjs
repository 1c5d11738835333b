// The preview in the real application: a project with a red clip, a three-second gap and a blue clip
// (both made by ffmpeg here) is opened with the magnetic timeline off, the Play button is pressed,
// and while it plays the playhead, the file the visible video element plays and a pixel of the
// picture on screen are read inside the red clip, inside the gap and inside the blue clip; playback
// stops at the end. A small picture on the track above shows over the red clip. The canvas zooms from
// the transport's menu and at the pointer by the wheel, moves with the middle button and goes back to
// fit by the menu and by a middle-button double click. Then a frame is
// saved into the remembered folder twice, by the button and by Shift+E (the second with the canvas
// zoomed in): each save writes a new PNG of the fitted picture's size, and the first file is never replaced. The picture is moved and scaled on the canvas, and
// an .avi plays through sections that ffmpeg makes while it plays. Words the transcript marks as cut
// while they still lie inside their clip are skipped as the edit plays, and so are their captions.
// A clip's fade, colour grade and crop and a dissolve into the next clip show on the picture at a seek
// and while playing, and the clips' levels go through the page's audio graph; a frame saved of the
// cropped clip is cropped as the screen shows it, and a spotlight clip darkens what lies below it.
// A push slides the outgoing picture out and the incoming one in, as the export moves them, on the
// screen and in a saved frame. Effect clips act on what lies below them: a colour grade changes a
// grey picture to the colour the grade's matrix gives, a blur softens a sharp edge inside its region
// only (on the screen and in a saved frame), a green picture keyed over a red one leaves the red
// (or, where the page has no WebGL, hides the green and says the key preview is unavailable), and a
// portrait clip with a blurred background fills the bars with its own blurred picture, and a mosaic
// turns a ramp into steps of one cell. Two grouped pictures are one item on the canvas: dragging it
// writes the group's look to both clips, one undo takes it back, and the canvas menu opens the group
// so that its clips are items of their own. A text is edited where it stands by a double click: what
// is typed shows on the picture, Ctrl+Enter stores it as one undoable step and Escape drops it; a
// picture is resized from its edge handle, a move snaps its edge onto the frame's with a guide drawn
// while it runs, and the canvas menu moves a text to the free track above and says why the one
// below is taken. The selected blur clip's region is moved on the canvas and resized from a corner.
// A whip moves and mixes its pair, and a light leak lights it (on the screen and in a saved frame), as the export does. A saved frame carries the caption the screen shows. A group that holds a storyline clip fades through black over its tracks (not over a track above
// them) and plays at its volume, on the screen and in a saved frame. A text grouped with a picture
// is moved and faded by the group's look, and the canvas boxes and hits it where the group moved it.
// The preview card is as wide as the picture at its height needs, within its column: through folded
// panels, a taller timeline and a smaller window. While the left panel is dragged wider the frame
// keeps its size, and it fits the narrower preview once the drag ends; the bar is then too narrow for the zoom button, whose steps the More menu
// offers beside the frame export and the project canvas. A clip's own wipe entrance and dissolve exit show on the
// picture, and so do the wipe entrance of a moved and scaled clip on the track above, on the screen and in a saved frame,
// and a wipe between two clips of that track. A light leak between two clips of the track above lights its spot, and a dissolve
// between two half-transparent ones mixes them by the export's weights, on the screen and in a saved frame. The Fullscreen button shows the preview panel over the whole screen without the editing
// overlay; its controls step aside while the pointer rests and come back when it moves; Escape leaves.
// An edit whose only clip lies on the track above saves its frame too.
// A 24-bit WAV, which the page engine cannot play, plays from a playable copy made as the project
// opens, with what the preview is doing said once; a file that is gone is said to have moved. Full HD
// footage with keyframes 10 s apart plays from sections made ahead once its seeks prove slow.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ID, dragAcross, invokeIn, openProjectCard, press as pressIn, pressKey, readPng, stagePixel as stagePixelOf, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';

let desktop;
let app;
let page;
let framesDir;
let projectsDir;

const press = (what, selector, text) => pressIn(page, what, selector, text);

function makeClip(file, colour, tone) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180:r=30:d=4`,
    '-f', 'lavfi', '-i', `sine=f=${tone}:d=4`, '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15',
    '-c:a', 'aac', file,
  ]);
}

const stagePixel = (fx, fy) => stagePixelOf(page, fx, fy);

/** Moves the transport's seek bar to t seconds as a user's drag of it does. */
const seekTo = (t) =>
  page.evaluate(`(() => {
    const seek = document.querySelector('.lq-transport-seek');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(seek, '${t}');
    seek.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);

const state = () =>
  page.evaluate(`(() => {
    const seek = document.querySelector('.lq-transport-seek');
    const shown = [...document.querySelectorAll('.lq-preview-video')].find((v) => getComputedStyle(v).visibility === 'visible');
    const file = shown ? decodeURIComponent(shown.currentSrc).split('/').pop() : null;
    return {
      time: Number(seek.value),
      max: Number(seek.max),
      source: file,
      url: shown ? shown.currentSrc : null,
      sourceTime: shown ? shown.currentTime : null,
      volume: shown ? shown.volume : null,
      playing: document.querySelector('.lq-transport-play').textContent === 'Pause',
      audible: [...document.querySelectorAll('.lq-preview-video')].some((v) => !v.paused && !v.muted),
    };
  })()`);

/** Reloads the page, which shows the projects again. */
async function backToProjects() {
  await page.evaluate('location.reload(), true');
  await waitFor('the projects again', () => page.evaluate(`document.readyState === 'complete' && typeof window.__LQ_IPC__ === 'object'`));
}

const readProject = (id) => JSON.parse(readFileSync(path.join(projectsDir, `${id}.json`), 'utf8'));

const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isBlue = (p) => p.b > 180 && p.r < 80 && p.g < 80;
const isGreen = (p) => p.g > 90 && p.r < 60 && p.b < 60;
const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  framesDir = path.join(desktop.root, 'frames');
  for (const dir of [projectsDir, mediaDir, framesDir]) mkdirSync(dir, { recursive: true });
  const avi = path.join(mediaDir, 'green.avi');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=green:s=320x240:r=25:d=5',
    '-f', 'lavfi', '-i', 'sine=f=330:d=5', '-shortest', '-c:v', 'mpeg4', '-q:v', '2', '-c:a', 'pcm_s16le', avi,
  ]);
  const red = path.join(mediaDir, 'red.mp4');
  const blue = path.join(mediaDir, 'blue.mp4');
  makeClip(red, 'red', 440);
  makeClip(blue, 'blue', 660);
  const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const clip = (id, sourceId, extra = {}) => ({ id, sourceId, in: 0, out: 4, transcript: null, mask: null, trimmedGaps: [], ...extra });
  writeProjectFile(projectsDir, {
    id: 'colours',
    name: 'Colours',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('c1', 'red', { gapAfterSec: 3 }), clip('c2', 'blue', { volume: 50 })],
      // A small picture of the blue clip on the track above, near the top-left corner.
      liftedClips: [clip('l1', 'blue', { out: 1.1, connectStartSec: 0.5, videoTrack: 1, transform: { x: -35, y: -35, scale: 25 } })],
      output: { width: 1280, height: 720 },
    },
  });
  writeProjectFile(projectsDir, {
    id: 'legacy',
    name: 'Legacy footage',
    updatedAt: 1_600_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'green', sourcePath: avi, proxyPath: avi, info: { duration: 5, hasAudio: true, hasVideo: true, width: 320, height: 240, frameRate: 25, videoCodec: 'mpeg4', audioCodec: 'pcm_s16le' } }],
      clips: [clip('g1', 'green', { out: 5 })],
      output: { width: 1280, height: 720 },
    },
  });
  // Two small blue pictures on tracks 1 and 2 over the red clip, grouped: on the canvas they are one item.
  writeProjectFile(projectsDir, {
    id: 'grouped',
    name: 'Grouped',
    updatedAt: 1_100_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('m1', 'blue', { connectStartSec: 0, videoTrack: 1, linkGroupId: 'g1', transform: { x: -20, y: 0, scale: 40 } }),
        clip('m2', 'blue', { connectStartSec: 0, videoTrack: 2, linkGroupId: 'g1', transform: { x: 20, y: 0, scale: 40 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A text on track 1 above the red clip and a small blue picture on track 3 at the right, both for
  // the whole clip: the text is edited in place, the picture resized from its edge and snapped.
  writeProjectFile(projectsDir, {
    id: 'canvas-texts',
    name: 'Canvas texts',
    updatedAt: 1_050_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('t1', 'text', { connectStartSec: 0, videoTrack: 1, audioEnabled: false, text: { content: 'Hello', color: '#ffffff', fontSize: 120, x: 30, y: 30, fontFamily: 'Inter' } }),
        clip('p1', 'blue', { connectStartSec: 0, videoTrack: 3, transform: { x: 30, y: 20, scale: 25 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Four words in the red clip; the middle two are cut but their stretch is still inside the clip.
  const words = ['one', 'two', 'three', 'four'].map((text, i) => ({
    id: `w${i}`, text, sourceId: 'red', sourceStart: 0.2 + i, sourceEnd: 0.6 + i, originClipId: 'k1',
  }));
  writeProjectFile(projectsDir, {
    id: 'cut-words',
    name: 'Cut words',
    updatedAt: 1_500_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'red', sourcePath: red, proxyPath: red, info }],
      clips: [clip('k1', 'red')],
      projectTranscript: { words },
      cutIds: ['w1@@k1', 'w2@@k1'],
      captions: { enabled: true, style: { fontSize: 72, position: 'bottom', color: '#ffffff', box: false, highlight: '#ffd400' } },
      output: { width: 1280, height: 720 },
    },
  });
  // Looks: the red clip fades in over a second (picture and sound), graded to a bright grey and set to 150 %; a
  // two-second dissolve from 3 s to 5 s takes it into the blue clip, cropped to its middle; from 5.5 s a spotlight leaves only the middle of the picture clear.
  writeProjectFile(projectsDir, {
    id: 'looks',
    name: 'Looks',
    updatedAt: 1_400_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [
        clip('d1', 'red', { fadeInSec: 1, audioFadeInSec: 1, volume: 150, color: { saturation: -100, brightness: 100 }, transition: { kind: 'dissolve', duration: 2, partnerClipId: 'd2' } }),
        clip('d2', 'blue', { crop: { left: 25, right: 25 } }),
      ],
      // A sharp spotlight from 5.5 s on: black outside a circle-like spot in the middle.
      liftedClips: [clip('s1', 'effect', { out: 2.5, connectStartSec: 5.5, videoTrack: 1, effect: 'spotlight', spotlight: { strength: 100, shape: 'ellipse', x: 50, y: 50, w: 40, h: 40, feather: 0 } })],
      output: { width: 1280, height: 720 },
    },
  });
  // A linear two-second push to the left from the red clip into the blue one, 3 s to 5 s.
  writeProjectFile(projectsDir, {
    id: 'push',
    name: 'Push',
    updatedAt: 1_300_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('p1', 'red', { transition: { kind: 'push', duration: 2, ease: 'linear', partnerClipId: 'p2' } }), clip('p2', 'blue')],
      output: { width: 1280, height: 720 },
    },
  });
  // A linear two-second whip to the left from the red clip into the blue one, 3 s to 5 s, and a light leak
  // back into red from 7 s to 9 s.
  writeProjectFile(projectsDir, {
    id: 'whip',
    name: 'Whip',
    updatedAt: 1_290_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [
        clip('h1', 'red', { transition: { kind: 'whip', duration: 2, ease: 'linear', partnerClipId: 'h2' } }),
        clip('h2', 'blue', { transition: { kind: 'lightLeak', duration: 2, partnerClipId: 'h3' } }),
        clip('h3', 'red'),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Effects, two seconds each: a grey clip under a colour grade, a sharp white-and-black edge under a
  // blur region in the middle, a red clip under a keyed green one, a portrait yellow clip with a
  // blurred background, a keyed green clip on the storyline itself, and a grey ramp under a mosaic.
  const grey = path.join(mediaDir, 'grey.mp4');
  const edge = path.join(mediaDir, 'edge.mp4');
  const green = path.join(mediaDir, 'green.mp4');
  const portrait = path.join(mediaDir, 'portrait.mp4');
  const ramp = path.join(mediaDir, 'ramp.mp4');
  makeClip(grey, 'gray', 440);
  makeClip(green, '0x00ff00', 550);
  for (const [file, source] of [
    [edge, 'color=c=black:s=320x180:r=30:d=4,drawbox=x=0:y=0:w=160:h=180:color=white:t=fill'],
    [portrait, 'color=c=yellow:s=180x320:r=30:d=4'],
    [ramp, "nullsrc=s=320x180:r=30:d=4,geq=lum='X*255/W':cb=128:cr=128"],
  ]) {
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', source, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '15', file]);
  }
  const silent = (width, height) => ({ ...info, hasAudio: false, audioCodec: undefined, width, height });
  writeProjectFile(projectsDir, {
    id: 'effects',
    name: 'Effects',
    updatedAt: 1_200_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'grey', sourcePath: grey, proxyPath: grey, info },
        { id: 'edge', sourcePath: edge, proxyPath: edge, info: silent(320, 180) },
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'green', sourcePath: green, proxyPath: green, info },
        { id: 'portrait', sourcePath: portrait, proxyPath: portrait, info: silent(180, 320) },
        { id: 'ramp', sourcePath: ramp, proxyPath: ramp, info: silent(320, 180) },
      ],
      clips: [
        clip('e1', 'grey', { out: 2 }),
        clip('e2', 'edge', { out: 2 }),
        clip('e3', 'red', { out: 2 }),
        clip('e4', 'portrait', { out: 2, blurBackground: true }),
        clip('e5', 'green', { out: 2, chromaKey: { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 10, spill: 0 } }),
        clip('e6', 'ramp', { out: 2 }),
      ],
      liftedClips: [
        clip('x1', 'effect', { out: 2, connectStartSec: 0, videoTrack: 1, effect: 'colorGrade', colorGrade: { brightness: 50, temperature: 50 } }),
        clip('x2', 'effect', { out: 2, connectStartSec: 2, videoTrack: 1, effect: 'blur', blur: { strength: 50, shape: 'rect', x: 50, y: 50, w: 40, h: 50 } }),
        clip('x4', 'effect', { out: 2, connectStartSec: 10, videoTrack: 1, effect: 'blur', blur: { strength: 50, shape: 'frame', x: 50, y: 50, w: 30, h: 40, mode: 'mosaic' } }),
        clip('x3', 'green', { out: 2, connectStartSec: 4, videoTrack: 1, chromaKey: { enabled: true, target: 'green', color: '#00ff00', range: 30, softness: 10, spill: 0 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A red clip grouped with a small blue picture on track 1: the group fades in over a second, shows
  // at half opacity and plays at 40 %. Another small blue picture on track 2 is not in the group.
  const dipLook = { fadeInSec: 1, opacity: 50, volume: 40 };
  writeProjectFile(projectsDir, {
    id: 'dips',
    name: 'Dips',
    updatedAt: 1_050_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('q1', 'red', { linkGroupId: 'gd', groupLook: dipLook })],
      liftedClips: [
        clip('q2', 'blue', { connectStartSec: 0, videoTrack: 1, linkGroupId: 'gd', groupLook: dipLook, transform: { x: -30, y: -30, scale: 30 } }),
        clip('q3', 'blue', { connectStartSec: 0, videoTrack: 2, transform: { x: 30, y: 30, scale: 30 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A green title left of the middle over the red clip, grouped with a small blue picture on track 2:
  // the group moves them right by a quarter of the frame at half opacity.
  const titleLook = { transform: { x: 25, y: 0, scale: 100, rotation: 0 }, opacity: 50 };
  writeProjectFile(projectsDir, {
    id: 'movedtitle',
    name: 'Moved title',
    updatedAt: 1_040_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
      ],
      clips: [clip('r1', 'red')],
      liftedClips: [
        clip('t1', 'text', { in: 3600, out: 3604, connectStartSec: 0, videoTrack: 1, audioEnabled: false, linkGroupId: 'gt', groupLook: titleLook,
          text: { content: 'Title', color: '#00ff00', fontSize: 120, x: 25, y: 50, background: true, backgroundColor: '#00ff00', backgroundOpacity: 100, backgroundPaddingY: 60 } }),
        clip('t2', 'blue', { connectStartSec: 0, videoTrack: 2, linkGroupId: 'gt', groupLook: titleLook, transform: { x: -35, y: -35, scale: 20 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A red clip that wipes in from the left edge to the right over two seconds and dissolves out over the last two,
  // and above it for its first two seconds a blue picture at half size in the lower right quarter that wipes
  // in the same way at an even pace; then in the lower left quarter a blue picture that wipes into a green
  // one over a second at the third second.
  writeProjectFile(projectsDir, {
    id: 'entrances',
    name: 'Entrances',
    updatedAt: 1_030_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
        { id: 'green', sourcePath: green, proxyPath: green, info },
      ],
      clips: [clip('e1', 'red', { edgeTransitions: { in: { kind: 'wipe', direction: 'right', duration: 2 }, out: { kind: 'dissolve', duration: 2 } } })],
      liftedClips: [
        clip('e2', 'blue', { out: 2, connectStartSec: 0, videoTrack: 1, transform: { x: 25, y: 30, scale: 50 }, edgeTransitions: { in: { kind: 'wipe', direction: 'right', duration: 2, ease: 'linear' } } }),
        clip('e3', 'blue', { out: 1, connectStartSec: 2, videoTrack: 1, transform: { x: -25, y: 30, scale: 50 }, transition: { kind: 'wipe', direction: 'right', duration: 1, ease: 'linear', partnerClipId: 'e4' } }),
        clip('e4', 'green', { out: 1, connectStartSec: 3, videoTrack: 1, transform: { x: -25, y: 30, scale: 50 } }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // Over a green storyline of 16 s, on the track above: a red and a blue picture joined at 4 s by a
  // two-second light leak, then a red and a blue picture at half their opacity joined at 12 s by a
  // linear two-second dissolve.
  writeProjectFile(projectsDir, {
    id: 'trackblends',
    name: 'Track blends',
    updatedAt: 1_035_000_000_000,
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info },
        { id: 'green', sourcePath: green, proxyPath: green, info },
      ],
      clips: ['b1', 'b2', 'b3', 'b4'].map((id) => clip(id, 'green')),
      liftedClips: [
        clip('k1', 'red', { connectStartSec: 0, videoTrack: 1, transition: { kind: 'lightLeak', duration: 2, partnerClipId: 'k2' } }),
        clip('k2', 'blue', { connectStartSec: 4, videoTrack: 1 }),
        clip('k3', 'red', { connectStartSec: 8, videoTrack: 1, opacity: 50, transition: { kind: 'dissolve', duration: 2, ease: 'linear', partnerClipId: 'k4' } }),
        clip('k4', 'blue', { connectStartSec: 12, videoTrack: 1, opacity: 50 }),
      ],
      output: { width: 1280, height: 720 },
    },
  });
  // A picture on the track above and nothing on the main track.
  writeProjectFile(projectsDir, {
    id: 'trackonly',
    name: 'Track only',
    updatedAt: 1_020_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'blue', sourcePath: blue, proxyPath: blue, info }],
      clips: [],
      liftedClips: [clip('b1', 'blue', { connectStartSec: 0, videoTrack: 1 })],
      output: { width: 1280, height: 720 },
    },
  });
  // Full HD footage at 60 fps with a keyframe every 10 s: a seek decodes up to 600 pictures. Tagged
  // with the BT.601 matrix it is coded with, so that it plays from its file: untagged, the page
  // engine's software drawing would read it as BT.709, which it draws off, and play it from a copy.
  const sparse = path.join(mediaDir, 'sparse.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=1920x1080:r=60:d=12', '-c:v', 'libx264', '-preset', 'ultrafast',
    '-g', '600', '-keyint_min', '600', '-sc_threshold', '0', '-pix_fmt', 'yuv420p', '-colorspace', 'smpte170m', sparse,
  ]);
  writeProjectFile(projectsDir, {
    id: 'sparse',
    name: 'Sparse keyframes',
    updatedAt: 1_010_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'sparse', sourcePath: sparse, proxyPath: sparse, info: { duration: 12, hasAudio: false, hasVideo: true, width: 1920, height: 1080, frameRate: 60, videoCodec: 'h264', colorSpace: 'smpte170m' } }],
      clips: [clip('k1', 'sparse', { out: 12 })],
      output: { width: 1920, height: 1080 },
    },
  });
  // A 24-bit WAV, which the page engine cannot play, and a second one whose file is gone.
  const studio = path.join(mediaDir, 'studio.wav');
  // Long enough that making its copy takes a moment, in which the preview shows how far it is.
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=440:d=180', '-ac', '2', '-ar', '48000', '-c:a', 'pcm_s24le', studio]);
  const wavInfo = { duration: 180, hasAudio: true, hasVideo: false, audioCodec: 'pcm_s24le', audioChannels: 2, audioSampleRate: 48000 };
  writeProjectFile(projectsDir, {
    id: 'studio',
    name: 'Studio sound',
    updatedAt: 1_020_000_000_000,
    transcript: {
      kind: 'audio',
      sources: [
        { id: 'studio', sourcePath: studio, proxyPath: studio, info: wavInfo },
        { id: 'gone', sourcePath: path.join(mediaDir, 'gone.wav'), proxyPath: path.join(mediaDir, 'gone.wav'), info: wavInfo },
      ],
      clips: [clip('s1', 'studio', { out: 180 }), clip('s2', 'gone', { out: 3 })],
      output: { width: 1280, height: 720 },
    },
  });
  app = await desktop.launch();
  page = await desktop.connect(app.port);

  // The magnetic timeline would close the gap when the project opens.
  await page.evaluate(`localStorage.setItem('ve_frame_folder', ${JSON.stringify(framesDir)}), localStorage.setItem('ve_magnetic_timeline_v2', '0'), true`);
});

after(async () => {
  await desktop?.stop();
});

test('plays a red clip, a gap and a blue clip in order, with picture and playhead in step', async () => {
  await openProjectCard(page, 'Colours');
  await waitFor('the preview with the whole edit', async () => (await state()).max === 11, 30_000);
  await waitFor('the first frame', async () => {
    const s = await state();
    return s.source === 'red.mp4' && isRed(await stagePixel());
  }, 30_000);

  await press('Play', '.lq-transport-play', 'Play');
  const started = Date.now();
  // A reading counts when the playhead stays inside the window around the pixel's screenshot.
  const readingIn = async (what, from, to) => {
    let last;
    try {
      return await waitFor(what, async () => {
        const before = (last = await state());
        if (!(before.time >= from && before.time < to)) return false;
        const pixel = await stagePixel();
        const after = await state();
        return after.time < to && after.source === before.source && { ...before, pixel };
      }, 15_000, 20);
    } catch (error) {
      throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
    }
  };

  const first = await readingIn('the playhead inside the red clip', 1, 3.6);
  assert.ok(first.playing && first.audible, JSON.stringify(first));
  assert.equal(first.source, 'red.mp4');
  assert.ok(isRed(first.pixel), JSON.stringify(first));

  const gap = await readingIn('the playhead inside the gap', 4.2, 6.8);
  assert.equal(gap.source, null);
  assert.equal(gap.audible, false);
  assert.ok(isBlack(gap.pixel), JSON.stringify(gap));

  const second = await readingIn('the playhead inside the blue clip', 7.5, 10.5);
  assert.equal(second.source, 'blue.mp4');
  // The blue clip's half level is the page's audio graph's, not the element's.
  assert.equal(second.volume, 1);
  assert.equal(first.volume, 1);
  // The blue element plays its own file from its start: its time follows the playhead.
  assert.ok(Math.abs(second.sourceTime - (second.time - 7)) < 0.5, JSON.stringify(second));
  assert.ok(isBlue(second.pixel), JSON.stringify(second));
  // The edit took about as long on the wall clock as it lasts.
  const elapsed = (Date.now() - started) / 1000;
  assert.ok(elapsed > second.time - 0.5 && elapsed < second.time + 3, `elapsed ${elapsed} at ${second.time}`);

  await waitFor('the end of the edit', async () => {
    const s = await state();
    return s.time === 11 && !s.playing;
  }, 20_000);
});

test('zooms the canvas from the transport and at the pointer by the wheel, moves it with the middle button and goes back to fit', async () => {
  await seekTo(1);
  await waitFor('the red clip at 1 s', async () => isRed(await stagePixel(0.5, 0.5)), 20_000);
  const rectOf = (selector) =>
    page.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    })()`);
  const fit = await rectOf('.lq-preview-stage');
  const near = (a, b) => Math.abs(a - b) < 1.5;
  const sameRect = (a, b) => near(a.left, b.left) && near(a.top, b.top) && near(a.width, b.width) && near(a.height, b.height);
  // A pixel of the screen at a point given in shares of the fitted frame.
  const screenPixel = async (fx, fy) => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: Math.round(fit.left + fit.width * fx), y: Math.round(fit.top + fit.height * fy), width: 2, height: 2, scale: 1 } });
    return readPng(Buffer.from(shot.data, 'base64')).pixel;
  };
  const zoomLabel = () => page.evaluate(`document.querySelector('.lq-transport-zoom-button')?.getAttribute('aria-label') ?? null`);
  assert.equal(await zoomLabel(), 'Canvas zoom: Fit');

  // The menu's 200 % doubles the picture about its centre, and the first zoom in past fit shows the tip.
  await press('the zoom button', '.lq-transport-zoom-button', 'Canvas zoom: Fit');
  await press('the 200 % entry', '.lq-transport-zoom-menu [role="menuitem"]', '200%');
  await waitFor('the doubled stage', async () => sameRect(await rectOf('.lq-preview-stage'), { left: fit.left - fit.width / 2, top: fit.top - fit.height / 2, width: fit.width * 2, height: fit.height * 2 }));
  assert.equal(await zoomLabel(), 'Canvas zoom: 200% of Fit');
  assert.equal(await page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom`), 'on');
  assert.equal(await page.evaluate(`document.querySelector('.canvasZoomTip')?.textContent`), 'Scroll over the canvas to zoom. Drag with the wheel button to move around.');
  // The canvas overlay's frame is the zoomed picture's, so its handles lie on the picture.
  assert.ok(sameRect(await rectOf('.canvasOverlay'), await rectOf('.lq-preview-stage')));

  // A middle-button drag moves the zoomed picture with the pointer.
  const input = page.client.Input;
  const middle = { x: fit.left + fit.width / 2, y: fit.top + fit.height / 2 };
  await input.dispatchMouseEvent({ type: 'mouseMoved', x: middle.x, y: middle.y, button: 'none', buttons: 0 });
  await input.dispatchMouseEvent({ type: 'mousePressed', x: middle.x, y: middle.y, button: 'middle', buttons: 4, clickCount: 1 });
  for (let k = 1; k <= 5; k += 1) await input.dispatchMouseEvent({ type: 'mouseMoved', x: middle.x + 16 * k, y: middle.y + 8 * k, button: 'middle', buttons: 4 });
  await input.dispatchMouseEvent({ type: 'mouseReleased', x: middle.x + 80, y: middle.y + 40, button: 'middle', buttons: 0, clickCount: 1 });
  await waitFor('the picture moved by the drag', async () => {
    const r = await rectOf('.lq-preview-stage');
    return near(r.left, fit.left - fit.width / 2 + 80) && near(r.top, fit.top - fit.height / 2 + 40);
  });
  await press('the zoom button', '.lq-transport-zoom-button', 'Canvas zoom: 200% of Fit');
  await press('the Fit entry', '.lq-transport-zoom-menu [role="menuitem"]', 'Fit');
  await waitFor('the stage at fit', async () => sameRect(await rectOf('.lq-preview-stage'), fit));

  // The small blue picture over the red clip spans 2.5 % to 27.5 % of the frame; zooming in at its
  // centre keeps that point under the pointer and spreads the blue over what was red beside it.
  assert.ok(isRed(await screenPixel(0.32, 0.15)));
  const pointer = { x: fit.left + fit.width * 0.15, y: fit.top + fit.height * 0.15 };
  await input.dispatchMouseEvent({ type: 'mouseMoved', x: pointer.x, y: pointer.y, button: 'none', buttons: 0 });
  await input.dispatchMouseEvent({ type: 'mouseWheel', x: pointer.x, y: pointer.y, deltaX: 0, deltaY: -300, button: 'none', buttons: 0 });
  const factor = Math.exp(300 * 0.0015);
  await waitFor('the stage zoomed at the pointer', async () => near((await rectOf('.lq-preview-stage')).width, fit.width * factor));
  const wheeled = await rectOf('.lq-preview-stage');
  assert.ok(Math.abs((pointer.x - wheeled.left) / wheeled.width - 0.15) < 0.005 && Math.abs((pointer.y - wheeled.top) / wheeled.height - 0.15) < 0.005, JSON.stringify(wheeled));
  await waitFor('blue where red was', async () => isBlue(await screenPixel(0.32, 0.15)), 10_000);

  // A middle-button double click goes back to fit.
  for (const type of ['mousePressed', 'mouseReleased', 'mousePressed', 'mouseReleased']) {
    await input.dispatchMouseEvent({ type, x: middle.x, y: middle.y, button: 'middle', buttons: type === 'mousePressed' ? 4 : 0, clickCount: 1 });
  }
  await waitFor('the stage at fit after the double click', async () => sameRect(await rectOf('.lq-preview-stage'), fit));
  assert.equal(await zoomLabel(), 'Canvas zoom: Fit');
});

test('saves the frame at the playhead into the remembered folder without replacing the last one', async () => {
  await seekTo(1);
  await waitFor('the red frame at 1 s', async () => {
    const s = await state();
    return s.time === 1 && s.source === 'red.mp4' && isRed(await stagePixel());
  }, 15_000);
  // The upper track's picture lies over the storyline at 1 s.
  const corner = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left + r.width * 0.15), y: Math.round(r.top + r.height * 0.15) };
  })()`);
  await waitFor('the blue picture of the upper track', async () => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...corner, width: 2, height: 2, scale: 1 } });
    return isBlue(readPng(Buffer.from(shot.data, 'base64')).pixel);
  }, 10_000);
  // The project's frame, however small the preview shows it: its 1280 × 720 reads as a canvas of
  // 1920 × 1080 exported at 720 lines.
  const size = { width: 1920, height: 1080 };
  const first = path.join(framesDir, 'Colours-frame-00m01-00s.png');
  const second = path.join(framesDir, 'Colours-frame-00m01-00s-2.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  // The saved file is added to the project's media once it is written.
  const imported = (file) => readProject('colours').transcript.sources.some((source) => source.sourcePath === file);
  await waitFor('the saved frame in the project media', () => imported(first), 30_000);
  const before = readFileSync(first);
  const png = readPng(before);
  assert.deepEqual({ width: png.width, height: png.height }, size);
  assert.ok(isRed(png.pixel) || isBlack(png.pixel), JSON.stringify(png.pixel));

  // The second one by its key, Shift+E, with the canvas zoomed in: the zoom is a view, and the
  // frame keeps the project's size.
  await press('the zoom button', '.lq-transport-zoom-button', 'Canvas zoom: Fit');
  await press('the 200 % entry', '.lq-transport-zoom-menu [role="menuitem"]', '200%');
  await waitFor('the zoomed stage', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === 'on'`));
  for (const type of ['keyDown', 'keyUp']) {
    await page.client.Input.dispatchKeyEvent({ type, key: 'E', code: 'KeyE', windowsVirtualKeyCode: 69, modifiers: 8, ...(type === 'keyDown' ? { text: 'E' } : {}) });
  }
  await waitFor('the second frame beside it', () => imported(second), 30_000);
  const zoomedPng = readPng(readFileSync(second));
  assert.deepEqual({ width: zoomedPng.width, height: zoomedPng.height }, size);
  await press('the zoom button', '.lq-transport-zoom-button', 'Canvas zoom: 200% of Fit');
  await press('the Fit entry', '.lq-transport-zoom-menu [role="menuitem"]', 'Fit');
  await waitFor('the stage at fit', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === undefined`));
  assert.deepEqual(readFileSync(first), before);
  assert.deepEqual(readdirSync(framesDir).sort(), ['Colours-frame-00m01-00s-2.png', 'Colours-frame-00m01-00s.png']);
});

test('moves and scales the picture on the canvas and stores each change in the project', async () => {
  const stage = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  const mouse = async (type, x, y, buttons) =>
    page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });
  const drag = async (from, to) => {
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 10; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 10, from.y + ((to.y - from.y) * i) / 10, 1);
    }
    await mouse('mouseReleased', to.x, to.y, 0);
  };
  const centre = { x: stage.left + stage.width / 2, y: stage.top + stage.height / 2 };
  // A quarter of the frame to the right, with Alt held nowhere: far from every snapping line.
  await drag(centre, { x: centre.x + stage.width * 0.23, y: centre.y });
  const transformOf = () => readProject('colours').transcript.clips[0].transform;
  // The file may be written during the drag too: wait for the drag's end position.
  await waitFor('the moved picture in the project file', () => Math.abs((transformOf()?.x ?? 0) - 23) < 1, 30_000);
  const moved = transformOf();
  assert.ok(Math.abs(moved.x - 23) < 1 && moved.y === 0, JSON.stringify(moved));
  // The frame's left part now shows black where the picture was.
  const leftPixel = async () => {
    const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: stage.left + stage.width * 0.1, y: centre.y, width: 2, height: 2, scale: 1 } });
    return readPng(Buffer.from(shot.data, 'base64')).pixel;
  };
  await waitFor('black at the left of the frame', async () => isBlack(await leftPixel()), 10_000);

  // The box's top-left corner, dragged towards the picture's centre, halves it about the opposite corner.
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-canvas-box').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  await drag({ x: box.left, y: box.top }, { x: box.left + box.width / 2, y: box.top + box.height / 2 });
  await waitFor('the scaled picture in the project file', () => transformOf()?.scale < 60, 30_000);
  assert.ok(Math.abs(transformOf().scale - 50) < 2, JSON.stringify(transformOf()));
});

test('moves a group of two pictures on the canvas as one item through the group look, undone in one step, and opens it from the canvas menu', async () => {
  await backToProjects();
  await openProjectCard(page, 'Grouped');
  await waitFor('the grouped pictures on the stage', () => page.evaluate(`document.querySelectorAll('.lq-preview-layer').length === 2 && !!document.querySelector('.canvasOverlay')`), 30_000);
  const stage = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })()`);
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });
  // A press on the left member selects the whole group: the box spans both pictures (10 % to 90 %).
  await dragAcross(page, at(0.3, 0.5), at(0.3, 0.5), 1);
  const box = await waitFor('the group item boxed', () =>
    page.evaluate(`(() => {
      const box = document.querySelector('.lq-canvas-box');
      if (!box) return null;
      const r = box.getBoundingClientRect();
      return { item: box.dataset.canvasItem, kind: box.dataset.canvasKind, left: r.left, width: r.width };
    })()`),
  );
  assert.equal(box.item, 'g1');
  assert.equal(box.kind, 'group');
  assert.ok(Math.abs((box.left - stage.left) / stage.width - 0.1) < 0.01 && Math.abs(box.width / stage.width - 0.8) < 0.01, JSON.stringify({ box, stage }));

  // 7 % of the frame to the right, clear of every snapping line: one look move written to both clips.
  await dragAcross(page, at(0.3, 0.5), at(0.37, 0.5));
  const looks = () => readProject('grouped').transcript.liftedClips.map((c) => c.groupLook?.transform ?? null);
  await waitFor('the group look in the project file', () => looks().every((t) => t && Math.abs(t.x - 7) < 0.5), 30_000);
  const [first, second] = looks();
  assert.deepEqual(first, second);
  assert.equal(first.y, 0);
  // The members keep their own transforms; the group's move is drawn over them.
  assert.deepEqual(readProject('grouped').transcript.liftedClips.map((c) => c.transform.x), [-20, 20]);
  await waitFor('both pictures drawn moved', () =>
    page.evaluate(`[...document.querySelectorAll('.lq-preview-layer')].every((layer) => layer.style.transform.includes('translate(${first.x}%, 0%)'))`),
  );

  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the move undone on both clips', () => looks().every((t) => t === null || t.x === 0), 30_000);

  // The canvas menu opens the group: its clips become items of their own.
  const right = at(0.3, 0.5);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.client.Input.dispatchMouseEvent({ type, x: right.x, y: right.y, button: 'right', buttons: type === 'mousePressed' ? 2 : 0, clickCount: 1 });
  }
  await press('the canvas menu entry', '.docWordMenu [role="menuitem"]', 'Edit clips in group');
  await dragAcross(page, at(0.3, 0.5), at(0.3, 0.5), 1);
  await waitFor('the left clip boxed on its own', () =>
    page.evaluate(`document.querySelector('.lq-canvas-box')?.dataset.canvasItem === 'm1' && document.querySelector('.lq-canvas-box').dataset.canvasKind === 'picture'`),
  );
});

/** Left-button mouse events with modifiers (1 Alt, 2 Ctrl), as the pointer sends them. */
const mouseAt = (type, { x, y }, { buttons = 0, clickCount = 1, modifiers = 0, button = 'left' } = {}) =>
  page.client.Input.dispatchMouseEvent({ type, x, y, button, buttons, clickCount, modifiers });
async function dragWith(from, to, modifiers = 0, steps = 10) {
  await mouseAt('mouseMoved', from, { modifiers });
  await mouseAt('mousePressed', from, { buttons: 1, modifiers });
  for (let i = 1; i <= steps; i += 1) await mouseAt('mouseMoved', { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }, { buttons: 1, modifiers });
  await mouseAt('mouseReleased', to, { modifiers });
}
const doubleClick = async (at) => {
  await mouseAt('mouseMoved', at);
  for (const clickCount of [1, 2]) {
    await mouseAt('mousePressed', at, { buttons: 1, clickCount });
    await mouseAt('mouseReleased', at, { clickCount });
  }
};
const rectIn = (selector) =>
  page.evaluate(`(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
const canvasTexts = () => readProject('canvas-texts').transcript.liftedClips;
const textClip = () => canvasTexts().find((c) => c.id === 't1');
const bluePicture = () => canvasTexts().find((c) => c.id === 'p1');
const shownText = () => page.evaluate(`document.querySelector('[data-text-clip="t1"] [data-text-content]')?.textContent ?? null`);

test('edits a text where it stands: typing previews, Ctrl+Enter stores one undoable step, Escape drops it, a drag moves it', async () => {
  await backToProjects();
  await openProjectCard(page, 'Canvas texts');
  await waitFor('the text drawn over the picture', () => page.evaluate(`!!document.querySelector('[data-text-clip="t1"] canvas[data-drawn]') && !!document.querySelector('.canvasOverlay')`), 30_000);
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });
  const textAt = at(0.3, 0.3);

  // Hovering the text says how to edit it; a press boxes it as a text.
  await mouseAt('mouseMoved', textAt);
  await waitFor('the hover title', () => page.evaluate(`document.querySelector('.canvasOverlay').title === 'Double-click to edit text' && document.querySelector('.canvasOverlay').dataset.hover === 'item'`));
  await doubleClick(textAt);
  const editor = await waitFor('the text editor over the text', () =>
    page.evaluate(`(() => {
      const area = document.querySelector('textarea[aria-label="Edit canvas text"]');
      return area && document.activeElement === area ? { title: area.title, value: area.value, selected: area.selectionEnd - area.selectionStart } : null;
    })()`),
  );
  assert.deepEqual(editor, { title: 'Click away to save · Ctrl+Enter to finish · Escape to cancel', value: 'Hello', selected: 5 });
  // The editor lies on the text's box: its middle is the text's centre.
  const area = await rectIn('textarea[aria-label="Edit canvas text"]');
  assert.ok(Math.abs(area.x - textAt.x) < 3 && Math.abs(area.y - textAt.y) < 3, JSON.stringify({ area, textAt }));
  assert.equal(await page.evaluate(`document.querySelector('.lq-canvas-handle')`), null);

  await page.client.Input.insertText({ text: 'Goodbye' });
  await waitFor('the typed text previewed', async () => (await shownText()) === 'Goodbye');
  assert.equal(textClip().text.content, 'Hello');
  await pressKey(page, 'Enter', 'Enter', 13, 2);
  await waitFor('the edit stored', () => textClip().text.content === 'Goodbye', 30_000);
  assert.equal(await page.evaluate(`document.querySelector('textarea[aria-label="Edit canvas text"]')`), null);
  assert.equal(await page.evaluate(`document.activeElement?.classList.contains('videoPreviewWrap')`), true);

  // One undo takes the whole edit back.
  await pressKey(page, 'z', 'KeyZ', 90, 2);
  await waitFor('the edit undone', () => textClip().text.content === 'Hello', 30_000);

  // Escape drops what was typed.
  await doubleClick(textAt);
  await waitFor('the editor again', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Edit canvas text'`));
  await page.client.Input.insertText({ text: 'Nope' });
  await waitFor('the dropped text previewed', async () => (await shownText()) === 'Nope');
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the editor closed and the text as stored', async () => (await shownText()) === 'Hello' && !(await page.evaluate(`document.querySelector('textarea[aria-label="Edit canvas text"]')`)));

  // With Alt held the drag moves it freely: 10 % of the frame right and 10 % down.
  await dragWith(textAt, at(0.4, 0.4), 1);
  await waitFor('the moved text in the project file', () => Math.abs(textClip().text.x - 40) < 0.5 && Math.abs(textClip().text.y - 40) < 0.5, 30_000);
  // What Escape dropped was never stored, also not with the move written after it.
  assert.equal(textClip().text.content, 'Hello');
});

test('resizes a picture from its edge, snaps its move onto the frame’s edge with a guide, and moves a text forward from the canvas menu', async () => {
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });
  // The blue picture spans 67.5 % to 92.5 % across and 57.5 % to 82.5 % down.
  await dragAcross(page, at(0.8, 0.7), at(0.8, 0.7), 1);
  await waitFor('the picture boxed', () => page.evaluate(`document.querySelector('.lq-canvas-box')?.dataset.canvasItem === 'p1'`));
  const right = await rectIn('.lq-canvas-handle[data-handle="5"]');
  assert.equal(await page.evaluate(`getComputedStyle(document.querySelector('.lq-canvas-handle[data-handle="5"]')).cursor`), 'ew-resize');
  // Half its width again to the right, with Ctrl so nothing snaps: the left edge stays.
  await dragWith(right, { x: right.x + stage.width * 0.125, y: right.y }, 2);
  await waitFor('the picture grown from its edge', () => Math.abs(bluePicture().transform.scale - 37.5) < 0.3, 30_000);
  assert.ok(Math.abs(bluePicture().transform.x - 36.25) < 0.3, JSON.stringify(bluePicture().transform));

  // Now 67.5 % to 105 % across: a move left brings its right edge 4 px short of the frame's right
  // edge, where it snaps, with a guide drawn there while the drag runs.
  const from = at(0.85, 0.7);
  const to = { x: from.x - stage.width * 0.05 - 4, y: from.y };
  const before = bluePicture().transform.x;
  await mouseAt('mouseMoved', from);
  await mouseAt('mousePressed', from, { buttons: 1 });
  for (let i = 1; i <= 10; i += 1) await mouseAt('mouseMoved', { x: from.x + ((to.x - from.x) * i) / 10, y: from.y }, { buttons: 1 });
  const guide = await waitFor('the guide at the frame’s right edge', () =>
    page.evaluate(`(() => {
      const guide = document.querySelector('.lq-canvas-guide-x');
      return guide && document.querySelector('.canvasOverlay').dataset.dragging === 'move' ? guide.getBoundingClientRect().left + guide.getBoundingClientRect().width / 2 : null;
    })()`),
  );
  assert.ok(Math.abs(guide - (stage.left + stage.width)) < 2, JSON.stringify({ guide, stage }));
  await mouseAt('mouseReleased', to);
  await waitFor('the move in the project file', () => Math.abs(bluePicture().transform.x - before) > 1, 30_000);
  // Stored snapped: the picture's box ends on the frame's right edge, not 4 px short of it.
  const box = await rectIn('.lq-canvas-box');
  assert.ok(Math.abs(box.left + box.width - (stage.left + stage.width)) < 0.75, JSON.stringify({ box, stage, transform: bluePicture().transform }));
  assert.equal(await page.evaluate(`document.querySelector('.lq-canvas-guide-x')`), null);

  // Texts stay above the pictures: since its first edit the text lies right above the picture's
  // track 3. Its menu offers the free track above and shows why the one below cannot be taken.
  assert.equal(textClip().videoTrack, 4);
  const textAt = at(0.4, 0.4);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouseAt(type, textAt, { button: 'right', buttons: type === 'mousePressed' ? 2 : 0 });
  const entries = await waitFor('the text’s canvas menu', () =>
    page.evaluate(`(() => {
      const menu = document.querySelector('.docWordMenu[aria-label="Actions for Canvas"]');
      return menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((b) => ({ text: b.textContent, disabled: b.disabled, hint: b.title })) : null;
    })()`),
  );
  assert.deepEqual(
    entries.filter((e) => e.text !== 'Open in Inspector'),
    [
      { text: 'Edit text', disabled: false, hint: '' },
      { text: 'Reset position', disabled: false, hint: '' },
      { text: 'Bring forward', disabled: false, hint: '' },
      { text: 'Send backward', disabled: true, hint: 'Another clip is on that track at this time. Move one of them along the timeline first.' },
      { text: 'Delete clip', disabled: false, hint: '' },
    ],
  );
  await press('the menu entry', '.docWordMenu [role="menuitem"]', 'Bring forward');
  await waitFor('the text one track up', () => textClip().videoTrack === 5, 30_000);
  assert.equal(await page.evaluate(`document.querySelector('.docWordMenu')`), null);
});

test('plays an .avi through sections that ffmpeg makes while it plays', async () => {
  await backToProjects();
  // The project's stored facts of the file are not the file's own, so the editor refreshes them as
  // it opens, under the player's feet: the player must take the source's new address.
  await openProjectCard(page, 'Legacy footage');
  await waitFor('the first frame of the .avi', async () => {
    const s = await state();
    // The element plays a media source the player fills, not the file.
    return s.max === 5 && s.url?.startsWith('blob:') && isGreen(await stagePixel());
  }, 60_000);
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the playhead in the second section', async () => (await state()).time >= 2.5, 20_000, 50);
  const playing = await state();
  assert.ok(playing.playing && playing.sourceTime >= 2.3, JSON.stringify(playing));
  assert.ok(isGreen(await stagePixel()));
  const cache = path.join(desktop.cacheHome, APP_ID, 'previewcache');
  // Sections still being made ahead have no marker yet.
  const sections = readdirSync(cache).filter((name) => /^ps-[0-9a-f]+\.ts$/.test(name) && existsSync(path.join(cache, `${name}.complete`)));
  assert.ok(sections.length >= 2, sections.join(', '));
  for (const name of sections) {
    const size = readFileSync(path.join(cache, name)).length;
    assert.ok(size >= 188 && size % 188 === 0, `${name}: ${size}`);
  }
});

/** Opens the project of four words, two of them cut, at the start of its red clip. */
async function openCutWords() {
  await backToProjects();
  await openProjectCard(page, 'Cut words');
  await waitFor('the red clip at its start', async () => {
    const s = await state();
    return s.source === 'red.mp4' && s.time === 0 && isRed(await stagePixel());
  }, 30_000);
}

test('skips the words the transcript cuts inside a clip, as the export does', async () => {
  await openCutWords();
  const shown = await page.evaluate(
    `document.querySelector('button[title="Transcript panel"]').getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`,
  );
  if (!shown) await press('the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  await waitFor('"two" and "three" shown cut in the transcript', () =>
    page.evaluate(`[...document.querySelectorAll('.docEditor .docWord.cut')].map((w) => w.textContent).join() === 'two,three'`), 20_000);

  await press('Play', '.lq-transport-play', 'Play');
  // "one" (0.2-0.6 s) keeps its 0.6 s of breathing room after it and "four" (3.2-3.6 s) its 0.1 s
  // before it: the stretch from 1.2 s to 3.1 s of the clip is never played.
  const readings = [];
  await waitFor('the playhead inside "four"', async () => {
    const s = await state();
    if (s.playing) readings.push(s);
    return s.time >= 3.3;
  }, 20_000, 10);
  assert.ok(readings.some((s) => s.time < 1.1), JSON.stringify(readings.slice(0, 5)));
  const inCut = readings.filter((s) => (s.time > 1.4 && s.time < 3) || (s.sourceTime > 1.4 && s.sourceTime < 3));
  assert.deepEqual(inCut, [], `${readings.length} readings`);
  const after = readings.filter((s) => s.time > 3.1);
  assert.ok(after.length > 0 && after.every((s) => s.source === 'red.mp4' && Math.abs(s.sourceTime - s.time) < 0.3), JSON.stringify(after));
  await waitFor('the end of the edit', async () => {
    const s = await state();
    return s.time === s.max && !s.playing;
  }, 20_000);
});

/** Page code reading the caption over the picture: its words, the heard one, and where it sits in the picture. */
const READ_CAPTION = `() => {
    const shown = document.querySelector('.videoCaption .videoCaptionText');
    if (!shown) return null;
    const stage = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    const box = document.querySelector('.videoCaption').getBoundingClientRect();
    const heard = shown.querySelector('[data-heard]');
    return {
      text: shown.textContent,
      heard: heard ? heard.textContent.trim() : null,
      heardColour: heard ? getComputedStyle(heard).color : null,
      outlined: Boolean(document.querySelector('.videoCaption .videoCaptionOutline')),
      centre: (box.top + box.height / 2 - stage.top) / stage.height,
      fontPx: parseFloat(getComputedStyle(shown).fontSize),
      stageShort: Math.min(stage.width, stage.height),
    };
  }`;

test('draws the captions of the kept words over the picture as the edit plays', async () => {
  await openCutWords();
  // The page reads the caption on each of its frames, so a slow round trip to the page misses none.
  await page.evaluate(`(() => {
    const read = ${READ_CAPTION};
    const readings = (window.__captionReadings = []);
    const seek = document.querySelector('.lq-transport-seek');
    const step = () => {
      if (window.__captionReadings !== readings) return;
      readings.push({ time: Number(seek.value), playing: document.querySelector('.lq-transport-play').textContent === 'Pause', caption: read() });
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
    return true;
  })()`);
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the end of the edit', async () => {
    const s = await state();
    return s.time === s.max && !s.playing;
  }, 20_000);
  const readings = await page.evaluate(`(() => {
    const readings = window.__captionReadings;
    window.__captionReadings = null;
    return readings;
  })()`);
  const shown = readings.filter((r) => r.caption);
  // The cut words are never captioned; the first and last kept words are, each highlighted while heard.
  assert.deepEqual([...new Set(shown.map((r) => r.caption.text))].sort(), ['four', 'one'], JSON.stringify(shown.slice(0, 3)));
  assert.ok(shown.some((r) => r.time >= 0.2 && r.time < 0.6 && r.caption.text === 'one' && r.caption.heard === 'one'), JSON.stringify(readings.slice(0, 8)));
  assert.ok(shown.some((r) => r.time >= 3.2 && r.time < 3.6 && r.caption.text === 'four' && r.caption.heard === 'four'), JSON.stringify(readings.filter((r) => r.time > 3)));
  const sample = shown.find((r) => r.caption.heard)?.caption;
  assert.equal(sample.heardColour, 'rgb(255, 212, 0)');
  assert.ok(sample.outlined, 'a caption without a box is outlined');
  // The "bottom" position puts the caption's middle at 85 % of the picture's height, in a font of
  // 72/1080 of the picture's shorter side.
  assert.ok(Math.abs(sample.centre - 0.85) < 0.02, String(sample.centre));
  assert.ok(Math.abs(sample.fontPx - (72 * sample.stageShort) / 1080) < 0.5, JSON.stringify(sample));

  // A frame saved while "one" is heard carries its caption, highlighted, where the screen shows it.
  await seekTo(0.4);
  await waitFor('"one" heard at 0.4 s', async () => (await page.evaluate(`(${READ_CAPTION})()`))?.heard === 'one');
  const saved = path.join(framesDir, 'Cut words-frame-00m00-40s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame with the caption', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  const stage = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...stage, scale: 1 } });
  const screen = readPng(Buffer.from(shot.data, 'base64'));
  // The heard word's yellow, counted over the caption's band around the middle.
  const yellow = (png) => {
    let count = 0;
    for (let i = 0; i < 120; i += 1) for (let j = 0; j < 30; j += 1) {
      const p = png.at(0.35 + (0.3 * i) / 120, 0.8 + (0.1 * j) / 30);
      if (p.r > 200 && p.g > 160 && p.b < 90) count += 1;
    }
    return count;
  };
  const counts = { screen: yellow(screen), frame: yellow(frame) };
  assert.ok(counts.screen > 20 && counts.frame > counts.screen / 2 && counts.frame < counts.screen * 2, JSON.stringify(counts));
});

/** `read` over every live object of the page whose prototype `prototype` names, from the page's heap. */
async function heapValues(prototype, read) {
  const { result: proto } = await page.client.Runtime.evaluate({ expression: prototype });
  const { objects } = await page.client.Runtime.queryObjects({ prototypeObjectId: proto.objectId });
  const { result } = await page.client.Runtime.callFunctionOn({
    objectId: objects.objectId,
    functionDeclaration: `function () { return this.map(${read}); }`,
    returnByValue: true,
  });
  return result.value;
}

/** The levels of every gain stage of the page's audio graph. */
const gainLevels = () => heapValues('GainNode.prototype', '(node) => Math.round(node.gain.value * 1000) / 1000');

/** Seeks the paused preview to t and waits for the picture `ok` accepts there. */
async function pixelAt(t, what, ok) {
  await seekTo(t);
  let last;
  try {
    return await waitFor(what, async () => {
      const s = await state();
      last = { ...s, pixel: await stagePixel() };
      return s.time === t && ok(last.pixel) && last;
    }, 15_000);
  } catch (error) {
    throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
  }
}

const within = (v, from, to) => v >= from && v <= to;
const grey = (p) => Math.abs(p.r - p.g) < 20 && Math.abs(p.r - p.b) < 20;

test('shows the clip\'s fade, grade, crop and dissolve as the export makes them, at a seek and while playing', async () => {
  await backToProjects();
  await openProjectCard(page, 'Looks');
  await waitFor('the preview with the looks edit', async () => (await state()).max === 8, 30_000);
  // Saturation -100 and brightness +100 make the red picture a grey of twice its luma (about 108);
  // half-way through the fade-in it is half that.
  const graded = await pixelAt(2, 'the graded red clip at 2 s', (p) => grey(p) && within(p.r, 80, 140));
  // Its 150 % is the clip gain of the audio graph; past the fade the post gain is 1.
  assert.ok((await gainLevels()).includes(1.5), JSON.stringify(await gainLevels()));
  assert.ok(!(await gainLevels()).includes(0.25), JSON.stringify(await gainLevels()));
  const fading = await pixelAt(0.5, 'the fade at 0.5 s', (p) => grey(p) && p.r < graded.pixel.r * 0.7);
  assert.ok(within(fading.pixel.r / graded.pixel.r, 0.3, 0.7), JSON.stringify([fading, graded]));
  // Half-way through its sound fade (eased in: a quarter) the post gain brings it to a quarter.
  const levels = await gainLevels();
  assert.ok(levels.includes(1.5) && levels.includes(0.25), JSON.stringify(levels));
  // The dissolve: a quarter of the blue before the cut, three quarters after it.
  const early = await pixelAt(3.5, 'a quarter into the dissolve', (p) => within(p.r, 55, 110) && within(p.b, 115, 180));
  assert.equal(early.source, 'red.mp4');
  const late = await pixelAt(4.5, 'three quarters into the dissolve', (p) => within(p.r, 8, 50) && within(p.b, 180, 245));
  assert.equal(late.source, 'blue.mp4');
  // The blue clip keeps the middle half of its width: black beside it, as the export pads it.
  await pixelAt(6, 'the cropped blue clip', isBlue);
  assert.ok(isBlack(await stagePixel(0.1, 0.5)), 'beside the cropped picture');
  // The spotlight blacks out the top of the cropped picture and leaves its middle clear.
  await waitFor('the spotlight over the blue clip', async () => isBlack(await stagePixel(0.5, 0.1)), 10_000);
  // A frame saved here is the cropped picture the screen shows, black beside it.
  const saved = path.join(framesDir, 'Looks-frame-00m06-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  await waitFor('the saved frame of the cropped clip', () => existsSync(saved) && readProject('looks').transcript.sources.some((source) => source.sourcePath === saved), 30_000);
  const frame = readPng(readFileSync(saved));
  assert.ok(isBlue(frame.at(0.5, 0.5)), JSON.stringify(frame.at(0.5, 0.5)));
  assert.ok(isBlack(frame.at(0.1, 0.5)) && isBlack(frame.at(0.9, 0.5)), JSON.stringify([frame.at(0.1, 0.5), frame.at(0.9, 0.5)]));
  assert.ok(isBlack(frame.at(0.5, 0.1)), JSON.stringify(frame.at(0.5, 0.1)));
  // The level is the graph's: the element itself stays at full volume.
  assert.equal(early.volume, 1);

  await pixelAt(2.8, 'the grey clip before the dissolve', (p) => grey(p) && within(p.r, 80, 140));
  await press('Play', '.lq-transport-play', 'Play');
  const readings = [];
  await waitFor('the playhead past the dissolve', async () => {
    const s = await state();
    readings.push({ time: s.time, pixel: await stagePixel() });
    return s.time > 5.2;
  }, 15_000, 10);
  // The page's sound runs: its audio context is not held suspended.
  assert.deepEqual(await heapValues('AudioContext.prototype', '(context) => context.state'), ['running']);
  const mixed = readings.filter((r) => r.time > 3.3 && r.time < 4.6 && r.pixel.r > 15 && r.pixel.b > r.pixel.r + 30 && r.pixel.b < 245);
  assert.ok(mixed.length > 0, JSON.stringify(readings));
});

test('slides a push from the red clip into the blue one as the export does, at a seek', async () => {
  await backToProjects();
  await openProjectCard(page, 'Push');
  await waitFor('the preview with the push edit', async () => (await state()).max === 8, 30_000);
  // The red picture leaves to the left by the push's progress and the blue one follows it in.
  const sides = async (t, what, left, right) => {
    await seekTo(t);
    let last;
    await waitFor(what, async () => {
      last = { time: (await state()).time, left: await stagePixel(left.at, 0.5), right: await stagePixel(right.at, 0.5) };
      return last.time === t && left.ok(last.left) && right.ok(last.right);
    }, 15_000).catch((error) => {
      throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
    });
  };
  await sides(2, 'the red clip alone before the push', { at: 0.1, ok: isRed }, { at: 0.9, ok: isRed });
  await sides(3.5, 'a quarter into the push: red over three quarters, blue in the last', { at: 0.6, ok: isRed }, { at: 0.9, ok: isBlue });
  // A frame saved here is the screen's: both pictures where the push has moved them.
  const saved = path.join(framesDir, 'Push-frame-00m03-50s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the push', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  assert.ok(isRed(frame.at(0.6, 0.5)) && isBlue(frame.at(0.9, 0.5)), JSON.stringify([frame.at(0.6, 0.5), frame.at(0.9, 0.5)]));
  await sides(4.5, 'three quarters into the push: red in the first quarter, blue after it', { at: 0.1, ok: isRed }, { at: 0.4, ok: isBlue });
  await sides(6, 'the blue clip alone after the push', { at: 0.1, ok: isBlue }, { at: 0.9, ok: isBlue });
});

test('whips from the red clip into the blue one by the export’s motion (all red a quarter in, mixed half way, all blue three quarters in) and lights a light leak’s spot', async () => {
  await backToProjects();
  await openProjectCard(page, 'Whip');
  await waitFor('the preview with the whip edit', async () => (await state()).max === 12, 30_000);
  // A dissolve would already show a quarter of the blue here, and a quarter of the red still at 4.5 s.
  await pixelAt(3.5, 'only the red clip, grown, a quarter in', (p) => p.r > 200 && p.b < 20);
  await pixelAt(4, 'the two mixed half way', (p) => within(p.r, 90, 165) && within(p.b, 90, 165));
  await pixelAt(4.5, 'only the blue clip three quarters in', (p) => p.b > 200 && p.r < 20);
  // Half way into the light leak back to red its orange spot, screened over the mixed pair, lights the middle.
  await seekTo(8);
  let lit;
  await waitFor('the light leak’s spot', async () => {
    lit = { time: (await state()).time, spot: await stagePixel(0.5, 0.35) };
    return lit.time === 8 && lit.spot.r > 200 && within(lit.spot.g, 60, 200) && lit.spot.b > 90;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(lit)}`);
  });
  // A frame saved here is lit where the screen is.
  const saved = path.join(framesDir, 'Whip-frame-00m08-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the light leak', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  const spot = frame.at(0.5, 0.35);
  assert.ok(['r', 'g', 'b'].every((c) => Math.abs(spot[c] - lit.spot[c]) <= 25), JSON.stringify({ spot, screen: lit.spot }));
});

test('draws colour-grade, blur, keyed and blurred-background clips as the export makes them', async () => {
  await backToProjects();
  await openProjectCard(page, 'Effects');
  await waitFor('the preview with the effects edit', async () => (await state()).max === 12, 30_000);
  // Brightness +50 and temperature +50 on a grey of 128: every channel times 2^0.5, red raised and
  // blue lowered by the warm shift (the colour model's matrix gives about 197, 178, 162).
  const graded = await pixelAt(1, 'the graded grey clip', (p) => within(p.r, 183, 211) && within(p.g, 164, 192) && within(p.b, 148, 176));
  assert.ok(graded.pixel.r > graded.pixel.g && graded.pixel.g > graded.pixel.b, JSON.stringify(graded));
  const gradedFile = path.join(framesDir, 'Effects-frame-00m01-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const gradedFrame = await waitFor('the saved frame of the graded clip', () => existsSync(gradedFile) && readPng(readFileSync(gradedFile)), 30_000);
  const savedGrade = gradedFrame.at(0.5, 0.5);
  assert.ok(['r', 'g', 'b'].every((c) => Math.abs(savedGrade[c] - graded.pixel[c]) <= 8), JSON.stringify([savedGrade, graded.pixel]));

  // The edge is soft inside the region (both sides grey) and sharp above it.
  const soft = (p) => within(p.r, 40, 215) && grey(p);
  await pixelAt(3, 'the edge clip', () => true);
  await waitFor('the edge blurred in the region', async () => soft(await stagePixel(0.495, 0.5)) && soft(await stagePixel(0.505, 0.5)), 15_000);
  const [left, right] = [await stagePixel(0.495, 0.1), await stagePixel(0.505, 0.1)];
  assert.ok(left.r > 230 && right.r < 25, JSON.stringify([left, right]));
  const blurred = path.join(framesDir, 'Effects-frame-00m03-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the blurred edge', () => existsSync(blurred) && readPng(readFileSync(blurred)), 30_000);
  assert.ok(soft(frame.at(0.495, 0.5)) && soft(frame.at(0.505, 0.5)), JSON.stringify([frame.at(0.495, 0.5), frame.at(0.505, 0.5)]));
  assert.ok(frame.at(0.45, 0.1).r > 230 && frame.at(0.55, 0.1).r < 25, JSON.stringify([frame.at(0.45, 0.1), frame.at(0.55, 0.1)]));

  // The keyed green picture over the red clip leaves the red.
  const webgl = await page.evaluate(`!!document.createElement('canvas').getContext('webgl')`);
  // Read above the middle, where a status text would lie.
  await pixelAt(5, 'the keyed clips', () => true);
  await waitFor('the red clip under the keyed green one', async () => isRed(await stagePixel(0.5, 0.25)), 15_000);
  const status = () =>
    page.evaluate(`[...document.querySelectorAll('.chromaKeyPreviewUnavailable')].filter((e) => e.getClientRects().length > 0).map((e) => e.textContent)`);
  if (webgl) assert.deepEqual(await status(), []);
  else assert.deepEqual(await waitFor('the key status of the track layer', async () => ((await status()).length > 0 ? status() : null), 10_000), ['Chroma key preview unavailable']);

  // The portrait clip's bars are its own picture blurred, on the screen and in a saved frame.
  const yellowish = (p) => p.r > 100 && p.g > 100 && p.b < 90;
  await pixelAt(7, 'the portrait clip', (p) => p.r > 200 && p.g > 200 && p.b < 60);
  await waitFor('the blurred background beside it', async () => yellowish(await stagePixel(0.1, 0.5)), 15_000);
  const backdrop = path.join(framesDir, 'Effects-frame-00m07-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const saved = await waitFor('the saved frame with the blurred background', () => existsSync(backdrop) && readPng(readFileSync(backdrop)), 30_000);
  assert.ok(yellowish(saved.at(0.1, 0.5)) && yellowish(saved.at(0.9, 0.5)), JSON.stringify([saved.at(0.1, 0.5), saved.at(0.9, 0.5)]));

  // A keyed storyline clip: keyed to nothing with WebGL, hidden with the status text without it; never green.
  await pixelAt(9, 'the keyed storyline clip', () => true);
  if (!webgl) assert.deepEqual(await waitFor('the key status of the storyline', async () => ((await status()).length > 0 ? status() : null), 10_000), ['Chroma key preview unavailable']);
  await waitFor('the keyed storyline clip without its green', async () => isBlack(await stagePixel(0.5, 0.25)), 10_000);

  // The mosaic turns the ramp into steps of one cell (0.04 of the shorter side at strength 50), each
  // the colour of its cell's centre; a saved frame, drawn at the project's frame size, holds the
  // screen's steps grown to that size: flat across the middle of each cell.
  await pixelAt(11, 'the ramp under the mosaic', () => true);
  const screen = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { width: r.width, cell: Math.max(2, Math.round(Math.min(r.width, r.height) * 0.04)) };
  })()`);
  const mosaicFile = path.join(framesDir, 'Effects-frame-00m11-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const png = await waitFor('the saved frame of the mosaic', () => existsSync(mosaicFile) && readPng(readFileSync(mosaicFile)), 30_000);
  const cell = (screen.cell * png.width) / screen.width;
  const row = Array.from({ length: png.width }, (_, x) => png.at((x + 0.5) / png.width, 0.5).r);
  const cells = Array.from({ length: Math.floor(png.width / cell) }, (_, k) => row.slice(Math.ceil(k * cell + cell * 0.3), Math.floor(k * cell + cell * 0.7)));
  const inner = cells.slice(1, -1);
  assert.ok(inner.length > 4 && inner.every((values) => Math.max(...values) - Math.min(...values) <= 1), JSON.stringify({ cell, inner }));
  // The steps climb with the ramp (which the encoder clips at both ends).
  const steps = inner.map((values) => values[0]);
  assert.ok(steps.every((v, k) => k === 0 || v >= steps[k - 1]) && new Set(steps).size > inner.length / 2, JSON.stringify(steps));
});

test('moves the selected blur clip’s region on the canvas and resizes it from a corner, storing each in the clip', async () => {
  // At 3 s the blur clip's rectangle covers 30 % to 70 % across and 25 % to 75 % down.
  await pixelAt(3, 'the edge clip', () => true);
  const blurOf = () => readProject('effects').transcript.liftedClips.find((c) => c.id === 'x2').blur;
  // A click on the blur clip's card where the playhead does not cover it selects it.
  const card = await uncoveredPoint(page, '.timelineClipCard[data-lane="video"][data-clip-id="x2"]');
  await dragAcross(page, card, card, 1);
  await waitFor('the region of the selected blur clip', () => page.evaluate(`document.querySelector('.lq-canvas-region')?.dataset.regionShape === 'rect'`));
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });

  await dragAcross(page, at(0.5, 0.5), at(0.6, 0.5));
  await waitFor('the moved region in the project file', () => Math.abs(blurOf().x - 60) < 0.3 && blurOf().y === 50, 30_000);
  assert.deepEqual([blurOf().w, blurOf().h], [40, 50]);

  // The top-left corner (now at 40 %, 25 %) dragged in by 10 % each way: the bottom-right corner stays.
  const corner = await rectIn('.lq-canvas-handle[data-region-handle="0"]');
  assert.ok(Math.abs(corner.x - at(0.4, 0.25).x) < 3 && Math.abs(corner.y - at(0.4, 0.25).y) < 3, JSON.stringify({ corner, stage }));
  await dragAcross(page, corner, at(0.5, 0.35));
  await waitFor('the resized region in the project file', () => Math.abs(blurOf().w - 30) < 0.4 && Math.abs(blurOf().h - 40) < 0.4, 30_000);
  const { x, y, w, h } = blurOf();
  assert.ok(Math.abs(x + w / 2 - 80) < 0.2 && Math.abs(y + h / 2 - 75) < 0.2, JSON.stringify(blurOf()));
});

test('fades a group that holds a storyline clip through black over its tracks, and plays it at its level, as the export makes it', async () => {
  await backToProjects();
  await openProjectCard(page, 'Dips');
  await waitFor('the preview with the grouped edit', async () => (await state()).max === 4, 30_000);
  const half = (v) => within(v, 100, 155);
  // At half opacity the storyline clip and the grouped picture above it show at half their colour
  // (the export's black dip over the group's tracks); the picture on the track above the group does not.
  await pixelAt(2, 'the group at half opacity', (p) => half(p.r) && p.g < 30 && p.b < 30);
  const screen = { red: await stagePixel(0.5, 0.5), member: await stagePixel(0.2, 0.2), above: await stagePixel(0.8, 0.8) };
  assert.ok(half(screen.member.b) && screen.member.r < 30 && screen.member.g < 30, JSON.stringify(screen));
  assert.ok(isBlue(screen.above), JSON.stringify(screen));
  // Past the group's sound fade the storyline clip's post gain is the group's 40 %.
  assert.ok((await gainLevels()).includes(0.4), JSON.stringify(await gainLevels()));
  // A frame saved here is the screen's picture.
  const saved = path.join(framesDir, 'Dips-frame-00m02-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the faded group', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  for (const [name, fx, fy] of [['red', 0.5, 0.5], ['member', 0.2, 0.2], ['above', 0.8, 0.8]]) {
    const pixel = frame.at(fx, fy);
    assert.ok(['r', 'g', 'b'].every((c) => Math.abs(pixel[c] - screen[name][c]) <= 10), JSON.stringify({ name, pixel, screen: screen[name] }));
  }
  // Half-way into the fade-in the picture is at a quarter (the linear fade times the half opacity)
  // and the sound at 40 % of the quarter its eased fade gives.
  await pixelAt(0.5, 'the group half-way into its fade', (p) => within(p.r, 40, 90) && p.g < 30 && p.b < 30);
  assert.ok((await gainLevels()).includes(0.1), JSON.stringify(await gainLevels()));
});

test('moves and fades a text with its group’s look, as the export draws it', async () => {
  await backToProjects();
  await openProjectCard(page, 'Moved title');
  await waitFor('the preview with the grouped title', async () => (await state()).max === 4, 30_000);
  await waitFor('the title drawn', () => page.evaluate(`!!document.querySelector('[data-text-clip="t1"] canvas[data-drawn]')`), 30_000);
  // The title's box, a quarter of the frame further right than its own place, shows its green at
  // half over the red clip; where the title stands by itself only the red clip shows.
  const half = (v) => within(v, 90, 165);
  const moved = (p) => half(p.r) && half(p.g) && p.b < 60;
  await pixelAt(1, 'the title moved into the middle at half opacity', moved);
  const screen = { moved: await stagePixel(0.5, 0.5), own: await stagePixel(0.25, 0.5) };
  assert.ok(isRed(screen.own), JSON.stringify(screen));
  // A frame saved here is the screen's picture.
  const saved = path.join(framesDir, 'Moved title-frame-00m01-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame of the moved title', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  for (const [name, fx, fy] of [['moved', 0.5, 0.5], ['own', 0.25, 0.5]]) {
    const pixel = frame.at(fx, fy);
    assert.ok(['r', 'g', 'b'].every((c) => Math.abs(pixel[c] - screen[name][c]) <= 10), JSON.stringify({ name, pixel, screen: screen[name] }));
  }

  // On the canvas the title is where the group moved it: a press there takes the closed group, whose
  // box spans the moved title and the moved picture; with the group open the title alone is boxed there.
  const stage = await rectIn('.lq-preview-stage');
  const at = (fx, fy) => ({ x: stage.left + stage.width * fx, y: stage.top + stage.height * fy });
  const boxed = () =>
    page.evaluate(`(() => {
      const box = document.querySelector('.lq-canvas-box');
      if (!box) return null;
      const r = box.getBoundingClientRect();
      return { item: box.dataset.canvasItem, kind: box.dataset.canvasKind, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    })()`);
  const holds = (box, { x, y }) => box.left <= x && x <= box.right && box.top <= y && y <= box.bottom;
  await dragAcross(page, at(0.5, 0.5), at(0.5, 0.5), 1);
  const group = await waitFor('the group boxed from its moved title', async () => {
    const box = await boxed();
    return box?.item === 'gt' ? box : null;
  });
  assert.equal(group.kind, 'group');
  assert.ok(holds(group, at(0.5, 0.5)) && holds(group, at(0.4, 0.15)) && !holds(group, at(0.2, 0.5)), JSON.stringify({ group, stage }));
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) await mouseAt(type, at(0.5, 0.5), { button: 'right', buttons: type === 'mousePressed' ? 2 : 0 });
  await press('the canvas menu entry', '.docWordMenu [role="menuitem"]', 'Edit clips in group');
  await dragAcross(page, at(0.5, 0.5), at(0.5, 0.5), 1);
  const title = await waitFor('the moved title boxed on its own', async () => {
    const box = await boxed();
    return box?.item === 't1' ? box : null;
  });
  assert.equal(title.kind, 'text');
  assert.ok(Math.abs((title.left + title.right) / 2 - at(0.5, 0.5).x) < 3, JSON.stringify({ title, stage }));
});

/** Sets the main window's size in screen pixels, as a drag of its edge does. */
const sizeWindow = async (width, height) => {
  desktop.x('xdotool', ['windowsize', '--sync', await desktop.mainWindow(), String(width), String(height)]);
};

/**
 * The preview card, its bars (the strip above the picture and the transport bar, measured here on
 * their own), the height it publishes for them, its grid column, the picture area and the fitted picture.
 */
const previewCard = () =>
  page.evaluate(`(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, width: r.width, height: r.height };
    };
    const grid = document.querySelector('.lq-editor-grid');
    const card = document.querySelector('.lq-editor-centre');
    const tracks = getComputedStyle(grid).gridTemplateColumns.split(' ').map(parseFloat);
    const columnLeft = grid.getBoundingClientRect().left + tracks.slice(0, 3).reduce((a, b) => a + b, 0);
    return {
      window: innerWidth,
      card: box(card),
      column: { left: columnLeft, width: tracks[3] },
      bars: [...card.querySelectorAll('.lq-preview-bar, .lq-transport')].reduce((sum, bar) => sum + bar.getBoundingClientRect().height, 0),
      published: parseFloat(card.style.getPropertyValue('--preview-bar-h')),
      area: box(document.querySelector('.lq-preview-area')),
      stage: box(document.querySelector('.lq-preview-stage')),
    };
  })()`);

/** The width a 16:9 picture at the height the card's bars and borders leave needs, borders included. */
const ruledWidth = (c) => ((c.card.height - c.bars - 2) * 16) / 9 + 2;
/** The card is that wide, or as wide as its column when that is narrower; the picture fills its width. */
const sizedByRule = (c) =>
  Math.abs(c.card.width - Math.min(ruledWidth(c), c.column.width)) < 1 && Math.abs(c.published - c.bars) < 0.5 && Math.abs(c.stage.width - c.area.width) < 2;
/** Narrower than its column, the card is centred in it and its picture fills it whole. */
const hugsPicture = (c) =>
  sizedByRule(c) &&
  c.card.width < c.column.width - 40 &&
  Math.abs(c.card.left - c.column.left - (c.column.left + c.column.width - c.card.left - c.card.width)) < 1.5 &&
  Math.abs(c.stage.height - c.area.height) < 2;

const cardWhere = async (what, ok) => {
  let seen;
  return waitFor(what, async () => {
    const now = (seen = await previewCard());
    return ok(now) ? now : null;
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(seen)}`));
};

test('sizes the preview card so the picture fills its height within its column, through folded panels, a taller timeline and a smaller window', async () => {
  const start = await cardWhere('the preview card sized by its height', sizedByRule);

  // Both side panels folded: the centre column is wider than the picture needs, and the card hugs it.
  const pressed = (bar) => page.evaluate(`document.querySelector('.lq-activity-${bar} .lq-activity-button[aria-pressed="true"]')?.textContent ?? null`);
  const settled = () => page.evaluate(`!document.querySelector('[data-panel-animating]')`);
  const openView = await pressed('left');
  const inspectorOpen = (await pressed('right')) !== null;
  if (openView) await press('the open left view', '.lq-activity-left .lq-activity-button', openView);
  if (inspectorOpen) await press('Inspector', '.lq-activity-right .lq-activity-button', 'Inspector');
  await waitFor('both panels folded', async () => (await pressed('left')) === null && (await pressed('right')) === null && (await settled()));
  const wide = await cardWhere('the card hugging its picture', hugsPicture);
  assert.ok(wide.card.width >= start.card.width - 1, JSON.stringify({ start, wide }));

  // Two steps of a taller timeline leave a lower card, narrower by 48 × 16 / 9 pixels.
  await page.evaluate(`document.querySelector('.timelineResizeHandle').focus(), true`);
  for (let i = 0; i < 2; i += 1) await pressKey(page, 'ArrowUp', 'ArrowUp', 38);
  const lower = await cardWhere('the card of the lower row', (c) => c.card.height < wide.card.height - 40 && hugsPicture(c));
  assert.ok(Math.abs(wide.card.width - lower.card.width - ((wide.card.height - lower.card.height) * 16) / 9) < 1.5, JSON.stringify({ wide, lower }));
  await pressKey(page, 'Home', 'Home', 36);
  await cardWhere('the card at its height again', (c) => Math.abs(c.card.height - wide.card.height) < 1 && hugsPicture(c));

  // A smaller window: a lower card and so a narrower one, still filled by its picture.
  await sizeWindow(1100, 700);
  const small = await cardWhere('the card in the smaller window', (c) => c.window < start.window && c.card.height < wide.card.height - 40 && hugsPicture(c));
  assert.ok(small.card.width < wide.card.width, JSON.stringify({ wide, small }));
  // At most 960 pixels wide the layout sizes the card itself: it fills its column.
  await sizeWindow(940, 700);
  await cardWhere('the card filling its column in a narrow window', (c) => c.window <= 960 && Math.abs(c.card.width - c.column.width) < 1 && c.card.width > ruledWidth(c) + 40);
  await sizeWindow(start.window, 820);
  await cardWhere('the card in the first window again', (c) => Math.abs(c.card.width - wide.card.width) < 1 && hugsPicture(c));

  // The panels open again: the card is as it was.
  if (openView) await press('the left view', '.lq-activity-left .lq-activity-button', openView);
  if (inspectorOpen) await press('Inspector', '.lq-activity-right .lq-activity-button', 'Inspector');
  await waitFor('the panels open again', async () => (await pressed('left')) === openView && ((await pressed('right')) !== null) === inspectorOpen && (await settled()));
  await cardWhere('the card as it was', (c) => Math.abs(c.card.width - start.card.width) < 1 && sizedByRule(c));
});

test('holds the frame while a side panel is dragged to a new width and fits it when the drag ends; a narrow bar folds the zoom into the More menu', async () => {
  const sizes = () =>
    page.evaluate(`(() => {
      const box = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { width: r.width, height: r.height };
      };
      return { stage: box('.lq-preview-stage'), area: box('.lq-preview-area'), panel: box('.lq-editor-left'), bar: box('.lq-transport') };
    })()`);
  const before = await sizes();
  const handle = await rectIn('.leftPanelResizeHandle');
  // As wide as the left panel may go, which leaves the preview narrower than its picture.
  const to = { x: handle.x + 2000, y: handle.y };
  await mouseAt('mouseMoved', handle);
  await mouseAt('mousePressed', handle, { buttons: 1 });
  for (let i = 1; i <= 8; i += 1) await mouseAt('mouseMoved', { x: handle.x + ((to.x - handle.x) * i) / 8, y: handle.y }, { buttons: 1 });
  const held = await waitFor('the panel widened while the drag runs', async () => {
    const now = await sizes();
    return now.panel.width > before.panel.width + 100 && now.area.width < before.stage.width ? now : null;
  });
  // The frame keeps its size all through the drag.
  assert.deepEqual(held.stage, before.stage, JSON.stringify({ before, held }));
  await mouseAt('mouseReleased', to);
  const fitted = await waitFor('the frame fitted into the narrower preview', async () => {
    const now = await sizes();
    return now.stage.width <= now.area.width + 0.5 && now.stage.width < before.stage.width ? now : null;
  });
  assert.ok(Math.abs(fitted.stage.width / fitted.stage.height - before.stage.width / before.stage.height) < 0.02, JSON.stringify({ before, fitted }));

  // The bar is now too narrow for the zoom button: its steps are in the More menu.
  assert.ok(fitted.bar.width <= 360, JSON.stringify(fitted));
  await waitFor('the zoom button folded away', () => page.evaluate(`!document.querySelector('.lq-transport-zoom')`));
  const moreEntries = () =>
    waitFor('the More menu', () =>
      page.evaluate(`(() => {
        const menu = document.querySelector('.lq-transport-more-menu');
        return menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((b) => ({ text: b.querySelector('.lq-menu-label')?.textContent ?? b.textContent, disabled: b.disabled })) : null;
      })()`),
    );
  await press('More', '.lq-transport-more', 'More');
  assert.deepEqual(await moreEntries(), [
    { text: 'Export frame', disabled: false },
    { text: 'Project canvas', disabled: false },
    { text: 'Zoom in', disabled: false },
    { text: 'Zoom out', disabled: false },
    { text: 'Fit', disabled: true },
  ]);
  // The menu opens below the button, its right edge on the button's.
  const [more, menu] = [await rectIn('.lq-transport-more'), await rectIn('.lq-transport-more-menu')];
  assert.ok(Math.abs(menu.left + menu.width - (more.left + more.width)) < 1.5 || menu.left + menu.width <= more.left + more.width, JSON.stringify({ more, menu }));
  await press('Zoom in', '.lq-transport-more-menu [role="menuitem"]', 'Zoom in');
  await waitFor('the canvas zoomed in', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === 'on'`));
  await press('More', '.lq-transport-more', 'More');
  assert.equal((await moreEntries()).find((e) => e.text === 'Fit').disabled, false);
  await press('Fit', '.lq-transport-more-menu [role="menuitem"]', 'Fit');
  await waitFor('the canvas back at fit', () => page.evaluate(`document.querySelector('.videoPreviewWrap').dataset.canvasZoom === undefined`));
  // Project canvas opens the canvas settings; Escape closes them.
  await press('More', '.lq-transport-more', 'More');
  await press('Project canvas', '.lq-transport-more-menu [role="menuitem"] .lq-menu-label', 'Project canvas');
  await waitFor('the project canvas settings', () => page.evaluate(`!!document.querySelector('.lq-canvas-menu[role="dialog"]') && !document.querySelector('.lq-transport-more-menu')`));
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the settings closed', () => page.evaluate(`!document.querySelector('.lq-canvas-menu')`));

  // A double click gives the panel its own width back: the zoom button is on the bar again and the
  // More menu has no zoom steps.
  await doubleClick(await rectIn('.leftPanelResizeHandle'));
  await waitFor('the frame as it was', async () => {
    const now = await sizes();
    return Math.abs(now.stage.width - before.stage.width) < 1 && Math.abs(now.panel.width - before.panel.width) < 1;
  });
  await waitFor('the zoom button on the bar again', () => page.evaluate(`!!document.querySelector('.lq-transport-zoom')`));
  await press('More', '.lq-transport-more', 'More');
  assert.deepEqual((await moreEntries()).map((e) => e.text), ['Export frame', 'Project canvas']);
  await pressKey(page, 'Escape', 'Escape', 27);
});

test('lights a light leak between two track clips and mixes a dissolve between two half-transparent ones by the export’s weights, on the screen and in a saved frame', async () => {
  await backToProjects();
  try {
    await openProjectCard(page, 'Track blends');
    await waitFor('the preview with the track blends', async () => (await state()).max === 16, 30_000);
    /** Seeks to t and waits until the pixel at (x, y) passes `ok`; that reading. */
    const readAt = async (t, x, y, what, ok) => {
      await seekTo(t);
      let last;
      return waitFor(what, async () => {
        last = { time: (await state()).time, pixel: await stagePixel(x, y) };
        return last.time === t && ok(last.pixel) && last.pixel;
      }, 15_000).catch((error) => {
        throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
      });
    };
    const near = (p, want, tolerance) => ['r', 'g', 'b'].every((c) => Math.abs(p[c] - want[c]) <= tolerance);
    const savedAt = async (name, what) => {
      const saved = path.join(framesDir, name);
      await press('Export frame', '.lq-transport-frame', 'Export frame');
      return waitFor(what, () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
    };
    // Half way into the leak its orange spot, screened over the evenly mixed red and blue, lights the
    // middle; without it the pair is a dim purple there.
    const lit = await readAt(4, 0.5, 0.35, 'the track light leak’s spot', (p) => p.r > 200 && within(p.g, 60, 200) && p.b > 90);
    const litFrame = await savedAt('Track blends-frame-00m04-00s.png', 'the saved frame inside the track light leak');
    assert.ok(near(litFrame.at(0.5, 0.35), lit, 25), JSON.stringify({ saved: litFrame.at(0.5, 0.35), screen: lit }));
    // Half way into the dissolve the export mixes the two half-transparent pictures into one picture
    // of half alpha whose colour is half red and half blue, laid over the green: (64, 128, 64). Laying
    // the held red at its weight over the live blue whole would give (64, 96, 96).
    const want = { r: 64, g: 128, b: 64 };
    const mixed = await readAt(12, 0.5, 0.5, 'the two half-transparent pictures mixed by the dissolve’s weights', (p) => near(p, want, 14));
    const mixedFrame = await savedAt('Track blends-frame-00m12-00s.png', 'the saved frame inside the track dissolve');
    assert.ok(near(mixedFrame.at(0.5, 0.5), want, 16), JSON.stringify({ saved: mixedFrame.at(0.5, 0.5), screen: mixed }));
  } finally {
    // The projects list is as it was for the cases after this one: its last card stays in the window.
    await backToProjects();
    for (const name of readdirSync(projectsDir).filter((file) => file.startsWith('trackblends'))) rmSync(path.join(projectsDir, name), { recursive: true, force: true });
  }
});

test('shows a clip’s own entrance and exit on the picture, as the export draws them', async () => {
  await backToProjects();
  await openProjectCard(page, 'Entrances');
  await waitFor('the preview with the entering clip', async () => (await state()).max === 4, 30_000);
  // Half-way into the wipe the picture shows on its left side only.
  await pixelAt(1, 'the wiped-in side red', () => true);
  await waitFor('the wipe at one second', async () => isRed(await stagePixel(0.1, 0.5)) && isBlack(await stagePixel(0.95, 0.5)));
  // Three quarters into the blue picture's wipe its edge stands at three quarters of the frame (not of the
  // picture, which spans the right half): blue up to it, the red storyline past it.
  const kinds = { red: isRed, blue: isBlue, black: isBlack };
  const kindOf = (p) => Object.keys(kinds).find((k) => kinds[k](p)) ?? JSON.stringify(p);
  const probes = [[0.6, 0.8, 'blue'], [0.7, 0.8, 'blue'], [0.85, 0.8, 'red'], [0.3, 0.8, 'red'], [0.6, 0.3, 'red']];
  await seekTo(1.5);
  let screen;
  await waitFor('the upper clip three quarters wiped in', async () => {
    screen = { time: (await state()).time, kinds: [] };
    for (const [x, y] of probes) screen.kinds.push(kindOf(await stagePixel(x, y)));
    return screen.time === 1.5 && screen.kinds.every((k, i) => k === probes[i][2]);
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(screen)}`);
  });
  // A frame saved here shows both wipes where the screen does.
  const saved = path.join(framesDir, 'Entrances-frame-00m01-50s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  const frame = await waitFor('the saved frame inside the wipe', () => existsSync(saved) && readPng(readFileSync(saved)), 30_000);
  assert.deepEqual(probes.map(([x, y]) => kindOf(frame.at(x, y))), screen.kinds);
  // Past the entrance the whole picture shows; half-way out it is at half its red.
  await pixelAt(1.8, 'the clip fully in', (p) => isRed(p));
  assert.ok(isRed(await stagePixel(0.95, 0.5)));
  await pixelAt(3, 'the clip half dissolved out', (p) => within(p.r, 100, 160) && p.g < 30 && p.b < 30);
  // A fifth into the wipe between the two pictures of the track the green one shows on the frame's first fifth.
  await seekTo(2.7);
  let track;
  await waitFor('the track’s wipe a fifth in', async () => {
    track = { time: (await state()).time, left: await stagePixel(0.1, 0.8), right: await stagePixel(0.3, 0.8) };
    return track.time === 2.7 && isGreen(track.left) && isBlue(track.right);
  }, 15_000).catch((error) => {
    throw new Error(`${error.message}; last reading ${JSON.stringify(track)}`);
  });
});

test('shows the preview full screen from its button, steps the controls aside once the pointer rests, and leaves on Escape', async () => {
  const panelState = () =>
    page.evaluate(`(() => {
      const panel = document.querySelector('.lq-preview');
      const overlay = document.querySelector('.canvasOverlay');
      return {
        full: document.fullscreenElement === panel,
        active: panel.classList.contains('fullscreenActive'),
        hidden: panel.classList.contains('fullscreenControlsHidden'),
        bar: getComputedStyle(document.querySelector('.lq-transport')).visibility,
        overlay: overlay ? getComputedStyle(overlay).display : null,
        view: [innerWidth, innerHeight],
        screen: [screen.width, screen.height],
      };
    })()`);
  const windowed = await panelState();
  assert.notEqual(windowed.overlay, null);
  assert.deepEqual([windowed.full, windowed.active, windowed.hidden], [false, false, false]);
  await press('Fullscreen', '.lq-transport button', 'Fullscreen');
  const shown = await waitFor('the preview full screen', async () => {
    const now = await panelState();
    return now.full && now.active ? now : null;
  });
  // The window fills the screen with the panel, and the editing overlay steps aside.
  assert.deepEqual(await invokeIn(page, 'window:is_fullscreen'), { ok: true, value: true });
  await waitFor('the window as large as the screen', async () => {
    const now = await panelState();
    return now.view[0] === now.screen[0] && now.view[1] === now.screen[1];
  });
  assert.equal(shown.overlay, 'none');
  assert.equal(shown.bar, 'visible');
  // With the pointer at rest the controls go; a movement brings them back.
  await waitFor('the controls stepped aside', async () => {
    const now = await panelState();
    return now.hidden && now.bar === 'hidden';
  });
  await mouseAt('mouseMoved', { x: 300, y: 200 });
  await mouseAt('mouseMoved', { x: 320, y: 210 });
  await waitFor('the controls back', async () => {
    const now = await panelState();
    return !now.hidden && now.bar === 'visible';
  });
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('out of full screen', async () => {
    const now = await panelState();
    return !now.full && !now.active && now.overlay !== 'none';
  });
  await waitFor('the window as it was', async () => (await invokeIn(page, 'window:is_fullscreen')).value === false);
});

test('saves the frame of an edit whose only clip lies on the track above', async () => {
  await backToProjects();
  await openProjectCard(page, 'Track only');
  await waitFor('the blue picture of the track above', async () => (await state()).max === 4 && isBlue(await stagePixel()), 30_000);
  const button = () => page.evaluate(`(() => {
    const b = document.querySelector('.lq-transport-frame');
    return b ? { disabled: b.disabled, title: b.title } : null;
  })()`);
  assert.deepEqual(await button(), {
    disabled: false,
    title: `Export frame at the playhead as PNG — saves to ${framesDir} (Shift-click to choose another folder)`,
  });
  const saved = path.join(framesDir, 'Track only-frame-00m00-00s.png');
  await press('Export frame', '.lq-transport-frame', 'Export frame');
  await waitFor('the saved frame in the project media', () => readProject('trackonly').transcript.sources.some((source) => source.sourcePath === saved), 30_000);
  assert.ok(isBlue(readPng(readFileSync(saved)).at(0.5, 0.5)));
});

test('plays a 24-bit WAV from a playable copy it makes, saying so, and says a gone file may have moved', async () => {
  await backToProjects();
  const seen = new Set();
  const chips = new Set();
  const notices = async () => {
    const now = await page.evaluate(`({
      notices: [...document.querySelectorAll('.lq-snackbar')].map((n) => n.textContent),
      chip: document.querySelector('.proxyChip[role="progressbar"]')?.getAttribute('aria-label') ?? null,
    })`);
    for (const text of now.notices) seen.add(text);
    if (now.chip) chips.add(now.chip);
    return [...seen];
  };
  await openProjectCard(page, 'Studio sound');
  const copyName = /^pw-[0-9a-f]{8}\.flac$/;
  const playedFile = () => page.evaluate(`[...document.querySelectorAll('.lq-preview-video')].map((v) => decodeURIComponent(v.currentSrc).split('/').pop()).find((name) => name && name.startsWith('pw-')) ?? null`);
  const played = await waitFor('the element playing the copy', async () => {
    await notices();
    const name = await playedFile();
    return name && copyName.test(name) ? name : undefined;
  }, 60_000, 50);
  assert.deepEqual([...chips], ['Building preview proxy']);
  assert.equal(await page.evaluate(`document.querySelector('.proxyChip') === null`), true);
  const cache = path.join(desktop.cacheHome, APP_ID, 'previewcache');
  assert.ok(existsSync(path.join(cache, played)) && existsSync(path.join(cache, played.replace(/\.flac$/, '.json'))), played);
  const copy = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', path.join(cache, played)], { encoding: 'utf8' }));
  assert.equal(copy.streams[0].codec_name, 'flac');
  const expected = [
    'Preparing studio.wav for preview. You can keep editing while a playable copy is made.',
    'Preview cannot play gone.wav — the file may have moved. Your edits are safe; locate it in the Media panel.',
  ];
  const heard = (said) => expected.every((text) => said.some((t) => t.includes(text)));
  await waitFor('both notices', async () => heard(await notices()) || undefined, 20_000, 50).catch(() => assert.fail(`notices: ${JSON.stringify([...seen])}`));
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the copy playing', async () => {
    const s = await state();
    const sounding = await page.evaluate(`[...document.querySelectorAll('.lq-preview-video')].some((v) => !v.paused && v.currentSrc.includes('pw-') && v.currentTime > 0.3)`);
    return s.time > 0.3 && sounding || undefined;
  }, 20_000, 50);
  await press('Pause', '.lq-transport-play', 'Pause');
});

test('plays footage that seeks slowly from sections it makes ahead once seeks prove slow', async () => {
  await backToProjects();
  await openProjectCard(page, 'Sparse keyframes');
  await waitFor('the file playing', async () => (await state()).source === 'sparse.mp4', 30_000);
  const cache = path.join(desktop.cacheHome, APP_ID, 'previewcache');
  const madeSections = () => readdirSync(cache).filter((name) => /^ps-[0-9a-f]+\.ts\.complete$/.test(name)).length;
  const before = madeSections();
  // Seeks far from the keyframe before them, each waited for until it shows its frame, as a user
  // waits: once three of them prove slow the sections are made, and the element plays them.
  const seeked = (t) =>
    waitFor('the seek to show its frame', () =>
      page.evaluate(`(() => {
        const shown = [...document.querySelectorAll('.lq-preview-video')].find((v) => getComputedStyle(v).visibility === 'visible');
        return shown && !shown.seeking && Math.abs(shown.currentTime - ${t}) < 0.1 ? true : undefined;
      })()`), 20_000, 20);
  const shown = await waitFor('the element playing prepared sections', async () => {
    for (const t of [9.8, 9.4, 9.9]) {
      await seekTo(t);
      await seeked(t);
    }
    const s = await state();
    return s.url?.startsWith('blob:') ? s : undefined;
  }, 90_000, 200);
  assert.equal(shown.max, 12);
  // The whole clip in sections of 2 s.
  assert.ok(madeSections() - before >= 6, `${madeSections() - before} sections made`);
  await seekTo(5);
  await waitFor('the picture at the seek', async () => Math.abs((await state()).sourceTime - 5) < 0.1 || undefined, 20_000, 50);
  const pixel = await stagePixel(0.5, 0.5);
  assert.ok(pixel.r + pixel.g + pixel.b > 30, JSON.stringify(pixel));
});
