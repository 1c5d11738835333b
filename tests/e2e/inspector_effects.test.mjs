// The inspector's effects, keys, lengths and titles in the real application, on the project "Inspect"
// of red clips made by ffmpeg, opened as the suite starts. The Effects panel adds a Blur that the
// inspector then shows, and its region becomes a rectangle 60 % wide. The zoom block's ease field
// opens the ease guide with its five rows, and its menu sets the ease. A linked pair of clips shows
// the group body: a keyframe added to the group's opacity and a value typed later land as the group
// look's keyframes on both clips, a reset clears them, and Ctrl+Z brings them back; Fill in the
// group's framing sets both clips' fit. A keyframe diamond clicked on the timeline is selected, the
// inspector's next and previous keyframe buttons carry the selection to the key they jump to (from a
// group body to the group's own key, which Delete then removes from both clips), and a dragged
// diamond moves its key as one step. A freeze frame's duration being typed shows on the timeline and
// lengthens the player before it is committed, and emptying the field drops it; a zoom block's
// duration being dragged shows on the timeline before it is committed. A title's font size offers
// its presets as a list, steps by its buttons and holds a typed 900 at 600. A title's entrance
// switched on and made a Typewriter by its tile is auditioned from the title's start; by word, 2 s
// and Ease In it lands in the project file, and the preview draws "Your" whole before "text". A
// title added a frame after 1 s and exported at 24 fps shows on exactly the frames inside it; its
// position keyed from 20 % to 80 % and its opacity of 50 % show in the preview and the export. In
// the project "Cutout", a green field keyed by hand and a cut-out on the track above a red clip:
// the preview and the exported file show them alike, and View matte shows their mattes. A
// background-removed HD clip shows its cut-out over black in the preview as in the export. Last,
// in a copy of the application without the background-removal model, two clips started while the
// model downloads wait for that one download, and each gets the cut-out of its figure.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, chooseMenuItem, dragAcross, openMenu, openProjectCard, press, pressKey, seekTo as seekPlayhead, serverRequests, sleep, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { card, cutoutFixture, cutoutSquare, figureOf, greenField, inspectorDriver, isBlack, isRed, launchInspector, near, startModelServer, writeInspectorProjects } from './inspector_fixtures.mjs';

// The figure clip in three frames: each frame is a run of the background-removal model, and three
// still show its matte following the figure as it moves.
const figure = figureOf(3);

let desktop;
let app;
let page;
let projectsDir;
let server;
let clickOn, clickCard, stagePixel, inspector, stored, typeInto, undo, pressShown, clipById, cutoutClip, settledStagePixel, heldStagePixel, seek, playheadNear, storylineStart, cardWidth;

before(async () => {
  desktop = await startDesktop();
  // Exported at 640 x 360: the checks read the export at fractions of its frame, and the export's
  // filters cost a quarter of what they cost at 1280 x 720.
  projectsDir = writeInspectorProjects(desktop, { shape: figure, output: { width: 640, height: 360 } });
  server = await startModelServer(desktop);
  ({ app, page } = await launchInspector(desktop, server));
  ({ clickOn, clickCard, stagePixel, inspector, stored, typeInto, undo, pressShown, clipById, cutoutClip, settledStagePixel, heldStagePixel, seek, playheadNear, storylineStart, cardWidth } = inspectorDriver(() => page, projectsDir));
});

after(async () => {
  server?.child.kill();
  await desktop?.stop();
});

/** What the sample overlay says of itself: its status and any error it shows. */
const overlaySays = () =>
  page.evaluate(`[...document.querySelectorAll('.chromaSampleOverlay [role="status"], .chromaSampleOverlay [role="alert"]')].map((e) => e.textContent).join(' / ')`);

/** The letterboxed picture of the sample overlay, in page pixels, once its frame is drawn. */
const overlayPicture = () =>
  waitFor('the sample overlay\'s frame', () =>
    page.evaluate(`(() => {
      const overlay = document.querySelector('.chromaSampleOverlay');
      const c = overlay?.querySelector('.chromaSampleOverlay__picture');
      if (!c || c.width !== 320 || overlay.querySelector('[role="status"]').textContent.startsWith('Loading')) return null;
      const r = c.getBoundingClientRect();
      const s = Math.min(r.width / c.width, r.height / c.height);
      return { left: r.left + (r.width - c.width * s) / 2, top: r.top + (r.height - c.height * s) / 2, width: c.width * s, height: c.height * s };
    })()`),
  20_000);

/** The on-screen colour at fractions of a box in page pixels. */
async function pixelIn(box, fx, fy) {
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: Math.round(box.left + box.width * fx), y: Math.round(box.top + box.height * fy), width: 2, height: 2, scale: 1 } });
  return readPng(Buffer.from(shot.data, 'base64')).pixel;
}

/**
 * Exports the project as MP4 to the suite's exports folder, at the frame rate `fps` chosen in the
 * dialog when one is given: the finished file, or the error the dialog shows.
 */
async function exportProject(fps) {
  const exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir, { recursive: true });
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  // The menu's list is the engine's own popup, out of the page's reach: the choice is made as it reports one.
  if (fps !== undefined)
    await page.evaluate(`(() => {
      const select = document.querySelector('.lq-export-fps');
      select.value = ${JSON.stringify(String(fps))};
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    })()`);
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const outcome = await waitFor('the export\'s end', () =>
    page.evaluate(`(() => {
      const done = document.querySelector('.lq-export-done-name')?.textContent;
      const error = document.querySelector('.lq-export-error-message')?.textContent;
      return done ? { file: done } : error ? { error } : null;
    })()`),
  240_000);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  return outcome.file ? { file: path.join(exportsDir, outcome.file) } : outcome;
}

/** A 2 x 2 pixel of an exported file at a time and fractions of its frame. */
function exportedPixel(file, at, fx, fy) {
  const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `crop=2:2:iw*${fx}:ih*${fy}`, '-f', 'image2pipe', '-vcodec', 'png', '-']);
  return readPng(png).pixel;
}

const hexColour = (hex) => ({ r: parseInt(hex.slice(0, 2), 16), g: parseInt(hex.slice(2, 4), 16), b: parseInt(hex.slice(4, 6), 16) });
const isWhite = (p) => p.r > 225 && p.g > 225 && p.b > 225;
// Points of the green clip's frame: on the field, in the orange box, in the cut-out's square.
const onField = [0.1, 0.85];
const inBox = [(greenField.box.x + greenField.box.w / 2) / 320, (greenField.box.y + greenField.box.h / 2) / 180];
const inSquare = [(cutoutSquare.x0 + cutoutSquare.x1) / 2 / 320, (cutoutSquare.y0 + cutoutSquare.y1) / 2 / 180];

test('the Effects panel adds a Blur at the playhead above the media; the inspector shows it', async () => {
  await press(page, 'the Effects view', '.lq-activity-left .lq-activity-button', 'Effects');
  const before = stored().liftedClips.length;
  await press(page, 'the Blur quick add', '.effectsPanel button', 'Add Blur at the playhead');
  const blur = await waitFor('the blur saved', () => {
    const lifted = stored().liftedClips;
    return lifted.length === before + 1 ? lifted.find((c) => c.effect === 'blur') : null;
  });
  // Effects never share a track with an effect they overlap.
  const zoom = stored().liftedClips.find((c) => c.id === 'z1');
  const overlaps = blur.connectStartSec < zoom.connectStartSec + (zoom.out - zoom.in) && zoom.connectStartSec < blur.connectStartSec + (blur.out - blur.in);
  assert.ok(!overlaps || blur.videoTrack !== zoom.videoTrack, JSON.stringify({ blur, zoom }));
  assert.equal(blur.out - blur.in, 3);
  await waitFor('the blur in the inspector', async () => (await inspector()).sections.includes('effect_blur'));

  // The whole frame at first; a rectangle brings its place and size, typed into the region's sliders.
  assert.ok((await inspector()).sections.includes('region'));
  await page.evaluate(`document.querySelector('[data-inspector-section="region"]').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'the Rectangle shape', '[data-inspector-section="region"] [role="group"] button', 'Rectangle');
  await waitFor('the rectangle in the project file', () => stored().liftedClips.find((c) => c.id === blur.id).blur?.shape === 'rect');
  await press(page, 'the Width readout', '[data-inspector-section="region"] [aria-label="Edit Width"]', 'Edit Width');
  await waitFor('the width entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Width value'`));
  await page.client.Input.insertText({ text: '60' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the region width in the project file', () => stored().liftedClips.find((c) => c.id === blur.id).blur?.w === 60);
});

test('the zoom block\'s ease field opens the guide to choosing an ease, and its menu sets the ease as one undoable step', async () => {
  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1').zoom ?? {};
  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; document.getElementById('inspector-zoom-ease-z1').scrollIntoView({ block: 'center' }); return true; })()`);
  await press(page, 'the ease guide button', '#inspector-zoom-ease-z1 ~ .inspectorEase__guideButton');
  const rows = await waitFor('the guide rows', () =>
    page.evaluate(`(() => {
      const guide = document.querySelector('[role="dialog"][aria-label="How to choose an Ease"]');
      return guide && [...guide.querySelectorAll('tbody tr')].map((row) => [row.querySelector('td strong').textContent, row.querySelector('td:nth-child(2) strong').textContent]);
    })()`),
  );
  assert.deepEqual(rows, [
    ['Coming into view', 'Ease Out'],
    ['Leaving the view', 'Ease In'],
    ['Moving from one place to another', 'Ease In and Out'],
    ['Fading or changing steadily', 'Linear'],
    ['Changing the sound', 'Ease In to fade in, Ease Out to fade out'],
  ]);
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the guide closed', () => page.evaluate(`document.querySelector('[role="dialog"][aria-label="How to choose an Ease"]') === null`));

  const before = zoom().ease;
  assert.notEqual(before, 'linear');
  await press(page, 'the ease menu', '#inspector-zoom-ease-z1');
  await press(page, 'Linear', '[role="menu"] [role="menuitemradio"]', 'Linear');
  await waitFor('the linear zoom in the project file', () => zoom().ease === 'linear');
  assert.equal(await page.evaluate(`document.getElementById('inspector-zoom-ease-z1').getAttribute('aria-label')`), 'Ease: Linear');
  await undo();
  await waitFor('the ease undone', () => zoom().ease === before);
});

test('a linked pair animates its group opacity with keyframes, a reset clears them, Ctrl+Z restores them, and Fill frames both clips', async () => {
  const look = (id) => clipById(id).groupLook;
  // The storyline runs without gaps, so the group starts where the clips before it end.
  const groupStart = storylineStart('c4');
  // A closed group is pressed through its slab, which lies over its cards.
  await clickOn('button.timelineGroupSlab[data-group-id="g1"]');
  await waitFor('the group body', () => page.evaluate(`document.getElementById('inspector-group-opacity-g1') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  await seek(groupStart + 0.5);
  await pressShown('Add Opacity keyframe', '[data-inspector-section="opacity"] .inspectorKeyframe__diamond[aria-label="Add Opacity keyframe"]');
  await waitFor('the group keyframe in the project file', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify([{ t: 0.5, v: 100 }]));
  assert.deepEqual(look('c5'), look('c4'));

  await seek(groupStart + 1.5);
  await pressShown('the opacity readout', '[data-inspector-section="opacity"] [aria-label="Edit Opacity"]');
  await waitFor('the opacity entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Opacity value'`));
  await page.client.Input.insertText({ text: '40' });
  await pressKey(page, 'Enter', 'Enter', 13);
  const keyed = [{ t: 0.5, v: 100 }, { t: 1.5, v: 40 }];
  await waitFor('the second group keyframe in the project file', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify(keyed));
  assert.deepEqual(look('c5'), look('c4'));
  // Between the two keyframes the group's opacity has its ease field.
  await seek(groupStart + 1);
  await waitFor('the opacity ease field', () => page.evaluate(`document.getElementById('inspector-group-opacity-ease-g1')?.getAttribute('aria-label') === 'Opacity ease to next keyframe: Linear, recommended'`));

  await pressShown('Reset Opacity', '[data-inspector-section="opacity"] .inspectorSection__actions .inspectorReset[title="Reset Opacity to defaults"]');
  await waitFor('the group look cleared', () => look('c4') === undefined && look('c5') === undefined);
  await undo();
  await waitFor('the keyframes back after one undo', () => JSON.stringify(look('c4')?.keyframes?.opacity) === JSON.stringify(keyed) && JSON.stringify(look('c5')) === JSON.stringify(look('c4')));

  await pressShown('Fill', '[data-inspector-section="transform"] .inspectorFraming button', 'Fill');
  await waitFor('both clips in Fill', () => clipById('c4').fit === 'fill' && clipById('c5').fit === 'fill');
  await waitFor('Fill pressed', () => page.evaluate(`[...document.querySelectorAll('[data-inspector-section="transform"] .inspectorFraming button')].map((b) => b.getAttribute('aria-pressed')).join() === 'false,true'`));
  await undo();
  await waitFor('the fit undone', () => clipById('c4').fit === undefined && clipById('c5').fit === undefined);
});

const diamond = (id, t) => `${card(id)} .timelineKeyframe[data-key-time="${t}"]`;
/**
 * A click on a key's diamond. A diamond is a few pixels across, so the notices that may stand over it
 * (an error stays until dismissed) are dismissed first.
 */
async function clickDiamond(id, t) {
  await dismissNotices();
  // The lowest row can sit partly under the timeline's scrollbar.
  await page.evaluate(`document.querySelector(${JSON.stringify(diamond(id, t))}).scrollIntoView({ block: 'center', inline: 'nearest' }), true`);
  await clickOn(diamond(id, t));
}

const dismissNotices = () => page.evaluate(`document.querySelectorAll('.lq-snackbar-close').forEach((b) => b.click()), true`);

const selectedKeys = (id) => page.evaluate(`[...document.querySelectorAll(${JSON.stringify(`${card(id)} .timelineKeyframe[data-selected]`)})].map((d) => Number(d.dataset.keyTime)).join(' ')`);

test('a diamond clicked on the timeline selects its key; the inspector\'s next and previous keyframe buttons carry the selection along, and a drag moves the key as one step', async () => {
  const scaleKeys = () => (clipById('c3').keyframes?.scale ?? []).map((k) => k.t).join(' ');
  const start = storylineStart('c3');
  await clickCard('c3');
  await waitFor('the blue clip in the inspector', () => page.evaluate(`document.getElementById('inspector-scale-c3') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  for (const t of [0.5, 1.5]) {
    await seek(start + t);
    await pressShown('Add Scale keyframe', '[data-inspector-section="transform"] .inspectorKeyframe__diamond[aria-label="Add Scale keyframe"]');
  }
  await waitFor('two scale keys in the project file', () => scaleKeys() === '0.5 1.5');
  await waitFor('their diamonds on the card', () => page.evaluate(`document.querySelectorAll(${JSON.stringify(`${card('c3')} .timelineKeyframe`)}).length === 2`));

  await clickDiamond('c3', 0.5);
  await waitFor('the first key selected, the playhead on it', async () => (await selectedKeys('c3')) === '0.5' && (await playheadNear(start + 0.5)));
  await pressShown('Next Scale keyframe', '[data-inspector-section="transform"] [aria-label="Next Scale keyframe"]');
  await waitFor('the selection on the next key', async () => (await selectedKeys('c3')) === '1.5' && (await playheadNear(start + 1.5)));
  await pressShown('Previous Scale keyframe', '[data-inspector-section="transform"] [aria-label="Previous Scale keyframe"]');
  await waitFor('the selection back on the first key', async () => (await selectedKeys('c3')) === '0.5' && (await playheadNear(start + 0.5)));

  // A quarter second to the right, in the card's own pixels per second.
  await dismissNotices();
  const from = await uncoveredPoint(page, diamond('c3', 0.5));
  const dx = ((await cardWidth('c3')) / 2) * 0.25;
  await dragAcross(page, from, { x: from.x + dx, y: from.y }, 6);
  await waitFor('the key moved in the project file', () => {
    const [first, second] = clipById('c3').keyframes?.scale ?? [];
    return Math.abs(first.t - 0.75) < 0.03 && second.t === 1.5;
  });
  await waitFor('the moved key still selected', async () => Math.abs(Number(await selectedKeys('c3')) - 0.75) < 0.03);
  await undo();
  await waitFor('one undo puts the key back', () => scaleKeys() === '0.5 1.5');
});

test('from a group body the next keyframe button carries a key selection to the group\'s key, and Delete removes that key from both clips', async () => {
  const opacityKeys = (id) => JSON.stringify(clipById(id).groupLook?.keyframes?.opacity);
  const keyed = JSON.stringify([{ t: 0.5, v: 100 }, { t: 1.5, v: 40 }]);
  assert.equal(opacityKeys('c4'), keyed);
  await clickDiamond('c3', 0.5);
  await waitFor('a key selected on the blue clip', async () => (await selectedKeys('c3')) === '0.5');
  // The group is chosen from the keyboard (a click without a pointer, as Enter on the focused slab
  // gives), which leaves the key selection as it is.
  await page.evaluate(`(() => { const slab = document.querySelector('button.timelineGroupSlab[data-group-id="g1"]'); slab.focus(); slab.click(); return true; })()`);
  await waitFor('the group body', () => page.evaluate(`document.getElementById('inspector-group-opacity-g1') !== null`));
  await pressShown('the Video tab', '#right-panel [role="tab"]', 'Video');
  const groupStart = storylineStart('c4');
  await seek(groupStart + 1);
  await pressShown('Next Opacity keyframe', '[data-inspector-section="opacity"] [aria-label="Next Opacity keyframe"]');
  await waitFor('the playhead on the group key, the clip key no longer selected', async () => (await playheadNear(groupStart + 1.5)) && (await selectedKeys('c3')) === '');
  await pressKey(page, 'Delete', 'Delete', 46);
  const left = JSON.stringify([{ t: 0.5, v: 100 }]);
  await waitFor('the group key gone from both clips', () => opacityKeys('c4') === left && opacityKeys('c5') === left);
  assert.equal(stored().clips.length, 6);
  await undo();
  await waitFor('one undo brings the key back', () => opacityKeys('c4') === keyed && opacityKeys('c5') === keyed);
});

test('the timeline draws a freeze frame\'s and a zoom block\'s length while it is typed or dragged, before it is committed', async () => {
  const start = storylineStart('c2');
  await clickCard('c2');
  await seek(start + 1);
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'freeze-frame');
  const still = await waitFor('the freeze frame', () => stored().clips.find((c) => c.freezeSec === 2)?.id);
  await waitFor('its duration field', () => page.evaluate(`document.getElementById('inspector-freeze-${still}') !== null`));
  // Against the blue clip's 2 s, measured at once: a longer timeline draws every card narrower.
  const ratio = async () => (await cardWidth(still)) / (await cardWidth('c3'));
  assert.ok(Math.abs((await ratio()) - 1) < 0.05);
  // The transport's seek bar runs to the end of the storyline the player plays.
  const seekEnd = () => page.evaluate(`Number(document.querySelector('.lq-transport-seek').max)`);
  const storyEnd = await seekEnd();
  const typeLength = async () => {
    await page.evaluate(`(() => { const f = document.getElementById('inspector-freeze-${still}'); f.scrollIntoView({ block: 'center' }); f.focus(); f.select(); return true; })()`);
    await page.client.Input.insertText({ text: '4' });
    await waitFor('the still drawn 4 s long and the player 2 s longer', async () => Math.abs((await ratio()) - 2) < 0.05 && Math.abs((await seekEnd()) - (storyEnd + 2)) < 0.01);
  };
  await typeLength();
  assert.equal(clipById(still).freezeSec, 2);
  // An emptied field drops the preview: the timeline and the player are back at the stored length.
  await pressKey(page, 'Backspace', 'Backspace', 8);
  await waitFor('the still and the player back at 2 s', async () => Math.abs((await ratio()) - 1) < 0.05 && Math.abs((await seekEnd()) - storyEnd) < 0.01);
  await typeLength();
  assert.equal(clipById(still).freezeSec, 2);
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the 4 s still in the project file', () => clipById(still).freezeSec === 4);
  await undo();
  await undo();
  await waitFor('the freeze frame undone', () => stored().clips.every((c) => c.freezeSec === undefined));

  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1');
  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; return true; })()`);
  await pressShown('Auto duration', '[data-inspector-section="effect_zoomIn"] .inspectorSwitchRow label', 'Auto duration');
  await waitFor('the block in its own length', () => zoom().zoom?.autoDuration === false);
  const length = zoom().out - zoom().in;
  // In seconds against the blue clip's 2 s, measured at once: a longer timeline draws every card narrower.
  const drawn = async () => ((await cardWidth('z1')) / (await cardWidth('c3'))) * 2;
  assert.ok(Math.abs((await drawn()) - length) < 0.1);
  // The Duration slider's thumb dragged to about twice the length, held there before the release.
  const slider = '#inspector-zoom-duration-z1';
  await page.evaluate(`document.querySelector(${JSON.stringify(slider)}).scrollIntoView({ block: 'center' }), true`);
  const from = await uncoveredPoint(page, `${slider} .inspectorSlider__thumb`, 4);
  const track = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(`${slider} .inspectorSlider__track`)}).getBoundingClientRect(); return { left: r.left, width: r.width }; })()`);
  const to = track.left + (track.width * (2 * length - 0.1)) / 9.9;
  const mouse = (type, x, buttons) => page.client.Input.dispatchMouseEvent({ type, x, y: from.y, button: type === 'mouseMoved' && buttons === 0 ? 'none' : 'left', buttons, clickCount: 1 });
  await mouse('mouseMoved', from.x, 0);
  await mouse('mousePressed', from.x, 1);
  for (let k = 1; k <= 6; k += 1) await mouse('mouseMoved', from.x + ((to - from.x) * k) / 6, 1);
  const dragged = () => page.evaluate(`parseFloat(document.querySelector(${JSON.stringify(`${slider} ~ .inspectorSlider__readout`)}).textContent)`);
  await waitFor('the block drawn at the dragged length', async () => {
    const seconds = await dragged();
    return seconds > length + 1 && Math.abs((await drawn()) - seconds) < 0.1;
  });
  assert.equal(zoom().out - zoom().in, length);
  const seconds = await dragged();
  await mouse('mouseReleased', to, 0);
  await waitFor('the longer block in the project file', () => Math.abs(zoom().out - zoom().in - seconds) < 0.05);
  await undo();
  await undo();
  await waitFor('the zoom block back in its automatic length', () => zoom().zoom?.autoDuration !== false && Math.abs(zoom().out - zoom().in - length) < 1e-6);
});

test('a title\'s font size offers its presets as a list, steps by its buttons and holds a typed size in range', async () => {
  await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  const before = stored().liftedClips.length;
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const title = await waitFor('the title saved', () => {
    const lifted = stored().liftedClips;
    return lifted.length === before + 1 ? lifted.find((c) => c.text !== undefined)?.id : null;
  });
  const size = () => stored().liftedClips.find((c) => c.id === title).text.fontSize;
  const field = `#inspector-text-size-${title}`;
  await pressShown('the font size field', field);
  await pressShown('the 72 px preset', '[role="listbox"][aria-label="Font size presets"] [role="option"]', '72 px');
  await waitFor('72 px in the project file', () => size() === 72);
  await pressShown('Increase font size', '[aria-label="Increase font size"]');
  await waitFor('73 px in the project file', () => size() === 73);
  await typeInto(field.slice(1), '900');
  await waitFor('the largest size, 600 px, in the project file', () => size() === 600);
  await undo();
  await waitFor('one undo back to 73 px', () => size() === 73);
});

/** The columns of the preview picture where white title text is drawn, as fractions of its width. */
async function whiteColumns() {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  })()`);
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
  const png = readPng(Buffer.from(shot.data, 'base64'));
  const columns = [];
  for (let x = 0; x < png.width; x += 1) {
    for (let y = 0; y < png.height; y += 2) {
      const p = png.at((x + 0.5) / png.width, (y + 0.5) / png.height);
      if (p.r > 215 && p.g > 215 && p.b > 215) {
        columns.push(x / png.width);
        break;
      }
    }
  }
  return columns;
}

/** The white columns once two pictures in a row agree: the preview has drawn the seek. */
async function settledColumns() {
  let last = null;
  return waitFor('the preview settled', async () => {
    const columns = await whiteColumns();
    const same = last !== null && JSON.stringify(last) === JSON.stringify(columns);
    last = columns;
    return same ? columns : null;
  });
}

const transportState = () =>
  page.evaluate(`({ time: Number(document.querySelector('.lq-transport-seek').value), playing: document.querySelector('.lq-transport-play').textContent === 'Pause' })`);

/**
 * Watches the transport frame by frame from now on for playback at or after `start` s; the returned
 * probe says whether it was seen. An audition plays for as long as the animation lasts (half a second
 * for a plain fade), which a poll from here can miss on a loaded machine.
 */
async function watchPlayingFrom(start) {
  await page.evaluate(`(() => {
    window.__playedFrom = false;
    const look = () => {
      const playing = document.querySelector('.lq-transport-play')?.textContent === 'Pause';
      if (playing && Number(document.querySelector('.lq-transport-seek').value) >= ${start} - 0.05) window.__playedFrom = true;
      else requestAnimationFrame(look);
    };
    look();
    return true;
  })()`);
  return () => page.evaluate('window.__playedFrom');
}

test('a title\'s entrance set by its tiles, unit, duration and ease types in word by word on the preview', async () => {
  // A title from a case before would draw over this one: it goes first.
  for (const earlier of stored().liftedClips.filter((c) => c.text !== undefined)) {
    await clickOn(`.timelineClipCard[data-clip-id="${earlier.id}"]`);
    await pressKey(page, 'Delete', 'Delete', 46);
    await waitFor('the earlier title removed', () => !stored().liftedClips.some((c) => c.id === earlier.id));
  }
  // The Text view may be open from a case before; its button would close it again.
  const addShown = () => page.evaluate(`(document.querySelector('.textPanel__add')?.getBoundingClientRect().width ?? 0) > 0`);
  if (!(await addShown())) await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  const before = stored().liftedClips.map((c) => c.id);
  // A new title starts at the playhead: from the edit's start, its entrance lies inside the edit.
  await seekPlayhead(page, 0, 0.02);
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const id = await waitFor('the title saved', () => stored().liftedClips.find((c) => c.text !== undefined && !before.includes(c.id))?.id);
  const title = () => stored().liftedClips.find((c) => c.id === id);
  await pressShown('the Animation tab', '#right-panel [role="tab"]', 'Animation');
  await pressShown('the Animate in switch', 'input[role="switch"][aria-label="Animate in"]');
  await waitFor('a plain fade-in in the project file', () => title().fadeInSec === 0.5);

  const tile = (kind) => `[role="group"][aria-label="Animate in"] button[aria-label="${kind}"]`;
  await pressShown('the Typewriter tile', tile('Typewriter'));
  // The edit's audition plays the entrance from the title's start.
  const start = title().connectStartSec ?? 0;
  const auditioned = await watchPlayingFrom(start);
  await waitFor('a typewriter entrance in the project file', () => title().text.typewriterIn === true);
  await waitFor('the entrance auditioned', auditioned);
  assert.equal(await page.evaluate(`document.querySelector(${JSON.stringify(tile('Typewriter'))}).getAttribute('aria-pressed')`), 'true');

  // Animate by: the menu opens at its place; its list is the engine's own popup, out of the page's
  // reach, so the choice of "Word" is made as that popup reports it, by a change of the menu.
  const unit = 'select[aria-label="Animate in animate by"]';
  await pressShown('the Animate by menu', unit);
  await pressKey(page, 'Escape', 'Escape', 27);
  assert.equal(await page.evaluate(`document.activeElement?.matches(${JSON.stringify(unit)}) ?? false`), true);
  assert.deepEqual(await page.evaluate(`[...document.querySelector(${JSON.stringify(unit)}).options].map((o) => o.textContent)`), ['Character', 'Word', 'Line']);
  assert.equal(await page.evaluate(`document.querySelector(${JSON.stringify(unit)}).value`), 'character');
  await page.evaluate(`(() => {
    const select = document.querySelector(${JSON.stringify(unit)});
    select.value = 'word';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  await waitFor('a word-by-word entrance in the project file', () => title().text.animateByIn === 'word');

  await typeInto(`text-animation-in-${id}`, '2');
  await waitFor('a 2 s entrance in the project file', () => title().fadeInSec === 2);
  await pressShown('the entrance\'s ease', `#text-animation-in-ease-${id}`);
  await pressShown('Ease In', '[role="menuitemradio"]', 'Ease In');
  await waitFor('the ease in the project file', () => title().fadeInEase === 'easeIn');
  assert.equal(title().text.typewriterIn, true);
  assert.equal(title().text.animateByIn, 'word');

  // Paused past the entrance the whole title shows; early in it only its first word, "Your".
  await waitFor('the audition over', async () => !(await transportState()).playing, 15_000);
  assert.ok(Number(await page.evaluate(`document.querySelector('.lq-transport-seek').max`)) > start + 2.5, 'the entrance lies inside the edit');
  await seekPlayhead(page, Math.round((start + 2.5) * 10) / 10, 0.02);
  const whole = await waitFor('the whole title on the preview', async () => {
    const columns = await whiteColumns();
    return columns.length > 10 ? columns : null;
  });
  // The widest gap between drawn columns is the space between "Your" and "text".
  let split = 1;
  for (let i = 1; i < whole.length; i += 1) if (whole[i] - whole[i - 1] > whole[split] - whole[split - 1]) split = i;
  const words = [
    [whole[0], whole[split - 1]],
    [whole[split], whole.at(-1)],
  ];
  const pixel = 1.5 / (await page.evaluate(`document.querySelector('.lq-preview-stage').getBoundingClientRect().width`));
  const shownAt = [];
  // The seek bar moves in steps of 0.1 s: the samples lie on its steps, clear of the moment the
  // first word appears.
  for (const at of [0.4, 1.2, 1.5, 1.7, 1.9, 2]) {
    const landed = await seekPlayhead(page, Math.round((start + at) * 10) / 10, 0.02);
    const columns = await settledColumns();
    // Each word is drawn whole or not at all: no word is ever cut partway, as characters would be.
    const drawn = words.map(([from, to]) => {
      const inside = columns.filter((x) => x >= from - pixel && x <= to + pixel);
      if (inside.length === 0) return 'none';
      return Math.min(...inside) <= from + pixel && Math.max(...inside) >= to - pixel ? 'whole' : 'part';
    });
    shownAt.push({ at: +(landed - start).toFixed(3), drawn });
  }
  const seen = JSON.stringify(shownAt);
  // The truth of a typewriter by word over 2 s with Ease In: floor(2 e) of the two words show, e being
  // (t / 2)^3, so the first word appears at 1.59 s and the second when the entrance ends.
  const expected = shownAt.map(({ at }) => {
    const shown = Math.floor(2 * (at / 2) ** 3 + 1e-9);
    return { at, drawn: [shown >= 1 ? 'whole' : 'none', shown >= 2 ? 'whole' : 'none'] };
  });
  assert.deepEqual(shownAt, expected, seen);
});

test('a title added a frame after 1 s of the 30 fps edit and exported at 24 fps shows on every export frame inside its five seconds and on none outside', async () => {
  // One frame on from 1 s: the title starts between two of the 24 fps export's frames.
  await seekPlayhead(page, 1, 0.001);
  await clickOn('.lq-preview-stage');
  await pressKey(page, 'ArrowRight', 'ArrowRight', 39);
  const addShown = () => page.evaluate(`(document.querySelector('.textPanel__add')?.getBoundingClientRect().width ?? 0) > 0`);
  if (!(await addShown())) await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  const before = stored().liftedClips.map((c) => c.id);
  await press(page, 'Add Text', '.textPanel__add', 'Add Text');
  const title = await waitFor('the title saved', () => stored().liftedClips.find((c) => c.text !== undefined && !before.includes(c.id)));
  const start = title.connectStartSec;
  assert.ok(Math.abs(start - 31 / 30) < 1e-3, `the title starts at ${start} s`);
  // Raised to 15 % of the height, clear of the titles of the cases before, which stay in the middle.
  const positionY = `#inspector-y-${title.id}`;
  await pressShown('the Text tab', '#right-panel [role="tab"]', 'Text');
  await pressShown('Position Y\'s value', `${positionY} ~ .inspectorSlider__readout`);
  await page.evaluate(`(() => { const f = document.querySelector(${JSON.stringify(`${positionY} ~ input`)}); f.focus(); f.select(); return true; })()`);
  await page.client.Input.insertText({ text: '15' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the title at 15 % in the project file', () => stored().liftedClips.find((c) => c.id === title.id).text.y === 15);
  const { file, error } = await exportProject(24);
  assert.equal(error, undefined);
  assert.equal(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=r_frame_rate', '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim(), '24/1');
  // White letters in a band around 15 % of each frame's height, over the red and blue clips below,
  // up to 7.5 s (the test pattern after them has white of its own).
  const band = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', 'crop=iw/2:ih/6:iw/4:ih/15,scale=64:16:flags=neighbor', '-frames:v', '180', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 28 });
  const size = 64 * 16 * 3;
  const shown = [];
  for (let k = 0; k < band.length / size; k += 1) {
    let white = 0;
    for (let i = k * size; i < (k + 1) * size; i += 3) if (Math.min(band[i], band[i + 1], band[i + 2]) > 200) white += 1;
    shown.push(white > 2 ? 'T' : '.');
  }
  // A frame shows the title when its own time lies in [start, start + 5): frames 25 to 144.
  const truth = shown.map((_, k) => (k / 24 >= start && k / 24 < start + 5 ? 'T' : '.'));
  assert.equal(shown.join(''), truth.join(''));
});

test('the title\'s position keyed from 20 % at 2 s to 80 % at 3.5 s and an opacity of 50 % show so in the preview and the export, and a press on its letters boxes it where they are and a drag moves its key there', async () => {
  const title = stored().liftedClips.filter((c) => c.text !== undefined).at(-1);
  const typeSlider = async (prop, value) => {
    const slider = `#inspector-${prop}-${title.id}`;
    await pressShown(`${prop}'s value`, `${slider} ~ .inspectorSlider__readout`);
    await page.evaluate(`(() => { const f = document.querySelector(${JSON.stringify(`${slider} ~ input`)}); f.focus(); f.select(); return true; })()`);
    await page.client.Input.insertText({ text: value });
    await pressKey(page, 'Enter', 'Enter', 13);
  };
  const clip = () => stored().liftedClips.find((c) => c.id === title.id);
  await seekPlayhead(page, 2, 0.02);
  await pressShown('Add Position X keyframe', 'button[aria-label="Add Position X keyframe"]');
  await typeSlider('x', '20');
  await waitFor('20 % keyed at 2 s', () => clip().keyframes?.x?.some((k) => k.v === 20));
  await seekPlayhead(page, 3.5, 0.02);
  await typeSlider('x', '80');
  await waitFor('80 % keyed at 3.5 s', () => clip().keyframes?.x?.some((k) => k.v === 80));
  await typeSlider('opacity', '50');
  await waitFor('an opacity of 50 % in the project file', () => clip().opacity === 50);

  // The letters in the band around 15 % of the height: half-white over the red clip is pink.
  const letters = (png) => {
    let sum = 0;
    let pink = 0;
    let white = 0;
    for (let y = Math.round(png.height * 0.07); y < png.height * 0.23; y += 1) {
      for (let x = 0; x < png.width; x += 1) {
        const p = png.at((x + 0.5) / png.width, (y + 0.5) / png.height);
        if (p.r > 200 && p.g > 100 && p.g < 160 && p.b > 100 && p.b < 160) {
          pink += 1;
          sum += (x + 0.5) / png.width;
        } else if (Math.min(p.r, p.g, p.b) > 215) white += 1;
      }
    }
    return { centre: pink > 0 ? sum / pink : null, pink, white };
  };
  const previewAt = async (time) => {
    await seekPlayhead(page, time, 0.02);
    let last = null;
    return waitFor(`the preview at ${time} s`, async () => {
      const box = await page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) }; })()`);
      const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
      const seen = letters(readPng(Buffer.from(shot.data, 'base64')));
      const settled = last !== null && seen.centre !== null && Math.abs(seen.centre - last.centre) < 0.002;
      last = seen;
      return settled && seen;
    });
  };
  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  const exportedAt = (time) => letters(readPng(execFileSync('ffmpeg', ['-v', 'error', '-ss', String(time), '-i', file, '-frames:v', '1', '-f', 'image2pipe', '-vcodec', 'png', '-'])));
  for (const [time, x] of [[2, 0.2], [3.5, 0.8]]) {
    for (const [where, seen] of [['preview', await previewAt(time)], ['export', exportedAt(time)]]) {
      assert.ok(seen.centre !== null && Math.abs(seen.centre - x) < 0.02, `${where} at ${time} s: the letters centred at ${seen.centre}, not ${x}`);
      assert.ok(seen.pink > 30, `${where} at ${time} s: ${seen.pink} half-white pixels`);
      if (where === 'export') assert.ok(seen.white < 3, `export at ${time} s: ${seen.white} fully white pixels at half opacity`);
    }
  }
  // At 3.5 s a press on the letters where they are drawn picks the title, boxed around them there.
  const stage = await page.evaluate(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
  await clickCard('c1');
  const at = { x: stage.x + stage.width * 0.8, y: stage.y + stage.height * 0.15 };
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', ...at, buttons: 0 });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...at, button: 'left', buttons: 1, clickCount: 1 });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...at, button: 'left', buttons: 0, clickCount: 1 });
  const box = await waitFor('the title boxed', () =>
    page.evaluate(`(() => {
      const handles = [...document.querySelectorAll('.lq-canvas-handle')].map((h) => h.getBoundingClientRect());
      if (handles.length === 0 || !document.getElementById('inspector-x-${title.id}')) return null;
      const xs = handles.map((r) => (r.left + r.width / 2 - ${stage.x}) / ${stage.width});
      const ys = handles.map((r) => (r.top + r.height / 2 - ${stage.y}) / ${stage.height});
      return { x: (Math.min(...xs) + Math.max(...xs)) / 2, y: (Math.min(...ys) + Math.max(...ys)) / 2 };
    })()`));
  assert.ok(Math.abs(box.x - 0.8) < 0.02 && Math.abs(box.y - 0.15) < 0.02, `the box centred at ${JSON.stringify(box)}`);
  // Dragged a fifth of the width left there, the title's key at 3.5 s moves with it; the one at 2 s stays.
  await dragAcross(page, at, { x: stage.x + stage.width * 0.6, y: at.y }, 12);
  const keys = await waitFor('the key at 3.5 s moved', () => {
    const x = clip().keyframes?.x ?? [];
    return x.length === 2 && Math.abs(x[1].v - 60) < 1.5 ? x : null;
  });
  assert.equal(keys[0].v, 20);
  const moved = await previewAt(3.5);
  assert.ok(Math.abs(moved.centre - 0.6) < 0.02, `the letters centred at ${moved.centre} after the drag`);
});

test('Draw to select keys a green field away and keeps the box on it, in the preview and the export; View matte shows the box white on black; a strength dragged by the pointer shows while held, is stored on its release and keys the box away in the preview and the export, and its reset brings the box back', async () => {
  // The key is drawn by WebGL, which the page engine refuses where the only GL is Mesa's software
  // renderer (as on CI) unless its GPU blocklist is set aside. That moves all of the page's drawing
  // onto the software GL and slows the timed cases above, so only these last cases run so.
  app.child.kill('SIGTERM');
  await app.exited;
  app = await desktop.launch({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' } });
  page = await desktop.connect(app.port);
  await openProjectCard(page, 'Cutout');
  await waitFor('the red picture', async () => isRed(await stagePixel(0.5, 0.5)), 30_000);
  assert.equal(await page.evaluate(`!!document.createElement('canvas').getContext('webgl')`), true, 'WebGL on the software renderer');
  const start = 3;
  const shape = hexColour(greenField.shape);
  await clickCard('g1');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  await waitFor('the estimated key in the project file', () => cutoutClip('g1').chromaKey?.enabled === true, 30_000);
  // The preset's pure green leaves this field standing: what keys it below is the stroke alone.
  await pressShown('Reset', '[data-inspector-section="green_screen"] .inspectorSection__actions button', 'Reset');
  await waitFor('the preset in the project file', () => cutoutClip('g1').chromaKey?.color === '#00ff00' && (cutoutClip('g1').chromaKey.samples ?? []).length === 0);
  if (!(await page.evaluate(`document.querySelector('[data-inspector-section="green_screen"] details')?.open === true`))) {
    await pressShown('the green screen section', '[data-inspector-section="green_screen"] .inspectorSection__title', 'Green screen');
  }
  await seek(start + 0.5);
  const fieldColour = hexColour(greenField.field);
  await waitFor('the field on the preview before the stroke', async () => near(await stagePixel(...onField), fieldColour, 30), 20_000, 300);

  await pressShown('Draw to select', '#inspector-green-g1-draw', 'Draw to select');
  const picture = await overlayPicture();
  const at = (fx, fy) => ({ x: picture.left + picture.width * fx, y: picture.top + picture.height * fy });
  await dragAcross(page, at(0.05, 0.9), at(0.25, 0.95), 12);
  const key = await waitFor('the stroke\'s colour in the key', () => ((cutoutClip('g1').chromaKey?.samples ?? []).length > 0 ? cutoutClip('g1').chromaKey : null));
  assert.equal(key.model, 'chroma');
  assert.ok(key.samples.some((c) => near(hexColour(c.slice(1)), fieldColour, 12)), `the field's colour among the samples: ${JSON.stringify(key)}`);
  await press(page, 'Done', '.chromaSampleOverlay button', 'Done');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  // The storyline lies on black: the keyed field shows black, the box its own colour.
  await waitFor('the field keyed away on the preview', async () => isBlack(await stagePixel(...onField)), 20_000, 300);
  const shown = { field: await settledStagePixel(...onField), box: await settledStagePixel(...inBox) };
  assert.ok(isBlack(shown.field), `the preview on the field: ${JSON.stringify(shown)}`);
  assert.ok(near(shown.box, shape, 30), `the preview in the box: ${JSON.stringify(shown)}`);

  await pressShown('View matte', '#inspector-green-g1-matte', 'View matte');
  const matte = await overlayPicture();
  await waitFor('the matte mode', () => page.evaluate(`document.querySelector('.chromaSampleOverlay')?.dataset.overlayMode === 'matte'`));
  // The software GL may draw the matte some frames after the overlay switches to it.
  await waitFor('the matte drawn', async () => isWhite(await pixelIn(matte, ...inBox)), 20_000, 300).catch(() => {});
  const matteAt = { field: await pixelIn(matte, ...onField), box: await pixelIn(matte, ...inBox), corner: await pixelIn(matte, 0.03, 0.05) };
  assert.ok(isWhite(matteAt.box) && isBlack(matteAt.field) && isBlack(matteAt.corner), `the matte: ${JSON.stringify(matteAt)}; the overlay says ${await overlaySays()}`);
  await pressShown('View matte again', '#inspector-green-g1-matte', 'View matte');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  const exported = {
    field: exportedPixel(file, start + 0.5, ...onField),
    box: exportedPixel(file, start + 0.5, ...inBox),
  };
  for (const [where, pixel] of Object.entries(exported)) {
    assert.ok(near(pixel, shown[where], 16), `${where}: exported ${JSON.stringify(pixel)}, previewed ${JSON.stringify(shown[where])}`);
  }

  // Strength dragged from the middle of its track to near its top keys the box away too while the
  // button is still down, before anything is stored; the release stores what the slider shows, and the
  // preview and the export key the box away with it. Its reset stores the preset's strength and brings
  // the box back.
  const range = cutoutClip('g1').chromaKey.range;
  const track = await page.evaluate(`(() => {
    const r = document.querySelector('#inspector-green-g1-range .inspectorSlider__track').getBoundingClientRect();
    return { from: { x: r.left + r.width * 0.5, y: r.top + r.height / 2 }, to: { x: r.left + r.width * 0.98, y: r.top + r.height / 2 } };
  })()`);
  const input = page.client.Input;
  await input.dispatchMouseEvent({ type: 'mouseMoved', ...track.from, button: 'none', buttons: 0 });
  await input.dispatchMouseEvent({ type: 'mousePressed', ...track.from, button: 'left', buttons: 1, clickCount: 1 });
  for (let k = 1; k <= 8; k += 1) {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: track.from.x + ((track.to.x - track.from.x) * k) / 8, y: track.to.y, button: 'left', buttons: 1 });
    await sleep(20);
  }
  await waitFor('the box keyed away while the strength is held', async () => isBlack(await heldStagePixel(...inBox)), 20_000, 200);
  assert.equal(cutoutClip('g1').chromaKey.range, range);
  const dragged = Number(await page.evaluate(`document.querySelector('#inspector-green-g1-range [role="slider"]').getAttribute('aria-valuenow')`));
  assert.ok(dragged > 90, `the strength near its top: ${dragged}`);
  await input.dispatchMouseEvent({ type: 'mouseReleased', ...track.to, button: 'left', buttons: 0, clickCount: 1 });
  // Stored by the release itself: the focus stays on the slider, so nothing else commits it.
  await waitFor('the dragged strength stored on release', () => cutoutClip('g1').chromaKey.range === dragged);
  assert.equal(await page.evaluate(`document.activeElement?.closest('#inspector-green-g1-range') !== null`), true);
  assert.ok(isBlack(await settledStagePixel(...inBox)), 'the box keyed away on the preview after the release');
  const strong = await exportProject();
  assert.equal(strong.error, undefined);
  assert.ok(isBlack(exportedPixel(strong.file, start + 0.5, ...inBox)), 'the box keyed away in the export');
  await pressShown('Reset Strength', '[data-inspector-section="green_screen"] button[aria-label="Reset Strength"]');
  await waitFor('the preset strength stored', () => cutoutClip('g1').chromaKey.range === 3);
  await waitFor('the box back on the preview', async () => near(await stagePixel(...inBox), shape, 30), 20_000, 200);
});

test('a cut-out on the track above a red clip shows its square and the red through the rest, in the preview and the export; View matte shows its square white on black; once its file is gone the export names the clip before it renders', async () => {
  await seek(1.5);
  await waitFor('the cut-out\'s square on the preview', async () => isWhite(await stagePixel(...inSquare)), 20_000, 300);
  const shown = { square: await settledStagePixel(...inSquare), outside: await settledStagePixel(...inBox), corner: await settledStagePixel(0.9, 0.9) };
  assert.ok(isWhite(shown.square) && isRed(shown.outside) && isRed(shown.corner), `the preview: ${JSON.stringify(shown)}`);
  // Its matte over the preview's video area: the square white, the rest black.
  await clickCard('k1');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  if (!(await page.evaluate(`document.querySelector('[data-inspector-section="ai_background_removal"] details')?.open === true`))) {
    await pressShown('the AI background removal section', '[data-inspector-section="ai_background_removal"] .inspectorSection__title', 'AI background removal');
  }
  await pressShown('View matte', '#inspector-background-k1-matte', 'View matte');
  const matte = await overlayPicture();
  const matteAt = { square: await pixelIn(matte, ...inSquare), outside: await pixelIn(matte, ...inBox) };
  assert.ok(isWhite(matteAt.square) && isBlack(matteAt.outside), `the cut-out's matte: ${JSON.stringify(matteAt)}; the overlay says ${await overlaySays()}`);
  await press(page, 'Done', '.chromaSampleOverlay button', 'Done');
  await waitFor('the overlay closed', () => page.evaluate(`document.querySelector('.chromaSampleOverlay') === null`));

  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  // Each against what it must be: the page engine's own colour conversion of the red is not the
  // export's business here.
  const exported = { square: exportedPixel(file, 1.5, ...inSquare), outside: exportedPixel(file, 1.5, ...inBox), corner: exportedPixel(file, 1.5, 0.9, 0.9) };
  assert.ok(isWhite(exported.square) && isRed(exported.outside) && isRed(exported.corner), `the export: ${JSON.stringify(exported)}`);

  const exportsDir = path.dirname(file);
  const before = readdirSync(exportsDir).sort();
  rmSync(cutoutFixture(path.join(desktop.root, 'footage')));
  const missing = await exportProject();
  assert.equal(missing.file, undefined);
  assert.equal(
    missing.error,
    'The background-removed copy of the clip from blue.mp4 at 0:01 on the timeline is missing. Select the clip and choose Original in its AI background removal, or remove its background again, then export again.',
  );
  assert.deepEqual(readdirSync(exportsDir).sort(), before);
});

/** Quits the application and starts it again (or the copy at `program`) with `env`, on the project `name`. */
async function relaunchOn(name, { env = {}, program } = {}) {
  app.child.kill('SIGTERM');
  await app.exited;
  app = await desktop.launch({ env, ...(program ? { program } : {}) });
  page = await desktop.connect(app.port);
  await openProjectCard(page, name);
}

/** Opens the AI background removal section of a clip, as a user does, and presses its button. */
async function removeBackgroundOf(clipId) {
  await clickCard(clipId);
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  if (!(await page.evaluate(`document.querySelector('[data-inspector-section="ai_background_removal"] details')?.open === true`))) {
    await pressShown('the AI background removal section', '[data-inspector-section="ai_background_removal"] .inspectorSection__title', 'AI background removal');
  }
  await pressShown('AI Background Removal', `#inspector-background-${clipId}-run`, 'AI Background Removal');
}

test('a background-removed HD clip shows its cut-out over black in the preview, as the export does, where the engine would play an HD picture from a copy', async () => {
  // Untagged 1366 x 768 footage: HD, which the page engine may draw in off colours and the preview
  // then plays from a full-range copy. Its cut-out keeps a white box of the blue field.
  const footage = path.join(desktop.root, 'footage');
  const source = path.join(footage, 'hd.mp4');
  const cut = path.join(footage, 'cutout-5e1b2c3d-4a5b-4c6d-8e7f-901a2b3c4d5e.webm');
  const box = { x: 400, y: 200, w: 400, h: 360 };
  const picture = (width) => `color=c=0x1030d0:s=${width}x768:r=30000/1001:d=2,drawbox=x=${box.x}:y=${box.y}:w=${box.w}:h=${box.h}:color=white:t=fill`;
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', picture(1366), '-c:v', 'libx264', '-pix_fmt', 'yuv420p', source]);
  // Its alpha is the same box drawn white on black, merged in as the picture's alpha plane.
  const matte = `color=c=black:s=1364x768:r=30000/1001:d=2,drawbox=x=${box.x}:y=${box.y}:w=${box.w}:h=${box.h}:color=white:t=fill`;
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', picture(1364), '-f', 'lavfi', '-i', matte,
    '-filter_complex', '[1:v]format=gray[a];[0:v][a]alphamerge,format=yuva420p',
    '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-b:v', '0', '-crf', '20', '-deadline', 'realtime', cut,
  ]);
  const info = { duration: 2, hasAudio: false, hasVideo: true, width: 1366, height: 768, frameRate: 29.97, videoCodec: 'h264' };
  const clip = { id: 'h1', sourceId: 'hd', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], backgroundRemoval: { version: 1, path: cut, width: 1364, height: 768 } };
  writeProjectFile(projectsDir, { id: 'hdcut', name: 'HD cut-out', transcript: { kind: 'video', sources: [{ id: 'hd', sourcePath: source, proxyPath: source, info }], clips: [clip], output: { width: 1366, height: 768 } } });
  await relaunchOn('HD cut-out');
  const inBoxAt = [(box.x + box.w / 2) / 1366, (box.y + box.h / 2) / 768];
  const outside = { topLeft: [0.1, 0.1], right: [0.9, 0.5], bottom: [0.5, 0.9] };
  await seek(1);
  await waitFor('the cut-out\'s box on the preview', async () => isWhite(await stagePixel(...inBoxAt)), 30_000, 300);
  const shown = { box: await settledStagePixel(...inBoxAt) };
  for (const [name, at] of Object.entries(outside)) shown[name] = await settledStagePixel(...at);
  const { file, error } = await exportProject();
  assert.equal(error, undefined);
  const exported = { box: exportedPixel(file, 1, ...inBoxAt) };
  for (const [name, at] of Object.entries(outside)) exported[name] = exportedPixel(file, 1, ...at);
  assert.ok(isWhite(exported.box) && Object.keys(outside).every((name) => isBlack(exported[name])), `the export: ${JSON.stringify(exported)}`);
  for (const name of Object.keys(exported)) assert.ok(near(shown[name], exported[name], 30), `${name}: the preview ${JSON.stringify(shown)}, the export ${JSON.stringify(exported)}`);
});

test('two clips whose background removal is started while the model downloads wait for that one download, and each gets the cut-out of its figure', async () => {
  // A copy of the application without the model beside its worker, so that it downloads the real
  // model from the suite's server, slowly enough for the second clip to start meanwhile.
  const bare = path.join(desktop.root, 'bare-app');
  const worker = path.join(path.dirname(appPath), 'resources', 'offline-speech-host');
  cpSync(appPath, path.join(bare, 'lumen_quill'));
  cpSync(worker, path.join(bare, 'resources', 'offline-speech-host'), { recursive: true, filter: (from) => path.relative(worker, from).split(path.sep)[0] !== 'cutout' });
  const real = path.resolve(import.meta.dirname, '../../worker/cutout_model/converted/cutout_768_fp16.onnx');
  const bytes = readFileSync(real);
  const digest = createHash('sha256').update(bytes).digest('hex');
  const address = `/models/cutout/${digest}/cutout_768_fp16.onnx`;
  mkdirSync(path.join(server.serverDir, 'www', path.dirname(address)), { recursive: true });
  symlinkSync(real, path.join(server.serverDir, 'www', address));
  writeFileSync(path.join(server.serverDir, 'routes.json'), JSON.stringify({ [address]: [{ file: address.slice(1), delayMs: 4000 }] }));
  const figureInfo = { duration: 1, hasAudio: false, hasVideo: true, width: figure.width, height: figure.height, frameRate: figure.frames, videoCodec: 'h264' };
  const figurePath = path.join(desktop.root, 'footage', 'figure.mp4');
  const clip = (id) => ({ id, sourceId: 'fig', in: 0, out: 1, transcript: null, mask: null, trimmedGaps: [] });
  writeProjectFile(projectsDir, { id: 'figures', name: 'Two figures', transcript: { kind: 'video', sources: [{ id: 'fig', sourcePath: figurePath, proxyPath: figurePath, info: figureInfo }], clips: [clip('f1'), clip('f2')], output: { width: figure.width, height: figure.height } } });
  await relaunchOn('Two figures', {
    program: path.join(bare, 'lumen_quill'),
    env: {
      LUMENQUILL_CUTOUT_MODEL_SERVER: `127.0.0.1:${server.port}`,
      LUMENQUILL_CUTOUT_MODEL_SHA256: digest,
      LUMENQUILL_CUTOUT_MODEL_SIZE: String(bytes.length),
      LUMENQUILL_CUTOUT_MODEL_CA_FILE: path.join(server.serverDir, 'ca.pem'),
    },
  });
  const button = (id) => page.evaluate(`document.getElementById('inspector-background-${id}-run')?.textContent ?? null`);
  await removeBackgroundOf('f1');
  await waitFor('the first clip downloading the model', async () => /^Downloading the background removal model… \d+%$/.test((await button('f1')) ?? ''), 30_000, 100);
  await removeBackgroundOf('f2');
  await waitFor('the second clip waiting for the same download', async () => /^Downloading the background removal model… \d+%$/.test((await button('f2')) ?? ''), 5_000, 100);

  const stored = () => JSON.parse(readFileSync(path.join(projectsDir, 'figures.json'), 'utf8')).transcript.clips;
  const outcome = await waitFor('both cut-outs in the project file, or a failure', async () => {
    const failure = await page.evaluate(`/Background removal failed[^\\n]*/.exec(document.body.innerText)?.[0] ?? null`);
    const [first, second] = stored().map((c) => c.backgroundRemoval);
    return failure ? { failure } : first && second ? { records: [first, second] } : null;
  }, 600_000, 500);
  assert.equal(outcome.failure, undefined);
  const { records } = outcome;
  assert.equal(serverRequests(server.serverDir).filter((r) => r.path === address).length, 1, 'one download of the model');
  // Each cut-out's alpha, read back by the decoder that keeps it, covers the ellipse on every frame.
  const size = figure.width * figure.height;
  for (const record of records) {
    const alpha = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-c:v', 'libvpx-vp9', '-i', record.path, '-vf', 'alphaextract,format=gray', '-f', 'rawvideo', 'pipe:1'], { maxBuffer: 64 << 20 });
    assert.equal(alpha.length, size * figure.frames);
    for (let n = 0; n < figure.frames; n += 1) {
      let both = 0;
      let either = 0;
      for (let i = 0; i < size; i += 1) {
        const matte = alpha[n * size + i] >= 128;
        const inside = figure.inside(n, i % figure.width, Math.floor(i / figure.width));
        if (matte && inside) both += 1;
        if (matte || inside) either += 1;
      }
      assert.ok(both / either >= 0.9, `${record.path} frame ${n}: ${both / either}`);
    }
  }
});
