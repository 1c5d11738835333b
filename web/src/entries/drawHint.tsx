// The entry of "draw-hint.html".

import { mountSmallPage } from './smallPage';

void mountSmallPage('drawHint', 'drawHint');
