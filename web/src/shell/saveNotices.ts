// The notices of saves that did not happen. A failing save: shown on the first failed save of the
// open project, with the system's reason, and kept (an error notice stays until closed) until a
// save works again, when it goes by itself; later failures of the same run add no second notice.
// An outside change: another program changed the open project, so its saves wait; the notice offers
// to reload it and goes once the user reloads or keeps editing. A version that cannot be read is not
// reloaded: the user's stays open, and they are told why.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useSnackbar, type SnackbarOptions } from '../ui/snackbar';
import type { ProjectStoreView } from './slots';

/** One error notice while `message` is set, taken down once it is null. */
function useHeldNotice(message: string | null, options: SnackbarOptions = {}): void {
  const snackbar = useSnackbar();
  const shown = useRef<number | null>(null);
  const latest = useRef(options);
  latest.current = options;
  useEffect(() => {
    if (message !== null && shown.current === null) {
      shown.current = snackbar.show(message, { ...latest.current, tone: 'error' });
    } else if (message === null && shown.current !== null) {
      snackbar.dismiss(shown.current);
      shown.current = null;
    }
  }, [message, snackbar]);
}

export function useSaveNotices(store: ProjectStoreView): void {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  const failing = store.saveFailure ?? null;
  useHeldNotice(failing === null ? null : `${t('feedback.saveFailedRetry')}\n${failing}`);
  const reload = store.reloadChangedProject;
  useHeldNotice(store.changedOutside ? t('feedback.changedOutside') : null, {
    action: reload && {
      label: t('feedback.reloadProject'),
      emphasis: 'primary',
      // The store refuses a reload whose file cannot be read, and the user's version stays open.
      onClick: () =>
        void reload().catch((error: unknown) => {
          console.warn('[projects] reload failed', error);
          snackbar.show(t('feedback.reloadUnreadable'), { tone: 'error' });
        }),
    },
  });
}
