// Fills the main window's project store and projects home entries. Imported by the page entry
// before the frame, which reads its entries once when it loads.

import { appSlots } from '../shell/slots';
import { useProjectStoreView } from '../project/useProjectStore';

appSlots.useProjectStore = useProjectStoreView;
appSlots.projectsHome = () => import('./ProjectsHome');
