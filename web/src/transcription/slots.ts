// What the transcription subsystem offers the application shell: the service keys for the
// settings reset. At the main page's start it also clears the scratch files that runs cut short by
// a quit or a crash left.

import { currentWindowLabel, isDesktop } from '../core';
import { ffmpegRunner } from '../media/ffmpegRunner';
import { serviceSlots } from '../shell/slots';
import { sweepTranscriptionScratch } from './scratchSweep';
import { notifyAllServiceKeys, removeAllServiceKeys } from './serviceKeys';

serviceSlots.serviceKeys = { removeAll: removeAllServiceKeys, notifyChanged: notifyAllServiceKeys };

if (isDesktop() && currentWindowLabel() === 'main') {
  void ffmpegRunner().then(sweepTranscriptionScratch, (error: unknown) => console.warn('[transcribe] scratch sweep failed', error));
}
