// The inspector in the real application: a project with one red clip (made by ffmpeg here) opens
// with the project's details in the inspector; selecting the clip on the timeline shows its tabs.
// Typing a scale of 50 % shrinks the picture on the preview (black around it), a saturation of
// -100 turns it grey, and both land in the project file; Ctrl+Z takes each back in turn. A scrub of
// the Scale label is one undoable step, and a second clip selected beside the first shows the count.
// A speed of 200 % halves a clip on the timeline, and a Zoom In block raised from 120 % to 200 % in
// its automatic length re-times itself to 2.3 s. Change Speed in the Clip menu reveals and focuses the
// selected clip's speed section. The Effects panel adds a Blur that the inspector then shows.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chooseMenuItem, dragAcross, openMenu, press, pressKey, stagePixel as stagePixelOf, startDesktop, uncoveredPoint, waitFor } from './desktop.mjs';

let desktop;
let page;
let projectsDir;

const card = (id) => `.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`;

async function clickCard(id, modifiers = 0) {
  const { x, y } = await uncoveredPoint(page, card(id));
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers });
}

const stagePixel = (fx, fy) => stagePixelOf(page, fx, fy);

const isRed = (p) => p.r > 180 && p.g < 80 && p.b < 80;
const isBlack = (p) => p.r < 30 && p.g < 30 && p.b < 30;
const isGrey = (p) => p.r > 30 && Math.abs(p.r - p.g) < 20 && Math.abs(p.r - p.b) < 20;

const inspector = () =>
  page.evaluate(`(() => {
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
  await page.evaluate(`(() => { const f = document.getElementById(${JSON.stringify(id)}); f.focus(); f.select(); return true; })()`);
  await page.client.Input.insertText({ text });
  await pressKey(page, 'Enter', 'Enter', 13);
}

const undo = () => pressKey(page, 'z', 'KeyZ', 90, 2);

before(async () => {
  desktop = await startDesktop();
  projectsDir = path.join(desktop.appDataDir, 'projects');
  const mediaDir = path.join(desktop.root, 'footage');
  for (const dir of [projectsDir, mediaDir]) mkdirSync(dir, { recursive: true });
  const red = path.join(mediaDir, 'red.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=f=440:d=4', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', red,
  ]);
  const info = { duration: 4, hasAudio: true, hasVideo: true, width: 320, height: 180, frameRate: 30, videoCodec: 'h264', audioCodec: 'aac' };
  const clip = (id, extra = {}) => ({ id, sourceId: 'red', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
  writeFileSync(
    path.join(projectsDir, 'inspect.json'),
    JSON.stringify({
      id: 'inspect',
      name: 'Inspect',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_100_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [{ id: 'red', sourcePath: red, proxyPath: red, info }],
        clips: [clip('c1'), clip('c2', { in: 2, out: 4 })],
        // A Zoom In block over the second clip, in its automatic length (120 %: 1.581 s).
        liftedClips: [{ id: 'z1', sourceId: 'effect', in: 0, out: 1.581, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 2.2, videoTrack: 1, effect: 'zoomIn' }],
        output: { width: 1280, height: 720 },
      },
    }),
  );
  const app = await desktop.launch();
  page = await desktop.connect(app.port);
  await press(page, 'the project card', 'button.lq-project-name', 'Open Inspect');
  await waitFor('the red picture', async () => isRed(await stagePixel(0.5, 0.5)), 30_000);
});

after(async () => {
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
});
