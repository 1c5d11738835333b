// What the transcription subsystem offers the application shell: the service keys for the
// settings reset.

import { serviceSlots } from '../shell/slots';
import { notifyAllServiceKeys, removeAllServiceKeys } from './serviceKeys';

serviceSlots.serviceKeys = { removeAll: removeAllServiceKeys, notifyChanged: notifyAllServiceKeys };
