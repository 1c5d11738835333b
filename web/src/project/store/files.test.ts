import { afterEach, describe, expect, it, vi } from 'vitest';
import { installMemoryFs, type MemoryFs } from './__fixtures__/memoryFs';
import {
  fileCreatedAt,
  fileSize,
  fileVersionStamp,
  isNotFoundError,
  listFolder,
  pickFolder,
  pickSubtitleFile,
  projectsFolder,
  renameWithRetry,
  walkFolder,
  writeViaPart,
} from './files';

let memory: MemoryFs | undefined;
afterEach(() => memory?.core.uninstall());

describe('errors', () => {
  it.each([
    ['failed to open file: No such file or directory (os error 2)', true],
    ['The system cannot find the file specified.', true],
    ['path does not exist', true],
    ['file not found', true],
    ['Permission denied (os error 13)', false],
    ['os error 20', false],
  ])('"%s" means absent: %s', (text, absent) => {
    expect(isNotFoundError(new Error(text))).toBe(absent);
  });
});

describe('folders', () => {
  it('creates the projects folder in the application data folder', async () => {
    memory = installMemoryFs('/data/app');
    expect(await projectsFolder()).toBe('/data/app/projects');
    expect(memory.folders.has('/data/app/projects')).toBe(true);
  });

  it('returns nothing for a file or a missing folder, without a log line', async () => {
    memory = installMemoryFs();
    memory.files.set('/a.txt', 'x');
    const warn = vi.spyOn(console, 'warn');
    expect(await listFolder('/a.txt')).toBeUndefined();
    expect(await listFolder('/missing')).toBeUndefined();
    expect(await listFolder('')).toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
  });

  it("walks each folder's files before its sub-folders, skipping hidden names, within depth and count", async () => {
    memory = installMemoryFs();
    for (const f of ['/r', '/r/a', '/r/a/deep', '/r/.git']) memory.folders.add(f);
    for (const p of [
      '/r/z.mp4',
      '/r/b.mp4',
      '/r/.hidden.mp4',
      '/r/a/1.mp4',
      '/r/a/deep/2.mp4',
      '/r/.git/x',
    ]) {
      memory.files.set(p, '');
    }
    expect(await walkFolder('/r')).toEqual([
      '/r/b.mp4',
      '/r/z.mp4',
      '/r/a/1.mp4',
      '/r/a/deep/2.mp4',
    ]);
    expect(await walkFolder('/r', 1)).toEqual(['/r/b.mp4', '/r/z.mp4', '/r/a/1.mp4']);
    expect(await walkFolder('/r', 5, 3)).toEqual(['/r/b.mp4', '/r/z.mp4', '/r/a/1.mp4']);
  });
});

describe('file facts', () => {
  it('falls back to the modification time where no birth time is kept', async () => {
    memory = installMemoryFs();
    memory.files.set('/a.mp4', 'abc');
    memory.times.set('/a.mp4', { mtime: 1234.9, birthtime: null });
    expect(await fileCreatedAt('/a.mp4')).toBe(1234);
    expect(await fileVersionStamp('/a.mp4')).toBe('3:1234');
    expect(await fileCreatedAt('/missing.mp4')).toBeUndefined();
  });

  it('gives a file’s size in bytes and nothing for a missing file', async () => {
    memory = installMemoryFs();
    memory.files.set('/a.mp4', 'abcde');
    expect(await fileSize('/a.mp4')).toBe(5);
    expect(await fileSize('/missing.mp4')).toBeUndefined();
  });
});

describe('rename with retry', () => {
  const LOCKED =
    'The process cannot access the file because it is being used by another process. (os error 32)';

  async function renameLockedFor(ms: number) {
    memory = installMemoryFs();
    memory.files.set('/p/a.part', 'new');
    memory.files.set('/p/a.json', 'old');
    const start = Date.now();
    memory.lockRename('/p/a.json', LOCKED, () => Date.now() - start < ms);
    const result = await renameWithRetry('/p/a.part', '/p/a.json').then(
      () => 'ok',
      (e: Error) => e.message,
    );
    return { result, attempts: memory.core.callsTo('fs:rename').length };
  }

  it('succeeds once a brief lock is gone', async () => {
    const { result, attempts } = await renameLockedFor(60);
    expect(result).toBe('ok');
    expect([3, 4]).toContain(attempts);
    expect(memory?.files.get('/p/a.json')).toBe('new');
  });

  it('gives up after four attempts on a long lock', async () => {
    const { result, attempts } = await renameLockedFor(1000);
    expect(result).toBe(LOCKED);
    expect(attempts).toBe(4);
    expect(memory?.files.get('/p/a.json')).toBe('old');
  });

  it('does not retry other failures, and stops on a cancelled signal', async () => {
    memory = installMemoryFs();
    await expect(renameWithRetry('/p/missing', '/p/b')).rejects.toThrow('os error 2');
    expect(memory.core.callsTo('fs:rename')).toHaveLength(1);
    const controller = new AbortController();
    controller.abort();
    const error = await renameWithRetry('/p/a', '/p/b', controller.signal).catch((e: Error) => e);
    expect(error).toMatchObject({ name: 'AbortError', message: 'The operation was cancelled.' });
  });

  it('removes the part file when the write through it fails', async () => {
    memory = installMemoryFs();
    memory.folders.add('/p');
    memory.files.set('/p/a.json', 'old');
    memory.lockRename('/p/a.json', 'Permission denied (os error 13)', () => true);
    await expect(writeViaPart('/p/a.json', 'new')).rejects.toThrow('os error 13');
    expect([...memory.files.keys()]).toEqual(['/p/a.json']);
    expect(memory.files.get('/p/a.json')).toBe('old');
  });
});

describe('folder picker', () => {
  it('asks for a folder from the given start and gives nothing when cancelled', async () => {
    memory = installMemoryFs();
    let chosen: string | null = '/exports';
    const asked: unknown[] = [];
    memory.core.handle('dialog:open', (args) => {
      asked.push(args);
      return chosen;
    });
    expect(await pickFolder('/home/me')).toBe('/exports');
    chosen = null;
    expect(await pickFolder()).toBeUndefined();
    expect(asked).toEqual([
      expect.objectContaining({ directory: true, defaultPath: '/home/me' }),
      expect.objectContaining({ directory: true }),
    ]);
  });
});

describe('subtitle picker', () => {
  it('reads the chosen file, refuses one over 2 MB and gives nothing when cancelled', async () => {
    memory = installMemoryFs();
    let chosen: string | null = '/s/talk.srt';
    memory.core.handle('dialog:open', (args) => {
      expect(args.filters).toEqual([{ name: 'Subtitles', extensions: ['srt', 'vtt', 'sbv'] }]);
      return chosen;
    });
    memory.files.set('/s/talk.srt', '1\n00:00:00,000 --> 00:00:01,000\nHi\n');
    expect(await pickSubtitleFile()).toEqual({
      name: 'talk.srt',
      text: '1\n00:00:00,000 --> 00:00:01,000\nHi\n',
    });
    memory.files.set('/s/talk.srt', 'x'.repeat(2_000_001));
    await expect(pickSubtitleFile()).rejects.toThrow('Subtitle files must be 2 MB or smaller.');
    memory.files.set('/s/talk.srt', 'x'.repeat(2_000_000));
    expect((await pickSubtitleFile())?.text).toHaveLength(2_000_000);
    chosen = null;
    expect(await pickSubtitleFile()).toBeUndefined();
  });
});
