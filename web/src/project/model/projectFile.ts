// The project file: one compact JSON object, `ProjectFile`, with the summary keys before the document
// (the core's project list stops reading at "transcript"). Parsing never throws: a file that cannot
// be used yields undefined with a warning; serialising reuses the text of records that did not change.

import { emptyDocument, normalizeDocument, type ProjectDocument } from './document';
import { isFiniteNumber, isPlainObject, safeText, type JsonRecord } from './values';
import { jsonRuleProblem } from './jsonRule';

export interface ProjectFile {
  id: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  version: number;
  transcript: ProjectDocument;
  /** Set on list entries built from the core's metadata only; such a record is never saved. */
  listSummary?: unknown;
  /** Set on a list entry whose file cannot be read: why. Such an entry never opens. */
  unreadable?: string;
}

export const FILE_VERSION = 5;
export const UNTITLED_PROJECT = 'Untitled project';
/** The largest project text the project store reads and saves, in UTF-16 code units. */
export const PROJECT_TEXT_CAP = 128_000_000;
/** The largest project text accepted from elsewhere (a project package). */
export const DEFAULT_TEXT_CAP = 20_000_000;
export const TOO_LARGE_TO_SAVE =
  'This project is too large to save. Your previous save is still available.';
export const SUMMARY_NOT_SAVABLE = 'A project list summary cannot be saved.';

const warn = (text: string) => console.warn(`[project] parseProject: ${text}`);

function isLegacySequence(top: JsonRecord): boolean {
  if (top.kind === 'sequence') return true;
  if (typeof top.kind !== 'string' || top.kind === 'transcript') return false;
  const outer = top.sequence;
  const inner = isPlainObject(outer) ? outer.sequence : undefined;
  const hasClips = isPlainObject(inner) && Array.isArray(inner.clips) && inner.clips.length > 0;
  const body = top.transcript;
  const hasWords = isPlainObject(body) && (Array.isArray(body.words) || isPlainObject(body.transcript));
  return hasClips && !hasWords;
}

/** A name as a project file keeps it: control characters removed, at most 256 UTF-16 code units. */
export const projectNameText = (value: unknown): string => safeText(value, 256);

export function readProjectName(value: unknown): string {
  const name = projectNameText(value);
  return name.trim() === '' ? UNTITLED_PROJECT : name;
}

/** The five summary fields of a stored project, read as the file's rules say. */
export function readSummary(top: JsonRecord, now = Date.now()) {
  const createdAt = isFiniteNumber(top.createdAt) ? top.createdAt : now;
  return {
    name: readProjectName(top.name),
    createdAt,
    updatedAt: isFiniteNumber(top.updatedAt) ? top.updatedAt : createdAt,
    version: isFiniteNumber(top.version) ? top.version : FILE_VERSION,
  };
}

/**
 * A project text read: its record, or why it cannot be used. `lostBody` marks a file that held a
 * usable id but no document (read as the empty document; the store warns about such files).
 */
export type ProjectRead =
  | { project: ProjectFile; problem?: undefined; lostBody: boolean }
  | { project?: undefined; problem: string; lostBody?: undefined };

/** A project text to its record, or why it is unusable. `cap` is in UTF-16 code units. */
export function readProject(text: string, cap = DEFAULT_TEXT_CAP, now = Date.now()): ProjectRead {
  if (text.length > cap) return { problem: 'file exceeds size cap' };
  const broken = jsonRuleProblem(text);
  if (broken !== undefined) return { problem: broken };
  let top: unknown;
  try {
    top = JSON.parse(text);
  } catch (error) {
    return { problem: error instanceof Error ? error.message : 'file is not valid JSON' };
  }
  if (!isPlainObject(top)) return { problem: 'project JSON is not an object' };
  if (isLegacySequence(top)) return { problem: 'legacy sequence project' };
  if (typeof top.id !== 'string' || top.id === '') return { problem: 'project has no usable id' };
  const lostBody = !isPlainObject(top.transcript);
  const document = lostBody ? emptyDocument() : normalizeDocument(top.transcript);
  const summary = readSummary(top, now);
  return { project: { id: top.id, ...summary, transcript: document }, lostBody };
}

/** A project text to its record, or undefined when it is unusable (the reason is warned). */
export function parseProject(
  text: string,
  cap = DEFAULT_TEXT_CAP,
  now = Date.now(),
): ProjectFile | undefined {
  const read = readProject(text, cap, now);
  if (read.problem !== undefined) warn(`${read.problem}; ignoring`);
  return read.project;
}

// ---- serialising ----------------------------------------------------------------------------

// The text of a record is kept by its identity and reused on the next save, which only holds while
// the record never changes in place (the editor replaces what it edits). A cached record is frozen,
// so an edit in place fails at once instead of being left out of every later save.
const textCache = new WeakMap<object, string>();

function deepFreeze(value: object): void {
  if (Object.isFrozen(value)) return;
  Object.freeze(value);
  for (const child of Object.values(value)) {
    if (typeof child === 'object' && child !== null) deepFreeze(child);
  }
}

function valueText(value: unknown): string | undefined {
  if (typeof value !== 'object' || value === null) return JSON.stringify(value);
  const cached = textCache.get(value);
  if (cached !== undefined) return cached;
  const text = JSON.stringify(value);
  if (text !== undefined) {
    deepFreeze(value);
    textCache.set(value, text);
  }
  return text;
}

function arrayText(values: readonly unknown[]): string {
  return `[${values.map((v) => valueText(v) ?? 'null').join(',')}]`;
}

function objectText(
  record: object,
  write: (key: string, value: unknown) => string | undefined,
): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(record)) {
    const text = write(key, value);
    if (text !== undefined) parts.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${parts.join(',')}}`;
}

function documentText(document: ProjectDocument): string {
  return objectText(document, (key, value) =>
    (key === 'clips' || key === 'liftedClips') && Array.isArray(value)
      ? arrayText(value)
      : valueText(value),
  );
}

/** The document's text as the project file holds it (also the base of the history fingerprint). */
export const serializeDocument = documentText;

/** The project file's text; the same text as the standard serialisation of the record. */
export function serializeProject(project: ProjectFile): string {
  if (project.listSummary !== undefined) throw new Error(SUMMARY_NOT_SAVABLE);
  return objectText(project, (key, value) =>
    key === 'transcript' && isPlainObject(value)
      ? documentText(value as unknown as ProjectDocument)
      : valueText(value),
  );
}

/** Throws the user's message when a project text is too large to save. */
export function checkSaveSize(text: string): void {
  if (text.length > PROJECT_TEXT_CAP) throw new Error(TOO_LARGE_TO_SAVE);
}

// ---- builders -------------------------------------------------------------------------------

export function newProjectFile(
  id: string,
  name: string,
  document?: ProjectDocument,
  now = Date.now(),
): ProjectFile {
  return {
    id,
    name,
    createdAt: now,
    updatedAt: now,
    version: FILE_VERSION,
    transcript: document ?? emptyDocument(),
  };
}

export function updatedProjectFile(
  project: ProjectFile,
  document: ProjectDocument,
  now = Date.now(),
): ProjectFile {
  return {
    id: project.id,
    name: project.name,
    createdAt: project.createdAt,
    updatedAt: now,
    version: FILE_VERSION,
    transcript: document,
  };
}

/**
 * The record under a new name, kept as the file reads it back; a name that is blank or unchanged
 * once kept so leaves it as it is.
 */
export function renamedProjectFile(
  project: ProjectFile,
  name: string,
  now = Date.now(),
): ProjectFile {
  const trimmed = projectNameText(name.trim()).trim();
  if (trimmed === '' || trimmed === project.name) return project;
  return { ...project, name: trimmed, updatedAt: now };
}

/** `base` when no listed name matches it (trimmed, ignoring case), else "<base> 2", "<base> 3", ... */
export function uniqueProjectName(base: string, names: readonly string[]): string {
  const taken = new Set(names.map((n) => n.trim().toLowerCase()));
  const root = base.trim() || UNTITLED_PROJECT;
  if (!taken.has(root.toLowerCase())) return root;
  for (let n = 2; ; n += 1) {
    const candidate = `${root} ${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

export function duplicatedProjectFile(
  project: ProjectFile,
  newId: string,
  listedNames: readonly string[],
  now = Date.now(),
): ProjectFile {
  return {
    id: newId,
    name: uniqueProjectName(`${project.name} copy`, listedNames),
    createdAt: now,
    updatedAt: now,
    version: FILE_VERSION,
    transcript: project.transcript,
  };
}
