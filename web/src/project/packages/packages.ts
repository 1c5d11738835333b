// Project packages from the pages' side. The core does the file work; the pages decide what goes
// into a package and how media are named in it, run exports and imports as cancellable jobs with
// progress, and wire an imported project back to its unpacked files. `PackageController` is the main
// window's one controller behind the export/import dialog, the File menu and the projects home.

import { Channel, CoreError, invoke, isDesktop } from '../../core';
import { open, save } from '../../core/dialog';
import { normalizeCustomFontRef, type CustomFont } from '../model/customFontRef';
import { lastComponent, safeFileName } from '../model/paths';
import { DEFAULT_TEXT_CAP, FILE_VERSION, parseProject, serializeProject, type ProjectFile } from '../model/projectFile';
import { isPlainObject, type JsonRecord } from '../model/values';

export type PackageKind = 'complete' | 'project-only';

export interface PackageAsset {
  path: string;
  entry: string;
}

export interface PackageRequest {
  kind: PackageKind;
  projectJson: string;
  assets: PackageAsset[];
  fontIds: string[];
  protectedPaths: string[];
}

export interface PackageProgress {
  done: number;
  total: number;
}

export interface PackageEstimate {
  total: number;
  /** Media paths as given, then "Custom font <id>". */
  missing: string[];
}

interface ImportResult {
  projectJson: string;
  kind: PackageKind;
  paths: Record<string, string>;
  directory: string;
}

export const TRANSFER_CANCELED = 'Project transfer canceled.';
export const TOO_LARGE_TO_EXPORT = 'This project is too large to export.';
export const TOO_LARGE_TO_IMPORT = 'This project file is too large.';
export const NEWER_VERSION = 'This project requires a newer version of Lumenquill.';
export const NOT_A_PROJECT = 'This package does not contain a valid project.';
export const missingMedia = (entry: string) => `The package is missing media: ${entry}`;

/** The project the export dialog was opened for is gone. */
export class ProjectNotFound extends Error {
  constructor() {
    super('That project could not be opened.');
    this.name = 'ProjectNotFound';
  }
}

const FILTERS = [{ name: 'Lumenquill project', extensions: ['lumenquill'] }];
const ENTRY_NAME_LIMIT = 200;
const ENTRY_ALLOWANCE = 512;

const encoder = new TextEncoder();
const utf8Length = (text: string): number => encoder.encode(text).length;

/** The longest whole-character prefix of `text` that fits in `bytes` UTF-8 bytes. */
function cutToBytes(text: string, bytes: number): string {
  let used = 0;
  let end = 0;
  for (const char of text) {
    used += utf8Length(char);
    if (used > bytes) break;
    end += char.length;
  }
  return text.slice(0, end);
}

/** A package entry's file name cut to at most 200 UTF-8 bytes, keeping its extension when it can. */
export function fitEntryFileName(name: string): string {
  if (utf8Length(name) <= ENTRY_NAME_LIMIT) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot) : '';
  const extensionBytes = utf8Length(extension);
  if (extension !== '' && extensionBytes < ENTRY_NAME_LIMIT) {
    return cutToBytes(name.slice(0, dot), ENTRY_NAME_LIMIT - extensionBytes) + extension;
  }
  return cutToBytes(name, ENTRY_NAME_LIMIT);
}

const records = (value: unknown): JsonRecord[] => (Array.isArray(value) ? value.filter(isPlainObject) : []);

/**
 * Passes every media path of a project's JSON through `map`, in the order that numbers the
 * package's media entries: sources, the media record, then the processed files of the clips. The
 * proxy follows its source, and the separate audio and the export folder are dropped, since neither
 * travels with a package.
 */
export function rewritePackagePaths(project: JsonRecord, map: (path: string) => string): void {
  const transcript = isPlainObject(project.transcript) ? project.transcript : {};
  const media = isPlainObject(transcript.media) ? [transcript.media] : [];
  for (const source of [...records(transcript.sources), ...media]) {
    if (typeof source.sourcePath !== 'string') continue;
    source.sourcePath = map(source.sourcePath);
    source.proxyPath = source.sourcePath;
    delete source.audioPath;
  }
  for (const clip of [...records(transcript.clips), ...records(transcript.liftedClips)]) {
    const enhancement = clip.audioEnhancement;
    if (isPlainObject(enhancement)) {
      if (typeof enhancement.path === 'string') enhancement.path = map(enhancement.path);
      if (typeof enhancement.denoisedPath === 'string') enhancement.denoisedPath = map(enhancement.denoisedPath);
    }
    const removal = clip.backgroundRemoval;
    if (isPlainObject(removal) && typeof removal.path === 'string') removal.path = map(removal.path);
  }
  if (isPlainObject(transcript.output)) delete transcript.output.saveFolder;
}

/**
 * The custom fonts a project's text and captions use, one per id in the order first met. A text's
 * runs may be set in fonts of their own, and those must travel too, or the runs lose their face;
 * `withRuns` false leaves them out.
 */
export function projectCustomFonts(project: ProjectFile, withRuns = true): CustomFont[] {
  const document = project.transcript;
  const style = isPlainObject(document.captions) && isPlainObject(document.captions.style) ? document.captions.style : {};
  const candidates: unknown[] = [style.customFont];
  for (const clip of [...document.clips, ...(document.liftedClips ?? [])]) {
    const text = (clip as unknown as JsonRecord).text;
    if (!isPlainObject(text)) continue;
    candidates.push(text.customFont);
    if (withRuns) for (const range of records(text.fontFamilyRanges)) candidates.push(range.customFont);
  }
  const fonts = new Map<string, CustomFont>();
  for (const candidate of candidates) {
    const font = normalizeCustomFontRef(candidate);
    if (font) fonts.set(font.id, font);
  }
  return [...fonts.values()];
}

const packageFontEntry = (id: string) => `media/fonts/${id}.font`;

const DRIVE_PATH = /^[A-Za-z]:[\\/]/;
const UNSAFE_ENTRY_CHARS = /[<>:|?*"\u0000-\u001f]/g;

/** What the export sends for this project: its text with media renamed into the package. */
export function buildPackageRequest(project: ProjectFile, kind: PackageKind): PackageRequest {
  const copy = JSON.parse(serializeProject(project)) as JsonRecord;
  const protectedPaths = new Set<string>();
  const document = project.transcript;
  for (const source of [...document.sources, ...(document.media ? [document.media] : [])]) {
    for (const path of [source.sourcePath, source.proxyPath, source.audioPath]) {
      if (path) protectedPaths.add(path);
    }
  }
  const known = new Map<string, PackageAsset>();
  rewritePackagePaths(copy, (path) => {
    protectedPaths.add(path);
    if (kind === 'project-only') return path;
    // One file named twice, even with other case or separators on a drive path, is packed once.
    const key = DRIVE_PATH.test(path) ? path.replaceAll('\\', '/').toLowerCase() : path;
    let asset = known.get(key);
    if (!asset) {
      const name = (lastComponent(path) || 'media').replace(UNSAFE_ENTRY_CHARS, '_');
      asset = { path, entry: `media/${known.size + 1}/${fitEntryFileName(name)}` };
      known.set(key, asset);
    }
    return asset.entry;
  });
  const projectJson = serializeProject(copy as unknown as ProjectFile);
  if (utf8Length(projectJson) > DEFAULT_TEXT_CAP) throw new Error(TOO_LARGE_TO_EXPORT);
  return {
    kind,
    projectJson,
    assets: [...known.values()],
    fontIds: kind === 'complete' ? projectCustomFonts(project).map((font) => font.id) : [],
    protectedPaths: [...protectedPaths],
  };
}

/** The size of a complete package of this project, with room for each entry's headers. */
export async function estimatePackage(project: ProjectFile): Promise<PackageEstimate> {
  const request = buildPackageRequest(project, 'complete');
  const result = await invoke<PackageEstimate>('project_package_estimate', {
    assets: request.assets,
    fontIds: request.fontIds,
  });
  const entries = request.assets.length + request.fontIds.length + 2;
  return { total: result.total + utf8Length(request.projectJson) + entries * ENTRY_ALLOWANCE, missing: result.missing };
}

/** Runs a package command as a job: its progress goes to `onProgress`, an abort cancels it. */
export async function runPackageTransfer<T>(
  command: string,
  args: Record<string, unknown>,
  signal: AbortSignal,
  onProgress: (progress: PackageProgress) => void,
): Promise<T> {
  const id = await invoke<string>('project_package_begin');
  const cancel = () => {
    invoke('project_package_cancel', { id }).catch((error: unknown) =>
      console.warn('[project-package] cancel failed', error),
    );
  };
  if (signal.aborted) cancel();
  else signal.addEventListener('abort', cancel, { once: true });
  const progress = new Channel<PackageProgress>(onProgress);
  try {
    return await invoke<T>(command, { ...args, id, progress });
  } finally {
    signal.removeEventListener('abort', cancel);
    progress.close();
  }
}

export async function exportPackage(
  request: PackageRequest,
  target: string,
  signal: AbortSignal,
  onProgress: (progress: PackageProgress) => void,
  noOverwrite = false,
): Promise<void> {
  await runPackageTransfer('project_package_export', { ...request, target, noOverwrite }, signal, onProgress);
}

export function discardImport(directory: string): Promise<void> {
  return invoke<void>('project_package_discard', { directory });
}

const discardQuietly = (directory: string) =>
  discardImport(directory).catch((error: unknown) => console.warn('[project-package] cleanup failed', error));

/** Unpacks a package and adopts its project; whatever fails after the unpacking removes its folder. */
export async function importPackage(
  path: string,
  signal: AbortSignal,
  onProgress: (progress: PackageProgress) => void,
): Promise<{ project: ProjectFile; directory: string }> {
  const result = await runPackageTransfer<ImportResult>('project_package_import', { path }, signal, onProgress);
  try {
    if (signal.aborted) throw new Error(TRANSFER_CANCELED);
    const project = adoptImportedProject(result.projectJson, result.kind, result.paths);
    if (result.kind === 'complete') {
      // Packages written before the runs' fonts travelled lack them: those runs come without their
      // face, as they did then, rather than the whole import failing.
      const carried = projectCustomFonts(project).filter((font) => Object.hasOwn(result.paths, packageFontEntry(font.id)));
      const fonts = [...projectCustomFonts(project, false), ...carried];
      const labels = Object.fromEntries(fonts.map((font) => [font.id, font.label]));
      await invoke('project_package_restore_fonts', { directory: result.directory, labels });
    }
    if (signal.aborted) throw new Error(TRANSFER_CANCELED);
    return { project, directory: result.directory };
  } catch (error) {
    await discardQuietly(result.directory);
    throw error;
  }
}

/** A package's project text as a project whose media point at the unpacked files. */
export function adoptImportedProject(text: string, kind: PackageKind, paths: Record<string, string>): ProjectFile {
  if (utf8Length(text) > DEFAULT_TEXT_CAP) throw new Error(TOO_LARGE_TO_IMPORT);
  const top: unknown = JSON.parse(text);
  if (isPlainObject(top) && typeof top.version === 'number' && top.version > FILE_VERSION) throw new Error(NEWER_VERSION);
  const transcript = isPlainObject(top) ? top.transcript : undefined;
  if (
    !isPlainObject(top) ||
    !isPlainObject(transcript) ||
    !Array.isArray(transcript.sources) ||
    !Array.isArray(transcript.clips) ||
    transcript.output === undefined
  ) {
    throw new Error(NOT_A_PROJECT);
  }
  if (kind === 'complete') {
    rewritePackagePaths(top, (entry) => {
      if (!Object.hasOwn(paths, entry)) throw new Error(missingMedia(entry));
      return paths[entry]!;
    });
  }
  const project = parseProject(JSON.stringify(top));
  if (!project) throw new Error(NOT_A_PROJECT);
  return project;
}

export const pickPackageToOpen = (): Promise<string | null> => open({ multiple: false, filters: FILTERS });

export const pickPackageTarget = (name: string): Promise<string | null> =>
  save({ filters: FILTERS, defaultPath: `${safeFileName(name)}.lumenquill` });

// ---- the dialog's store and the controller ---------------------------------------------------

export type PackageDialogError =
  | { kind: 'projectNotFound' }
  | { kind: 'estimate'; detail: string }
  | { kind: 'operation'; detail: string };

export interface PackageDialogState {
  mode: 'none' | 'export' | 'import';
  kind: PackageKind;
  estimate: PackageEstimate | null;
  estimating: boolean;
  busy: boolean;
  progress: PackageProgress | null;
  error: PackageDialogError | null;
}

export interface PackageDialogStore {
  get(): PackageDialogState;
  subscribe(listener: () => void): () => void;
  patch(change: Partial<PackageDialogState>): void;
}

export function createPackageDialogStore(): PackageDialogStore {
  let state: PackageDialogState = {
    mode: 'none',
    kind: 'complete',
    estimate: null,
    estimating: false,
    busy: false,
    progress: null,
    error: null,
  };
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    patch: (change) => {
      state = { ...state, ...change };
      for (const listener of listeners) listener();
    },
  };
}

/** An error as the dialog shows it: the core's own sentence, else "Error: <message>". */
export const errorDetail = (error: unknown): string => (error instanceof CoreError ? error.message : String(error));

/** What the controller needs of the project store. */
export interface PackageProjects {
  currentProjectId(): string | null;
  find(id: string): Promise<ProjectFile | undefined>;
  flush(): Promise<void>;
  /** Saves the project under a new id and a unique name, and opens it. */
  importProject(project: ProjectFile): Promise<ProjectFile>;
}

export type PackageNotice =
  | { key: 'exported' }
  | { key: 'imported'; name: string }
  | { key: 'openPackage'; error: string };

export interface PackageControllerHooks {
  projects: PackageProjects;
  /** Shows the imported project in the editor. */
  onImported(): void;
  notify(notice: PackageNotice): void;
}

export class PackageController {
  readonly store = createPackageDialogStore();
  #running = false;
  #abort: AbortController | null = null;
  #generation = 0;
  #exportId: string | null = null;
  readonly #runningListeners = new Set<() => void>();

  constructor(private readonly hooks: PackageControllerHooks) {}

  isRunning = (): boolean => this.#running;

  subscribeRunning = (listener: () => void): (() => void) => {
    this.#runningListeners.add(listener);
    return () => this.#runningListeners.delete(listener);
  };

  #start(): AbortSignal {
    this.#abort = new AbortController();
    this.#setRunning(true);
    return this.#abort.signal;
  }

  #setRunning(running: boolean): void {
    this.#running = running;
    for (const listener of this.#runningListeners) listener();
  }

  setKind = (kind: PackageKind): void => this.store.patch({ kind });

  openExport = (projectId: string | null = this.hooks.projects.currentProjectId()): void => {
    if (!isDesktop() || !projectId || this.#running) return;
    this.#exportId = projectId;
    this.store.patch({
      mode: 'export',
      kind: 'complete',
      estimating: true,
      error: null,
      estimate: null,
      progress: null,
    });
    const generation = ++this.#generation;
    void (async () => {
      let change: Partial<PackageDialogState>;
      try {
        const project = await this.hooks.projects.find(projectId);
        if (!project) throw new ProjectNotFound();
        change = { estimate: await estimatePackage(project) };
      } catch (error) {
        change = {
          error: error instanceof ProjectNotFound ? { kind: 'projectNotFound' } : { kind: 'estimate', detail: errorDetail(error) },
        };
      }
      if (generation === this.#generation) this.store.patch({ ...change, estimating: false });
    })();
  };

  runExport = async (): Promise<void> => {
    const id = this.#exportId;
    if (!id || this.#running) return;
    const signal = this.#start();
    this.store.patch({ busy: true, error: null, progress: null });
    try {
      await this.hooks.projects.flush();
      const project = await this.hooks.projects.find(id);
      if (!project) throw new ProjectNotFound();
      if (signal.aborted) return;
      const target = await pickPackageTarget(project.name);
      if (!target || signal.aborted) return;
      const request = buildPackageRequest(project, this.store.get().kind);
      await exportPackage(request, target, signal, (progress) => this.store.patch({ progress }));
      this.store.patch({ mode: 'none' });
      this.hooks.notify({ key: 'exported' });
    } catch (error) {
      if (!signal.aborted) {
        this.store.patch({
          error: error instanceof ProjectNotFound ? { kind: 'projectNotFound' } : { kind: 'operation', detail: errorDetail(error) },
        });
      }
    } finally {
      this.#finish(signal);
    }
  };

  runImport = async (): Promise<void> => {
    if (!isDesktop() || this.#running) return;
    const signal = this.#start();
    let opened = false;
    let pending: string | null = null;
    try {
      const path = await pickPackageToOpen();
      if (!path || signal.aborted) return;
      this.store.patch({ mode: 'import', busy: true, error: null, estimate: null, progress: null });
      opened = true;
      await this.hooks.projects.flush();
      const { project, directory } = await importPackage(path, signal, (progress) => this.store.patch({ progress }));
      pending = directory;
      if (signal.aborted) return;
      const imported = await this.hooks.projects.importProject(project);
      // The folder now holds the imported project's media.
      pending = null;
      this.store.patch({ mode: 'none' });
      this.hooks.onImported();
      this.hooks.notify({ key: 'imported', name: imported.name });
    } catch (error) {
      if (!signal.aborted) {
        if (opened) this.store.patch({ error: { kind: 'operation', detail: errorDetail(error) } });
        else this.hooks.notify({ key: 'openPackage', error: errorDetail(error) });
      }
    } finally {
      if (pending) await discardQuietly(pending);
      this.#finish(signal);
    }
  };

  #finish(signal: AbortSignal): void {
    if (signal.aborted) this.store.patch({ mode: 'none' });
    this.#abort = null;
    this.#setRunning(false);
    this.store.patch({ busy: false });
  }

  /** Closes the dialog; a running operation is aborted and the dialog closes when it has ended. */
  close = (): void => {
    if (this.#running) {
      this.#abort?.abort();
      return;
    }
    this.#generation += 1;
    this.store.patch({ mode: 'none' });
  };

  /** The main window goes away: stop the running operation and drop estimates in flight. */
  dispose(): void {
    this.#abort?.abort();
    this.#generation += 1;
  }
}
