// Files dragged onto the window from other programs, as the desktop shell reports them, and the
// main window's import of the files dropped while a project is open. Positions arrive in physical
// pixels of the web view and are handed on in the page's CSS pixels.

import { listen, type UnlistenFn } from '../core';
import type { ProjectDocument } from '../project/model/document';
import type { ProjectSource } from '../project/model/sources';
import { isDialogOpen } from '../ui/interaction';
import type { Translate } from './importChecks';
import { sourcesMediaLabel, type MediaImporter } from './mediaImport';

export const DRAG_ENTER_EVENT = 'window://drag-enter';
export const DRAG_OVER_EVENT = 'window://drag-over';
export const DRAG_LEAVE_EVENT = 'window://drag-leave';
export const DRAG_DROP_EVENT = 'window://drag-drop';

export interface DropPoint {
  x: number;
  y: number;
}

export type WindowFileDrop =
  | { type: 'enter'; paths: string[]; position: DropPoint }
  | { type: 'over'; position: DropPoint }
  | { type: 'leave' }
  | { type: 'drop'; paths: string[]; position: DropPoint };

export interface WindowDropOptions {
  /** While this holds (an assistant controls the editor), every step counts as a leave. */
  blocked?: () => boolean;
}

interface ShellDrop {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown };
}

const pathsOf = (payload: ShellDrop | null): string[] =>
  Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === 'string' && p !== '') : [];

function pointOf(payload: ShellDrop | null): DropPoint {
  const scale = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  const coordinate = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value / scale : 0);
  return { x: coordinate(payload?.position?.x), y: coordinate(payload?.position?.y) };
}

/** Calls `handler` for every step of a file drag over this window until the result is called. */
export async function listenWindowFileDrops(
  handler: (drop: WindowFileDrop) => void,
  options: WindowDropOptions = {},
): Promise<UnlistenFn> {
  const deliver = (drop: WindowFileDrop) => handler(options.blocked?.() ? { type: 'leave' } : drop);
  const steps: [string, (payload: ShellDrop | null) => WindowFileDrop][] = [
    [DRAG_ENTER_EVENT, (p) => ({ type: 'enter', paths: pathsOf(p), position: pointOf(p) })],
    [DRAG_OVER_EVENT, (p) => ({ type: 'over', position: pointOf(p) })],
    [DRAG_LEAVE_EVENT, () => ({ type: 'leave' })],
    [DRAG_DROP_EVENT, (p) => ({ type: 'drop', paths: pathsOf(p), position: pointOf(p) })],
  ];
  const started = await Promise.allSettled(
    steps.map(([event, read]) => listen<ShellDrop | null>(event, ({ payload }) => deliver(read(payload)))),
  );
  const stops = started.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
  const stopAll: UnlistenFn = async () => {
    await Promise.all(stops.map((stop) => stop()));
  };
  const failed = started.find((s): s is PromiseRejectedResult => s.status === 'rejected');
  if (failed) {
    await stopAll();
    throw failed.reason;
  }
  return stopAll;
}

/** What a drop on the open project needs of the page around it. */
export interface ProjectDropContext {
  importer: Pick<MediaImporter, 'busy' | 'importPaths'>;
  /** Editor-namespace texts. */
  t: Translate;
  showInfo(text: string): void;
}

/**
 * A drop onto the open project: ignored under a modal dialog, refused while files are still being
 * added, else imported like the Add button's files.
 */
export function importDroppedPaths(paths: readonly string[], context: ProjectDropContext): void {
  if (paths.length === 0 || isDialogOpen()) return;
  if (context.importer.busy) {
    context.showInfo(context.t('mediaDrop.stillAdding'));
    return;
  }
  context.importer.importPaths(paths).catch((error: unknown) => console.warn('[import] dropped files failed', error));
}

/** The document with new sources appended and its media label following them. */
export function withAddedSources(document: ProjectDocument, added: readonly ProjectSource[]): ProjectDocument {
  const sources = [...document.sources, ...added];
  return { ...document, sources, mediaLabel: sourcesMediaLabel(sources) };
}
