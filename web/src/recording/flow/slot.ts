// Fills the main window's recording entries: the record flow for the menus and the projects home,
// the host of its dialogs and of the recording events, and the busy state the settings reset reads.
// Imported by the main window's entry before the frame.

import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { ensureNamespaces } from '../../i18n/localization';
import { appSlots, serviceSlots, type RecordingFlowView } from '../../shell/slots';
import { useSnackbar } from '../../ui/snackbar';
import { openRecorderWindow } from '../recorderWindowCommands';
import { openRecordFlow, preloadRecordFlow, recordFlowDialogs, setRecordFlowPreloader, useRecordFlow, type RecordFlowHandlers } from './recordFlow';
import { recordingBusy, useRecordingBusy } from './takeWatch';

setRecordFlowPreloader(() =>
  Promise.all([ensureNamespaces(['recorder']), import('./RecordFlowDialogs'), recordFlowDialogs.camera?.(), recordFlowDialogs.audio?.()]),
);

/** The main window's handlers of the flow: the recorder bar, the saved notice and the error notice. */
export function useMainFlowHandlers(): RecordFlowHandlers {
  const { t } = useTranslation('recorder');
  const snackbar = useSnackbar();
  return useMemo(() => ({
    openToolbar: async () => {
      preloadRecordFlow();
      await openRecorderWindow();
    },
    onSaved: () => snackbar.show(t('flow.savedNotice'), { tone: 'success' }),
    onError: (sentence: string) => snackbar.show(sentence, { tone: 'error' }),
  }), [t, snackbar]);
}


function useRecordingFlowView(): RecordingFlowView {
  const handlers = useMainFlowHandlers();
  const flow = useRecordFlow();
  const recording = useRecordingBusy();
  return useMemo(
    () => ({
      start: (mode, callbacks) => openRecordFlow(callbacks ? { ...handlers, ...callbacks } : handlers, mode),
      preload: preloadRecordFlow,
      dialogOpen: flow.view !== 'closed',
      recording,
    }),
    [handlers, flow.view, recording],
  );
}

serviceSlots.useRecordingFlow = useRecordingFlowView;
serviceSlots.recordingBusy = recordingBusy;
appSlots.recordingHost = async () => {
  const [module] = await Promise.all([import('./RecordingHost'), ensureNamespaces(['recorder'])]);
  return module;
};
