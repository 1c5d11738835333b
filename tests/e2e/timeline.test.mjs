// The timeline in the real application: a project whose storyline holds two clips of a video made
// by ffmpeg opens into the editor; the cards show filmstrip pictures and a painted waveform made by
// the real ffmpeg through the page's media base; a click on the ruler moves the playhead there; a
// rubber band drawn across the lane selects both cards, and Escape during a band gives back the
// selection of the press; the toolbar and Ctrl+wheel zoom in, Shift+wheel pans, and the height
// handle's keys grow the card, shrink it to its least height and give it back to the layout.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeTestVideo, press, projectFolders, startDesktop, waitFor } from './desktop.mjs';

let desktop;
let app;
let page;

const mouse = async (type, x, y, buttons) =>
  page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });

const state = () =>
  page.evaluate(`(() => {
    const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')];
    const painted = (canvas) => {
      if (!canvas || canvas.width < 2) return false;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) return true;
      return false;
    };
    return {
      cards: cards.map((c) => ({
        id: c.dataset.clipId,
        selected: c.getAttribute('aria-pressed') === 'true',
        pictures: [...c.querySelectorAll('img.timelineClipThumb')].filter((img) => img.complete && img.naturalWidth > 0).length,
        wave: painted(c.querySelector('canvas.timelineClipCanvas[data-strip]')),
      })),
      playhead: Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN),
      ruler: (() => {
        const r = document.querySelector('.timelineRuler')?.getBoundingClientRect();
        return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
      })(),
      lane: (() => {
        const r = document.querySelector('.filmstripLane[data-video-track="0"]')?.getBoundingClientRect();
        return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
      })(),
    };
  })()`);

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const videoPath = path.join(mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  writeFileSync(
    path.join(projectsDir, 'walk.json'),
    JSON.stringify({
      id: 'walk',
      name: 'Walk talk',
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_100_000,
      version: 5,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
        clips: [
          { id: 'c1', sourceId: 's1', in: 0, out: 2 },
          { id: 'c2', sourceId: 's1', in: 0, out: 2 },
        ],
        output: {},
      },
    }),
  );
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('the timeline shows filmstrips and waveforms, seeks from the ruler and selects by rubber band', async () => {
  await press(page, 'the project card', 'button.lq-project-name', 'Open Walk talk');
  await waitFor('two video cards', async () => (await state()).cards.length === 2, 30_000);

  await waitFor(
    'filmstrip pictures and a painted waveform on both cards',
    async () => (await state()).cards.every((c) => c.pictures > 0 && c.wave),
    60_000,
  );

  // A click three quarters along the ruler seeks to three quarters of the 4-second timeline.
  const { ruler } = await state();
  const x = ruler.left + ruler.width * 0.75;
  const y = ruler.top + ruler.height / 2;
  await mouse('mouseMoved', x, y, 0);
  await mouse('mousePressed', x, y, 1);
  await mouse('mouseReleased', x, y, 0);
  await waitFor('the playhead at 3 s', async () => Math.abs((await state()).playhead - 3) < 0.05);

  // A band from below the cards' right end across both of them selects the two.
  const { lane } = await state();
  const fromX = lane.left + lane.width - 4;
  const toX = lane.left + 10;
  const rowY = lane.top + lane.height / 2;
  await mouse('mouseMoved', fromX, rowY + lane.height, 0);
  // The press lands below the storyline row, on the lane background.
  const startY = rowY + lane.height / 2 + 2;
  await mouse('mousePressed', fromX, startY, 1);
  await mouse('mouseMoved', (fromX + toX) / 2, rowY, 1);
  await mouse('mouseMoved', toX, rowY, 1);
  await mouse('mouseReleased', toX, rowY, 0);
  await waitFor('both cards selected', async () => (await state()).cards.every((c) => c.selected));

  // Escape during a new band gives back the two selected cards.
  await mouse('mousePressed', fromX, startY, 1);
  await mouse('mouseMoved', fromX - 40, startY + 2, 1);
  for (const type of ['keyDown', 'keyUp']) {
    await page.client.Input.dispatchKeyEvent({ type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  }
  await mouse('mouseReleased', fromX - 40, startY + 2, 0);
  const after = await state();
  assert.deepEqual(after.cards.map((c) => c.selected), [true, true]);

  const scroll = () =>
    page.evaluate(`(() => { const s = document.getElementById('waveform-track'); return { width: s.scrollWidth, view: s.clientWidth, left: s.scrollLeft }; })()`);
  const fitted = await scroll();
  await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
  await waitFor('a zoomed lane wider than the view', async () => (await scroll()).width > fitted.view + 1);
  const stepped = await scroll();
  await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: lane.left + 50, y: rowY, deltaX: 0, deltaY: -400, modifiers: 2 });
  await waitFor('Ctrl+wheel zooming in further', async () => (await scroll()).width > stepped.width * 1.2);
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('the lane scrolled to its start', async () => (await scroll()).left === 0);
  await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: lane.left + 50, y: rowY, deltaX: 0, deltaY: 120, modifiers: 8 });
  await waitFor('Shift+wheel panning right', async () => (await scroll()).left > 0);

  const height = () =>
    page.evaluate(`(() => ({
      card: Math.round(document.querySelector('.lq-editor-timeline').getBoundingClientRect().height),
      stored: JSON.parse(localStorage.getItem('ve_editor_panel_sizes') ?? '{}').timelineHeightPx ?? null,
    }))()`);
  const automatic = await height();
  const key = async (name, code) => {
    await page.evaluate(`document.querySelector('.timelineResizeHandle').focus()`);
    const codes = { End: 35, Home: 36, ArrowUp: 38 };
    for (const type of ['keyDown', 'keyUp']) await page.client.Input.dispatchKeyEvent({ type, key: name, code, windowsVirtualKeyCode: codes[code] });
  };
  await key('ArrowUp', 'ArrowUp');
  await waitFor('the card 24 px taller', async () => {
    const h = await height();
    return h.stored === automatic.card + 24 && h.card === automatic.card + 24;
  });
  await key('End', 'End');
  await waitFor('the card at its least height', async () => {
    const h = await height();
    return h.stored === 220 && h.card === 220;
  });
  await key('Home', 'Home');
  await waitFor('the layout height again', async () => {
    const h = await height();
    return h.stored === null && h.card === automatic.card;
  });
});
