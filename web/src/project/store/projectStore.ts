// The pages' one owner of the projects on disk and of the open project: the list, open, create,
// import, rename, duplicate and delete, and the save coordinator that writes the open project 700 ms
// after the last edit, then its undo history, all through one write queue. Plain TypeScript: the
// React binding (useProjectStore.ts) only subscribes to it.
//
// The editor hands its latest document as a function that makes it: making it walks every word of
// a long transcript, and a save needs it only once the edits have paused, so it is made when the
// save runs or when something reads the store's state, never in the frame of the edit itself.
//
// The undo history is only valid for the exact document text on disk, so the store keeps the
// history itself and encodes it against the document it has just written (or read), never against
// its own copy: the open project is normalised and may order its keys differently from the file.

import { documentsEqual, emptyDocument, sameButProbeFacts, type ProjectDocument } from '../model/document';
import {
  decodeHistory,
  documentFingerprint,
  encodeHistory,
  projectTextFingerprint,
  restampHistory,
  type UndoHistory,
} from '../model/history';
import { isSummaryOnly, SUMMARY_ONLY, type LoadedProject, type ProjectBackend } from './fileStore';
import { listSummaryOf } from '../model/listSummary';
import {
  duplicatedProjectFile,
  newProjectFile,
  renamedProjectFile,
  serializeDocument,
  serializeProject,
  uniqueProjectName,
  updatedProjectFile,
  type ProjectFile,
} from '../model/projectFile';
import { errorText } from './files';
import { nameOrder } from '../model/nameOrder';

export const SAVE_DELAY_MS = 700;
export const ANOTHER_PROJECT_OPENING = 'Another project is opening.';
export const OPEN_FAILED = 'That project could not be opened.';
export const NOT_SAVED = 'The project could not be saved.';
export const CHANGED_OUTSIDE = 'Another program changed this project while it was open.';
export const CHANGED_UNREADABLE = "The other program's version of this project cannot be read.";
const RECENT_LIMIT = 4;
const RECENT_TTL_MS = 15_000;

export type SaveState =
  | { kind: 'idle' }
  | { kind: 'dirty' }
  | { kind: 'saving' }
  | { kind: 'saved'; at: number }
  | { kind: 'error'; message: string };

export interface ProjectStoreState {
  loading: boolean;
  /** Every listed project, newest edit first. */
  projects: readonly ProjectFile[];
  current: ProjectFile | null;
  /** The undo history loaded with the open project, when it belongs to the file as read. */
  loadedHistory: UndoHistory | null;
  /** The open project's stored undo history has been looked for (found or not). */
  historyLoaded: boolean;
  saveState: SaveState;
  /** The message of the open project's failed save, kept through later tries until one works. */
  saveFailure: string | null;
  /**
   * Another program changed the open project's file since this store read or wrote it: saves are
   * held until the user reloads it or makes a further change (which is then saved over it).
   */
  changedOutside: boolean;
}

export interface StoreOptions {
  now?: () => number;
  /** Remembers the project opened last (none when closed). */
  rememberLast?: (id: string | null) => void;
  /** Records a usage event ("project_open", "project_create", "project_load_time"). */
  recordUsage?: (name: string, fields: { item?: string; value?: number }) => void;
  /**
   * Runs work an open leaves until the editor shows (the stored undo history's read); at once when
   * not given.
   */
  afterShown?: (task: () => void) => void;
}

/** Who asked for a new project: the user's new-project action, or the application itself. */
export type CreateOrigin = 'user' | 'app';

export interface RemoveResult {
  deletedName: string;
  openedName: string | null;
}

const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];
const two = (n: number) => String(n).padStart(2, '0');

/** "March 5, 2026 09:07" in local time. */
export function defaultProjectName(date: Date): string {
  return `${MONTHS[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** The creation time in base 36, with "-2", "-3", ... when that id is taken. */
export function newProjectId(now: number, taken: ReadonlySet<string>): string {
  const base = Math.floor(now).toString(36);
  if (!taken.has(base)) return base;
  for (let n = 2; ; n += 1) {
    const id = `${base}-${n}`;
    if (!taken.has(id)) return id;
  }
}

const collator = nameOrder();

/** Newest edit first; ties by name in locale order. */
export const byLastEdited = (a: ProjectFile, b: ProjectFile) =>
  b.updatedAt - a.updatedAt || collator.compare(a.name, b.name);

/**
 * The fingerprint of the document in a project file's text as read, the project read from it
 * beside it with its own text. A file this store wrote is that text, and the document's part of it
 * is then made again from the values' kept texts, the way a save fingerprints what it wrote; any
 * other writer's text is parsed for it.
 */
function fileFingerprint(fileText: string, project: ProjectFile, ownText: string): string | undefined {
  return fileText === ownText
    ? documentFingerprint(serializeDocument(project.transcript))
    : projectTextFingerprint(fileText);
}

interface Recent {
  loaded: LoadedProject;
  revision: string | undefined;
  until: number;
}

/**
 * The open project's text on disk as this store last read or wrote it: the text itself, or the
 * project whose text it is, made only when first compared (a long project's text takes a while,
 * and an open need not wait for it).
 */
type SavedText = { text: string } | { project: ProjectFile };

export class ProjectStore {
  private state: ProjectStoreState = {
    loading: true,
    projects: [],
    current: null,
    loadedHistory: null,
    historyLoaded: false,
    saveState: { kind: 'idle' },
    saveFailure: null,
    changedOutside: false,
  };
  private readonly listeners = new Set<() => void>();
  private readonly now: () => number;
  private readonly rememberLast: (id: string | null) => void;
  private readonly recordUsage: NonNullable<StoreOptions['recordUsage']>;
  private readonly afterShown: NonNullable<StoreOptions['afterShown']>;
  private readonly deleted = new Set<string>();
  private readonly recent = new Map<string, Recent>();
  private readonly loads = new Map<string, Promise<LoadedProject | undefined>>();
  private opening: { id: string; task: Promise<ProjectFile> } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private inFlight: Promise<void> = Promise.resolve();
  private saved: SavedText | null = null;
  private lastError: Error | null = null;
  /** The editor's latest document, not made yet, with the time of the edit. */
  private pending: { id: string; make: () => ProjectDocument; at: number } | null = null;
  /** The open project's undo history as the page last gave it. */
  private keptHistory: { id: string; history: UndoHistory } | null = null;
  /** The history text on disk for the open project, as this store last wrote it. */
  private writtenHistory: { history: UndoHistory | null; fingerprint: string; text: string } | null = null;
  /** The fingerprint of the open project's document as it is on disk; null while unknown. */
  private savedFingerprint: string | null = null;
  /**
   * The open project's file text as the open read it and the project read from it, with the
   * fingerprint of that text once taken: its stored undo history names that text.
   */
  private opened: (LoadedProject & { fingerprint?: string | null }) | null = null;
  /** The open whose stored undo history is still to be read; a close or another open drops it. */
  private historyFor: { done: () => void } | null = null;
  /** The open's read of the stored undo history; saves wait for it, so none writes over it unread. */
  private historyRead: Promise<void> = Promise.resolve();
  /** The open project's file revision as this store last read or wrote it; null while unknown. */
  private diskRevision: string | null = null;
  private summaries: Promise<void> = Promise.resolve();
  /** A project write of the save coordinator is under way: the file's revision is changing. */
  private writing = false;
  /** Counts the saves sent as the page went away; a write made from an older text then stays unsent. */
  private leaves = 0;
  /** A save sent as the page went away is still unanswered. */
  private leaving = false;

  constructor(
    private readonly backend: ProjectBackend,
    options: StoreOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.rememberLast = options.rememberLast ?? (() => undefined);
    this.recordUsage = options.recordUsage ?? (() => undefined);
    this.afterShown = options.afterShown ?? ((task) => task());
  }

  // ---- observation ----

  /** The state with the editor's latest document made; a read while rendering tells the listeners after it. */
  getState = (): ProjectStoreState => {
    if (this.pending && this.settle(true)) queueMicrotask(() => this.notify());
    return this.state;
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<ProjectStoreState>, quiet = false): void {
    this.state = { ...this.state, ...change };
    if (!quiet) this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }

  private setList(projects: readonly ProjectFile[]): void {
    this.set({ projects: [...projects].sort(byLastEdited) });
  }

  private replaceEntry(project: ProjectFile): void {
    const others = this.state.projects.filter((p) => p.id !== project.id);
    this.setList([...others, project]);
  }

  // ---- listing and loading ----

  /** The list on start: the summaries of every project. */
  async start(): Promise<void> {
    await this.refresh();
    this.set({ loading: false });
  }

  /**
   * Reads the folder's list again, so project files another program wrote (the tool server makes
   * new ones itself) are listed and can be opened. An entry whose file is unchanged, and the open
   * project, stay as they are. An entry whose file is gone (another program deleted it) goes, unless
   * it is open (a project made here may not be on disk yet) or changed while the list was read.
   */
  async refresh(): Promise<void> {
    const before = new Set(this.state.projects);
    let metas: ProjectFile[];
    try {
      metas = await this.backend.listMetas();
    } catch (error) {
      console.warn('[projects] store list failed', error);
      return;
    }
    const listed = new Map(this.state.projects.map((p) => [p.id, p]));
    const currentId = this.state.current?.id;
    for (const meta of metas) {
      if (this.deleted.has(meta.id)) continue;
      const had = listed.get(meta.id);
      if (had && (had.id === currentId || had.updatedAt === meta.updatedAt)) continue;
      listed.set(meta.id, meta);
    }
    const found = new Set(metas.map((meta) => meta.id));
    for (const [id, entry] of listed) {
      if (!found.has(id) && id !== currentId && before.has(entry)) listed.delete(id);
    }
    this.setList([...listed.values()]);
  }

  private async readFull(id: string): Promise<ProjectFile | undefined> {
    return (await this.readLoaded(id))?.project;
  }

  /** The project with its file's text as read, from the recent reads while its file is unchanged. */
  private async readLoaded(id: string): Promise<LoadedProject | undefined> {
    const cached = this.recent.get(id);
    if (cached && cached.until > this.now()) {
      if ((await this.backend.revision(id)) === cached.revision) return cached.loaded;
    }
    this.recent.delete(id);
    const shared = this.loads.get(id);
    if (shared) return shared;
    const task = (async () => {
      const revision = await this.backend.revision(id);
      const loaded = await this.backend.load(id);
      if (loaded?.project.unreadable !== undefined) {
        this.markUnreadable(loaded.project);
        return undefined;
      }
      if (loaded) this.remember(loaded, revision);
      return loaded;
    })();
    this.loads.set(id, task);
    try {
      return await task;
    } finally {
      this.loads.delete(id);
    }
  }

  /** The home screen says why the file does not open; the name it was listed by is kept. */
  private markUnreadable(entry: ProjectFile): void {
    if (this.deleted.has(entry.id) || this.state.current?.id === entry.id) return;
    const listed = this.state.projects.find((p) => p.id === entry.id);
    this.replaceEntry(listed ? { ...listed, listSummary: SUMMARY_ONLY, unreadable: entry.unreadable } : entry);
  }

  private remember(loaded: LoadedProject, revision: string | undefined): void {
    const { id } = loaded.project;
    this.recent.delete(id);
    this.recent.set(id, { loaded, revision, until: this.now() + RECENT_TTL_MS });
    while (this.recent.size > RECENT_LIMIT) this.recent.delete(this.recent.keys().next().value as string);
  }

  private fullEntry(id: string): ProjectFile | undefined {
    const entry = this.state.projects.find((p) => p.id === id);
    return entry && entry.listSummary === undefined && entry.unreadable === undefined ? entry : undefined;
  }

  /** The project may be opened soon: warm the recent cache. */
  preload(id: string): void {
    if (this.deleted.has(id) || this.state.current?.id === id) return;
    void this.readFull(id).catch((error: unknown) => console.warn('[projects] preload failed', error));
  }

  /** Turns a summary-only entry into a list summary built from the full project, one at a time. */
  loadSummary(id: string): Promise<void> {
    this.summaries = this.summaries.then(async () => {
      const entry = this.state.projects.find((p) => p.id === id);
      if (!entry || !isSummaryOnly(entry) || entry.unreadable !== undefined || this.deleted.has(id)) return;
      const full = await this.readFull(id).catch(() => undefined);
      const still = this.state.projects.find((p) => p.id === id);
      if (!full || !still || !isSummaryOnly(still) || this.deleted.has(id)) return;
      this.replaceEntry({ ...still, listSummary: listSummaryOf(full) });
    });
    return this.summaries;
  }

  // ---- open, create, import ----

  open(id: string): Promise<ProjectFile> {
    const current = this.state.current;
    if (current?.id === id) return Promise.resolve(current);
    if (this.opening) {
      if (this.opening.id === id) return this.opening.task;
      return Promise.reject(new Error(ANOTHER_PROJECT_OPENING));
    }
    const task = (async () => {
      await this.flush();
      const loadStarted = this.now();
      const loaded = this.deleted.has(id) ? undefined : await this.readLoaded(id);
      if (loaded) this.recordUsage('project_load_time', { value: (this.now() - loadStarted) / 1000 });
      const project = loaded?.project ?? this.fullEntry(id);
      if (!project) throw new Error(OPEN_FAILED);
      this.becomeCurrent(project, { text: loaded?.text });
      this.recordUsage('project_open', { item: 'user' });
      return project;
    })();
    this.opening = { id, task };
    const clear = () => {
      if (this.opening?.task === task) this.opening = null;
    };
    task.then(clear, clear);
    return task;
  }

  /**
   * Makes the project the open one. `opened` is the open of a stored project, with its file's text
   * as read (none for a project made here and not on disk yet); its stored undo history is read
   * once the editor shows, and checked against that text, never against the file as it is by then.
   */
  private becomeCurrent(project: ProjectFile, opened: { text: string | undefined } | null): void {
    this.cancelTimer();
    this.saved = opened ? { project } : null;
    this.diskRevision = opened ? (this.recent.get(project.id)?.revision ?? null) : null;
    this.lastError = null;
    this.forgetHistory();
    this.opened = opened?.text === undefined ? null : { project, text: opened.text };
    this.set({ current: project, loadedHistory: null, historyLoaded: this.opened === null, saveState: { kind: 'idle' }, saveFailure: null, changedOutside: false });
    this.rememberLast(project.id);
    if (this.opened === null) return;
    const token = { done: () => undefined as void };
    this.historyRead = new Promise<void>((resolve) => (token.done = resolve));
    this.historyFor = token;
    this.afterShown(() => void this.readHistory(project.id, token).finally(token.done));
  }

  /** Reads the open project's stored undo history, unless another open or a close came first. */
  private async readHistory(id: string, token: { done: () => void }): Promise<void> {
    const stillOpen = () => this.historyFor === token;
    if (!stillOpen()) return;
    const stored = await this.backend.loadHistory(id).catch(() => undefined);
    if (!stillOpen()) return;
    // Without a stored history the file's fingerprint is taken later, when a history is first
    // written, so that opening alone never writes the project again.
    const fingerprint = stored === undefined ? null : this.openedFingerprint();
    if (fingerprint !== null) this.writtenHistory = { history: null, fingerprint, text: stored! };
    const history = fingerprint !== null ? (decodeHistory(stored!, fingerprint) ?? null) : null;
    this.historyFor = null;
    this.set({ loadedHistory: history, historyLoaded: true });
  }

  /** Resolves once the open project's stored undo history has been looked for. */
  whenHistoryLoaded(): Promise<void> {
    return this.historyRead;
  }

  /**
   * The fingerprint of the open project's document on disk: as this store last wrote it, else of
   * the text the open read (taken once, when first needed); null while unknown.
   */
  private diskFingerprint(): string | null {
    if (this.savedFingerprint === null) this.savedFingerprint = this.openedFingerprint();
    return this.savedFingerprint;
  }

  /** The fingerprint of the text the open read, taken when first needed; null for none. */
  private openedFingerprint(): string | null {
    const opened = this.opened;
    if (opened === null) return null;
    opened.fingerprint ??= fileFingerprint(opened.text, opened.project, serializeProject(opened.project)) ?? null;
    return opened.fingerprint;
  }

  /** The open project's text on disk as this store last read or wrote it; null while unknown. */
  private savedText(): string | null {
    const saved = this.saved;
    if (saved === null || 'text' in saved) return saved?.text ?? null;
    const text = serializeProject(saved.project);
    this.saved = { text };
    return text;
  }

  private forgetHistory(): void {
    this.pending = null;
    this.keptHistory = null;
    this.writtenHistory = null;
    this.savedFingerprint = null;
    this.opened = null;
    // A history read the open left for later is not waited for once its project is gone.
    this.historyFor?.done();
    this.historyFor = null;
  }

  private takenIds(): Set<string> {
    return new Set([...this.state.projects.map((p) => p.id), ...this.deleted]);
  }

  private listedNames(): string[] {
    return this.state.projects.map((p) => p.name);
  }

  /** Creates a project, opens it at once and then saves it. */
  async create(document?: ProjectDocument, name?: string, origin: CreateOrigin = 'app'): Promise<ProjectFile> {
    await this.flush();
    const now = this.now();
    // Two projects made within the same minute would both get that minute's name.
    const projectName = uniqueProjectName(name ?? defaultProjectName(new Date(now)), this.listedNames());
    const project = newProjectFile(newProjectId(now, this.takenIds()), projectName, document ?? emptyDocument(), now);
    this.replaceEntry(project);
    this.becomeCurrent(project, null);
    this.recordUsage('project_create', { item: origin });
    await this.saveNow();
    return project;
  }

  /** Saves a copy of an imported project under a new id and name, and opens it. */
  async importProject(project: ProjectFile): Promise<ProjectFile> {
    await this.flush();
    const now = this.now();
    const copy = newProjectFile(
      newProjectId(now, this.takenIds()),
      uniqueProjectName(project.name, this.listedNames()),
      project.transcript,
      now,
    );
    await this.enqueue(() => this.backend.saveJson(copy, serializeProject(copy)));
    this.replaceEntry(copy);
    this.becomeCurrent(copy, null);
    this.saved = { text: serializeProject(copy) };
    this.savedFingerprint = documentFingerprint(serializeDocument(copy.transcript));
    return copy;
  }

  // ---- edits ----

  update(id: string, document: ProjectDocument): void {
    if (this.pending?.id === id) this.pending = null;
    if (this.take(id, document, this.now(), false)) this.scheduleSave();
  }

  /**
   * The editor's edit as a function that makes its document: it is made once, when the save runs
   * or the state is read, so that edits in quick succession make only the last one.
   */
  updateLater(id: string, make: () => ProjectDocument): void {
    const current = this.state.current;
    if (!current || current.id !== id || this.deleted.has(id)) return;
    // The notice of an outside change goes as soon as the user edits on.
    if (this.state.changedOutside) {
      this.update(id, make());
      return;
    }
    this.pending = { id, make, at: this.now() };
    this.scheduleSave();
  }

  /** Makes the editor's latest document and takes it; whether the state changed. */
  private settle(quiet = false): boolean {
    const pending = this.pending;
    if (!pending) return false;
    this.pending = null;
    const before = this.state;
    this.take(pending.id, pending.make(), pending.at, quiet);
    return this.state !== before;
  }

  /** Takes the editor's document as the open project's; whether it is an edit to be saved. */
  private take(id: string, document: ProjectDocument, at: number, quiet: boolean): boolean {
    const current = this.state.current;
    if (!current || current.id !== id || this.deleted.has(id)) return false;
    if (documentsEqual(current.transcript, document)) return false;
    // A probe's facts are found again at every open: no change of the user's.
    if (sameButProbeFacts(current.transcript, document)) {
      this.adopt(current, document, quiet);
      return false;
    }
    // A change made after the user was told of the outside change keeps theirs, as the notice says.
    if (this.state.changedOutside) {
      this.diskRevision = null;
      this.lastError = null;
    }
    this.set({ current: updatedProjectFile(current, document, at), saveState: { kind: 'dirty' }, changedOutside: false }, quiet);
    return true;
  }

  /**
   * The editor's reading of the open project (an older layout turned into clips, defaults filled
   * in): no change of the user's, so it neither rewrites the file nor moves the project up the
   * list; it is written with the next edit.
   */
  adoptReading(id: string, document: ProjectDocument): void {
    this.settle();
    const current = this.state.current;
    if (!current || current.id !== id || this.deleted.has(id)) return;
    if (documentsEqual(current.transcript, document)) return;
    this.adopt(current, document, false);
  }

  private adopt(current: ProjectFile, document: ProjectDocument, quiet: boolean): void {
    const adopted = { ...current, transcript: document };
    // A reading of the project as opened is adopted before its text is made, and never made for it.
    const saved = this.saved;
    if (saved !== null && 'project' in saved && saved.project === current) this.saved = { project: adopted };
    else if (serializeProject(current) === this.savedText()) this.saved = { text: serializeProject(adopted) };
    this.set({ current: adopted }, quiet);
  }

  /**
   * Drops the open project's unsaved edits and opens it again as another program left it. The file
   * is read before the user's version is let go: one the other program left unreadable, or took
   * away, keeps the user's version open, still held from saving over the file until the next edit.
   */
  async reloadChangedProject(): Promise<void> {
    const current = this.state.current;
    if (!current || !this.state.changedOutside) return;
    await this.inFlight.catch(() => undefined);
    this.recent.delete(current.id);
    const outside = await this.readLoaded(current.id);
    // An edit made meanwhile keeps the user's version, as the notice says.
    if (this.state.current !== current || !this.state.changedOutside) return;
    if (!outside) throw new Error(CHANGED_UNREADABLE);
    this.cancelTimer();
    this.forgetHistory();
    this.lastError = null;
    this.set({ current: null, loadedHistory: null, historyLoaded: false, saveState: { kind: 'idle' }, saveFailure: null, changedOutside: false });
    await this.open(current.id);
  }

  /** Keeps the open project's undo history; it is written after the project it belongs to. */
  updateHistory(id: string, history: UndoHistory): void {
    if (this.state.current?.id !== id || this.deleted.has(id)) return;
    if (this.keptHistory?.history === history) return;
    this.keptHistory = { id, history };
    // An editor shown again while the project stays open (its close could not save it) starts from
    // the history as it is now; the one read at the open would take back every edit made since.
    if (this.state.historyLoaded) this.set({ loadedHistory: history }, true);
    this.scheduleSave();
  }

  async rename(id: string, name: string): Promise<void> {
    if (this.deleted.has(id)) return;
    this.settle();
    const loaded = this.state.current?.id === id ? undefined : await this.readLoaded(id);
    const base = this.state.current?.id === id ? this.state.current : (loaded?.project ?? this.fullEntry(id));
    if (!base) throw new Error(OPEN_FAILED);
    if (this.deleted.has(id)) return;
    const renamed = renamedProjectFile(base, name, this.now());
    if (renamed === base) return;
    if (this.state.current?.id === id) {
      this.set({ current: renamed });
      await this.saveNow();
      if (this.lastError) throw this.lastError;
      return;
    }
    const text = serializeProject(renamed);
    await this.enqueue(() => this.backend.saveJson(renamed, text));
    this.recent.delete(id);
    if (loaded) {
      await this.restampHistory(id, loaded.text, id, text).catch((error: unknown) => {
        console.warn('[projects] undo history was not kept through the rename', error);
      });
    }
    this.replaceEntry(renamed);
  }

  /** The whole project: the open one as edited, else as stored; undefined when it is gone. */
  async find(id: string): Promise<ProjectFile | undefined> {
    this.settle();
    if (this.state.current?.id === id) return this.state.current;
    if (this.deleted.has(id)) return undefined;
    return (await this.readFull(id)) ?? this.fullEntry(id);
  }

  async duplicate(id: string): Promise<ProjectFile | undefined> {
    await this.flush();
    const original = await this.find(id);
    if (!original) throw new Error(OPEN_FAILED);
    const now = this.now();
    const copy = duplicatedProjectFile(original, newProjectId(now, this.takenIds()), this.listedNames(), now);
    const text = serializeProject(copy);
    await this.enqueue(() => this.backend.saveJson(copy, text));
    if (this.deleted.has(id) || this.deleted.has(copy.id)) return undefined;
    await this.copyHistory(id, copy.id, text).catch((error: unknown) => {
      console.warn('[projects] undo history was not copied', error);
    });
    await this.backend.copyAiHistory(id, copy.id).catch((error: unknown) => {
      console.warn('[projects] AI history was not copied', error);
    });
    this.replaceEntry(copy);
    return copy;
  }

  /**
   * An undo history names its document by the text of its file, and a project that is not open is
   * written again (renamed, duplicated) from what its reader gives, with the document's keys in the
   * reader's order: the history of `id` that belonged to `fromText` is stamped with the fingerprint
   * of `toText` and saved as `toId`'s, so that project opens with its undo. False when `id` had no
   * history of that text.
   */
  private async restampHistory(id: string, fromText: string, toId: string, toText: string): Promise<boolean> {
    const stored = await this.backend.loadHistory(id);
    const from = projectTextFingerprint(fromText);
    const to = projectTextFingerprint(toText);
    const restamped = stored !== undefined && from && to ? restampHistory(stored, from, to) : undefined;
    if (restamped === undefined) return false;
    if (toId !== id || restamped !== stored) await this.enqueue(() => this.backend.saveHistory(toId, restamped));
    return true;
  }

  /** The original's undo history as the copy's, stamped for the copy's text when it fits the original's file. */
  private async copyHistory(id: string, copyId: string, copyText: string): Promise<void> {
    const original = await this.backend.load(id);
    if (original && (await this.restampHistory(id, original.text, copyId, copyText))) return;
    await this.backend.copyHistory(id, copyId);
  }

  async remove(id: string): Promise<RemoveResult> {
    const entry = this.state.projects.find((p) => p.id === id);
    const deletedName = (this.state.current?.id === id ? this.state.current.name : entry?.name) ?? 'Project';
    this.deleted.add(id);
    try {
      await this.enqueue(() => this.backend.remove(id));
    } catch (error) {
      this.deleted.delete(id);
      throw error;
    }
    this.recent.delete(id);
    const index = this.state.projects.findIndex((p) => p.id === id);
    const remaining = this.state.projects.filter((p) => p.id !== id);
    this.setList(remaining);
    if (this.state.current?.id !== id) return { deletedName, openedName: null };

    this.cancelTimer();
    this.forgetHistory();
    this.set({ current: null, loadedHistory: null, historyLoaded: false, saveState: { kind: 'idle' }, saveFailure: null, changedOutside: false });
    // The project that took the deleted one's place in the list, then the ones after it.
    const order = [...remaining.slice(Math.max(0, index)), ...remaining.slice(0, Math.max(0, index))];
    for (const next of order) {
      if (this.deleted.has(next.id)) continue;
      const loaded = await this.readLoaded(next.id).catch(() => undefined);
      const project = loaded?.project ?? this.fullEntry(next.id);
      if (!project) {
        console.warn('[projects] remove: next-project load failed', next.id);
        continue;
      }
      this.becomeCurrent(project, { text: loaded?.text });
      return { deletedName, openedName: project.name };
    }
    this.rememberLast(null);
    return { deletedName, openedName: null };
  }

  async close(): Promise<void> {
    await this.flush();
    this.cancelTimer();
    this.forgetHistory();
    this.set({ current: null, loadedHistory: null, historyLoaded: false, saveState: { kind: 'idle' }, saveFailure: null, changedOutside: false });
    this.rememberLast(null);
  }

  // ---- the save coordinator ----

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private scheduleSave(): void {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.saveNow().catch(() => undefined);
    }, SAVE_DELAY_MS);
  }

  private enqueue<T>(write: () => Promise<T>): Promise<T> {
    const task = this.queue.then(write);
    this.queue = task.catch(() => undefined);
    return task;
  }

  /**
   * Writes the open project now unless its text is what was saved last, then its undo history as it
   * was when the project was taken; never throws.
   */
  private saveNow(): Promise<void> {
    const run = async () => {
      await this.inFlight.catch(() => undefined);
      this.settle();
      const project = this.state.current;
      if (!project || this.deleted.has(project.id)) return;
      const history = this.keptHistory?.id === project.id ? this.keptHistory.history : null;
      const text = serializeProject(project);
      // A history must name the file on disk: when that is unknown, the project is written again.
      if (text !== this.savedText() || (history && this.diskFingerprint() === null)) {
        if (!(await this.writeProject(project, text))) return;
      } else {
        // An edit and its undo made between two saves leave the text on disk as it was, held
        // twice: as it was last written and as the open project's own. Megabytes each for a long
        // transcript; one copy is kept.
        this.saved = { text };
      }
      if (history && this.state.current?.id === project.id) {
        await this.writeHistory(project.id, history).catch((error: unknown) => {
          console.warn('[projects] undo history was not saved', error);
        });
      }
    };
    const task = run();
    this.inFlight = task;
    return task;
  }

  /** Whether the project's text is on disk now. */
  private async writeProject(project: ProjectFile, text: string): Promise<boolean> {
    this.set({ saveState: { kind: 'saving' } });
    const known = this.diskRevision;
    const leaves = this.leaves;
    let changedOutside = false;
    let superseded = false;
    try {
      await this.enqueue(async () => {
        // The page sent a later text as it went away.
        const sentLater = () => (superseded = this.leaves !== leaves);
        if (sentLater()) return;
        this.writing = true;
        try {
          // The file as another program left it is never overwritten without a word. A file that is
          // gone holds nobody's change: it is written again.
          const now = await this.backend.revision(project.id);
          // That text may have changed the revision meanwhile.
          if (sentLater()) return;
          if (known !== null && now !== undefined && now !== known) {
            changedOutside = true;
            throw new Error(CHANGED_OUTSIDE);
          }
          await this.backend.saveJson(project, text);
          if (this.state.current?.id === project.id) this.diskRevision = (await this.backend.revision(project.id)) ?? null;
        } finally {
          this.writing = false;
        }
      });
      if (superseded) {
        if (this.state.current?.id === project.id) {
          this.set({ saveState: this.unsaved() ? { kind: 'dirty' } : { kind: 'saved', at: this.now() } });
        }
        return false;
      }
    } catch (error) {
      this.lastError = error instanceof Error ? error : new Error(errorText(error));
      if (changedOutside) {
        if (this.state.current?.id === project.id) this.set({ saveState: { kind: 'dirty' }, changedOutside: true });
        return false;
      }
      if (this.state.current?.id === project.id) {
        this.set({ saveState: { kind: 'error', message: this.lastError.message }, saveFailure: this.lastError.message });
      }
      return false;
    }
    if (this.deleted.has(project.id)) {
      // Deleted while being written: the file must not come back.
      await this.enqueue(() => this.backend.remove(project.id)).catch(() => undefined);
      this.set({ saveState: { kind: 'idle' } });
      return false;
    }
    this.lastError = null;
    this.saved = { text };
    this.recent.delete(project.id);
    this.replaceEntry(project);
    if (this.state.current?.id !== project.id) return true;
    this.savedFingerprint = documentFingerprint(serializeDocument(project.transcript));
    this.set({
      saveState: this.state.current === project ? { kind: 'saved', at: this.now() } : { kind: 'dirty' },
      saveFailure: null,
    });
    return true;
  }

  /** Writes the history against the document on disk unless that exact text is there already. */
  private async writeHistory(id: string, history: UndoHistory): Promise<void> {
    // The editor's history is never written over the stored one before that is read.
    await this.historyRead;
    if (this.state.current?.id !== id) return;
    const fingerprint = this.diskFingerprint();
    const written = this.writtenHistory;
    if (fingerprint === null || (written?.history === history && written.fingerprint === fingerprint)) return;
    const text = encodeHistory(history, fingerprint);
    if (written?.text !== text) await this.enqueue(() => this.backend.saveHistory(id, text));
    if (this.state.current?.id === id) this.writtenHistory = { history, fingerprint, text };
  }

  private unsaved(): boolean {
    this.settle();
    const current = this.state.current;
    return current !== null && !this.deleted.has(current.id) && serializeProject(current) !== this.savedText();
  }

  /**
   * The page is going away and runs no answer that comes later: the open project's unsaved text,
   * with its undo history, goes to the core in one request sent now. An outside change the user was
   * told of is not written over.
   */
  leave(): void {
    this.settle(true);
    this.cancelTimer();
    const project = this.state.current;
    if (!project || this.deleted.has(project.id) || this.state.changedOutside) return;
    const text = serializeProject(project);
    // A write under way may still put an older text on disk after one sent now.
    if (text === this.savedText() && !this.writing) return;
    const fingerprint = documentFingerprint(serializeDocument(project.transcript));
    // The stored undo history is never written over before it is read.
    const kept = this.keptHistory?.id === project.id && this.historyFor === null ? this.keptHistory.history : null;
    const historyText = kept ? encodeHistory(kept, fingerprint) : undefined;
    // A write of this store's own changes the revision on the way: the one known is no guard then.
    const revision = this.writing || this.leaving ? null : this.diskRevision;
    const previous = this.saved;
    const sent = { text };
    this.saved = sent;
    this.leaves += 1;
    this.leaving = true;
    void this.backend.saveOnLeave(project, text, revision, historyText).then(
      (now) => {
        this.leaving = false;
        if (this.state.current?.id !== project.id) return;
        // The page stayed after all: later saves start from what the core wrote.
        this.diskRevision = now ?? null;
        this.savedFingerprint = fingerprint;
        this.recent.delete(project.id);
        this.replaceEntry(project);
        if (kept && historyText !== undefined) this.writtenHistory = { history: kept, fingerprint, text: historyText };
        if (this.state.current === project) this.set({ saveState: { kind: 'saved', at: this.now() } });
      },
      (error: unknown) => {
        this.leaving = false;
        console.warn('[projects] the project was not saved as the page went away', error);
        if (this.saved === sent) this.saved = previous;
        if (this.state.current === project) this.scheduleSave();
      },
    );
  }

  /** Writes every pending edit; throws the last save error when the open project is still unsaved. */
  async flush(): Promise<void> {
    for (;;) {
      this.settle();
      const before = this.state.current;
      this.cancelTimer();
      await this.inFlight.catch(() => undefined);
      await this.saveNow();
      await this.queue;
      // An edit made while writing is written too.
      this.settle();
      if (this.state.current === before) break;
    }
    if (this.unsaved() && this.lastError) throw this.lastError;
  }

  /** Before the main window closes: the open project and its undo history are on disk. */
  async flushBeforeClose(): Promise<void> {
    for (;;) {
      this.settle();
      const project = this.state.current;
      const kept = this.keptHistory;
      await this.flush();
      if (this.unsaved()) throw this.lastError ?? new Error(NOT_SAVED);
      if (kept && this.state.current?.id === kept.id) await this.writeHistory(kept.id, kept.history);
      this.settle();
      if (this.state.current === project && this.keptHistory === kept) return;
    }
  }

  /** For an assistant's visual edit: the project and its undo history are both on disk. */
  async flushWithHistory(id: string): Promise<void> {
    this.settle();
    const project = this.state.current;
    if (!project || project.id !== id) throw new Error('The project closed before the visual edit was saved.');
    const kept = this.keptHistory;
    if (kept?.id !== id) throw new Error('The visual edit has no undo history to save.');
    await this.flush();
    if (this.deleted.has(id)) throw new Error('The project was deleted before the visual edit was saved.');
    this.settle();
    if (this.state.current !== project || this.keptHistory !== kept) {
      throw new Error('The timeline changed while saving its undo history.');
    }
    try {
      await this.writeHistory(id, kept.history);
    } catch {
      throw new Error('The visual edit was not saved with its undo history.');
    }
  }
}
