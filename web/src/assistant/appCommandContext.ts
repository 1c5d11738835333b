// What every application command is given (the project store, the folders, the main window's view
// and notices), and the replies and steps that more than one command module shares.

import type { FolderChain } from '../project/store/projectFolders';
import type { ProjectStore } from '../project/store/projectStore';
import type { SnackbarApi } from '../ui/snackbar';
import type { BridgeReply } from './bridgeLoop';

export type AppViewName = 'projects' | 'editor';

export interface AppCommandContext {
  store: ProjectStore;
  folders: FolderChain;
  /** The view the main window shows. */
  view(): AppViewName;
  showView(view: AppViewName): void;
  /** The main window's notice area. */
  notices: SnackbarApi;
  /** Opens the camera-only recording dialog through the main window's record flow. */
  openCameraRecorder?(): void;
}

export const missingProject = (id: string): BridgeReply => ({
  ok: false,
  message: `No project ${id}. Read the ids with list_projects.`,
});

/** Saves the open project; false when that failed. */
export async function savedOpenProject(store: ProjectStore): Promise<boolean> {
  try {
    await store.flush();
    return true;
  } catch (error) {
    console.warn('[agent-bridge] save before closing failed', error);
    return false;
  }
}
