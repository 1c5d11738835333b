// @vitest-environment jsdom
// Edits on the rendered timeline by its menus, keys, buttons and per-clip controls: the clip and
// window menus, editor keys, the clipboard, deleting, groups, transitions, keyframe diamonds and the
// speed strip.

import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { actAsync, render } from '../../testing/render';
import '../../testing/pointerEvent';
import { timelineClipboard } from '../workspace/clipboard';
import { rowTop, commits, pastes, outside, selected, notices, speeds, inspectorFolds, playheadStore, keySelection, clip, source, editMenu, MenuProbe, mount, scale, card, shape, lastLayout, pointer, frames, middle, menuItems, openMenu, choose, press, click, replaceShown } from './__fixtures__/timelinePaneHarness';

describe('the clip menu', () => {

  it('deletes only the sound of an unlinked clip and leaves its picture selected', async () => {
    await mount(true, [clip('c1'), { ...clip('c2'), linked: false }]);
    const sound = document.querySelector<HTMLElement>('.timelineClipCard[data-lane="audio"][data-clip-id="c2"]')!;
    await openMenu(sound);
    expect(document.querySelector('[role="menu"]')!.getAttribute('aria-label')).toMatch(/^Actions for Clip 2, /);
    expect(menuItems()).toEqual(['Duplicate clip', 'Copy', 'Cut', 'Insert Gap', 'Open in Inspector', 'Change speed', 'Delete audio']);
    await actAsync(() => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === 'Delete audio')!.click());
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips[1]).toMatchObject({ id: 'c2', audioEnabled: false });
    expect(selected).toEqual([{ clipId: 'c2', lane: 'video' }]);
    expect(notices).toEqual(['Deleted the audio of clip 2 — right-click its video to restore it']);
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });

  it.each([
    ['Open in Inspector', false],
    ['Change speed', true],
  ])('%s opens the inspector; only Change speed shows the speed strip, and on a freeze frame it is absent', async (label, strip) => {
    await mount(true, [clip('c1'), clip('c2'), { ...clip('c3'), freezeSec: 2 }]);
    await openMenu(card('c2'));
    await choose(label);
    expect(inspectorFolds).toEqual([false]);
    expect(document.querySelector('.timelineSpeedBar[data-clip-id="c2"]') !== null).toBe(strip);
    expect(commits).toHaveLength(strip ? 1 : 0);
    await openMenu(card('c3'));
    expect(menuItems()).toContain('Open in Inspector');
    expect(menuItems()).not.toContain('Change speed');
  });

  it.each([
    [true, ['Duplicate clip', 'Copy', 'Cut', 'Insert Gap', 'Open in Inspector', 'Change speed', 'Detach audio', 'Delete clip']],
    [false, ['Duplicate clip', 'Copy', 'Cut', 'Insert Gap', 'Open in Inspector', 'Change speed', 'Detach audio', 'Delete clip', 'Delete clip and close gap']],
  ])('offers Delete clip and close gap only with the magnet off (magnet %s)', async (magnet, items) => {
    await mount(magnet);
    await openMenu(card('c1'));
    expect(menuItems()).toEqual(items);
  });
});

describe('editor keys on the timeline', () => {

  it('nudges the selected clip by frames of the project rate and tells what it trimmed', async () => {
    await mount();
    await pointer('pointerdown', 20, middle, card('c1'));
    await pointer('pointerup', 20, middle);
    await press('.', { code: 'Period', shiftKey: true });
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips[1]!.in).toBeCloseTo(10 / 25, 9);
    expect(notices).toEqual(['Nudged clip right 10 frames, trimming the clip beside it']);
    await press(',', { code: 'Comma' });
    expect(notices[1]).toBe('Nudged clip left 1 frame');
  });

  // The footage has 25 frames a second: a playhead at 2.5 s shows c2's frame from 0.48 s, where the
  // cuts go.
  it('splits the clip under the playhead with S', async () => {
    await mount();
    await actAsync(() => playheadStore!.set(2.5));
    await press('s', { code: 'KeyS' });
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 2],
      ['c2', 0, 0.48],
      ['c3', 0.48, 2],
    ]);
    expect(notices).toEqual(['Clip split']);
  });

  it('a press on the ruler between two frames of the footage seeks to the start of the frame shown there, and S splits there', async () => {
    await mount();
    const ruler = document.querySelector<HTMLElement>('.timelineRuler')!;
    await pointer('pointerdown', 2.3 * scale(), 10, ruler);
    await pointer('pointerup', 2.3 * scale(), 10, ruler);
    expect(playheadStore!.get()).toBeCloseTo(2.28, 9);
    await press('s', { code: 'KeyS' });
    expect(commits[0]!.clips.map((c) => [c.id, +c.in.toFixed(9), +c.out.toFixed(9)])).toEqual([
      ['c1', 0, 2],
      ['c2', 0, 0.28],
      ['c3', 0.28, 2],
    ]);
  });

  it('removes the clip before the playhead with Q and after it with W, leaving the key to the page', async () => {
    await mount();
    await actAsync(() => playheadStore!.set(2.5));
    await press('q', { code: 'KeyQ' });
    expect(commits[0]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 2],
      ['c2', 0.48, 2],
    ]);
    expect(playheadStore!.get()).toBe(2);
    await actAsync(() => playheadStore!.set(1));
    const key = new KeyboardEvent('keydown', { key: 'w', code: 'KeyW', bubbles: true, cancelable: true });
    await actAsync(() => window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(false);
    expect(commits[1]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 1],
      ['c2', 0.48, 2],
    ]);
    expect(playheadStore!.get()).toBe(1);
    expect(notices).toEqual(['Removed everything before the playhead', 'Removed everything after the playhead']);
  });

  it('moves the selected clip a place with Alt and an arrow, one undoable step each, and refuses two clips', async () => {
    await mount(true, [clip('c1'), clip('c2'), clip('c3')]);
    await click(card('c1'));
    await press('ArrowRight', { code: 'ArrowRight', altKey: true });
    expect(commits.map((c) => c.clips.map((x) => x.id).join(' '))).toEqual(['c2 c1 c3']);
    await press('ArrowLeft', { code: 'ArrowLeft', altKey: true });
    await press('ArrowLeft', { code: 'ArrowLeft', altKey: true });
    expect(commits.map((c) => c.clips.map((x) => x.id).join(' '))).toEqual(['c2 c1 c3', 'c1 c2 c3']);
    expect(notices).toEqual(['Moved clip 2 of 3', 'Moved clip 1 of 3']);
    await click(card('c3'), { ctrlKey: true });
    await press('ArrowRight', { code: 'ArrowRight', altKey: true });
    expect(commits).toHaveLength(2);
    expect(notices[2]).toBe('Select one clip to move it with the keyboard.');
  });

  it('deletes the selection with Delete and clears it with Escape', async () => {
    await mount();
    await pointer('pointerdown', 20, middle, card('c1'));
    await pointer('pointerup', 20, middle);
    await press('Escape', { code: 'Escape' });
    expect(selected).toEqual([]);
    await press('Delete', { code: 'Delete' });
    expect(commits).toEqual([]);
    await pointer('pointerdown', 20, middle, card('c1'));
    await pointer('pointerup', 20, middle);
    await press('Delete', { code: 'Delete' });
    expect(commits[0]!.clips.map((c) => c.id)).toEqual(['c2']);
    expect(notices).toEqual(['Removed clip 1']);
  });
});

describe('the timeline clipboard', () => {
  it('copies the selected clip with Ctrl+C and pastes it at the playhead with Ctrl+V as one step', async () => {
    await mount();
    await click(card('c1'));
    await press('c', { code: 'KeyC', ctrlKey: true });
    expect(commits).toEqual([]);
    await actAsync(() => playheadStore!.set(4));
    await press('v', { code: 'KeyV', ctrlKey: true });
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c1@0.00 c2@2.00 c3@4.00');
    expect(commits[0]!.clips[2]).toMatchObject({ sourceId: 's1', in: 0, out: 2 });
    expect(selected).toEqual([{ clipId: 'c3', lane: null }]);
    // It lands as a paste, naming the new clip, so a project-wide transcript takes in its words.
    expect(pastes).toEqual([['c3']]);
    expect(notices).toEqual(['Copied clip', 'Pasted clip at the playhead']);
  });

  it('cuts a clip from its menu, closing its place with the magnet, and offers the paste after', async () => {
    await mount();
    await openMenu(card('c2'));
    expect(menuItems()).not.toContain('Paste at playhead');
    await choose('Cut');
    expect(lastLayout()).toBe('c1@0.00');
    expect(notices).toEqual(['Cut clip 2']);
    await actAsync(() => playheadStore!.set(0));
    await openMenu(card('c1'));
    expect(menuItems()).toContain('Paste at playhead');
    await choose('Paste at playhead');
    expect(commits).toHaveLength(2);
    // The cut clip's id is free again, so the pasted clip takes it.
    expect(lastLayout()).toBe('c2@0.00 c1@2.00');
  });

  it('cuts the selection with Ctrl+X, and copies nothing without a selection', async () => {
    await mount();
    await press('c', { code: 'KeyC', ctrlKey: true });
    expect(notices).toEqual([]);
    await click(card('c1'));
    await click(card('c2'), { ctrlKey: true });
    await press('x', { code: 'KeyX', ctrlKey: true });
    expect(commits[0]!.clips).toEqual([]);
    expect(notices).toEqual(['Cut 2 clips']);
    expect(timelineClipboard.copiedClipCount()).toBe(2);
  });
});

describe('deleting a selection of whole clips and halves', () => {
  it('tells how many clips went and how many only in part', async () => {
    await mount(true, [clip('c1'), clip('c2'), { ...clip('c3'), linked: false }]);
    await click(card('c1'));
    await click(card('c2'), { ctrlKey: true });
    const sound = document.querySelector<HTMLElement>('.timelineClipCard[data-lane="audio"][data-clip-id="c3"]')!;
    await click(sound, { ctrlKey: true });
    await press('Delete', { code: 'Delete' });
    expect(notices).toEqual(['Deleted 3 clips (1 only in part)']);
    expect(commits[0]!.clips).toMatchObject([{ id: 'c3', audioEnabled: false }]);
  });
});

describe('selection and playhead keys', () => {
  it('jumps to the next and previous keyframe with ] and [, among the selected clip once one is', async () => {
    const keyed = (id: string, times: number[]) => ({ ...clip(id), keyframes: { opacity: times.map((t) => ({ t, v: 1 })) } });
    await mount(true, [keyed('c1', [0.5, 1.5]), keyed('c2', [1])]);
    playheadStore!.set(0);
    await press(']');
    expect(playheadStore!.get()).toBe(0.5);
    await press(']');
    await press(']');
    expect(playheadStore!.get()).toBe(3);
    await press(']');
    expect(playheadStore!.get()).toBe(3);
    await click(card('c1'));
    await press('[');
    expect(playheadStore!.get()).toBe(1.5);
    playheadStore!.set(0);
    await press(']');
    await press(']');
    await press(']');
    expect(playheadStore!.get()).toBe(1.5);
  });

  const ids = () => selected.map((e) => e.clipId).join(' ');
  it.each([
    ['Ctrl+A selects every clip', 0, [], ['a', { code: 'KeyA', ctrlKey: true }], 'c1 c2 c3', null],
    ['Ctrl+Shift+A clears the selection', 0, ['c2'], ['A', { code: 'KeyA', ctrlKey: true, shiftKey: true }], '', null],
    ['Alt+Y selects the clips after the playhead', 2, [], ['y', { code: 'KeyY', altKey: true }], 'c2 c3', null],
    ['Ctrl+Alt+Y selects the clips before it', 4, [], ['y', { code: 'KeyY', altKey: true, ctrlKey: true }], 'c1 c2', null],
    ['Ctrl+Right selects the next clip on its track', 0, ['c1'], ['ArrowRight', { code: 'ArrowRight', ctrlKey: true }], 'c2', null],
    ['Ctrl+Right on the last clip keeps the selection', 0, ['c3'], ['ArrowRight', { code: 'ArrowRight', ctrlKey: true }], 'c3', null],
    ['Ctrl+Left without a selection takes the clip under the playhead', 3, [], ['ArrowLeft', { code: 'ArrowLeft', ctrlKey: true }], 'c2', null],
    ['Down jumps to the next clip edge', 0.5, [], ['ArrowDown', { code: 'ArrowDown' }], '', 2],
    ['Up jumps to the previous clip edge', 4.5, [], ['ArrowUp', { code: 'ArrowUp' }], '', 4],
    ['Right steps one 25 fps frame', 1, [], ['ArrowRight', { code: 'ArrowRight' }], '', 1.04],
    ['Shift+Left jumps a second back', 1.5, [], ['ArrowLeft', { code: 'ArrowLeft', shiftKey: true }], '', 0.5],
    ['End goes to the end of the edit', 1, [], ['End', { code: 'End' }], '', 6],
    ['Home goes to the start', 5, [], ['Home', { code: 'Home' }], '', 0],
  ] as const)('%s', async (_, at, chosen, [name, init], after, playhead) => {
    await mount(true, [clip('c1'), clip('c2'), clip('c3')]);
    await actAsync(() => playheadStore!.set(at));
    for (const [i, id] of chosen.entries()) await click(card(id), i === 0 ? {} : { ctrlKey: true });
    await press(name, init);
    expect(ids()).toBe(after);
    if (playhead !== null) expect(playheadStore!.get()).toBeCloseTo(playhead, 9);
    expect(commits).toEqual([]);
  });

  it('keeps Ctrl+0 and Ctrl+= from the page and zooms the timeline with them', async () => {
    await mount();
    const fitted = scale();
    const zoomIn = new KeyboardEvent('keydown', { key: '=', code: 'Equal', ctrlKey: true, bubbles: true, cancelable: true });
    await actAsync(() => window.dispatchEvent(zoomIn));
    expect(zoomIn.defaultPrevented).toBe(true);
    expect(scale()).toBeGreaterThan(fitted);
    const fit = new KeyboardEvent('keydown', { key: '0', code: 'Digit0', ctrlKey: true, bubbles: true, cancelable: true });
    await actAsync(() => window.dispatchEvent(fit));
    expect(fit.defaultPrevented).toBe(true);
    // A fit that zooms out takes a frame to land (see the lean cards' cases).
    await frames(16);
    expect(scale()).toBeCloseTo(fitted, 6);
  });
});

describe('grouping from the clip menu', () => {
  it('offers Group disabled with its reason across a clip between, groups neighbours, and ungroups them', async () => {
    await mount(true, [clip('c1'), clip('c2'), clip('c3')]);
    await click(card('c1'));
    await click(card('c3'), { ctrlKey: true });
    await openMenu(card('c3'));
    const group = [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === 'Group')!;
    expect(group.disabled).toBe(true);
    expect(group.title).toMatch(/^Another clip sits between these\./);
    await click(card('c2'), { ctrlKey: true });
    await openMenu(card('c2'));
    await choose('Group');
    expect(commits[0]!.clips.map((c) => c.linkGroupId)).toEqual(['g1', 'g1', 'g1']);
    expect(notices).toEqual(['Grouped 3 clips — they select together']);
    await openMenu(card('c1'));
    expect(menuItems()).toContain('Ungroup');
    await choose('Ungroup');
    expect(commits[1]!.clips.map((c) => c.linkGroupId)).toEqual([undefined, undefined, undefined]);
    expect(notices[1]).toBe('Ungrouped 3 clips — each selects on its own');
  });
});

describe('a group on the timeline', () => {
  const grouped = (id: string) => ({ ...clip(id), linkGroupId: 'g1' });
  const slab = () => document.querySelector<HTMLElement>('button.timelineGroupSlab')!;
  const frame = () => document.querySelector<HTMLElement>('.timelineGroupFrame');
  const doubleClick = (element: HTMLElement) => actAsync(() => element.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, button: 0 })));

  it('is one slab that selects the group; opened, its members select alone; Escape closes it', async () => {
    await mount(true, [grouped('c1'), grouped('c2'), clip('c3')]);
    expect(slab().getAttribute('aria-label')).toBe('Select Group of 2 clips');
    expect(slab().textContent).toBe('Group · 2');
    expect(slab().dataset.groupEdge).toBe('single');
    // It spans both members: a third of the lane each.
    expect(slab().style.left).toBe('calc(0% * var(--lane-k))');
    expect(slab().style.width).toMatch(/^max\(3px, calc\(66\.66+\d*% \* var\(--lane-k\)\)\)$/);
    expect([card('c1'), card('c2'), card('c3')].map((c) => c.dataset.groupClosed)).toEqual(['true', 'true', undefined]);
    await click(slab());
    expect(selected).toEqual([{ clipId: 'c1', lane: null }, { clipId: 'c2', lane: null }]);
    expect(slab().getAttribute('aria-pressed')).toBe('true');

    await doubleClick(slab());
    expect(slab()).toBeNull();
    expect(frame()?.dataset.groupEdge).toBe('single');
    expect(card('c1').dataset.groupClosed).toBeUndefined();
    await click(card('c2'));
    expect(selected).toEqual([{ clipId: 'c2', lane: null }]);
    await openMenu(card('c2'));
    expect(menuItems()).toContain('Close group');
    // The menu takes the first Escape for itself; the group stays open.
    await actAsync(() => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })));
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(frame()).not.toBeNull();

    await press('Escape');
    expect(frame()).toBeNull();
    expect(slab()).not.toBeNull();
    await click(card('c3'));
    await openMenu(card('c1'));
    expect(menuItems()).toContain('Edit clips in group');
    await choose('Edit clips in group');
    expect(frame()).not.toBeNull();
    // A press on a clip outside the open group closes it.
    await click(card('c3'));
    expect(frame()).toBeNull();
  });

  it.each<[string, boolean, string, string, string]>([
    ['closed, a press on its slab drags the whole group', false, 'c1@0:2.00 c2@0:4.00 c3@0:0.00', 'c3@0.00 c1@2.00 c2@4.00', 'c3:- c1:g1 c2:g1'],
    ['open, a member drags alone and stays in the group', true, 'c1@0:4.00 c2@0:0.00 c3@0:2.00', 'c2@0.00 c3@2.00 c1@4.00', 'c2:g1 c3:- c1:g1'],
  ])('%s', async (_, opened, drawn, committed, groups) => {
    await mount(true, [grouped('c1'), grouped('c2'), clip('c3')]);
    if (opened) await doubleClick(slab());
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, opened ? card('c1') : slab());
    for (const t of [1.5, 3, 4.5, 5.5]) {
      await pointer('pointermove', t * s, middle);
      await frames(20);
    }
    expect(shape()).toBe(drawn);
    await pointer('pointerup', 5.5 * s, middle);
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe(committed);
    expect(commits[0]!.clips.map((c) => `${c.id}:${c.linkGroupId ?? '-'}`).join(' ')).toBe(groups);
  });

  it('moves whole when dragged by its upper-track member: the storyline member leads and the upper one follows', async () => {
    const upper: LiftedClip = { ...grouped('u1'), connectStartSec: 0.5, videoTrack: 1 };
    await mount(true, [grouped('c1'), clip('c2')], [source], [upper]);
    const s = scale();
    await pointer('pointerdown', 1 * s, rowTop(1) + 28, card('u1'));
    for (const t of [2, 3, 4]) {
      await pointer('pointermove', t * s, rowTop(1) + 28);
      await frames(20);
    }
    expect(shape()).toBe('c1@0:2.00 c2@0:0.00 u1@1:2.50');
    await pointer('pointerup', 4 * s, rowTop(1) + 28);
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c2@0.00 c1@2.00');
    expect(commits[0]!.lifted).toMatchObject([{ id: 'u1', videoTrack: 1, connectStartSec: 2.5 }]);
  });

  it('with its members apart, dragged sideways by its slab on the upper row, is pulled together and moved along the storyline, not lifted, its upper member coming along', async () => {
    // u1 sits over c2, which is outside the group: it moves on with the group's block.
    const upper: LiftedClip = { ...grouped('u1'), connectStartSec: 2.5, videoTrack: 1 };
    await mount(true, [grouped('c1'), clip('c2'), grouped('c3')], [source], [upper]);
    const s = scale();
    const upperSlab = document.querySelector<HTMLElement>('[data-video-track="1"] button.timelineGroupSlab')!;
    await pointer('pointerdown', 0.5 * s, rowTop(1) + 28, upperSlab);
    for (const t of [1.5, 3, 4.5, 5.5]) {
      await pointer('pointermove', t * s, rowTop(1) + 28);
      await frames(20);
    }
    expect(shape()).toBe('c1@0:2.00 c2@0:0.00 c3@0:4.00 u1@1:4.50');
    await pointer('pointerup', 5.5 * s, rowTop(1) + 28);
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c2@0.00 c1@2.00 c3@4.00');
    expect(commits[0]!.lifted).toMatchObject([{ id: 'u1', videoTrack: 1, connectStartSec: 4.5 }]);
  });

  it('of upper-track clips, pressed before it is selected, is selected and dragged whole by one press', async () => {
    const upper = (id: string, at: number): LiftedClip => ({ ...clip(id), linkGroupId: 'g2', connectStartSec: at, videoTrack: 1 });
    await mount(true, [clip('c1'), clip('c2'), clip('c3')], [source], [upper('u1', 0), upper('u2', 2)]);
    const s = scale();
    await pointer('pointerdown', 0.5 * s, rowTop(1) + 28, card('u1'));
    expect(selected).toEqual([{ clipId: 'u1', lane: null }, { clipId: 'u2', lane: null }]);
    for (const t of [1, 1.5]) {
      await pointer('pointermove', t * s, rowTop(1) + 28);
      await frames(20);
    }
    await pointer('pointerup', 1.5 * s, rowTop(1) + 28);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.lifted?.map((l) => `${l.id}@${l.videoTrack}:${(l.connectStartSec as number).toFixed(2)}`)).toEqual(['u1@1:1.00', 'u2@1:3.00']);
  });

  it.each([
    ['its storyline clip', 'c2', rowTop(0) + 28],
    ['its upper member', 'u1', rowTop(1) + 28],
  ])('reaching from the storyline onto track 1, taken a row up by %s, rises whole: storyline clip onto track 1, upper member onto track 2', async (_, pressed, y) => {
    const upper: LiftedClip = { ...clip('u1'), linkGroupId: 'g1', connectStartSec: 2.5, videoTrack: 1, out: 1 };
    await mount(true, [clip('c1'), grouped('c2'), clip('c3')], [source], [upper]);
    const s = scale();
    await pointer('pointerdown', 2.8 * s, y, card(pressed));
    for (const dy of [-20, -40, -60]) {
      await pointer('pointermove', 2.8 * s, y + dy);
      await frames(20);
    }
    expect(shape()).toBe('c1@0:0.00 c2@1:2.00 c3@0:2.00 u1@2:2.50');
    await pointer('pointerup', 2.8 * s, y - 60);
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c1@0.00 c3@2.00');
    expect(commits[0]!.lifted?.map((l) => `${l.id}@${l.videoTrack}:${(l.connectStartSec as number).toFixed(2)}:${l.linkGroupId}`).sort()).toEqual(['c2@1:2.00:g1', 'u1@2:2.50:g1']);
  });

  it('closes by itself once the group is ungrouped', async () => {
    await mount(true, [grouped('c1'), grouped('c2')]);
    await doubleClick(slab());
    expect(frame()).not.toBeNull();
    await openMenu(card('c1'));
    await choose('Ungroup');
    expect(frame()).toBeNull();
    expect(slab()).toBeNull();
    await actAsync(() => outside!({ clips: [grouped('c1'), grouped('c2')] }));
    expect(slab()).not.toBeNull();
    expect(frame()).toBeNull();
  });
});

describe('duplicating from the clip menu', () => {
  it('puts the copy right after the clip and selects it, as one step', async () => {
    await mount();
    await openMenu(card('c1'));
    await choose('Duplicate clip');
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c1@0.00 c3@2.00 c2@4.00');
    expect(selected).toEqual([{ clipId: 'c3', lane: null }]);
    expect(notices).toEqual(['Duplicated clip 1']);
  });
});

describe('the toolbar edit buttons', () => {
  const tool = (name: string) => document.querySelector<HTMLButtonElement>(`.timelineToolbar button[aria-label="${name}"]`)!;
  it('splits where the playhead stands, deletes the selection and jumps between clip edges', async () => {
    await mount();
    await actAsync(() => playheadStore!.set(2));
    expect(tool('Split clip at playhead').disabled).toBe(true);
    // The editor's own titles say why, and what a press does.
    expect(tool('Split clip at playhead').title).toBe('Already split at the playhead — move it to split again');
    expect(tool('Delete').disabled).toBe(true);
    await actAsync(() => tool('Next clip').click());
    expect(playheadStore!.get()).toBe(4);
    expect(tool('Next clip').disabled).toBe(true);
    await actAsync(() => tool('Previous clip').click());
    expect(playheadStore!.get()).toBe(2);
    await actAsync(() => playheadStore!.set(1));
    expect(tool('Split clip at playhead').disabled).toBe(false);
    expect(tool('Split clip at playhead').title).toBe('Split clip at the playhead (Ctrl+B or S)');
    await actAsync(() => tool('Split clip at playhead').click());
    expect(commits[0]!.clips.map((c) => [c.id, c.out - c.in])).toEqual([
      ['c1', 1],
      ['c3', 1],
      ['c2', 2],
    ]);
    await click(card('c2'));
    expect(tool('Delete').title).toBe('Delete selected clip (Delete)');
    await actAsync(() => tool('Delete').click());
    expect(commits[1]!.clips.map((c) => c.id)).toEqual(['c1', 'c3']);
  });

  it('deletes every gap by Close gaps, and offers it nowhere once none is left', async () => {
    await mount(false, [{ ...clip('c1'), gapAfterSec: 1 }, clip('c2'), { ...clip('c3'), gapAfterSec: 0.5 }, clip('c4')]);
    expect(tool('Close gaps').title).toBe('Delete 2 gaps (1.5s)');
    expect(editMenu!.canCloseEmptySpace).toBe(true);
    await actAsync(() => tool('Close gaps').click());
    expect(lastLayout()).toBe('c1@0.00 c2@2.00 c3@4.00 c4@6.00');
    expect(notices).toEqual(['Deleted 2 gaps (1.5s)']);
    expect(tool('Close gaps').disabled).toBe(true);
    expect(tool('Close gaps').title).toBe('No gaps or empty tracks to delete');
    expect(editMenu!.canCloseEmptySpace).toBe(false);
  });
});

describe('the window Edit menu on the timeline', () => {
  it('enables copy with a selection and paste with copied clips, and runs them on the timeline', async () => {
    await mount();
    expect(editMenu).toMatchObject({ canCopy: false, canCut: false, canPaste: false, canSelectClips: true, canDelete: false });
    await actAsync(() => editMenu!.selectAllClips());
    expect(selected).toEqual([
      { clipId: 'c1', lane: null },
      { clipId: 'c2', lane: null },
    ]);
    expect(editMenu).toMatchObject({ canCopy: true, canCut: true, canDelete: true });
    await actAsync(() => editMenu!.copy());
    expect(editMenu!.canPaste).toBe(true);
    await actAsync(() => playheadStore!.set(4));
    await actAsync(() => editMenu!.paste());
    expect(lastLayout()).toBe('c1@0.00 c2@2.00 c3@4.00 c4@6.00');
    // Without the timeline the menu has nothing to act on.
    await replaceShown(() => render(<MenuProbe />));
    expect(editMenu).toBeNull();
  });
});

describe('transition blocks on the timeline', () => {
  const dissolved = () => [{ ...clip('c1'), transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c2' } }, clip('c2')];
  const block = (id: string) => card(id).querySelector<HTMLElement>('.timelineTransitionBlock')!;

  it('draws a dissolve as a half on each clip; a press selects it and drops the clip selection', async () => {
    await mount(true, dissolved());
    await click(card('c2'));
    expect(selected).toEqual([{ clipId: 'c2', lane: null }]);
    expect([block('c1').dataset.edge, block('c2').dataset.edge]).toEqual(['pictureOut', 'pictureIn']);
    expect(block('c1').style.width).toBe('25%');
    await actAsync(() => block('c2').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, buttons: 1, pointerId: 1 })));
    expect(selected).toEqual([]);
    expect(block('c1').hasAttribute('data-selected')).toBe(true);
    expect(block('c1').querySelector('.timelineTransitionBadge')?.textContent).toBe('1.0s');
    expect(block('c2').querySelector('.timelineTransitionBadge')).toBeNull();
  });

  // Travel in lane seconds; each half shows half the dissolve, so the whole changes twice as much.
  it.each([
    { name: 'dragging the outgoing half left lengthens it', on: 'c1', travel: -0.25, escape: false, want: 1.5 },
    { name: 'dragging the incoming half right lengthens it', on: 'c2', travel: 0.5, escape: false, want: 2 },
    { name: 'it never gets shorter than 0.05 s', on: 'c1', travel: 3, escape: false, want: 0.05 },
    { name: 'it never outgrows the room of its clips', on: 'c1', travel: -3, escape: false, want: 4 },
    { name: 'Escape drops the drag', on: 'c1', travel: -0.25, escape: true, want: null },
    { name: 'a travel under 5 ms commits nothing', on: 'c1', travel: -0.001, escape: false, want: null },
  ])('$name', async ({ on, travel, escape, want }) => {
    await mount(true, dissolved());
    const s = scale();
    const handle = block(on).querySelector<HTMLElement>('.timelineTransitionHandle')!;
    await pointer('pointerdown', 500, middle, handle);
    await pointer('pointermove', 500 + travel * s, middle);
    expect(block(on).hasAttribute('data-resizing')).toBe(true);
    if (escape) await press('Escape');
    await pointer('pointerup', 500 + travel * s, middle);
    expect(block(on).hasAttribute('data-resizing')).toBe(false);
    if (want === null) expect(commits).toEqual([]);
    else {
      expect(commits).toHaveLength(1);
      expect((commits[0]!.clips[0]!.transition as { duration: number }).duration).toBeCloseTo(want, 3);
    }
  });

  it('draws a dip as two equal halves and ramps of each clip\'s own fade, which follow a resize', async () => {
    await mount(true, [{ ...clip('c1'), fadeOutSec: 0.8 }, { ...clip('c2'), fadeInSec: 0.6 }]);
    const ramp = (id: string) => card(id).querySelector<HTMLElement>('.timelineClipFadeRamp')!;
    expect([block('c1').style.width, block('c2').style.width]).toEqual(['35%', '35%']);
    expect([ramp('c1').dataset.edge, ramp('c1').style.width, ramp('c1').getAttribute('aria-label')]).toEqual(['out', '40%', 'Fade out: 0.8s']);
    expect([ramp('c2').dataset.edge, ramp('c2').style.width, ramp('c2').getAttribute('aria-label')]).toEqual(['in', '30%', 'Fade in: 0.6s']);
    const s = scale();
    await pointer('pointerdown', 500, middle, block('c1').querySelector('.timelineTransitionHandle')!);
    await pointer('pointermove', 500 - 0.3 * s, middle);
    // 1.4 s grows by 0.6 s to 2 s: one second on each side.
    expect([block('c1').style.width, ramp('c1').style.width, ramp('c2').style.width]).toEqual(['50%', '50%', '50%']);
    await pointer('pointerup', 500 - 0.3 * s, middle);
    expect(commits).toHaveLength(1);
    expect([commits[0]!.clips[0]!.fadeOutSec, commits[0]!.clips[1]!.fadeInSec]).toEqual([1, 1]);
  });

  it('opens the transition menu, whose Delete removes the dissolve in one step', async () => {
    await mount(true, dissolved());
    await openMenu(block('c2'));
    expect(document.querySelector('[role="menu"]')?.getAttribute('aria-label')).toBe('Cross dissolve');
    expect(menuItems()).toEqual(['Insert Gap', 'Delete transition']);
    await choose('Delete transition');
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips[0]!.transition).toBeUndefined();
    expect(document.querySelector('.timelineTransitionBlock')).toBeNull();
  });
});

describe('the speed strip', () => {
  const strip = (id: string) => document.querySelector<HTMLElement>(`.timelineSpeedBar[data-clip-id="${id}"]`);
  const shown = (clips: ProjectClip[]) => mount(true, clips);

  it.each([
    ['asked for', { speedBar: true }, 'Speed 100%'],
    ['unasked on a sped clip', { speed: 150 }, 'Speed 150%'],
    ['switched off on a sped clip', { speed: 150, speedBar: false }, null],
    ['asked for inside a group', { speedBar: true, linkGroupId: 'g1' }, null],
  ] as const)('shows %s: %s', async (_name, fields, label) => {
    await shown([clip('c1'), { ...clip('c2'), ...fields }]);
    expect(strip('c2')?.textContent ?? null).toBe(label);
    expect(document.querySelector('.filmstripLane[data-video-track="0"]')!.hasAttribute('data-speed-row')).toBe(label !== null);
  });

  it('follows the dragged end with the label and the later clips, and commits the speed on release', async () => {
    await shown([{ ...clip('c1'), speedBar: true }, clip('c2')]);
    const s = scale();
    await pointer('pointerdown', 1.5 * s, 10, strip('c1')!);
    expect(selected).toEqual([{ clipId: 'c1', lane: null }]);
    await pointer('pointermove', 3.5 * s, 10);
    await frames(20);
    expect(strip('c1')!.textContent).toBe('Speed 50%');
    expect(shape()).toBe('c1@0:0.00 c2@0:4.00');
    await pointer('pointerup', 3.5 * s, 10);
    expect(speeds).toEqual([['c1', 50]]);
  });

  it.each([
    ['far left stops at 400%', -40, 400],
    ['far right stops at 25%', 40, 25],
  ])('%s', async (_name, travel, speed) => {
    await shown([{ ...clip('c1'), speedBar: true }, clip('c2')]);
    const s = scale();
    await pointer('pointerdown', 1 * s, 10, strip('c1')!);
    await pointer('pointermove', (1 + travel) * s, 10);
    await frames(20);
    await pointer('pointerup', (1 + travel) * s, 10);
    expect(speeds).toEqual([['c1', speed]]);
  });

  it('meets the playhead exactly, and drops the change on Escape', async () => {
    await shown([{ ...clip('c1'), speedBar: true }, clip('c2')]);
    const s = scale();
    playheadStore!.set(2.5);
    // 0.02 s short of the playhead: the end meets it, the 2 s clip lasting 2.5 s.
    await pointer('pointerdown', 1 * s, 10, strip('c1')!);
    await pointer('pointermove', 1.48 * s, 10);
    await frames(20);
    await pointer('pointerup', 1.48 * s, 10);
    expect(speeds).toEqual([['c1', 80]]);
    await pointer('pointerdown', 1 * s, 10, strip('c1')!);
    await pointer('pointermove', 2 * s, 10);
    await frames(20);
    await press('Escape');
    await pointer('pointerup', 2 * s, 10);
    expect(speeds).toHaveLength(1);
  });
});

describe('keys on a selected transition', () => {
  const dissolved = () => [{ ...clip('c1'), transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c2' } }, clip('c2')];
  const block = (id: string) => card(id).querySelector<HTMLElement>('.timelineTransitionBlock');
  const pressBlock = () => actAsync(() => block('c1')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, buttons: 1, pointerId: 1 })));

  it.each(['Delete', 'Backspace'])('%s removes only the transition, in one step', async (key) => {
    await mount(true, dissolved());
    await pressBlock();
    await press(key);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips.map((c) => [c.id, c.transition])).toEqual([
      ['c1', undefined],
      ['c2', undefined],
    ]);
    expect(block('c1')).toBeNull();
  });

  it('Escape drops the transition selection, and a second Escape has nothing to clear', async () => {
    await mount(true, dissolved());
    await pressBlock();
    expect(block('c1')!.hasAttribute('data-selected')).toBe(true);
    await press('Escape');
    expect(block('c1')!.hasAttribute('data-selected')).toBe(false);
    await press('Delete');
    expect(commits).toEqual([]);
  });

  it('Ctrl+T puts a dip of 2 s at the join nearest the playhead', async () => {
    await mount(true, [clip('c1'), clip('c2')]);
    playheadStore!.set(1.5);
    await press('t', { ctrlKey: true });
    expect(commits).toHaveLength(1);
    expect([commits[0]!.clips[0]!.fadeOutSec, commits[0]!.clips[1]!.fadeInSec]).toEqual([1, 1]);
  });
});

describe('keyframe diamonds on the cards', () => {
  const keyed = (id: string, scale: number[], volume: number[] = []) => ({
    ...clip(id),
    keyframes: { scale: scale.map((t, i) => ({ t, v: 100 + i * 10 })), ...(volume.length ? { volume: volume.map((t) => ({ t, v: 50 })) } : {}) },
  });
  const diamond = (id: string, t: number) => card(id).querySelector<HTMLElement>(`.timelineKeyframe[data-key-time="${t}"]`)!;
  const shownSelected = (id: string) => [...card(id).querySelectorAll<HTMLElement>('.timelineKeyframe[data-selected]')].map((d) => Number(d.dataset.keyTime));
  const marks = () => keySelection.map((m) => `${m.clipId}:${m.lane}@${m.t}`).join(' ');
  const pressKey = (element: HTMLElement, x: number, init: PointerEventInit = {}) =>
    actAsync(() => element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: x, clientY: middle, button: 0, buttons: 1, pointerId: 1, ...init })));
  const lastScale = () => (commits[commits.length - 1]!.clips[0]!.keyframes as Record<string, { t: number }[]>).scale.map((k) => k.t);

  it('names each diamond by its timeline time and selects one key, its clip and the playhead on a click', async () => {
    await mount(true, [clip('c1'), keyed('c2', [0.5, 1, 1.5])]);
    const key = diamond('c2', 1);
    expect(key.getAttribute('aria-label')).toMatch(/^Keyframe at .*3.* — drag to move, Ctrl or Shift-click to select more, Delete to remove$/);
    await pressKey(key, 3 * scale());
    await pointer('pointerup', 3 * scale(), middle);
    expect(marks()).toBe('c2:video@1');
    expect(shownSelected('c2')).toEqual([1]);
    expect(selected).toEqual([{ clipId: 'c2', lane: null }]);
    expect(playheadStore!.get()).toBeCloseTo(3, 6);
    expect(commits).toEqual([]);
  });

  it.each([
    ['Ctrl toggles a key in and out of the selection', [[1, {}], [0.5, { ctrlKey: true }], [1, { ctrlKey: true }]], 'c2:video@0.5'],
    ['Shift adds every key from the anchor to the pressed one', [[0.5, {}], [1.5, { shiftKey: true }]], 'c2:video@0.5 c2:video@1 c2:video@1.5'],
  ] as const)('%s', async (_name, presses, expected) => {
    await mount(true, [clip('c1'), keyed('c2', [0.5, 1, 1.5])]);
    for (const [t, init] of presses) {
      await pressKey(diamond('c2', t), (2 + t) * scale(), init);
      await pointer('pointerup', (2 + t) * scale(), middle);
    }
    expect(marks()).toBe(expected);
    expect(commits).toEqual([]);
  });

  it('moves the dragged key as one step, keeping it selected, and drops a drag on Escape', async () => {
    await mount(true, [keyed('c1', [0.5, 1, 1.5])]);
    const s = scale();
    await pressKey(diamond('c1', 1), 1 * s);
    await pointer('pointermove', 1.25 * s, middle);
    await frames(20);
    expect(diamond('c1', 1).style.left).toBe('62.5%');
    await pointer('pointerup', 1.25 * s, middle);
    expect(commits).toHaveLength(1);
    expect(lastScale()).toEqual([0.5, 1.25, 1.5]);
    expect(marks()).toBe('c1:video@1.25');

    await pressKey(diamond('c1', 1.25), 1.25 * s);
    await pointer('pointermove', 0.3 * s, middle);
    await frames(20);
    await press('Escape');
    await pointer('pointerup', 0.3 * s, middle);
    expect(commits).toHaveLength(1);
  });

  it('drags a selection of several together, stopping short of the unmoved key beside them', async () => {
    await mount(true, [keyed('c1', [0.5, 1, 1.5])]);
    const s = scale();
    await pressKey(diamond('c1', 0.5), 0.5 * s);
    await pointer('pointerup', 0.5 * s, middle);
    await pressKey(diamond('c1', 1), 1 * s, { shiftKey: true });
    await pointer('pointerup', 1 * s, middle);
    await pressKey(diamond('c1', 1), 1 * s);
    await pointer('pointermove', 1.8 * s, middle);
    await frames(20);
    await pointer('pointerup', 1.8 * s, middle);
    expect(lastScale()).toEqual([0.9999, 1.4999, 1.5]);
    expect(marks()).toBe('c1:video@0.9999 c1:video@1.4999');
  });

  it('removes the selected keys with Delete, keeps the clips, and clears the selection with Escape', async () => {
    await mount(true, [keyed('c1', [0.5, 1, 1.5])]);
    await pressKey(diamond('c1', 0.5), 0.5 * scale());
    await pointer('pointerup', 0.5 * scale(), middle);
    await pressKey(diamond('c1', 1.5), 1.5 * scale(), { ctrlKey: true });
    await pointer('pointerup', 1.5 * scale(), middle);
    await press('Delete');
    expect(commits.at(-1)!.clips.map((c) => c.id)).toEqual(['c1']);
    expect(lastScale()).toEqual([1]);
    expect(notices.at(-1)).toBe('Removed 2');
    expect(marks()).toBe('');

    await pressKey(diamond('c1', 1), scale());
    await pointer('pointerup', scale(), middle);
    await press('Escape');
    expect(marks()).toBe('');
    expect(selected).toEqual([{ clipId: 'c1', lane: null }]);
  });

  it('carries the selection to the keys at the second that ] and [ jump to', async () => {
    await mount(true, [keyed('c1', [0.5, 1.5], [1.5]), keyed('c2', [1])]);
    await pressKey(diamond('c1', 0.5), 0.5 * scale());
    await pointer('pointerup', 0.5 * scale(), middle);
    await press(']');
    expect(playheadStore!.get()).toBe(1.5);
    expect(marks()).toBe('c1:video@1.5 c1:audio@1.5');
    // Without a selection the jump leaves the keys unselected.
    await press('Escape');
    await press('[');
    expect(playheadStore!.get()).toBe(0.5);
    expect(marks()).toBe('');
  });

  it('clears the key selection when a card is pressed', async () => {
    await mount(true, [keyed('c1', [0.5, 1]), clip('c2')]);
    await pressKey(diamond('c1', 1), scale());
    await pointer('pointerup', scale(), middle);
    await click(card('c2'));
    expect(marks()).toBe('');
  });
});
