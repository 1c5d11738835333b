// What the later parts of the application plug into the main window's frame: the project store's
// view and the projects home, the editor, the title bar's export action and update notices,
// the assistants' presence, and the application dialogs. A part fills its entry here; the frame
// renders nothing for an entry that is still empty and takes the neutral value of a missing hook.

import type { ComponentType } from 'react';
import type { AppDialogState } from './appDialogs';

type Lazy<P> = () => Promise<{ default: ComponentType<P> }>;

/** A load run once (`loadOnce`) that also tells, without waiting, what it has loaded. */
export interface OnceLoad<T> {
  (): Promise<T>;
  /** The loaded value once the load has succeeded, else undefined. */
  loaded(): T | undefined;
}

/**
 * `load` run once, every caller given the same promise (a failed load is tried again by the next
 * caller). The bundler's loader waits for a part's style sheets only in the first call that asks
 * for them; a second import of the same part resolves as soon as its script has run, so a part
 * fetched early (the home at start, the editor at the first idle moment) and asked for again by the
 * frame would be drawn without its styles, its buttons elsewhere than where they end up.
 */
export function loadOnce<T>(load: () => Promise<T>): OnceLoad<T> {
  let loading: Promise<T> | null = null;
  let value: { loaded: T } | undefined;
  const once = () => {
    loading ??= load().then(
      (loaded) => {
        value = { loaded };
        return loaded;
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  };
  return Object.assign(once, { loaded: () => value?.loaded });
}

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
  /** Writes the open project's pending edit, if any. */
  flush?(): Promise<void>;
  /** Writes the open project's pending edit, then closes it. */
  close?(): Promise<void>;
  /** Saves the open project now (File > Save, Ctrl+S). */
  saveNow?(): Promise<void>;
  saving?: boolean;
  /** Why the open project's last save failed; null once a save works again. */
  saveFailure?: string | null;
  /** Another program changed the open project; its saves wait for the user. */
  changedOutside?: boolean;
  /** Opens the open project again as the other program left it. */
  reloadChangedProject?(): Promise<void>;
}

export interface ExportActionView {
  visible: boolean;
  disabled: boolean;
  title?: string;
  /** An export is running. */
  busy?: boolean;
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
  /** Shows the projects home (asking first while an assistant works), then runs `leave`. */
  onExitToProjects?: (leave: () => void) => void;
}

export interface AssistantHostProps {
  view: 'projects' | 'editor';
  showView(view: 'projects' | 'editor'): void;
}

export type DialogName = 'settings' | 'mcp' | 'prompts' | 'connectAi' | 'whatsNew' | 'shortcuts';

export interface DialogProps {
  state: AppDialogState;
  onClose(): void;
}

export interface AppSlots {
  useProjectStore?: () => ProjectStoreView;
  /** The frame draws the home in its first render when its module is in by then. */
  projectsHome?: OnceLoad<{ default: ComponentType<ProjectsHomeProps> }>;
  editor?: Lazy<EditorProps>;
  updateNotices?: Lazy<Record<string, never>>;
  useExportAction?: () => ExportActionView | null;
  /** The assistant link: its bridge loop and status card. */
  assistantHost?: Lazy<AssistantHostProps>;
  /** Names of the connected assistants. */
  useConnectedAssistants?: () => readonly string[];
  /** The updater is installing: the page takes no input. */
  useUpdateInstalling?: () => boolean;
  /** The updater has an update available or ready (settings then open at "about"). */
  useUpdatePending?: () => boolean;
  /** Starts the main window's usage session. */
  startUsageStats?: () => Promise<void>;
  /** Reports how long the page took until the project list had loaded. */
  reportStartupTime?: () => void;
  /** Ends the usage session before the main window closes (waits briefly for its delivery). */
  endUsageSession?: () => Promise<void>;
  /** Stops answering the tool server and removes the presence records before the main window closes. */
  leaveAssistantBridge?: () => Promise<void>;
  /** Installs a downloaded update without restarting once the project is saved. */
  installReadyUpdateOnClose?: () => Promise<void>;
  /** The main window's recording: the record flow's dialogs and what a saved take leads to. */
  recordingHost?: Lazy<{ editorOpen: boolean; createProject(): Promise<void> }>;
  /** Creates the main window's project package controller and hosts its dialog. */
  packageDialogHost?: ComponentType<{ onImported(): void }>;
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
export async function loadPageSlot(
  name: keyof PageSlots,
): Promise<ComponentType<Record<string, never>>> {
  const load = pageSlots[name];
  if (!load) throw new Error(`${name} is not part of this build`);
  return (await load()).default;
}

// The menus, the shortcuts and the settings reset reach these services of later parts; each is
// optional and the frame takes its neutral value while it is missing.

/** The assistant's hold on the editor and the guard that asks before leaving while it works. */
export interface AgentWorkView {
  locked: boolean;
  /** Runs the action, asking first when an assistant is working. */
  leaveGuard(action: () => void): void;
}

/** The project package controller: export of the open project and import of a package. */
export interface ProjectPackagesView {
  busy: boolean;
  /** Opens the export dialog for a project, by default the open one. */
  openExport(projectId?: string): void;
  runImport(): void;
}

export type RecordingMode = 'screen' | 'screen-camera' | 'camera' | 'audio';

/** The recording flows of the main window. */
/** What a page that starts the record flow is told of it, in place of the main window's notices. */
export interface RecordingCallbacks {
  onError(sentence: string): void;
  onSaved(): void;
}

export interface RecordingFlowView {
  /** Opens the record flow, at the mode's step or (without one) at the picker. */
  start(mode?: RecordingMode, callbacks?: RecordingCallbacks): void;
  /** Fetches the flow's dialogs and texts ahead of use (a record button's hover). */
  preload(): void;
  /** A recording flow dialog is open. */
  dialogOpen: boolean;
  recording: boolean;
}

/** What the Help menu shows of the updater. */
export interface UpdaterMenuView {
  kind:
    | 'idle'
    | 'checking'
    | 'current'
    | 'available'
    | 'downloading'
    | 'ready'
    | 'installing'
    | 'error';
  /** The progress text while an update downloads. */
  progressText?: string;
  /** The version of the update that is ready. */
  version?: string;
  check(): void;
  restartToUpdate(): void;
}

/** The user's service keys in the system's credential store. */
export interface ServiceKeysView {
  removeAll(): Promise<void>;
  /** Tells the key users that the Gemini, ElevenLabs and OpenRouter keys changed. */
  notifyChanged(): void;
}

/** What a usage event carries beside its name. */
export interface UsageEventFields {
  item?: string;
  detail?: string;
  value?: number;
}

/** Where an assistant's review of a footage folder stands, for the assistant status card. */
export interface FootageReviewGlance {
  step: 'brief' | 'orientation' | 'watching' | 'notes' | 'plan' | 'building';
  counts: { total: number; oriented: number; watched: number; noted: number; duplicates: number; unusable: number };
  /** The share of the current step done (0 to 1); none in the plan steps. */
  progress?: number;
}

/** The footage review of the assistants' folder: followed while subscribed, and its overlay. */
export interface FootageReviewView {
  /** The folder's review while it has clips, else null; `live` follows it faster. */
  useGlance(folder: string | null, live: boolean): FootageReviewGlance | null;
  overlay: Lazy<Record<string, never>>;
}

export interface ServiceSlots {
  useAgentWork?: () => AgentWorkView;
  footageReview?: FootageReviewView;
  useProjectPackages?: () => ProjectPackagesView | null;
  useRecordingFlow?: () => RecordingFlowView | null;
  /** The recording state outside React (the settings reset reads it once). */
  recordingBusy?: () => boolean;
  useUpdaterMenu?: () => UpdaterMenuView | null;
  /** Records a usage event in the day's outbox; does nothing while usage statistics are off. */
  recordUsageEvent?: (name: string, fields: UsageEventFields) => void;
  /** Whether the usage statistics have not yet recorded the milestone. */
  milestonePending?: (name: string) => boolean;
  reportMilestone?: (name: string) => void;
  /** Changes the user's usage-statistics switch, ending or beginning the page's session with it. */
  setUsageStatsEnabled?: (enabled: boolean) => Promise<void>;
  serviceKeys?: ServiceKeysView;
  /** The transcription section of the settings dialog. */
  transcriptionSettings?: Lazy<Record<string, never>>;
  /** The update block of the settings' About section. */
  aboutUpdates?: Lazy<Record<string, never>>;
}

export const serviceSlots: ServiceSlots = {};
