// The timeline in the real application: a project whose storyline holds two clips of a video made
// by ffmpeg opens into the editor; the cards show filmstrip pictures and a painted waveform made by
// the real ffmpeg through the page's media base; a click on the ruler moves the playhead there; a
// rubber band drawn across the lane selects both cards, and Escape during a band gives back the
// selection of the press; the toolbar and Ctrl+wheel zoom in, Shift+wheel pans, and the height
// handle's keys grow the card, shrink it to its least height and give it back to the layout.
// Then the edit by pointer and keys: a clip dragged up onto video track 1 and back down into the
// storyline, a card's end trimmed by its edge, Delete on the selection, and undo and redo by key
// taking back each of those as one step; a middle-button drag panning the zoomed lane; and the
// clip menu deleting a clip and detaching an upper clip's sound onto a clip of its own.
// Then the clipboard, groups and gaps: a clip copied with Ctrl+C and pasted at the end with Ctrl+V,
// one duplicated from its menu, another cut from its menu and pasted at the start; two clips
// grouped from the menu into one slab that a click selects whole, opened by a double-click so that a
// member selects alone, closed by Escape, and ungrouped from the slab's menu; with the magnet off a gap inserted from the menu, widened by
// its handle and closed from its menu, all gaps deleted by the toolbar's Close gaps; each edit one
// step that Ctrl+Z takes back. Last the toolbar's Split and Delete, and Q and W removing the parts
// before and after the playhead, and the Clip menu's Freeze Frame holding the frame under the
// playhead as a selected still between the halves of its clip, and Space playing and pausing. Then a media pool card carried onto the timeline: held over it,
// the lane zooms out and shows the file landing, first after the clips, then between them at the
// first clip's end it snaps to, a guide marking that end; the release inserts it there and keeps
// the zoom; Ctrl+Z takes it back; held above the storyline row it goes onto a new video track 1,
// taken back the same way.
// The cases follow one another in the one project, each starting from the edit the last left.
// Undoable edits announce themselves quietly, so only the copy's notice is read. Presses go to a point
// of their target that no notice covers (see `pointOn`).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { doubleClick, press, startDesktop, waitFor } from './desktop.mjs';
import { readPng } from './pixels.mjs';
import { timelineDriver, writeTimelineProjects } from './timeline_fixtures.mjs';

let desktop;
let app;
let page;
let walkProject;
let mouse, state, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, noticeShown, caret, selectedIds, rightClick, openMenuOf, choose, clickCard;

before(async () => {
  desktop = await startDesktop();
  ({ walkProject } = writeTimelineProjects(desktop));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  ({ mouse, state, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, noticeShown, caret, selectedIds, rightClick, openMenuOf, choose, clickCard } = timelineDriver(page));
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
  // Loaded is not shown: the picture row and the sound strip span the card, the pictures and the
  // waveform have width, the card names its file, and its pixels are the test picture's colours,
  // not the card's grey.
  const boxes = await page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => {
    const width = (selector) => c.querySelector(selector)?.getBoundingClientRect().width ?? 0;
    const r = c.getBoundingClientRect();
    return {
      card: { x: r.x, y: r.y, width: r.width, height: r.height },
      picture: width('.timelineClipPicture'),
      thumb: width('img.timelineClipThumb'),
      strip: width('.timelineClipAudioStrip'),
      wave: width('img.timelineClipWave[data-strip]'),
      name: c.querySelector('.timelineClipFileName')?.textContent ?? null,
    };
  })`);
  for (const box of boxes) {
    assert.ok(box.card.width > 100, `a card ${box.card.width} px wide`);
    for (const part of ['picture', 'strip', 'wave']) assert.ok(box[part] >= box.card.width - 4, `the ${part} ${box[part]} px wide in a card of ${box.card.width} px`);
    assert.ok(box.thumb > 20, `a filmstrip picture ${box.thumb} px wide`);
    assert.equal(box.name, 'walk.mp4');
  }
  const first = boxes[0].card;
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: first.x, y: first.y, width: first.width, height: first.height, scale: 1 } });
  const png = readPng(Buffer.from(shot.data, 'base64'));
  let coloured = 0;
  for (let fy = 0.05; fy < 0.6; fy += 0.05) {
    for (let fx = 0.05; fx < 1; fx += 0.05) {
      const { r, g, b } = png.at(fx, fy);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured += 1;
    }
  }
  assert.ok(coloured > 40, `${coloured} coloured points of 209 in the card's picture row`);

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

test('clips are dragged onto track 1 and back, trimmed and deleted, and every edit is undone by key', async () => {
  await pressFit();
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('both clips on the storyline, fitted', async () => {
    const now = await layout();
    return now.cards.length === 2 && now.cards.every((c) => c.track === 0) && now.cards[1].right - now.cards[0].left > now.rows[0].width * 0.9;
  });

  // Up: the second clip taken above the storyline row lands on a new video track 1, over the first.
  // Selected alone first: the rubber band left both clips selected, and a selection moves together.
  await clickCard('c2');
  await waitFor('the second clip selected alone', async () => (await selectedIds()) === 'c2');
  // The first clip, no longer selected, is painted on its row while a run of scrolls or zoom steps
  // goes on, and is an element again once it rests.
  let now = await waitFor('both clips drawn as cards', async () => {
    const shown = await layout();
    return shown.cards.length === 2 ? shown : null;
  });
  const [first, second] = now.cards;
  const row = now.rows.find((r) => r.track === 0);
  const grab = await pointOn(cardSelector('c2'), 20);
  await dragBy(grab, { x: grab.x + first.left + (first.right - first.left) / 2 - second.left, y: row.top - 12 });
  await waitFor('the second clip on video track 1', async () => (await shape()) === 'c1@0 c2@1');
  now = await layout();
  const lifted = now.cards.find((c) => c.track === 1);
  assert.ok(lifted.left > first.left + 10 && lifted.left < first.right, 'the lifted clip starts over the first clip');

  // Down again: dropped after the first clip it is the storyline's second clip once more.
  const c1 = now.cards.find((c) => c.id === 'c1');
  const target = now.rows.find((r) => r.track === 0);
  const hold = await pointOn(cardSelector('c2'));
  await dragBy(hold, { x: hold.x + c1.right + 2 - lifted.left, y: (target.top + target.bottom) / 2 });
  await waitFor('both clips back on the storyline', async () => (await shape()) === 'c1@0 c2@0');

  // The first card's end handle dragged left a third of its width shortens it; the second follows.
  // The fitted lane rescales after the edit, so the first card's share of the two is compared.
  const share = (cards) => (cards[0].right - cards[0].left) / (cards[1].right - cards[0].left);
  now = await layout();
  const before = now.cards;
  const width = before[0].right - before[0].left;
  const edge = await pointOn(`${cardSelector('c1')} .timelineTrimHandle[data-side="out"]`, 0);
  await dragBy(edge, { x: edge.x - width / 3, y: edge.y });
  await waitFor('the first clip trimmed to about two thirds', async () => {
    const cards = (await layout()).cards;
    return cards.length === 2 && Math.abs(share(cards) - 2 / 5) < 0.03;
  });

  // Delete takes the selected (trimmed) clip away.
  await key('Delete', 'Delete', 46);
  await waitFor('one clip left', async () => (await shape()) === 'c2@0');

  // Each Ctrl+Z takes back one edit: the delete, the trim, the drop and the lift.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the deleted clip back', async () => (await shape()) === 'c1@0 c2@0');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the trim undone', async () => {
    const cards = (await layout()).cards;
    return cards.length === 2 && Math.abs(share(cards) - 1 / 2) < 0.01;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the drop undone', async () => (await shape()) === 'c1@0 c2@1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the lift undone', async () => (await shape()) === 'c1@0 c2@0');
  // Ctrl+Y brings the lift back.
  await key('y', 'KeyY', 89, 2);
  await waitFor('the lift redone', async () => (await shape()) === 'c1@0 c2@1');

  // Held down, the middle button drags the zoomed lane along with the pointer.
  await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
  const lane = () => page.evaluate(`(() => { const s = document.getElementById('waveform-track'); return { left: s.scrollLeft, room: s.scrollWidth - s.clientWidth }; })()`);
  await waitFor('a lane to pan', async () => (await lane()).room > 150);
  // The zoom puts its anchor back once more on the next frame; the lane is set to its start after it.
  await page.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('the lane at its start', async () => (await lane()).left === 0);
  const { x, y } = await pointOn('.filmstripLane[data-video-track="0"]', 400);
  const middle = (type, at, buttons) => page.client.Input.dispatchMouseEvent({ type, x: at, y, button: 'middle', buttons, clickCount: 1 });
  await middle('mouseMoved', x, 0);
  await middle('mousePressed', x, 4);
  for (let i = 1; i <= 5; i += 1) await middle('mouseMoved', x - i * 20, 4);
  await middle('mouseReleased', x - 100, 0);
  let panned;
  await waitFor('the lane panned 100 px', async () => Math.abs((panned = (await lane()).left) - 100) <= 1).catch((error) => {
    throw new Error(`${error.message} (it stands at ${panned} px)`);
  });
  // Panning moves no clip; the cards it painted while it ran are elements again once it rests.
  await waitFor('the clips where they were after the pan', async () => (await shape()) === 'c1@0 c2@1');

  // The lifted clip's menu, opened by a right-click, deletes it; Ctrl+Z brings it back. A scroll
  // closes menus, so the lane's scroll back to its start is awaited before the click.
  await page.evaluate(`new Promise((done) => {
    const lane = document.getElementById('waveform-track');
    lane.addEventListener('scroll', () => done(), { once: true });
    lane.scrollLeft = 0;
  })`);
  const items = await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  assert.deepEqual(items, ['Duplicate clip', 'Copy', 'Cut', 'Insert Gap', 'Open in Inspector', 'Change speed', 'Detach audio', 'Delete clip']);
  await press(page, 'Delete clip', '[role="menu"] [role="menuitem"]', 'Delete clip');
  await waitFor('the lifted clip deleted', async () => (await shape()) === 'c1@0');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the lifted clip back', async () => (await shape()) === 'c1@0 c2@1');

  // Its menu's Detach audio splits it: the picture stays on track 1 without sound, and a clip of its
  // own carries the sound on the first audio track, free there; Ctrl+Z makes it one clip again.
  const upper = () => (JSON.parse(readFileSync(walkProject, 'utf8')).transcript.liftedClips ?? []).map((c) => `${c.id}:${c.videoEnabled === false ? '' : 'v'}${c.audioEnabled === false ? '' : 'a'}${c.linked === false ? '' : 'L'}${c.videoEnabled === false ? `@a${c.audioTrack}` : ''}`).join(' ');
  let seen;
  await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  await choose('Detach audio');
  await waitFor('the project file with the upper clip split into picture and sound', () => (seen = upper()) === 'c2:v c3:a@a0', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
  await waitFor('the picture card still on track 1', async () => (await shape()) === 'c1@0 c2@1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the detach undone in the project file', () => (seen = upper()) === 'c2:vaL', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
});

test('clips are copied, cut and pasted, grouped and ungrouped, and a gap is resized and closed, each by one undoable step', async () => {
  await key('Escape', 'Escape', 27);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('both clips on the storyline', async () => (await shape()) === 'c1@0 c2@0');
  await pressFit();

  // Ctrl+C on the selected first clip, End to the end of the edit, Ctrl+V pastes a third clip there.
  await clickCard('c1');
  await waitFor('the first clip selected', async () => (await selectedIds()) === 'c1');
  await key('c', 'KeyC', 67, 2);
  await noticeShown('Copied clip');
  await key('End', 'End', 35);
  await waitFor('the playhead at the end', async () => Math.abs((await caret()) - 4) < 0.01);
  await key('v', 'KeyV', 86, 2);
  await waitFor('a pasted third clip', async () => (await shape()) === 'c1@0 c2@0 c3@0');
  assert.equal(await selectedIds(), 'c3', 'the pasted clip is selected');
  // The lane rescales to the longer edit: the cards slide to their new places.
  await waitFor('the pasted clip following the second', async () => {
    const cards = (await layout()).cards;
    return cards[2].left >= cards[1].right - 2;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the paste undone', async () => (await shape()) === 'c1@0 c2@0');

  // Duplicate from the first clip's menu puts the copy right after it.
  await openMenuOf('c1');
  await choose('Duplicate clip');
  await waitFor('a duplicate after the first clip', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c3 c2');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the duplicate undone', async () => (await shape()) === 'c1@0 c2@0');

  // Cut from the second clip's menu; Home takes the playhead to the start, where the paste lands.
  const items = await openMenuOf('c2');
  assert.deepEqual(items.slice(0, 4), ['Duplicate clip', 'Copy', 'Cut', 'Paste at playhead']);
  await choose('Cut');
  await waitFor('the second clip cut', async () => (await shape()) === 'c1@0');
  await key('Home', 'Home', 36);
  await waitFor('the playhead at the start', async () => (await caret()) === 0);
  await key('v', 'KeyV', 86, 2);
  await waitFor('the cut clip pasted before the first', async () => {
    const now = (await layout()).cards;
    return now.length === 2 && now[0].id === 'c2' && now[1].id === 'c1';
  });
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('paste and cut undone', async () => {
    const now = (await layout()).cards;
    return now.map((c) => c.id).join(' ') === 'c1 c2' && now.every((c) => c.track === 0);
  });
  // The cut card's dissolve ends although the paste changed the layout while it played.
  await waitFor('no delete ghost left', () => page.evaluate(`document.querySelectorAll('.timelineDeleteGhost').length === 0`), 2_000);

  // Ctrl+A selects both; Group from the menu; the menu then offers Ungroup, which parts them again.
  await key('a', 'KeyA', 65, 2);
  await waitFor('both clips selected', async () => (await selectedIds()) === 'c1 c2');
  const groupItems = await openMenuOf('c1');
  assert.ok(groupItems.includes('Group'), 'Group is offered for two selected clips');
  await choose('Group');
  await key('Escape', 'Escape', 27);
  // The group is one slab over both cards, named for its two clips; a click on it takes both.
  const slabSelector = 'button.timelineGroupSlab';
  const slab = () =>
    page.evaluate(`(() => {
      const s = document.querySelector('${slabSelector}');
      const frame = document.querySelector('.timelineGroupFrame');
      const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"]')].map((c) => c.getBoundingClientRect());
      const r = s?.getBoundingClientRect();
      return {
        slab: s ? { name: s.getAttribute('aria-label'), text: s.textContent, edge: s.dataset.groupEdge, covers: cards.every((c) => c.left >= r.left - 1 && c.right <= r.right + 1) } : null,
        frame: frame ? frame.dataset.groupEdge : null,
        closed: document.querySelectorAll('.timelineClipCard[data-group-closed]').length,
      };
    })()`);
  assert.deepEqual(await waitFor('the group slab', async () => ((await slab()).slab ? slab() : null)), {
    slab: { name: 'Select Group of 2 clips', text: 'Group · 2', edge: 'single', covers: true },
    frame: null,
    closed: 2,
  });
  const onSlab = await pointOn(slabSelector);
  await mouse('mouseMoved', onSlab.x, onSlab.y, 0);
  await mouse('mousePressed', onSlab.x, onSlab.y, 1);
  await mouse('mouseReleased', onSlab.x, onSlab.y, 0);
  await waitFor('a click on the slab selects the whole group', async () => (await selectedIds()) === 'c1 c2');
  // A double-click opens the group: a thin frame stays and each member is selected on its own.
  await doubleClick(page, onSlab);
  await waitFor('the group open, drawn as a frame', async () => {
    const now = await slab();
    return now.slab === null && now.frame === 'single' && now.closed === 0;
  });
  await clickCard('c2');
  await waitFor('a member of the open group selects alone', async () => (await selectedIds()) === 'c2');
  assert.ok((await openMenuOf('c2')).includes('Close group'));
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', () => page.evaluate(`document.querySelector('[role="menu"]') === null`));
  // Escape away from any field closes the group: the slab is back over both cards.
  await key('Escape', 'Escape', 27);
  await waitFor('the group closed again', async () => {
    const now = await slab();
    return now.slab !== null && now.frame === null && now.closed === 2;
  });
  await rightClick(await pointOn(slabSelector));
  const slabMenu = await waitFor('the menu of the group', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"]'); return m && [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent); })()`),
  );
  assert.ok(slabMenu.includes('Edit clips in group') && slabMenu.includes('Ungroup'), `the group's menu offers its view and Ungroup (${slabMenu})`);
  await choose('Ungroup');
  await waitFor('no slab once ungrouped', async () => (await slab()).slab === null);
  await clickCard('c2');
  await waitFor('a click selects one clip again', async () => (await selectedIds()) === 'c2');
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);

  // With the magnet off, a 1 s gap inserted at the playhead between the clips; its end handle drags it
  // wider; its menu closes it.
  const magnet = await page.evaluate(`document.querySelector('.timelineToolbar button[aria-pressed]').getAttribute('aria-pressed')`);
  if (magnet === 'true') await press(page, 'Magnetic timeline', '.timelineToolbar button', 'Magnetic timeline');
  await waitFor('the magnet off', async () => (await page.evaluate(`document.querySelector('.timelineToolbar button[aria-pressed]').getAttribute('aria-pressed')`)) === 'false');
  // Home, then Down to the next clip edge: the cut between the clips.
  await key('Home', 'Home', 36);
  await key('ArrowDown', 'ArrowDown', 40);
  await waitFor('the playhead at the cut', async () => Math.abs((await caret()) - 2) < 1e-6);
  await openMenuOf('c1');
  await choose('Insert Gap');
  await waitFor('a gap region', () => page.evaluate(`document.querySelectorAll('.timelineGapRegion').length === 1`));
  const region = () =>
    page.evaluate(`(() => { const r = document.querySelector('.timelineGapRegion').getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; })()`);
  const before = await region();
  const grip = await pointOn('.timelineGapResizeHandle[data-edge="end"]');
  await dragBy(grip, { x: grip.x + (before.right - before.left), y: grip.y });
  const widened = await waitFor('the gap twice as wide', async () => {
    const r = await region();
    // The fitted lane shrinks a little as the edit grows from 5 s to 6 s.
    const ratio = (r.right - r.left) / (before.right - before.left);
    return ratio > 1.5 && ratio < 1.8 && r;
  });
  assert.ok(widened);
  await rightClick(await pointOn('.timelineGapRegion'));
  await waitFor('the timeline menu', () => page.evaluate(`document.querySelector('[role="menu"][aria-label="Timeline"]') !== null`));
  await choose('Close gap');
  await waitFor('no gap left', () => page.evaluate(`document.querySelectorAll('.timelineGapRegion').length === 0`));
  // Ctrl+Z gives back the 2 s gap.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the widened gap back', async () => {
    const r = await region().catch(() => null);
    return r !== null && r.right - r.left > (before.right - before.left) * 1.5;
  });
  // The toolbar's Close gaps deletes every gap at once; Ctrl+Z gives the gap back.
  await press(page, 'the Close gaps button', '.timelineToolbar button', 'Close gaps');
  await waitFor('the gaps closed', async () => {
    const [a, b] = (await layout()).cards;
    return (await page.evaluate(`document.querySelectorAll('.timelineGapRegion').length`)) === 0 && Math.abs(b.left - a.right) < 2;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the gap back once more', async () => (await region().catch(() => null)) !== null);

  // The toolbar: Split cuts the first clip where a ruler click put the playhead, Delete takes the
  // selected half away.
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const rulerY = (await state()).ruler.top + 10;
  const splitX = (first.left + first.right) / 2;
  await mouse('mouseMoved', splitX, rulerY, 0);
  await mouse('mousePressed', splitX, rulerY, 1);
  await mouse('mouseReleased', splitX, rulerY, 0);
  await waitFor('the playhead inside the first clip', async () => Math.abs((await caret()) - 1) < 0.2);
  await press(page, 'the Split button', '.timelineToolbar button', 'Split clip at playhead');
  await waitFor('the first clip split in two', async () => (await layout()).cards.length === 3);
  await clickCard('c1');
  await press(page, 'the Delete button', '.timelineToolbar button', 'Delete');
  await waitFor('the first half deleted', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c3 c2');
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('split and delete undone', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c2');

  // Q removes the first clip's part before the playhead and takes the playhead to the clip's start;
  // W removes the part after it and leaves the playhead. The fitted lane rescales, so the first
  // card's width is read against the second's.
  const at = await caret();
  const ratio = async () => {
    const [a, b] = (await layout()).cards;
    return (a.right - a.left) / (b.right - b.left);
  };
  await key('q', 'KeyQ', 81);
  await waitFor('the first clip without its head', async () => Math.abs((await ratio()) - (2 - at) / 2) < 0.03);
  // The player answers the seek with the time of the frame it shows, a hair past 0.
  await waitFor('the playhead at the kept clip start', async () => Math.abs(await caret()) < 0.01);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the head back', async () => Math.abs((await ratio()) - 1) < 0.01);
  await mouse('mouseMoved', splitX, rulerY, 0);
  await mouse('mousePressed', splitX, rulerY, 1);
  await mouse('mouseReleased', splitX, rulerY, 0);
  await waitFor('the playhead back inside the first clip', async () => Math.abs((await caret()) - at) < 0.05);
  await key('w', 'KeyW', 87);
  await waitFor('the first clip without its tail', async () => Math.abs((await ratio()) - at / 2) < 0.03);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the tail back', async () => Math.abs((await ratio()) - 1) < 0.01);
});

test('the Clip menu freezes the frame under the playhead into a selected 2 s still, Ctrl+Z takes it back, and Space plays and pauses', async () => {
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const x = (first.left + first.right) / 2;
  const rulerY = (await state()).ruler.top + 10;
  await mouse('mouseMoved', x, rulerY, 0);
  await mouse('mousePressed', x, rulerY, 1);
  await mouse('mouseReleased', x, rulerY, 0);
  await waitFor('the playhead inside the first clip', async () => Math.abs((await caret()) - 1) < 0.2);
  await press(page, 'the Clip menu', '.lq-menubar-trigger', 'Clip');
  await choose('Freeze Frame…');
  // The first clip splits around the still, which stands selected between its halves.
  await waitFor('the still between the halves of the first clip', async () => {
    const ids = (await layout()).cards.map((c) => c.id);
    return ids.length === 4 && ids[0] === 'c1' && ids[3] === 'c2' && (await selectedIds()) === ids[1];
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the freeze frame undone', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c2');
  // Space plays and pauses wherever no control holds the focus. The menu gave the focus back to
  // its title-bar trigger, whose own Space opens the menu, so the focus leaves it first.
  await page.evaluate(`document.activeElement?.blur()`);
  const playLabel = () => page.evaluate(`document.querySelector('.lq-transport-play').textContent`);
  await key(' ', 'Space', 32);
  await waitFor('playback started by Space', async () => (await playLabel()) === 'Pause');
  await key(' ', 'Space', 32);
  await waitFor('playback paused by Space', async () => (await playLabel()) === 'Play');
});

test('a pool card dragged onto the storyline lands between the clips, the lane keeps the zoom of the drop, and Ctrl+Z takes it back', async () => {
  const poolCard = '.lq-media-card[data-pool-id="s1"]';
  if (!(await page.evaluate(`document.querySelector('${poolCard}') !== null`))) await press(page, 'the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  await pressFit();
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  // The cards may still slide from the last case's undo, or with the panels as the Media view
  // opens: the fitted layout is read once nothing animates and two reads agree.
  let settling = null;
  const fitted = await waitFor('both clips on the storyline, fitted and settled', async () => {
    const now = await layout();
    const still = await page.evaluate(`document.getAnimations().every((a) => a.effect?.getComputedTiming().endTime === Infinity) && document.querySelector('[data-panel-animating]') === null`);
    const same = settling !== null && JSON.stringify(settling) === JSON.stringify(now);
    settling = now;
    const placed = (await shape()) === 'c1@0 c2@0' && now.cards[1].right - now.cards[0].left > now.rows[0].width * 0.75;
    return still && same && placed ? now : null;
  });
  const row = fitted.rows.find((r) => r.track === 0);
  const firstWidth = (cards) => cards[0].right - cards[0].left;
  // A height of the storyline row where the timeline itself is under the point (no notice over it).
  const onRow = (x) =>
    waitFor(`the storyline row reachable at x ${Math.round(x)}`, () =>
      page.evaluate(`(() => {
        const timeline = document.querySelector('.timeline');
        const row = document.querySelector('.filmstripLane[data-video-track="0"]').getBoundingClientRect();
        const y = [0.5, 0.25, 0.75].map((f) => row.top + row.height * f).find((y) => timeline.contains(document.elementFromPoint(${x}, y)));
        return y === undefined ? null : { x: ${x}, y };
      })()`),
    );
  const walk = async (from, to, steps = 10) => {
    for (let i = 1; i <= steps; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const grab = await pointOn(poolCard);
  await mouse('mouseMoved', grab.x, grab.y, 0);
  await mouse('mousePressed', grab.x, grab.y, 1);
  // Held over the far part of the lane, the file would land after the last clip; the lane zooms out
  // so the clips and the 2 s file fit three quarters of it.
  const far = await onRow(row.left + row.width * 0.85);
  await walk(grab, far);
  let seenLast = null;
  await waitFor('the file held after the clips, the lane zoomed out', async () => {
    const cards = (seenLast = await layout()).cards;
    return cards.length === 3 && cards[2].id !== 'c2' && firstWidth(cards) < firstWidth(fitted.cards) * 0.8;
  }).catch(async (error) => {
    // What the page showed, and whether it still draws frames: held pointer moves are delivered with them.
    const seen = await page.evaluate(`new Promise((done) => {
      const ghost = document.querySelector('.poolDragGhost');
      const hit = document.elementFromPoint(${far.x}, ${far.y});
      const facts = { ghost: ghost && { over: ghost.dataset.over, placed: ghost.dataset.placed }, hit: hit && hit.className, dragover: document.querySelector('.timeline').hasAttribute('data-dragover'), visibility: document.visibilityState, animations: document.getAnimations().length };
      const late = setTimeout(() => done({ ...facts, frame: false }), 2000);
      requestAnimationFrame(() => { clearTimeout(late); done({ ...facts, frame: true }); });
    })`);
    await mouse('mouseReleased', far.x, far.y, 0);
    throw new Error(`${error.message}: ${JSON.stringify({ seen, grab, far, fitted, seenLast, layout: await layout() })}`);
  });
  assert.equal(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`), true);
  // Brought back to just after the first clip's end, it snaps there: between the two clips.
  const c1 = (await layout()).cards.find((c) => c.id === 'c1');
  const junction = await onRow(c1.right + 3);
  await walk(far, junction);
  await waitFor('the file held between the clips', async () => (await layout()).cards.map((c) => c.id).join(' ').match(/^c1 c\d+ c2$/) !== null);
  await waitFor('a snap guide at the first clip\'s end', () => page.evaluate(`document.querySelectorAll('.timelineSnapGuide').length > 0`));
  const held = firstWidth((await layout()).cards);
  await mouse('mouseReleased', junction.x, junction.y, 0);
  let ids;
  await waitFor('the dropped clip between the two', async () => {
    ids = (await layout()).cards.map((c) => `${c.id}@${c.track}`);
    return ids.length === 3 && ids[0] === 'c1@0' && ids[2] === 'c2@0' && ids[1] !== 'c1@0' && ids[1].endsWith('@0');
  });
  assert.equal(await page.evaluate(`document.querySelector('.poolDragGhost')`), null, 'the ghost is gone');
  assert.equal(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`), false);
  // The drop's zoom stays: the first clip keeps the width it had while the file was held.
  await page.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
  const after = firstWidth((await layout()).cards);
  assert.ok(Math.abs(after - held) < 1, `the first clip ${after} px wide after the drop, ${held} px while held`);

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the drop undone', async () => (await shape()) === 'c1@0 c2@0');

  // Held above the storyline row, over the first clip, the file goes onto a new video track 1.
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const above = await waitFor('a reachable point above the storyline row', () =>
    page.evaluate(`(() => {
      const timeline = document.querySelector('.timeline');
      const x = ${(first.left + first.right) / 2};
      const y = [12, 8, 16].map((d) => ${first.top} - d).find((y) => timeline.contains(document.elementFromPoint(x, y)));
      return y === undefined ? null : { x, y };
    })()`),
  );
  const again = await pointOn(poolCard);
  await mouse('mouseMoved', again.x, again.y, 0);
  await mouse('mousePressed', again.x, again.y, 1);
  await walk(again, above);
  await waitFor('the file held on track 1', async () => /^c1@0 c2@0 c\d+@1$/.test(await shape()));
  await mouse('mouseReleased', above.x, above.y, 0);
  await waitFor('the file dropped on track 1', async () => /^c1@0 c2@0 c\d+@1$/.test(await shape()) && !(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`)));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the track drop undone', async () => (await shape()) === 'c1@0 c2@0');
});
