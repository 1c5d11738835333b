// The finished takes the editor has not taken in yet: the main window adds each saved recording,
// the open editor imports them and removes them from the list.

import { useEffect, useRef, useSyncExternalStore } from 'react';

let pending: readonly string[] = [];
const listeners = new Set<() => void>();

function set(next: readonly string[]): void {
  pending = next;
  for (const listener of listeners) listener();
}

export const pendingRecordings = () => pending;
export function addPendingRecording(path: string): void {
  if (!pending.includes(path)) set([...pending, path]);
}
export function removePendingRecordings(paths: readonly string[]): void {
  set(pending.filter((path) => !paths.includes(path)));
}
function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The open editor's side: every pending recording is imported into its project once. */
export function usePendingRecordingImport(importPaths: (paths: readonly string[]) => Promise<unknown>): void {
  const list = useSyncExternalStore(subscribe, pendingRecordings);
  const importing = useRef(false);
  const latest = useRef(importPaths);
  latest.current = importPaths;
  useEffect(() => {
    if (list.length === 0 || importing.current) return;
    const paths = [...list];
    importing.current = true;
    removePendingRecordings(paths);
    latest
      .current(paths)
      .catch((error: unknown) => console.warn('[recording] could not add the recording to the project', error))
      .finally(() => {
        importing.current = false;
        // Takes that arrived meanwhile are imported by the next run.
        if (pending.length > 0) set([...pending]);
      });
  }, [list]);
}
