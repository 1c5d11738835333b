// The project store's files in "<application data>/projects": the summaries the core lists, full
// loads, revisions, writes and deletes, and the side files. Every write goes through "<name>.part"
// and a rename (projectFiles.ts).

import { invoke } from '../../core';
import * as fs from '../../core/fs';
import { emptyDocument } from '../model/document';
import { takeEarlyProjectList } from './earlyList';
import { errorText, projectsFolder, removeFile } from './files';
import { PROJECT_TEXT_CAP, readProject, readSummary, type ProjectFile } from '../model/projectFile';
import {
  copyProjectAiHistory,
  copyProjectHistory,
  deleteProjectAiHistory,
  deleteProjectHistory,
  isSafeProjectId,
  loadProjectHistory,
  loadProjectText,
  saveProjectHistory,
  saveProjectJson,
  saveProjectOnLeave,
} from './projectFiles';
import { isPlainObject } from '../model/values';

/** What the store object needs of the place its projects live. */
export interface ProjectBackend {
  /** Summaries of every project, each marked as known by its summary only. */
  listMetas(): Promise<ProjectFile[]>;
  load(id: string): Promise<LoadedProject | undefined>;
  revision(id: string): Promise<string | undefined>;
  saveJson(project: ProjectFile, text: string): Promise<void>;
  /**
   * Writes the project and then its undo history text in one request sent before it returns, for a
   * page that is going away; not over a file whose revision is no longer `revision` (unless null).
   * Resolves with the new revision.
   */
  saveOnLeave(project: ProjectFile, text: string, revision: string | null, history?: string): Promise<string | undefined>;
  remove(id: string): Promise<void>;
  loadHistory(id: string): Promise<string | undefined>;
  saveHistory(id: string, text: string): Promise<void>;
  copyHistory(fromId: string, toId: string): Promise<void>;
  copyAiHistory(fromId: string, toId: string): Promise<void>;
}

/** A project as read from its file, with the file's text as read: its undo history names that text. */
export interface LoadedProject {
  project: ProjectFile;
  text: string;
}

/** Marks a list entry built from metadata only; such an entry is never saved. */
export const SUMMARY_ONLY = Object.freeze({ summaryOnly: true });

export const isSummaryOnly = (project: ProjectFile): boolean => project.listSummary === SUMMARY_ONLY;

/** The list entry of a project file that cannot be read, named by its id until a name is known. */
const unreadableEntry = (id: string, reason: string, now: number): ProjectFile => ({
  id,
  ...readSummary({ name: id }, now),
  updatedAt: 0,
  transcript: emptyDocument(),
  listSummary: SUMMARY_ONLY,
  unreadable: reason,
});

/** The core's list ("project_list_metadata") as list entries, with every entry checked again. */
export async function listProjectMetas(now = Date.now()): Promise<ProjectFile[]> {
  const result = await (takeEarlyProjectList() ?? invoke<unknown>('project_list_metadata'));
  if (!Array.isArray(result)) throw new Error('project_list_metadata returned an invalid response');
  const entries: ProjectFile[] = [];
  for (const item of result) {
    const fileId: unknown = isPlainObject(item) ? item.fileId : undefined;
    if (!isSafeProjectId(fileId)) {
      console.warn('[projects] skipping metadata with unsafe id', fileId);
      continue;
    }
    const error: unknown = isPlainObject(item) ? item.error : undefined;
    if (typeof error === 'string') {
      entries.push(unreadableEntry(fileId, error, now));
      continue;
    }
    const meta = isPlainObject(item) ? item.meta : undefined;
    if (!isPlainObject(meta)) continue;
    if (meta.id !== fileId) {
      console.warn('[projects] skipping project metadata whose stored id does not match its file id', fileId);
      continue;
    }
    entries.push({ id: fileId, ...readSummary(meta, now), transcript: emptyDocument(), listSummary: SUMMARY_ONLY });
  }
  return entries;
}

/**
 * The project stored under `id`, only when the file's own id is `id`; a file that is no project
 * this system reads comes back as its list entry, marked unreadable with the reason.
 */
export async function loadProject(id: string, now = Date.now()): Promise<LoadedProject | undefined> {
  if (!isSafeProjectId(id)) {
    console.warn('[projects] refusing load of unsafe id', id);
    return undefined;
  }
  let text: string | undefined;
  try {
    text = await loadProjectText(id);
  } catch (error) {
    console.warn('[projects] failed to load project', id, errorText(error));
    return undefined;
  }
  if (text === undefined) return undefined;
  const { project, problem, lostBody } = readProject(text, PROJECT_TEXT_CAP, now);
  if (!project) {
    console.warn('[projects] failed to load project', id, problem);
    return { project: unreadableEntry(id, problem, now), text };
  }
  if (project.id !== id) {
    console.warn('[projects] skipping project file whose stored id does not match its name', id);
    return undefined;
  }
  if (lostBody) {
    console.warn(
      `[projectStore] project ${id} lost its stored body — loaded with defaults; the saved entry may be truncated.`,
    );
  }
  return { project, text };
}

/** "<modification time in ms>:<size in bytes>" of the project file, or undefined. */
export async function projectRevision(id: string): Promise<string | undefined> {
  if (!isSafeProjectId(id)) return undefined;
  try {
    const info = await fs.stat(`${await projectsFolder()}/${id}.json`);
    const modified = info.mtime?.getTime();
    return modified === undefined || !Number.isFinite(modified) ? undefined : `${Math.floor(modified)}:${info.size}`;
  } catch {
    return undefined;
  }
}

/** Removes the project file, then its undo history and AI history. */
export async function deleteProject(id: string): Promise<void> {
  if (!isSafeProjectId(id)) {
    console.warn('[projects] refusing delete of unsafe id', id);
    return;
  }
  await removeFile(`${await projectsFolder()}/${id}.json`);
  await deleteProjectHistory(id);
  await deleteProjectAiHistory(id);
}

export const fileBackend: ProjectBackend = {
  listMetas: () => listProjectMetas(),
  load: (id) => loadProject(id),
  revision: projectRevision,
  saveJson: saveProjectJson,
  saveOnLeave: saveProjectOnLeave,
  remove: deleteProject,
  loadHistory: loadProjectHistory,
  saveHistory: saveProjectHistory,
  copyHistory: copyProjectHistory,
  copyAiHistory: copyProjectAiHistory,
};
