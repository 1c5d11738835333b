// Clip drags on the rendered timeline, driven by pointer events on its cards and the window. The
// page's layout is given to the elements the drags measure: a 1000 px scroller whose video rows
// stand 60 px high, track 1 above track 0.

import type { i18n } from 'i18next';
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import editor from '../../locales/en/editor.json';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { storylineStarts } from '../../project/model/tracks';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import type { ClipEdit } from '../workspace/history';
import { createPlayheadStore } from '../workspace/playheadStore';
import { createTranscriptCutSignal, type TranscriptCutSignal } from '../workspace/cutSignal';
import { WorkspaceContext } from '../workspace/workspaceContext';
import { useTransitionsController } from '../workspace/useTransitionsController';
import type { ClipLaneRef } from '../clip_ops/timelineModel';
import { TimelinePane } from './TimelinePane';
import '../../testing/pointerEvent';
import { timelineClipboard } from '../workspace/clipboard';
import { timelineViewport } from './viewportAccessor';
import { useEditorMenus, type TimelineEditMenu } from '../../shell/editorMenus';
import { startPoolItemDrag } from '../workspace/poolDrag';
import { setClipSpeed } from '../clip_ops/speed';
import { useOpenGroup } from '../workspace/useOpenGroup';
import { useKeyframeSelection } from '../workspace/useKeyframeSelection';
import type { KeyframeMark } from '../workspace/keyframeMarks';
import { ZOOMING_MARGIN_PX } from './scale';

const WIDTH = 1000;
const rowTop = (track: number) => 100 - track * 60;

function boxOf(element: Element): DOMRect {
  const box = (left: number, top: number, width: number, height: number) =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  if (element.classList.contains('timelineScroll')) return box(0, 0, WIDTH, 300);
  const track = (element as HTMLElement).dataset?.videoTrack;
  if (track !== undefined) return box(0, rowTop(Number(track)), WIDTH, 56);
  const sound = (element as HTMLElement).dataset?.audioTrack;
  if (sound !== undefined) return box(0, 170 + Number(sound) * 60, WIDTH, 56);
  return box(0, 0, 0, 0);
}

let texts: i18n;
let shown: Rendered | null = null;
let commits: ClipEdit[] = [];
/** The new clip ids of each step that landed as a paste. */
let pastes: string[][] = [];
let outside: ((edit: ClipEdit) => void) | null = null;
let selected: readonly ClipLaneRef[] = [];
let notices: string[] = [];
let speeds: [string, number][] = [];
let inspectorFolds: boolean[] = [];
let playheadStore: ReturnType<typeof createPlayheadStore> | null = null;
let cutSignal: TranscriptCutSignal | null = null;
let keySelection: readonly KeyframeMark[] = [];

beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});
beforeEach(() => {
  localStorage.clear();
  timelineClipboard.write({ version: 1, projectId: '', sources: [], entries: [] });
  commits = [];
  pastes = [];
  selected = [];
  notices = [];
  speeds = [];
  inspectorFolds = [];
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'clearTimeout', 'Date'] });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return boxOf(this);
  });
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('timelineScroll') ? WIDTH : 0;
  });
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const clip = (id: string): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] });
const source = { id: 's1', sourcePath: '/m/walk.mp4', proxyPath: '/m/walk.mp4', info: { duration: 2, hasVideo: true, hasAudio: true, frameRate: 25 } };

function Harness({ magnet, clips, lifted, sources }: { magnet: boolean; clips: ProjectClip[]; lifted: LiftedClip[]; sources: (typeof source)[] }) {
  const [edit, setEdit] = useState<{ clips: ProjectClip[]; lifted: LiftedClip[]; headGapSec: number }>({
    clips,
    lifted,
    headGapSec: 0,
  });
  const [selection, setSelection] = useState<readonly ClipLaneRef[]>([]);
  const { openGroupId, handleOpenGroup } = useOpenGroup(edit.clips, edit.lifted);
  const [playhead] = useState(() => createPlayheadStore(9));
  playheadStore = playhead;
  const [signal] = useState(createTranscriptCutSignal);
  cutSignal = signal;
  selected = selection;
  const apply = (next: ClipEdit) => setEdit((now) => ({ clips: next.clips, lifted: next.lifted ?? now.lifted, headGapSec: next.headGapSec ?? now.headGapSec }));
  outside = apply;
  const applyClips = (next: ClipEdit) => {
    commits.push(next);
    apply(next);
  };
  const transitions = useTransitionsController({
    storyline: edit.clips,
    lifted: edit.lifted,
    headGapSec: edit.headGapSec,
    sources,
    applyClips,
    showUndoable: (text) => notices.push(text),
    showNotice: (text) => notices.push(text),
    clipSelection: selection,
    setClipSelection: setSelection,
  });
  const keys = useKeyframeSelection({
    tip: { current: { clips: edit.clips, liftedClips: edit.lifted } },
    applyClips,
    showUndoable: (text) => notices.push(text),
    removedText: (count) => `Removed ${count}`,
  });
  keySelection = keys.selectedKeyframes;
  const ws = {
    ...keys,
    transitions,
    clips: edit.clips,
    liftedClips: edit.lifted,
    freezePreviewClips: edit.clips,
    durationPreviewLifted: edit.lifted,
    headGapSec: edit.headGapSec,
    sources: [...sources],
    missingSourceIds: [],
    isDesktop: false,
    busy: false,
    addingMedia: false,
    addPastedSources: () => undefined,
    projectId: 'p1',
    magneticTimeline: magnet,
    handleToggleMagneticTimeline: () => undefined,
    openGroupId,
    handleOpenGroup,
    handleUndo: () => undefined,
    handleRedo: () => undefined,
    historyStatus: { pos: 0, stackLength: 1 },
    playhead,
    cutSignal: signal,
    clipSelection: selection,
    setClipSelection: setSelection,
    applyClips,
    applyPastedClips: (next: ClipEdit, newIds: readonly string[]) => {
      pastes.push([...newIds]);
      commits.push(next);
      apply(next);
    },
    showUndoable: (text: string) => notices.push(text),
    showInfo: (text: string) => notices.push(text),
    setInspectorCollapsed: (folded: boolean) => inspectorFolds.push(folded),
    handleSetSpeedBar: (ids: readonly string[], shown: boolean) =>
      applyClips({ clips: edit.clips.map((c) => (ids.includes(c.id) ? { ...c, speedBar: shown } : c)) }),
    handleSetClipSpeed: (id: string, percent: number) => {
      speeds.push([id, percent]);
      applyClips({ clips: setClipSpeed(edit.clips, id, percent) as ProjectClip[] });
    },
    output: { fps: 25 },
    pendingSilenceOverlay: [],
    blipOverlay: [],
  };
  return (
    <WorkspaceContext.Provider value={ws}>
      <TimelinePane active />
      <MenuProbe />
    </WorkspaceContext.Provider>
  );
}

let editMenu: TimelineEditMenu | null = null;
function MenuProbe() {
  editMenu = useEditorMenus().timeline;
  return null;
}

async function mount(magnet = true, clips = [clip('c1'), clip('c2')], sources = [source], lifted: LiftedClip[] = []) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <Harness magnet={magnet} clips={clips} lifted={lifted} sources={sources} />
    </I18nextProvider>,
  );
}

/** Pixels per second of the drawn lane. */
const scale = () => {
  const inner = document.querySelector<HTMLElement>('.timelineInner')!;
  const duration = Number(inner.style.getPropertyValue('--lane-duration'));
  return parseFloat(inner.style.width) / duration;
};
const card = (id: string) => document.querySelector<HTMLElement>(`.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`)!;
/** The video row a card shows on: the row it is drawn in, less the rows it floats up (60 px each). */
const shownRow = (c: HTMLElement) =>
  Number(c.closest<HTMLElement>('[data-video-track]')!.dataset.videoTrack) - Math.round(parseFloat(c.style.getPropertyValue('--video-drag-y') || '0') / 60);
const shape = () =>
  [...document.querySelectorAll<HTMLElement>('.timelineClipCard[data-lane="video"]')]
    .map((c) => `${c.dataset.clipId}@${shownRow(c)}:${Number(c.style.getPropertyValue('--card-start')).toFixed(2)}`)
    .sort()
    .join(' ');
const lastLayout = () => {
  const last = commits[commits.length - 1]!;
  const starts = storylineStarts(last.clips, last.headGapSec ?? 0);
  return last.clips.map((c, i) => `${c.id}@${starts[i]!.toFixed(2)}`).join(' ');
};

const pointer = (type: string, x: number, y: number, target: EventTarget = window) =>
  actAsync(() => {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === 'pointerup' ? 0 : 1, pointerId: 1 }));
  });
const frames = (ms: number) => actAsync(() => vi.advanceTimersByTime(ms));
const middle = rowTop(0) + 28;
const menuItems = () => [...document.querySelectorAll<HTMLButtonElement>('[role="menu"] [role="menuitem"]')].map((b) => b.textContent);
const openMenu = (element: HTMLElement) =>
  actAsync(() => {
    element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 }));
  });
const choose = (label: string) => actAsync(() => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === label)!.click());
const press = (key: string, init: KeyboardEventInit = {}) =>
  actAsync(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
const click = async (element: HTMLElement, init: PointerEventInit = {}) => {
  await actAsync(() => element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: 20, clientY: middle, button: 0, buttons: 1, pointerId: 1, ...init })));
  await pointer('pointerup', 20, middle);
};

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

  it('splits the clip under the playhead with S', async () => {
    await mount();
    await actAsync(() => playheadStore!.set(2.5));
    await press('s', { code: 'KeyS' });
    expect(commits).toHaveLength(1);
    expect(commits[0]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 2],
      ['c2', 0, 0.5],
      ['c3', 0.5, 2],
    ]);
    expect(notices).toEqual(['Clip split']);
  });

  it('removes the clip before the playhead with Q and after it with W, leaving the key to the page', async () => {
    await mount();
    await actAsync(() => playheadStore!.set(2.5));
    await press('q', { code: 'KeyQ' });
    expect(commits[0]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 2],
      ['c2', 0.5, 2],
    ]);
    expect(playheadStore!.get()).toBe(2);
    await actAsync(() => playheadStore!.set(1));
    const key = new KeyboardEvent('keydown', { key: 'w', code: 'KeyW', bubbles: true, cancelable: true });
    await actAsync(() => window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(false);
    expect(commits[1]!.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, 1],
      ['c2', 0.5, 2],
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
    await shown!.unmount();
    shown = null;
    await mount(true, gapped());
    expect(document.querySelector('.timelineGapRegion')).toBeNull();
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
    await shown!.unmount();
    shown = await render(<MenuProbe />);
    expect(editMenu).toBeNull();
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
  /** Every drawing call on a canvas since the last look. */
  let drawn: string[] = [];
  beforeEach(() => {
    fills = [];
    drawn = [];
    const context = new Proxy({} as Record<string, unknown>, {
      get: (target, name) =>
        target[name as string] ??
        ((...args: number[]) => {
          drawn.push(String(name));
          if (name === 'fillRect') fills.push(args);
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
    // Each card's frame is filled where its element would stand, from its start for its length.
    const frames = fills.filter((f) => f[3] === 56);
    expect(frames).toHaveLength(200);
    // Their sound rides inside them: each has its band along the bottom.
    expect(fills.filter((f) => f[1] === 28 && f[3] === 28)).toHaveLength(200);
    expect(frames[3]![0]).toBeCloseTo(6 * s, 0);
    expect(frames[3]![2]).toBeCloseTo(2 * s, 0);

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
