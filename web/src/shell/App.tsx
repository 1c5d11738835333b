// The main window's root: the title bar, the switch between the projects home and the editor, the
// application dialogs, and the error boundary around the editor.

import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { emitTo, isDesktop, listen } from '../core';
import { ensureNamespaces } from '../i18n/localization';
import type { Namespace } from '../i18n/namespaces';
import { useAgentBusy } from '../ui/agentActivity';
import { BrandIcon } from '../ui/BrandIcon';
import { Modal } from '../ui/modal';
import { Presence } from '../ui/presence';
import { useSnackbar } from '../ui/snackbar';
import { AppLoading } from './AppLoading';
import { AppTitleBar } from './AppTitleBar';
import { useMainCloseGuard } from './closeGuard';
import { useSaveNotices } from './saveNotices';
import {
  closeAiGuide,
  closeConnectAi,
  closePrompts,
  closeSettingsDialog,
  closeShortcutsDialog,
  closeWhatsNew,
  openSettingsDialog,
  openShortcutsDialog,
  useAppDialogs,
  type AppDialogState,
} from './appDialogs';
import { ErrorBoundary } from './ErrorBoundary';
import { scheduleIdle } from '../ui/idle';
import { afterShown } from './afterShown';
import { beginCreate, createFailed, createSucceeded, markOnRender, NO_MARK, type MarkState } from './newProjectMark';
import {
  appSlots,
  EMPTY_PROJECT_STORE,
  type DialogName,
  type DialogProps,
  type EditorProps,
  type ProjectsHomeProps,
  serviceSlots,
  type AgentWorkView,
} from './slots';
import { useInputLock } from './inputLock';
import type { ShellCommands } from './shellCommands';
import { useAppKeyHandler } from './shortcuts/appKeyHandler';
import { initShortcuts } from './shortcuts/shortcutMap';
import { useWhatsNewAfterUpdate } from './whatsNew/whatsNew';

export type AppView = 'projects' | 'editor';

const useNoProjectStore = () => EMPTY_PROJECT_STORE;
const useNoExportAction = () => null;
const NO_ASSISTANTS: readonly string[] = [];
const useNoAssistants = () => NO_ASSISTANTS;
const useNever = () => false;

const useProjectStore = appSlots.useProjectStore ?? useNoProjectStore;
const useExportAction = appSlots.useExportAction ?? useNoExportAction;
const useConnectedAssistants = appSlots.useConnectedAssistants ?? useNoAssistants;
const useUpdateInstalling = appSlots.useUpdateInstalling ?? useNever;
const useUpdatePending = appSlots.useUpdatePending ?? useNever;
const NO_AGENT_WORK: AgentWorkView = { locked: false, leaveGuard: (action) => action() };
const useAgentWork = serviceSlots.useAgentWork ?? (() => NO_AGENT_WORK);
const PackageDialogHost = appSlots.packageDialogHost ?? null;

const Editor: ComponentType<EditorProps> | null = appSlots.editor ? lazy(appSlots.editor) : null;
const AssistantHost = appSlots.assistantHost ? lazy(appSlots.assistantHost) : null;
const RecordingHost = appSlots.recordingHost ? lazy(appSlots.recordingHost) : null;

type Loaded<P> = { component: ComponentType<P> } | { error: unknown } | null;

/**
 * The projects home as a plain component once its module is in: from the first render when the
 * page entry has fetched it by then, else once the load started here gives it. It is not a lazy
 * component under Suspense: the engine holds back a boundary's content that resolves soon after
 * another boundary showed its fallback, which kept the first projects off the screen for a third of
 * a second at every start. A module that fails to load fails the render, as the lazy component did.
 */
function useProjectsHome(): ComponentType<ProjectsHomeProps> | null {
  const [loaded, setLoaded] = useState<Loaded<ProjectsHomeProps>>(() => {
    const module = appSlots.projectsHome?.loaded();
    return module ? { component: module.default } : null;
  });
  useEffect(() => {
    const load = appSlots.projectsHome;
    // The first render's state: the home it already holds needs no load.
    if (!load || loaded) return;
    let gone = false;
    load().then(
      (module) => !gone && setLoaded({ component: module.default }),
      (error: unknown) => !gone && setLoaded({ error }),
    );
    return () => {
      gone = true;
    };
  }, []);
  if (loaded && 'error' in loaded) throw loaded.error;
  return loaded?.component ?? null;
}

/** The settings section the open-settings action shows first. */
export const settingsSectionFor = (updatePending: boolean) => (updatePending ? 'about' : 'general');

/** The view shown: the editor only while a project is current. */
export const shownView = (view: AppView, currentProjectId: string | null): AppView =>
  view === 'editor' && currentProjectId !== null ? 'editor' : 'projects';

export function App() {
  const { t } = useTranslation(['projects', 'app']);
  const store = useProjectStore();
  const exportAction = useExportAction();
  const assistants = useConnectedAssistants();
  const installing = useUpdateInstalling();
  const agentBusy = useAgentBusy();
  const snackbar = useSnackbar();
  const updatePending = useUpdatePending();
  const agent = useAgentWork();
  useState(initShortcuts);
  useMainCloseGuard(store);
  useSaveNotices(store);
  useEffect(() => {
    if (isDesktop()) void appSlots.startUsageStats?.();
  }, []);
  const [view, setView] = useState<AppView>('projects');
  const [mark, setMark] = useState<MarkState>(NO_MARK);

  const shown = shownView(view, store.currentProjectId);
  // Leaving the editor writes its pending edit before the home shows: the home sorts its cards by
  // last edit, and a save landing after it showed would move the project just left under the
  // user's pointer, so a press meant for one card would open its neighbour.
  const showProjects = (then?: () => void) => {
    const written = store.flush?.() ?? Promise.resolve();
    void written
      .catch(() => undefined)
      .finally(() => {
        setView('projects');
        then?.();
      });
  };
  const editorOpen = shown === 'editor';

  // With no projects and none open, the projects home is the only place to go.
  useEffect(() => {
    if (!store.loading && store.projectIds.length === 0 && store.currentProjectId === null) setView('projects');
  }, [store.loading, store.projectIds.length, store.currentProjectId]);

  const current = editorOpen ? store.currentProjectId : null;
  useEffect(() => setMark((state) => markOnRender(state, current)), [current]);
  const markNow = markOnRender(mark, current);

  useInputLock(installing);

  // The editor module is fetched at the first idle moment after the project list loads.
  const loaded = !store.loading;
  useEffect(() => {
    if (!loaded || !isDesktop()) return;
    return scheduleIdle(() => appSlots.reportStartupTime?.());
  }, [loaded]);
  useEffect(() => {
    if (!loaded || !isDesktop() || !appSlots.editor) return;
    const preload = appSlots.editor;
    return scheduleIdle(() => void preload().catch(() => undefined));
  }, [loaded]);

  const ProjectsHome = useProjectsHome();

  const createProject = async () => {
    setMark((state) => beginCreate(state, store.projectIds));
    try {
      const id = await store.createProject();
      setMark((state) => createSucceeded(state, id));
      setView('editor');
    } catch (error) {
      setMark(createFailed);
      console.warn('[projects] create failed', error);
    }
  };

  const rename = (name: string) => {
    store.renameProject(name).catch((error: unknown) => {
      console.warn('[projects] rename failed', error);
      snackbar.show(t('app:feedback.renameProjectFailed'), { tone: 'error' });
    });
  };

  const shell: ShellCommands = {
    editorOpen,
    projectsLoading: store.loading,
    saving: store.saving === true,
    exportAction,
    agent,
    newProject: () => void createProject(),
    // The project is closed once the home shows, as the editor's own way out closes it: one left
    // open would come back in an editor started from the undo history read when it was opened.
    exitToProjects: () =>
      showProjects(() => {
        store.close?.().catch((error: unknown) => console.warn('[projects] could not close the project', error));
      }),
    save: () => {
      store.saveNow?.().catch((error: unknown) => {
        console.warn('[projects] save failed', error);
        snackbar.show(t('app:feedback.saveFailedRetry'), { tone: 'error' });
      });
    },
    openSettings: (section) => openSettingsDialog(section ?? settingsSectionFor(updatePending)),
  };
  useAppKeyHandler({ shell, openShortcuts: openShortcutsDialog });
  useWhatsNewAfterUpdate(loaded);

  if (store.loading) return <AppLoading />;

  return (
    <div className="lq-app" inert={installing || undefined}>
      <AppTitleBar
        editorOpen={editorOpen}
        projectName={store.currentProjectName}
        onRename={rename}
        exportAction={exportAction}
        assistants={assistants}
        shell={shell}
      />
      <main className="lq-main" inert={agentBusy || undefined}>
        {shown === 'projects' && ProjectsHome && (
          <ProjectsHome showEditor={() => setView('editor')} createProject={createProject} />
        )}
        {shown === 'editor' && Editor && store.currentProjectId !== null && (
          <ErrorBoundary>
            <Suspense fallback={<div className="lq-app-loading">{t('loading.openingProject')}</div>}>
              <Editor
                key={store.currentProjectId}
                projectId={store.currentProjectId}
                isNewProject={markNow.marked === store.currentProjectId}
                onExitToProjects={(leave) => agent.leaveGuard(() => showProjects(leave))}
              />
            </Suspense>
          </ErrorBoundary>
        )}
        {view === 'editor' && store.currentProjectId === null && (
          <div className="lq-empty-card">
            <BrandIcon size={52} />
            <h2>{t('empty.noProjectOpen')}</h2>
            <p>{t('empty.noProjectOpenBody')}</p>
            <button type="button" onClick={() => void createProject()}>
              {t('empty.createProject')}
            </button>
          </div>
        )}
      </main>
      <AfterFirstPaint>
        {AssistantHost && (
          <Suspense fallback={null}>
            <AssistantHost view={shown} showView={setView} />
          </Suspense>
        )}
        {RecordingHost && (
          <Suspense fallback={null}>
            <RecordingHost editorOpen={editorOpen} createProject={createProject} />
          </Suspense>
        )}
      </AfterFirstPaint>
      <RecorderSettingsBackdrop />
      {PackageDialogHost && <PackageDialogHost onImported={() => setView('editor')} />}
      <AppDialogHost />
    </div>
  );
}

/**
 * Renders its children once the window has drawn the frame's first screen. The assistant link and
 * the record flow draw nothing as the window opens; started in the frame's first render, the
 * fetching of their modules took that render's thread for milliseconds and held the home back.
 */
function AfterFirstPaint({ children }: { children: ReactNode }) {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => afterShown(() => setDrawn(true)), []);
  return drawn ? children : null;
}

/** Dims the main window while the recorder's settings card is open; a click closes the card. */
function RecorderSettingsBackdrop() {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    if (!isDesktop()) return;
    const stop = listen<boolean>('recorder-settings-visible', ({ payload }) => setVisible(payload === true));
    stop.catch((error: unknown) => console.warn('[recorder-settings] could not synchronize backdrop', error));
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, []);
  const close = () => {
    emitTo('recorder', 'recorder-settings-action', 'close').catch((error: unknown) =>
      console.warn('[recorder-settings] could not synchronize backdrop', error),
    );
  };
  return (
    <Presence open={visible}>
      <Modal backdrop onClose={close} />
    </Presence>
  );
}

const DIALOG_NAMESPACES: Record<DialogName, readonly Namespace[]> = {
  settings: ['settings', 'common', 'editor'],
  mcp: ['app'],
  prompts: ['app'],
  connectAi: ['app'],
  whatsNew: ['app'],
  shortcuts: ['editor'],
};

const DIALOG_CLOSE: Record<DialogName, () => void> = {
  settings: closeSettingsDialog,
  mcp: closeAiGuide,
  prompts: closePrompts,
  connectAi: closeConnectAi,
  whatsNew: closeWhatsNew,
  shortcuts: closeShortcutsDialog,
};

const isOpen = (state: AppDialogState, name: DialogName) => {
  const value = state[name];
  return value !== null && value !== false;
};

function AppDialogHost() {
  const state = useAppDialogs();
  const names = Object.keys(DIALOG_NAMESPACES) as DialogName[];
  return (
    <>
      {names.map((name) =>
        appSlots.dialogs[name] ? <HostedDialog key={name} name={name} open={isOpen(state, name)} state={state} /> : null,
      )}
    </>
  );
}

function HostedDialog({ name, open, state }: { name: DialogName; open: boolean; state: AppDialogState }) {
  const load = appSlots.dialogs[name]!;
  // The module loads on first use, and its texts with it.
  const Dialog = useMemo(
    () =>
      lazy(async () => {
        const [module] = await Promise.all([load(), ensureNamespaces(DIALOG_NAMESPACES[name])]);
        return module;
      }),
    [load, name],
  );
  const used = useRef(false);
  if (open) used.current = true;
  if (!used.current) return null;
  const props: DialogProps = { state, onClose: DIALOG_CLOSE[name] };
  return (
    <Presence open={open}>
      <Suspense fallback={null}>
        <Dialog {...props} />
      </Suspense>
    </Presence>
  );
}
