import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryFs, type MemoryFs } from './__fixtures__/memoryFs';
import { PROJECTS, seedProject, serveMetadata } from './__fixtures__/projectList';
import { emptyDocument, type ProjectDocument } from '../model/document';
import { decodeHistory, encodeHistory, projectTextFingerprint, type UndoHistory } from '../model/history';
import { fileBackend } from './fileStore';
import { readProject, serializeProject } from '../model/projectFile';
import {
  ANOTHER_PROJECT_OPENING,
  CHANGED_OUTSIDE,
  CHANGED_UNREADABLE,
  defaultProjectName,
  newProjectId,
  OPEN_FAILED,
  ProjectStore,
  SAVE_DELAY_MS,
} from './projectStore';

const FOLDER = PROJECTS;
const T0 = Date.UTC(2026, 2, 5, 9, 7);

let memory: MemoryFs;

const storeProject = (id: string, name: string, updatedAt: number, fileId = id) =>
  seedProject(memory, id, name, updatedAt, fileId);

const projectWrites = (id: string) =>
  memory.core.callsTo('fs:write_text_file').filter((c) => c.args.path === `${FOLDER}/${id}.json.part`);

const stored = (id: string) => {
  const text = memory.files.get(`${FOLDER}/${id}.json`);
  return text === undefined ? undefined : (JSON.parse(text) as { id: string; name: string; transcript: ProjectDocument });
};

function edited(label: string): ProjectDocument {
  return { ...emptyDocument(), mediaLabel: label };
}

/** A history of two steps whose clip lists are named by `ids`. */
function historyOf(...ids: string[][]): UndoHistory {
  const entries = ids.map((list) => ({
    clips: list.map((id) => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] })),
    liftedClips: [],
    mask: [],
    trimmed: [],
    headGapSec: 0,
  }));
  return {
    legacy: { stack: entries, pos: entries.length - 1 },
    anchored: { stack: [{ clips: [], liftedClips: [], cuts: [], trims: [], transcript: null, headGapSec: 0 }], pos: 0 },
    retiredSources: [],
  };
}

/** The history on disk, read against the project file on disk as an open reads it. */
function storedHistory(id: string): UndoHistory | undefined {
  const history = memory.files.get(`${FOLDER}/${id}.history`);
  const fingerprint = projectTextFingerprint(memory.files.get(`${FOLDER}/${id}.json`) ?? '');
  return history === undefined || fingerprint === undefined ? undefined : decodeHistory(history, fingerprint);
}

async function startedStore(now: () => number = () => T0): Promise<ProjectStore> {
  const store = new ProjectStore(fileBackend, { now });
  await store.start();
  return store;
}

beforeEach(() => {
  memory = installMemoryFs();
  serveMetadata(memory);
});
afterEach(() => {
  vi.useRealTimers();
  memory.core.uninstall();
});

describe('new projects', () => {
  it('gives two projects created in one millisecond the ids "<base36>" and "<base36>-2"', async () => {
    const store = await startedStore();
    const first = await store.create();
    const second = await store.create();
    const base = T0.toString(36);
    expect([first.id, second.id]).toEqual([base, `${base}-2`]);
    expect(stored(base)?.id).toBe(base);
    expect(stored(`${base}-2`)?.id).toBe(`${base}-2`);
    expect(store.getState().current?.id).toBe(`${base}-2`);
  });

  it('names a project by its local creation time, and makes every name unique', async () => {
    const local = new Date(2026, 2, 5, 9, 7);
    expect(defaultProjectName(local)).toBe('March 5, 2026 09:07');
    const store = await startedStore(() => local.getTime());
    const names = [
      (await store.create()).name,
      (await store.create()).name,
      (await store.create(undefined, 'Intro')).name,
      (await store.create(undefined, ' intro ')).name,
    ];
    expect(names).toEqual(['March 5, 2026 09:07', 'March 5, 2026 09:07 2', 'Intro', 'intro 2']);
    expect(newProjectId(35, new Set(['z', 'z-2']))).toBe('z-3');
  });
});

describe('the list', () => {
  it('does not list or open a file "abc.json" that holds the id "xyz"', async () => {
    storeProject('xyz', 'Stray', T0, 'abc');
    storeProject('good', 'Good', T0);
    const store = await startedStore();
    expect(store.getState().projects.map((p) => p.id)).toEqual(['good']);
    await expect(store.open('abc')).rejects.toThrow(OPEN_FAILED);
    expect(store.getState().current).toBeNull();
  });

  it('keeps the list newest first with ties by name, and shows an empty list when listing fails', async () => {
    storeProject('a', 'Beta', T0);
    storeProject('b', 'Alpha', T0);
    storeProject('c', 'Old', T0 - 10_000);
    const store = await startedStore();
    expect(store.getState().projects.map((p) => p.name)).toEqual(['Alpha', 'Beta', 'Old']);

    memory.core.handle('project_list_metadata', () => ({ not: 'a list' }));
    const failing = await startedStore();
    expect(failing.getState()).toMatchObject({ loading: false, projects: [] });
  });
});

describe('unreadable project files', () => {
  it('lists each with why it cannot be read, as the core or the full read finds it, and opens or writes none', async () => {
    // Readable as far as the core reads (the keys before "transcript"), not beyond.
    const far = `{"id":"far","name":"Far","createdAt":${T0},"updatedAt":${T0},"version":5,"transcript":{"headGapSec":1e400}}`;
    memory.files.set(`${FOLDER}/far.json`, far);
    storeProject('good', 'Good', T0);
    memory.core.handle('project_list_metadata', () => [
      { fileId: 'far', meta: { id: 'far', name: 'Far', updatedAt: T0 } },
      { fileId: 'good', meta: { id: 'good', name: 'Good', updatedAt: T0 } },
      { error: 'syntax error while parsing value - unexpected byte-order mark at line 1 column 1', fileId: 'marked' },
    ]);
    const store = await startedStore();
    const entry = (id: string) => store.getState().projects.find((p) => p.id === id);
    expect(entry('marked')).toMatchObject({ name: 'marked', unreadable: 'syntax error while parsing value - unexpected byte-order mark at line 1 column 1' });
    expect(entry('far')?.unreadable).toBeUndefined();

    await store.loadSummary('far');
    expect(entry('far')).toMatchObject({ name: 'Far', unreadable: "number overflow parsing '1e400'" });
    for (const id of ['far', 'marked']) await expect(store.open(id)).rejects.toThrow(OPEN_FAILED);
    await expect(store.rename('far', 'Renamed')).rejects.toThrow(OPEN_FAILED);
    expect(memory.files.get(`${FOLDER}/far.json`)).toBe(far);
    expect(projectWrites('far')).toHaveLength(0);
    expect((await store.open('good')).name).toBe('Good');
  });
});

describe('a fresh read of the list', () => {
  it('lists and opens a project file another program wrote after the start, and keeps the open project', async () => {
    storeProject('a', 'A', T0);
    const store = await startedStore();
    const opened = await store.open('a');
    expect(store.getState().projects.map((p) => p.id)).toEqual(['a']);

    // Written beside the running store: a new file, and the open project's file changed on disk.
    storeProject('made', 'Made by the tool server', T0 + 5_000);
    storeProject('a', 'Renamed outside', T0 + 9_000);
    await store.refresh();
    expect(store.getState().projects.map((p) => [p.id, p.name])).toEqual([
      ['made', 'Made by the tool server'],
      ['a', 'A'],
    ]);
    expect(store.getState().current).toBe(opened);
    await store.close();
    expect((await store.open('made')).name).toBe('Made by the tool server');

    // A file another program deleted leaves the list; the open project stays while its file is not there.
    const made = await store.create();
    memory.files.delete(`${FOLDER}/${made.id}.json`);
    memory.files.delete(`${FOLDER}/made.json`);
    await store.refresh();
    expect(store.getState().projects.map((p) => p.id).sort()).toEqual(['a', made.id].sort());
    await store.close();
    storeProject('made', 'Made by the tool server', T0 + 5_000);
    await store.refresh();

    // A failed read keeps what is listed.
    memory.core.handle('project_list_metadata', () => ({ not: 'a list' }));
    await store.refresh();
    expect(store.getState().projects.map((p) => p.id).sort()).toEqual(['a', 'made']);
  });
});

describe('opening', () => {
  it('joins a second open of the same project and refuses another one meanwhile', async () => {
    storeProject('a', 'A', T0);
    storeProject('b', 'B', T0 - 1);
    const store = await startedStore();
    const first = store.open('a');
    const again = store.open('a');
    await expect(store.open('b')).rejects.toThrow(ANOTHER_PROJECT_OPENING);
    expect((await first).id).toBe('a');
    expect(await again).toBe(await first);
    expect((await store.open('b')).id).toBe('b');
  });
});

describe('usage events', () => {
  it('records how long an open took and the open, each new project with who asked, and nothing for a failed open', async () => {
    storeProject('a', 'A', T0);
    const events: [string, object][] = [];
    let clock = T0;
    const slowLoads = { ...fileBackend, load: (id: string) => ((clock += 1_500), fileBackend.load(id)) };
    const store = new ProjectStore(slowLoads, { now: () => clock, recordUsage: (name, fields) => events.push([name, fields]) });
    await store.start();
    await store.open('a');
    await expect(store.open('missing')).rejects.toThrow(OPEN_FAILED);
    await store.create(undefined, 'Mine', 'user');
    await store.create();
    expect(events).toEqual([
      ['project_load_time', { value: 1.5 }],
      ['project_open', { item: 'user' }],
      ['project_create', { item: 'user' }],
      ['project_create', { item: 'app' }],
    ]);
  });
});

describe('the save coordinator', () => {
  it('writes two edits made within 700 ms once, after the last one settles', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    expect(projectWrites(id)).toHaveLength(1);

    store.update(id, edited('first'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 100);
    store.update(id, edited('second'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(projectWrites(id)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await store.flush();
    expect(projectWrites(id)).toHaveLength(2);
    expect(stored(id)?.transcript.mediaLabel).toBe('second');
    expect(store.getState().saveState.kind).toBe('saved');

    // The same document again is not an edit.
    store.update(id, edited('second'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(projectWrites(id)).toHaveLength(2);
  });

  it('writes a pending edit and the undo history at once before the window closes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    store.update(id, edited('closing'));
    const history = historyOf([], ['c1']);
    store.updateHistory(id, history);
    await store.flushBeforeClose();
    expect(stored(id)?.transcript.mediaLabel).toBe('closing');
    expect(storedHistory(id)).toEqual(history);
    // The history follows the project's write.
    const writes = memory.core.callsTo('fs:write_text_file').map((c) => c.args.path);
    expect(writes.indexOf(`${FOLDER}/${id}.history.part`)).toBeGreaterThan(writes.lastIndexOf(`${FOLDER}/${id}.json.part`));
  });

  it('makes an edit handed as a maker once, for the save after the last edit, never at the edit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    const made: string[] = [];
    const maker = (label: string) => () => {
      made.push(label);
      return edited(label);
    };
    store.updateLater(id, maker('first'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 100);
    store.updateLater(id, maker('second'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(made).toEqual([]);
    expect(projectWrites(id)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await store.flush();
    expect(made).toEqual(['second']);
    expect(projectWrites(id)).toHaveLength(2);
    expect(stored(id)?.transcript.mediaLabel).toBe('second');
    expect(store.getState().current?.updatedAt).toBe(T0);

    // A maker of the document as saved is no edit.
    store.updateLater(id, maker('second'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(projectWrites(id)).toHaveLength(2);
    expect(store.getState().saveState.kind).toBe('saved');
  });

  it('shows a reader of the state the edit not yet made, and tells the listeners after the read', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    let told = 0;
    store.subscribe(() => (told += 1));
    store.updateLater(id, () => edited('read early'));
    expect(told).toBe(0);
    expect(store.getState().current?.transcript.mediaLabel).toBe('read early');
    expect(store.getState().saveState.kind).toBe('dirty');
    // Told after the read, not within it (a read while rendering must not set off other renders).
    expect(told).toBe(0);
    await Promise.resolve();
    expect(told).toBe(1);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    await store.flush();
    expect(stored(id)?.transcript.mediaLabel).toBe('read early');
  });

  it('writes an edit not yet made before another project opens, and drops it with a deleted project', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    storeProject('other', 'Other', 1);
    const store = await startedStore();
    const { id } = await store.create();
    store.updateLater(id, () => edited('kept'));
    await store.open('other');
    expect(stored(id)?.transcript.mediaLabel).toBe('kept');

    await store.open(id);
    const writes = projectWrites(id).length;
    let made = false;
    store.updateLater(id, () => {
      made = true;
      return edited('gone');
    });
    await store.remove(id);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    await store.flush();
    expect(made).toBe(false);
    expect(projectWrites(id)).toHaveLength(writes);
    expect(memory.files.has(`${FOLDER}/${id}.json`)).toBe(false);
  });

  it('saves the undo history with the edit not yet made, so that the history names the file on disk', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    const history = historyOf([], ['c1']);
    store.updateLater(id, () => edited('with history'));
    store.updateHistory(id, history);
    await store.flushWithHistory(id);
    expect(stored(id)?.transcript.mediaLabel).toBe('with history');
    expect(storedHistory(id)).toEqual(history);
  });

  it('keeps the undo history readable against the file on disk through edits that leave it alone', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const store = await startedStore();
    const { id } = await store.create();
    const history = historyOf([], ['c1']);
    store.update(id, edited('step'));
    store.updateHistory(id, history);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(storedHistory(id)).toEqual(history);
    // A new source or a canvas change alters the document but not the steps.
    store.update(id, edited('imported'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(stored(id)?.transcript.mediaLabel).toBe('imported');
    expect(storedHistory(id)).toEqual(history);

    await store.close();
    await store.open(id);
    await store.whenHistoryLoaded();
    expect(store.getState()).toMatchObject({ historyLoaded: true, loadedHistory: history });
  });

  it.each([
    ['without a stored undo history', false],
    ['with a stored undo history', true],
  ])('never writes a project just because it was opened, %s; its new undo history names the file as it is', async (_, withHistory) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // Keys in an order of their own and spacing the store does not write: any rewrite shows.
    const text = `{ "name": "Kept", "id": "k", "version": 5, "createdAt": ${T0}, "updatedAt": ${T0},\n  "transcript": {"mediaLabel": "x", "clips": []} }`;
    memory.files.set(`${FOLDER}/k.json`, text);
    if (withHistory) memory.files.set(`${FOLDER}/k.history`, encodeHistory(historyOf([]), projectTextFingerprint(text)!));
    const store = await startedStore(() => T0 + 60_000);
    const opened = await store.open('k');
    // The editor hands back its reading of the file and its history as soon as the project
    // shows, then what the probe of the source found; none of it is an edit.
    const source = { id: 's1', sourcePath: '/m/take.mp4', proxyPath: '', info: { duration: 2, hasVideo: false } };
    const reading: ProjectDocument = { ...opened.transcript, sources: [source] };
    store.adoptReading('k', reading);
    const history = historyOf([], ['c1']);
    store.updateHistory('k', history);
    const probed: ProjectDocument = { ...reading, sources: [{ ...source, proxyPath: '/m/take.mp4', info: { duration: 2, hasVideo: true, width: 320 } }] };
    store.update('k', probed);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 3);
    await store.flush();
    await store.close();
    expect(memory.files.get(`${FOLDER}/k.json`)).toBe(text);
    expect(projectWrites('k')).toHaveLength(0);
    expect(storedHistory('k')).toEqual(history);
    expect(store.getState().projects.find((p) => p.id === 'k')?.updatedAt).toBe(T0);

    // An edit then saves, with what was found on the way.
    await store.open('k');
    store.adoptReading('k', probed);
    store.update('k', { ...probed, mediaLabel: 'edited' });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    await store.flush();
    expect(stored('k')?.transcript).toMatchObject({ mediaLabel: 'edited', sources: [{ id: 's1', proxyPath: '/m/take.mp4' }] });
    expect(stored('k')).toMatchObject({ updatedAt: T0 + 60_000 });
    // A quarter turn changes only the file's facts, and is the user's.
    store.update('k', { ...probed, mediaLabel: 'edited', sources: [{ ...probed.sources[0]!, info: { ...probed.sources[0]!.info, turn: 90 } }] });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    await store.flush();
    expect(stored('k')?.transcript.sources[0]?.info).toMatchObject({ turn: 90 });
  });

  it.each([
    // The editor writes its document keys in its own order, which a reopened copy does not keep.
    ['keys in another order than the store reads them', (text: string) => text, true],
    ['the file rewritten by another writer since', (text: string) => text.replace('"clips":[]', '"clips":[],"headGapSec":2'), false],
  ])('opens with the stored undo history for %s: %s', async (_, rewrite, restored) => {
    const transcript = { kind: 'video', clips: [], sources: [], media: null, mediaLabel: 'x', output: {} };
    const text = JSON.stringify({ id: 'k', name: 'Keys', createdAt: T0, updatedAt: T0, version: 5, transcript });
    const history = historyOf([], ['c1']);
    memory.files.set(`${FOLDER}/k.json`, rewrite(text));
    memory.files.set(`${FOLDER}/k.history`, encodeHistory(history, projectTextFingerprint(text)!));
    const store = await startedStore();
    await store.open('k');
    await store.whenHistoryLoaded();
    expect(store.getState()).toMatchObject({ historyLoaded: true, loadedHistory: restored ? history : null });
  });

  describe('a file written as the store writes it', () => {
    // Texts the document's serialisation must escape, and numbers with no short form.
    const label = 'quote " back \\ line\n tab\t \u2028 é 🎬 lone \ud800';
    const own = (transcript: Record<string, unknown>) => {
      const raw = JSON.stringify({ id: 'k', name: 'Own', createdAt: T0, updatedAt: T0, version: 5, transcript });
      return serializeProject(readProject(raw, Infinity, T0).project!);
    };
    it.each([
      ['an empty document', own({}), ''],
      ['escaped labels and long numbers', own({ mediaLabel: label, headGapSec: 0.1 + 0.2 }), ''],
      ['a history of another document', own({ mediaLabel: 'x' }), own({ mediaLabel: 'y' })],
    ])('opens with its stored undo history only when it names that file: %s', async (_, text, historyFor) => {
      // The store's own text, so that its open takes the document's text from what it read.
      expect(serializeProject(readProject(text, Infinity, T0).project!)).toBe(text);
      const history = historyOf([], ['c1']);
      memory.files.set(`${FOLDER}/k.json`, text);
      memory.files.set(`${FOLDER}/k.history`, encodeHistory(history, projectTextFingerprint(historyFor || text)!));
      const store = await startedStore();
      await store.open('k');
      await store.whenHistoryLoaded();
      expect(store.getState()).toMatchObject({ historyLoaded: true, loadedHistory: historyFor ? null : history });
    });
  });

  it('keeps the project open with the error when a save fails, and flushing reports it', async () => {
    const store = await startedStore();
    const { id } = await store.create();
    memory.failWrite(`${FOLDER}/${id}.json.part`, 'No space left on device (os error 28)');
    store.update(id, edited('lost?'));
    await expect(store.flush()).rejects.toThrow(/No space left on device/);
    expect(store.getState().saveState).toMatchObject({ kind: 'error' });
    expect(store.getState().current?.id).toBe(id);
    await expect(store.flushBeforeClose()).rejects.toThrow(/No space left on device/);
  });

  it('writes a project again whose file another program removed, with nothing held', async () => {
    storeProject('p1', 'Mine', T0);
    const store = await startedStore();
    await store.open('p1');
    memory.files.delete(`${FOLDER}/p1.json`);
    store.update('p1', edited('after the removal'));
    await store.flush();
    expect(stored('p1')?.transcript.mediaLabel).toBe('after the removal');
    expect(store.getState().changedOutside).toBe(false);
  });

  it.each([
    ['reloading takes the other program\'s version', true],
    ['a further change saves the user\'s version over it', false],
  ])('holds a save over a file another program changed while it was open: %s', async (_name, reload) => {
    storeProject('p1', 'Mine', T0);
    const store = await startedStore();
    await store.open('p1');
    // Another program writes the file whole (a temporary file renamed over it).
    storeProject('p1', 'Written by another program', T0 + 1);
    memory.times.set(`${FOLDER}/p1.json`, { mtime: T0 + 5_000, birthtime: null });
    store.update('p1', edited('first'));
    await expect(store.flush()).rejects.toThrow(CHANGED_OUTSIDE);
    expect(stored('p1')?.name).toBe('Written by another program');
    expect(store.getState().changedOutside).toBe(true);

    if (reload) {
      await store.reloadChangedProject();
      expect(store.getState().current?.name).toBe('Written by another program');
      expect(store.getState().changedOutside).toBe(false);
      expect(stored('p1')?.name).toBe('Written by another program');
    } else {
      store.update('p1', edited('second'));
      await store.flush();
      expect(stored('p1')?.transcript.mediaLabel).toBe('second');
      expect(store.getState().changedOutside).toBe(false);
    }
    // Its own saves since are not taken for another program's.
    store.update('p1', edited('third'));
    await store.flush();
    expect(stored('p1')?.transcript.mediaLabel).toBe('third');
  });

  it.each([
    ['leaves it unreadable', (file: string) => memory.files.set(file, '{"id":"p1","name":"Mine","transcript":{"clips":[')],
    ['takes it away', (file: string) => memory.files.delete(file)],
  ])('keeps the user\'s version open when the other program %s and Reload is asked for', async (_name, change) => {
    storeProject('p1', 'Mine', T0);
    const store = await startedStore();
    await store.open('p1');
    const file = `${FOLDER}/p1.json`;
    storeProject('p1', 'Written by another program', T0 + 1);
    memory.times.set(file, { mtime: T0 + 5_000, birthtime: null });
    store.update('p1', edited('mine'));
    await expect(store.flush()).rejects.toThrow(CHANGED_OUTSIDE);
    change(file);

    await expect(store.reloadChangedProject()).rejects.toThrow(CHANGED_UNREADABLE);
    expect(store.getState().current?.transcript.mediaLabel).toBe('mine');
    expect(store.getState().changedOutside).toBe(true);
    // The next edit saves the user's version over what the other program left.
    store.update('p1', edited('mine again'));
    await store.flush();
    expect(stored('p1')?.transcript.mediaLabel).toBe('mine again');
  });
});

describe('the page going away', () => {
  /** The core's "project_save_on_leave": the project file, then the history, the new revision back. */
  function serveLeave() {
    memory.core.handle('project_save_on_leave', ({ id, text, history }) => {
      memory.files.set(`${FOLDER}/${String(id)}.json`, text as string);
      if (typeof history === 'string') memory.files.set(`${FOLDER}/${String(id)}.history`, history);
      return `1700000000000:${new TextEncoder().encode(text as string).length}`;
    });
  }

  it('sends the last edit and its undo history in one request before it returns', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    serveLeave();
    const store = await startedStore();
    const { id } = await store.create();
    store.updateLater(id, () => edited('cut'));
    const history = historyOf([], ['c1']);
    store.updateHistory(id, history);
    store.leave();
    const [sent] = memory.core.callsTo('project_save_on_leave');
    expect(readProject(sent.args.text as string).project?.transcript.mediaLabel).toBe('cut');
    await vi.advanceTimersByTimeAsync(0);
    expect(stored(id)?.transcript.mediaLabel).toBe('cut');
    expect(storedHistory(id)).toEqual(history);
    // pagehide after beforeunload: nothing new to send, and no timer left to write it again.
    store.leave();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(memory.core.callsTo('project_save_on_leave')).toHaveLength(1);
    expect(projectWrites(id)).toHaveLength(1);
    // The page stayed: the next edit is saved as usual, its own write not taken for another program's.
    store.update(id, edited('after'));
    await store.flush();
    expect(stored(id)?.transcript.mediaLabel).toBe('after');
    expect(store.getState()).toMatchObject({ changedOutside: false, saveState: { kind: 'saved' } });
  });

  it('keeps a save of an older text under way from landing after the one sent as the page went away', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    serveLeave();
    const store = await startedStore();
    const { id } = await store.create();
    const files = memory.core.callsTo('fs:stat').length;
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    // The file's facts as memoryFs gives them, once the test lets the answer go.
    memory.core.handle('fs:stat', async ({ path }) => {
      await held;
      const size = new TextEncoder().encode(memory.files.get(path as string)).length;
      return { size, mtime: 1_700_000_000_000, atime: 0, birthtime: null, isFile: true, isDirectory: false, isSymlink: false, readonly: false };
    });
    store.update(id, edited('first'));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(memory.core.callsTo('fs:stat').length).toBeGreaterThan(files);
    store.update(id, edited('second'));
    store.leave();
    const [sent] = memory.core.callsTo('project_save_on_leave');
    // The store's own write is changing the file: the revision it knew is no guard.
    expect(sent.args.revision).toBeNull();
    release();
    await store.flush();
    expect(stored(id)?.transcript.mediaLabel).toBe('second');
    expect(projectWrites(id)).toHaveLength(1);
    // The file changed by the request sent is not taken for another program's change.
    expect(store.getState()).toMatchObject({ changedOutside: false, saveState: { kind: 'saved' } });
  });
});

describe('the stored undo history of an opened project', () => {
  const fileText = (label: string) =>
    JSON.stringify({ id: 'k', name: 'Kept', createdAt: T0, updatedAt: T0, version: 5, transcript: { mediaLabel: label, clips: [] } });
  const read = fileText('as opened');
  const newer = fileText('written by another program');
  const historyFor = (text: string, ...ids: string[][]) => encodeHistory(historyOf(...ids), projectTextFingerprint(text)!);

  /** Serves the project file as read, then lets another program replace it (and maybe its history). */
  function replacedAfterTheRead(history?: string): void {
    memory.core.handle('fs:read_text_file', ({ path }) => {
      const text = memory.files.get(path as string);
      if (text === undefined) throw `failed to open file at path: ${String(path)} with error: No such file or directory (os error 2)`;
      if (path === `${FOLDER}/k.json` && text === read) {
        memory.files.set(path, newer);
        if (history !== undefined) memory.files.set(`${FOLDER}/k.history`, history);
      }
      return text;
    });
  }

  it.each([
    ['keeps the history of the document it holds', undefined, historyOf([], ['c1'])],
    ["refuses the other program's history, which names another document", historyFor(newer, ['n1']), null],
  ])('checks it against the file as the open read it when another program replaces the file just after: %s', async (_, replacedHistory, loaded) => {
    memory.files.set(`${FOLDER}/k.json`, read);
    memory.files.set(`${FOLDER}/k.history`, historyFor(read, [], ['c1']));
    replacedAfterTheRead(replacedHistory);
    const store = await startedStore();
    await store.open('k');
    await store.whenHistoryLoaded();
    expect(store.getState().current?.transcript.mediaLabel).toBe('as opened');
    expect(store.getState()).toMatchObject({ historyLoaded: true, loadedHistory: loaded });
    // The other program's file is never saved over without a word.
    store.update('k', edited('mine'));
    await expect(store.flush()).rejects.toThrow(CHANGED_OUTSIDE);
    expect(memory.files.get(`${FOLDER}/k.json`)).toBe(newer);
  });

  it('shows the project before its history is read, reads the file once, and writes no history over the stored one unread', async () => {
    memory.files.set(`${FOLDER}/k.json`, read);
    const storedText = historyFor(read, [], ['c1']);
    memory.files.set(`${FOLDER}/k.history`, storedText);
    const later: (() => void)[] = [];
    const store = new ProjectStore(fileBackend, { now: () => T0, afterShown: (task) => later.push(task) });
    await store.start();
    await store.open('k');
    expect(store.getState()).toMatchObject({ current: { id: 'k' }, historyLoaded: false, loadedHistory: null });
    expect(memory.core.callsTo('fs:read_text_file').map((c) => c.args.path)).toEqual([`${FOLDER}/k.json`]);

    // The editor hands an edit and its own history before the stored one is read: the edit is
    // saved, the history waits.
    store.update('k', edited('early'));
    store.updateHistory('k', historyOf(['e1']));
    let flushed = false;
    const flushing = store.flush().then(() => (flushed = true));
    await vi.waitFor(() => expect(stored('k')?.transcript.mediaLabel).toBe('early'));
    expect(flushed).toBe(false);
    expect(memory.files.get(`${FOLDER}/k.history`)).toBe(storedText);

    // Read against the file as opened, not as the edit rewrote it.
    expect(later).toHaveLength(1);
    later[0]!();
    await flushing;
    expect(store.getState()).toMatchObject({ historyLoaded: true, loadedHistory: historyOf([], ['c1']) });
    expect(storedHistory('k')).toEqual(historyOf(['e1']));
    expect(memory.core.callsTo('fs:read_text_file').map((c) => c.args.path)).toEqual([`${FOLDER}/k.json`, `${FOLDER}/k.history`]);
  });

  it('drops a history read that a close or another open overtook', async () => {
    storeProject('other', 'Other', T0);
    memory.files.set(`${FOLDER}/k.json`, read);
    memory.files.set(`${FOLDER}/k.history`, historyFor(read, [], ['c1']));
    const later: (() => void)[] = [];
    const store = new ProjectStore(fileBackend, { now: () => T0, afterShown: (task) => later.push(task) });
    await store.start();
    await store.open('k');
    await store.close();
    await store.open('other');
    for (const task of later) task();
    await store.whenHistoryLoaded();
    expect(store.getState()).toMatchObject({ current: { id: 'other' }, historyLoaded: true, loadedHistory: null });
  });
});

describe('rename, duplicate and delete', () => {
  it('deletes the open project with its side files and opens the next; deleting the last leaves none open', async () => {
    storeProject('a', 'A', T0);
    storeProject('b', 'B', T0 - 1000);
    storeProject('c', 'C', T0 - 2000);
    memory.files.set(`${FOLDER}/b.history`, 'h');
    memory.files.set(`${FOLDER}/b.ai-history`, 'ai');
    const store = await startedStore();
    await store.open('b');

    expect(await store.remove('b')).toEqual({ deletedName: 'B', openedName: 'C' });
    expect(store.getState().current?.id).toBe('c');
    expect([...memory.files.keys()].filter((p) => p.includes('/b.'))).toEqual([]);

    expect(await store.remove('a')).toEqual({ deletedName: 'A', openedName: null });
    expect(await store.remove('c')).toEqual({ deletedName: 'C', openedName: null });
    expect(store.getState()).toMatchObject({ current: null, projects: [] });
  });

  it('renames a listed project on disk and duplicates it with its histories as "<name> copy"', async () => {
    storeProject('a', 'Talk', T0 - 5000);
    memory.files.set(`${FOLDER}/a.history`, 'undo');
    memory.files.set(`${FOLDER}/a.ai-history`, 'ai');
    let clock = T0;
    const store = await startedStore(() => (clock += 1000));
    await store.rename('a', '  Keynote ');
    expect(stored('a')?.name).toBe('Keynote');
    const copy = await store.duplicate('a');
    expect(copy?.name).toBe('Keynote copy');
    expect(stored(copy!.id)?.name).toBe('Keynote copy');
    expect(memory.files.get(`${FOLDER}/${copy!.id}.history`)).toBe('undo');
    expect(memory.files.get(`${FOLDER}/${copy!.id}.ai-history`)).toBe('ai');
    expect(store.getState().projects.map((p) => p.name)).toEqual(['Keynote copy', 'Keynote']);
  });

  it.each([
    ['renamed', (store: ProjectStore) => store.rename('a', 'Keynote').then(() => 'a')],
    ['duplicated', (store: ProjectStore) => store.duplicate('a').then((copy) => copy!.id)],
  ])('keeps the undo history of a project that is not open when it is %s, for the text its file then holds', async (_what, act) => {
    // The editor writes its document's keys in its own order; a project written again from the list
    // is written in the order the reader gives them, so its text differs from the original's.
    const { kind, ...rest } = emptyDocument();
    const text = JSON.stringify({ id: 'a', name: 'Talk', createdAt: T0 - 9000, updatedAt: T0 - 5000, version: 5, transcript: { kind, ...rest } });
    memory.files.set(`${FOLDER}/a.json`, text);
    memory.files.set(`${FOLDER}/a.history`, encodeHistory(historyOf(['c1'], ['c1', 'c2']), projectTextFingerprint(text)!));
    const kept = storedHistory('a');
    const store = await startedStore();
    const id = await act(store);
    expect(memory.files.get(`${FOLDER}/${id}.json`)).not.toContain(text.slice(text.indexOf('"transcript"')));
    expect(storedHistory(id)).toEqual(kept);
    expect(storedHistory(id)?.legacy.pos).toBe(1);
  });

  it.each([
    ['a pasted tab and other control characters', '\tKey\tnote\u0007 ', 'Keynote'],
    ['a name longer than a file keeps', ` ${'n'.repeat(300)}`, 'n'.repeat(256)],
    ['a name of control characters only', '\t\u0001 ', 'Talk'],
    ['a name that is the current one once kept', 'Ta\u0000lk', 'Talk'],
  ])('renames with %s as the file reads the name back', async (_name, typed, kept) => {
    storeProject('a', 'Talk', T0 - 5000);
    const store = await startedStore();
    await store.rename('a', typed);
    expect(stored('a')?.name).toBe(kept);
    expect(store.getState().projects.map((p) => p.name)).toEqual([kept]);
  });

  it('deletes the file again when the project was deleted while its save was being written', async () => {
    const store = await startedStore();
    const { id } = await store.create();
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const write = memory.core;
    const files = memory.files;
    write.handle('fs:write_text_file', async ({ path, data }) => {
      await held;
      files.set(path as string, data as string);
      return null;
    });
    store.update(id, edited('late'));
    const saving = store.flush();
    const removing = store.remove(id);
    release();
    await Promise.all([saving, removing]);
    await store.flush();
    expect(stored(id)).toBeUndefined();
    expect(store.getState().current).toBeNull();
  });
});
