// The timeline lane's own nodes and motion. A clip held mid-drag floats at the pointer over the
// dashed ghost of where it lands, a line at the ghost's start and the magnet over the stretch it
// pulls the clip back; a row for a new track stands ready without height and opens when the clip is
// taken above the storyline; let go on the storyline, the clip lands at the ghost while the magnet
// collapses over the closed stretch.
// Alt with an arrow moves the selected clip a place earlier or later in the project file, undone and
// redone by key, and two selected clips are refused with the notice why; a press on a card dropped by
// Escape before it became a drag moves nothing however far the pointer then walks.
// Then a muted sound's badge, a gap titled with its length, trim handles titled for their side, the
// track bar of rows that overflow a short timeline, the threat shown on the selected card while
// Delete is pointed at, the same from a card menu's deletes (closing the gap also washing the part of
// an upper clip it would cut), and the toolbar's Text adding a text at the playhead.
// Then empty timeline: the hatch over a stretch where nothing plays closing it on every track, and the
// button of a row that holds nothing closing the row, each taken back by Ctrl+Z; cut words that
// still play marked on their clip's card, and a text's entrance and mirrored exit drawn as strips named by
// their animations: a click on the entrance opens it in the text's Animation tab, and each strip's menu
// removes its animation (the exit's ending the mirror, the entrance's taking the mirrored exit along),
// each taken back by Ctrl+Z.
// Then a word cut from the middle of a clip in the transcript: the cut stretch dissolves as a ghost
// inside the card while the tail and the playhead slide left, the tail deleted lets the used space
// glide in after its ghost, and undone twice the clip is laid back together. Last a far-out zoom
// paints the narrow cards on their row, and a press there selects the card under the pointer.
// Undoable edits announce themselves quietly. Presses go to a point of their target that no notice
// covers (see `pointOn`).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { dragAcross, press, showTranscriptView, startDesktop, transcriptWordBox, waitFor } from './desktop.mjs';
import { timelineDriver, writeTimelineProjects } from './timeline_fixtures.mjs';

let desktop;
let app;
let page;
let trioProject;
let spaceProject;
let cutWordsProject;
let cutMotionProject;
let mouse, state, key, layout, pressFit, pointOn, cardSelector, shape, snackbars, noticeShown, caret, selectedIds, rightClick, openMenuOf, choose, clickCard, openProject, setMagnet, openWithMagnetOff;

before(async () => {
  desktop = await startDesktop();
  ({ trioProject, spaceProject, cutWordsProject, cutMotionProject } = writeTimelineProjects(desktop));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  ({ mouse, state, key, layout, pressFit, pointOn, cardSelector, shape, snackbars, noticeShown, caret, selectedIds, rightClick, openMenuOf, choose, clickCard, openProject, setMagnet, openWithMagnetOff } = timelineDriver(page));
});

after(async () => {
  await desktop?.stop();
});

test('a clip held mid-drag floats over a dashed ghost of where it lands, the magnet over the stretch it pulls shut, a new track row opening above; let go it lands there', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  await clickCard('c1');
  await waitFor('the first clip selected alone', async () => (await selectedIds()) === 'c1');
  const { cards, rows } = await layout();
  const pxPerSec = (cards[0].right - cards[0].left) / 2;
  const story = rows.find((r) => r.track === 0);
  const marks = () =>
    page.evaluate(`(() => {
      const box = (e) => { if (!e) return null; const b = e.getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom }; };
      const card = document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="c1"]');
      const ghost = document.querySelector('.timelineDropGhost');
      const pull = document.querySelector('.timelineMagnetPull');
      return {
        clipDrag: document.querySelector('.timelineInner').hasAttribute('data-clip-drag'),
        card: {
          ...box(card),
          dragging: card.hasAttribute('data-dragging'),
          track: card.dataset.trackDragging ?? null,
          row: card.closest('[data-video-track]').dataset.videoTrack,
          // The row the card shows on: where its middle stands.
          shownOn: [...document.querySelectorAll('.filmstripLane[data-video-track]')].find((r) => { const b = r.getBoundingClientRect(), c = card.getBoundingClientRect(); return b.height > 0 && (c.top + c.bottom) / 2 >= b.top && (c.top + c.bottom) / 2 < b.bottom; })?.dataset.videoTrack ?? null,
        },
        ghost: ghost && { ...box(ghost), row: ghost.closest('[data-video-track]').dataset.videoTrack },
        line: box(ghost?.querySelector('.timelineDropLine')),
        pull: pull && { ...box(pull), row: pull.closest('[data-video-track]').dataset.videoTrack, motion: pull.dataset.motion ?? null },
        pulling: document.querySelector('.timelineToolbar button[aria-label="Magnetic timeline"]').hasAttribute('data-pulling'),
        sliding: ['c2', 'c3'].filter((id) => document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="' + id + '"]')?.getAnimations().length > 0),
        slots: [...document.querySelectorAll('.filmstripLane[data-video-track-slot]')].map((r) => r.dataset.videoTrack + (r.hasAttribute('data-open') ? ' open ' : ' shut ') + Math.round(r.getBoundingClientRect().height)),
      };
    })()`);
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 3, `${what}: ${a} against ${b}`);

  // Held from 2.5 s on, the first clip would land between the other two at 2 s: it floats half a
  // second right of its ghost, and the magnet marks the half second it pulls the clip back.
  const grab = await pointOn(cardSelector('c1'));
  const held = { x: grab.x + 2.5 * pxPerSec, y: grab.y };
  await mouse('mouseMoved', grab.x, grab.y, 0);
  await mouse('mousePressed', grab.x, grab.y, 1);
  for (let i = 1; i <= 12; i += 1) {
    await mouse('mouseMoved', grab.x + ((held.x - grab.x) * i) / 12, grab.y, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  let seen;
  const holding = (what, ok) =>
    waitFor(what, async () => ok((seen = await marks()))).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
  await holding('the ghost of the landing place', (m) => m.ghost && m.pull && m.card.dragging && Math.abs(m.ghost.left - (story.left + 2 * pxPerSec)) <= 3);
  assert.equal(seen.clipDrag, true, 'the timeline marks the running clip drag');
  assert.equal(seen.ghost.row, '0');
  near(seen.ghost.right - seen.ghost.left, 2 * pxPerSec, 'the ghost is as long as the clip');
  near(seen.line.left + 1, seen.ghost.left, 'the line stands at the ghost\'s start');
  near(seen.card.left, seen.ghost.left + 0.5 * pxPerSec, 'the clip floats where it is held');
  assert.equal(seen.pull.row, '0');
  near(seen.pull.left, seen.ghost.left, 'the pull starts where the clip lands');
  near(seen.pull.right, seen.card.left, 'the pull ends where the clip is held');
  assert.equal(seen.pulling, true, 'the magnet button shows the pull');
  assert.deepEqual(seen.slots, ['1 shut 0'], 'a row for a new track stands ready, without height');

  // Taken above the storyline the clip goes onto the row of a new track 1, which opens; with the
  // magnet on, the clips after it hold and then glide into its place under the magnet's pull.
  const reducedMotion = await page.evaluate(`matchMedia('(prefers-reduced-motion: reduce)').matches`);
  await mouse('mouseMoved', held.x, story.top - 12, 1);
  await holding('the new track row open', (m) => m.slots.some((r) => r.startsWith('1 open')) && (reducedMotion || (m.pull?.motion === 'settle' && m.sliding.length === 2)));
  assert.equal(seen.card.row, '0', 'the card stays in its own row');
  assert.equal(seen.card.shownOn, '1', 'the card floats onto the row it would land on');
  assert.equal(seen.card.track, 'video', 'the card is marked as carried to another track');
  assert.equal(seen.ghost, null, 'a lift has no landing ghost');
  if (!reducedMotion) {
    assert.equal(seen.pull.row, '0', 'the pull stands on the storyline');
    near(seen.pull.left, story.left, 'the pull starts where the lifted clip stood');
  }

  // Back on the storyline and let go: it lands at the ghost, and the marks go.
  for (let i = 1; i <= 4; i += 1) {
    await mouse('mouseMoved', held.x, story.top - 12 + ((held.y - story.top + 12) * i) / 4, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await holding('the ghost back on the storyline', (m) => m.ghost && m.ghost.row === '0' && m.slots.every((r) => r.includes('shut')));
  // The lift's pull has gone before the drop's own settling pull is looked for.
  await holding('the pull of the lift gone', (m) => m.pull?.motion !== 'settle');
  // The settling pull lives about a second: an observer notes it as it comes.
  await page.evaluate(`(() => {
    window.__settlingPull = false;
    const seen = new MutationObserver(() => {
      if (!document.querySelector('.timelineMagnetPull[data-motion="settle"]')) return;
      window.__settlingPull = true;
      seen.disconnect();
    });
    seen.observe(document.querySelector('.timelineInner'), { subtree: true, childList: true, attributes: true });
  })()`);
  await mouse('mouseReleased', held.x, held.y, 0);
  await waitFor('the clip between the other two', async () => (await shape()) === 'c2@0 c1@0 c3@0');
  const reduced = await page.evaluate(`matchMedia('(prefers-reduced-motion: reduce)').matches`);
  const after = await marks();
  assert.equal(after.clipDrag, false);
  assert.equal(after.ghost, null);
  assert.equal(after.card.dragging, false);
  assert.deepEqual(after.slots, []);
  if (!reduced) {
    await waitFor('the magnet over the closed stretch while the clip settles', () => page.evaluate('window.__settlingPull'));
    await waitFor('the settled pull gone', async () => (await marks()).pull === null);
  }
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the move undone', async () => (await shape()) === 'c1@0 c2@0 c3@0');
});

test('Alt and an arrow move the selected clip a place earlier or later, each undone by Ctrl+Z, two selected clips are refused, and a press dropped by Escape drags nothing', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await pressFit();
  const order = () => JSON.parse(readFileSync(trioProject, 'utf8')).transcript.clips.map((c) => c.id).join(' ');
  let seen;
  const expectOrder = (what, want) =>
    waitFor(what, () => (seen = order()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  await key('Escape', 'Escape', 27);
  // The case before moved these clips and took the move back just before the project closed; the
  // file can still hold the moved order for a moment after the project opens again.
  await expectOrder('the project file in its first order', 'c1 c2 c3');

  // Two clips selected: the keys say why they do nothing.
  await clickCard('c1');
  await clickCard('c3', 2);
  await waitFor('two clips selected', async () => (await selectedIds()) === 'c1 c3');
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await noticeShown('Select one clip to move it with the keyboard.');
  assert.equal(order(), 'c1 c2 c3', 'nothing moved');

  await clickCard('c2');
  await waitFor('the middle clip selected', async () => (await selectedIds()) === 'c2');
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await expectOrder('the project file with the middle clip moved last', 'c1 c3 c2');
  assert.equal(await selectedIds(), 'c2', 'the moved clip stays selected');
  await key('ArrowLeft', 'ArrowLeft', 37, 1);
  await key('ArrowLeft', 'ArrowLeft', 37, 1);
  await expectOrder('the project file with the clip moved two places back to the front', 'c2 c1 c3');
  await key('z', 'KeyZ', 90, 2);
  await expectOrder('one place taken back', 'c1 c2 c3');
  await key('z', 'KeyZ', 90, 2);
  await expectOrder('the other taken back', 'c1 c3 c2');
  await key('y', 'KeyY', 89, 2);
  await key('y', 'KeyY', 89, 2);
  await expectOrder('both redone', 'c2 c1 c3');


  // A press on the first card, Escape before it became a drag, then the pointer walked two clips to
  // the right and let go: the press is gone, so the walk moves nothing, and the clip stays selected.
  await key('Escape', 'Escape', 27);
  await clickCard('c2');
  await waitFor('the first clip alone selected', async () => (await selectedIds()) === 'c2');
  const { cards } = await layout();
  const width = cards[0].right - cards[0].left;
  const from = await pointOn(cardSelector('c2'));
  await mouse('mouseMoved', from.x, from.y, 0);
  await mouse('mousePressed', from.x, from.y, 1);
  await mouse('mouseMoved', from.x + 3, from.y, 1);
  await key('Escape', 'Escape', 27);
  for (let i = 1; i <= 12; i += 1) {
    await mouse('mouseMoved', from.x + (2.6 * width * i) / 12, from.y, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.equal(await shape(), 'c2@0 c1@0 c3@0', 'no drag preview after the Escape');
  await mouse('mouseReleased', from.x + 2.6 * width, from.y, 0);
  assert.equal(await selectedIds(), 'c2', 'the Escape was the press\'s: the selection stays');
  // A move by key right after shows the file held no drag: the clip moves from the front.
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await expectOrder('the project file with only the key move', 'c1 c2 c3');
  // The refusal's notice would stand over the project cards the next case clicks.
  await waitFor('the notices gone', async () => (await snackbars()).length === 0, 15_000);
});

test('a muted sound shows its badge, a gap tells its length, trim handles tell their side, the track bar scrolls overflowing rows, Delete shows its threat, and Text adds a text', async () => {
  await openWithMagnetOff('View talk');
  let opened;
  await waitFor('the storyline and the two upper clips', async () => (opened = await shape()) === 'c1@0 c2@0 u1@1 u3@1 u2@2', 30_000).catch((error) => {
    throw new Error(`${error.message} (it showed ${opened})`);
  });
  await pressFit();
  const nodes = () =>
    page.evaluate(`(() => {
      const card = (id) => document.querySelector('${cardSelector('ID')}'.replace('ID', id));
      const handles = [...card('c2').querySelectorAll('.timelineTrimHandle')];
      return {
        muted: ['c1', 'c2'].map((id) => card(id)?.querySelector('.timelineClipAudioStrip [data-sound-muted]') !== null),
        gap: document.querySelector('.timelineGapRegion')?.title ?? null,
        handles: handles.map((h) => [h.dataset.side, h.title, getComputedStyle(h).display !== 'none']),
      };
    })()`);
  // The toolbar keeps within its card, and only a card 820 px wide shows words beside the icons.
  const bar = await page.evaluate(`(() => {
    const card = document.querySelector('.timelineCard').getBoundingClientRect();
    const buttons = [...document.querySelectorAll('.timelineToolbar button')].map((b) => b.getBoundingClientRect());
    const words = [...document.querySelectorAll('.timelineToolLabel')].map((l) => [l.textContent, getComputedStyle(l).display !== 'none']);
    return { width: card.width, inside: buttons.every((b) => b.left >= card.left - 0.5 && b.right <= card.right + 0.5), words };
  })()`);
  assert.ok(bar.inside, `every toolbar button inside the ${bar.width} px card`);
  assert.deepEqual(bar.words, ['Split', 'Delete', 'Voiceover', 'Text'].map((word) => [word, bar.width >= 820]));
  const shown = await nodes();
  assert.deepEqual(shown.muted, [true, false], 'the badge on the muted clip only');
  assert.equal(shown.gap, 'Gap · 1.0s of black/silence — right-click to close');
  assert.deepEqual(shown.handles, [
    ['in', 'Drag to trim or restore the start', true],
    ['out', 'Drag to trim or restore the end', true],
  ]);

  // At its least height the timeline cannot show all four rows, so the track bar stands beside them.
  const handleKey = async (name, code) => {
    await page.evaluate(`document.querySelector('.timelineResizeHandle').focus()`);
    const codes = { End: 35, Home: 36 };
    for (const type of ['keyDown', 'keyUp']) await page.client.Input.dispatchKeyEvent({ type, key: name, code, windowsVirtualKeyCode: codes[code] });
  };
  const tracks = () =>
    page.evaluate(`(() => {
      const s = document.querySelector('.timelineScroll');
      const thumb = document.querySelector('.timelineVLaneThumb');
      return { bar: thumb !== null, top: s.scrollTop, max: s.scrollHeight - s.clientHeight, marked: s.hasAttribute('data-v-scroll'), now: Number(thumb?.getAttribute('aria-valuenow') ?? NaN), focused: document.activeElement?.className ?? null };
    })()`);
  await handleKey('End', 'End');
  await waitFor('the track bar beside overflowing rows', async () => {
    const t = await tracks();
    return t.bar && t.marked && t.max > 1;
  });
  await page.evaluate(`document.querySelector('.timelineVLaneThumb').focus()`);
  await key('End', 'End', 35);
  let scrolled;
  await waitFor('the rows scrolled to their end by the thumb', async () => {
    scrolled = await tracks();
    return scrolled.top === scrolled.max && scrolled.now === 100;
  }).catch((error) => {
    throw new Error(`${error.message} (they stood at ${JSON.stringify(scrolled)})`);
  });
  await key('Home', 'Home', 36);
  await waitFor('the rows back at their top', async () => (await tracks()).top === 0);
  // Back at its own height, the bar stands there only if the rows still overflow.
  await handleKey('Home', 'Home');
  await waitFor('the track bar standing exactly while the rows overflow', async () => {
    const t = await tracks();
    return t.bar === (t.max > 1) && t.marked === t.bar;
  });

  // Pointing at Delete marks the selected card, and only it, as the one a delete would take.
  // The top row is in view with the rows scrolled to their top.
  await clickCard('u2');
  await waitFor('the clip on video track 2 selected', async () => (await selectedIds()) === 'u2');
  const threatened = () => page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-threatened]')].map((c) => c.dataset.clipId + ':' + c.dataset.lane).sort().join(' ')`);
  const del = await pointOn('.timelineToolbar button[aria-label="Delete"]');
  await mouse('mouseMoved', del.x, del.y, 0);
  await waitFor('that clip threatened by Delete', async () => (await threatened()) === 'u2:video');
  await mouse('mouseMoved', del.x, del.y - 120, 0);
  await waitFor('no threat once the pointer leaves Delete', async () => (await threatened()) === '');

  // In a card's menu the deletes show what they would take, by the keyboard's focus or the pointer:
  // closing the gap also takes the upper clips over it, and washes the part of the one reaching in.
  const threat = () =>
    page.evaluate(`(() => {
      const card = document.querySelector('${cardSelector('u3')}').getBoundingClientRect();
      const washes = [...document.querySelectorAll('[data-threat-wash]')].map((w) => {
        const r = w.getBoundingClientRect();
        return w.closest('.timelineClipCard').dataset.clipId + ' ' + ((r.left - card.left) / card.width).toFixed(1) + '+' + (r.width / card.width).toFixed(1);
      });
      return [...document.querySelectorAll('.timelineClipCard[data-threatened][data-lane="video"]')].map((c) => c.dataset.clipId).sort().concat(washes).join(' ');
    })()`);
  const menuItem = (label) =>
    page.evaluate(`(() => {
      const item = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === ${JSON.stringify(label)});
      const r = item.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
  const threatIs = async (what, expected) => {
    let seen;
    await waitFor(what, async () => (seen = await threat()) === expected).catch((error) => {
      throw new Error(`${error.message} (it showed "${seen}")`);
    });
  };
  // The storyline row is at the rows' end; a scroll closes menus, so it is awaited first.
  await page.evaluate(`new Promise((done) => {
    const rows = document.querySelector('.timelineScroll');
    if (rows.scrollTop >= rows.scrollHeight - rows.clientHeight - 1) return done();
    rows.addEventListener('scroll', () => done(), { once: true });
    rows.scrollTop = rows.scrollHeight;
  })`);
  const c2Items = await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  assert.deepEqual(c2Items.slice(-2), ['Delete clip', 'Delete clip and close gap']);
  await key('ArrowUp', 'ArrowUp', 38);
  await threatIs('the focused Delete clip and close gap threatening the clip and cutting the upper one', 'c2 u3 0.3+0.7');
  await key('ArrowUp', 'ArrowUp', 38);
  await threatIs('the focused Delete clip threatening only the clip', 'c2');
  await key('Escape', 'Escape', 27);
  await threatIs('no threat once the menu closes', '');
  await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  const closing = await menuItem('Delete clip and close gap');
  await mouse('mouseMoved', closing.x, closing.y, 0);
  await threatIs('the pointed Delete clip and close gap threatening the clip and cutting the upper one', 'c2 u3 0.3+0.7');
  await mouse('mouseMoved', closing.x, closing.y - 400, 0);
  await threatIs('no threat once the pointer leaves the entry', '');
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', async () => page.evaluate(`document.querySelector('[role="menu"]') === null`));

  // Texts (like effects) show a name in place of pictures.
  const texts = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id] .timelineClipName').length`);
  const before = await texts();
  await press(page, 'the Text button', '.timelineToolbar button[aria-label="Text"]');
  await waitFor('a text card added at the playhead', async () => (await texts()) === before + 1);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the text taken back', async () => (await texts()) === before);
});

test('empty space and an empty row are closed by their buttons, each undone by Ctrl+Z; cut words still playing and a text\'s entrance and exit are drawn on their cards, each removed from its menu', async () => {
  await openWithMagnetOff('Space talk');
  await waitFor('two storyline clips and one on video track 2', async () => (await shape()) === 'c1@0 c2@0 u1@2', 30_000);
  await pressFit();
  const empties = () =>
    page.evaluate(`(() => {
      const inner = document.querySelector('.timelineInner');
      return {
        hatches: [...document.querySelectorAll('.timelineEmptyGap')].map((h) => h.dataset.start + '-' + h.dataset.end),
        buttons: [...document.querySelectorAll('button.timelineEmptyDelete')].map((b) => b.getAttribute('aria-label') + ' | ' + b.title),
        emptyRows: [...document.querySelectorAll('[data-empty-track]')].map((r) => r.dataset.videoTrack ?? 'a' + r.dataset.audioTrack),
        rowMask: getComputedStyle(inner).getPropertyValue('--empty-gap-row-mask'),
      };
    })()`);
  await waitFor('the hatch and the empty row', async () => (await empties()).hatches.length === 1);
  const shown = await empties();
  assert.deepEqual(shown.hatches, ['2-3']);
  assert.deepEqual(shown.emptyRows, ['1']);
  assert.deepEqual(shown.buttons.sort(), [
    'Delete 1.0s gap | Delete 1.0s gap — closes the space on every track',
    'Delete video track 2 | Delete video track 2 — closes the empty row',
  ]);
  assert.match(shown.rowMask, /transparent/, 'the hatch masked over the empty row');

  const saved = () => JSON.parse(readFileSync(spaceProject, 'utf8')).transcript;
  // The rows may stand taller than the timeline: the button is scrolled into view first, as a user would.
  const clickOn = async (selector) => {
    await page.evaluate(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'nearest' })`);
    const { x, y } = await pointOn(selector);
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
  };
  // The space goes from every track: the second clip follows the first, the upper clip stays.
  await clickOn('button.timelineEmptyDelete[aria-label="Delete 1.0s gap"]');
  await waitFor('the space closed in the project file', async () => {
    const t = saved();
    return !(t.clips[0].gapAfterSec > 0) && t.liftedClips[0].connectStartSec === 0.5;
  });
  await waitFor('no hatch left', async () => (await empties()).hatches.length === 0);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the space back in the project file', async () => saved().clips[0].gapAfterSec === 1);
  await waitFor('the hatch back', async () => (await empties()).hatches.length === 1);

  // The empty row goes: the clip on video track 3 above it moves down into its place.
  await clickOn('button.timelineEmptyDelete[aria-label="Delete video track 2"]');
  await waitFor('the upper clip on video track 1', async () => (await shape()) === 'c1@0 c2@0 u1@1');
  await waitFor('the track closed in the project file', async () => saved().liftedClips[0].videoTrack === 1);
  assert.deepEqual((await empties()).emptyRows, [], 'no empty row left');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the upper clip back on video track 2', async () => (await shape()) === 'c1@0 c2@0 u1@2');
  await waitFor('the track back in the project file', async () => saved().liftedClips[0].videoTrack === 2);

  // Cut words that still play are marked on the storyline card, as one run over what is skipped:
  // from the first one's start to the next kept word's lead-in (0.1 s before it, at 1.3 s), on the
  // footage's 25 fps frames.
  await openProject('Cut words talk');
  const cuts = () => page.evaluate(`[...document.querySelectorAll('${cardSelector('c1')} .timelineCut')].map((m) => m.title)`);
  await waitFor('the clip and the text', async () => (await shape()) === 'c1@0 t1@1', 30_000);
  await waitFor('the cut mark on the clip', async () => (await cuts()).length > 0, 30_000);
  assert.deepEqual(await cuts(), ['0.60–1.28s cut']);
  // The text's entrance and its mirrored exit are strips named by their animations.
  const strips = () => page.evaluate(`[...document.querySelectorAll('${cardSelector('t1')} .timelineTransitionBlock[data-strip]')].map((b) => b.dataset.edge + ' ' + b.title)`);
  assert.deepEqual(await strips(), [
    'in Entrance: Slide, up, 0.5s — click to edit, drag the inner edge to change its length',
    'out Exit: Slide, down, 0.5s — click to edit, drag the inner edge to change its length',
  ]);
  // A click on the strip selects the text and opens its entrance in the Animation tab, not a fade.
  const entrance = `${cardSelector('t1')} .timelineTransitionBlock[data-strip][data-edge="in"]`;
  const onStrip = await pointOn(entrance);
  await mouse('mouseMoved', onStrip.x, onStrip.y, 0);
  await mouse('mousePressed', onStrip.x, onStrip.y, 1);
  await mouse('mouseReleased', onStrip.x, onStrip.y, 0);
  await waitFor('the text selected', async () => (await selectedIds()) === 't1');
  const opened = () =>
    page.evaluate(`(() => {
      const panel = document.querySelector('.inspectorPanel');
      const part = panel?.querySelector('[data-inspector-section="animate_in"]');
      return part && {
        tab: panel.querySelector('[role="tab"][aria-selected="true"]')?.textContent,
        open: part.querySelector('details').open,
        revealed: part.getAttribute('data-revealed'),
        tile: part.querySelector('.textAnimation__tile[aria-pressed="true"]')?.getAttribute('aria-label'),
        direction: part.querySelector('select')?.value,
        selectedStrip: document.querySelector('${entrance}').hasAttribute('data-selected'),
      };
    })()`);
  let seen;
  await waitFor('the entrance revealed in the Animation tab', async () => (seen = await opened())?.revealed === 'true').catch((error) => {
    throw new Error(`${error.message} (the inspector shows ${JSON.stringify(seen)})`);
  });
  assert.deepEqual({ ...seen, revealed: undefined }, { tab: 'Animation', open: true, revealed: undefined, tile: 'Slide', direction: 'up', selectedStrip: false });
  // Its menu is named by the animation it removes.
  await rightClick(onStrip);
  const menu = await waitFor('the strip\'s menu', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"]'); return m && { label: m.getAttribute('aria-label'), items: [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent) }; })()`),
  );
  assert.deepEqual(menu, { label: 'Text entrance animation', items: ['Insert Gap', 'Remove entrance animation'] });
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', () => page.evaluate(`document.querySelector('[role="menu"]') === null`));

  // The text's fade lengths and animation flags as the project file holds them.
  const text = () => {
    const t1 = JSON.parse(readFileSync(cutWordsProject, 'utf8')).transcript.liftedClips.find((c) => c.id === 't1');
    const flags = Object.entries(t1.text).filter(([k]) => /(In|Out)$/.test(k));
    return JSON.parse(JSON.stringify({ fadeInSec: t1.fadeInSec, fadeOutSec: t1.fadeOutSec, ...Object.fromEntries(flags) }));
  };
  const menuLabel = () => page.evaluate(`document.querySelector('[role="menu"]')?.getAttribute('aria-label') ?? null`);
  const openStripMenu = async (edge) => {
    await rightClick(await pointOn(`${cardSelector('t1')} .timelineTransitionBlock[data-strip][data-edge="${edge}"]`));
    await waitFor(`the ${edge} strip's menu`, async () => (await menuLabel()) === (edge === 'in' ? 'Text entrance animation' : 'Text exit animation'));
  };
  const removeFrom = async (edge, label) => {
    await openStripMenu(edge);
    await choose(label);
  };
  // The exit strip's press selects the text, so the inspector scrolls down to its exit part; the
  // strip's menu stays open meanwhile, as that scroll does not move the strip.
  const exitPartInView = () =>
    page.evaluate(`(() => {
      const pane = document.querySelector('.inspectorPanel__scroll');
      const part = pane?.querySelector('[data-inspector-section="animate_out"]');
      if (!part) return false;
      const shown = pane.getBoundingClientRect();
      const top = part.getBoundingClientRect().top;
      return pane.scrollTop > 0 && top >= shown.top - 1 && top < shown.bottom;
    })()`);
  await openStripMenu('out');
  await waitFor('the inspector scrolled to the exit part', exitPartInView);
  assert.equal(await menuLabel(), 'Text exit animation', 'the menu still open once the inspector scrolled');
  // The exit strip's menu removes the exit and ends the mirror, so the entrance does not bring it back.
  await choose('Remove exit animation');
  await waitFor('only the entrance in the project file', async () => isDeepStrictEqual(text(), { fadeInSec: 0.5, slideIn: 'up' }));
  await waitFor('only the entrance strip', async () => (await strips()).length === 1 && (await strips())[0].startsWith('in '));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the mirrored exit back in the project file', async () => {
    const t = text();
    return t.outMatchesIn === true && t.fadeOutSec === 0.5 && t.slideIn === 'up';
  });
  await waitFor('both strips back', async () => (await strips()).length === 2);

  // Removing the entrance takes the exit that mirrors it along, as one step.
  await removeFrom('in', 'Remove entrance animation');
  await waitFor('no animation in the project file', async () => isDeepStrictEqual(text(), {}));
  await waitFor('no strip left', async () => (await strips()).length === 0);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the entrance and its mirror back in the project file', async () => {
    const t = text();
    return t.outMatchesIn === true && t.fadeInSec === 0.5 && t.fadeOutSec === 0.5 && t.slideIn === 'up';
  });
});

// Keeps the first ghost the timeline's rows show from now on, with what plays on the page at that
// moment: the cards' and the playhead's running animations and the used space's end, as drawn and as laid.
const watchGhost = () =>
  page.evaluate(`(() => {
    window.__ghostSeen = null;
    const inner = document.querySelector('.timelineInner');
    const running = (element) => (element?.getAnimations() ?? []).filter((a) => a.playState === 'running').length;
    const observer = new MutationObserver(() => {
      const ghost = inner.querySelector('.timelineDeleteGhost[data-delete-key]');
      if (!ghost) return;
      observer.disconnect();
      window.__ghostSeen = {
        key: ghost.dataset.deleteKey,
        motion: ghost.dataset.deleteMotion ?? null,
        row: ghost.closest('[data-video-track]')?.dataset.videoTrack ?? null,
        copied: ghost.querySelector('.timelineClipCard[inert][aria-hidden="true"]:not([data-clip-id])') !== null,
        cards: Object.fromEntries([...inner.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => [c.dataset.clipId, running(c)])),
        playhead: running(inner.querySelector('.timelinePlayhead')),
        spaceDrawn: parseFloat(getComputedStyle(inner).getPropertyValue('--space-k')),
        spaceLaid: parseFloat(inner.style.getPropertyValue('--space-k')),
      };
    });
    observer.observe(inner, { childList: true, subtree: true });
  })()`);
const ghostSeen = () => waitFor('a ghost in the rows', () => page.evaluate('window.__ghostSeen'), 10_000);
const noGhost = () => waitFor('the ghosts gone', () => page.evaluate(`document.querySelector('.timelineDeleteGhost') === null`), 5_000);
const space = () =>
  page.evaluate(`(() => {
    const inner = document.querySelector('.timelineInner');
    return { drawn: parseFloat(getComputedStyle(inner).getPropertyValue('--space-k')), laid: parseFloat(inner.style.getPropertyValue('--space-k')), width: parseFloat(inner.style.width) };
  })()`);

test('words cut from the middle of a clip dissolve as a piece inside the card while the tail and the playhead slide left; a deletion glides the used space in; undone, the piece is laid back', async () => {
  await openProject('Cut motion talk');
  await waitFor('the clip', async () => (await shape()) === 'c1@0', 30_000);
  await showTranscriptView(page);
  const word = await waitFor('the word "two"', () => transcriptWordBox(page, 1));
  // Zoomed out of the fit, the lane is as long as the clips, so a shorter storyline ends the used space earlier.
  await press(page, 'Zoom out', '.timelineToolbar button', 'Zoom out');
  await waitFor('the lane narrower than the view', async () => (await space()).width < (await page.evaluate(`document.querySelector('.timelineScroll').clientWidth`)) - 50);
  // The playhead stands in the part after the words, which the cut moves left.
  const ruler = (await state()).ruler;
  await mouse('mouseMoved', ruler.left + 0.9 * ruler.width, ruler.top + 20, 0);
  await mouse('mousePressed', ruler.left + 0.9 * ruler.width, ruler.top + 20, 1);
  await mouse('mouseReleased', ruler.left + 0.9 * ruler.width, ruler.top + 20, 0);
  await waitFor('the playhead at 1.8 s', async () => Math.abs((await caret()) - 1.8) < 0.05);
  const whole = await space();
  assert.equal(whole.laid, whole.width, 'the whole lane is used space');

  await watchGhost();
  await dragAcross(page, { x: word.left + 2, y: word.y }, { x: word.right - 2, y: word.y });
  await key('Delete', 'Delete', 46);
  const cut = await ghostSeen();
  assert.equal(cut.key, 'video:c1@0.920000', 'the ghost of the removed stretch, from its start in the source');
  assert.equal(cut.row, '0');
  assert.equal(cut.copied, true, 'the ghost shows a still copy of the card');
  assert.ok(cut.cards.c2 > 0, `the tail slides (running animations: ${JSON.stringify(cut.cards)})`);
  assert.ok(cut.playhead > 0, 'the playhead rides with the tail');
  await noGhost();
  await waitFor('the tail in the project file', () => JSON.parse(readFileSync(cutMotionProject, 'utf8')).transcript.clips.map((c) => c.id).join(' ') === 'c1 c2');
  await waitFor('the playhead on the same frame of the tail', async () => Math.abs((await caret()) - (1.8 - 0.68)) < 0.05);
  const afterCut = await space();
  assert.ok(afterCut.laid < whole.laid - 20, `the used space ends earlier after the cut (${whole.laid} → ${afterCut.laid})`);

  // Deleting the tail: while its ghost dissolves the used space is still drawn to its old end, then glides in.
  await clickCard('c2');
  await watchGhost();
  await key('Delete', 'Delete', 46);
  const deletion = await ghostSeen();
  assert.equal(deletion.key, 'video:c2');
  assert.ok(deletion.spaceLaid < afterCut.laid - 10, `the new end is laid at once (${afterCut.laid} → ${deletion.spaceLaid})`);
  assert.ok(Math.abs(deletion.spaceDrawn - afterCut.laid) < 1, `the drawn end starts at the old one (${deletion.spaceDrawn})`);
  await waitFor('the used space drawn to its new end', async () => {
    const now = await space();
    return Math.abs(now.drawn - now.laid) < 0.5 && now.laid < afterCut.laid - 10;
  }, 5_000);
  await noGhost();

  // Undone, the tail comes back; undone again, the clip grows whole and the cut stretch is laid back in.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the tail back', async () => (await shape()) === 'c1@0 c2@0');
  await watchGhost();
  await key('z', 'KeyZ', 90, 2);
  const restore = await ghostSeen();
  assert.equal(restore.motion, 'restore');
  assert.equal(restore.row, '0');
  await waitFor('one whole clip', async () => (await shape()) === 'c1@0');
  await noGhost();
});

test('a far-out zoom paints the narrow cards on their row, frames only and then with pictures and sound, a press there selects the card under the pointer, and zooming in shows cards again', async () => {
  await openProject('Lean talk');
  const leanState = `() => {
      const canvas = document.querySelector('canvas.timelineLeanCards[data-lane="video"]:not([data-empty])');
      const inner = document.querySelector('.timelineInner');
      const row = document.querySelector('.filmstripLane[data-video-track="0"]')?.getBoundingClientRect();
      let inked = 0;
      // Colours seen above the sound's band (the pictures) and in it (the waveform): a bare card
      // frame has only its fill and its border.
      const colours = { picture: new Set(), band: new Set() };
      if (canvas && canvas.width > 1) {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked += 1;
        const ratio = canvas.height / canvas.clientHeight;
        const band = Math.round(parseFloat(getComputedStyle(canvas).getPropertyValue('--linked-audio-height')) * ratio);
        for (let y = 2; y < canvas.height - 2; y += 1) {
          if (Math.abs(y - (canvas.height - band)) < 2) continue;
          const into = y < canvas.height - band ? colours.picture : colours.band;
          for (let x = 0; x < canvas.width; x += 1) into.add(data.slice((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4).join());
        }
      }
      return {
        canvas: canvas !== null,
        inked,
        pictureColours: colours.picture.size,
        bandColours: colours.band.size,
        elements: document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length,
        pxPerSec: inner ? parseFloat(inner.style.width) / Number(inner.style.getPropertyValue('--lane-duration')) : 0,
        row: row ? { left: row.left, top: row.top, height: row.height } : null,
      };
    }`;
  const lean = () => page.evaluate(`(${leanState})()`);
  const fitted = await waitFor('the lean cards painted on the storyline row', async () => {
    const now = await lean();
    return now.canvas && now.inked > 0 && now.elements === 0 && now.row ? now : undefined;
  }, 30_000);
  assert.ok(0.1 * fitted.pxPerSec < 12, `cards ${0.1 * fitted.pxPerSec} px wide`);

  // The fourth card's middle, pressed, selects that card, which is then drawn as an element there.
  const x = fitted.row.left + 3.5 * 0.1 * fitted.pxPerSec;
  const y = fitted.row.top + fitted.row.height / 2;
  await mouse('mouseMoved', x, y, 0);
  await mouse('mousePressed', x, y, 1);
  await mouse('mouseReleased', x, y, 0);
  const chosen = await waitFor('the pressed card selected as an element', () =>
    page.evaluate(`(() => {
      const card = document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="c3"][aria-pressed="true"]');
      if (!card) return undefined;
      const box = card.getBoundingClientRect();
      return { left: box.left, right: box.right, count: document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length };
    })()`));
  assert.equal(chosen.count, 1);
  assert.ok(chosen.left <= x + 1 && chosen.right >= x - 1, `card at ${chosen.left}-${chosen.right}, pressed at ${x}`);

  assert.ok(fitted.pictureColours <= 3 && fitted.bandColours <= 3, `lean cards show only their frame (${fitted.pictureColours}, ${fitted.bandColours} colours)`);

  const zoomUntil = async (cardPx) => {
    for (let i = 0; i < 12 && 0.1 * (await lean()).pxPerSec < cardPx; i += 1) {
      const before = (await lean()).pxPerSec;
      await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
      await waitFor('the zoom step', async () => (await lean()).pxPerSec > before);
    }
  };
  // Too narrow for trim handles, the cards are still painted, now with their pictures and their sound.
  await zoomUntil(12);
  const plain = await waitFor('the narrow cards painted with their filmstrip pictures and waveforms', async () => {
    const now = await lean();
    return now.canvas && now.elements === 1 && now.pictureColours > 10 && now.bandColours >= 4 ? now : undefined;
  }, 60_000);
  assert.ok(0.1 * plain.pxPerSec < 24, `cards ${0.1 * plain.pxPerSec} px wide`);

  await zoomUntil(24);
  await waitFor('cards drawn as elements once wide enough', async () => {
    const now = await lean();
    return !now.canvas && now.elements > 1;
  });

  // A run of scrolls paints them with their pictures and sound while it goes on (the selected card
  // stays an element), and draws them as elements again once it has rested: after the last zoom
  // step has rested, and right after a zoom of one step (a click), whose own anchor scroll is no
  // step of the run. The click is made in the page, so that its scrolls surely follow it at once.
  const scrollRun = (first) => page.evaluate(`(async () => {
    const scroller = document.getElementById('waveform-track');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    ${first}
    let seen = null;
    for (let i = 0; i < 120 && !seen; i += 1) {
      scroller.scrollLeft += i % 2 === 0 ? 2 : -1;
      await frame();
      const now = (${leanState})();
      if (now.canvas && now.pictureColours > 10 && now.bandColours >= 4) seen = now;
    }
    return seen;
  })()`);
  const zoomClick = `[...document.querySelectorAll('.timelineToolbar button')].find((b) => b.getAttribute('aria-label') === 'Zoom in').click();`;
  for (const [what, first] of [
    ['after the zoom has rested', 'await new Promise((resolve) => setTimeout(resolve, 400));'],
    ['right after a zoom click', zoomClick],
  ]) {
    const scrolled = await scrollRun(first);
    assert.ok(scrolled, `the cards painted with their pictures and sound while the scroll runs ${what}`);
    assert.equal(scrolled.elements, 1, `only the selected card stays an element while the scroll runs ${what}`);
    await waitFor(`cards drawn as elements once the scroll ${what} has rested`, async () => {
      const now = await lean();
      return !now.canvas && now.elements > 1;
    });
  }
});
