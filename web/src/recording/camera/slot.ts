// Offers the camera-only recording dialog to the main window's record flow.

import { serviceSlots } from '../../shell/slots';

serviceSlots.cameraRecordDialog = () => import('./CameraRecordDialog');
