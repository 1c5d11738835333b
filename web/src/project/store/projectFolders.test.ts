import { afterEach, describe, expect, it } from 'vitest';
import { installMemoryFs, type MemoryFs } from './__fixtures__/memoryFs';
import {
  addFolder,
  assignProjects,
  emptyFolders,
  FOLDER_NAME_TAKEN,
  FolderChain,
  INVALID_FOLDER,
  INVALID_FOLDERS,
  parseFolders,
  removeFolder,
  renameFolder,
} from './projectFolders';

const FILE = '/data/app/projects/folders.data';
let memory: MemoryFs | undefined;
afterEach(() => {
  memory?.core.uninstall();
  memory = undefined;
});

describe('reading the folders file', () => {
  it('reads no file as no folders and drops assignments to folders that are gone', () => {
    expect(parseFolders(undefined)).toEqual(emptyFolders());
    const text = JSON.stringify({
      version: 1,
      folders: [{ id: 'f1', name: 'Trips' }],
      assignments: { p1: 'f1', p2: 'gone' },
    });
    expect(parseFolders(text)).toEqual({ version: 1, folders: [{ id: 'f1', name: 'Trips' }], assignments: { p1: 'f1' } });
  });

  it.each([
    ['not json', INVALID_FOLDERS],
    ['{"version":2,"folders":[],"assignments":{}}', INVALID_FOLDERS],
    ['{"version":1,"assignments":{}}', INVALID_FOLDERS],
    ['{"version":1,"folders":[],"assignments":[]}', INVALID_FOLDERS],
    ['{"version":1,"folders":[{"id":"","name":"A"}],"assignments":{}}', INVALID_FOLDER],
    ['{"version":1,"folders":[{"id":"a","name":"A"},{"id":"a","name":"B"}],"assignments":{}}', INVALID_FOLDER],
    ['{"version":1,"folders":[{"id":"a","name":"  "}],"assignments":{}}', INVALID_FOLDER],
  ])('refuses %s', (text, message) => {
    expect(() => parseFolders(text)).toThrow(message);
  });
});

describe('changing folders', () => {
  it('names new folders "New folder", "New folder 2" and moves the chosen projects in', () => {
    const one = addFolder(emptyFolders(), 'f1', ['p1', 'p2']);
    const two = addFolder(one, 'f2', []);
    expect(two.folders.map((f) => f.name)).toEqual(['New folder', 'New folder 2']);
    expect(two.assignments).toEqual({ p1: 'f1', p2: 'f1' });
    const back = assignProjects(two, ['p1'], null);
    expect(back.assignments).toEqual({ p2: 'f1' });
    expect(removeFolder(back, 'f1')).toEqual({ version: 1, folders: [{ id: 'f2', name: 'New folder 2' }], assignments: {} });
  });

  it('refuses a name that clashes after NFC, trimming, white-space folding and lower-casing, and keeps the file', async () => {
    memory = installMemoryFs();
    const chain = new FolderChain();
    await chain.change((r) => addFolder(r, 'f1', []));
    await chain.change((r) => addFolder(r, 'f2', []));
    const before = memory.files.get(FILE);
    await expect(chain.change((r) => renameFolder(r, 'f2', 'NEW  FOLDER'))).rejects.toThrow(FOLDER_NAME_TAKEN);

    await chain.change((r) => renameFolder(r, 'f1', 'Caf\u00e9'));
    await expect(chain.change((r) => renameFolder(r, 'f2', ' cafe\u0301\t'))).rejects.toThrow(FOLDER_NAME_TAKEN);
    expect(JSON.parse(memory.files.get(FILE)!).folders).toEqual([
      { id: 'f1', name: 'Caf\u00e9' },
      { id: 'f2', name: 'New folder 2' },
    ]);
    expect(before).toBeDefined();
    expect(memory.files.has(`${FILE}.part`)).toBe(false);
  });

  it('fails to read a folders file that is there but cannot be read, and never writes over it', async () => {
    memory = installMemoryFs();
    // A folder in the file's place: the read fails as a permission error would, even for root.
    memory.folders.add(FILE);
    const chain = new FolderChain();
    await expect(chain.read()).rejects.toThrow(/Is a directory/);
    await expect(chain.change((r) => addFolder(r, 'f1', []))).rejects.toThrow(/Is a directory/);
    expect(memory.files.has(FILE)).toBe(false);
    expect(memory.files.has(`${FILE}.part`)).toBe(false);
  });

  it('reads the file again for every change, so a change made elsewhere is kept', async () => {
    memory = installMemoryFs();
    const chain = new FolderChain();
    await chain.change((r) => addFolder(r, 'f1', []));
    memory.files.set(FILE, JSON.stringify({ version: 1, folders: [{ id: 'x', name: 'Other window' }], assignments: {} }));
    const next = await chain.change((r) => assignProjects(r, ['p'], 'x'));
    expect(next).toEqual({ version: 1, folders: [{ id: 'x', name: 'Other window' }], assignments: { p: 'x' } });
  });
});
