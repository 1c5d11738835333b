// The notice of a failing save: shown on the first failed save of the open project, with the
// system's reason, and kept (an error notice stays until closed) until a save works again, when it
// goes by itself. Later failures of the same run add no second notice.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useSnackbar } from '../ui/snackbar';
import type { ProjectStoreView } from './slots';

export function useSaveFailureNotice(store: ProjectStoreView): void {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  const shown = useRef<number | null>(null);
  const failing = store.saveFailure ?? null;
  useEffect(() => {
    if (failing !== null && shown.current === null) {
      shown.current = snackbar.show(`${t('feedback.saveFailedRetry')}\n${failing}`, { tone: 'error' });
    } else if (failing === null && shown.current !== null) {
      snackbar.dismiss(shown.current);
      shown.current = null;
    }
  }, [failing, snackbar, t]);
}
