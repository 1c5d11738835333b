// Offers the in-page audio recording dialog to the main window's record flow.

import { recordFlowDialogs } from '../flow/recordFlow';

recordFlowDialogs.audio = () => import('./BrowserAudioDialog');
