// The entry of "recording-display.html".

import { mountSmallPage } from './smallPage';

void mountSmallPage('recordingDisplay', 'recordingDisplay');
