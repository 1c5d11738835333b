// Which application-wide dialogs are open in the main window. Opening the AI guide, the example
// prompts or the connect-AI dialog closes the other two; closing the connect-AI dialog that the
// guide opened goes back to the guide.

import { useSyncExternalStore } from 'react';

export type ConnectAiOrigin = 'open' | 'fromGuide';

export interface AppDialogState {
  /** The settings section to show first, or null when settings are closed. */
  settings: string | null;
  mcp: boolean;
  prompts: boolean;
  connectAi: ConnectAiOrigin | null;
  whatsNew: boolean;
  shortcuts: boolean;
}

export const CLOSED_DIALOGS: AppDialogState = {
  settings: null,
  mcp: false,
  prompts: false,
  connectAi: null,
  whatsNew: false,
  shortcuts: false,
};

let state = CLOSED_DIALOGS;
const listeners = new Set<() => void>();

function update(change: Partial<AppDialogState>): void {
  state = { ...state, ...change };
  for (const listener of listeners) listener();
}

const NO_AI_DIALOG = { mcp: false, prompts: false, connectAi: null } as const;

export const appDialogs = {
  get: (): AppDialogState => state,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  /** Back to all closed (a new page). */
  reset: () => update(CLOSED_DIALOGS),
};

export const openSettingsDialog = (section: string) => update({ settings: section });
export const closeSettingsDialog = () => update({ settings: null });
export const openAiGuide = () => update({ ...NO_AI_DIALOG, mcp: true });
export const closeAiGuide = () => update({ mcp: false });
export const openPrompts = () => update({ ...NO_AI_DIALOG, prompts: true });
export const closePrompts = () => update({ prompts: false });
export const openConnectAi = (origin: ConnectAiOrigin = 'open') => update({ ...NO_AI_DIALOG, connectAi: origin });
export function closeConnectAi(): void {
  const backToGuide = state.connectAi === 'fromGuide';
  update({ connectAi: null, mcp: backToGuide });
}
export const openWhatsNew = () => update({ whatsNew: true });
export const closeWhatsNew = () => update({ whatsNew: false });
export const openShortcutsDialog = () => update({ shortcuts: true });
export const closeShortcutsDialog = () => update({ shortcuts: false });

export const useAppDialogs = (): AppDialogState => useSyncExternalStore(appDialogs.subscribe, appDialogs.get);
