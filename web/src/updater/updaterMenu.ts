// What the Help menu shows of the updater: the live state with its progress text, a check that
// reports its result in the snackbar, and the restart into a ready update.

import { useTranslation } from 'react-i18next';
import type { UpdaterMenuView } from '../shell/slots';
import { useSnackbar } from '../ui/snackbar';
import { describeAppUpdateState, useAppUpdateState } from './appUpdateState';
import { checkForUpdatesWithNotices, runUpdateNowAction } from './updateFlows';

export function useUpdaterMenuView(): UpdaterMenuView {
  const { t } = useTranslation('settings');
  const state = useAppUpdateState();
  const notices = useSnackbar();
  const view: UpdaterMenuView = {
    kind: state.kind,
    check: () => void checkForUpdatesWithNotices(notices),
    restartToUpdate: () => void runUpdateNowAction(notices),
  };
  if (state.kind === 'downloading') view.progressText = describeAppUpdateState(state, t);
  if (state.kind === 'ready') view.version = state.version;
  return view;
}
