// What the later parts of the application plug into the main window's frame: the project store's
// view and the projects home, the editor, the title bar's menus, export action and update notices,
// the assistants' presence, and the application dialogs. A part fills its entry here; the frame
// renders nothing for an entry that is still empty and takes the neutral value of a missing hook.

import type { ComponentType } from 'react';
import type { AppDialogState } from './appDialogs';

type Lazy<P> = () => Promise<{ default: ComponentType<P> }>;

export interface ProjectStoreView {
  loading: boolean;
  currentProjectId: string | null;
  currentProjectName: string | null;
  /** Ids of every project in the list. */
  projectIds: readonly string[];
  /** Creates a project and opens it; resolves with its id. */
  createProject(): Promise<string>;
  renameProject(name: string): Promise<void>;
  /** Writes the open project and its undo history before the main window closes. */
  flushBeforeClose(): Promise<void>;
}

export interface ExportActionView {
  visible: boolean;
  disabled: boolean;
  title?: string;
  run(): void;
}

export interface ProjectsHomeProps {
  /** Switches to the editor once the store reports the chosen project open. */
  showEditor(): void;
  /** The user's new-project action: creates, opens and marks the project as just created. */
  createProject(): Promise<void>;
}

export interface EditorProps {
  projectId: string;
  /** The user has just created this project. */
  isNewProject: boolean;
}

export type DialogName = 'settings' | 'mcp' | 'prompts' | 'connectAi' | 'whatsNew' | 'shortcuts';

export interface DialogProps {
  state: AppDialogState;
  onClose(): void;
}

export interface AppSlots {
  useProjectStore?: () => ProjectStoreView;
  projectsHome?: Lazy<ProjectsHomeProps>;
  editor?: Lazy<EditorProps>;
  menuBar?: Lazy<Record<string, never>>;
  updateNotices?: Lazy<Record<string, never>>;
  useExportAction?: () => ExportActionView | null;
  /** Names of the connected assistants. */
  useConnectedAssistants?: () => readonly string[];
  /** The updater is installing: the page takes no input. */
  useUpdateInstalling?: () => boolean;
  /** The updater has an update available or ready (settings then open at "about"). */
  useUpdatePending?: () => boolean;
  /** Ends the usage session before the main window closes (waits briefly for its delivery). */
  endUsageSession?: () => Promise<void>;
  /** Installs a downloaded update without restarting once the project is saved. */
  installReadyUpdateOnClose?: () => Promise<void>;
  dialogs: Partial<Record<DialogName, Lazy<DialogProps>>>;
}

export const appSlots: AppSlots = { dialogs: {} };

export const EMPTY_PROJECT_STORE: ProjectStoreView = {
  loading: false,
  currentProjectId: null,
  currentProjectName: null,
  projectIds: [],
  createProject: () => Promise.reject(new Error('projects are not available')),
  renameProject: () => Promise.reject(new Error('projects are not available')),
  // With no project store there is no open project to write.
  flushBeforeClose: () => Promise.resolve(),
};

/**
 * The interfaces of the windows other than the main one, filled by the recorder windows and the
 * export progress card. A page whose entry is still empty stops with its start-up error.
 */
export interface PageSlots {
  recorderSettings?: Lazy<Record<string, never>>;
  exportMini?: Lazy<Record<string, never>>;
  recorderBar?: Lazy<Record<string, never>>;
  recordingCountdown?: Lazy<Record<string, never>>;
  recordingDisplay?: Lazy<Record<string, never>>;
  drawOverlay?: Lazy<Record<string, never>>;
  drawHint?: Lazy<Record<string, never>>;
}

export const pageSlots: PageSlots = {};

/** Loads a page's interface; an empty entry fails like a module that cannot load. */
export async function loadPageSlot(name: keyof PageSlots): Promise<ComponentType<Record<string, never>>> {
  const load = pageSlots[name];
  if (!load) throw new Error(`${name} is not part of this build`);
  return (await load()).default;
}
