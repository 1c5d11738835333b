// The entry of "recording-display.html".

import '../recorderWindows/slot';
import { mountSmallPage } from './smallPage';

void mountSmallPage('recordingDisplay', 'recordingDisplay');
