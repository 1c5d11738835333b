// The rendered timeline for its page tests: the pane inside a workspace of its own, the edits,
// notices and speeds it commits kept for the checks, and pointer, key and menu helpers. The page's
// layout is given to the elements the drags measure: a 1000 px scroller whose video rows stand
// 60 px high, track 1 above track 0.

import type { i18n } from 'i18next';
import { useState } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import editor from '../../../locales/en/editor.json';
import type { LiftedClip, ProjectClip } from '../../../project/model/clips';
import { storylineStarts } from '../../../project/model/tracks';
import { englishTexts } from '../../../testing/i18n';
import { actAsync, render, type Rendered } from '../../../testing/render';
import type { ClipEdit } from '../../workspace/history';
import { createPlayheadStore } from '../../workspace/playheadStore';
import { createTranscriptCutSignal, type TranscriptCutSignal } from '../../workspace/cutSignal';
import { WorkspaceContext } from '../../workspace/workspaceContext';
import { useTransitionsController } from '../../workspace/useTransitionsController';
import type { ClipLaneRef } from '../../clip_ops/timelineModel';
import { TimelinePane } from '../TimelinePane';
import '../../../testing/pointerEvent';
import { timelineClipboard } from '../../workspace/clipboard';
import { useEditorMenus, type TimelineEditMenu } from '../../../shell/editorMenus';
import { setClipSpeed } from '../../clip_ops/speed';
import { useOpenGroup } from '../../workspace/useOpenGroup';
import { useKeyframeSelection } from '../../workspace/useKeyframeSelection';
import type { KeyframeMark } from '../../workspace/keyframeMarks';

export const WIDTH = 1000;
export const rowTop = (track: number) => 100 - track * 60;

export function boxOf(element: Element): DOMRect {
  const box = (left: number, top: number, width: number, height: number) =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  if (element.classList.contains('timelineScroll')) return box(0, 0, WIDTH, 300);
  const track = (element as HTMLElement).dataset?.videoTrack;
  if (track !== undefined) return box(0, rowTop(Number(track)), WIDTH, 56);
  const sound = (element as HTMLElement).dataset?.audioTrack;
  if (sound !== undefined) return box(0, 170 + Number(sound) * 60, WIDTH, 56);
  return box(0, 0, 0, 0);
}

export let texts: i18n;
export let shown: Rendered | null = null;
export let commits: ClipEdit[] = [];
/** The new clip ids of each step that landed as a paste. */
export let pastes: string[][] = [];
export let outside: ((edit: ClipEdit) => void) | null = null;
export let selected: readonly ClipLaneRef[] = [];
export let notices: string[] = [];
export let speeds: [string, number][] = [];
export let inspectorFolds: boolean[] = [];
export let playheadStore: ReturnType<typeof createPlayheadStore> | null = null;
export let cutSignal: TranscriptCutSignal | null = null;
export let keySelection: readonly KeyframeMark[] = [];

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

export const clip = (id: string): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] });
export const source = { id: 's1', sourcePath: '/m/walk.mp4', proxyPath: '/m/walk.mp4', info: { duration: 2, hasVideo: true, hasAudio: true, frameRate: 25 } };

export function Harness({ magnet, clips, lifted, sources }: { magnet: boolean; clips: ProjectClip[]; lifted: LiftedClip[]; sources: (typeof source)[] }) {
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

export let editMenu: TimelineEditMenu | null = null;
export function MenuProbe() {
  editMenu = useEditorMenus().timeline;
  return null;
}

export async function mount(magnet = true, clips = [clip('c1'), clip('c2')], sources = [source], lifted: LiftedClip[] = []) {
  shown = await render(
    <I18nextProvider i18n={texts}>
      <Harness magnet={magnet} clips={clips} lifted={lifted} sources={sources} />
    </I18nextProvider>,
  );
}

/** Pixels per second of the drawn lane. */
export const scale = () => {
  const inner = document.querySelector<HTMLElement>('.timelineInner')!;
  const duration = Number(inner.style.getPropertyValue('--lane-duration'));
  return parseFloat(inner.style.width) / duration;
};
export const card = (id: string) => document.querySelector<HTMLElement>(`.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`)!;
/** The video row a card shows on: the row it is drawn in, less the rows it floats up (60 px each). */
export const shownRow = (c: HTMLElement) =>
  Number(c.closest<HTMLElement>('[data-video-track]')!.dataset.videoTrack) - Math.round(parseFloat(c.style.getPropertyValue('--video-drag-y') || '0') / 60);
export const shape = () =>
  [...document.querySelectorAll<HTMLElement>('.timelineClipCard[data-lane="video"]')]
    .map((c) => `${c.dataset.clipId}@${shownRow(c)}:${Number(c.style.getPropertyValue('--card-start')).toFixed(2)}`)
    .sort()
    .join(' ');
export const lastLayout = () => {
  const last = commits[commits.length - 1]!;
  const starts = storylineStarts(last.clips, last.headGapSec ?? 0);
  return last.clips.map((c, i) => `${c.id}@${starts[i]!.toFixed(2)}`).join(' ');
};

export const pointer = (type: string, x: number, y: number, target: EventTarget = window) =>
  actAsync(() => {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === 'pointerup' ? 0 : 1, pointerId: 1 }));
  });
export const frames = (ms: number) => actAsync(() => vi.advanceTimersByTime(ms));
export const middle = rowTop(0) + 28;
export const menuItems = () => [...document.querySelectorAll<HTMLButtonElement>('[role="menu"] [role="menuitem"]')].map((b) => b.textContent);
export const openMenu = (element: HTMLElement) =>
  actAsync(() => {
    element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 }));
  });
export const choose = (label: string) => actAsync(() => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === label)!.click());
export const press = (key: string, init: KeyboardEventInit = {}) =>
  actAsync(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
export const click = async (element: HTMLElement, init: PointerEventInit = {}) => {
  await actAsync(() => element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: 20, clientY: middle, button: 0, buttons: 1, pointerId: 1, ...init })));
  await pointer('pointerup', 20, middle);
};

/** Takes the shown page away, and shows what `next` renders (if anything) in its place. */
export async function replaceShown(next?: () => Promise<Rendered>): Promise<void> {
  await shown?.unmount();
  shown = next ? await next() : null;
}
