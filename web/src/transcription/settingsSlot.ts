// The transcription section joins the settings dialog.

import { serviceSlots } from '../shell/slots';

serviceSlots.transcriptionSettings = () => import('./settings/TranscriptionSection');
