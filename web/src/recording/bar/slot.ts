// Fills the page entry of the recorder bar window. Imported by that window's entry before it mounts.

import { pageSlots } from '../../shell/slots';

pageSlots.recorderBar = () => import('./RecorderBar');
