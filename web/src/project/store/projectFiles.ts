// The files of one project in the projects folder: writing the project file with its checks, and
// the two side files (undo history and AI history). Every write goes through "<name>.part" and a
// rename, so the core's list reader and the tool server never see a half-written file. The core
// makes that rename itself ("project_commit_part"), in order with the write a page sends as it goes
// away, so a save still under way then never puts its older text over that one.

import { invoke } from '../../core';
import {
  discardPart,
  errorText,
  fileExists,
  projectsFolder,
  readText,
  removeFile,
  retryWhileLocked,
  writePart,
} from './files';
import { checkSaveSize, type ProjectFile } from '../model/projectFile';
import { unwritablePath } from '../model/sources';

/** 1 to 260 characters, no control character, no "/", "\" or ":", and not "..". */
export function isSafeProjectId(id: unknown): id is string {
  return (
    typeof id === 'string' &&
    id.length >= 1 &&
    id.length <= 260 &&
    !/[\u0000-\u001f\u007f/\\:]/.test(id) &&
    id !== '..'
  );
}

async function projectPath(id: string, suffix: string): Promise<string> {
  return `${await projectsFolder()}/${id}${suffix}`;
}

/** Renames the written "<id><suffix>.part" over "<id><suffix>". */
const commitPart = (id: string, suffix: string) =>
  retryWhileLocked(() => invoke('project_commit_part', { id, suffix }));

/**
 * Refuses an unsafe id, an oversize text and unsafe media paths (but for a source path kept as the
 * file held it, see `unwritablePath`).
 */
function checkProjectSave(project: ProjectFile, text: string): void {
  if (!isSafeProjectId(project.id)) throw new Error(`Invalid project id: ${project.id}`);
  checkSaveSize(text);
  const records = [project.transcript.media, ...project.transcript.sources];
  for (const media of records) {
    const path = media ? unwritablePath(media) : undefined;
    if (media && path) throw new Error(`Invalid ${path}: ${media[path]}`);
  }
}

/**
 * Writes a project's text after the checks of `checkProjectSave`; on any refusal or failure the
 * file on disk stays as it was.
 */
export async function saveProjectJson(project: ProjectFile, text: string): Promise<void> {
  checkProjectSave(project, text);
  const part = await projectPath(project.id, '.json.part');
  const failed = async (step: string, error: unknown) => {
    await discardPart(part);
    return new Error(
      `saveProjectJson: failed to ${step} part file for project ${project.id}: ${errorText(error)}`,
    );
  };
  try {
    await writePart(part, text);
  } catch (error) {
    throw await failed('write', error);
  }
  try {
    await commitPart(project.id, '.json');
  } catch (error) {
    throw await failed('rename', error);
  }
}

/**
 * The save of a page that is going away, which gets no answer to wait for: one core call, sent
 * before this returns, writes the project's text (after the checks of `checkProjectSave`) and then
 * the undo history given for it. The core does not write over a file whose revision is no longer
 * `revision` (unless that is null). Resolves with the file's new revision, while the page lasts.
 */
export function saveProjectOnLeave(
  project: ProjectFile,
  text: string,
  revision: string | null,
  history?: string,
): Promise<string | undefined> {
  try {
    checkProjectSave(project, text);
  } catch (error) {
    return Promise.reject(error);
  }
  return invoke<unknown>('project_save_on_leave', { id: project.id, text, revision, history }).then((now) =>
    typeof now === 'string' ? now : undefined,
  );
}

export async function loadProjectText(id: string): Promise<string | undefined> {
  if (!isSafeProjectId(id)) return undefined;
  return readText(await projectPath(id, '.json'));
}

// ---- side files -----------------------------------------------------------------------------

const HISTORY = '.history';
const AI_HISTORY = '.ai-history';

async function loadSide(id: string, suffix: string): Promise<string | undefined> {
  if (!isSafeProjectId(id)) return undefined;
  return readText(await projectPath(id, suffix));
}

async function saveSide(id: string, suffix: string, text: string): Promise<void> {
  if (!isSafeProjectId(id)) throw new Error(`Invalid project id: ${id}`);
  const part = await projectPath(id, `${suffix}.part`);
  try {
    await writePart(part, text);
    await commitPart(id, suffix);
  } catch (error) {
    await discardPart(part);
    throw error;
  }
}

async function copySide(fromId: string, toId: string, suffix: string): Promise<void> {
  const text = await loadSide(fromId, suffix);
  if (text !== undefined) await saveSide(toId, suffix, text);
}

async function deleteSide(id: string, suffix: string): Promise<void> {
  if (!isSafeProjectId(id)) return;
  const path = await projectPath(id, suffix);
  if (await fileExists(path)) await removeFile(path);
}

/**
 * The text of the project's undo history, undefined when there is none. The history names the
 * document it belongs to by its fingerprint, which the store checks against the project text it
 * read itself: reading the project file again here could find another program's newer text.
 */
export const loadProjectHistory = (id: string) => loadSide(id, HISTORY);
export const saveProjectHistory = (id: string, text: string) => saveSide(id, HISTORY, text);
export const copyProjectHistory = (fromId: string, toId: string) => copySide(fromId, toId, HISTORY);
export const deleteProjectHistory = (id: string) => deleteSide(id, HISTORY);

export const loadProjectAiHistory = (id: string) => loadSide(id, AI_HISTORY);
export const saveProjectAiHistory = (id: string, text: string) => saveSide(id, AI_HISTORY, text);
export const copyProjectAiHistory = (fromId: string, toId: string) =>
  copySide(fromId, toId, AI_HISTORY);
export const deleteProjectAiHistory = (id: string) => deleteSide(id, AI_HISTORY);
