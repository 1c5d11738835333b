// Fills the frame's own dialogs (settings, What's new and the shortcuts), which import the slots
// themselves and so are named here rather than in the slots' table. Imported by the page entry
// before the frame.

import { appSlots } from './slots';

appSlots.dialogs.settings = () => import('./settings/SettingsDialog');
appSlots.dialogs.whatsNew = () => import('./whatsNew/WhatsNewDialog');
appSlots.dialogs.shortcuts = () => import('./shortcuts/ShortcutsDialog');
