// A stand-in desktop core for media tests that does the real work: its "process" facility starts the
// real ffmpeg and ffprobe through node's child_process (in a process group of their own, lines split
// as the shell splits them, a kill ending the whole group), and its "fs" and "path" facilities work
// on real files under a temporary folder, answering with the shell's error sentences. Only the
// bridge between page and core is simulated; every media command line really runs.

import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { constants as osConstants } from 'node:os';
import { mkdtempSync, promises as fsp, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { installFakeCore, type FakeCore } from '../../core/testing';
import { base64ToBytes, bytesToBase64 } from '../../core/base64';

export { runTool } from '../../testing/programs';

const OS_TEXT: Record<string, string> = {
  ENOENT: 'No such file or directory',
  ENOTDIR: 'Not a directory',
  EISDIR: 'Is a directory',
  EEXIST: 'File exists',
  EACCES: 'Permission denied',
  ENOTEMPTY: 'Directory not empty',
};

function shellError(action: string, path: string, error: unknown): string {
  const code = (error as NodeJS.ErrnoException).code ?? 'EIO';
  const errno = (osConstants.errno as Record<string, number>)[code] ?? 5;
  return `failed to ${action} at path: ${path} with error: ${OS_TEXT[code] ?? code} (os error ${errno})`;
}

async function fsCall<T>(action: string, path: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    throw shellError(action, path, error);
  }
}

/** Splits a stream into lines at "\n", "\r\n" or a lone "\r", as the shell's child runner does. */
class LineSplitter {
  #pending = '';
  #afterCr = false;

  constructor(private readonly deliver: (line: string) => void) {}

  feed(text: string): void {
    for (const c of text) {
      if (c === '\n' && this.#afterCr) {
        this.#afterCr = false;
        continue;
      }
      this.#afterCr = c === '\r';
      if (c === '\n' || c === '\r') {
        this.deliver(this.#pending);
        this.#pending = '';
      } else {
        this.#pending += c;
      }
    }
  }

  flush(): void {
    if (this.#pending !== '') this.deliver(this.#pending);
    this.#pending = '';
  }
}

export interface NodeCore {
  core: FakeCore;
  /** The temporary folder under which the application's folders lie. */
  root: string;
  /** The application's cache folder. */
  cache: string;
  /** The application's data folder. */
  data: string;
  /** Process ids of every child started, in order. */
  spawned: number[];
  /** Whether a child with this process id is still alive. */
  alive(pid: number): boolean;
  /** Ends running children and removes the temporary folder. */
  dispose(): void;
}

/** The longest path in bytes this machine opens, as the shell reports it (PATH_MAX less its NUL). */
function systemPathLimit(): number {
  return Number(execFileSync('getconf', ['PATH_MAX', '/'], { encoding: 'utf8' }).trim()) - 1;
}

const PROGRAMS: Record<string, string> = { 'binaries/ffmpeg': 'ffmpeg', 'binaries/ffprobe': 'ffprobe' };

export function installNodeCore(): NodeCore {
  const root = mkdtempSync(join(tmpdir(), 'lq-media-'));
  const cache = join(root, 'cache');
  const data = join(root, 'data');
  const children = new Map<number, ChildProcess>();
  const spawned: number[] = [];
  const folders: Record<string, string> = {
    AppCache: cache,
    AppData: data,
    AppLocalData: data,
    Temp: join(root, 'tmp'),
    Home: join(root, 'home'),
    Video: join(root, 'home', 'Videos'),
    Audio: join(root, 'home', 'Music'),
  };

  const core = installFakeCore({ pathLimit: systemPathLimit() })
    .handle('process:spawn', async (args, request) => {
      const program = PROGRAMS[String(args.program)];
      if (!program) throw `process.spawn not allowed for this window: ${String(args.program)}`;
      const sender = request.channel<unknown>(args.onEvent);
      const child = spawn(program, (args.args as string[]) ?? [], {
        detached: true,
        stdio: ['ignore', 'pipe', 'pipe'],
        cwd: typeof args.cwd === 'string' ? args.cwd : undefined,
      });
      const pid = await new Promise<number>((resolve, reject) => {
        child.once('spawn', () => resolve(child.pid ?? 0));
        child.once('error', (error) => reject(`failed to start ${program}: ${error.message}`));
      });
      children.set(pid, child);
      spawned.push(pid);
      const out = new LineSplitter((line) => sender.send({ event: 'stdout', payload: line }));
      const err = new LineSplitter((line) => sender.send({ event: 'stderr', payload: line }));
      child.stdout?.setEncoding('utf8').on('data', (text: string) => out.feed(text));
      child.stderr?.setEncoding('utf8').on('data', (text: string) => err.feed(text));
      child.on('close', (code, signal) => {
        out.flush();
        err.flush();
        children.delete(pid);
        const signalNumber = signal ? (osConstants.signals as Record<string, number>)[signal] : null;
        sender.send({ event: 'terminated', payload: { code, signal: signalNumber ?? null } });
      });
      return pid;
    })
    .handle('process:kill', ({ pid }) => {
      const id = Number(pid);
      if (!children.has(id)) throw `no child process ${id} of this window`;
      process.kill(-id, 'SIGKILL');
      return null;
    })
    .handle('path:resolve_directory', ({ directory, path }) => {
      const base = folders[String(directory)];
      if (base === undefined) throw `unknown folder ${String(directory)}`;
      return path === undefined ? base : join(base, String(path));
    })
    .handle('fs:exists', async ({ path }) => {
      try {
        await fsp.stat(String(path));
        return true;
      } catch {
        return false;
      }
    })
    .handle('fs:mkdir', ({ path, options }) =>
      fsCall('create directory', String(path), async () => {
        await fsp.mkdir(String(path), { recursive: (options as { recursive?: boolean })?.recursive === true });
        return null;
      }),
    )
    .handle('fs:read_dir', ({ path }) =>
      fsCall('read directory', String(path), async () => {
        const entries = await fsp.readdir(String(path), { withFileTypes: true });
        return Promise.all(
          entries.map(async (entry) => {
            const full = join(String(path), entry.name);
            const target = entry.isSymbolicLink() ? await fsp.stat(full).catch(() => undefined) : undefined;
            return {
              name: entry.name,
              isDirectory: target ? target.isDirectory() : entry.isDirectory(),
              isFile: target ? target.isFile() : entry.isFile(),
              isSymlink: entry.isSymbolicLink(),
            };
          }),
        );
      }),
    )
    .handle('fs:read_file', ({ path }) =>
      fsCall('read file', String(path), async () => bytesToBase64(new Uint8Array(await fsp.readFile(String(path))))),
    )
    .handle('fs:read_text_file', ({ path }) =>
      fsCall('read file', String(path), () => fsp.readFile(String(path), 'utf8')),
    )
    .handle('fs:write_file', ({ path, data }) =>
      fsCall('write file', String(path), async () => {
        await fsp.writeFile(String(path), base64ToBytes(String(data)));
        return null;
      }),
    )
    .handle('fs:write_text_file', ({ path, data, options }) =>
      fsCall('write file', String(path), async () => {
        const write = (options as { append?: boolean } | undefined)?.append ? fsp.appendFile : fsp.writeFile;
        await write(String(path), String(data));
        return null;
      }),
    )
    .handle('fs:remove', ({ path, options }) =>
      fsCall('remove', String(path), async () => {
        const recursive = (options as { recursive?: boolean })?.recursive === true;
        const info = await fsp.lstat(String(path));
        if (info.isDirectory()) await fsp.rm(String(path), { recursive });
        else await fsp.unlink(String(path));
        return null;
      }),
    )
    .handle('fs:rename', ({ oldPath, newPath }) =>
      fsCall(`rename to ${String(newPath)}`, String(oldPath), async () => {
        await fsp.rename(String(oldPath), String(newPath));
        return null;
      }),
    )
    .handle('fs:stat', ({ path }) =>
      fsCall('get information', String(path), async () => {
        const info = await fsp.stat(String(path));
        const link = await fsp.lstat(String(path));
        return {
          isFile: info.isFile(),
          isDirectory: info.isDirectory(),
          isSymlink: link.isSymbolicLink(),
          size: info.size,
          mtime: Math.floor(info.mtimeMs),
          atime: Math.floor(info.atimeMs),
          birthtime: info.birthtimeMs > 0 ? Math.floor(info.birthtimeMs) : null,
          readonly: (info.mode & 0o222) === 0,
        };
      }),
    );

  return {
    core,
    root,
    cache,
    data,
    spawned,
    alive(pid) {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    },
    dispose() {
      for (const pid of children.keys()) {
        try {
          process.kill(-pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
      core.uninstall();
      rmSync(root, { recursive: true, force: true });
    },
  };
}
