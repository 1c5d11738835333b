// Offers the camera-only recording dialog to the main window's record flow.

import { recordFlowDialogs } from '../flow/recordFlow';

recordFlowDialogs.camera = () => import('./CameraRecordDialog');
