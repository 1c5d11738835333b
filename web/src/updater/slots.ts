// Plugs the updater into the main window's frame: the title bar's notices, the install lock and
// the settings' update mark, and the install that the close guard runs after the project is saved.
// Imported by the main entry before the frame.

import { appSlots } from '../shell/slots';
import { useAppUpdateState } from './appUpdateState';
import { installReadyUpdateOnClose } from './updateFlows';

appSlots.updateNotices = () => import('./UpdateNotices');
appSlots.useUpdateInstalling = () => useAppUpdateState().kind === 'installing';
appSlots.useUpdatePending = () => {
  const kind = useAppUpdateState().kind;
  return kind === 'available' || kind === 'ready';
};
appSlots.installReadyUpdateOnClose = installReadyUpdateOnClose;
