// The entry of "draw-hint.html".

import '../recorderWindows/slot';
import { mountSmallPage } from './smallPage';

void mountSmallPage('drawHint', 'drawHint');
