// Plugs the updater into the main window's frame: the title bar's notices, the install lock and
// the settings' update mark, the Help menu's update item, the update block of the settings' About
// section, and the install that the close guard runs after the project is saved.
// Imported by the main entry before the frame.

import { appSlots, serviceSlots } from '../shell/slots';
import { useAppUpdateState } from './appUpdateState';
import { installReadyUpdateOnClose } from './updateFlows';
import { useUpdaterMenuView } from './updaterMenu';

appSlots.updateNotices = () => import('./UpdateNotices');
appSlots.useUpdateInstalling = () => useAppUpdateState().kind === 'installing';
appSlots.useUpdatePending = () => {
  const kind = useAppUpdateState().kind;
  return kind === 'available' || kind === 'ready';
};
appSlots.installReadyUpdateOnClose = installReadyUpdateOnClose;
serviceSlots.useUpdaterMenu = useUpdaterMenuView;
serviceSlots.aboutUpdates = () => import('./UpdateAboutBlock').then(({ UpdateAboutBlock }) => ({ default: UpdateAboutBlock }));
