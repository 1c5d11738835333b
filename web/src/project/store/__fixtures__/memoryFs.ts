// An in-memory file system behind the fake core's "fs" and "path" facilities, answering with the
// core's error sentences, so the file helpers can be tested on their real call paths.

import { installFakeCore, type FakeCore } from '../../../core/testing';

const notFound = (path: string) =>
  `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;

export interface MemoryFs {
  core: FakeCore;
  files: Map<string, string>;
  folders: Set<string>;
  /** Modification and birth times by path (ms); birth null = not recorded. */
  times: Map<string, { mtime: number; birthtime: number | null }>;
  /** Paths whose renames fail with this sentence while `until()` is true. */
  lockRename(path: string, sentence: string, until: () => boolean): void;
  /** Paths whose writes fail with this sentence. */
  failWrite(path: string, sentence: string): void;
}

const parentOf = (path: string) => path.slice(0, Math.max(1, path.lastIndexOf('/')));

export function installMemoryFs(appData = '/data/app'): MemoryFs {
  const files = new Map<string, string>();
  const folders = new Set<string>(['/']);
  const times = new Map<string, { mtime: number; birthtime: number | null }>();
  const renameLocks = new Map<string, { sentence: string; until: () => boolean }>();
  const writeFailures = new Map<string, string>();
  const rename = (from: string, to: string) => {
    const lock = renameLocks.get(to);
    if (lock && lock.until()) throw lock.sentence;
    const text = files.get(from);
    if (text === undefined) throw notFound(from);
    files.delete(from);
    files.set(to, text);
    return null;
  };
  const core = installFakeCore()
    .handle('path:resolve_directory', ({ directory, path }) => {
      const base = directory === 'AppData' ? appData : `/home/user/${String(directory)}`;
      return path === undefined ? base : `${base}/${String(path)}`;
    })
    .handle('fs:exists', ({ path }) => files.has(path as string) || folders.has(path as string))
    .handle('fs:mkdir', ({ path }) => {
      for (let p = path as string; p !== '/' && p !== ''; p = parentOf(p)) folders.add(p);
      return null;
    })
    .handle('fs:read_dir', ({ path }) => {
      const folder = path as string;
      if (files.has(folder))
        throw `failed to read directory ${folder}: Not a directory (os error 20)`;
      if (!folders.has(folder)) throw notFound(folder);
      const prefix = folder.endsWith('/') ? folder : `${folder}/`;
      const names = new Set<string>();
      for (const p of [...files.keys(), ...folders]) {
        if (p.startsWith(prefix) && p !== folder && !p.slice(prefix.length).includes('/'))
          names.add(p.slice(prefix.length));
      }
      return [...names].sort().map((name) => ({
        name,
        isDirectory: folders.has(prefix + name),
        isFile: files.has(prefix + name),
        isSymlink: false,
      }));
    })
    .handle('fs:read_text_file', ({ path }) => {
      if (folders.has(path as string)) {
        throw `failed to read file at path: ${String(path)} with error: Is a directory (os error 21)`;
      }
      const text = files.get(path as string);
      if (text === undefined) throw notFound(path as string);
      return text;
    })
    .handle('fs:write_text_file', ({ path, data, options }) => {
      const failure = writeFailures.get(path as string);
      if (failure !== undefined) throw failure;
      if (!folders.has(parentOf(path as string))) throw notFound(path as string);
      const before = (options as { append?: boolean } | undefined)?.append ? (files.get(path as string) ?? '') : '';
      files.set(path as string, before + (data as string));
      return null;
    })
    // Bytes arrive as base64 text and are kept as such.
    .handle('fs:write_file', ({ path, data }) => {
      const failure = writeFailures.get(path as string);
      if (failure !== undefined) throw failure;
      if (!folders.has(parentOf(path as string))) throw notFound(path as string);
      files.set(path as string, data as string);
      return null;
    })
    .handle('fs:rename', ({ oldPath, newPath }) => rename(oldPath as string, newPath as string))
    // The core's own rename of a project's part file, in the projects folder.
    .handle('project_commit_part', ({ id, suffix }) => {
      const target = `${appData}/projects/${String(id)}${String(suffix)}`;
      return rename(`${target}.part`, target);
    })
    .handle('fs:remove', ({ path }) => {
      if (!files.delete(path as string)) throw notFound(path as string);
      return null;
    })
    .handle('fs:stat', ({ path }) => {
      const p = path as string;
      const isFile = files.has(p);
      if (!isFile && !folders.has(p)) throw notFound(p);
      const time = times.get(p) ?? { mtime: 1_700_000_000_000, birthtime: 1_690_000_000_000 };
      return {
        isFile,
        isDirectory: !isFile,
        isSymlink: false,
        size: isFile ? new TextEncoder().encode(files.get(p)).length : 4096,
        mtime: time.mtime,
        atime: time.mtime,
        birthtime: time.birthtime,
        readonly: false,
      };
    });
  return {
    core,
    files,
    folders,
    times,
    lockRename: (path, sentence, until) => renameLocks.set(path, { sentence, until }),
    failWrite: (path, sentence) => writeFailures.set(path, sentence),
  };
}
