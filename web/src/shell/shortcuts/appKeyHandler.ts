// The main window's application-level key handler: F1, the projects list, new project, save,
// export and settings. Keys that belong to a text field, a dialog or an open menu are left alone,
// and the engine's own open and save dialogs never open.

import { useEffect, useRef } from 'react';
import { isDialogOpen, isMenuOrSelectOpen, isTextEntry } from '../../ui/interaction';
import { canExport, type ShellCommands } from '../shellCommands';
import { recordUsage } from '../usage';
import { bindingOf } from './binding';
import { matchesAnyShortcut, matchesShortcut } from './shortcutMap';

export interface AppKeyActions {
  shell: ShellCommands;
  openShortcuts(): void;
}

export function handleAppKeyDown(
  event: KeyboardEvent,
  { shell, openShortcuts }: AppKeyActions,
): void {
  if (event.repeat || isDialogOpen() || isMenuOrSelectOpen()) return;
  if (event.target instanceof Element && isTextEntry(event.target)) return;

  const plain = !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
  if (event.key === 'F1' && plain) {
    event.preventDefault();
    recordUsage('shortcut', { item: 'shortcuts' });
    openShortcuts();
    return;
  }
  if (matchesShortcut(event, 'all-projects')) {
    event.preventDefault();
    if (shell.editorOpen) {
      recordUsage('shortcut', { item: 'open-project' });
      shell.agent.leaveGuard(shell.exitToProjects);
    }
    return;
  }
  const actions: [string, boolean, () => void][] = [
    ['new-project', !shell.projectsLoading, () => shell.agent.leaveGuard(shell.newProject)],
    ['save', shell.editorOpen && !shell.saving, shell.save],
    ['export', canExport(shell), () => shell.exportAction?.run()],
    ['settings', true, () => shell.openSettings()],
  ];
  const matched = actions.find(([id]) => matchesShortcut(event, id));
  if (matched) {
    const [id, available, run] = matched;
    if (!available) return;
    event.preventDefault();
    recordUsage('shortcut', { item: id });
    run();
    return;
  }
  const binding = bindingOf(event);
  if (
    binding?.mod &&
    !binding.alt &&
    (binding.key === 'o' || binding.key === 's') &&
    !matchesAnyShortcut(event)
  ) {
    event.preventDefault();
  }
}

/** Installs the handler on the window for as long as the component is mounted. */
export function useAppKeyHandler(actions: AppKeyActions): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleAppKeyDown(event, latest.current);
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
