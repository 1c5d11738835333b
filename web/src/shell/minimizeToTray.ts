// The core's minimise-to-tray setting and the minimise button's command.

import { invoke } from '../core';

export const getMinimizeToTray = () => invoke<boolean>('get_minimize_to_tray');
export const setMinimizeToTray = (enabled: boolean) => invoke<void>('set_minimize_to_tray', { enabled });
/** Whether the desktop runs a tray host; without one the setting cannot be turned on. */
export const trayAvailable = () => invoke<boolean>('tray_available');
/** Minimises the main window, or hides it to the tray when that setting is on. */
export const minimizeMainWindow = () => invoke<void>('minimize_main_window');
