// What the projects home shows and the names it gives: the projects of the current folder filtered
// by the search and sorted, the folder cards, the unique name of a renamed project, and the relative
// "edited" time. Pure functions over the store's list and the folders record.

import { durationForSort } from '../project/model/listSummary';
import { projectNameText, type ProjectFile } from '../project/model/projectFile';
import type { ProjectFolder, ProjectFolders } from '../project/store/projectFolders';
import { nameOrder } from '../project/model/nameOrder';
import { cutText } from '../project/model/values';

export type SortKey = 'updated' | 'name' | 'duration';
export type SortDirection = 'asc' | 'desc';
export interface SortOrder {
  key: SortKey;
  direction: SortDirection;
}

export const DEFAULT_SORT: SortOrder = { key: 'updated', direction: 'desc' };
export const PROJECT_NAME_MAX = 120;

/** Choosing an option sets its default direction; choosing the current one flips it. */
export function chooseSort(current: SortOrder, key: SortKey): SortOrder {
  if (current.key === key) return { key, direction: current.direction === 'asc' ? 'desc' : 'asc' };
  return { key, direction: key === 'name' ? 'asc' : 'desc' };
}

const collator = nameOrder();
const newestFirst = (a: ProjectFile, b: ProjectFile) => b.updatedAt - a.updatedAt;

function compare(order: SortOrder): (a: ProjectFile, b: ProjectFile) => number {
  const sign = order.direction === 'asc' ? 1 : -1;
  switch (order.key) {
    case 'updated':
      return (a, b) => sign * (a.updatedAt - b.updatedAt) || collator.compare(a.name, b.name);
    case 'name':
      return (a, b) => sign * collator.compare(a.name, b.name) || newestFirst(a, b);
    case 'duration':
      return (a, b) => sign * (durationForSort(a) - durationForSort(b)) || newestFirst(a, b);
  }
}

const matches = (name: string, query: string) => name.toLowerCase().includes(query);

/** The projects assigned to `folderId` (null: the top level), matching the search, in order. */
export function visibleProjects(
  projects: readonly ProjectFile[],
  folders: ProjectFolders,
  folderId: string | null,
  search: string,
  order: SortOrder,
): ProjectFile[] {
  const query = search.trim().toLowerCase();
  return projects
    .filter((p) => (folders.assignments[p.id] ?? null) === folderId)
    .filter((p) => query === '' || matches(p.name, query))
    .sort(compare(order));
}

export interface FolderCard extends ProjectFolder {
  count: number;
}

/** At the top level, the folders whose names match the search, by name, with their project counts. */
export function folderCards(
  projects: readonly ProjectFile[],
  folders: ProjectFolders,
  search: string,
): FolderCard[] {
  const query = search.trim().toLowerCase();
  const listed = new Set(projects.map((p) => p.id));
  return folders.folders
    .filter((f) => query === '' || matches(f.name, query))
    .map((f) => ({
      ...f,
      count: Object.entries(folders.assignments).filter(([id, folder]) => folder === f.id && listed.has(id)).length,
    }))
    .sort((a, b) => collator.compare(a.name, b.name));
}

/**
 * The name a rename from the home screen gives: as a project file keeps names, trimmed and cut to
 * 120 characters; when another project has it (trimmed, ignoring case), " 2", " 3", ... with the
 * base cut so the whole fits.
 * Undefined when the text is blank or unchanged.
 */
export function renameTarget(
  project: ProjectFile,
  text: string,
  projects: readonly ProjectFile[],
): string | undefined {
  const name = cutText(projectNameText(text).trim(), PROJECT_NAME_MAX).trim();
  if (name === '' || name === project.name) return undefined;
  const taken = new Set(projects.filter((p) => p.id !== project.id).map((p) => p.name.trim().toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let n = 2; ; n += 1) {
    const suffix = ` ${n}`;
    const candidate = `${cutText(name, PROJECT_NAME_MAX - suffix.length).trimEnd()}${suffix}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

/** The projects a bulk action did and the ones that failed, each in selection order. */
export interface BulkOutcome {
  done: string[];
  failed: string[];
}

/** Runs `action` project by project in selection order; the failed ones are returned to keep selected. */
export async function runBulk(ids: readonly string[], action: (id: string) => Promise<unknown>): Promise<BulkOutcome> {
  const outcome: BulkOutcome = { done: [], failed: [] };
  for (const id of ids) {
    try {
      await action(id);
      outcome.done.push(id);
    } catch (error) {
      console.warn('[projects] bulk action failed', error);
      outcome.failed.push(id);
    }
  }
  return outcome;
}
