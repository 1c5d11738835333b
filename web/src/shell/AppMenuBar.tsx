// The title bar's menus in the desktop app: gathers the inputs of the menu model (the editor's
// commands, export, project packages, recording flows, updater, the assistant's hold) and records
// every chosen item as a usage event.

import { useTranslation } from 'react-i18next';
import { isDesktop } from '../core';
import * as appWindow from '../core/window';
import { TitlebarMenus } from '../ui/TitlebarMenus';
import { useSnackbar } from '../ui/snackbar';
import { buildAppMenus, type MenuInputs } from './appMenu';
import { openConnectAi, openShortcutsDialog, openWhatsNew } from './appDialogs';
import { useEditorMenus } from './editorMenus';
import { PRODUCT_LINKS, siteName } from './links';
import { openExternal } from './openExternal';
import { useShortcutMap } from './shortcuts/shortcutMap';
import type { ShellCommands } from './shellCommands';
import { appSlots, serviceSlots } from './slots';
import { recordUsage } from './usage';

export interface MenuBarProps {
  shell: ShellCommands;
}

const useNoPackages = () => null;
const useNoRecording = () => null;
const useNoUpdater = () => null;
const useProjectPackages = serviceSlots.useProjectPackages ?? useNoPackages;
const useRecordingFlow = serviceSlots.useRecordingFlow ?? useNoRecording;
const useUpdaterMenu = serviceSlots.useUpdaterMenu ?? useNoUpdater;

export default function AppMenuBar({ shell }: MenuBarProps) {
  const { t } = useTranslation(['shell', 'app']);
  useShortcutMap();
  const { edit, timeline } = useEditorMenus();
  const packages = useProjectPackages();
  const recording = useRecordingFlow();
  const updater = useUpdaterMenu();
  const snackbar = useSnackbar();

  const openLink = (url: string) => {
    openExternal(url).catch((error: unknown) => {
      console.warn('[shell] could not open the browser', error);
      snackbar.show(t('app:help.browserError', { site: siteName(url) }), { tone: 'error' });
    });
  };

  const inputs: MenuInputs = {
    label: (key, values) => t(key, values),
    desktop: isDesktop(),
    editorOpen: shell.editorOpen,
    edit,
    timeline,
    exportAction: shell.exportAction,
    agentLocked: shell.agent.locked,
    projectsLoading: shell.projectsLoading,
    packages,
    updater,
    recordingAvailable: recording !== null,
    connectAiAvailable: appSlots.dialogs.connectAi !== undefined,
    leaveGuard: shell.agent.leaveGuard,
    newProject: shell.newProject,
    exitToProjects: shell.exitToProjects,
    save: shell.save,
    openSettings: shell.openSettings,
    startRecording: (mode) => recording?.start(mode),
    closeWindow: () =>
      void appWindow
        .close()
        .catch((error: unknown) => console.warn('[window] could not close the window', error)),
    openShortcuts: openShortcutsDialog,
    openConnectAi: () => openConnectAi('open'),
    openWhatsNew,
    openWebsite: () => openLink(PRODUCT_LINKS.website),
    openCommunity: () => openLink(PRODUCT_LINKS.community),
  };

  return (
    <TitlebarMenus
      menus={() => buildAppMenus(inputs)}
      label={t('menu.titlebarMenu')}
      onChosen={(item) => recordUsage('menu_command', { item: item.commandId ?? item.id })}
    />
  );
}
