// Media import: files and folders the user adds become sources of the open project. Folders are
// walked and ordered, SVG drawings become PNG, every file is probed, what cannot be used is refused
// with a message per file, and the rest is handed to the project as new `ProjectSource` records.
// Texts are in the "editor" namespace ("mediaImport.*").

import { isDesktop } from '../core';
import * as fs from '../core/fs';
import { errorText, fileCreatedAt, fileVersionStamp, isNotFoundError, listFolder } from '../project/store/files';
import {
  extension,
  fileBaseName,
  isMediaPath,
  MEDIA_EXTENSIONS,
  pathIdentity,
} from '../project/model/paths';
import { mediaLabel } from '../project/model/mediaFacts';
import { newSourceFromProbe, type ProjectSource } from '../project/model/sources';
import { pathProblem } from '../project/model/values';
import { isAbortError, type FfmpegRunner } from './ffmpegRunner';
import { readMediaInfo, type MediaInfoResult } from './probe';
import { expandStreamSources } from './mediaSources';
import { checkBrowserFile, domMediaReader, unsafePathFailure, type BrowserMediaReader } from './browserFiles';
import type { Checked, FailureReason, Translate } from './importChecks';
import { svgAsPicture, type SvgDrawer } from './svgPicture';
import { nameOrder } from '../project/model/nameOrder';

export const FOLDER_MEDIA_LIMIT = 500;
export const WALK_ENTRY_LIMIT = 20_000;
export const WALK_DEPTH_LIMIT = 16;
const PROBES_AT_ONCE = 4;
const YIELD_EVERY = 256;
const HIDDEN = new Set(['thumbs.db', 'desktop.ini', '.ds_store']);

export interface UsageProps {
  item: string;
  detail: string;
  value: number;
}

/** What the importer needs of the open project and the page around it. */
export interface ImportContext {
  runner: () => Promise<FfmpegRunner>;
  /** The project's sources now. */
  sources(): readonly ProjectSource[];
  /** Ids of sources removed during this session, kept for undo. */
  removedSourceIds(): Iterable<string>;
  /** Appends the new sources to the project (and shows the first when it had none). */
  addSources(sources: ProjectSource[]): void;
  /** Editor-namespace texts. */
  t: Translate;
  showError(text: string): void;
  showNotice(text: string): void;
  showSuccess(text: string): void;
  usage?(name: string, props: UsageProps): void;
  drawSvg?: SvgDrawer;
}

export interface ImportOptions {
  fallbackDuration?: number;
  onAdded?: (sources: ProjectSource[]) => void;
  /** Told the lines of the files that were refused, besides the notice that shows them. */
  onProblems?: (lines: string[]) => void;
}

export interface ImportOutcome {
  ids: string[];
  /** One line per refused file. */
  messages: string[];
  /** The folder notes, joined by spaces. */
  notes: string;
}

const nameOf = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
const isHidden = (name: string) => name.startsWith('.') || HIDDEN.has(name.toLowerCase());
const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Runs `work` over the items with at most `limit` running at once; results keep the input order. */
async function inOrderAtMost<T, R>(items: readonly T[], limit: number, work: (item: T) => Promise<R>): Promise<R[]> {
  const results: R[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const at = next++;
      results[at] = await work(items[at]!);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

// ---- folders --------------------------------------------------------------------------------

interface FolderScan {
  folder: string;
  /** Paths below the folder as component lists, with their full paths. */
  files: { parts: string[]; path: string }[];
  cut: boolean;
}

async function scanFolder(folder: string, budget: { entries: number }): Promise<FolderScan> {
  const scan: FolderScan = { folder, files: [], cut: false };
  const visit = async (path: string, parts: string[], depth: number): Promise<void> => {
    const entries = (await listFolder(path)) ?? [];
    for (const entry of entries) {
      if (scan.cut) return;
      budget.entries += 1;
      if (budget.entries > WALK_ENTRY_LIMIT) {
        scan.cut = true;
        return;
      }
      if (budget.entries % YIELD_EVERY === 0) await pause();
      if (isHidden(entry.name)) continue;
      if (entry.isDirectory) {
        // Linked folders can loop or lead far away; deep trees are almost never media libraries.
        if (entry.isSymlink || depth + 1 > WALK_DEPTH_LIMIT) continue;
        await visit(entry.path, [...parts, entry.name], depth + 1);
      } else {
        scan.files.push({ parts: [...parts, entry.name], path: entry.path });
      }
    }
  };
  await visit(folder, [], 0);
  return scan;
}

const collator = nameOrder({ numeric: true, sensitivity: 'base' });

/** Files directly in a folder before deeper ones, then natural name order, then code units. */
export function compareFolderPaths(a: readonly string[], b: readonly string[]): number {
  for (let i = 0; i < Math.min(a.length, b.length); i += 1) {
    const aFile = i === a.length - 1;
    const bFile = i === b.length - 1;
    if (aFile !== bFile) return aFile ? -1 : 1;
    const byLocale = collator.compare(a[i]!, b[i]!);
    if (byLocale !== 0) return byLocale;
    if (a[i] !== b[i]) return a[i]! < b[i]! ? -1 : 1;
  }
  return a.length - b.length;
}


export interface Expansion {
  candidates: Candidate[];
  /** Folders that gave no media and left nothing out. */
  noMedia: string[];
  /** Non-media files per folder. */
  skipped: Map<string, number>;
  /** Media files beyond the folder limit, per folder. */
  leftOut: Map<string, number>;
  /** Folders whose walk stopped at the entry limit. */
  cutFolders: string[];
}

/** Files to import: plain paths as they are, folders walked, ordered and limited to 500 media files in all. */
export async function expandPaths(paths: readonly string[]): Promise<Expansion> {
  const expansion: Expansion = { candidates: [], noMedia: [], skipped: new Map(), leftOut: new Map(), cutFolders: [] };
  const budget = { entries: 0 };
  let taken = 0;
  for (const path of paths) {
    if ((await listFolder(path)) === undefined) {
      expansion.candidates.push({ path, shownPath: path, fromFolder: false });
      continue;
    }
    const scan = await scanFolder(path, budget);
    if (scan.cut) expansion.cutFolders.push(path);
    const files = scan.files.sort((a, b) => compareFolderPaths(a.parts, b.parts));
    let media = 0;
    let left = 0;
    let other = 0;
    for (const file of files) {
      if (!isMediaPath(file.path)) other += 1;
      else if (taken < FOLDER_MEDIA_LIMIT) {
        taken += 1;
        media += 1;
        expansion.candidates.push({ path: file.path, shownPath: file.path, fromFolder: true });
      } else left += 1;
    }
    if (other > 0) expansion.skipped.set(path, other);
    if (left > 0) expansion.leftOut.set(path, left);
    if (media === 0 && left === 0) expansion.noMedia.push(path);
  }
  return expansion;
}

/** The notes after an import, joined by spaces: what the folders gave, skipped, left out or cut. */
export function importNotes(t: Translate, expansion: Expansion, folderDuplicates: number): string {
  const { noMedia, skipped, leftOut, cutFolders } = expansion;
  const folderName = (path: string) => nameOf(path.replace(/[\\/]+$/, '')) || path;
  const notes: string[] = [];
  if (folderDuplicates > 0) notes.push(t('mediaImport.folderDuplicates', { count: folderDuplicates }));
  if (noMedia.length === 1) notes.push(t('mediaImport.noMediaInFolder', { folder: folderName(noMedia[0]!) }));
  else if (noMedia.length > 1) notes.push(t('mediaImport.noMediaInFolders', { count: noMedia.length }));
  const skippedCount = [...skipped.values()].reduce((a, b) => a + b, 0);
  if (skipped.size === 1) notes.push(t('mediaImport.skippedInFolder', { count: skippedCount, folder: folderName([...skipped.keys()][0]!) }));
  else if (skipped.size > 1) notes.push(t('mediaImport.skipped', { count: skippedCount }));
  const leftCount = [...leftOut.values()].reduce((a, b) => a + b, 0);
  if (leftOut.size === 1) notes.push(t('mediaImport.leftOutOfFolder', { limit: FOLDER_MEDIA_LIMIT, count: leftCount, folder: folderName([...leftOut.keys()][0]!) }));
  else if (leftOut.size > 1) notes.push(t('mediaImport.leftOutOfFolders', { limit: FOLDER_MEDIA_LIMIT, count: leftCount }));
  if (cutFolders.length === 1) notes.push(t('mediaImport.walkCut', { folder: folderName(cutFolders[0]!), max: WALK_ENTRY_LIMIT }));
  else if (cutFolders.length > 1) notes.push(t('mediaImport.walkCutFolders', { max: WALK_ENTRY_LIMIT }));
  return notes.join(' ');
}

/** The project's media label: "No media selected", the first file's name, or "<first> +<n> more". */
export const sourcesMediaLabel = (sources: readonly ProjectSource[]): string =>
  mediaLabel(sources.map((source) => nameOf(source.sourcePath)));

export interface ExternalMediaFacts {
  thumbUrl: null;
  source: { duration: number; name: string; hasVideo: boolean; hasAudio: boolean };
}

/** Why a path is no file to probe, as the key of its sentence; undefined for a regular file. */
async function fileProblem(path: string): Promise<'notFound' | 'unreadableName' | 'notAFile' | undefined> {
  try {
    return (await fs.stat(path)).isFile ? undefined : 'notAFile';
  } catch (error) {
    // A name in another encoding than UTF-8 reaches the pages with replacement characters, and no
    // file has that name.
    if (path.includes('\uFFFD')) return 'unreadableName';
    return isNotFoundError(error) ? 'notFound' : undefined;
  }
}

/**
 * Fewer bits a second than any recording holds, averaged over the claimed length: a header that
 * claims more time than the file's bytes can carry (a WAV claiming a sample rate of 1 Hz, say).
 */
const LEAST_BITS_PER_SECOND = 500;

function beyondFile(info: MediaInfoResult['info']): boolean {
  if (info.isImage || info.sizeBytes === undefined || !(info.sizeBytes > 0)) return false;
  return info.duration > (info.sizeBytes * 8) / LEAST_BITS_PER_SECOND;
}

/** What a drag over the timeline would add: facts of each usable file, from the project or a probe. */
export async function describeExternalMediaPaths(
  runner: FfmpegRunner,
  paths: readonly string[],
  sources: readonly ProjectSource[],
): Promise<Map<string, ExternalMediaFacts>> {
  const { candidates } = await expandPaths(paths);
  const found = await inOrderAtMost(candidates, PROBES_AT_ONCE, async ({ path }): Promise<ExternalMediaFacts | undefined> => {
    if (!pathProblem(path) === undefined) return undefined;
    const known = sources.find((s) => pathIdentity(s.sourcePath) === pathIdentity(path));
    let info = known?.info;
    if (!info) {
      try {
        info = (await readMediaInfo(runner, path)).info;
      } catch (error) {
        if (isAbortError(error)) throw error;
        return undefined;
      }
    }
    if (!(info.duration > 0) || (!info.hasVideo && !info.hasAudio)) return undefined;
    return {
      thumbUrl: null,
      source: { duration: info.duration, name: nameOf(path), hasVideo: info.hasVideo, hasAudio: info.hasAudio === true },
    };
  });
  const described = new Map<string, ExternalMediaFacts>();
  candidates.forEach((candidate, at) => {
    const facts = found[at];
    if (facts) described.set(candidate.path, facts);
  });
  return described;
}

// ---- one import -----------------------------------------------------------------------------

export interface Candidate {
  path: string;
  /** The path as added (an SVG's path before it became PNG), for names and messages. */
  shownPath: string;
  fromFolder: boolean;
}

export class MediaImporter {
  readonly #context: ImportContext;
  #running = false;
  /** Identities of the run in progress (drops check them). */
  readonly #inProgress = new Set<string>();
  /** Identities imported by earlier runs whose sources may not have reached the project yet. */
  readonly #imported = new Set<string>();
  /** Every source id handed out in this session. */
  readonly #handedOut = new Set<string>();

  constructor(context: ImportContext) {
    this.#context = context;
  }

  get busy(): boolean {
    return this.#running;
  }

  isInProgress(path: string): boolean {
    return this.#inProgress.has(pathIdentity(path));
  }

  /** Imports files and folders; resolves with the ids of the new sources. */
  async importPaths(paths: readonly string[], options: ImportOptions = {}): Promise<string[]> {
    if (this.#running || !isDesktop() || paths.length === 0) return [];
    this.#running = true;
    for (const path of paths) this.#inProgress.add(pathIdentity(path));
    try {
      return this.#present(await this.#run(paths, options), options);
    } catch (error) {
      this.#context.showError(this.#context.t('mediaImport.failed', { error: errorText(error) }));
      return [];
    } finally {
      this.#inProgress.clear();
      this.#running = false;
    }
  }

  /**
   * Adds files the browser gave (a file input or a drop) when the pages run outside the desktop
   * shell: the file name stands for the path, and the browser reads the media facts.
   */
  async addBrowserFiles(
    files: readonly File[] | (() => readonly File[] | Promise<readonly File[]>),
    options: ImportOptions & { reader?: BrowserMediaReader } = {},
  ): Promise<string[]> {
    if (this.#running || isDesktop()) return [];
    this.#running = true;
    try {
      const list = typeof files === 'function' ? await files() : files;
      if (list.length === 0) return [];
      for (const file of list) this.#inProgress.add(pathIdentity(file.name));
      const reader = options.reader ?? domMediaReader;
      const known = this.#knownIdentities();
      const candidates = list.map((file) => ({ path: file.name, shownPath: file.name, fromFolder: false }));
      const checked = await inOrderAtMost(list, PROBES_AT_ONCE, (file) =>
        checkBrowserFile(this.#context.t, reader, file, known, options.fallbackDuration),
      );
      const { fresh, messages } = this.#collect(candidates, checked);
      options.onAdded?.(fresh);
      return this.#present({ ids: fresh.map((s) => s.id), messages, notes: '' }, options);
    } catch (error) {
      this.#context.showError(this.#context.t('mediaImport.failed', { error: errorText(error) }));
      return [];
    } finally {
      this.#inProgress.clear();
      this.#running = false;
    }
  }

  #present(outcome: ImportOutcome, options: ImportOptions): string[] {
    if (outcome.messages.length > 0) {
      this.#context.showError(outcome.messages.join('\n'));
      options.onProblems?.(outcome.messages);
    }
    if (outcome.notes !== '') this.#context.showNotice(outcome.notes);
    if (outcome.ids.length > 0) this.#context.showSuccess(this.#context.t('mediaImport.added', { count: outcome.ids.length }));
    return outcome.ids;
  }

  async #run(paths: readonly string[], options: ImportOptions): Promise<ImportOutcome> {
    const { t } = this.#context;
    const { candidates, noMedia, skipped, leftOut, cutFolders } = await expandPaths(paths);

    for (const candidate of candidates) {
      if (extension(candidate.path) === 'svg' && pathProblem(candidate.path) === undefined) candidate.path = await svgAsPicture(candidate.path, this.#context.drawSvg);
    }

    const runner = await this.#context.runner();
    const checked = await this.#checkAll(runner, candidates, options.fallbackDuration);

    const { fresh, messages, folderDuplicates } = this.#collect(candidates, checked);
    options.onAdded?.(fresh);

    const notes = importNotes(t, { candidates, noMedia, skipped, leftOut, cutFolders }, folderDuplicates);
    return { ids: fresh.map((s) => s.id), messages, notes };
  }

  /** Turns checked files into new sources in input order, counting duplicates and failures. */
  #collect(
    candidates: readonly Candidate[],
    checked: readonly Checked[],
  ): { fresh: ProjectSource[]; messages: string[]; folderDuplicates: number } {
    const { t } = this.#context;
    const messages: string[] = [];
    const failures = new Map<string, number>();
    const fresh: ProjectSource[] = [];
    const seen = new Set<string>();
    let folderDuplicates = 0;
    const project = this.#context.sources();
    const taken_ids = new Set([...project.map((s) => s.id), ...this.#context.removedSourceIds(), ...this.#handedOut]);
    const countFailure = (reason: FailureReason, path: string) => {
      const ext = extension(path);
      const key = `${reason}:${MEDIA_EXTENSIONS.includes(ext) ? ext : 'other'}`;
      failures.set(key, (failures.get(key) ?? 0) + 1);
    };
    candidates.forEach((candidate, i) => {
      const result = checked[i]!;
      const name = nameOf(candidate.shownPath);
      const identity = pathIdentity(candidate.path);
      if (result.kind === 'duplicate' || (result.kind === 'ok' && seen.has(identity))) {
        countFailure('duplicate', candidate.shownPath);
        if (candidate.fromFolder) folderDuplicates += 1;
        else messages.push(t('mediaImport.duplicate', { name }));
        return;
      }
      if (result.kind === 'failed') {
        countFailure(result.reason, candidate.shownPath);
        messages.push(result.message);
        return;
      }
      seen.add(identity);
      let n = project.length + fresh.length + 1;
      while (taken_ids.has(`s${n}`)) n += 1;
      const id = `s${n}`;
      taken_ids.add(id);
      this.#handedOut.add(id);
      const probe = result.probe;
      fresh.push(
        newSourceFromProbe(id, candidate.path, probe.proxyPath, {
          info: probe.info,
          fileCreatedAt: result.createdAt,
          capture: probe.capture ? { captureOrderKey: probe.capture.key, captureTimeSource: probe.capture.source } : undefined,
        }),
      );
    });

    if (fresh.length > 0) {
      for (const source of fresh) this.#imported.add(pathIdentity(source.sourcePath));
      // A file with several sound streams brings a source for each, so every voice can be placed.
      this.#context.addSources(expandStreamSources(fresh));
    }
    this.#report(fresh, failures);
    return { fresh, messages, folderDuplicates };
  }

  /** Identities already in the project (extra-stream sources aside) or imported by an earlier run. */
  #knownIdentities(): Set<string> {
    const project = this.#context.sources();
    for (const identity of [...this.#imported]) {
      if (project.some((s) => pathIdentity(s.sourcePath) === identity)) this.#imported.delete(identity);
    }
    return new Set([
      ...project.filter((s) => !s.audioStreamOf && !s.info.audioStreamOnly).map((s) => pathIdentity(s.sourcePath)),
      ...this.#imported,
    ]);
  }

  /** Checks and probes the candidates, four at a time, keeping their order. */
  async #checkAll(runner: FfmpegRunner, candidates: readonly Candidate[], fallbackDuration?: number): Promise<Checked[]> {
    const known = this.#knownIdentities();
    return inOrderAtMost(candidates, PROBES_AT_ONCE, (candidate) => this.#check(runner, candidate, known, fallbackDuration));
  }

  async #check(runner: FfmpegRunner, candidate: Candidate, known: ReadonlySet<string>, fallbackDuration?: number): Promise<Checked> {
    const { t } = this.#context;
    const { path } = candidate;
    const name = nameOf(candidate.shownPath);
    if (known.has(pathIdentity(path))) return { kind: 'duplicate' };
    const problem = pathProblem(path);
    if (problem) return unsafePathFailure(t, name, problem);
    // Only a regular file is probed: ffprobe would wait on a pipe for its whole time limit.
    const unusable = await fileProblem(path);
    if (unusable) return { kind: 'failed', message: t(`mediaImport.${unusable}`, { name }), reason: 'probe_failed' };
    try {
      const [probe, createdAt, stamp] = await Promise.all([
        readMediaInfo(runner, path, { fallbackDuration }),
        fileCreatedAt(path),
        fileVersionStamp(path),
      ]);
      if (!(Number.isFinite(probe.info.duration) && probe.info.duration > 0)) {
        return { kind: 'failed', message: t('mediaImport.noDuration', { name }), reason: 'no_duration' };
      }
      if (beyondFile(probe.info)) return { kind: 'failed', message: t('mediaImport.longerThanFile', { name }), reason: 'no_duration' };
      if (stamp !== undefined) probe.info.sourceVersion = stamp;
      return { kind: 'ok', probe, createdAt };
    } catch (error) {
      if (isAbortError(error)) throw error;
      if (errorText(error) === `${fileBaseName(path)} has no picture or sound to edit.`) {
        return { kind: 'failed', message: errorText(error), reason: 'not_media' };
      }
      if (isMediaPath(path)) {
        console.warn(`[import] could not read ${name}:`, error);
        return { kind: 'failed', message: t('mediaImport.unreadable', { name }), reason: 'probe_failed' };
      }
      return { kind: 'failed', message: t('mediaImport.notMedia', { name }), reason: 'unsupported' };
    }
  }

  #report(fresh: readonly ProjectSource[], failures: ReadonlyMap<string, number>): void {
    const usage = this.#context.usage;
    if (!usage) return;
    const added = new Map<string, { item: string; detail: string; value: number }>();
    for (const source of fresh) {
      const item = source.info.isImage ? 'image' : source.info.hasVideo ? 'video' : 'audio';
      const detail = extension(source.sourcePath) || 'none';
      const entry = added.get(`${item}:${detail}`) ?? { item, detail, value: 0 };
      entry.value += 1;
      added.set(`${item}:${detail}`, entry);
    }
    for (const entry of added.values()) usage('media_import', entry);
    for (const [detail, value] of failures) usage('media_import', { item: 'failed', detail, value });
  }
}

