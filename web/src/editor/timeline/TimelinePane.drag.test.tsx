// @vitest-environment jsdom
// Drags on the rendered timeline, driven by pointer events on its cards and the window: clips along
// the storyline and onto tracks, gaps, pool media, detached sounds, and how the rows show them
// (drag marks, dissolves and cut ghosts, lean cards at a far-out zoom).

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { actAsync } from '../../testing/render';
import type { ClipEdit } from '../workspace/history';
import '../../testing/pointerEvent';
import { timelineViewport } from '../workspace/timelineViewport';
import { startPoolItemDrag } from '../workspace/poolDrag';
import { ZOOMING_MARGIN_PX } from './scale';
import { WIDTH, rowTop, commits, outside, selected, notices, cutSignal, clip, source, mount, scale, card, shape, lastLayout, pointer, frames, middle, menuItems, openMenu, choose, press, click, replaceShown } from './__fixtures__/timelinePaneHarness';

describe('clip drags on the timeline', () => {
  it('only selects on a press that moves 5 px sideways', async () => {
    await mount();
    const x = 3 * scale();
    await pointer('pointerdown', x, middle, card('c2'));
    await pointer('pointermove', x + 5, middle);
    await frames(50);
    await pointer('pointerup', x + 5, middle);
    expect(selected).toEqual([{ clipId: 'c2', lane: null }]);
    expect(commits).toEqual([]);
  });

  it('moves a clip along the storyline past its neighbour', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, card('c1'));
    for (const t of [1, 2, 3, 3.5]) {
      await pointer('pointermove', t * s, middle);
      await frames(20);
    }
    expect(shape()).toBe('c1@0:2.00 c2@0:0.00');
    await pointer('pointerup', 3.5 * s, middle);
    expect(lastLayout()).toBe('c2@0.00 c1@2.00');
  });

  it('keeps the scale of the press while a drag takes a clip past the end, the lane reaching 56 px beyond it', async () => {
    await mount(false);
    const s = scale();
    expect(s).toBeCloseTo(250, 6);
    const laneWidth = () => parseFloat(document.querySelector<HTMLElement>('.timelineInner')!.style.width);
    await pointer('pointerdown', 2.5 * s, middle, card('c2'));
    await pointer('pointermove', 3.5 * s, middle);
    await frames(20);
    expect(shape()).toBe('c1@0:0.00 c2@0:3.00');
    expect(scale()).toBeCloseTo(250, 6);
    expect(laneWidth()).toBeCloseTo(5 * 250 + 56, 6);
    await pointer('pointerup', 3.5 * s, middle);
    expect(lastLayout()).toBe('c1@0.00 c2@3.00');
    // Once it lands, the longer project fits the view again.
    expect(scale()).toBeCloseTo(200, 6);
    expect(laneWidth()).toBe(WIDTH);
  });

  it('gives back the layout of the press on Escape and commits nothing', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, card('c1'));
    await pointer('pointermove', 3.5 * s, middle);
    await frames(20);
    expect(shape()).not.toBe('c1@0:0.00 c2@0:2.00');
    await actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00');
    await pointer('pointerup', 3.5 * s, middle);
    expect(commits).toEqual([]);
  });

  it('drops a press on Escape before it became a drag: a later move drags nothing, the release neither selects nor commits', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, card('c1'));
    await pointer('pointermove', 0.5 * s + 3, middle);
    await press('Escape', { code: 'Escape' });
    // The press made c1 the selection; the Escape was the press's, not the selection's.
    expect(selected).toEqual([{ clipId: 'c1', lane: null }]);
    for (const t of [1, 2, 3, 3.5]) {
      await pointer('pointermove', t * s, middle);
      await frames(20);
    }
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00');
    await pointer('pointerup', 3.5 * s, middle);
    expect(commits).toEqual([]);
  });

  it('drops the release of a lift when another edit arrived during the drag', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 2.5 * s, middle, card('c2'));
    await pointer('pointermove', 1.5 * s, rowTop(0) - 20);
    await frames(20);
    expect(shape()).toContain('c2@1');
    await actAsync(() => outside!({ clips: [clip('c1'), clip('c2'), clip('c3')] }));
    await pointer('pointerup', 1.5 * s, rowTop(0) - 20);
    expect(commits).toEqual([]);
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00 c3@0:4.00');
  });

  it('lifts a clip onto a new track 1 when taken above the storyline row', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 2.5 * s, middle, card('c2'));
    await pointer('pointermove', 1.5 * s, rowTop(0) - 20);
    await frames(20);
    await pointer('pointerup', 1.5 * s, rowTop(0) - 20);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.lifted).toMatchObject([{ id: 'c2', videoTrack: 1, connectStartSec: 1 }]);
  });

  it('makes a head gap from two seconds held at the left edge with the magnet off', async () => {
    await mount(false);
    const s = scale();
    await pointer('pointerdown', 2.5 * s, middle, card('c2'));
    await pointer('pointermove', -10, middle);
    await frames(2000);
    await pointer('pointerup', -10, middle);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.headGapSec).toBeGreaterThan(13);
    expect(commits[0]!.headGapSec).toBeLessThan(15);
    expect(commits[0]!.clips.map((c) => c.id)).toEqual(['c2', 'c1']);
  });

  it('moves a detached sound later and onto a new audio track below the last one', async () => {
    await mount(true, [clip('c1'), { ...clip('c2'), linked: false }]);
    const s = scale();
    const sound = document.querySelector<HTMLElement>('.timelineClipCard[data-lane="audio"][data-clip-id="c2"]')!;
    await pointer('pointerdown', 2.5 * s, 200, sound);
    await pointer('pointermove', 3 * s, 260);
    await frames(20);
    await pointer('pointerup', 3 * s, 260);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips[1]).toMatchObject({ id: 'c2', audioOffsetSec: 0.5, audioTrack: 1 });
    expect(notices).toEqual(['Moved the audio of clip 2 to audio track 2']);
  });

  it('trims a card end by its edge handle onto the frame grid of its source', async () => {
    await mount();
    const s = scale();
    const handle = card('c1').querySelector<HTMLElement>('[data-side="out"]')!;
    await pointer('pointerdown', 2 * s - 1, middle, handle);
    await pointer('pointermove', 1.2 * s, middle);
    await frames(20);
    await pointer('pointerup', 1.2 * s, middle);
    expect(commits).toHaveLength(1);
    // Pressed 1 px inside the end, moved to 1.2 s: the edge wants 1.204 s, the next 25 fps frame.
    expect(commits[0]!.clips[0]!.out).toBeCloseTo(1.24, 9);
  });
});

describe('gaps on the storyline', () => {
  const gapped = () => [{ ...clip('c1'), gapAfterSec: 1 }, clip('c2')];
  const handle = (edge: 'start' | 'end') => document.querySelector<HTMLElement>(`.timelineGapResizeHandle[data-edge="${edge}"]`)!;
  const gapAfterC1 = () => commits[commits.length - 1]!.clips[0]!.gapAfterSec ?? 0;
  const dragHandle = async (edge: 'start' | 'end', dx: number, end: 'pointerup' | 'Escape' = 'pointerup') => {
    await pointer('pointerdown', 300, middle, handle(edge));
    await pointer('pointermove', 300 + dx / 2, middle);
    await pointer('pointermove', 300 + dx, middle);
    await frames(20);
    if (end === 'Escape') await press('Escape', { code: 'Escape' });
    await pointer('pointerup', 300 + dx, middle);
  };

  it.each([
    ['the end handle 1 s to the right', 'end', 1, 2],
    ['the start handle 0.5 s to the left', 'start', -0.5, 1.5],
    ['far to the left, down to 0 s', 'end', -50, 0],
    ['far to the right, up to one hour', 'end', 5000, 3600],
  ] as const)('resizes a gap dragged by %s', async (_, edge, seconds, after) => {
    await mount(false, gapped());
    const s = scale();
    await dragHandle(edge, seconds * s);
    expect(commits).toHaveLength(1);
    expect(gapAfterC1()).toBeCloseTo(after, 9);
    expect(notices).toEqual([after === 0 ? 'Closed gap' : `Resized gap (${after < 10 ? `${after.toFixed(1)}s` : '1h 00m'})`]);
  });

  it('moves nothing for 2 px, drops the change on Escape, and shows the new length while dragging', async () => {
    await mount(false, gapped());
    await dragHandle('end', 2);
    await pointer('pointerdown', 300, middle, handle('end'));
    await pointer('pointermove', 300 + scale(), middle);
    await frames(20);
    expect(document.querySelector('.timelineGapBadge')!.textContent).toBe('2.0s');
    expect(card('c2').style.getPropertyValue('--card-start')).toBe('4');
    await press('Escape', { code: 'Escape' });
    await pointer('pointerup', 300 + scale(), middle);
    expect(commits).toEqual([]);
    expect(card('c2').style.getPropertyValue('--card-start')).toBe('3');
  });

  it('changes a gap by 0.1 s with the arrow keys on a handle, and by 1 s with Shift', async () => {
    await mount(false, gapped());
    await actAsync(() => handle('end').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true })));
    expect(gapAfterC1()).toBeCloseTo(1.1, 9);
    await actAsync(() => handle('start').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true, bubbles: true, cancelable: true })));
    expect(gapAfterC1()).toBeCloseTo(0.1, 9);
  });

  it('closes a gap from its menu, and has no gaps to resize with the magnet on', async () => {
    await mount(false, gapped());
    await openMenu(document.querySelector<HTMLElement>('.timelineGapRegion')!);
    expect(document.querySelector('[role="menu"]')!.getAttribute('aria-label')).toBe('Timeline');
    expect(menuItems()).toEqual(['Insert Gap', 'Close gap']);
    await choose('Close gap');
    expect(lastLayout()).toBe('c1@0.00 c2@2.00');
    expect(notices).toEqual(['Closed gap (1.0s)']);
    await replaceShown();
    await mount(true, gapped());
    expect(document.querySelector('.timelineGapRegion')).toBeNull();
  });
});

describe('the delete dissolve', () => {
  it('takes its ghosts away even when the layout changes again while they dissolve', async () => {
    await mount();
    await click(card('c1'));
    await press('Delete', { code: 'Delete' });
    expect(document.querySelectorAll('.timelineDeleteGhost')).toHaveLength(1);
    await actAsync(() => outside!({ clips: [clip('c2'), clip('c3')] }));
    await frames(1000);
    expect(document.querySelectorAll('.timelineDeleteGhost')).toHaveLength(0);
  });

  it.each([
    [true, ['0.00-2.00']],
    [false, []],
  ])('with the magnet %s shows the magnet over the stretch a deleted first clip leaves: %o', async (magnet, pulls) => {
    await mount(magnet);
    await click(card('c1'));
    await press('Delete', { code: 'Delete' });
    const shown = () =>
      [...document.querySelectorAll<HTMLElement>('.filmstripLane[data-video-track="0"] .timelineMagnetPull[data-motion="glide"]')].map((p) => {
        const start = Number(p.style.getPropertyValue('--card-start'));
        return `${start.toFixed(2)}-${(start + Number(p.style.getPropertyValue('--card-length'))).toFixed(2)}`;
      });
    expect(shown()).toEqual(pulls);
    await frames(1500);
    expect(shown()).toEqual([]);
  });
});

describe('the ghosts of a word cut', () => {
  const ghost = (key: string) => document.querySelector<HTMLElement>(`.filmstripLane[data-video-track="0"] .timelineDeleteGhost[data-delete-key="${key}"]`);
  it('lays the removed piece inside the old card with a still copy of it, and a deletion after it leaves that ghost its own time', async () => {
    await mount(false);
    card('c1').focus();
    await actAsync(() =>
      cutSignal!.prepare(
        { removed: [{ clipId: 'c1', sourceIn: 0.5, sourceOut: 1 }], pieces: [{ clipId: 'c1', originClipId: 'c1' }, { clipId: 'c4', originClipId: 'c1' }] },
        { playheadRides: false },
      ),
    );
    const px = scale();
    await actAsync(() => outside!({ clips: [{ ...clip('c1'), out: 0.5 }, { ...clip('c4'), in: 1 }, clip('c2')] }));
    const piece = ghost('video:c1@0.500000')!;
    expect(parseFloat(piece.style.left)).toBeCloseTo(0.5 * px);
    expect(parseFloat(piece.style.width)).toBeCloseTo(0.5 * px);
    const copy = piece.querySelector<HTMLElement>('.timelineClipCard')!;
    expect(parseFloat(copy.style.left)).toBeCloseTo(-0.5 * px);
    expect(parseFloat(copy.style.width)).toBeCloseTo(2 * px);
    expect(copy.hasAttribute('inert')).toBe(true);
    expect(copy.getAttribute('aria-hidden')).toBe('true');
    expect(copy.getAttribute('data-selected')).toBe('false');
    expect(copy.tabIndex).toBe(-1);
    expect(['data-clip-id', 'aria-pressed', 'id'].filter((name) => copy.hasAttribute(name))).toEqual([]);
    expect(piece.contains(document.activeElement)).toBe(false);

    await frames(200);
    await actAsync(() => outside!({ clips: [{ ...clip('c1'), out: 0.5 }, { ...clip('c4'), in: 1 }] }));
    expect([ghost('video:c1@0.500000'), ghost('video:c2')].map(Boolean)).toEqual([true, true]);
    await frames(200);
    expect([ghost('video:c1@0.500000'), ghost('video:c2')].map(Boolean)).toEqual([false, true]);
    await frames(200);
    expect(document.querySelectorAll('.timelineDeleteGhost')).toHaveLength(0);
  });
});

describe('pool media dropped on the timeline', () => {
  const file = (id: string, duration: number) => ({ id, sourcePath: `/m/${id}.mp4`, proxyPath: `/m/${id}.mp4`, info: { duration, hasVideo: true, hasAudio: true, frameRate: 25 } });
  const laneWidth = () => parseFloat(document.querySelector<HTMLElement>('.timelineInner')!.style.width);
  // The ghost never takes the pointer, so the element under it is the timeline wherever it is.
  const overTimeline = () => {
    document.elementFromPoint = () => document.querySelector('.timeline');
  };
  const carry = (ids: string[]) =>
    startPoolItemDrag({ button: 0, pointerId: 1, clientX: 400, clientY: 600 }, () => ({ ids, pressedId: ids[0]!, label: `${ids.length} files`, cardOf: () => null }));
  afterEach(() => {
    Reflect.deleteProperty(document, 'elementFromPoint');
    // A drop swallows the click that follows it until a timer lets go; that timer runs here, so the
    // swallow does not outlive the case and eat a later case's click.
    vi.runOnlyPendingTimers();
  });

  it('zooms an empty timeline out so three files fit, inserts them at 0, and keeps the zoom after the drop', async () => {
    await mount(true, [], [file('s1', 2), file('s2', 3), file('s3', 1)]);
    overTimeline();
    carry(['s1', 's2', 's3']);
    await pointer('pointermove', 402, 601);
    expect(document.querySelector('.poolDragGhost')).toBeNull();
    await pointer('pointermove', 300, middle);
    expect(document.querySelector('.timeline')!.hasAttribute('data-dragover')).toBe(true);
    expect(document.querySelector<HTMLElement>('.poolDragGhost')!.dataset.placed).toBe('true');
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00 c3@0:5.00');
    const held = (0.75 * (window.innerWidth - 48)) / 6;
    expect(scale()).toBeCloseTo(held, 1);
    await pointer('pointerup', 300, middle);
    expect(commits).toHaveLength(1);
    expect(lastLayout()).toBe('c1@0.00 c2@2.00 c3@5.00');
    expect(document.querySelector('.poolDragGhost')).toBeNull();
    await frames(50);
    expect(scale()).toBeCloseTo(held, 1);
    expect(laneWidth()).toBeLessThan(0.8 * WIDTH);
  });

  it('drops a file onto the junction it is held near, pushing the later clip along', async () => {
    await mount(true, [clip('c1'), clip('c2')], [source, file('s2', 1)]);
    overTimeline();
    carry(['s2']);
    await pointer('pointermove', 405, 600);
    // 4 s of project and 1 s of file shown in 75% of the 1000 px lane: 150 px/s; 5 px from 2 s snaps.
    await pointer('pointermove', 2 * 150 + 5, middle);
    expect(scale()).toBeCloseTo(150, 5);
    expect(shape()).toBe('c1@0:0.00 c2@0:3.00 c3@0:2.00');
    // The guide marks the first clip's end that the file's start meets.
    expect([...document.querySelectorAll<HTMLElement>('.timelineSnapGuide')].map((g) => g.style.left)).toEqual(['299px']);
    await pointer('pointerup', 2 * 150 + 5, middle);
    expect(document.querySelectorAll('.timelineSnapGuide')).toHaveLength(0);
    expect(lastLayout()).toBe('c1@0.00 c3@2.00 c2@3.00');
    expect(commits).toHaveLength(1);
  });

  it.each([
    [true, 'c1@0.00 c2@2.00 c3@4.00'],
    [false, 'c1@0.00 c2@2.00 c3@5.00'],
  ])('with the magnet %s drops a file held past the end at %s', async (magnet, layout) => {
    await mount(magnet, [clip('c1'), clip('c2')], [source, file('s2', 1)]);
    overTimeline();
    carry(['s2']);
    await pointer('pointermove', 405, 600);
    await pointer('pointermove', 5 * 150, middle);
    await pointer('pointerup', 5 * 150, middle);
    expect(lastLayout()).toBe(layout);
  });

  it('lands a file held above the storyline on a new track 1, and one held over a full track on a new track on top', async () => {
    await mount(true, [clip('c1'), clip('c2')], [source, file('s2', 1), file('s3', 3)]);
    const placed = (edit: ClipEdit) => edit.lifted?.map((l) => `${l.id}@${l.videoTrack}:${(l.connectStartSec as number).toFixed(2)}`);
    overTimeline();
    carry(['s3']);
    await pointer('pointermove', 405, 600);
    let s = scale();
    await pointer('pointermove', 1 * s, rowTop(0) - 20);
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00 c3@1:1.00');
    await pointer('pointerup', 1 * s, rowTop(0) - 20);
    expect(commits.map(placed)).toEqual([['c3@1:1.00']]);
    // Track 1 has no room for a second of file within a second of 2.5 s, where it is held.
    carry(['s2']);
    await pointer('pointermove', 405, 600);
    s = scale();
    await pointer('pointermove', 2.5 * s, rowTop(1) + 28);
    await pointer('pointerup', 2.5 * s, rowTop(1) + 28);
    expect(placed(commits[1]!)).toEqual(['c3@1:1.00', 'c4@2:2.50']);
    expect(lastLayout()).toBe('c1@0.00 c2@2.00');
  });

  it('drops nothing on Escape, nor for a file without a duration', async () => {
    await mount(true, [clip('c1'), clip('c2')], [source, file('s2', 1), file('s3', 0)]);
    overTimeline();
    carry(['s2']);
    await pointer('pointermove', 300, middle);
    expect(shape()).toContain('c3@0');
    await press('Escape');
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00');
    expect(document.querySelector('.poolDragGhost')).toBeNull();
    await pointer('pointerup', 300, middle);
    carry(['s3']);
    await pointer('pointermove', 300, middle);
    expect(document.querySelector<HTMLElement>('.poolDragGhost')!.dataset.placed).toBe('false');
    await pointer('pointerup', 300, middle);
    expect(commits).toEqual([]);
    expect(shape()).toBe('c1@0:0.00 c2@0:2.00');
  });
});

describe('moving a detached sound between audio tracks', () => {
  const sound = (id: string) => document.querySelector<HTMLElement>(`.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`)!;
  const audioRow = (track: number) => 170 + track * 60 + 28;
  it.each([
    ['onto the row below, free at its time', 2.5, 'Moved the audio of clip 2 to audio track 2', 1, 0],
    ['onto the row below where another sound plays, so staying on its own row', 1, 'Moved the audio of clip 2', 0, -1.5],
  ])('%s', async (_, toSec, notice, track, offset) => {
    await mount(false, [{ ...clip('c1'), linked: false, audioTrack: 1 }, { ...clip('c2'), linked: false }]);
    const s = scale();
    await pointer('pointerdown', 2.5 * s, audioRow(0), sound('c2'));
    for (const step of [0.5, 1]) {
      await pointer('pointermove', (2.5 + (toSec - 2.5) * step) * s, audioRow(0) + (audioRow(1) - audioRow(0)) * step);
      await frames(20);
    }
    await pointer('pointerup', toSec * s, audioRow(1));
    expect(commits).toHaveLength(1);
    const moved = commits[0]!.clips[1]!;
    expect([moved.audioTrack ?? 0, Number(moved.audioOffsetSec ?? 0)]).toEqual([track, offset]);
    expect(notices).toEqual([notice]);
  });
});

describe('moving detached sounds together', () => {
  const sound = (id: string) => document.querySelector<HTMLElement>(`.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`)!;
  const both = async () => {
    await mount(false, [{ ...clip('c1'), linked: false }, { ...clip('c2'), linked: false }]);
    await click(sound('c1'), { ctrlKey: true });
    await click(sound('c2'), { ctrlKey: true });
    expect(selected).toEqual([
      { clipId: 'c1', lane: 'audio' },
      { clipId: 'c2', lane: 'audio' },
    ]);
  };

  it('shifts both by the drag of one, as one step that keeps the selection', async () => {
    await both();
    const s = scale();
    await pointer('pointerdown', 2.5 * s, 200, sound('c2'));
    await pointer('pointermove', 3.2 * s, 200);
    await frames(20);
    await pointer('pointerup', 3.2 * s, 200);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips.map((c) => Number(c.audioOffsetSec).toFixed(2))).toEqual(['0.70', '0.70']);
    expect(notices).toEqual(['Moved 2 clips']);
    expect(selected).toHaveLength(2);
  });

  it('selects the pressed sound alone on a press without a drag', async () => {
    await both();
    await pointer('pointerdown', 2.5 * scale(), 200, sound('c2'));
    await pointer('pointerup', 2.5 * scale(), 200);
    expect(commits).toEqual([]);
    expect(selected).toEqual([{ clipId: 'c2', lane: 'audio' }]);
  });

  it('moves nothing when an edit arrives during the drag, or after Escape', async () => {
    await both();
    const s = scale();
    await pointer('pointerdown', 2.5 * s, 200, sound('c2'));
    await pointer('pointermove', 3.2 * s, 200);
    await frames(20);
    await actAsync(() => outside!({ clips: [{ ...clip('c1'), linked: false }, { ...clip('c2'), linked: false }, clip('c3')] }));
    await pointer('pointerup', 3.2 * s, 200);
    expect(commits).toEqual([]);
    await pointer('pointerdown', 2.5 * s, 200, sound('c2'));
    await pointer('pointermove', 3.2 * s, 200);
    await frames(20);
    await press('Escape');
    await pointer('pointerup', 3.2 * s, 200);
    expect(commits).toEqual([]);
  });
});

describe('drag marks in the rows', () => {
  const inner = () => document.querySelector<HTMLElement>('.timelineInner')!;
  const ghosts = () =>
    [...document.querySelectorAll<HTMLElement>('.timelineDropGhost')].map((g) => {
      const row = g.closest<HTMLElement>('[data-video-track], [data-audio-track]')!;
      const where = row.dataset.videoTrack !== undefined ? `v${row.dataset.videoTrack}` : `a${row.dataset.audioTrack}`;
      const line = g.querySelector('.timelineDropLine') ? '|' : '';
      return `${where}:${line}${Number(g.style.getPropertyValue('--card-start')).toFixed(2)}+${Number(g.style.getPropertyValue('--card-length')).toFixed(2)}`;
    });
  const pull = (selector = '.timelineMagnetPull') => {
    const shown = document.querySelector<HTMLElement>(selector);
    if (!shown) return null;
    const start = Number(shown.style.getPropertyValue('--card-start'));
    return `v${shown.closest<HTMLElement>('[data-video-track]')!.dataset.videoTrack}:${start.toFixed(2)}-${(start + Number(shown.style.getPropertyValue('--card-length'))).toFixed(2)}`;
  };
  const magnetPulling = () => document.querySelector('[aria-label="Magnetic timeline"]')!.hasAttribute('data-pulling');
  const rowMarks = (selector: string) =>
    [...document.querySelectorAll<HTMLElement>(selector)].map((row) => {
      const track = row.dataset.videoTrack ?? row.dataset.audioTrack;
      const slot = row.hasAttribute('data-video-track-slot') || row.hasAttribute('data-audio-track-slot');
      return `${track}${slot ? 's' : ''}${row.hasAttribute('data-open') ? 'o' : ''}${row.getAttribute('aria-hidden') === 'true' ? 'h' : ''}${row.dataset.slotEdge ? `(${row.dataset.slotEdge})` : ''}`;
    });

  it('shows where a moved clip lands while it floats at the pointer, the magnet over the stretch it pulls shut, and settles on release', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, card('c1'));
    await pointer('pointermove', 3.5 * s, middle);
    await frames(20);
    // Held from 3 s on, the clip lands after the second one at 2 s: the magnet pulls it a second left.
    expect(inner().hasAttribute('data-clip-drag')).toBe(true);
    expect(ghosts()).toEqual(['v0:|2.00+2.00']);
    expect(card('c1').hasAttribute('data-dragging')).toBe(true);
    expect(card('c2').hasAttribute('data-dragging')).toBe(false);
    expect(parseFloat(inner().style.getPropertyValue('--drag-float'))).toBeCloseTo(s, 3);
    expect(pull()).toBe('v0:2.00-3.00');
    expect(magnetPulling()).toBe(true);
    await pointer('pointerup', 3.5 * s, middle);
    expect(lastLayout()).toBe('c2@0.00 c1@2.00');
    expect(inner().hasAttribute('data-clip-drag')).toBe(false);
    expect(ghosts()).toEqual([]);
    expect(card('c1').hasAttribute('data-dragging')).toBe(false);
    expect(inner().style.getPropertyValue('--drag-float')).toBe('');
    // The magnet stays over the closed stretch while the clip glides in, then goes.
    expect(pull('.timelineMagnetPull[data-motion="settle"]')).toBe('v0:2.00-3.00');
    await frames(2200);
    expect(pull()).toBeNull();
    expect(magnetPulling()).toBe(false);
  });

  it('with the magnet off floats the clip where it lands and shows no pull; Escape takes the marks away', async () => {
    await mount(false);
    const s = scale();
    await pointer('pointerdown', 0.5 * s, middle, card('c1'));
    await pointer('pointermove', 4.5 * s, middle);
    await frames(20);
    expect(ghosts()).toEqual(['v0:|4.00+2.00']);
    expect(inner().style.getPropertyValue('--drag-float')).toBe('');
    expect(pull()).toBeNull();
    await press('Escape');
    expect(ghosts()).toEqual([]);
    expect(inner().hasAttribute('data-clip-drag')).toBe(false);
    expect(card('c1').hasAttribute('data-dragging')).toBe(false);
    expect(rowMarks('.filmstripLane')).toEqual(['0']);
    await pointer('pointerup', 4.5 * s, middle);
    expect(commits).toEqual([]);
    expect(pull()).toBeNull();
  });

  it('keeps a hidden row ready above the top track that opens when a clip is taken up there, marking the carried card', async () => {
    await mount();
    const s = scale();
    await pointer('pointerdown', 2.5 * s, middle, card('c2'));
    await pointer('pointermove', 2.5 * s + 10, middle);
    await frames(20);
    expect(rowMarks('.filmstripLane')).toEqual(['1sh', '0']);
    await pointer('pointermove', 1.5 * s, rowTop(0) - 20);
    await frames(20);
    expect(rowMarks('.filmstripLane')).toEqual(['2sh', '1so', '0']);
    // Drawn in its own row, it floats up into the opened one.
    expect(card('c2').closest<HTMLElement>('[data-video-track]')!.dataset.videoTrack).toBe('0');
    expect(card('c2').style.getPropertyValue('--video-drag-y')).toBe('-60px');
    expect(card('c2').dataset.trackDragging).toBe('video');
    expect(ghosts()).toEqual([]);
    expect(inner().hasAttribute('data-clip-drag')).toBe(false);
    await pointer('pointerup', 1.5 * s, rowTop(0) - 20);
    expect(rowMarks('.filmstripLane')).toEqual(['1', '0']);
    expect(card('c2').hasAttribute('data-track-dragging')).toBe(false);
    expect(card('c2').closest<HTMLElement>('[data-video-track]')!.dataset.videoTrack).toBe('1');
    expect(card('c2').style.getPropertyValue('--video-drag-y')).toBe('');
  });

  it('opens the audio row a dragged sound is taken to and marks the sound', async () => {
    await mount(true, [clip('c1'), { ...clip('c2'), linked: false }]);
    const s = scale();
    const sound = () => document.querySelector<HTMLElement>('.timelineClipCard[data-lane="audio"][data-clip-id="c2"]')!;
    await pointer('pointerdown', 2.5 * s, 200, sound());
    await pointer('pointermove', 3 * s, 260);
    await frames(20);
    expect(rowMarks('.timelineTrack')).toEqual(['-1sh(start)', '0', '1so', '2sh']);
    expect(sound().hasAttribute('data-audio-dragging')).toBe(true);
    // It floats from its own row to the opened one below, 60 px down.
    expect(sound().closest<HTMLElement>('[data-audio-track]')!.dataset.audioTrack).toBe('0');
    expect(sound().style.getPropertyValue('--audio-drag-y')).toBe('60px');
    await pointer('pointerup', 3 * s, 260);
    expect(rowMarks('.timelineTrack')).toEqual(['0', '1']);
    expect(sound().hasAttribute('data-audio-dragging')).toBe(false);
    expect(sound().closest<HTMLElement>('[data-audio-track]')!.dataset.audioTrack).toBe('1');
    expect(sound().style.getPropertyValue('--audio-drag-y')).toBe('');
  });

  it('marks the timeline with the side being trimmed, and with the end while a gap is resized', async () => {
    await mount();
    const s = scale();
    const handle = card('c1').querySelector<HTMLElement>('[data-side="in"]')!;
    await pointer('pointerdown', 1, middle, handle);
    await pointer('pointermove', 0.5 * s, middle);
    await frames(20);
    expect(inner().dataset.edgeTrimming).toBe('in');
    await pointer('pointerup', 0.5 * s, middle);
    expect(inner().hasAttribute('data-edge-trimming')).toBe(false);
  });

  it('draws material held over the storyline as ghosts where it lands, and opens a new track held above it', async () => {
    const file = { id: 's2', sourcePath: '/m/s2.mp4', proxyPath: '/m/s2.mp4', info: { duration: 1, hasVideo: true, hasAudio: true, frameRate: 25 } };
    await mount(true, [clip('c1'), clip('c2')], [source, file]);
    document.elementFromPoint = () => document.querySelector('.timeline');
    try {
      startPoolItemDrag({ button: 0, pointerId: 1, clientX: 400, clientY: 600 }, () => ({ ids: ['s2'], pressedId: 's2', label: 's2', cardOf: () => null }));
      await pointer('pointermove', 405, 600);
      // 150 px/s while held (4 s and the 1 s file in three quarters of the lane); 5 px past 2 s snaps there.
      await pointer('pointermove', 2 * 150 + 5, middle);
      const held = document.querySelector<HTMLElement>('.timelinePoolGhost')!;
      expect(held.tagName).toBe('DIV');
      expect(held.getAttribute('aria-hidden')).toBe('true');
      expect(held.dataset.poolSource).toBe('s2');
      expect(held.textContent).toContain('s2.mp4');
      expect(ghosts()).toEqual(['v0:|2.00+1.00']);
      expect(document.querySelector('.timelineDropLine')!.hasAttribute('data-snapped')).toBe(true);
      expect(inner().style.getPropertyValue('--drag-float')).toBe('');
      // Above the storyline row it goes onto a new track 1, which opens; a track placement has no landing ghost.
      await pointer('pointermove', 1 * scale(), rowTop(0) - 20);
      expect(rowMarks('.filmstripLane')).toEqual(['2sh', '1so', '0']);
      expect(ghosts()).toEqual([]);
      await press('Escape');
      expect(rowMarks('.filmstripLane')).toEqual(['0']);
      expect(document.querySelector('.timelinePoolGhost')).toBeNull();
      await pointer('pointerup', 1 * scale(), rowTop(0) - 20);
    } finally {
      Reflect.deleteProperty(document, 'elementFromPoint');
      vi.runOnlyPendingTimers();
    }
  });
});

describe('lean cards at a far-out zoom', () => {
  // 200 clips of 2 s fit 1000 px at 2.5 px/s: every card is 5 px wide.
  const many = Array.from({ length: 200 }, (_, i) => clip(`c${i}`));
  // The row's canvas while it paints cards: an empty row keeps its canvas hidden.
  const leanCanvas = () => document.querySelector<HTMLCanvasElement>('canvas.timelineLeanCards[data-lane="video"]:not([data-empty])');
  /** The rectangles filled on the lean canvas since the last look. */
  let fills: number[][] = [];
  /** The frames drawn on it since the last look. */
  let strokes: number[][] = [];
  /** Every drawing call on a canvas since the last look. */
  let drawn: string[] = [];
  beforeEach(() => {
    fills = [];
    strokes = [];
    drawn = [];
    const context = new Proxy({} as Record<string, unknown>, {
      get: (target, name) =>
        target[name as string] ??
        ((...args: number[]) => {
          drawn.push(String(name));
          if (name === 'fillRect') fills.push(args);
          if (name === 'strokeRect') strokes.push(args);
        }),
    });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('timelineLeanCards') ? 56 : 0;
    });
  });

  it('paints them on one canvas, where a press selects the card under the pointer and that card is drawn as an element', async () => {
    await mount(true, many);
    const s = scale();
    expect(2 * s).toBeLessThan(12);
    expect(document.querySelectorAll('.timelineClipCard[data-lane="video"]')).toHaveLength(0);
    expect(leanCanvas()).not.toBeNull();
    // Each card's frame is drawn where its element would stand, from its start for its length.
    const frames = strokes.filter((f) => f[3] > 54);
    expect(frames).toHaveLength(200);
    expect(frames[3]).toEqual([6 * s + 0.5, 0.5, 2 * s - 1, 55]);
    // The cards stand side by side: their opaque face is filled once, across all of them.
    expect(fills.filter((f) => f[3] === 56)).toEqual([[0, 0, 400 * s, 56]]);
    // Their sound rides inside them: each has its band along the bottom.
    expect(fills.filter((f) => f[1] === 28 && f[3] === 28)).toHaveLength(200);

    await pointer('pointerdown', 7 * s, middle, leanCanvas()!);
    await pointer('pointerup', 7 * s, middle);
    expect(selected).toEqual([{ clipId: 'c3', lane: null }]);
    expect(card('c3')).not.toBeNull();
    expect(document.querySelectorAll('.timelineClipCard[data-lane="video"]')).toHaveLength(1);

    await actAsync(() => {
      leanCanvas()!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 11 * s, clientY: middle }));
    });
    expect(selected).toEqual([{ clipId: 'c5', lane: null }]);
    expect(menuItems().length).toBeGreaterThan(0);
  });

  it('drags a card taken from the canvas along the storyline', async () => {
    await mount(true, many);
    const s = scale();
    await pointer('pointerdown', 7 * s, middle, leanCanvas()!);
    for (const t of [9, 11, 13, 15.5]) {
      await pointer('pointermove', t * s, middle);
      await frames(20);
    }
    await pointer('pointerup', 15.5 * s, middle);
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips.slice(0, 8).map((c) => c.id)).toEqual(['c0', 'c1', 'c2', 'c4', 'c5', 'c6', 'c7', 'c3']);
  });

  const zoomIn = () => actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: '=', code: 'Equal', ctrlKey: true, bubbles: true, cancelable: true })));
  const zoomUntil = async (cardPx: number) => {
    for (let i = 0; i < 30 && 2 * scale() < cardPx; i += 1) await zoomIn();
  };
  const zoomUntilElements = () => zoomUntil(24);

  it('draws them as elements again once a zoom has made them wide enough and rested', async () => {
    await mount(true, many);
    await zoomUntilElements();
    expect(2 * scale()).toBeGreaterThanOrEqual(24);
    // While the zoom runs they are still painted: its steps mount and unmount no cards.
    expect(leanCanvas()).not.toBeNull();
    expect(document.querySelectorAll('.timelineClipCard[data-lane="video"]')).toHaveLength(0);
    await actAsync(() => vi.advanceTimersByTime(200));
    expect(leanCanvas()).toBeNull();
    expect(document.querySelectorAll('.timelineClipCard[data-lane="video"]').length).toBeGreaterThan(1000 / (2 * scale()) - 1);
    // The row keeps its canvas hidden and sized for the view, its box taking no room in the lane,
    // and draws nothing as the view moves.
    const kept = document.querySelector<HTMLCanvasElement>('canvas.timelineLeanCards[data-lane="video"]');
    expect(kept?.width).toBe(WIDTH);
    expect([kept?.style.width, kept?.style.transform]).toEqual(['0px', '']);
    drawn = [];
    const scroller = document.getElementById('waveform-track')!;
    await actAsync(() => {
      scroller.scrollLeft = 30;
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(drawn).toEqual([]);
  });

  it('keeps the elements through a zoom of one step, and paints the cards from the second step of a run', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    const elements = () => document.querySelectorAll('.timelineClipCard[data-lane="video"]').length;
    await zoomIn();
    expect(leanCanvas()).toBeNull();
    expect(elements()).toBeGreaterThan(WIDTH / (2 * scale()) - 1);
    await actAsync(() => vi.advanceTimersByTime(200));
    await zoomIn();
    expect(leanCanvas()).toBeNull();
    await zoomIn();
    expect(leanCanvas()).not.toBeNull();
    expect(elements()).toBe(0);
  });

  it('ends a run with a fit, whose cards are elements at once', async () => {
    // 20 clips of 2 s fit 1000 px with cards 50 px wide.
    await mount(true, many.slice(0, 20));
    await zoomIn();
    await zoomIn();
    expect(leanCanvas()).not.toBeNull();
    await actAsync(() => document.querySelector<HTMLButtonElement>('.timelineToolbar button[aria-label="Fit"]')!.click());
    expect(leanCanvas()).toBeNull();
    expect(document.querySelectorAll('.timelineClipCard[data-lane="video"]')).toHaveLength(20);
  });

  it('fits from a rested zoom in two frames: the cards in view painted where they stand, then the fit with its elements', async () => {
    await mount(true, many.slice(0, 20));
    const fitted = scale();
    await zoomIn();
    await frames(200);
    const zoomed = scale();
    const elements = () => document.querySelectorAll('.timelineClipCard[data-lane="video"]').length;
    expect([leanCanvas(), elements() > 0]).toEqual([null, true]);
    await actAsync(() => document.querySelector<HTMLButtonElement>('.timelineToolbar button[aria-label="Fit"]')!.click());
    expect(scale()).toBe(zoomed);
    expect(leanCanvas()).not.toBeNull();
    expect(elements()).toBe(0);
    await frames(16);
    expect(scale()).toBeCloseTo(fitted, 6);
    expect(leanCanvas()).toBeNull();
    expect(elements()).toBe(20);
    // A fit that zooms in lands at once: the cards it leaves are the wider for it.
    await actAsync(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: '-', code: 'Minus', ctrlKey: true, bubbles: true, cancelable: true })));
    await frames(200);
    expect(scale()).toBeLessThan(fitted);
    await actAsync(() => document.querySelector<HTMLButtonElement>('.timelineToolbar button[aria-label="Fit"]')!.click());
    expect(scale()).toBeCloseTo(fitted, 6);
    // The editor's accessor reads the view back at once (and where no frame comes): its fit lands in one go.
    await zoomIn();
    await frames(200);
    expect(scale()).toBeGreaterThan(fitted);
    await actAsync(() => {
      timelineViewport()!.set({ fit: true, startSec: 0 });
    });
    expect(scale()).toBeCloseTo(fitted, 6);
    expect(timelineViewport()!.get()).toMatchObject({ fit: true, startSec: 0 });
  });

  it('paints the cards that show only their media from the second scroll of a run until it rests, but not while a card is dragged', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    const s = scale();
    const scroller = document.getElementById('waveform-track')!;
    const scrollTo = (x: number) =>
      actAsync(() => {
        scroller.scrollLeft = x;
        scroller.dispatchEvent(new Event('scroll'));
      });
    await pointer('pointerdown', 3 * s, middle, card('c1'));
    for (const t of [4, 5, 6]) {
      await pointer('pointermove', t * s, middle);
      await frames(20);
    }
    await scrollTo(20);
    await scrollTo(40);
    expect(leanCanvas()).toBeNull();
    await pointer('pointerup', 6 * s, middle);
    await actAsync(() => vi.advanceTimersByTime(200));

    await scrollTo(60);
    expect(leanCanvas()).toBeNull();
    await scrollTo(80);
    expect(leanCanvas()).not.toBeNull();
    expect(card('c3')).toBeNull();
    await actAsync(() => vi.advanceTimersByTime(200));
    expect(leanCanvas()).toBeNull();
    expect(card('c3')).not.toBeNull();
  });

  it('lets a zoom rest only once no scroll has come for a moment either', async () => {
    await mount(true, many);
    await zoomUntilElements();
    const scroller = document.getElementById('waveform-track')!;
    await actAsync(() => vi.advanceTimersByTime(150));
    await actAsync(() => {
      scroller.scrollLeft = 40;
      scroller.dispatchEvent(new Event('scroll'));
    });
    await actAsync(() => vi.advanceTimersByTime(150));
    expect(leanCanvas()).not.toBeNull();
    await actAsync(() => vi.advanceTimersByTime(60));
    expect(leanCanvas()).toBeNull();
  });

  it('runs the scrolls that come right after a zoom of one step as a run of scrolls', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    const scroller = document.getElementById('waveform-track')!;
    await zoomIn();
    for (const x of [20, 40]) {
      await actAsync(() => {
        scroller.scrollLeft = scroller.scrollLeft + x;
        scroller.dispatchEvent(new Event('scroll'));
      });
    }
    expect(leanCanvas()).not.toBeNull();
    await actAsync(() => vi.advanceTimersByTime(200));
    expect(leanCanvas()).toBeNull();
  });

  it('keeps painting cards too narrow for trim handles, but not those that show a name, a badge or a keyframe', async () => {
    const shown: [string, Partial<ProjectClip>][] = [
      ['a muted sound', { audioSettings: { muted: true } } as Partial<ProjectClip>],
      ['a speed', { speed: 50, speedBar: false } as Partial<ProjectClip>],
      ['a keyframe', { keyframes: { scale: [{ t: 0.5, value: 2 }] } } as Partial<ProjectClip>],
    ];
    await mount(true, [...shown.map(([, extra], i) => ({ ...clip(`x${i}`), ...extra })), ...many.slice(0, 190)]);
    await zoomUntil(12);
    const px = 2 * scale();
    expect(px).toBeGreaterThanOrEqual(12);
    expect(px).toBeLessThan(24);
    expect(leanCanvas()).not.toBeNull();
    expect(card('c0')).toBeNull();
    expect(card('c50')).toBeNull();
    shown.forEach(([what], i) => expect(card(`x${i}`), what).not.toBeNull());
  });

  it('keeps the card holding the keyboard focus an element while a zoom paints the others and narrows the window', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    card('c1').focus();
    await zoomIn();
    await zoomIn();
    expect(leanCanvas()).not.toBeNull();
    expect(card('c0')).toBeNull();
    expect(document.activeElement).toBe(card('c1'));
  });

  it('mounts the cards wherever a scroll takes the view and lets go of those it left', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    expect(card('c0')).not.toBeNull();
    const cardPx = 2 * scale();
    const scroller = document.getElementById('waveform-track')!;
    await actAsync(() => {
      scroller.scrollLeft = 150 * cardPx;
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(card('c0')).toBeNull();
    expect(card('c150')).not.toBeNull();
    expect(card('c149')).not.toBeNull();
  });

  it('keeps the selected card an element far from the view, where a key may still move or delete it', async () => {
    await mount(true, many);
    await zoomUntilElements();
    await actAsync(() => vi.advanceTimersByTime(200));
    const cardPx = 2 * scale();
    await click(card('c2'));
    expect(selected).toEqual([{ clipId: 'c2', lane: null }]);
    const scroller = document.getElementById('waveform-track')!;
    await actAsync(() => {
      scroller.scrollLeft = 150 * cardPx;
      scroller.dispatchEvent(new Event('scroll'));
    });
    await actAsync(() => vi.advanceTimersByTime(200));
    expect([card('c2') !== null, card('c1'), card('c3')]).toEqual([true, null, null]);
    expect(card('c150')).not.toBeNull();
  });

  it('mounts only the cards in view while a zoom runs, and those beside the view again once it rests', async () => {
    // Keyframes of their own keep them elements while the zoom runs.
    await mount(true, many.map((c) => ({ ...c, keyframes: { scale: [{ t: 0.5, value: 2 }] } }) as ProjectClip));
    await zoomUntilElements();
    const mounted = () => document.querySelectorAll('.timelineClipCard[data-lane="video"]').length;
    const cardPx = 2 * scale();
    const inView = Math.ceil(WIDTH / cardPx);
    const zooming = mounted();
    expect(zooming).toBeGreaterThanOrEqual(inView);
    // A card cut by either edge of the narrow margin is mounted too.
    expect(zooming).toBeLessThanOrEqual(inView + Math.ceil((2 * ZOOMING_MARGIN_PX) / cardPx) + 2);
    await actAsync(() => vi.advanceTimersByTime(200));
    // The view is at the timeline's start: the wide margin comes back after it.
    expect(mounted()).toBeGreaterThan(zooming + 10);
  });
});
