// What the application-level requests do in the main window: the project commands on the project
// store and the view, and the window's dialogs; the other features' commands go to their module,
// loaded on first use. Commands whose part of the application is not in this build answer so, and
// change nothing.

import { closeAiGuide, closePrompts, closeConnectAi, closeSettingsDialog, closeShortcutsDialog, closeWhatsNew, openAiGuide, openSettingsDialog, openShortcutsDialog, openWhatsNew } from '../shell/appDialogs';
import type { ProjectStore } from '../project/store/projectStore';
import { canvasDefaultsDocument } from '../project/store/canvasDefaults';
import { addFolder, assignProjects, removeFolder, renameFolder, type ProjectFolders } from '../project/store/projectFolders';
import * as appWindow from '../core/window';
import { appSlots } from '../shell/slots';
import { recordUsage } from '../shell/usage';
import { missingProject, savedOpenProject, type AppCommandContext } from './appCommandContext';
import type { AppRequest } from './appRequestCheck';
import type { BridgeReply } from './bridgeLoop';
import { methodEntry, readTranscriptionProvider, saveTranscriptionProvider, type ProviderId } from '../transcription/methods';
import { PRODUCT_LINKS } from '../shell/links';
import { openExternal } from '../shell/openExternal';

const MAX_NAME_CHARS = 120;

type CursorGestures = typeof import('./aiCursor');

/** The cursor's gestures, loaded on first use; without them the commands go on unillustrated. */
async function gestures(): Promise<CursorGestures | null> {
  try {
    return await import('./aiCursor');
  } catch (error) {
    console.warn('[ai-cursor] load', error);
    return null;
  }
}

/** When the editor shows a project and the cursor pressed Home, back to the projects page first. */
async function leaveEditorWithCursor(context: AppCommandContext, editorShowsProject: boolean): Promise<void> {
  if (!editorShowsProject) return;
  if (!(await (await gestures())?.aiCursorPressHome())) return;
  await context.store.close();
  context.showView('projects');
}

/** At most 120 characters, unique among `others` (trimmed, any letter case) by " 2", " 3", … */
export function agentProjectName(name: string, others: readonly string[]): string {
  const taken = new Set(others.map((n) => n.trim().toLowerCase()));
  const base = [...name.trim()].slice(0, MAX_NAME_CHARS).join('');
  if (!taken.has(base.toLowerCase())) return base;
  for (let n = 2; ; n += 1) {
    const suffix = ` ${n}`;
    const candidate = [...base].slice(0, MAX_NAME_CHARS - suffix.length).join('').trimEnd() + suffix;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

const notInThisBuild = (what: string): BridgeReply => ({
  ok: false,
  message: `${what} is not available in this version of Lumenquill.`,
});

const DIALOG_ACTIONS: Record<string, (section?: string) => void> = {
  open_settings: (section) => openSettingsDialog(section ?? 'general'),
  open_mcp: openAiGuide,
  open_shortcuts: openShortcutsDialog,
  open_whats_new: openWhatsNew,
};

function closeDialogs(): void {
  for (const close of [closeSettingsDialog, closeAiGuide, closePrompts, closeConnectAi, closeWhatsNew, closeShortcutsDialog])
    close();
}

async function windowState() {
  const [maximized, minimized, fullscreen] = await Promise.all([
    appWindow.isMaximized(),
    appWindow.isMinimized(),
    appWindow.isFullscreen(),
  ]);
  return { maximized, minimized, fullscreen };
}

async function windowControl(request: AppRequest, store: ProjectStore): Promise<BridgeReply> {
  const action = String(request.action);
  switch (action) {
    case 'status':
      return { ok: true, data: await windowState() };
    case 'minimize':
      await appWindow.minimize();
      return { ok: true, message: 'Minimized the Lumenquill window.' };
    case 'maximize':
      await appWindow.maximize();
      return { ok: true, data: await windowState() };
    case 'restore':
      if (await appWindow.isMinimized()) await appWindow.unminimize();
      if (await appWindow.isMaximized()) await appWindow.unmaximize();
      return { ok: true, data: await windowState() };
    case 'set_fullscreen':
      await appWindow.setFullscreen(request.enabled === true);
      return { ok: true, data: await windowState() };
    case 'toggle_maximize':
      await appWindow.toggleMaximize();
      return { ok: true, data: { maximized: await appWindow.isMaximized() } };
    case 'close_window':
      if (!(await savedOpenProject(store))) return { ok: false, message: 'The open project could not be saved, so the window was not closed.' };
      return {
        ok: true,
        message: 'The window close was accepted through the normal save-on-close flow.',
        afterReply: () => void appWindow.close(),
      };
    case 'quit_app':
      if (!(await savedOpenProject(store)))
        return { ok: false, message: 'The open project could not be saved, so Lumenquill was not asked to quit.' };
      return {
        ok: true,
        message: 'Lumenquill quit was accepted after saving the open project.',
        afterReply: () =>
          void (appSlots.endUsageSession?.() ?? Promise.resolve())
            .catch(() => undefined)
            .then(() => appWindow.close()),
      };
  }
  const open = DIALOG_ACTIONS[action];
  if (open) {
    open(typeof request.section === 'string' ? request.section : undefined);
    return { ok: true, message: `Opened ${action.replace(/^open_/, '').replace('_', ' ')}.` };
  }
  if (action === 'close_dialogs') {
    closeDialogs();
    return { ok: true, message: 'Closed app dialogs.' };
  }
  if (action !== 'open_help_link') return notInThisBuild(`app_window_control ${action}`);
  const target = String(request.target);
  await openExternal(HELP_LINKS[target] ?? PRODUCT_LINKS.website);
  return { ok: true, message: `Opened the Lumenquill ${target} link.` };
}

const HELP_LINKS: Record<string, string> = {
  website: PRODUCT_LINKS.website,
  community: PRODUCT_LINKS.community,
  youtube: PRODUCT_LINKS.videoChannel,
  x: PRODUCT_LINKS.social,
};

async function featureRequest(request: AppRequest, context: AppCommandContext): Promise<BridgeReply> {
  const features = await import('./appFeatureCommands');
  return (await features.handleAppAgentFeatureRequest(request, context)) ?? notInThisBuild(request.command);
}

const NO_FOLDER = 'No folder with that id. Read list_project_folders first.';

async function folderCommand(request: AppRequest, context: AppCommandContext): Promise<BridgeReply | null> {
  const { folders, store } = context;
  const folderId = typeof request.folderId === 'string' ? request.folderId : null;
  const exists = (record: ProjectFolders) => record.folders.some((f) => f.id === folderId);
  const changed = async (message: string, apply: (record: ProjectFolders) => ProjectFolders): Promise<BridgeReply> => {
    const record = await folders.change(apply);
    return { ok: true, message, data: record };
  };
  switch (request.command) {
    case 'list_project_folders':
      return { ok: true, data: await folders.read() };
    case 'create_project_folder': {
      const id = `folder-${crypto.randomUUID()}`;
      const name = String(request.name);
      return changed(`Created folder "${name}".`, (record) => renameFolder(addFolder(record, id, []), id, name));
    }
    case 'rename_project_folder': {
      if (!exists(await folders.read())) return { ok: false, message: NO_FOLDER };
      const name = String(request.name);
      return changed(`Renamed folder to "${name}".`, (record) => renameFolder(record, folderId ?? '', name));
    }
    case 'delete_project_folder':
      if (!exists(await folders.read())) return { ok: false, message: NO_FOLDER };
      return changed('Deleted the project folder. Its projects remain in the project list.', (record) =>
        removeFolder(record, folderId ?? ''),
      );
    case 'assign_projects_to_folder': {
      const ids = request.projectIds as string[];
      const listed = new Set(store.getState().projects.map((p) => p.id));
      const missing = ids.find((id) => !listed.has(id));
      if (missing !== undefined) return missingProject(missing);
      return changed(folderId === null ? 'Removed projects from their folders.' : 'Moved projects into the folder.', (record) => {
        if (folderId !== null && !record.folders.some((f) => f.id === folderId)) throw new Error('Folder no longer exists');
        return assignProjects(record, ids, folderId);
      });
    }
    default:
      return null;
  }
}

export async function handleAppRequest(request: AppRequest, context: AppCommandContext): Promise<BridgeReply> {
  recordUsage('agent_request', { item: request.command });
  const { store } = context;
  const projectId = typeof request.projectId === 'string' ? request.projectId : '';
  // The tool server writes new project files itself: an id the list does not hold yet is looked
  // for in the folder before it is refused.
  const named = [projectId, ...(Array.isArray(request.projectIds) ? request.projectIds : [])];
  const unlisted = (id: unknown) => typeof id === 'string' && id !== '' && !store.getState().projects.some((p) => p.id === id);
  if (named.some(unlisted)) await store.refresh();
  const state = store.getState();
  const editorShowsProject = context.view() === 'editor' && state.current !== null;
  const listed = () => state.projects.find((p) => p.id === projectId);

  switch (request.command) {
    case 'app_status': {
      const method = methodEntry(readTranscriptionProvider());
      return {
        ok: true,
        data: {
          view: editorShowsProject ? 'editor' : 'projects',
          openProject: editorShowsProject && state.current ? { id: state.current.id, name: state.current.name } : null,
          projects: state.projects.length,
          transcriptionMethod: method.id,
          transcriptionMethodName: method.label,
        },
      };
    }
    case 'open_project': {
      const entry = listed();
      if (!entry) return missingProject(projectId);
      try {
        if (state.current?.id !== projectId) {
          await leaveEditorWithCursor(context, editorShowsProject);
          await (await gestures())?.aiCursorOpenCard(projectId);
        }
        const project = state.current?.id === projectId ? state.current : await store.open(projectId);
        context.showView('editor');
        return { ok: true, message: `Opened "${project.name}".`, data: { projectId, name: project.name } };
      } catch {
        return { ok: false, message: 'That project could not be opened.' };
      }
    }
    case 'close_project':
      if (editorShowsProject) await (await gestures())?.aiCursorPressHome();
      if (state.current) await store.close();
      context.showView('projects');
      return { ok: true, message: 'Back on the Projects page.' };
    case 'create_project': {
      try {
        await leaveEditorWithCursor(context, editorShowsProject);
        await (await gestures())?.aiCursorPressNewProject();
        const name = typeof request.name === 'string' ? request.name : undefined;
        const project = await store.create(canvasDefaultsDocument(), name, 'app');
        context.showView('editor');
        recordUsage('project_create', { item: 'app' });
        return { ok: true, message: `Created and opened "${project.name}".`, data: { projectId: project.id, name: project.name } };
      } catch {
        return { ok: false, message: 'Could not create the project.' };
      }
    }
    case 'rename_project': {
      const entry = listed();
      if (!entry) return missingProject(projectId);
      const others = state.projects.filter((p) => p.id !== projectId).map((p) => p.name);
      const name = agentProjectName(String(request.name), others);
      await store.rename(projectId, name);
      return { ok: true, message: `Renamed to "${name}".`, data: { name } };
    }
    case 'duplicate_project': {
      if (!listed()) return missingProject(projectId);
      const copy = await store.duplicate(projectId).catch(() => undefined);
      if (!copy) return { ok: false, message: 'Could not duplicate the project.' };
      return { ok: true, message: `Duplicated as "${copy.name}".`, data: { projectId: copy.id, name: copy.name } };
    }
    case 'delete_project': {
      if (!listed()) return missingProject(projectId);
      const removed = await store.remove(projectId).catch(() => undefined);
      if (!removed) return { ok: false, message: 'Could not delete the project.' };
      const message = removed.openedName
        ? `Deleted "${removed.deletedName}". Opened "${removed.openedName}".`
        : `Deleted "${removed.deletedName}".`;
      return { ok: true, message };
    }
    case 'set_transcription_method': {
      saveTranscriptionProvider(request.method as ProviderId);
      const method = methodEntry(readTranscriptionProvider());
      return { ok: true, message: `Transcription now uses ${method.label}. Its API key (if it needs one) is set by the user in settings.` };
    }
    case 'app_window_control':
      return windowControl(request, store);
    default:
      return (await folderCommand(request, context)) ?? featureRequest(request, context);
  }
}
