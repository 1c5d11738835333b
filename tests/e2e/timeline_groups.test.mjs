// Groups and keys on the timeline. A group of two clips: a rubber band over one member picks both;
// dragged by its slab the group moves whole past the clip after it; opened, a member drags alone and
// stays in the group; a member deleted from the open group leaves one clip, which is ungrouped with
// the group's opacity baked into its own, and Ctrl+Z takes each step back. Closed with its members
// apart, the group is pulled together and moved by one drag of its slab, one Ctrl+Z taking it back;
// a group whose member on video track 1 sits over a clip outside it takes that member along. A
// keyframe diamond's menu moves the playhead to its key, eases it and deletes it. A closed group on
// track 1 dragged up by its slab moves whole onto a new track 2, and one of storyline clips is lifted
// whole onto track 1, each taken back by Ctrl+Z; Enter on a group's key takes the playhead there as a
// click does. Two selected storyline clips dragged by one move as one block, and taken up they are
// lifted together.
// Undoable edits announce themselves quietly. Presses go to a point of their target that no notice
// covers (see `pointOn`).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { doubleClick, press, startDesktop, waitFor } from './desktop.mjs';
import { timelineDriver, writeTimelineProjects } from './timeline_fixtures.mjs';

let desktop;
let app;
let page;
let groupsProject;
let apartProject;
let keyedProject;
let keyedGroupProject;
let stackedProject;
let trioProject;
let mouse, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, selectedIds, rightClick, choose, clickCard, openProject, setMagnet;

before(async () => {
  desktop = await startDesktop();
  ({ groupsProject, apartProject, keyedProject, keyedGroupProject, stackedProject, trioProject } = writeTimelineProjects(desktop));
  app = await desktop.launch();
  page = await desktop.connect(app.port);
  ({ mouse, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, selectedIds, rightClick, choose, clickCard, openProject, setMagnet } = timelineDriver(page));
});

after(async () => {
  await desktop?.stop();
});

test('a group is picked whole by a rubber band and dragged whole by its slab; opened, a member drags alone; left with one clip it is ungrouped with its look baked in', async () => {
  await openProject('Groups talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  const saved = () => JSON.parse(readFileSync(groupsProject, 'utf8')).transcript.clips;
  const order = async () => (await layout()).cards.map((c) => c.id).join(' ');
  const slabSelector = 'button.timelineGroupSlab';
  const fitted = await waitFor('the fitted clips', async () => {
    const now = await layout();
    return now.cards.length === 3 && (await page.evaluate(`document.querySelector('${slabSelector}') !== null`)) && now;
  });
  const [first, second, third] = fitted.cards;
  const width = first.right - first.left;
  const rowY = (first.top + first.bottom) / 2;

  // A band from below the second clip's right end into its middle touches only that member.
  const startY = first.bottom + 2;
  await mouse('mouseMoved', second.right - 10, startY, 0);
  await mouse('mousePressed', second.right - 10, startY, 1);
  await mouse('mouseMoved', second.right - width / 4, rowY, 1);
  await mouse('mouseMoved', second.left + width / 3, rowY, 1);
  await mouse('mouseReleased', second.left + width / 3, rowY, 0);
  await waitFor('the band picked the whole group', async () => (await selectedIds()) === 'c1 c2');
  assert.ok(third.left >= second.right - 1, 'the third clip lies outside the band');

  // Dragged by its slab past the third clip, the closed group moves whole.
  const onSlab = await pointOn(slabSelector);
  await dragBy(onSlab, { x: onSlab.x + 1.6 * width, y: onSlab.y });
  await waitFor('the group moved past the third clip', async () => (await order()) === 'c3 c1 c2');
  await waitFor('the project file in the new order', () => saved().map((c) => c.id).join(' ') === 'c3 c1 c2', 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the group move undone', async () => (await order()) === 'c1 c2 c3');

  // Opened by a double-click, its first member drags alone to the end and stays in the group.
  const openGroupBy = async (slabPoint) => {
    await doubleClick(page, slabPoint);
    await waitFor('the group open', () => page.evaluate(`document.querySelector('.timelineGroupFrame') !== null && document.querySelector('${slabSelector}') === null`));
  };
  await openGroupBy(await pointOn(slabSelector));
  const member = await pointOn(cardSelector('c1'));
  await dragBy(member, { x: member.x + 2.4 * width, y: member.y });
  await waitFor('the member moved alone to the end', async () => (await order()) === 'c2 c3 c1');
  await waitFor('the project file with the member moved and still grouped', () => {
    const clips = saved();
    return clips.map((c) => `${c.id}:${c.linkGroupId ?? '-'}`).join(' ') === 'c2:g1 c3:- c1:g1';
  }, 15_000);

  // Closed again, the group with the third clip between its members is pulled together behind its
  // first member and moved past the third clip by one drag of its slab, which one Ctrl+Z takes back.
  await key('Escape', 'Escape', 27);
  await waitFor('the group closed', () => page.evaluate(`document.querySelector('.timelineGroupFrame') === null && document.querySelector('${slabSelector}') !== null`));
  const apart = await pointOn(slabSelector);
  await dragBy(apart, { x: apart.x + 1.6 * width, y: apart.y });
  await waitFor('the group pulled together and moved past the third clip', async () => (await order()) === 'c3 c2 c1');
  await waitFor('the project file with the group together after the third clip', () => {
    const clips = saved();
    return clips.map((c) => `${c.id}:${c.linkGroupId ?? '-'}`).join(' ') === 'c3:- c2:g1 c1:g1';
  }, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the pulling and the move undone in one step', async () => (await order()) === 'c2 c3 c1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the member move undone', async () => (await order()) === 'c1 c2 c3');
  await openGroupBy(await pointOn(slabSelector));

  // Deleting the second member from the open group leaves one clip: it is ungrouped, and the
  // group's half opacity over its own 80 % becomes its own 40 %.
  await clickCard('c2');
  await waitFor('the member selected alone', async () => (await selectedIds()) === 'c2');
  await key('Delete', 'Delete', 46);
  await waitFor('the member deleted', async () => (await order()) === 'c1 c3');
  let seen;
  await waitFor('the project file with the last clip ungrouped and its look baked in', () => {
    seen = saved()[0];
    return saved().length === 2 && seen.linkGroupId === undefined && seen.groupLook === undefined && seen.opacity === 40;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the first clip read ${JSON.stringify(seen)})`);
  });
  assert.equal(await page.evaluate(`document.querySelectorAll('.timelineGroupFrame, ${slabSelector}').length`), 0, 'no group is drawn');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the group back with its look', () => {
    const clips = saved();
    return clips.length === 3 && clips[0].linkGroupId === 'g1' && clips[0].opacity === 80 && clips[0].groupLook?.opacity === 50;
  }, 15_000);
});

test('a closed group whose members stand apart is pulled together by a drag of its slab and moved, its upper-track member coming along, and Ctrl+Z takes it all back', async () => {
  await openProject('Apart talk');
  await waitFor('three clips on the storyline and one above', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@1', 30_000);
  await setMagnet(true);
  await pressFit();
  const saved = () => JSON.parse(readFileSync(apartProject, 'utf8')).transcript;
  const file = () => {
    const { clips, liftedClips = [] } = saved();
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${c.connectStartSec}`).join(' ')}`;
  };
  const slabSelector = 'button.timelineGroupSlab';
  const fitted = await waitFor('the fitted clips under the group slab', async () => {
    const now = await layout();
    return now.cards.length === 4 && (await page.evaluate(`document.querySelector('${slabSelector}') !== null`)) && now;
  });
  const width = fitted.cards[0].right - fitted.cards[0].left;

  // 1.6 clip widths to the right: the group, pulled together behind its first clip, lands after the
  // clip that stood between its members, 2 s later, and its member above moves on by those 2 s.
  const onSlab = await pointOn(slabSelector);
  await dragBy(onSlab, { x: onSlab.x + 1.6 * width, y: onSlab.y });
  let seen;
  await waitFor('the project file with the group together after the middle clip and its upper member 2 s on', () => (seen = file()) === 'c2 c1 c3 | u1@4.5', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
  // The timeline draws the clip lists as a deferred render, which on a loaded machine can come
  // after the save.
  await waitFor('the timeline showing the new order', async () => (seen = await shape()) === 'c2@0 c1@0 c3@0 u1@1', 10_000).catch((error) => {
    throw new Error(`${error.message} (it showed ${seen})`);
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the pulling and the move taken back in one step', () => (seen = file()) === 'c1 c2 c3 | u1@2.5', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
});

test('a keyframe diamond\'s menu takes the playhead to the key, sets its ease from the Easing rows and deletes it, each undone by Ctrl+Z', async () => {
  await openProject('Keyed talk');
  await waitFor('two clips on the storyline', async () => (await shape()) === 'c1@0 c2@0', 30_000);
  await pressFit();
  const keys = () => JSON.parse(readFileSync(keyedProject, 'utf8')).transcript.clips[0].keyframes?.opacity ?? [];
  const diamond = `${cardSelector('c1')} .timelineKeyframe[data-key-time="0.5"]`;
  const menuRows = () =>
    page.evaluate(`(() => {
      const m = document.querySelector('[role="menu"]');
      return m && { label: m.getAttribute('aria-label'), rows: [...m.querySelectorAll('[role="menuitem"], [role="menuitemradio"]')].map((b) => b.textContent + (b.getAttribute('aria-checked') === 'true' ? ' (checked)' : '')) };
    })()`);
  const openKeyMenu = async () => {
    await rightClick(await waitFor('the diamond of the first key', () => pointOn(diamond)));
    return waitFor('the keyframe menu', menuRows);
  };

  let menu = await openKeyMenu();
  assert.deepEqual(menu.rows, ['Open in Inspector', 'Easing', 'Delete keyframe']);
  assert.match(menu.label, /^Keyframe at /);
  const playhead = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  await waitFor('the playhead at the key', async () => Math.abs((await playhead()) - 0.5) < 0.02);

  await choose('Easing');
  menu = await waitFor('the eases', async () => ((await menuRows())?.rows.length ?? 0) > 3 && menuRows());
  assert.deepEqual(menu.rows, ['Open in Inspector', 'Easing', 'Linear · Recommended (checked)', 'Ease In', 'Ease Out', 'Ease In and Out', 'Delete keyframe']);
  await press(page, 'Ease In', '[role="menu"] [role="menuitemradio"]', 'Ease In');
  await waitFor('the project file with the first key eased in', () => keys()[0]?.ease === 'easeIn' && keys()[1]?.ease === undefined, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the ease undone', () => keys().length === 2 && keys()[0].ease === undefined, 15_000);

  await openKeyMenu();
  await choose('Delete keyframe');
  await waitFor('the project file with one key left', () => keys().length === 1 && keys()[0].t === 1.5, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the key back', () => keys().length === 2, 15_000);
});

test('a closed group\'s own keys are drawn as diamonds on its slab: a click takes the playhead there and selects the key and the group, Delete removes it from every member, Ctrl+Z brings it back', async () => {
  await openProject('Keyed group talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await pressFit();
  const looks = () => JSON.parse(readFileSync(keyedGroupProject, 'utf8')).transcript.clips.slice(0, 2).map((c) => (c.groupLook?.keyframes?.opacity ?? []).map((k) => k.t).join(','));
  const diamond = (t) => `.timelineGroupKeyframes .timelineKeyframe[data-group-id="g1"][data-key-time="${t}"]`;
  // The second key sits 3 s into the group, a clip and a half in: over the second member's middle.
  const places = await waitFor('both group keys drawn over the slab', () =>
    page.evaluate(`(() => {
      const keys = [1, 3].map((t) => document.querySelector('${diamond('T')}'.replace('T', t))?.getBoundingClientRect());
      const second = document.querySelector('${cardSelector('c2')}')?.getBoundingClientRect();
      return keys.every(Boolean) && second ? { first: keys[0].left + keys[0].width / 2, second: keys[1].left + keys[1].width / 2, middle: second.left + second.width / 2 } : null;
    })()`),
  );
  assert.ok(Math.abs(places.second - places.middle) < 4, `the key at 3 s over the second member's middle (${JSON.stringify(places)})`);
  assert.ok(places.first < places.second, 'the keys in time order');

  const at = await pointOn(diamond(1));
  await mouse('mouseMoved', at.x, at.y, 0);
  await mouse('mousePressed', at.x, at.y, 1);
  await mouse('mouseReleased', at.x, at.y, 0);
  const playhead = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  await waitFor('the playhead at the key', async () => Math.abs((await playhead()) - 1) < 0.02);
  await waitFor('the key selected, and the group with it', async () =>
    (await page.evaluate(`document.querySelector('${diamond(1)}')?.getAttribute('aria-pressed')`)) === 'true' && (await selectedIds()) === 'c1 c2');
  await key('Delete', 'Delete', 46);
  await waitFor('the key gone from every member\'s look', () => looks().join(' ') === '3 3', 15_000);
  assert.equal(await shape(), 'c1@0 c2@0 c3@0', 'the clips stay');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the key back on both members', () => looks().join(' ') === '1,3 1,3', 15_000);

  // Enter on a focused key does what a click does: the playhead goes there and the key is selected.
  await waitFor('the second key focused', () => page.evaluate(`(() => { const d = document.querySelector('${diamond(3)}'); d?.focus(); return d !== null && document.activeElement === d; })()`));
  await key('Enter', 'Enter', 13);
  await waitFor('the playhead at the second key', async () => Math.abs((await playhead()) - 3) < 0.02);
  await waitFor('the second key selected alone', async () =>
    (await page.evaluate(`document.querySelector('${diamond(3)}')?.getAttribute('aria-pressed')`)) === 'true' && (await page.evaluate(`document.querySelector('${diamond(1)}')?.getAttribute('aria-pressed')`)) === 'false');
});

test('a closed group is taken to another track whole by a drag of its slab: one on track 1 up to a new track 2, one of storyline clips up onto track 1, each undone by Ctrl+Z', async () => {
  await openProject('Stacked groups talk');
  await waitFor('three clips on the storyline and two above', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@1 u2@1', 30_000);
  await setMagnet(true);
  await pressFit();
  const file = () => {
    const { clips, liftedClips = [] } = JSON.parse(readFileSync(stackedProject, 'utf8')).transcript;
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${+c.connectStartSec.toFixed(2)}/${c.videoTrack}:${c.linkGroupId}`).join(' ')}`;
  };
  const slab = (group) => `button.timelineGroupSlab[data-group-id="${group}"]`;
  const rows = await waitFor('both group slabs over the fitted rows', async () => {
    const now = await layout();
    const both = await page.evaluate(`document.querySelector('${slab('g1')}') !== null && document.querySelector('${slab('g2')}') !== null`);
    return both && now.rows.length === 2 && now.rows;
  });
  const upper = rows.find((r) => r.track === 1);
  let seen;
  const expectFile = (what, want) =>
    waitFor(what, () => (seen = file()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });

  // Straight up from track 1, above the top row: both members go onto a new track 2, keeping their times.
  const onUpper = await pointOn(slab('g1'));
  await dragBy(onUpper, { x: onUpper.x, y: upper.top - (upper.bottom - upper.top) / 2 });
  await waitFor('the upper group on track 2', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@2 u2@2');
  await expectFile('the project file with the upper group on track 2', 'c1 c2 c3 | u1@4/2:g1 u2@5/2:g1');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the move between tracks undone', 'c1 c2 c3 | u1@4/1:g1 u2@5/1:g1');

  // Straight up from the storyline onto track 1: the storyline group is lifted whole, the storyline
  // closing behind it.
  const onStory = await pointOn(slab('g2'));
  await dragBy(onStory, { x: onStory.x, y: (upper.top + upper.bottom) / 2 });
  await waitFor('the storyline group on track 1', async () => (await shape()) === 'c3@0 c1@1 c2@1 u1@1 u2@1');
  await expectFile('the project file with the storyline group lifted', 'c3 | u1@4/1:g1 u2@5/1:g1 c1@0/1:g2 c2@2/1:g2');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the lift undone', 'c1 c2 c3 | u1@4/1:g1 u2@5/1:g1');
});

test('two selected storyline clips move as one block by the drag of either, and are lifted together onto track 1, each undone by Ctrl+Z', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  const file = () => {
    const { clips, liftedClips = [] } = JSON.parse(readFileSync(trioProject, 'utf8')).transcript;
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${+c.connectStartSec.toFixed(2)}/${c.videoTrack}`).join(' ')}`;
  };
  let seen;
  const expectFile = (what, want) =>
    waitFor(what, () => (seen = file()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  await clickCard('c1');
  await clickCard('c3', 2);
  await waitFor('the first and last clips selected', async () => (await selectedIds()) === 'c1 c3');
  const { cards } = await layout();
  const width = cards[0].right - cards[0].left;

  // A clip width to the right by the last one: the pair, pulled together, lands after the middle clip.
  const onLast = await pointOn(cardSelector('c3'));
  await dragBy(onLast, { x: onLast.x + width, y: onLast.y });
  await expectFile('the project file with the pair after the middle clip', 'c2 c1 c3 | ');
  assert.equal(await selectedIds(), 'c1 c3', 'the selection stays on the pair');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the move undone', 'c1 c2 c3 | ');

  // Straight up by the first one onto track 1: both are lifted at their times, the storyline closing.
  const rows = (await layout()).rows;
  const story = rows.find((r) => r.track === 0);
  const onFirst = await pointOn(cardSelector('c1'));
  await dragBy(onFirst, { x: onFirst.x, y: story.top - (story.bottom - story.top) / 2 });
  await expectFile('the project file with the pair on track 1', 'c2 | c1@0/1 c3@4/1');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the lift undone', 'c1 c2 c3 | ');
});
