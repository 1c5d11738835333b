// The inspector suites' own fixtures and page drivers: the clips made by ffmpeg and the projects
// "Inspect" and "Cutout" over them, the suite's own HTTPS server of the background-removal model, the
// application opened on "Inspect", and the clicks, readings and fields their cases share.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { makeCertificates, openProjectCard, pressKey, pressShown as pressShownIn, seekTo as seekPlayhead, startHttpsServer, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng, stagePixel as stagePixelOf } from './pixels.mjs';

// The background-removal model the application downloads from the suite's own HTTPS server.
export const model = Buffer.from(Array.from({ length: 300_000 }, (_, i) => (i * 13) % 251));
export const modelDigest = createHash('sha256').update(model).digest('hex');
/**
 * The figure clip of one second in `frames` frames: an ellipse over the test pattern whose centre
 * moves 90 pixels over the second. Each frame costs the background removal a model run.
 */
export function figureOf(frames) {
  const step = 90 / frames;
  const centre = (n) => 100 + step * n;
  return {
    width: 320,
    height: 180,
    frames,
    centre,
    expression: `lte(pow((X-(100+${step}*N))/45,2)+pow((Y-90)/70,2),1)`,
    inside: (n, x, y) => ((x - centre(n)) / 45) ** 2 + ((y - 90) / 70) ** 2 <= 1,
  };
}
export const figure = figureOf(6);

// The green field with its orange box (320 x 180), and the square the cut-out on the track above keeps.
export const greenField = { field: '20b048', shape: 'e07020', box: { x: 100, y: 40, w: 120, h: 100 } };
export const cutoutSquare = { x0: 20, x1: 80, y0: 20, y1: 80 };
export const cutoutFixture = (dir) => path.join(dir, 'cutout-3c9a1f0e-5b2d-4e6f-8a7b-9c0d1e2f3a4b.webm');

export const card = (id) => `.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`;

export const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
export const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;
// The blue clip's backdrop and the skin-toned box in its middle third, also under the framing's dimming.
export const isBlue = (p) => p.b > p.r + 40 && p.b > p.g;
export const isSkin = (p) => p.r > p.b + 25 && p.r > 60;
export const isGrey = (p) => p.r > 30 && Math.abs(p.r - p.g) < 20 && Math.abs(p.r - p.b) < 20;
export const near = (a, b, within) => ['r', 'g', 'b'].every((k) => Math.abs(a[k] - b[k]) <= within);

/**
 * Writes the clips and the projects "Inspect" and "Cutout" into the data folder of `desktop`, the
 * figure clip as `shape` (one of figureOf's) and both projects' output of `output`'s size; answers
 * its projects folder.
 */
export function writeInspectorProjects(desktop, { shape = figure, output = { width: 1280, height: 720 } } = {}) {
  const projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  for (const dir of [projectsDir, mediaDir]) mkdirSync(dir, { recursive: true });
  const red = path.join(mediaDir, 'red.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=f=440:d=4', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', red,
  ]);
  // A presenter-sized box before a blue backdrop, for the green screen's automatic settings.
  const blue = path.join(mediaDir, 'blue.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x1030d0:s=320x180:r=30:d=2,drawbox=x=120:y=40:w=80:h=140:color=0xd2a07c:t=fill',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', blue,
  ]);
  // An ellipse moving over ffmpeg's test pattern, for the background removal's matte.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=size=${shape.width}x${shape.height}:rate=${shape.frames}:duration=1`,
    '-vf', `format=rgb24,geq=r='if(${shape.expression},220,r(X,Y))':g='if(${shape.expression},170,g(X,Y))':b='if(${shape.expression},140,b(X,Y))'`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv444p', '-crf', '10', path.join(mediaDir, 'figure.mp4'),
  ]);
  // A flat green field with an orange box of known place, for the green screen drawn by hand; and a
  // cut-out of a white square in a transparent frame, coded as the removal job codes its result.
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `color=c=0x${greenField.field}:s=320x180:r=30:d=2,drawbox=x=${greenField.box.x}:y=${greenField.box.y}:w=${greenField.box.w}:h=${greenField.box.h}:color=0x${greenField.shape}:t=fill`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv444p', '-crf', '10', path.join(mediaDir, 'green.mp4'),
  ]);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=white:s=320x180:r=30:d=2,format=yuva420p',
    '-vf', `geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(between(X,${cutoutSquare.x0},${cutoutSquare.x1 - 1})*between(Y,${cutoutSquare.y0},${cutoutSquare.y1 - 1}),255,0)'`,
    '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-b:v', '0', '-crf', '20', '-deadline', 'realtime', cutoutFixture(mediaDir),
  ]);
  const figureInfo = { duration: 1, hasAudio: false, hasVideo: true, width: shape.width, height: shape.height, frameRate: shape.frames, videoCodec: 'h264' };
  const blueInfo = { duration: 2, hasAudio: false, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264' };
  const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const clip = (id, extra = {}) => ({ id, sourceId: 'red', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
  writeProjectFile(projectsDir, {
    id: 'inspect',
    name: 'Inspect',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info: blueInfo },
        { id: 'fig', sourcePath: path.join(mediaDir, 'figure.mp4'), proxyPath: path.join(mediaDir, 'figure.mp4'), info: figureInfo },
      ],
      clips: [clip('c1'), clip('c2', { in: 2, out: 4 }), clip('c3', { sourceId: 'blue' }), clip('c4', { in: 0, out: 1, linkGroupId: 'g1' }), clip('c5', { in: 1, out: 2, linkGroupId: 'g1' }), clip('c6', { sourceId: 'fig', out: 1 })],
      // A Zoom In block over the second clip, in its automatic length (120 %: 1.581 s).
      liftedClips: [{ id: 'z1', sourceId: 'effect', in: 0, out: 1.581, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 2.2, videoTrack: 1, effect: 'zoomIn' }],
      output,
    },
  });
  // A project of its own for the green clip keyed by hand and a cut-out on the track above a red
  // clip: its clips would move the cards and times the cases above rely on.
  writeProjectFile(projectsDir, {
    id: 'cutout',
    name: 'Cutout',
    transcript: {
      kind: 'video',
      sources: [
        { id: 'red', sourcePath: red, proxyPath: red, info },
        { id: 'blue', sourcePath: blue, proxyPath: blue, info: blueInfo },
        { id: 'green', sourcePath: path.join(mediaDir, 'green.mp4'), proxyPath: path.join(mediaDir, 'green.mp4'), info: blueInfo },
      ],
      clips: [clip('r1', { out: 3 }), clip('g1', { sourceId: 'green' })],
      liftedClips: [{ id: 'k1', sourceId: 'blue', in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 1, videoTrack: 1, backgroundRemoval: { version: 1, path: cutoutFixture(mediaDir), width: 320, height: 180 } }],
      output,
    },
  });
  return projectsDir;
}

/** Serves the background-removal model over HTTPS from a folder of `desktop`'s own. */
export async function startModelServer(desktop) {
  const serverDir = path.join(desktop.root, 'model-server');
  mkdirSync(path.join(serverDir, 'www', 'models', 'cutout', modelDigest), { recursive: true });
  writeFileSync(path.join(serverDir, 'www', 'models', 'cutout', modelDigest, 'cutout_768_fp16.onnx'), model);
  makeCertificates(serverDir);
  return { ...(await startHttpsServer(serverDir)), serverDir };
}

/** Starts the application of `desktop`, the model fetched from `server`, and opens "Inspect" on its red picture. */
export async function launchInspector(desktop, server) {
  const { serverDir } = server;
  const app = await desktop.launch({
    env: {
      LUMENQUILL_CUTOUT_MODEL_SERVER: `127.0.0.1:${server.port}`,
      LUMENQUILL_CUTOUT_MODEL_SHA256: modelDigest,
      LUMENQUILL_CUTOUT_MODEL_SIZE: String(model.length),
      LUMENQUILL_CUTOUT_MODEL_CA_FILE: path.join(serverDir, 'ca.pem'),
    },
  });
  const page = await desktop.connect(app.port);
  await openProjectCard(page, 'Inspect');
  await waitFor('the red picture', async () => isRed(await stagePixelOf(page, 0.5, 0.5)), 30_000);
  return { app, page };
}

/**
 * The clicks, stage and inspector readings, fields and project file readings of the inspector's
 * cases, on the page `pageNow` answers and the projects in `projectsDir`. The page is asked for at
 * each call: a case that restarts the application connects to a new one.
 */
export function inspectorDriver(pageNow, projectsDir) {
  /** A plain click on the part of `selector` nothing covers. */
  async function clickOn(selector, modifiers = 0) {
    const { x, y } = await uncoveredPoint(pageNow(), selector);
    await pageNow().client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers });
    await pageNow().client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers });
    await pageNow().client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers });
  }

  const clickCard = (id, modifiers = 0) => clickOn(card(id), modifiers);

  const stagePixel = (fx, fy) => stagePixelOf(pageNow(), fx, fy);

  /** The on-screen colour at a fraction of an element's box. */
  async function pixelOf(selector, fx, fy) {
    const box = await pageNow().evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: Math.round(r.left + r.width * ${fx}), y: Math.round(r.top + r.height * ${fy}) };
    })()`);
    const shot = await pageNow().client.Page.captureScreenshot({ format: 'png', clip: { x: box.x, y: box.y, width: 2, height: 2, scale: 1 } });
    return readPng(Buffer.from(shot.data, 'base64')).pixel;
  }

  const inspector = () =>
    pageNow().evaluate(`(() => {
      const panel = document.querySelector('#right-panel .inspectorPanel');
      const scale = document.getElementById('inspector-scale-c1');
      return {
        sections: [...(panel?.querySelectorAll('[data-inspector-section]') ?? [])].map((s) => s.dataset.inspectorSection),
        tabs: [...(panel?.querySelectorAll('[role="tab"]') ?? [])].map((t) => t.textContent),
        context: panel?.querySelector('.inspectorContext')?.textContent ?? null,
        scale: scale ? scale.value : null,
      };
    })()`);

  const stored = () => JSON.parse(readFileSync(path.join(projectsDir, 'inspect.json'), 'utf8')).transcript;
  const storedClip = () => stored().clips[0];

  /** Types into the field with that id, replacing its text, and leaves it with Enter. */
  async function typeInto(id, text) {
    await pageNow().evaluate(`(() => { const f = document.getElementById(${JSON.stringify(id)}); f.focus(); f.select(); return true; })()`);
    await pageNow().client.Input.insertText({ text });
    await pressKey(pageNow(), 'Enter', 'Enter', 13);
  }

  const undo = () => pressKey(pageNow(), 'z', 'KeyZ', 90, 2);

  const pressShown = (what, selector, text) => pressShownIn(pageNow(), what, selector, text);

  const clipById = (id) => stored().clips.find((c) => c.id === id);
  const cutoutClip = (id) => JSON.parse(readFileSync(path.join(projectsDir, 'cutout.json'), 'utf8')).transcript.clips.find((c) => c.id === id);

  /** A stage pixel once two reads a moment apart agree (the frame at the playhead has been drawn). */
  async function settledStagePixel(fx, fy) {
    let last = null;
    return waitFor('a settled preview', async () => {
      const p = await stagePixel(fx, fy);
      const settled = last !== null && ['r', 'g', 'b'].every((k) => Math.abs(p[k] - last[k]) <= 1);
      last = p;
      return settled && p;
    }, 20_000, 300);
  }

  /**
   * The on-screen colour at a point of the preview picture, read from a shot of the whole window. A
   * shot of a clipped region makes the page engine drop a pointer capture that is held, so a drag in
   * progress would lose its release.
   */
  async function heldStagePixel(fx, fy) {
    const at = await pageNow().evaluate(`(() => {
      const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
      return { x: (r.left + r.width * ${fx}) / innerWidth, y: (r.top + r.height * ${fy}) / innerHeight };
    })()`);
    const shot = await pageNow().client.Page.captureScreenshot({ format: 'png' });
    return readPng(Buffer.from(shot.data, 'base64')).at(at.x, at.y);
  }

  /** Moves the playhead through the transport's seek bar. */
  const seek = (time) => seekPlayhead(pageNow(), time, 0.01);

  const playheadNear = (time) => pageNow().evaluate(`Math.abs(Number(document.querySelector('.lq-transport-seek').value) - ${time}) < 0.01`);

  /** Where a storyline clip starts: the storyline runs without gaps. */
  function storylineStart(id) {
    const clips = stored().clips;
    return clips.slice(0, clips.findIndex((c) => c.id === id)).reduce((at, c) => at + (c.freezeSec ?? ((c.out - c.in) * 100) / (c.speed ?? 100)), 0);
  }

  const cardWidth = (id) => pageNow().evaluate(`document.querySelector(${JSON.stringify(card(id))}).getBoundingClientRect().width`);
  const sectionHint = (usageId) =>
    pageNow().evaluate(`document.querySelector('[data-inspector-section="${usageId}"] .inspectorAudioDetails__hint')?.textContent ?? null`);

  return {
    clickOn, clickCard, stagePixel, pixelOf, inspector, stored, storedClip, typeInto, undo, pressShown, clipById, cutoutClip,
    settledStagePixel, heldStagePixel, seek, playheadNear, storylineStart, cardWidth, sectionHint,
  };
}
