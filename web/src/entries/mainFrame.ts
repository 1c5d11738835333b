// The main window's frame with every part that plugs into it: the slots are filled first, as the
// frame reads its entries once, when its module runs.

import './slotModules';

export { App } from '../shell/App';
export { sweepCacheAfterFirstPaint } from '../media/previewCache';
