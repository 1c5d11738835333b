// @vitest-environment jsdom
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import editor from '../../locales/en/editor.json';
import { normalizeDocument, type ProjectDocument } from '../../project/model/document';
import type { UndoHistory } from '../../project/model/history';
import type { ProjectSource } from '../../project/model/sources';
import { normalizeTracks } from '../../project/model/tracks';
import { serviceSlots, type UsageEventFields } from '../../shell/slots';
import { initShortcuts, reloadShortcuts } from '../../shell/shortcuts/shortcutMap';
import { englishTexts } from '../../testing/i18n';
import { actAsync, render, type Rendered } from '../../testing/render';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { applyClips, startHistory, type HistoryRules, type SourceBook } from './history';
import {
  useEditHistory,
  type EditHistory,
  type EditHistoryOptions,
  type EditorNotice,
} from './useEditHistory';

let texts: i18n;
beforeAll(async () => {
  texts = await englishTexts('editor', editor);
});

const rules: HistoryRules = { arrange: normalizeTracks };

function documentOf(value: unknown): ProjectDocument {
  return normalizeDocument(value);
}

const source = (id: string, duration: number): ProjectSource => ({
  id,
  sourcePath: `/v/${id}.mp4`,
  proxyPath: `/v/${id}.mp4`,
  info: { duration, hasAudio: true, hasVideo: true },
});
const sources = [source('s1', 20)];
const words = [
  { id: 'w1', text: 'One', sourceId: 's1', sourceStart: 1, sourceEnd: 1.4, originClipId: 'c1' },
  { id: 'w2', text: 'two', sourceId: 's1', sourceStart: 2, sourceEnd: 2.4, originClipId: 'c1' },
  { id: 'w3', text: 'three', sourceId: 's1', sourceStart: 6, sourceEnd: 6.4, originClipId: 'c2' },
];
const clips = () => [clip('c1', 0, 4), clip('c2', 5, 8)];
const untranscribed = () => documentOf({ sources, clips: clips() });
const transcribed = () => documentOf({ sources, clips: clips(), projectTranscript: { words } });

const book: SourceBook = {
  opened: sources,
  added: [],
  persisted: new Set(['s1']),
  removed: new Set(),
};

let api: EditHistory;
function Probe(props: EditHistoryOptions) {
  api = useEditHistory(props);
  return null;
}

let rendered: Rendered | null = null;
const events: [string, UsageEventFields][] = [];

beforeEach(() => {
  localStorage.clear();
  initShortcuts();
  reloadShortcuts();
  serviceSlots.recordUsageEvent = (name, fields) => events.push([name, fields]);
});
afterEach(async () => {
  await rendered?.unmount();
  rendered = null;
  events.length = 0;
  delete serviceSlots.recordUsageEvent;
  delete serviceSlots.milestonePending;
  delete serviceSlots.reportMilestone;
});

async function mount(change: Partial<EditHistoryOptions> = {}) {
  const notices: EditorNotice[] = [];
  let props: EditHistoryOptions = {
    document: transcribed(),
    rules,
    restoredHistory: null,
    sources: book,
    notify: (notice) => notices.push(notice),
    ...change,
  };
  const tree = () => (
    <I18nextProvider i18n={texts}>
      <Probe {...props} />
    </I18nextProvider>
  );
  rendered = await render(tree());
  return {
    notices,
    rerender: ((more) => {
      props = { ...props, ...more };
      return rendered!.rerender(tree());
    }) as Rerender,
  };
}

type Rerender = (more: Partial<EditHistoryOptions>) => Promise<void>;

/** Shortens the last clip by `by` seconds: a small, real clip edit. */
const trimLast = (by = 0.1) =>
  actAsync(() => {
    const tip = api.tip.clips;
    api.applyClips({
      clips: tip.map((c, i) => (i === tip.length - 1 ? { ...c, out: c.out - by } : c)),
    });
  });

const lastOut = () => api.tip.clips[api.tip.clips.length - 1].out;
const press = (notice: EditorNotice | undefined) => actAsync(() => notice!.action!.onClick());

describe('undo and redo', () => {
  it('move the history, mark the move for its reader and report the usage event', async () => {
    await mount();
    await trimLast();
    await actAsync(() => api.handleUndo());
    expect(api.historyMoveRef.current).toBe('undo');
    expect(api.historyStatus).toEqual({ stackLength: 2, pos: 0 });
    expect(lastOut()).toBe(8);
    api.historyMoveRef.current = null;
    await actAsync(() => api.handleRedo());
    expect(api.historyMoveRef.current).toBe('redo');
    expect(api.historyStatus).toEqual({ stackLength: 2, pos: 1 });
    expect(events).toEqual([
      ['undo', {}],
      ['redo', {}],
    ]);
    expect(api.historyNowRef.current).toMatchObject({ pos: 1 });
    expect(api.historyNowRef.current.stack).toHaveLength(2);
  });

  it('walk back from the first transcription into the legacy edit', async () => {
    await mount({ document: untranscribed() });
    await trimLast();
    await actAsync(() =>
      api.updateAnchored((tip) => (tip.transcript ? null : { transcript: { words } })),
    );
    expect(api.anchoredMode).toBe(true);
    await actAsync(() => api.handleUndo());
    expect(api.anchoredMode).toBe(false);
    expect(lastOut()).toBeCloseTo(7.9, 9);
    await actAsync(() => api.handleUndo());
    expect(lastOut()).toBe(8);
    expect(api.historyStatus.pos).toBe(0);
  });
});

describe('queued operations', () => {
  it('compute each entry from the state its update runs on', async () => {
    await mount();
    await actAsync(() => {
      api.applyAnchored({ cuts: ['w1'] });
      api.updateAnchored((tip) => ({ cuts: [...tip.cuts, 'w3'] }));
    });
    expect(api.anchoredTip.cuts).toEqual(['w1', 'w3']);
    expect(api.historyStatus).toEqual({ stackLength: 3, pos: 2 });
  });

  it('refuse a legacy mask of the wrong length and push one of the right length', async () => {
    await mount({ document: documentOf({ sources, clips: [clip('c1', 0, 4)] }) });
    let results: boolean[] = [];
    await actAsync(() => {
      results = [api.pushLegacyMask([true], 2), api.pushLegacyMask([true, false], 2)];
    });
    expect(results).toEqual([false, true]);
    expect(api.legacyTip.mask).toEqual([true, false]);
    expect(api.historyStatus).toEqual({ stackLength: 2, pos: 1 });
  });
});

describe('an undoable notice', () => {
  it('is a quiet success unless prominent, and its Undo undoes that edit once', async () => {
    const { notices } = await mount();
    await actAsync(() => {
      api.showUndoable('Trimmed the clip', 3000);
      api.applyClips({ clips: [clips()[0], { ...api.tip.clips[1], out: 7 }] });
    });
    const [notice] = notices;
    expect(notice).toMatchObject({
      tone: 'success',
      text: 'Trimmed the clip',
      quiet: true,
      durationMs: 3000,
    });
    expect(notice.action!.label).toBe('Undo');
    await press(notice);
    expect(lastOut()).toBe(8);
    expect(api.historyMoveRef.current).toBe('undo');
    await press(notice);
    expect(api.historyStatus.pos).toBe(0);
    expect(notices[1]).toEqual({
      tone: 'info',
      text: 'That edit is no longer the most recent — press Ctrl+Z to step back.',
    });
  });

  it('explains how to step back once a later edit landed', async () => {
    const { notices } = await mount();
    await actAsync(() => {
      api.showUndoable('Trimmed the clip', undefined, true);
      api.applyClips({ clips: [clips()[0], { ...api.tip.clips[1], out: 7 }] });
    });
    expect(notices[0].quiet).toBe(false);
    await trimLast();
    await press(notices[0]);
    expect(lastOut()).toBeCloseTo(6.9, 9);
    expect(notices[1].text).toBe(
      'That edit is no longer the most recent — press Ctrl+Z to step back.',
    );
  });
});

describe('assistant steps', () => {
  async function threeAssistantSteps() {
    const view = await mount();
    api.agentHandlingRef.current = 1;
    api.agentStepLabelRef.current = 'Tighten pauses';
    for (let n = 0; n < 3; n += 1) await trimLast();
    api.agentHandlingRef.current = 0;
    api.agentStepLabelRef.current = null;
    return view;
  }

  it('are labelled in the status, and undoing one offers the rest', async () => {
    const { notices } = await threeAssistantSteps();
    expect(api.historyStatus).toEqual({ stackLength: 4, pos: 3, undoAgentStep: 'Tighten pauses' });
    expect(api.userEditCountRef.current).toBe(0);
    await actAsync(() => api.handleUndo());
    expect(api.userEditCountRef.current).toBe(1);
    expect(notices).toHaveLength(1);
    expect(notices[0]).toMatchObject({ tone: 'info', text: 'Undid an AI step: Tighten pauses.' });
    expect(notices[0].action!.label).toBe('Undo 2 more AI steps');
    await press(notices[0]);
    expect(api.historyStatus).toEqual({ stackLength: 4, pos: 0 });
    expect(lastOut()).toBe(8);
  });

  it('explain that the history changed when more are pressed after another edit', async () => {
    const { notices } = await threeAssistantSteps();
    await actAsync(() => api.handleUndo());
    await trimLast(0.5);
    const before = api.historyStatus;
    await press(notices[0]);
    expect(api.historyStatus).toEqual(before);
    expect(notices[1]).toEqual({
      tone: 'info',
      text: 'The history changed since then — press Ctrl+Z to step back.',
    });
  });
});

describe('the stored history', () => {
  const removedSource = source('s2', 9);
  /** A stored history one edit ahead of the document, still playing a removed source. */
  function stored(out: number): UndoHistory {
    const start = startHistory(transcribed(), rules);
    const edit = { clips: [clips()[0], { ...clips()[1], out }, clip('c3', 0, 2, {}, 's2')] };
    return { ...applyClips(start, edit, rules).history, retiredSources: [removedSource] };
  }

  it('is brought in once, on its arrival, with its retired sources', async () => {
    const retired: unknown[] = [];
    const { rerender } = await mount({
      restoredHistory: undefined,
      onRestoredSources: (sources) => retired.push(sources),
    });
    expect(api.historyReady).toBe(false);
    await rerender({ restoredHistory: stored(7) });
    expect(api.historyReady).toBe(true);
    expect(api.historyStatus).toEqual({ stackLength: 2, pos: 1 });
    expect(api.tip.clips.map((c) => c.id)).toEqual(['c1', 'c2', 'c3']);
    expect(retired).toEqual([{ add: [removedSource], removed: ['s2'] }]);
    await rerender({ restoredHistory: stored(6) });
    expect(api.tip.clips[1].out).toBe(7);
    expect(retired).toHaveLength(1);
  });

  it.each([
    ['the user edited before it arrived', () => trimLast()],
    ['the store first had none', (rerender: Rerender) => rerender({ restoredHistory: null })],
  ])('is ignored when %s', async (_, before) => {
    const retired: unknown[] = [];
    const { rerender } = await mount({
      restoredHistory: undefined,
      onRestoredSources: (sources) => retired.push(sources),
    });
    await before(rerender);
    const status = api.historyStatus;
    await rerender({ restoredHistory: stored(7) });
    expect(api.historyReady).toBe(true);
    expect(api.historyStatus).toEqual(status);
    expect(api.tip.clips.map((c) => c.id)).toEqual(['c1', 'c2']);
    expect(retired).toEqual([]);
  });
});

describe('the history report', () => {
  it('waits for the history to be ready, then follows every change', async () => {
    const reports: UndoHistory[] = [];
    const { rerender } = await mount({
      restoredHistory: undefined,
      onHistoryChange: (history) => reports.push(history),
    });
    await trimLast();
    expect(reports).toEqual([]);
    await rerender({ restoredHistory: null });
    expect(reports).toHaveLength(1);
    expect(reports[0].anchored.stack).toHaveLength(2);
    expect(reports[0].retiredSources).toEqual([]);
    await trimLast();
    expect(reports).toHaveLength(2);
    expect(reports[1].anchored).toEqual({ stack: api.history.anchored.stack, pos: 2 });
    expect(reports[1].legacy).toBe(api.history.legacy);
  });

  it('sends the removed sources that an entry still plays', async () => {
    const reports: UndoHistory[] = [];
    const { rerender } = await mount({ onHistoryChange: (history) => reports.push(history) });
    // The user deletes the only clip of s1 and the source with it.
    await actAsync(() => api.applyClips({ clips: [] }));
    await rerender({ sources: { ...book, persisted: new Set(), removed: new Set(['s1']) } });
    expect(reports.map((r) => r.retiredSources.map((s) => s.id))).toEqual([[], ['s1']]);
  });
});

describe('the first-edit milestone', () => {
  it('is reported once, after the first clip edit that changes something', async () => {
    const reported: string[] = [];
    // A service that never records it keeps answering "pending".
    serviceSlots.milestonePending = (name) => name === 'first_edit';
    serviceSlots.reportMilestone = (name) => reported.push(name);
    await mount();
    await actAsync(() => api.applyClips({ clips: [...api.tip.clips] }));
    expect(api.historyStatus.pos).toBe(1);
    expect(reported).toEqual([]);
    await actAsync(() => api.applyClips({ clips: api.tip.clips, extra: { cuts: ['w2'] } }));
    expect(reported).toEqual(['first_edit']);
    await trimLast();
    await trimLast();
    expect(reported).toEqual(['first_edit']);
  });

  it('is not reported once the statistics have it', async () => {
    const reported: string[] = [];
    serviceSlots.milestonePending = () => false;
    serviceSlots.reportMilestone = (name) => reported.push(name);
    await mount();
    await trimLast();
    expect(reported).toEqual([]);
  });
});
