// The file system of the desktop core ("fs"): absolute paths only; errors are the core's sentences
// (with the OS text). Whole-file writes replace the file in one step; appends write in place.
// Whole files (and whole text files) are read at file URLs, which the page engine's own file loader
// answers with raw bytes (the core lets a page's read of a file in its local-file scope through and
// nothing else), so a large file does not cross the bridge as base64 or JSON text; the bridge read
// stays for what is not answered there, and gives the core's sentence for a file that cannot be read.

import { base64ToBytes, bytesToBase64 } from './base64';
import { facility, invoke } from './invoke';
import { findIpc } from './ipc';

const fs = facility('fs');

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: Date;
  atime: Date;
  /** Null where the file system does not record it. */
  birthtime: Date | null;
  readonly: boolean;
}

interface RawFileInfo extends Omit<FileInfo, 'mtime' | 'atime' | 'birthtime'> {
  mtime: number;
  atime: number;
  birthtime: number | null;
}

export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  append?: boolean;
  truncate?: boolean;
  create?: boolean;
  createNew?: boolean;
}

export interface WriteFileOptions {
  append?: boolean;
  /** Create the file when it is missing (default true). */
  create?: boolean;
}

export const exists = (path: string): Promise<boolean> => fs<boolean>('exists', { path });

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await fs('mkdir', { path, options });
}

export const readDir = (path: string): Promise<DirEntry[]> => fs<DirEntry[]>('read_dir', { path });

// Each component on its own, so the path's slashes stay separators and '#', '?' and '%' stay in
// the path.
const fileReadUrl = (base: string, path: string): string => base + path.split('/').map(encodeURIComponent).join('/');

// An array buffer of XMLHttpRequest: a blob would be faster in a profile that keeps nothing, but the
// application's keeps large blobs on disk, and a 64 MB read as a blob takes longer than this.
function readByFileUrl(path: string): Promise<Uint8Array | null> {
  const bridge = findIpc();
  if (!bridge?.fileReadBase || !path.startsWith('/') || typeof XMLHttpRequest !== 'function') return Promise.resolve(null);
  const base = bridge.fileReadBase;
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', fileReadUrl(base, path));
    request.responseType = 'arraybuffer';
    request.onload = () =>
      resolve(request.status === 200 && request.response instanceof ArrayBuffer ? new Uint8Array(request.response) : null);
    request.onerror = () => resolve(null);
    request.onabort = () => resolve(null);
    request.send();
  });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return (await readByFileUrl(path)) ?? base64ToBytes(await fs<string>('read_file', { path }));
}

// Strict, and keeping a byte-order mark as the bridge's read does: bytes that are not UTF-8 are read
// through the bridge instead, which replaces them the way the core does.
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

/** A whole text file: read at its file URL, as bytes cross there several times faster. */
export async function readTextFile(path: string): Promise<string> {
  const bytes = await readByFileUrl(path);
  if (bytes !== null) {
    try {
      return utf8.decode(bytes);
    } catch {
      // Not UTF-8: the core's reading of it follows.
    }
  }
  return fs<string>('read_text_file', { path });
}

export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await fs('remove', { path, options });
}

export async function rename(oldPath: string, newPath: string): Promise<void> {
  await fs('rename', { oldPath, newPath });
}

export async function stat(path: string): Promise<FileInfo> {
  const raw = await fs<RawFileInfo>('stat', { path });
  return {
    ...raw,
    mtime: new Date(raw.mtime),
    atime: new Date(raw.atime),
    birthtime: raw.birthtime === null ? null : new Date(raw.birthtime),
  };
}

export async function writeFile(
  path: string,
  data: Uint8Array,
  options: WriteFileOptions = {},
): Promise<void> {
  await fs('write_file', { path, data: bytesToBase64(data), options });
}

export async function writeTextFile(
  path: string,
  data: string,
  options: WriteFileOptions = {},
): Promise<void> {
  await fs('write_text_file', { path, data, options });
}

/** An open file of the core; close it when done. */
export class FileHandle {
  constructor(readonly rid: number) {}

  /** Writes all of `data`; resolves with the number of bytes written. */
  write(data: Uint8Array): Promise<number> {
    return fs<number>('write', { rid: this.rid, data: bytesToBase64(data) });
  }

  async close(): Promise<void> {
    await invoke('resources:close', { rid: this.rid });
  }
}

export async function open(path: string, options: OpenOptions = {}): Promise<FileHandle> {
  return new FileHandle(await fs<number>('open', { path, options }));
}
