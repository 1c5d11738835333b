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
// while they still lie inside their clip are skipped as the edit plays, and so are their captions;
// a saved frame carries the caption the screen shows. Two grouped pictures are one item on the
// canvas: dragging it writes the group's look to both clips, one undo takes it back, and the canvas
// menu opens the group so that its clips are items of their own. A text is edited where it stands by
// a double click: what is typed shows on the picture, Ctrl+Enter stores it as one undoable step and
// Escape drops it; a picture is resized from its edge handle, a move snaps its edge onto the frame's
// with a guide drawn while it runs, and the canvas menu moves a text to the free track above and says
// why the one below is taken.
// A 24-bit WAV, which the page engine cannot play, plays from a playable copy made as the project
// opens, with what the preview is doing said once; a file that is gone is said to have moved. Full HD
// footage with keyframes 10 s apart plays from sections made ahead once its seeks prove slow. A
// playhead on the start of a frame shows that frame, on a cut's join too. Seeks back and forth
// between clips of different files each show the frame they land on. Frame-numbered footage played
// from sections shows the frame at the playhead in its first section and in later ones, paused and
// after playing, and an MPEG-TS file whose one keyframe is its first picture plays to its end.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ID, dragAcross, openProjectCard, pressKey, showTranscriptView, startDesktop, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import {
  isBlack, isBlue, isGreen, isRed, launchPreview, NUMBERED_RATE, previewDriver, previewFolders, stageFrameNumber, writeNumberedSources, writePreviewProjects, writeSlowSources,
} from './preview_fixtures.mjs';

let desktop;
let page;
let framesDir;
let press, stagePixel, seekTo, state, backToProjects, readProject, mouseAt, doubleClick, rectIn;

before(async () => {
  desktop = await startDesktop();
  ({ framesDir } = previewFolders(desktop));
  writePreviewProjects(desktop);
  writeSlowSources(desktop);
  writeNumberedSources(desktop);
  writeFrameSteps();
  ({ page } = await launchPreview(desktop));
  ({ press, stagePixel, seekTo, state, backToProjects, readProject, mouseAt, doubleClick, rectIn } = previewDriver(desktop, page));
});

after(async () => {
  await desktop?.stop();
});

// A 25 fps file whose frame n is a flat grey of level FRAME_GREY(n), cut from 2 s to 3 s of it: two
// clips, [0, 2] and [3, 5] of the source, so the join at 2 s of the edit shows the source's 3 s.
const FRAME_RATE = 25;
const FRAME_GREY = (n) => Math.round(((n % 10) * 20 * 255) / 219);
function writeFrameSteps() {
  const { projectsDir, mediaDir } = previewFolders(desktop);
  const file = path.join(mediaDir, 'steps.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
    `nullsrc=s=320x180:r=${FRAME_RATE}:d=6,geq=lum='16+mod(N,10)*20':cb=128:cr=128`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', file]);
  const info = { duration: 6, hasAudio: false, hasVideo: true, width: 320, height: 180, frameRate: FRAME_RATE, videoCodec: 'h264' };
  const piece = (id, from, to) => ({ id, sourceId: 'steps', in: from, out: to, transcript: null, mask: null, trimmedGaps: [] });
  writeProjectFile(projectsDir, {
    id: 'steps',
    name: 'Frame steps',
    updatedAt: 1_400_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 'steps', sourcePath: file, proxyPath: file, info }],
      clips: [piece('k1', 0, 2), piece('k2', 3, 5)],
      output: { width: 1280, height: 720 },
    },
  });
}

test('plays a red clip, a gap and a blue clip in order, with picture and playhead in step', async () => {
  await openProjectCard(page, 'Colours');
  await waitFor('the preview with the whole edit', async () => (await state()).max === 11, 30_000);
  await waitFor('the first frame', async () => {
    const s = await state();
    return s.source === 'red.mp4' && isRed(await stagePixel());
  }, 30_000);
  // The 16:9 footage fills the 16:9 canvas to its edges: the screen's outer columns and rows of the
  // stage, as drawn on whole pixels, are the footage's red, not the stage's black behind it.
  const stage = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.right) - Math.round(r.left), height: Math.round(r.bottom) - Math.round(r.top), scale: 1 };
  })()`);
  const shot = readPng(Buffer.from((await page.client.Page.captureScreenshot({ format: 'png', clip: stage })).data, 'base64'));
  const at = (x, y) => shot.at((x + 0.5) / shot.width, (y + 0.5) / shot.height);
  const bare = [
    ...Array.from({ length: shot.height }, (_, y) => [{ x: 0, y }, { x: shot.width - 1, y }]).flat(),
    ...Array.from({ length: shot.width }, (_, x) => [{ x, y: 0 }, { x, y: shot.height - 1 }]).flat(),
  ].filter((p) => !isRed(at(p.x, p.y)));
  assert.deepEqual(bare.slice(0, 3).map((p) => ({ ...p, ...at(p.x, p.y) })), [], `${bare.length} edge pixels of the ${shot.width}x${shot.height} stage are not the footage's`);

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

async function dragWith(from, to, modifiers = 0, steps = 10) {
  await mouseAt('mouseMoved', from, { modifiers });
  await mouseAt('mousePressed', from, { buttons: 1, modifiers });
  for (let i = 1; i <= steps; i += 1) await mouseAt('mouseMoved', { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }, { buttons: 1, modifiers });
  await mouseAt('mouseReleased', to, { modifiers });
}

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
  await showTranscriptView(page);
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

test('a playhead on the start of a frame shows that frame, also on a cut\'s join, where the frame before it was cut', async () => {
  await backToProjects();
  await openProjectCard(page, 'Frame steps');
  await waitFor('the edit', async () => (await state()).max === 4, 30_000);
  // [edit time, the source frame it shows]: whole seconds and the join start frames; inside frames
  // for contrast (the seek bar moves in tenths of a second).
  for (const [t, frame] of [[1, 25], [2, 75], [3, 100], [1.1, 27], [2.1, 77], [0.5, 12]]) {
    await seekTo(t);
    let last;
    await waitFor(`the frame ${frame} at ${t} s`, async () => {
      const s = await state();
      last = { ...s, pixel: await stagePixel() };
      return Math.abs(s.time - t) < 0.02 && !s.playing && Math.abs(last.pixel.r - FRAME_GREY(frame)) <= 8;
    }, 5_000, 50).catch((error) => {
      const grey = last?.pixel.r;
      const shown = Array.from({ length: 10 }, (_, k) => k).sort((a, b) => Math.abs(FRAME_GREY(a) - grey) - Math.abs(FRAME_GREY(b) - grey))[0];
      throw new Error(`${error.message}; the screen shows grey ${grey} (a frame n with n mod 10 = ${shown}, wanted ${frame % 10}); last reading ${JSON.stringify(last)}`);
    });
  }
});

test('shows the frame each seek lands on as seeks go back and forth between clips of different files', async () => {
  await backToProjects();
  await openProjectCard(page, 'Red then shift');
  await waitFor('the red clip at its start', async () => {
    const s = await state();
    return s.max === 12 && s.source === 'red.mp4' && isRed(await stagePixel());
  }, 30_000);
  // While the red clip shows, the other element waits at the second clip's first frame; a seek into
  // the green part of the third clip gives that element the third clip's file, shows it, and moves
  // it to the seek's time once the file is read.
  for (let round = 0; round < 8; round += 1) {
    for (const [t, file, colour, named] of [[10 + (round % 4) / 10, 'late.mp4', isGreen, 'green'], [2, 'red.mp4', isRed, 'red']]) {
      await seekTo(t);
      let last;
      await waitFor(`round ${round}: the ${named} frame at ${t} s`, async () => {
        const s = await state();
        last = { ...s, pixel: await stagePixel() };
        return s.source === file && colour(last.pixel);
      }, 5_000, 50).catch((error) => {
        throw new Error(`${error.message}; last reading ${JSON.stringify(last)}`);
      });
    }
  }
});

/** Seeks to `t` and waits, paused, for the frame-numbered picture at it: frame floor(t × rate). */
async function showsFrameAt(t) {
  const frame = Math.floor(t * NUMBERED_RATE + 1e-6);
  await seekTo(t);
  let last;
  await waitFor(`frame ${frame} at ${t} s`, async () => {
    const s = await state();
    last = { time: s.time, sourceTime: s.sourceTime, url: s.url, playing: s.playing, shown: await stageFrameNumber(page) };
    return Math.abs(s.time - t) < 0.02 && !s.playing && last.shown === frame;
  }, 20_000, 50).catch(async (error) => {
    const elements = await page.evaluate(`JSON.stringify([...document.querySelectorAll('.lq-preview-video')].map((v) => ({
      visibility: getComputedStyle(v).visibility, time: v.currentTime, readyState: v.readyState, seeking: v.seeking,
      buffered: Array.from({ length: v.buffered.length }, (_, i) => [v.buffered.start(i), v.buffered.end(i)]),
    })))`);
    throw new Error(`${error.message}; last reading ${JSON.stringify(last)}; the elements ${elements}`);
  });
}

test('shows the frame at the playhead from sections, in the first section as in later ones, paused and after playing', async () => {
  await backToProjects();
  await openProjectCard(page, 'Numbered frames');
  await waitFor('the .avi from sections', async () => {
    const s = await state();
    return s.max === 8 && s.url?.startsWith('blob:');
  }, 60_000);
  // Played from the first section into the second, and paused: each playhead shows its frame, in
  // the first section as in later ones. (A paused seek while the player takes in a section it has
  // just asked for can leave the last seek's frame on screen, the element ready at the new time; the
  // seeks here land in sections it already holds, and the last in one it has yet to load.)
  await press('Play', '.lq-transport-play', 'Play');
  await waitFor('the playhead in the second section', async () => (await state()).time >= 2.5, 20_000, 20);
  await press('Pause', '.lq-transport-play', 'Pause');
  await waitFor('the preview paused', async () => !(await state()).playing, 5_000, 20);
  for (const t of [0.5, 1.9, 2, 1.2, 6.1]) await showsFrameAt(t);
});

test('plays an MPEG-TS file with one keyframe to its end from sections, each showing its pictures', async () => {
  await backToProjects();
  await openProjectCard(page, 'One keyframe');
  await waitFor('the file from sections', async () => {
    const s = await state();
    return s.max === 8 && s.url?.startsWith('blob:');
  }, 60_000);
  for (const t of [4.5, 6.5]) await showsFrameAt(t);
  await seekTo(0);
  await press('Play', '.lq-transport-play', 'Play');
  // The picture moves on in every section while it plays: read in each second of the clip.
  const readings = [];
  await waitFor('the end of the clip', async () => {
    const s = await state();
    readings.push({ time: s.time, playing: s.playing, shown: await stageFrameNumber(page) });
    return s.time >= 8 && !s.playing;
  }, 30_000, 100);
  for (let second = 1; second < 8; second += 1) {
    const inside = readings.filter((r) => r.playing && r.time >= second && r.time < second + 1);
    assert.ok(inside.some((r) => Math.abs(r.shown - r.time * NUMBERED_RATE) <= 6), `second ${second}: ${JSON.stringify(inside)}`);
  }
  assert.equal(await stageFrameNumber(page), 8 * NUMBERED_RATE - 1);
});
