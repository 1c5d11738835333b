// Project folders ("projects/folders.data"): flat, named folders and the assignment of projects to
// them. Reading checks the record and drops assignments to folders that no longer exist; every
// change runs in one chain that reads the file again, applies the change, refuses name clashes and
// writes through "folders.data.part".

import { projectsFolder, readTextIfPresent, writeViaPart } from './files';
import { isPlainObject } from '../model/values';

export interface ProjectFolder {
  id: string;
  name: string;
}

export interface ProjectFolders {
  version: 1;
  folders: ProjectFolder[];
  assignments: Record<string, string>;
}

export const FOLDERS_FILE = 'folders.data';
export const FOLDER_NAME_MAX = 120;
export const INVALID_FOLDERS = 'Invalid project folders';
export const INVALID_FOLDER = 'Invalid project folder';
export const FOLDER_NAME_TAKEN = 'A folder with this name already exists. Choose a different name.';
export const NEW_FOLDER_NAME = 'New folder';

export const emptyFolders = (): ProjectFolders => ({ version: 1, folders: [], assignments: {} });

/** The text of a folders file as its record; throws "Invalid project folders" / "Invalid project folder". */
export function parseFolders(text: string | undefined): ProjectFolders {
  if (text === undefined) return emptyFolders();
  let top: unknown;
  try {
    top = JSON.parse(text);
  } catch {
    throw new Error(INVALID_FOLDERS);
  }
  if (!isPlainObject(top) || top.version !== 1 || !Array.isArray(top.folders)) throw new Error(INVALID_FOLDERS);
  const assignments = top.assignments;
  if (!isPlainObject(assignments) || Array.isArray(assignments)) throw new Error(INVALID_FOLDERS);
  const folders: ProjectFolder[] = [];
  const ids = new Set<string>();
  for (const folder of top.folders) {
    if (!isPlainObject(folder)) throw new Error(INVALID_FOLDER);
    const { id, name } = folder;
    if (typeof id !== 'string' || id === '' || ids.has(id)) throw new Error(INVALID_FOLDER);
    if (typeof name !== 'string' || name.trim() === '') throw new Error(INVALID_FOLDER);
    ids.add(id);
    folders.push({ id, name });
  }
  const kept: Record<string, string> = {};
  for (const [projectId, folderId] of Object.entries(assignments)) {
    if (typeof folderId === 'string' && ids.has(folderId)) kept[projectId] = folderId;
  }
  return { version: 1, folders, assignments: kept };
}

export const serializeFolders = (record: ProjectFolders): string => JSON.stringify(record);

/** The form in which two folder names clash: NFC, trimmed, white space runs as one space, lower case. */
export const folderNameKey = (name: string): string =>
  name.normalize('NFC').trim().replace(/\s+/gu, ' ').toLowerCase();

function checkNames(record: ProjectFolders): void {
  const seen = new Set<string>();
  for (const folder of record.folders) {
    const key = folderNameKey(folder.name);
    if (seen.has(key)) throw new Error(FOLDER_NAME_TAKEN);
    seen.add(key);
  }
}

/** "New folder", else "New folder 2", "New folder 3", ... (the first that clashes with none). */
export function nextFolderName(record: ProjectFolders): string {
  const taken = new Set(record.folders.map((f) => folderNameKey(f.name)));
  if (!taken.has(folderNameKey(NEW_FOLDER_NAME))) return NEW_FOLDER_NAME;
  for (let n = 2; ; n += 1) {
    const name = `${NEW_FOLDER_NAME} ${n}`;
    if (!taken.has(folderNameKey(name))) return name;
  }
}

const cutName = (name: string) => name.trim().slice(0, FOLDER_NAME_MAX);

// ---- changes (pure: record in, record out) ----

export function addFolder(record: ProjectFolders, id: string, projectIds: readonly string[]): ProjectFolders {
  const next: ProjectFolders = {
    version: 1,
    folders: [...record.folders, { id, name: nextFolderName(record) }],
    assignments: { ...record.assignments },
  };
  for (const projectId of projectIds) next.assignments[projectId] = id;
  return next;
}

export function renameFolder(record: ProjectFolders, id: string, name: string): ProjectFolders {
  const trimmed = cutName(name);
  if (trimmed === '') return record;
  return { ...record, folders: record.folders.map((f) => (f.id === id ? { id, name: trimmed } : f)) };
}

export function removeFolder(record: ProjectFolders, id: string): ProjectFolders {
  const assignments = Object.fromEntries(Object.entries(record.assignments).filter(([, folder]) => folder !== id));
  return { version: 1, folders: record.folders.filter((f) => f.id !== id), assignments };
}

/** Moves projects into a folder, or to the top level with null. */
export function assignProjects(
  record: ProjectFolders,
  projectIds: readonly string[],
  folderId: string | null,
): ProjectFolders {
  const assignments = { ...record.assignments };
  for (const projectId of projectIds) {
    if (folderId === null) delete assignments[projectId];
    else assignments[projectId] = folderId;
  }
  return { ...record, assignments };
}

// ---- the file and its chain ----

export interface FoldersFile {
  read(): Promise<string | undefined>;
  write(text: string): Promise<void>;
}

// A file that is there but cannot be read fails the read, so that no change is written over it.
export const foldersFile: FoldersFile = {
  read: async () => readTextIfPresent(`${await projectsFolder()}/${FOLDERS_FILE}`),
  write: async (text) => writeViaPart(`${await projectsFolder()}/${FOLDERS_FILE}`, text),
};

export class FolderChain {
  private chain: Promise<unknown> = Promise.resolve();

  constructor(private readonly file: FoldersFile = foldersFile) {}

  read(): Promise<ProjectFolders> {
    return this.run(async () => parseFolders(await this.file.read()));
  }

  /** Reads the file again, applies the change, refuses a name clash, writes; resolves with the result. */
  change(apply: (record: ProjectFolders) => ProjectFolders): Promise<ProjectFolders> {
    return this.run(async () => {
      const next = apply(parseFolders(await this.file.read()));
      checkNames(next);
      await this.file.write(serializeFolders(next));
      return next;
    });
  }

  private run<T>(step: () => Promise<T>): Promise<T> {
    const task = this.chain.then(step);
    this.chain = task.catch(() => undefined);
    return task;
  }
}
