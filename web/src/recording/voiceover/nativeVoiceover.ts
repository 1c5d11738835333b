// Opening the recorder window for a voiceover in the desktop application: the request it reads as
// it opens (sound only, the microphone choice, whether a timeline is open), the hidden window made
// ahead of use, and the window itself.

import { isDesktop } from '../../core';
import { canRecordInBrowser } from '../browser/browserAudio';
import { recordingStatus } from '../recorderCore';
import { closeRecorderToolbar, openRecorderWindow, preloadRecorderWindow } from '../recorderWindowCommands';
import { withdrawToolbarRequest, writeToolbarRequest } from '../toolbarRequest';
import { getAudioRecordingTarget } from './audioRecordingTarget';

/** Writes the request for a timeline take, pausing the editor's playback when there is one. */
function writeVoiceoverRequest(mic: boolean): string {
  const target = getAudioRecordingTarget();
  if (target) {
    try {
      target.pause();
    } catch (error) {
      console.warn('[audio-recording] could not pause playback', error);
    }
  }
  return writeToolbarRequest({ camera: false, audio: true, mic, timeline: target !== undefined });
}

/** Leaves the request and makes the hidden recorder window ready; null while a take runs. */
export async function prepareNativeVoiceover(mic = true): Promise<string | null> {
  if (await recordingStatus()) return null;
  const request = writeVoiceoverRequest(mic);
  await preloadRecorderWindow().catch(() => undefined);
  return request;
}

/** Drops a prepared request and the hidden window made for it. */
export async function discardPreparedVoiceover(request: string | null): Promise<void> {
  if (request === null) return;
  withdrawToolbarRequest(request);
  await closeRecorderToolbar().catch(() => undefined);
}

/** Opens the recorder window in its sound form; false while a take runs. */
export async function openNativeVoiceover(mic = true): Promise<boolean> {
  if (await recordingStatus()) return false;
  const request = writeVoiceoverRequest(mic);
  try {
    await openRecorderWindow();
  } catch (error) {
    withdrawToolbarRequest(request);
    throw error;
  }
  return true;
}

/** Whether audio can be recorded here: inside the desktop application, or by a browser that records. */
export const canRecordAudioHere = () => isDesktop() || canRecordInBrowser();
