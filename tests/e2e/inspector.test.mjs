// The inspector in the real application: a project with one red clip (made by ffmpeg here) opens
// with the project's details in the inspector; selecting the clip on the timeline shows its tabs.
// Typing a scale of 50 % shrinks the picture on the preview (black around it), a saturation of
// -100 turns it grey, and both land in the project file; Ctrl+Z takes each back in turn. A scrub of
// the Scale label is one undoable step, and a second clip selected beside the first shows the count.
// A speed of 200 % halves a clip on the timeline, and a Zoom In block raised from 120 % to 200 % in
// its automatic length re-times itself to 2.3 s; its framing window resizes from a corner handle
// against the opposite corner, the direction pad nudges it, and Preview plays the block to a second past
// its end. Under the window lies a still of the picture the zoom acts on (the whole frame, no zoom);
// a held drag moves the preview's zoomed view before its release, Escape drops it, a release commits
// it. Change Speed in the Clip menu reveals and focuses the
// selected clip's speed section. In the Audio tab a volume of -6 dB and a 0.5 s fade-in land in the
// project file and one Ctrl+Z takes each back; the level meter reads the playing tone near -18 dBFS
// and, with the compressor switched on at -50 dB and 12:1, far lower; normalising the clip's sine tone stores the volume
// that ffmpeg's own loudness measurement of the clip's span asks for, as one undoable step; the AI Audio
// Enhancer cleans it through the worker's noise removal into a verified stereo WAV. The green screen
// switched on for a clip before a blue backdrop keys blue from the clip's own frames; AI background
// removal, with the model shipped beside the worker, cuts a moving ellipse out of the test pattern
// behind it, its matte checked frame by frame against the ellipse drawn. Normalised in the
// inspector, a mono, a stereo and a 5.1 clip each export at the target loudness, read by ebur128.
// From an empty data folder, a new project's folded inspector opens on the selected clip from the
// Inspector button; a title's background padding stays put under the pointer and keys while its
// background is off, and once on, widens the box on the preview by twice the padding added.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { centreOf, chooseMenuItem, dragAcross, newProjectWithMedia, openMenu, openProjectCard, press, pressKey, pressShown as pressShownIn, projectFolders, sleep, startDesktop, uncoveredPoint, waitFor, writeProjectFile } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { card, figureOf, inspectorDriver, isBlack, isBlue, isGrey, isRed, isSkin, launchInspector, modelDigest, near, startModelServer, writeInspectorProjects } from './inspector_fixtures.mjs';

// The figure clip in three frames: each frame is a run of the background-removal model, and three
// still show its matte following the figure as it moves.
const figure = figureOf(3);

let desktop;
let page;
let projectsDir;
let server;
let clickCard, stagePixel, pixelOf, inspector, stored, storedClip, typeInto, undo, pressShown, clipById, settledStagePixel, seek, sectionHint;

// The project "Levels": a clip each of a mono, a stereo and a 5.1 tone, three seconds apiece. The
// same tone is in every channel but the LFE of the 5.1 clip, so its stereo mix-down adds up to about
// 3 dB above a reading of the six channels as stored; the mono clip plays on both sides at its own
// level, 3 dB above its own reading.
const tone = (level) => `${level}*sin(2*PI*440*t)`;
const levelKinds = [
  { id: 'surround', channels: 6, layout: '5.1', exprs: [tone(0.2), tone(0.2), tone(0.2), '0.3*sin(2*PI*50*t)', tone(0.2), tone(0.2)] },
  { id: 'stereo', channels: 2, layout: 'stereo', exprs: [tone(0.25), '0.1*sin(2*PI*660*t)'] },
  { id: 'mono', channels: 1, layout: 'mono', exprs: [tone(0.25)] },
];
const levelExports = () => path.join(desktop.root, 'level-exports');

function writeLevelsProject() {
  const mediaDir = path.join(desktop.root, 'footage');
  mkdirSync(levelExports(), { recursive: true });
  const sources = levelKinds.map(({ id, channels, layout, exprs }) => {
    const file = path.join(mediaDir, `${id}.mp4`);
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=gray:s=320x180:r=30:d=3',
      '-f', 'lavfi', '-i', `aevalsrc='${exprs.join('|')}':c=${layout}:s=48000:d=3`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '384k', file,
    ]);
    const info = { duration: 3, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac', audioSampleRate: 48000, audioChannels: channels, videoStreamIndex: 0, audioStreamIndex: 1 };
    return { id, sourcePath: file, proxyPath: file, info };
  });
  writeProjectFile(projectsDir, {
    id: 'levels',
    name: 'Levels',
    transcript: {
      kind: 'video',
      sources,
      clips: levelKinds.map(({ id }) => ({ id: `n-${id}`, sourceId: id, in: 0, out: 3, transcript: null, mask: null, trimmedGaps: [] })),
      output: { width: 320, height: 180, fps: 30, saveFolder: levelExports(), fileName: 'Levels' },
    },
  });
}

before(async () => {
  desktop = await startDesktop();
  // Exported at 640 x 360: the checks read the export at fractions of its frame, and the export's
  // filters cost a quarter of what they cost at 1280 x 720.
  projectsDir = writeInspectorProjects(desktop, { shape: figure, output: { width: 640, height: 360 } });
  writeLevelsProject();
  server = await startModelServer(desktop);
  ({ page } = await launchInspector(desktop, server));
  ({ clickCard, stagePixel, pixelOf, inspector, stored, storedClip, typeInto, undo, pressShown, clipById, settledStagePixel, seek, sectionHint } = inspectorDriver(() => page, projectsDir));
});

after(async () => {
  server?.child.kill();
  await desktop?.stop();
});

test('the inspector shows the project with nothing selected, a clip with its tabs, and a count for two clips', async () => {
  await waitFor('the project details', async () => (await inspector()).sections.includes('project_details'));
  await clickCard('c2');
  await clickCard('c1', 2);
  await waitFor('the count of selected clips', async () => (await inspector()).context === '2 clips selected');
  await clickCard('c1');
  const shown = await waitFor('the clip body', async () => {
    const s = await inspector();
    return s.scale === '100' && s;
  });
  assert.deepEqual(shown.tabs, ['Video', 'Audio', 'Effects']);
  for (const section of ['transform', 'opacity', 'crop_flip', 'color', 'speed']) assert.ok(shown.sections.includes(section), section);
});

test('scale and colour typed in the inspector show on the preview and in the project, and undo takes each back', async () => {
  await typeInto('inspector-scale-c1', '50');
  await waitFor('the smaller picture', async () => isBlack(await stagePixel(0.1, 0.1)) && isRed(await stagePixel(0.5, 0.5)), 20_000);
  await waitFor('the scale in the project file', () => storedClip().transform?.scale === 50);

  await page.evaluate(`document.querySelector('[aria-label="Edit Saturation"]').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'the saturation readout', '[aria-label="Edit Saturation"]', 'Edit Saturation');
  await waitFor('the saturation entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Saturation value'`));
  await page.client.Input.insertText({ text: '-100' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the grey picture', async () => isGrey(await stagePixel(0.5, 0.5)), 20_000);
  await waitFor('the saturation in the project file', () => storedClip().color?.saturation === -100);

  await undo();
  await waitFor('the red picture again', async () => isRed(await stagePixel(0.5, 0.5)), 20_000);
  assert.ok(isBlack(await stagePixel(0.1, 0.1)), 'the scale stays while only the colour is undone');
  await undo();
  await waitFor('the full-size picture again', async () => isRed(await stagePixel(0.1, 0.1)), 20_000);
  await waitFor('the scale field back at 100', async () => (await inspector()).scale === '100');
});

test('a scrub of the Scale label is one undoable step', async () => {
  await page.evaluate(`document.querySelector('label[for="inspector-scale-c1"]').scrollIntoView({ block: 'center' }), true`);
  const label = await uncoveredPoint(page, 'label[for="inspector-scale-c1"]', 4);
  await dragAcross(page, label, { x: label.x + 40, y: label.y }, 10);
  await waitFor('the scrubbed scale', async () => (await inspector()).scale === '108');
  await waitFor('the scrubbed scale in the project file', () => storedClip().transform?.scale === 108);
  await undo();
  await waitFor('one undo back to 100', async () => (await inspector()).scale === '100');
  await waitFor('the project file without a scale', () => storedClip().transform?.scale === undefined);
});

test('a speed typed for a clip halves its length, and a zoom block re-times itself to how far it zooms', async () => {
  await clickCard('c1');
  await waitFor('the speed field', () => page.evaluate(`document.getElementById('inspector-speed-c1') !== null`));
  await typeInto('inspector-speed-c1', '200');
  await waitFor('the clip at 200 %', () => storedClip().speed === 200);
  await waitFor('the shorter card', async () => {
    const [a, b] = await page.evaluate(`[${JSON.stringify(card('c1'))}, ${JSON.stringify(card('c2'))}].map((s) => document.querySelector(s).getBoundingClientRect().width)`);
    return a > 0 && b > 0 && Math.abs(a * 2 - b) < 4;
  });

  await clickCard('z1');
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; d.scrollIntoView({ block: 'start' }); return true; })()`);
  await press(page, 'the zoom amount readout', '[aria-label="Edit Zoom in to"]', 'Edit Zoom in to');
  await waitFor('the amount entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Zoom in to value'`));
  await page.client.Input.insertText({ text: '200' });
  await pressKey(page, 'Enter', 'Enter', 13);
  await waitFor('the zoom block at 2.3 s', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1');
    return zoom.zoom?.amount === 200 && Math.abs(zoom.out - zoom.in - 2.3) < 1e-6;
  });
});

test('the framing window resizes from a corner handle against the opposite corner, and the direction pad nudges it', async () => {
  await waitFor('the zoom body', () => page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`));
  await page.evaluate(`document.querySelector('.zoomFraming__frame').scrollIntoView({ block: 'center' }), true`);
  const before = stored().liftedClips.find((c) => c.id === 'z1').zoom;
  assert.deepEqual({ amount: before.amount, x: before.x ?? 50, y: before.y ?? 50 }, { amount: 200, x: 50, y: 50 });
  // The window covers the middle half of the frame; its top-left corner is pulled a tenth of the frame inwards.
  const geometry = await waitFor('the handles', () =>
    page.evaluate(`(() => {
      const frame = document.querySelector('.zoomFraming__frame').getBoundingClientRect();
      const corner = document.querySelector('.zoomFraming__handle[data-handle="topLeft"]')?.getBoundingClientRect();
      return corner && { x: corner.left + corner.width / 2, y: corner.top + corner.height / 2, w: frame.width, h: frame.height, handles: document.querySelectorAll('.zoomFraming__handle').length };
    })()`));
  assert.equal(geometry.handles, 8);
  await dragAcross(page, geometry, { x: geometry.x + geometry.w / 10, y: geometry.y + geometry.h / 10 }, 10);
  const resized = await waitFor('the larger zoom in the project file', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return zoom.amount > 200 && zoom;
  });
  // A window a fifth smaller is a zoom of 250 %, and the bottom-right corner (75 %, 75 %) stays put.
  assert.ok(Math.abs(resized.amount - 250) <= 2, JSON.stringify(resized));
  assert.ok(Math.abs(resized.x + 5000 / resized.amount - 75) < 0.3 && Math.abs(resized.y + 5000 / resized.amount - 75) < 0.3, JSON.stringify(resized));
  // The preview rests on the view the block ends on, at its new length.
  await waitFor('the playhead at the block end', async () => {
    const block = stored().liftedClips.find((c) => c.id === 'z1');
    const at = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow'))`);
    return Math.abs(at - (block.connectStartSec + block.out - block.in)) < 0.02;
  });

  await page.evaluate(`(() => { const d = document.querySelector('.zoomFraming__advanced'); d.open = true; d.querySelector('.zoomPad').scrollIntoView({ block: 'center' }); return true; })()`);
  await press(page, 'Move zoom left', '.zoomPad [aria-label="Move zoom left"]');
  await waitFor('the window a step to the left', () => {
    const zoom = stored().liftedClips.find((c) => c.id === 'z1').zoom;
    return Math.abs(zoom.x - (resized.x - 0.1)) < 1e-6 && zoom.y === resized.y;
  });
  await undo();
  await waitFor('the nudge undone', () => stored().liftedClips.find((c) => c.id === 'z1').zoom.x === resized.x);
});

test('the framing window shows the picture the zoom acts on, and a drag moves the preview before its release; Escape drops it', async () => {
  const zoom = () => stored().liftedClips.find((c) => c.id === 'z1');
  const before = zoom().zoom;
  // At the block's end the blue clip shows through a 250 % zoom on (55 %, 55 %): a fifth of the way
  // across the preview lies in the skin-toned box, where the whole frame has the blue backdrop.
  await waitFor('the zoomed preview', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
  await page.evaluate(`document.querySelector('.zoomFraming__frame').scrollIntoView({ block: 'center' }), true`);
  await waitFor('the frozen still', () => page.evaluate(`document.querySelector('.zoomFraming__frame img[data-zoom-still="frozen"]')?.complete === true`), 20_000);
  const still = '.zoomFraming__frame img[data-zoom-still="frozen"]';
  const outside = await pixelOf(still, 0.2, 0.5);
  assert.ok(isBlue(outside), `the still is the whole frame, not the zoomed view: ${JSON.stringify(outside)}`);
  // Beside the centre guide's dot, inside the window.
  const inside = await pixelOf(still, 0.55, 0.6);
  assert.ok(isSkin(inside), `the box in the middle of the still: ${JSON.stringify(inside)}`);

  const geometry = await page.evaluate(`(() => {
    const frame = document.querySelector('.zoomFraming__frame').getBoundingClientRect();
    const win = document.querySelector('.zoomFraming__window').getBoundingClientRect();
    return { x: win.left + win.width / 2, y: win.top + win.height / 2, w: frame.width };
  })()`);
  const input = page.client.Input;
  const to = { x: geometry.x - geometry.w * 0.3, y: geometry.y };
  const hold = async () => {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: geometry.x, y: geometry.y, button: 'none', buttons: 0 });
    await input.dispatchMouseEvent({ type: 'mousePressed', x: geometry.x, y: geometry.y, button: 'left', buttons: 1, clickCount: 1 });
    for (let k = 1; k <= 8; k += 1) {
      await input.dispatchMouseEvent({ type: 'mouseMoved', x: geometry.x + ((to.x - geometry.x) * k) / 8, y: to.y, button: 'left', buttons: 1 });
      await sleep(20);
    }
  };
  const release = () => input.dispatchMouseEvent({ type: 'mouseReleased', x: to.x, y: to.y, button: 'left', buttons: 0, clickCount: 1 });
  // Held at the frame's left, the view there is the blue backdrop, before anything is committed.
  await hold();
  await waitFor('the preview following the held window', async () => isBlue(await stagePixel(0.2, 0.5)), 20_000);
  assert.deepEqual(zoom().zoom, before, 'nothing is committed while the window is held');
  await pressKey(page, 'Escape', 'Escape', 27);
  await waitFor('the preview back on the framing', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
  await release();
  await sleep(300);
  assert.deepEqual(zoom().zoom, before, 'a dropped drag commits nothing');
  assert.ok(await page.evaluate(`document.querySelector('[data-inspector-section="effect_zoomIn"]') !== null`), 'the zoom stays selected');

  // Let go instead, the framing is committed where the preview showed it.
  await hold();
  await waitFor('the preview following the held window again', async () => isBlue(await stagePixel(0.2, 0.5)), 20_000);
  await release();
  await waitFor('the moved framing in the project file', () => zoom().zoom.x < before.x - 20);
  assert.ok(isBlue(await stagePixel(0.2, 0.5)), 'the committed framing shows as it was previewed');
  await undo();
  await waitFor('the framing back', () => zoom().zoom.x === before.x);
  await waitFor('the preview back on the framing once more', async () => isSkin(await stagePixel(0.2, 0.5)), 20_000);
});

test('Preview plays the zoom block from its start to a second past its end', async () => {
  const zoom = stored().liftedClips.find((c) => c.id === 'z1');
  const start = zoom.connectStartSec;
  const end = start + zoom.out - zoom.in;
  const preview = () =>
    page.evaluate(`({ time: Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow')), playing: document.querySelector('.lq-transport-play').textContent === 'Pause' })`);
  await page.evaluate(`document.querySelector('.inspectorContext button').scrollIntoView({ block: 'center' }), true`);
  await press(page, 'Preview', '.inspectorContext button', 'Preview');
  const began = await waitFor('playback from the block start', async () => {
    const now = await preview();
    return now.playing && now.time >= start - 0.05 && now;
  }, 20_000);
  assert.ok(began.time < end, JSON.stringify({ began, start, end }));
  const total = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuemax'))`);
  const stopped = await waitFor('playback to pause after the block', async () => {
    const now = await preview();
    return !now.playing && now.time > began.time && now;
  }, 30_000);
  const expected = Math.min(end + 1, total);
  assert.ok(stopped.time >= expected - 0.2 && stopped.time <= expected + 0.4, JSON.stringify({ stopped, expected }));
});

test('Change Speed in the Clip menu opens the inspector on the selected clip\'s speed and focuses it', async () => {
  await clickCard('c2');
  await waitFor('the second clip in the inspector', () => page.evaluate(`document.getElementById('inspector-speed-c2') !== null`));
  await page.evaluate(`document.querySelector('#right-panel .inspectorPanel__scroll').scrollTop = 0, true`);
  const items = await openMenu(page, 'clip');
  assert.equal(items.find((item) => item.id === 'change-speed')?.disabled, false);
  await chooseMenuItem(page, 'change-speed');
  await waitFor('the speed section revealed and focused', () =>
    page.evaluate(`(() => {
      const section = document.querySelector('[data-inspector-section="speed"]');
      return section?.getAttribute('data-revealed') === 'true' && section.contains(document.activeElement);
    })()`),
  );
});

test('Green Screen… and AI Background Remover… in the Clip menu open the Effects tab on their sections for a selected video clip, and stay disabled without one', async () => {
  const keying = async () => (await openMenu(page, 'clip')).filter((item) => item.id === 'green-screen' || item.id === 'ai-background-remover').map((item) => [item.id, item.disabled]);
  await clickCard('c2');
  await waitFor('the second clip in the inspector', () => page.evaluate(`document.getElementById('inspector-speed-c2') !== null`));
  assert.deepEqual(await keying(), [['ai-background-remover', false], ['green-screen', false]]);
  const revealed = (section) =>
    waitFor(`the ${section} section revealed in the Effects tab`, () =>
      page.evaluate(`(() => {
        const tab = [...document.querySelectorAll('#right-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Effects');
        return tab?.getAttribute('aria-selected') === 'true' && document.querySelector('[data-inspector-section="${section}"]')?.getAttribute('data-revealed') === 'true';
      })()`),
    );
  await chooseMenuItem(page, 'green-screen');
  await revealed('green_screen');
  await openMenu(page, 'clip');
  await chooseMenuItem(page, 'ai-background-remover');
  await revealed('ai_background_removal');

  await openMenu(page, 'edit');
  await chooseMenuItem(page, 'deselect-all');
  await waitFor('nothing selected', () => page.evaluate(`document.getElementById('inspector-speed-c2') === null`));
  assert.deepEqual(await keying(), [['ai-background-remover', true], ['green-screen', true]]);
  await page.evaluate(`document.querySelector('[data-menu-id]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
});

test('a volume and a fade-in set in the Audio tab land in the project file, and one undo takes each back', async () => {
  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the volume readout', '[aria-label="Edit Volume"]');
  await waitFor('the volume entry', () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === 'Volume value'`));
  await page.client.Input.insertText({ text: '-6' });
  await pressKey(page, 'Enter', 'Enter', 13);
  // -6 dB is 10^(-6/20) of the level: 50.1 % to the tenth the clip keeps.
  await waitFor('the volume in the project file', () => clipById('c2').volume === 50.1);

  assert.equal(await sectionHint('fades'), 'None');
  await pressShown('the Fades group', '[data-inspector-section="fades"] .inspectorSection__title', 'Fades');
  await typeInto('inspector-audio-fadeIn-c2', '0.5');
  await waitFor('the fade-in in the project file', () => clipById('c2').audioFadeInSec === 0.5);
  await waitFor('the fades summary', async () => (await sectionHint('fades')) === '0.5s / 0s');

  await undo();
  await waitFor('the fade-in undone', () => clipById('c2').audioFadeInSec === undefined);
  assert.equal(clipById('c2').volume, 50.1, 'the volume stays while only the fade is undone');
  await undo();
  await waitFor('the volume undone', () => clipById('c2').volume === undefined);
  await waitFor('the slider back at 0 dB', () => page.evaluate(`document.querySelector('[aria-label="Edit Volume"]')?.textContent === '0.0 dB'`));
});

test('the level meter reads the playing tone, and the compressor set in the Audio tab brings its peaks down in the preview', async () => {
  const transport = () =>
    page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      const m = /^(-?[0-9.]+) dBFS$/.exec(document.querySelector('.inspectorAudioMeter__bar')?.getAttribute('aria-valuetext') ?? '');
      return { time: Number(seek.value), db: m ? Number(m[1]) : null, playing: document.querySelector('.lq-transport-play').textContent === 'Pause' };
    })()`);
  /** The meter's last reading after a second of the second clip (1 s to 3 s, the first clip runs at 200 %) has played. */
  async function settledLevel(what) {
    await page.evaluate(`(() => {
      const seek = document.querySelector('.lq-transport-seek');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(seek, '1.1');
      seek.dispatchEvent(new Event('input', { bubbles: true }));
      document.querySelector('.inspectorAudioMeter').scrollIntoView({ block: 'center' });
      return true;
    })()`);
    await waitFor('the playhead in the second clip', async () => (await transport()).time === 1.1);
    await press(page, 'Play', '.lq-transport-play', 'Play');
    let last = null;
    await waitFor(what, async () => {
      const s = await transport();
      if (s.db !== null) last = s.db;
      return s.time >= 2.2 && last !== null;
    }, 20_000, 50);
    if ((await transport()).playing) await press(page, 'Pause', '.lq-transport-play', 'Pause');
    return last;
  }

  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await waitFor('the idle meter', () => page.evaluate(`document.querySelector('.inspectorAudioMeter__readout')?.textContent === 'Play to monitor'`));
  // ffmpeg's sine source plays at an eighth of full scale: about -18 dBFS.
  const plain = await settledLevel('the tone on the meter');
  assert.ok(plain > -21 && plain < -15, `the tone reads ${plain} dBFS`);

  await pressShown('the Dynamics group', '[data-inspector-section="dynamics_noise"] .inspectorSection__title', 'Dynamics & noise');
  await pressShown('the compressor switch', '[data-inspector-section="compressor"] input[role="switch"]');
  await waitFor('the compressor in the project file', () => clipById('c2').audioSettings?.compressor === true);
  assert.equal(await sectionHint('dynamics_noise'), 'Compressor');
  for (const [label, value, key] of [['Compressor threshold', '-50', 'compressorThreshold'], ['Compressor ratio', '12', 'compressorRatio']]) {
    await pressShown(`the ${label} readout`, `[aria-label="Edit ${label}"]`);
    await waitFor(`the ${label} entry`, () => page.evaluate(`document.activeElement?.getAttribute('aria-label') === '${label} value'`));
    await page.client.Input.insertText({ text: value });
    await pressKey(page, 'Enter', 'Enter', 13);
    await waitFor(`the ${label} in the project file`, () => clipById('c2').audioSettings?.[key] === Number(value));
  }
  // 32 dB over the threshold at 12:1 takes about 29 dB off the peaks.
  const compressed = await settledLevel('the compressed tone on the meter');
  assert.ok(compressed < plain - 15, `compressed ${compressed} dBFS against ${plain} dBFS`);

  await pressShown('Reset audio to defaults', '[data-inspector-section="audio"] .inspectorReset[title="Reset audio to defaults"]');
  await waitFor('every sound setting cleared', () => clipById('c2').audioSettings === undefined);
});

test('normalising a clip of a sine tone stores the volume its measured loudness asks for, as one undoable step', async () => {
  // ffmpeg's own reading of the clip's span (2 s to 4 s of the tone) as the preview plays the mono
  // tone, on both sides at its own level; the filter reports on stderr.
  const run = spawnSync('ffmpeg', ['-hide_banner', '-ss', '2', '-t', '2', '-i', path.join(desktop.root, 'footage', 'red.mp4'), '-map', '0:a:0', '-af', 'pan=stereo|c0=c0|c1=c0,loudnorm=I=-16:TP=-1:LRA=20:print_format=json', '-f', 'null', '-'], { encoding: 'utf8' });
  const report = JSON.parse(/\{[^{}]*"input_i"[^{}]*\}/.exec(run.stderr)[0]);
  const integrated = Number(report.input_i);
  const truePeak = Number(report.input_tp);
  // Dialogue loudness at -16 LUFS, kept 1 dB under full scale at the true peak.
  const gain = Math.min(-16 - integrated, -1 - truePeak);
  const expected = Math.round(10 ** (gain / 20) * 1000) / 10;
  assert.ok(Math.abs(gain) > 1, `the tone needs a real change (${gain} dB)`);

  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  assert.equal(await sectionHint('normalize'), 'Match level');
  await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
  await pressShown('Analyze and normalize', '#inspector-normalize-c2-run', 'Analyze and normalize');
  await waitFor('the measured volume in the project file', () => clipById('c2').volume === expected, 60_000);
  const sign = gain < 0 ? '' : '+';
  await waitFor('the applied gain', () =>
    page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent === ${JSON.stringify(`${sign}${gain.toFixed(1)} dB applied.`)}`),
  );
  await undo();
  await waitFor('the volume back after one undo', () => clipById('c2').volume === undefined);
});

test('the AI Audio Enhancer cleans the clip through the noise removal of our worker into a verified stereo WAV; Original bypasses it', async () => {
  await clickCard('c2');
  await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
  await pressShown('the AI Audio Enhancer section', '[data-inspector-section="ai_audio_enhancer"] .inspectorSection__title', 'AI Audio Enhancer');
  await pressShown('AI Audio Enhancer', '#inspector-enhance-c2-run', 'AI Audio Enhancer');
  const enhancement = await waitFor('the enhancement in the project file', () => clipById('c2').audioEnhancement ?? null, 120_000);
  // The build's noise removal ran, so its denoised sound is kept for a later strength change.
  assert.match(enhancement.path, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.wav$/);
  assert.match(enhancement.denoisedPath, /\/enhanced-audio\/speech-[0-9a-f-]{36}\.denoised\.flac$/);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', enhancement.path], { encoding: 'utf8' }));
  const audio = probed.streams.find((s) => s.codec_type === 'audio');
  assert.equal(audio.channels, 2);
  assert.equal(audio.sample_rate, '48000');
  assert.ok(Math.abs(Number(probed.format.duration) - 4) <= 0.1, probed.format.duration);
  await waitFor('the success note', () =>
    page.evaluate(`document.querySelector('[data-enhance-message]')?.textContent === 'Speech enhanced. Compare with Original below.'`),
  );
  const work = path.join(desktop.cacheHome, 'com.harrowmint.lumenquill', 'work');
  assert.deepEqual(readdirSync(work).filter((name) => name.startsWith('speech-')), []);
  await pressShown('Original', '#inspector-enhance-c2-original', 'Original');
  await waitFor('the bypass in the project file', () => clipById('c2').audioEnhancement?.bypassed === true);
  await pressShown('Remove enhancement', '#inspector-enhance-c2-remove', 'Remove enhancement');
  await waitFor('the enhancement removed', () => clipById('c2').audioEnhancement === undefined);
});

test('switching the green screen on for a clip before a blue backdrop keys blue from its own frames', async () => {
  await clickCard('c3');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  const key = await waitFor('the estimated key in the project file', () => clipById('c3').chromaKey ?? null, 30_000);
  assert.equal(key.enabled, true);
  assert.equal(key.target, 'blue');
  assert.equal(key.model, 'chroma');
  await waitFor('the outcome note', () =>
    page.evaluate(`document.querySelector('[data-green-note]')?.dataset.greenNote === 'estimated'`),
  );
  // Off keeps the settings; on again restores them without a new estimate.
  await pressShown('the green screen switch', '[data-inspector-section="green_screen"] input[role="switch"]');
  await waitFor('the key switched off and kept', () => clipById('c3').chromaKey?.enabled === false && clipById('c3').chromaKey.color === key.color);
});

test('AI Background Removal cuts the moving figure out of its test-pattern backdrop with the model shipped beside the worker; Remove effect drops it', async () => {
  await clickCard('c6');
  await pressShown('the Effects tab', '#right-panel [role="tab"]', 'Effects');
  await pressShown('the AI background removal section', '[data-inspector-section="ai_background_removal"] .inspectorSection__title', 'AI background removal');
  await pressShown('AI Background Removal', '#inspector-background-c6-run', 'AI Background Removal');
  await waitFor('the job\'s percent on the button', () =>
    page.evaluate(`/^Removing background… \\d+%$/.test(document.getElementById('inspector-background-c6-run')?.textContent ?? '')`),
  60_000);
  const record = await waitFor('the cutout in the project file', () => clipById('c6').backgroundRemoval ?? null, 300_000);
  assert.match(record.path, /\/cutouts\/cutout-[0-9a-f-]{36}\.webm$/);
  assert.deepEqual([record.width, record.height], [figure.width, figure.height]);
  // The shipped model was used: nothing was asked of the model server.
  assert.equal(existsSync(path.join(desktop.appDataDir, 'background-removal', modelDigest, 'cutout_768_fp16.part')), false);
  assert.deepEqual(readdirSync(path.join(projectsDir, 'cutouts')), [path.basename(record.path)]);
  // The cutout's alpha, read back by the decoder that keeps it, covers the ellipse on every frame.
  const alpha = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-c:v', 'libvpx-vp9', '-i', record.path, '-vf', 'alphaextract,format=gray', '-f', 'rawvideo', 'pipe:1'], { maxBuffer: 64 << 20 });
  const size = figure.width * figure.height;
  assert.equal(alpha.length, size * figure.frames);
  for (let n = 0; n < figure.frames; n += 1) {
    let both = 0;
    let either = 0;
    for (let y = 0; y < figure.height; y += 1) {
      for (let x = 0; x < figure.width; x += 1) {
        const matte = alpha[n * size + y * figure.width + x] >= 128;
        const inside = figure.inside(n, x, y);
        if (matte && inside) both += 1;
        if (matte || inside) either += 1;
      }
    }
    assert.ok(both / either >= 0.9, `frame ${n}: IoU ${both / either}`);
  }

  // The preview and the export show the figure alone over the black the storyline lies on: inside
  // the ellipse its own colour, outside it black, the two within a few levels of each other. The
  // figure is the last clip, a second long; the seek bar goes in tenths.
  const [end, playhead] = await page.evaluate(`(() => { const seek = document.querySelector('.lq-transport-seek'); return [Number(seek.max), Number(seek.value)]; })()`);
  const at = Math.round((end - 0.6) * 10) / 10;
  const frame = Math.floor((at - (end - 1)) * figure.frames + 1e-6);
  const points = { inside: [figure.centre(frame) / figure.width, 90 / figure.height], outside: [0.9, 0.15] };
  await seek(at);
  const figureColour = { r: 220, g: 170, b: 140 };
  // The stage is black until the preview has loaded the cut-out: its figure is waited for, then
  // both points are read once the picture holds still.
  await waitFor('the figure on the preview', async () => near(await stagePixel(...points.inside), figureColour, 12), 20_000, 300).catch(() => undefined);
  const shown = {};
  for (const [name, [fx, fy]] of Object.entries(points)) shown[name] = await settledStagePixel(fx, fy);
  // What the stage's videos were doing, for a preview that showed no figure.
  // Besides its state, each video's box, the element on top at the figure's point, and the video's
  // own frame there as a canvas draws it (a decoded frame the screen does not show, or none). The
  // point's hit test passes over layers that take no pointer, so every shown element of the stage
  // whose box holds the point is listed too, with what could cover or move the video: its fill,
  // opacity, transform and box.
  const videos = () => page.evaluate(`(() => {
    const stage = document.querySelector('.lq-preview-stage').getBoundingClientRect();
    const [fx, fy] = ${JSON.stringify(points.inside)};
    const [px, py] = [stage.left + stage.width * fx, stage.top + stage.height * fy];
    const named = (e) => e.tagName + '.' + [...e.classList].join('.');
    const boxOf = (r) => [r.left, r.top, r.width, r.height].map(Math.round).join(',');
    const top = document.elementFromPoint(px, py);
    const covering = [...document.querySelectorAll('.lq-preview-stage *')].flatMap((e) => {
      const r = e.getBoundingClientRect();
      const look = getComputedStyle(e);
      const holds = r.left <= px && px < r.right && r.top <= py && py < r.bottom && look.visibility === 'visible';
      return holds ? [[named(e), look.zIndex, look.opacity, look.backgroundColor, look.transform, boxOf(r)].join(' ')] : [];
    });
    return JSON.stringify({ stage: boxOf(stage), top: top ? named(top) : null, covering, videos: [...document.querySelectorAll('.lq-preview-stage video')].map((v) => {
      const look = getComputedStyle(v);
      let drawn = null;
      try {
        const canvas = document.createElement('canvas');
        canvas.width = v.videoWidth;
        canvas.height = v.videoHeight;
        const context = canvas.getContext('2d');
        context.drawImage(v, 0, 0);
        drawn = [...context.getImageData(Math.floor(v.videoWidth * fx), Math.floor(v.videoHeight * fy), 1, 1).data].join(',');
      } catch (error) {
        drawn = String(error);
      }
      return {
        src: decodeURIComponent(v.currentSrc).slice(-60), ready: v.readyState, network: v.networkState, seeking: v.seeking,
        time: v.currentTime, paused: v.paused, error: v.error?.code ?? null, visibility: v.style.visibility, shown: look.visibility, keyed: v.hasAttribute('data-chroma-keyed'), opacity: look.opacity,
        box: boxOf(v.getBoundingClientRect()), drawn,
      };
    }) });
  })()`);
  assert.ok(near(shown.inside, figureColour, 12), `the preview inside the figure: ${JSON.stringify(shown)}; its videos ${await videos()}`);
  assert.ok(isBlack(shown.outside), `the preview outside the figure: ${JSON.stringify(shown)}`);

  const exportsDir = path.join(desktop.root, 'exports');
  mkdirSync(exportsDir, { recursive: true });
  await page.evaluate(`localStorage.setItem('ve_export_folder', ${JSON.stringify(exportsDir)}), true`);
  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const name = await waitFor('the finished export', () => page.evaluate(`document.querySelector('.lq-export-done-name')?.textContent ?? null`), 240_000);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  const file = path.join(exportsDir, name);
  for (const [where, [fx, fy]] of Object.entries(points)) {
    const png = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-ss', String(at), '-i', file, '-frames:v', '1', '-vf', `crop=2:2:iw*${fx}:ih*${fy}`, '-f', 'image2pipe', '-vcodec', 'png', '-']);
    const exported = readPng(png).pixel;
    assert.ok(near(exported, shown[where], 12), `${where}: exported ${JSON.stringify(exported)}, previewed ${JSON.stringify(shown[where])}`);
  }
  // The later cases add at the playhead where it was.
  await seek(playhead);
  await pressShown('Remove effect', '#inspector-background-c6-remove', 'Remove effect');
  await waitFor('the cutout dropped from the clip', () => clipById('c6').backgroundRemoval === undefined);
});

test('normalising a mono, a stereo and a 5.1 clip brings each to the target as the export renders it', async () => {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, 'Levels');

  for (const { id } of levelKinds) {
    await clickCard(`n-${id}`);
    await pressShown('the Audio tab', '#right-panel [role="tab"]', 'Audio');
    await pressShown('the Normalize group', '[data-inspector-section="normalize"] .inspectorSection__title', 'Normalize');
    await pressShown('Analyze and normalize', `#inspector-normalize-n-${id}-run`, 'Analyze and normalize');
    const message = await waitFor(`the ${id} clip's result`, () => page.evaluate(`document.querySelector('[data-normalize-message]')?.textContent ?? null`), 60_000);
    assert.match(message, /^[+-]\d+\.\d dB applied\.$/, id);
    await waitFor(`the ${id} clip's volume in the project file`, () => JSON.parse(readFileSync(path.join(projectsDir, 'levels.json'), 'utf8')).transcript.clips.find((c) => c.id === `n-${id}`).volume !== undefined);
  }

  await press(page, 'Export in the title bar', 'button.lq-titlebar-export', 'Export');
  await waitFor('the export dialog', () => page.evaluate(`document.querySelector('.lq-export-dialog h2') !== null`));
  await press(page, 'Export MP4', 'button.lq-export-start', 'Export MP4');
  const name = await waitFor('the finished export', () => page.evaluate(`document.querySelector('.lq-export-done-name')?.textContent ?? null`), 240_000);
  await press(page, 'Close', '.lq-export-dialog button', 'Close');
  // Each clip's stretch of the export, clear of the cuts' edge fades.
  const exported = levelKinds.map(({ id }, i) => {
    const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-ss', String(i * 3 + 0.5), '-t', '2', '-i', path.join(levelExports(), name), '-map', '0:a:0', '-af', 'ebur128', '-f', 'null', '-'], { encoding: 'utf8' });
    return [id, Number(/I:\s+(-?[\d.]+) LUFS/.exec(run.stderr.slice(run.stderr.lastIndexOf('Summary:')))?.[1])];
  });
  assert.ok(exported.every(([, integrated]) => Math.abs(integrated + 16) <= 1), `LUFS of each clip in the export: ${JSON.stringify(exported)}`);
});

test('from an empty data folder the Inspector button opens a clip\'s settings, and a title\'s background padding moves only with its background on, widening the box on the preview', async () => {
  const fresh = await startDesktop();
  try {
    const folders = projectFolders(fresh);
    const video = path.join(folders.mediaDir, 'yellow.mp4');
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0xe0c040:s=640x360:r=25:d=3',
      '-f', 'lavfi', '-i', 'sine=f=440:d=3', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
    ]);
    const app = await fresh.launch();
    const firstPage = await fresh.connect(app.port);
    const { projectFile } = await newProjectWithMedia({ desktop: fresh, app, page: firstPage }, folders.projectsDir, video);
    const saved = () => JSON.parse(readFileSync(projectFile, 'utf8')).transcript;
    const on = (what, selector, text) => press(firstPage, what, selector, text);
    const shown = (expression) => firstPage.evaluate(expression);
    const tabs = () => shown(`[...document.querySelectorAll('#right-panel [role="tab"]')].map((t) => t.textContent)`);

    // A new project keeps its inspector folded; the clip selected on the timeline opens in it from the Inspector button.
    assert.equal(await shown(`document.getElementById('right-panel').hidden`), true);
    const clip = saved().clips[0].id;
    const { x, y } = await uncoveredPoint(firstPage, card(clip));
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await firstPage.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
    await on('the Inspector button', '.lq-activity-right button', 'Inspector');
    await waitFor('the clip in the inspector', async () => JSON.stringify(await tabs()) === JSON.stringify(['Video', 'Audio', 'Effects']));

    // A title from the timeline's Text button, its Background section opened with the background still off.
    await on('Text', '.timelineToolbar button[aria-label="Text"]');
    const title = await waitFor('the title in the project file', () => saved().liftedClips?.find((c) => c.text)?.id);
    await waitFor('the title in the inspector', async () => JSON.stringify(await tabs()) === JSON.stringify(['Text', 'Animation']));
    await pressShownIn(firstPage, 'the Background section', '[data-inspector-section="text_background"] .inspectorSection__title', 'Background');
    const thumb = `#inspector-textBackgroundPaddingX-${title} [role="slider"]`;
    const paddingShown = () => shown(`Number(document.querySelector(${JSON.stringify(thumb)}).getAttribute('aria-valuenow'))`);
    await shown(`document.querySelector(${JSON.stringify(thumb)}).scrollIntoView({ block: 'center' }), true`);
    const nudge = async (times) => {
      for (let k = 0; k < times; k += 1) await pressKey(firstPage, 'ArrowRight', 'ArrowRight', 39);
    };
    const from = await waitFor('the padding thumb', () => centreOf(firstPage, thumb));
    await on('the padding thumb', thumb);
    await nudge(3);
    await dragAcross(firstPage, from, { x: from.x + 40, y: from.y }, 10);
    assert.equal(await paddingShown(), 40, 'the padding of a switched-off background moved');

    // Switched on, it is saved alone: nothing of the attempts above reached the title.
    await on('the Background switch', '[data-inspector-section="text_background"] input[role="switch"]');
    const switched = await waitFor('the background in the project file', () => saved().liftedClips.find((c) => c.id === title).text.background === true && saved());
    assert.equal(switched.liftedClips.find((c) => c.id === title).text.backgroundPaddingX, undefined);

    // The box across the preview's middle row, in stage pixels: from the first dark pixel after the
    // yellow picture on the left to the last one before it on the right (the stage's own edges may
    // show the dark panel around it).
    const boxWidth = async () => {
      const stage = await shown(`(() => { const r = document.querySelector('.lq-preview-stage').getBoundingClientRect(); return { x: r.left, y: r.top + r.height / 2, width: r.width }; })()`);
      const shot = await firstPage.client.Page.captureScreenshot({ format: 'png', clip: { x: stage.x, y: stage.y, width: stage.width, height: 1, scale: 1 } });
      const row = readPng(Buffer.from(shot.data, 'base64'));
      const kinds = Array.from({ length: row.width }, (_, i) => {
        const p = row.at((i + 0.5) / row.width, 0);
        return p.r + p.g + p.b < 240 ? 'dark' : p.r > 180 && p.g > 150 && p.b < 110 ? 'yellow' : 'other';
      });
      const left = kinds.findIndex((k, i) => k === 'dark' && kinds.slice(0, i).includes('yellow'));
      const right = kinds.findLastIndex((k, i) => k === 'dark' && kinds.slice(i + 1).includes('yellow'));
      return { width: left >= 0 && right > left ? right - left + 1 : 0, stageWidth: stage.width };
    };
    /** The box once two reads a moment apart agree: the preview has drawn the latest style. */
    const settledBox = (what) => {
      let last = null;
      return waitFor(what, async () => {
        const now = await boxWidth();
        const settled = last !== null && now.width > 0 && now.width === last.width;
        last = now;
        return settled && now;
      }, 20_000, 300);
    };
    const before = await settledBox('the box at the default padding of 40');

    // A drag of the thumb to 60 % of its track and five steps to the right.
    const track = await shown(`document.getElementById('inspector-textBackgroundPaddingX-${title}').getBoundingClientRect().toJSON()`);
    const at = await centreOf(firstPage, thumb);
    await dragAcross(firstPage, at, { x: track.left + track.width * 0.6, y: at.y }, 10);
    await nudge(5);
    const padding = await waitFor('the padding in the project file', () => {
      const value = saved().liftedClips.find((c) => c.id === title).text.backgroundPaddingX;
      return value !== undefined && Math.abs(value - 125) <= 1 && value;
    });
    assert.equal(await paddingShown(), padding);

    // The padding is in pixels of a 1080-line frame on each side of the text.
    const { width, height } = saved().output;
    const after = await settledBox('the wider box');
    const expected = (2 * (padding - 40) * Math.min(width, height)) / 1080 * (before.stageWidth / width);
    assert.ok(Math.abs(after.width - before.width - expected) <= 3, `the box grew ${after.width - before.width} px on the preview, ${expected.toFixed(1)} px expected`);
  } finally {
    await fresh.stop();
  }
});
