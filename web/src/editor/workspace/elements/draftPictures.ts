// Pictures the preview shows in place of a source while a look is being tried out: a drawn fill, a
// recoloured drawing or a redrawn still. The inspector sets them; every clip of that source shows
// the draft until it is cleared. Object addresses made here are given back when they are replaced.

import { useSyncExternalStore } from 'react';
import type { FillSpec } from '../../../project/model/fills';
import { fillThumbnail } from './fillPicture';

/** Drafts are drawn no larger than this on their longer side; the preview only scales them. */
const FILL_DRAFT_SIDE = 640;

let drafts: ReadonlyMap<string, string> = new Map();
const listeners = new Set<() => void>();
const owned = new Set<string>();

function set(sourceId: string, url: string | undefined): void {
  const before = drafts.get(sourceId);
  if (before === url) return;
  if (before && owned.delete(before)) URL.revokeObjectURL(before);
  const next = new Map(drafts);
  if (url === undefined) next.delete(sourceId);
  else next.set(sourceId, url);
  drafts = next;
  for (const listener of listeners) listener();
}

/** Shows a picture (an address) in place of a source; an address made by `URL.createObjectURL` is owned from here on. */
export function showDraftPicture(sourceId: string, url: string, { ownsUrl = false } = {}): void {
  if (ownsUrl) owned.add(url);
  set(sourceId, url);
}

/** Shows a fill drawn at the picture size of its source (scaled down, same shape). */
export function showDraftFill(sourceId: string, fill: FillSpec, size: { width: number; height: number }): void {
  const cut = Math.min(1, FILL_DRAFT_SIDE / Math.max(size.width, size.height, 1));
  const url = fillThumbnail(fill, Math.max(1, Math.round(size.width * cut)), Math.max(1, Math.round(size.height * cut)));
  if (url) set(sourceId, url);
}

export function clearDraft(sourceId: string): void {
  set(sourceId, undefined);
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

/** The drafts by source id, re-rendering when one changes. */
export const useDraftPictures = (): ReadonlyMap<string, string> => useSyncExternalStore(subscribe, () => drafts);
