// File helpers of the project and media code over the shell's file-system, dialog and opener
// facilities: folder listing and walking, file facts, text reads and writes, pickers, the projects
// folder, and a rename that survives a brief lock by another program. Each helper turns the facility's failures into a plain result (undefined or false) unless its
// comment says it throws.

import * as dialog from '../../core/dialog';
import * as fs from '../../core/fs';
import { convertFileSrc } from '../../core/localFile';
import { resolveDirectory } from '../../core/path';
import { isPlainName, isPlainPath, lastComponent, MEDIA_EXTENSIONS } from '../model/paths';
import { wholeCharacterEnd } from '../model/values';

function joinWith(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith('/') || folder.endsWith('\\') ? folder + name : folder + separator + name;
}

// ---- errors ---------------------------------------------------------------------------------

/** The message of a thrown value, for log lines and error sentences. */
export const errorText = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);

/** Whether a facility error says the file is absent (helpers stay silent about those). */
export function isNotFoundError(error: unknown): boolean {
  return /not\b.*\bfound|no such file|does not exist|cannot find the file|os error 2\b/i.test(
    errorText(error),
  );
}

const NOT_A_FOLDER = /not a directory|directory name is invalid|os error 20\b|os error 267\b/i;

// ---- folders --------------------------------------------------------------------------------

/** Creates the folder with its parents when missing; returns the path. Throws on failure. */
export async function ensureFolder(path: string): Promise<string> {
  if (!(await fs.exists(path))) await fs.mkdir(path, { recursive: true });
  return path;
}

/** "<application data>/projects", created when missing. Throws when it cannot be made. */
export async function projectsFolder(): Promise<string> {
  return ensureFolder(await resolveDirectory('AppData', 'projects'));
}

export interface FolderEntry {
  name: string;
  path: string;
  isDirectory: boolean;
  isSymlink: boolean;
}

/** The entries of a folder, or undefined when the path is unusable or not a folder. */
export async function listFolder(path: string): Promise<FolderEntry[] | undefined> {
  if (!isPlainPath(path)) return undefined;
  try {
    const entries = await fs.readDir(path);
    return entries
      .filter((entry) => isPlainName(entry.name))
      .map((entry) => ({
        name: entry.name,
        path: joinWith(path, entry.name),
        isDirectory: entry.isDirectory,
        isSymlink: entry.isSymlink,
      }));
  } catch (error) {
    if (!isNotFoundError(error) && !NOT_A_FOLDER.test(errorText(error))) {
      console.warn('[files] listFolder failed for', path, error);
    }
    return undefined;
  }
}

/**
 * The files below a folder, each folder's files before its sub-folders (in listing order), skipping
 * symbolic links and names that start with "."; stops at `maxEntries` files and does not enter
 * folders more than `maxDepth` levels below the start.
 */
export async function walkFolder(
  path: string,
  maxDepth = 5,
  maxEntries = 20000,
): Promise<string[]> {
  const found: string[] = [];
  const visit = async (folder: string, depth: number): Promise<void> => {
    const entries = await listFolder(folder);
    if (!entries) return;
    const visible = entries.filter((entry) => !entry.isSymlink && !entry.name.startsWith('.'));
    for (const entry of visible) {
      if (found.length >= maxEntries) return;
      if (!entry.isDirectory) found.push(entry.path);
    }
    if (depth >= maxDepth) return;
    for (const entry of visible) {
      if (found.length >= maxEntries) return;
      if (entry.isDirectory) await visit(entry.path, depth + 1);
    }
  };
  await visit(path, 0);
  return found;
}

// ---- files ----------------------------------------------------------------------------------

function requirePlainPath(path: string): void {
  if (!isPlainPath(path)) throw new Error(`Invalid file path: ${JSON.stringify(path)}`);
}

export async function fileExists(path: string): Promise<boolean> {
  if (!isPlainPath(path)) return false;
  try {
    return await fs.exists(path);
  } catch (error) {
    if (!isNotFoundError(error)) console.warn('[fileExists] exists check failed for', path, error);
    return false;
  }
}

/** The file's text, or undefined when the path is unusable or the file cannot be read. */
export async function readText(path: string): Promise<string | undefined> {
  if (!isPlainPath(path)) return undefined;
  try {
    return await readTextIfPresent(path);
  } catch (error) {
    console.warn('[files] readText failed for', path, error);
    return undefined;
  }
}

/**
 * The file's text, or undefined when there is no such file. Throws when the path is unusable or
 * the file is there but cannot be read, which callers that write the file back must tell apart.
 */
export async function readTextIfPresent(path: string): Promise<string | undefined> {
  requirePlainPath(path);
  try {
    return await fs.readTextFile(path);
  } catch (error) {
    if (isNotFoundError(error)) return undefined;
    throw error;
  }
}

// Characters of a part file's text per bridge call. Encoding a call's text for the bridge holds
// the page's thread (about 40 ms a megabyte here), so a project's text of many megabytes written in
// one call held it for hundreds of milliseconds after every edit; in pieces, the page goes on
// between them.
const PART_PIECE = 1 << 18;

/**
 * Writes the whole of a part file: the first piece of a long text replaces the file and the others
 * are appended, so the file is whole only when this resolves; it is renamed over its target after.
 * Throws on failure.
 */
export async function writePart(path: string, text: string): Promise<void> {
  requirePlainPath(path);
  let start = 0;
  do {
    // Never between the two halves of a surrogate pair.
    const end = wholeCharacterEnd(text, start + PART_PIECE);
    await fs.writeTextFile(path, text.slice(start, end), start > 0 ? { append: true } : undefined);
    start = end;
  } while (start < text.length);
}

/** Removes a file; "not found" counts as done. Throws other failures. */
export async function removeFile(path: string): Promise<void> {
  try {
    await fs.remove(path);
  } catch (error) {
    if (!isNotFoundError(error)) throw error;
  }
}

async function statOf(path: string, area: string): Promise<fs.FileInfo | undefined> {
  if (!isPlainPath(path)) return undefined;
  try {
    return await fs.stat(path);
  } catch (error) {
    if (!isNotFoundError(error)) console.warn(`[files] ${area} failed for`, path, error);
    return undefined;
  }
}

const validMs = (date: Date | null): number | undefined => {
  const ms = date?.getTime();
  return ms !== undefined && Number.isFinite(ms) && ms >= 0 ? Math.floor(ms) : undefined;
};

/**
 * Whether a regular file is at the path (links followed): a device or a pipe holds no media, and
 * reading one could block or never end.
 */
export async function regularFileExists(path: string): Promise<boolean> {
  return (await statOf(path, 'statRegularFile'))?.isFile === true;
}

export async function fileSize(path: string): Promise<number | undefined> {
  const info = await statOf(path, 'statSize');
  return info && Number.isFinite(info.size) && info.size >= 0 ? info.size : undefined;
}

/** "<size>:<modification time in ms>", the stamp that tells whether a file changed. */
export async function fileVersionStamp(path: string): Promise<string | undefined> {
  const info = await statOf(path, 'statFileVersion');
  const modified = info?.isFile ? validMs(info.mtime) : undefined;
  if (!info || !Number.isFinite(info.size) || info.size < 0 || modified === undefined)
    return undefined;
  return `${info.size}:${modified}`;
}

/** The creation time in ms, else the modification time where the file system keeps no birth time. */
export async function fileCreatedAt(path: string): Promise<number | undefined> {
  const info = await statOf(path, 'statFileCreatedAt');
  if (!info) return undefined;
  return validMs(info.birthtime) ?? validMs(info.mtime);
}

/** The address under which a page loads a local file. Throws for an unusable path. */
export function mediaAddress(path: string): string {
  if (!isPlainPath(path)) throw new Error(`Invalid media path: ${JSON.stringify(path)}`);
  return convertFileSrc(path);
}

// ---- renames and the ".part" write ----------------------------------------------------------

const LOCKED =
  /os error 32\b|os error 33\b|sharing violation|lock violation|being used by another process/i;
export const RENAME_RETRIES = 3;
export const RENAME_RETRY_DELAY_MS = 25;

function cancelled(): Error {
  const error = new Error('The operation was cancelled.');
  error.name = 'AbortError';
  return error;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Renames `from` over `to`. A failure because another program briefly holds the file is tried again
 * 25 ms later, up to 3 more times; any other failure, and the last one, is thrown.
 */
export function renameWithRetry(from: string, to: string, signal?: AbortSignal): Promise<void> {
  return retryWhileLocked(() => fs.rename(from, to), signal);
}

/** Runs a rename as `renameWithRetry` does, tried again while another program holds the file. */
export async function retryWhileLocked(rename: () => Promise<unknown>, signal?: AbortSignal): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    if (signal?.aborted) throw cancelled();
    try {
      await rename();
      return;
    } catch (error) {
      if (attempt >= RENAME_RETRIES || !LOCKED.test(errorText(error))) throw error;
    }
    await pause(RENAME_RETRY_DELAY_MS);
  }
}

/**
 * Writes `text` to "<target>.part" (or the part name given) and renames it over the target, so that
 * a reader never sees a half-written file. On failure the part file is removed (best effort) and
 * the error passed on.
 */
export async function writeViaPart(target: string, text: string, part = `${target}.part`): Promise<void> {
  try {
    await writePart(part, text);
    await renameWithRetry(part, target);
  } catch (error) {
    await discardPart(part);
    throw error;
  }
}

/** Removes a part file left by a failed write; "not found" is fine, other failures are logged. */
export async function discardPart(part: string): Promise<void> {
  try {
    await removeFile(part);
  } catch (error) {
    console.warn('[projects] discarding part file failed', part, error);
  }
}

// ---- dialogs --------------------------------------------------------------------------------

export async function pickFile(filters?: dialog.DialogFilter[]): Promise<string | undefined> {
  return (await dialog.open({ filters })) ?? undefined;
}

/** Asks for media files (video, sound and pictures); empty when cancelled. */
export async function pickMediaFiles(): Promise<string[]> {
  return (await dialog.open({ multiple: true, filters: [{ name: 'Media', extensions: [...MEDIA_EXTENSIONS] }] })) ?? [];
}

export async function pickFolder(defaultFolder?: string): Promise<string | undefined> {
  return (await dialog.open({ directory: true, defaultPath: defaultFolder })) ?? undefined;
}

export const SUBTITLE_MAX_BYTES = 2_000_000;

/** Asks for a subtitle file and reads it; undefined when cancelled. Throws for a file too large. */
export async function pickSubtitleFile(): Promise<{ name: string; text: string } | undefined> {
  const path = await pickFile([{ name: 'Subtitles', extensions: ['srt', 'vtt', 'sbv'] }]);
  if (path === undefined) return undefined;
  const size = (await fs.stat(path)).size;
  if (size > SUBTITLE_MAX_BYTES) throw new Error('Subtitle files must be 2 MB or smaller.');
  return { name: lastComponent(path), text: await fs.readTextFile(path) };
}

