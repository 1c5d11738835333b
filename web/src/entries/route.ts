// Which interface the shared entry mounts: by window label, and only inside the desktop shell (a
// plain browser always gets the main window's App).

import { currentWindowLabel, isDesktop } from '../core';
import { exportNamespaces, mainNamespaces, recorderSettingsNamespaces, type Namespace } from '../i18n/namespaces';

export type SharedEntryRoute = 'main' | 'recorder-settings' | 'export-mini';

export const isRecorderSettingsWindow = (): boolean => isDesktop() && currentWindowLabel() === 'recorder-settings';
export const isExportMiniWindow = (): boolean => isDesktop() && currentWindowLabel() === 'export-mini';

export function sharedEntryRoute(): SharedEntryRoute {
  if (isRecorderSettingsWindow()) return 'recorder-settings';
  if (isExportMiniWindow()) return 'export-mini';
  return 'main';
}

export const ROUTE_NAMESPACES: Record<SharedEntryRoute, readonly Namespace[]> = {
  main: mainNamespaces,
  'recorder-settings': recorderSettingsNamespaces,
  'export-mini': exportNamespaces,
};
