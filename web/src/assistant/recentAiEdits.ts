// The last assistant edits of the open project, for the status card's list of changes: the editor
// adds one after each command that moved the undo history and offers the action that shows an
// edit's clips on the timeline; closing the editor clears the list.

import { useSyncExternalStore } from 'react';

export interface RecentAiEdit {
  id: number;
  label: string;
  at: number;
  clipIds: readonly string[];
}

export interface RecentAiEdits {
  edits: readonly RecentAiEdit[];
  /** Selects the clips on the timeline and moves the playhead to the earliest; none without an editor. */
  reveal: ((clipIds: readonly string[]) => void) | null;
}

const KEPT = 8;
let nextId = 1;
let state: RecentAiEdits = { edits: [], reveal: null };
const listeners = new Set<() => void>();

function set(next: RecentAiEdits): void {
  state = next;
  for (const listener of [...listeners]) listener();
}

export function addRecentAiEdit(label: string, clipIds: readonly string[], at = Date.now()): void {
  set({ ...state, edits: [...state.edits, { id: nextId++, label, at, clipIds }].slice(-KEPT) });
}

/** The editor's reveal action while it is open; null clears the list as the editor closes. */
export function setRecentAiEditsReveal(reveal: RecentAiEdits['reveal']): void {
  set(reveal ? { ...state, reveal } : { edits: [], reveal: null });
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export const useRecentAiEdits = (): RecentAiEdits => useSyncExternalStore(subscribe, () => state);
