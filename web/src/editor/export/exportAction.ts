// The title bar's Export button for the open project: disabled while an export runs or when the
// timeline has nothing to export, with the reason as its title; it opens the export dialog.

import { useTranslation } from 'react-i18next';
import { useProjectStoreState } from '../../shell/useProjectStore';
import type { ExportActionView } from '../../shell/slots';
import { openExportDialog, useExportSession } from './exportSession';

export function useExportAction(): ExportActionView | null {
  const { t } = useTranslation('editor');
  const session = useExportSession();
  const document = useProjectStoreState().current?.transcript;
  if (!document) return null;
  const empty = document.clips.length === 0 && (document.liftedClips ?? []).length === 0;
  const reason = session.busy ? t('exportGating.exporting') : empty ? t('exportGating.noClips') : undefined;
  return { visible: true, disabled: reason !== undefined, busy: session.busy, ...(reason ? { title: reason } : {}), run: openExportDialog };
}
