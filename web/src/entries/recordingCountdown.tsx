// The entry of "recording-countdown.html".

import { mountSmallPage } from './smallPage';

void mountSmallPage('recordingCountdown', 'recordingCountdown');
