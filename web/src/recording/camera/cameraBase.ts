// The camera of a take as the encoder trials and the argument builders take it, before an encoder
// is chosen: one form for the recorder bar and the camera recording dialog.

import type { CameraEntry } from '../cameraCore';
import type { RecorderPrefs } from '../recorderPrefs';
import { cameraOutputFps, type CameraSource, type RecordingPlatform } from '../recordingArgs';

/** The camera as the encoder trials and the builders take it, without its encoder. */
export type CameraBase = Omit<CameraSource, 'pipeline' | 'liveInput' | 'crop'>;

export function cameraBaseOf(
  camera: CameraEntry,
  prefs: Pick<RecorderPrefs, 'quality' | 'cameraMirror'>,
  platform: RecordingPlatform,
): CameraBase {
  return {
    platform,
    // The Windows capture opens a camera by its name; the others by the id the list gives.
    device: platform === 'windows' ? camera.name : camera.id,
    width: camera.width,
    height: camera.height,
    deviceFps: camera.fps,
    outputFps: cameraOutputFps(camera.fps),
    resolution: 'native',
    quality: prefs.quality,
    mirror: prefs.cameraMirror,
  };
}
