// The main window's close guard, installed once by the application root in the desktop shell: the
// open project is written, the usage session ended and the assistants' bridge left before the
// window goes away; when that fails the window stays open with the project and a notice says so.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { installMainCloseGuard, isDesktop } from '../core';
import { useSnackbar } from '../ui/snackbar';
import { appSlots, type ProjectStoreView } from './slots';

export function useMainCloseGuard(store: ProjectStoreView): void {
  const { t } = useTranslation('app');
  const snackbar = useSnackbar();
  // The guard outlives renders; it reads the newest store and notice functions when a close comes.
  const latest = useRef({ store, t, snackbar });
  latest.current = { store, t, snackbar };

  useEffect(() => {
    if (!isDesktop()) return;
    let active = true;
    let remove: (() => void) | undefined;
    void installMainCloseGuard(
      async () => {
        // A field being typed in keeps its text until it is left (a project name commits then): the
        // window going away leaves it, so the text is in the project that is written.
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
        await latest.current.store.flushBeforeClose();
        await appSlots.endUsageSession?.();
        await appSlots.leaveAssistantBridge?.();
      },
      () => latest.current.snackbar.show(latest.current.t('feedback.saveFailedOpen'), { tone: 'error' }),
      appSlots.installReadyUpdateOnClose,
    ).then((stop) => {
      if (active) remove = stop;
      else stop();
    });
    return () => {
      active = false;
      remove?.();
    };
  }, []);
}
