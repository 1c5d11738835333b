// The entry of "draw-overlay.html".

import { mountSmallPage } from './smallPage';

void mountSmallPage('drawOverlay', 'drawOverlay');
