// The main window's own commands as the menus and the application's shortcuts see them: the project
// actions of `App`, the save and export actions, the assistant's hold and the settings opener.

import type { AgentWorkView, ExportActionView } from './slots';

export interface ShellCommands {
  editorOpen: boolean;
  projectsLoading: boolean;
  saving: boolean;
  exportAction: ExportActionView | null;
  agent: AgentWorkView;
  newProject(): void;
  exitToProjects(): void;
  save(): void;
  /** Opens settings at the section, or at the section the open-settings action chooses. */
  openSettings(section?: string): void;
}

/** Export can start: the action is shown, enabled, and no assistant holds the editor. */
export const canExport = (shell: ShellCommands): boolean =>
  shell.editorOpen && shell.exportAction?.visible === true && !shell.exportAction.disabled && !shell.agent.locked;
