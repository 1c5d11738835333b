// What the timeline carries on and between its clips, each case in a project of its own: the
// silence tool marking a project's silence in yellow and removing it. A dissolve between two clips:
// its halves drawn as blocks at the join, a press selecting it and a double-click showing it in the
// inspector, its inner edge dragged to lengthen it (the project file holds the new length) and
// Ctrl+Z taking that back, its menu deleting it, Delete taking it (and not the clips) once it is
// back, and Ctrl+T adding a dip there. Then a clip's speed strip, above its card, dragged to make the
// clip half as long again: the strip reads the slower speed while held, the project file holds it,
// and Ctrl+Z takes it back. Last two detached sounds selected together and moved by dragging one,
// and Ctrl+Z putting both back; the sound of a clip that is only sound dragged below its row onto a
// new audio track; a detached sound dragged onto a row where another sound plays at its time
// staying on its own row. Then a dissolve carried from the Transitions view onto the join of two
// touching clips: shown there while held, added by the release, taken back by Ctrl+Z; a push held
// there and let go after Escape, and a fade dropped in the middle of a clip, add nothing, the second
// telling where transitions go; a blur effect let go just after a clip's end starts there, and a
// text style adds its text where let go.
// Undoable edits announce themselves quietly. Presses go to a point of their target that no notice
// covers (see `pointOn`).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { doubleClick, press, pressSteady, startDesktop, waitFor } from './desktop.mjs';
import { timelineDriver, writeTimelineProjects } from './timeline_fixtures.mjs';

let desktop;
let app;
let page;
let quietProject;
let dissolveProject;
let speedProject;
let soundsProject;
let joinsProject;
let voiceProject;
let mouse, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, selectedIds, rightClick, choose, openProject;

before(async () => {
  desktop = await startDesktop();
  ({ quietProject, dissolveProject, speedProject, soundsProject, joinsProject, voiceProject } = writeTimelineProjects(desktop));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  ({ mouse, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, selectedIds, rightClick, choose, openProject } = timelineDriver(page));
});

after(async () => {
  await desktop?.stop();
});

test('the silence tool finds the silence of a project, marks it in yellow on the timeline, and removing it shortens the storyline', async () => {
  await openProject('Quiet talk');
  await press(page, 'the Special view', 'button.lq-activity-button', 'Special panel');
  const found = await waitFor(
    'the silence found',
    () =>
      page.evaluate(`(() => {
        const rows = [...document.querySelectorAll('.silenceRangeList__row')].map((row) => row.dataset.silenceId);
        const marks = document.querySelectorAll('.timelineClipCard[data-clip-id="c1"] .timelinePendingCut').length;
        return rows.length > 0 && marks > 0 ? { rows, marks } : null;
      })()`),
    60_000,
  );
  assert.deepEqual(found.rows, ['s1:2000']);
  // The panel scrolls: the button is brought into view as a user would scroll to it.
  await page.evaluate(`document.querySelector('button[data-silence-remove]').scrollIntoView({ block: 'center' })`);
  // The list and the settings above the button may still be settling after the measurement.
  await pressSteady(page, 'the remove button', 'button[data-silence-remove]');
  const clips = await waitFor(
    'the shorter storyline in the project file',
    () => {
      const saved = JSON.parse(readFileSync(quietProject, 'utf8')).transcript.clips;
      return saved.length === 2 ? saved : null;
    },
    15_000,
  ).catch(async (error) => {
    const shown = await page.evaluate(`(() => ({
      button: document.querySelector('button[data-silence-remove]')?.outerHTML ?? null,
      notices: [...document.querySelectorAll('.lq-snackbars *')].map((e) => e.textContent.trim()).filter(Boolean).slice(0, 4),
      cards: document.querySelectorAll('.timelineClipCard[data-lane="video"]').length,
    }))()`);
    throw new Error(`${error.message}; the page shows ${JSON.stringify(shown)}`);
  });
  const length = clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);
  // The 2 s silence less 0.15 s kept after the tone and 0.1 s before it, on the 25 fps grid.
  assert.ok(length > 4.1 && length < 4.4, `storyline of ${length} s`);
  assert.equal(clips[0].in, 0);
  assert.equal(clips[1].out, 6);
  // What is left of the silence is less than a frame on each side: no silence is listed any more,
  // and no Remove button offers to cut one.
  await waitFor('nothing left to remove', () =>
    page.evaluate(`(() => {
      const remove = document.querySelector('button[data-silence-remove]');
      return document.querySelectorAll('.silenceRangeList__row').length === 0 && (remove === null || remove.disabled);
    })()`),
  );
});

test('a dissolve shows as blocks at the join, is selected and shown in the inspector, lengthened by its inner edge, undone, and deleted from its menu', async () => {
  await openProject('Dissolve talk');
  const blocks = () =>
    page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"] .timelineTransitionBlock')].map((b) => {
      const r = b.getBoundingClientRect();
      return { clip: b.closest('[data-clip-id]').dataset.clipId, edge: b.dataset.edge, kind: b.dataset.kind, paired: b.hasAttribute('data-paired'), selected: b.hasAttribute('data-selected'), resizing: b.hasAttribute('data-resizing'), width: r.width, badge: b.querySelector('.timelineTransitionBadge')?.textContent ?? null, title: b.title };
    }).sort((a, b) => a.clip.localeCompare(b.clip))`);
  const shown = await waitFor('the dissolve drawn on both clips', async () => {
    const now = await blocks();
    return now.length === 2 && now;
  });
  assert.deepEqual(
    shown.map((b) => `${b.clip}:${b.edge}:${b.kind}:${b.paired}`),
    ['c1:pictureOut:dissolve:true', 'c2:pictureIn:dissolve:true'],
  );
  assert.equal(shown[0].title, 'Cross dissolve, 1.0s — click to select, drag the inner edge to change its length');
  // Each half is a quarter of its 2 s card.
  const c1Width = await page.evaluate(`document.querySelector('${cardSelector('c1')}').getBoundingClientRect().width`);
  assert.ok(Math.abs(shown[0].width - c1Width / 4) < 3, `the half is ${shown[0].width} px of a ${c1Width} px card`);

  // A press selects it: both halves show it, only the outgoing half carries the badge.
  const block = `${cardSelector('c1')} .timelineTransitionBlock`;
  const onBlock = await pointOn(block, 12);
  await mouse('mouseMoved', onBlock.x, onBlock.y, 0);
  await mouse('mousePressed', onBlock.x, onBlock.y, 1);
  await mouse('mouseReleased', onBlock.x, onBlock.y, 0);
  await waitFor('the dissolve selected, badged on its outgoing half', async () => {
    const [a, b] = await blocks();
    return a.selected && b.selected && a.badge === '1.0s' && b.badge === null;
  });
  assert.equal(await selectedIds(), '', 'selecting the transition drops the clip selection');
  // A double-click selects it and opens it in the inspector.
  await doubleClick(page, onBlock);
  await waitFor('the inspector showing the dissolve', () =>
    page.evaluate(`[...document.querySelectorAll('.inspectorPanel .inspectorNote')].some((n) => n.textContent.includes('moves into'))`),
  );

  // The inner edge dragged left by a quarter second of lane: each half shows half, so the dissolve
  // grows by half a second. The preview widens the block while the pointer is held.
  const pxPerSec = c1Width / 2;
  const handle = await pointOn(`${block} .timelineTransitionHandle`, 4);
  await mouse('mouseMoved', handle.x, handle.y, 0);
  await mouse('mousePressed', handle.x, handle.y, 1);
  await mouse('mouseMoved', handle.x - pxPerSec * 0.125, handle.y, 1);
  await waitFor('the preview widening the block', async () => {
    const [a] = await blocks();
    return a.resizing && a.width > shown[0].width + pxPerSec * 0.1;
  });
  await mouse('mouseMoved', handle.x - pxPerSec * 0.25, handle.y, 1);
  await waitFor('the preview at about 1.5 s', async () => (await blocks())[0].badge === '1.5s');
  await mouse('mouseReleased', handle.x - pxPerSec * 0.25, handle.y, 0);
  const saved = () => JSON.parse(readFileSync(dissolveProject, 'utf8')).transcript.clips[0].transition;
  await waitFor('the project file holding the longer dissolve', () => Math.abs((saved()?.duration ?? 0) - 1.5) < 0.03, 15_000);
  await waitFor('the preview cleared', async () => (await blocks()).every((b) => !b.resizing));

  // Ctrl+Z takes the length back as one step.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve 1 s again in the project file', () => saved()?.duration === 1, 15_000);

  // The block's menu, named after the dissolve, deletes it.
  await rightClick(await pointOn(block, 12));
  const items = await waitFor('the transition menu', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"][aria-label="Cross dissolve"]'); return m && [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent); })()`),
  );
  assert.deepEqual(items, ['Insert Gap', 'Delete transition']);
  await choose('Delete transition');
  await waitFor('no block left', async () => (await blocks()).length === 0);
  await waitFor('the project file without the dissolve', () => saved() === undefined, 15_000);

  // Back by Ctrl+Z and selected by a press, Delete takes the dissolve and leaves both clips.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve back in the project file', () => saved()?.duration === 1, 15_000);
  const again = await pointOn(block, 12);
  await mouse('mouseMoved', again.x, again.y, 0);
  await mouse('mousePressed', again.x, again.y, 1);
  await mouse('mouseReleased', again.x, again.y, 0);
  await waitFor('the dissolve selected again', async () => (await blocks()).every((b) => b.selected));
  await key('Delete', 'Delete', 46);
  await waitFor('no block left after Delete', async () => (await blocks()).length === 0);
  const clipsSaved = () => JSON.parse(readFileSync(dissolveProject, 'utf8')).transcript.clips;
  await waitFor('the project file with both clips and no dissolve', () => {
    const clips = clipsSaved();
    return clips.length === 2 && clips.every((c) => c.transition === undefined);
  }, 15_000);

  // Ctrl+T puts a dip of 2 s at the join: a second on each side.
  await key('t', 'KeyT', 84, 2);
  await waitFor('a dip drawn at the join', async () => {
    const now = await blocks();
    return now.length === 2 && now.every((b) => b.kind === 'dip');
  });
  await waitFor('the project file fading out of the first clip and into the second', () => {
    const [a, b] = clipsSaved().map((c) => JSON.stringify(c));
    return Number(/"fadeOutSec":([\d.]+)/.exec(a)?.[1] ?? 0) > 0 && Number(/"fadeInSec":([\d.]+)/.exec(b)?.[1] ?? 0) > 0;
  }, 15_000);
});

test('a clip\'s speed strip dragged to half as long again slows it to 67 % in the project file, and Ctrl+Z takes that back', async () => {
  await openProject('Speedy talk');
  const stripSelector = '.timelineSpeedBar[data-clip-id="c1"]';
  const strip = () => page.evaluate(`document.querySelector('${stripSelector}')?.textContent ?? null`);
  await waitFor('the speed strip over the first clip', async () => (await strip()) === 'Speed 100%');
  let stack;
  await waitFor('the first card below the strip', async () => {
    stack = await page.evaluate(`(() => {
      const bar = document.querySelector('${stripSelector}')?.getBoundingClientRect();
      const card = document.querySelector('${cardSelector('c1')}')?.getBoundingClientRect();
      return bar && card ? { bar: [bar.top, bar.bottom], card: [card.top, card.bottom] } : null;
    })()`);
    return stack !== null && stack.card[0] >= stack.bar[1] - 1;
  }).catch((error) => {
    throw new Error(`${error.message} (strip and card stand at ${JSON.stringify(stack)})`);
  });
  const width = await page.evaluate(`document.querySelector('${cardSelector('c1')}').getBoundingClientRect().width`);
  const from = await pointOn(stripSelector, 10);
  await mouse('mouseMoved', from.x, from.y, 0);
  await mouse('mousePressed', from.x, from.y, 1);
  await mouse('mouseMoved', from.x + width / 4, from.y, 1);
  await waitFor('the strip showing a slower speed while held', async () => /^Speed (\d+)%$/.test((await strip()) ?? '') && (await strip()) !== 'Speed 100%');
  await mouse('mouseMoved', from.x + width / 2, from.y, 1);
  await waitFor('the strip at 67 % while held', async () => (await strip()) === 'Speed 67%');
  await mouse('mouseReleased', from.x + width / 2, from.y, 0);
  const first = () => JSON.parse(readFileSync(speedProject, 'utf8')).transcript.clips[0];
  await waitFor('the project file holding 67 %', () => first().speed === 67, 15_000);
  await waitFor('the selected first clip', async () => (await selectedIds()) === 'c1');

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the speed taken back in the project file', () => (first().speed ?? 100) === 100, 15_000);
  await waitFor('the strip at 100 % again', async () => (await strip()) === 'Speed 100%');
});

test('two detached sounds selected together move by the drag of one, and Ctrl+Z puts both back', async () => {
  await openProject('Sounds talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`));
  for (const id of ['c1', 'c2']) {
    const { x, y } = await pointOn(soundSelector(id));
    await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers: 2 });
    await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers: 2 });
    await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers: 2 });
  }
  const soundsSelected = () => page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="audio"][aria-pressed="true"]')].map((c) => c.dataset.clipId).sort().join(' ')`);
  await waitFor('both sounds selected', async () => (await soundsSelected()) === 'c1 c2');
  // A quarter of a 2 s card is half a second.
  const width = await page.evaluate(`document.querySelector('${soundSelector('c2')}').getBoundingClientRect().width`);
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x + width / 4, y: grab.y });
  const offsets = () => JSON.parse(readFileSync(soundsProject, 'utf8')).transcript.clips.map((c) => c.audioOffsetSec ?? 0);
  let seen;
  await waitFor('the project file with both sounds half a second later', () => {
    seen = offsets();
    return seen.every((o) => Math.abs(o - 0.5) < 0.08) && seen[0] === seen[1];
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the offsets read ${JSON.stringify(seen)})`);
  });
  assert.equal(await soundsSelected(), 'c1 c2', 'the selection stays on both sounds');

  await key('z', 'KeyZ', 90, 2);
  await waitFor('both sounds back under their pictures in the project file', () => offsets().every((o) => o === 0), 15_000);
});

test('a detached sound dragged down goes onto a new audio track, and another dragged onto that row where the first plays stays on its own row, each undone by Ctrl+Z', async () => {
  await openProject('Sounds talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`));
  await pressFit();
  await key('Escape', 'Escape', 27);
  const sounds = () => JSON.parse(readFileSync(soundsProject, 'utf8')).transcript.clips.map((c) => `${c.id}:${c.audioTrack ?? 0}@${+(c.audioOffsetSec ?? 0).toFixed(1)}`).join(' ');
  let seen;
  const expectSounds = (what, want) =>
    waitFor(what, () => (seen = sounds()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  const box = (id) => page.evaluate(`(() => { const b = document.querySelector('${soundSelector('ID')}'.replace('ID', '${id}')).getBoundingClientRect(); return { top: b.top, bottom: b.bottom, width: b.width }; })()`);

  // The second sound straight down below its row: a new audio track 2.
  const second = await box('c2');
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x, y: grab.y + (second.bottom - second.top) + 8 });
  await expectSounds('the project file with the second sound on audio track 2', 'c1:0@0 c2:1@0');

  // The first sound half a clip later and down onto that row, where the second plays by then: it
  // moves in time on its own row.
  const lower = await box('c2');
  const first = await pointOn(soundSelector('c1'), 20);
  await dragBy(first, { x: first.x + lower.width / 2, y: (lower.top + lower.bottom) / 2 });
  await expectSounds('the project file with the first sound a second later on its own row', 'c1:0@1 c2:1@0');
  await key('z', 'KeyZ', 90, 2);
  await expectSounds('the time move undone', 'c1:0@0 c2:1@0');
  await key('z', 'KeyZ', 90, 2);
  await expectSounds('the track move undone', 'c1:0@0 c2:0@0');
});

test('the sound of a clip that is only sound, dragged down below its row, goes onto a new audio track unlinked, and Ctrl+Z links it back', async () => {
  await openProject('Voice talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`), 30_000);
  const row = await page.evaluate(`(() => { const b = document.querySelector('${soundSelector('c2')}').closest('[data-audio-track]').getBoundingClientRect(); return { top: b.top, bottom: b.bottom }; })()`);
  const second = () => JSON.parse(readFileSync(voiceProject, 'utf8')).transcript.clips[1];
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x, y: row.bottom + (row.bottom - row.top) / 2 });
  let seen;
  await waitFor('the project file with the second sound unlinked on audio track 2', () => {
    seen = second();
    return seen.linked === false && seen.videoEnabled === false && seen.audioTrack === 1 && Math.abs(seen.audioOffsetSec ?? 0) < 0.05;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the clip read ${JSON.stringify(seen)})`);
  });
  await waitFor('the sound drawn on the new row', () => page.evaluate(`document.querySelector('${soundSelector('c2')}')?.closest('[data-audio-track]')?.dataset.audioTrack === '1'`));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the sound linked back on the storyline row', () => second().linked === undefined && second().audioTrack === undefined, 15_000);
});

test('a dissolve dragged from the Transitions view onto a join is added there, a drop in a clip\'s middle or after Escape adds nothing, and Ctrl+Z takes it back', async () => {
  await openProject('Joins talk');
  await waitFor('both clips on the storyline', async () => (await shape()) === 'c1@0 c2@0', 30_000);
  await press(page, 'the Transitions view', '.lq-activity-left .lq-activity-button', 'Transitions');
  const tile = (kind) => `[data-transition-tile="${kind}"]`;
  await waitFor('the transition tiles enabled', () => page.evaluate(`document.querySelector('${tile('dissolve')}')?.disabled === false`), 30_000);
  await pressFit();
  const clips = () => JSON.parse(readFileSync(joinsProject, 'utf8')).transcript.clips;
  const ghost = () => page.evaluate(`(() => { const g = document.querySelector('.timelineTransitionDropGhost'); return g && { kind: g.dataset.kind, out: g.dataset.outClip, in: g.dataset.inClip }; })()`);
  // Carries the tile to a point in small steps, holding the button.
  const carry = async (kind, to) => {
    const from = await pointOn(tile(kind));
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 12; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 12, from.y + ((to.y - from.y) * i) / 12, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const settled = await waitFor('the fitted clips', async () => {
    const now = await layout();
    return now.cards.length === 2 && Math.abs(now.cards[0].right - now.cards[1].left) < 1 && now;
  });
  const [first] = settled.cards;
  const rowY = (first.top + first.bottom) / 2;
  // 8 px into the second clip, within reach of the join.
  const join = { x: first.right + 8, y: rowY };
  await carry('dissolve', join);
  await waitFor('the dissolve shown between the clips while held', async () => JSON.stringify(await ghost()) === JSON.stringify({ kind: 'dissolve', out: 'c1', in: 'c2' }));
  await mouse('mouseReleased', join.x, join.y, 0);
  await waitFor('the project file with a dissolve from c1 into c2', () => {
    const t = clips()[0].transition;
    return t?.kind === 'dissolve' && t.partnerClipId === 'c2';
  }, 15_000);
  assert.equal(await ghost(), null, 'the preview is gone after the drop');
  await waitFor('the dissolve drawn as blocks at the join', () => page.evaluate(`document.querySelectorAll('.timelineTransitionBlock[data-kind="dissolve"]').length === 2`));

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve taken back', () => clips()[0].transition === undefined, 15_000);

  // Escape while held: the release over the join adds nothing.
  await carry('push', join);
  await waitFor('the push shown while held', async () => (await ghost())?.kind === 'push');
  await key('Escape', 'Escape', 27);
  await waitFor('the preview gone on Escape', async () => (await ghost()) === null);
  await mouse('mouseReleased', join.x, join.y, 0);

  // In the middle of the first clip there is no join: the drop tells why and adds nothing.
  const middle = { x: (first.left + first.right) / 2, y: rowY };
  await carry('fade', middle);
  assert.equal(await ghost(), null);
  await mouse('mouseReleased', middle.x, middle.y, 0);
  await waitFor('the notice naming where a transition goes', () => page.evaluate(`document.body.innerText.includes('Drag between two touching clips')`));
  // Neither the release after Escape nor this one added anything.
  assert.equal(await page.evaluate(`document.querySelectorAll('.timelineTransitionBlock').length`), 0);
  assert.deepEqual(clips().map((c) => [c.transition ?? null, c.fadeOutSec ?? 0, c.fadeInSec ?? 0]), [[null, 0, 0], [null, 0, 0]]);
});

test('an effect and a text dragged from their views onto the timeline are added where they are let go, the effect snapping to a clip\'s end', async () => {
  const lifted = () => JSON.parse(readFileSync(joinsProject, 'utf8')).transcript.liftedClips ?? [];
  const carry = async (selector, to) => {
    const from = await pointOn(selector);
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 12; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 12, from.y + ((to.y - from.y) * i) / 12, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const [first] = (await layout()).cards;
  const rowY = (first.top + first.bottom) / 2;
  const pxPerSec = (first.right - first.left) / 2;
  // 5 px after the first clip's end (2 s): the blur starts exactly there.
  await press(page, 'the Effects view', '.lq-activity-left .lq-activity-button', 'Effects');
  await waitFor('the effect tiles', () => page.evaluate(`document.querySelector('[data-effect-tile="blur"]') !== null`), 30_000);
  const nearEnd = { x: first.right + 5, y: rowY };
  await carry('[data-effect-tile="blur"]', nearEnd);
  await waitFor('the blur held with a guide at the clip\'s end', () => page.evaluate(`document.querySelector('.timelineBlockDropGhost[data-kind="effect"]') !== null && document.querySelectorAll('.timelineSnapGuide').length > 0`));
  await mouse('mouseReleased', nearEnd.x, nearEnd.y, 0);
  await waitFor('the project file with a blur clip from 2 s', () => lifted().some((c) => c.effect === 'blur' && Math.abs(c.connectStartSec - 2) < 1e-6), 15_000);
  assert.equal(await page.evaluate(`document.querySelector('.timelineBlockDropGhost')`), null, 'the held block is gone after the drop');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the blur taken back', () => !lifted().some((c) => c.effect === 'blur'), 15_000);

  // A text style let go a second into the first clip, away from every edge and the playhead.
  await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  await waitFor('the text tiles', () => page.evaluate(`document.querySelector('.textPanel__tile[data-text-tile]') !== null`), 30_000);
  const playhead = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow'))`);
  const at = Math.abs(playhead - 1.2) < 0.3 ? 0.6 : 1.2;
  const inside = { x: first.left + at * pxPerSec, y: rowY };
  await carry('.textPanel__tile[data-text-tile]', inside);
  await waitFor('the text held over the lanes', () => page.evaluate(`document.querySelector('.timelineBlockDropGhost[data-kind="text"]') !== null`));
  await mouse('mouseReleased', inside.x, inside.y, 0);
  await waitFor(`the project file with a text clip at about ${at} s`, () => lifted().some((c) => c.text && Math.abs(c.connectStartSec - at) < 0.05), 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the text taken back', () => !lifted().some((c) => c.text), 15_000);
});
