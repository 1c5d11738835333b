// Fills the page entry of the "recorder-settings" window with the settings card's page.

import { pageSlots } from '../shell/slots';

pageSlots.recorderSettings = () => import('./RecorderSettingsPage');
