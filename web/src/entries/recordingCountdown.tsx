// The entry of "recording-countdown.html".

import '../recorderWindows/slot';
import { mountSmallPage } from './smallPage';

void mountSmallPage('recordingCountdown', 'recordingCountdown');
