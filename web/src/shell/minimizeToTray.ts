// The core's minimise-to-tray setting and the minimise button's command.

import { invoke } from '../core';

export const getMinimizeToTray = () => invoke<boolean>('get_minimize_to_tray');
export const setMinimizeToTray = (enabled: boolean) => invoke<void>('set_minimize_to_tray', { enabled });
/** Minimises the main window, or hides it to the tray when that setting is on. */
export const minimizeMainWindow = () => invoke<void>('minimize_main_window');
