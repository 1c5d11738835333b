// The model of the title bar's menus (File, Edit, Clip, Record, Help): items, their order, the
// shortcut each shows, when each is enabled and what it does. It is rebuilt from the current state
// on every render of the title bar and every time a menu opens, so a rebound shortcut shows its new
// keys at once. The actions belong to the parts that `MenuInputs` names.

import type { Menu, MenuCommandItem, MenuSeparator } from '../ui/menuModel';
import type { EditCommands, TimelineEditMenu } from './editorMenus';
import { isMacKeyboard } from './shortcuts/binding';
import { shortcutText } from './shortcuts/shortcutMap';
import type { ExportActionView, ProjectPackagesView, RecordingMode, UpdaterMenuView } from './slots';

export type { Menu, MenuCommandItem, MenuItem } from '../ui/menuModel';

export type MenuLabel = (key: string, values?: Record<string, string>) => string;

export interface MenuInputs {
  label: MenuLabel;
  desktop: boolean;
  editorOpen: boolean;
  edit: EditCommands | null;
  timeline: TimelineEditMenu | null;
  exportAction: ExportActionView | null;
  /** An assistant holds the editor. */
  agentLocked: boolean;
  projectsLoading: boolean;
  packages: ProjectPackagesView | null;
  updater: UpdaterMenuView | null;
  /** The recording flows are part of this build. */
  recordingAvailable: boolean;
  /** The connect-AI dialog is part of this build. */
  connectAiAvailable: boolean;
  /** Runs an action after the assistant leave check. */
  leaveGuard(action: () => void): void;
  newProject(): void;
  exitToProjects(): void;
  save(): void;
  openSettings(section?: string): void;
  startRecording(mode: RecordingMode): void;
  closeWindow(): void;
  openShortcuts(): void;
  openConnectAi(): void;
  openWhatsNew(): void;
  openWebsite(): void;
  openCommunity(): void;
}

const SEPARATOR: MenuSeparator = { kind: 'separator' };

const command = (
  id: string,
  label: string,
  onSelect: () => void,
  options: Partial<Pick<MenuCommandItem, 'commandId' | 'icon' | 'shortcut' | 'disabled' | 'disabledReason'>> = {},
): MenuCommandItem => ({ kind: 'command', id, label, onSelect, disabled: false, ...options });

const fileMenu = (m: MenuInputs): Menu => {
  const noEditor = !m.editorOpen;
  const exportBusy = m.exportAction?.busy === true;
  const packageBlocked = !m.desktop || (m.packages?.busy ?? true) || m.agentLocked || exportBusy;
  return {
    id: 'file',
    label: m.label('menu.file'),
    items: [
      command('new-project', m.label('menu.newProject'), () => m.leaveGuard(m.newProject), {
        shortcut: shortcutText('new-project'),
      }),
      command('open-project', m.label('menu.openProject'), () => m.leaveGuard(m.exitToProjects), {
        shortcut: shortcutText('all-projects'),
        disabled: noEditor,
      }),
      command('close-project', m.label('menu.closeProject'), () => m.leaveGuard(m.exitToProjects), { disabled: noEditor }),
      command('save', m.label('menu.save'), m.save, { shortcut: shortcutText('save'), disabled: noEditor }),
      SEPARATOR,
      command('export', m.label('menu.export'), () => m.exportAction?.run(), {
        shortcut: shortcutText('export'),
        disabled: noEditor || !m.exportAction?.visible || m.exportAction.disabled || m.agentLocked,
      }),
      command('export-project', m.label('menu.exportProject'), () => m.packages?.openExport(), {
        disabled: noEditor || packageBlocked,
      }),
      command('import-project', m.label('menu.importProject'), () => m.leaveGuard(() => m.packages?.runImport()), {
        disabled: m.projectsLoading || packageBlocked,
      }),
      SEPARATOR,
      command('settings', m.label('menu.settings'), () => m.openSettings(), { shortcut: shortcutText('settings') }),
      SEPARATOR,
      command('quit-lumenquill', m.label('menu.quit'), m.closeWindow, { shortcut: isMacKeyboard() ? null : 'Alt+F4' }),
    ],
  };
};

const editMenu = (m: MenuInputs): Menu => {
  const e = m.edit;
  const t = m.timeline;
  const step = e?.undoAgentStep ?? null;
  return {
    id: 'edit',
    label: m.label('menu.edit'),
    items: [
      command('undo', step ? m.label('menu.undoAiStep', { step }) : m.label('menu.undo'), () => e?.undo(), {
        commandId: step ? 'undo-ai-step' : 'undo',
        shortcut: shortcutText('undo'),
        disabled: !e?.canUndo,
      }),
      command('redo', m.label('menu.redo'), () => e?.redo(), { shortcut: shortcutText('redo'), disabled: !e?.canRedo }),
      SEPARATOR,
      command('cut', m.label('menu.cut'), () => t?.cut(), { shortcut: shortcutText('cut-clips'), disabled: !t?.canCut }),
      command('copy', m.label('menu.copy'), () => t?.copy(), { shortcut: shortcutText('copy-clips'), disabled: !t?.canCopy }),
      command('paste', m.label('menu.paste'), () => t?.paste(), {
        shortcut: shortcutText('paste-clips'),
        disabled: !t?.canPaste,
      }),
      SEPARATOR,
      command('select-all', m.label('menu.selectAll'), () => t?.selectAllClips(), {
        shortcut: shortcutText('select-all'),
        disabled: !t?.canSelectClips,
      }),
      command('deselect-all', m.label('menu.deselectAll'), () => t?.deselectAllClips(), {
        shortcut: shortcutText('deselect-all'),
        disabled: !t?.canDeselectClips,
      }),
      {
        kind: 'submenu',
        id: 'select',
        label: m.label('menu.select'),
        disabled: !t?.canSelectClips,
        items: [
          command('select-forward', m.label('menu.allClipsAfter'), () => t?.selectAfterPlayhead(), {
            commandId: 'all-clips-after-playhead',
            shortcut: shortcutText('select-forward'),
          }),
          command('select-backward', m.label('menu.allClipsBefore'), () => t?.selectBeforePlayhead(), {
            commandId: 'all-clips-before-playhead',
            shortcut: shortcutText('select-backward'),
          }),
        ],
      },
      SEPARATOR,
      command('split', m.label('menu.split'), () => t?.split(), {
        commandId: 'split-clip-at-playhead',
        shortcut: shortcutText('split'),
        disabled: !t?.canSplit,
      }),
      command('delete-clip', m.label('menu.deleteClip'), () => t?.deleteSelection(), {
        shortcut: shortcutText('delete-clip'),
        disabled: !t?.canDelete,
      }),
      SEPARATOR,
      command('insert-gap', m.label('menu.insertGap'), () => t?.insertGap(), { disabled: !t?.canInsertGap }),
      command('close-empty-space', m.label('menu.closeEmptySpace'), () => t?.closeEmptySpace(), {
        commandId: 'close-all-empty-space',
        disabled: !t?.canCloseEmptySpace,
      }),
    ],
  };
};

const clipMenu = (m: MenuInputs): Menu => {
  const t = m.timeline;
  return {
    id: 'clip',
    label: m.label('menu.clip'),
    items: [
      command('change-speed', m.label('menu.changeSpeed'), () => t?.changeSpeed(), { disabled: !t?.canChangeSpeed }),
      command('freeze-frame', m.label('menu.freezeFrame'), () => t?.freezeFrame(), { disabled: !t?.canFreezeFrame }),
      SEPARATOR,
      command('ai-background-remover', m.label('menu.backgroundRemover'), () => t?.backgroundRemoval(), {
        disabled: !t?.canBackgroundRemoval,
      }),
      command('green-screen', m.label('menu.greenScreen'), () => t?.greenScreen(), { disabled: !t?.canGreenScreen }),
    ],
  };
};

// An item whose feature is not part of this build stays disabled and says why.
const unavailable = (available: boolean, reason: string) => (available ? {} : { disabled: true, disabledReason: reason });

const recordMenu = (m: MenuInputs): Menu => {
  const desktopOnly = !m.desktop || m.agentLocked;
  const missing = unavailable(m.recordingAvailable, m.label('menu.recordingUnavailable'));
  const record = (id: string, key: string, mode: RecordingMode, disabled: boolean) =>
    command(id, m.label(key), () => m.startRecording(mode), { disabled, ...missing });
  return {
    id: 'record',
    label: m.label('menu.record'),
    items: [
      record('record-screen', 'menu.recordScreen', 'screen', desktopOnly),
      record('record-screen-camera', 'menu.recordScreenCamera', 'screen-camera', desktopOnly),
      record('record-camera', 'menu.recordCamera', 'camera', desktopOnly),
      record('record-audio', 'menu.recordAudio', 'audio', m.agentLocked || (!m.desktop && !m.timeline?.canRecordVoiceover)),
    ],
  };
};

function updateItem(m: MenuInputs): MenuCommandItem {
  const u = m.updater;
  const base = { id: 'check-for-updates', icon: 'update' as const };
  if (m.desktop && u?.kind === 'downloading') {
    return command(base.id, u.progressText ?? m.label('menu.checkUpdates'), () => undefined, { ...base, disabled: true });
  }
  if (m.desktop && u?.kind === 'ready') {
    return command(base.id, m.label('menu.restartToUpdate', { version: u.version ?? '' }), () => u.restartToUpdate(), base);
  }
  const busy = u === null || u.kind === 'checking' || u.kind === 'installing';
  return command(base.id, m.label('menu.checkUpdates'), () => u?.check(), { ...base, disabled: busy });
}

const helpMenu = (m: MenuInputs): Menu => ({
  id: 'help',
  label: m.label('menu.help'),
  items: [
    command('keyboard-shortcuts', m.label('menu.keyboardShortcuts'), m.openShortcuts, { icon: 'keyboard', shortcut: 'F1' }),
    command('connect-ai', m.label('menu.connectAi'), m.openConnectAi, {
      icon: 'ai',
      ...unavailable(m.connectAiAvailable, m.label('ai.unavailable')),
    }),
    SEPARATOR,
    command('visit-lumenquill-website', m.label('menu.website'), m.openWebsite, { icon: 'website' }),
    command('join-community', m.label('menu.community'), m.openCommunity, {
      commandId: 'join-the-community',
      icon: 'community',
    }),
    command('contact-support', m.label('menu.contactSupport'), () => m.openSettings('contact'), { icon: 'support' }),
    SEPARATOR,
    command('whats-new', m.label('menu.whatsNew'), m.openWhatsNew, { icon: 'whatsNew' }),
    updateItem(m),
    command('about-lumenquill', m.label('menu.about'), () => m.openSettings('about'), { icon: 'about' }),
  ],
});

export const buildAppMenus = (inputs: MenuInputs): Menu[] => [
  fileMenu(inputs),
  editMenu(inputs),
  clipMenu(inputs),
  recordMenu(inputs),
  helpMenu(inputs),
];
