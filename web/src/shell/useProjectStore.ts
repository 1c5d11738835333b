// The main window's one project store and its React binding: the store starts listing on first use,
// and components re-render when its state changes.

import { useSyncExternalStore } from 'react';
import { LAST_PROJECT_LEGACY_KEYS, STORAGE_KEYS } from '../prefs/storageKeys';
import { removeStored, writeStored } from '../prefs/storage';
import { recordUsage } from './usage';
import { fileBackend } from '../project/store/fileStore';
import { ProjectStore, type ProjectStoreState } from '../project/store/projectStore';
import { afterShown } from './afterShown';

function rememberLast(id: string | null): void {
  try {
    if (id === null) removeStored(STORAGE_KEYS.lastProject);
    else writeStored(STORAGE_KEYS.lastProject, id);
  } catch (error) {
    console.warn('[prefs] could not remember the last project', error);
  }
  for (const key of LAST_PROJECT_LEGACY_KEYS) removeStored(key);
}

let shared: ProjectStore | null = null;

/** The main window's store, created and started on first use. */
export function projectStore(): ProjectStore {
  if (!shared) {
    // Work an open leaves for later runs after the editor's first paint (saves of an undo history
    // wait on it).
    shared = new ProjectStore(fileBackend, { rememberLast, recordUsage, afterShown });
    void shared.start();
    // A page that goes away runs no answer to a request, so a save that waits for one never
    // finishes: the store sends the open project's last edit in one request at once.
    const leave = () => shared?.leave();
    window.addEventListener('pagehide', leave);
    window.addEventListener('beforeunload', leave);
  }
  return shared;
}

export function useProjectStoreState(): ProjectStoreState {
  const store = projectStore();
  return useSyncExternalStore(store.subscribe, store.getState);
}
