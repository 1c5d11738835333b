// The entry of "draw-overlay.html".

import '../recorderWindows/slot';
import { mountSmallPage } from './smallPage';

void mountSmallPage('drawOverlay', 'drawOverlay');
