// The recorder bar's camera: which camera the settings choose, the core's capture of it while the
// camera is on (the card's live picture and a camera-only take's input), the camera source a take
// records, and the camera card over the screen, kept in step with the settings and hidden when the
// camera goes off or the bar goes away.

import { useEffect, useRef } from 'react';
import type { CameraBase } from '../camera/cameraBase';
import { useCameraCapture, type CameraCapture } from '../camera/useCameraCapture';
import { cameraCropFractions, cameraCropRect, cameraShapeAspect } from '../cameraCrop';
import type { CameraEntry } from '../cameraCore';
import { updateCameraOverlay, type OverlayUpdate } from '../cameraOverlay';
import { cameraOverlayPixelSize, type RecorderPrefs } from '../recorderPrefs';
import type { CameraSource, RecordingPipeline } from '../recordingArgs';

/** The recorded camera: the base with the part of the picture the card's shape and crop keep. */
export function cameraSourceOf(
  base: CameraBase,
  prefs: Pick<RecorderPrefs, 'cameraOverlayShape' | 'cameraCrop'>,
  pipeline: RecordingPipeline,
): CameraSource {
  const crop = cameraCropRect(base.width, base.height, cameraShapeAspect(prefs.cameraOverlayShape), prefs.cameraCrop);
  return { ...base, crop: crop.full ? undefined : { x: crop.x, y: crop.y, width: crop.width, height: crop.height }, pipeline };
}

/** What the card shows: the settings' size, shape and look on the bar's display. */
export function cameraOverlayOf(
  show: boolean,
  prefs: Pick<RecorderPrefs, 'cameraOverlaySize' | 'cameraOverlayShape' | 'cameraCornerRadius' | 'cameraMirror' | 'cameraCrop'>,
  camera: { width: number; height: number } | undefined,
  hmonitor: string | null,
  live: boolean,
  note: string | null,
): OverlayUpdate {
  const size = cameraOverlayPixelSize(prefs.cameraOverlaySize, prefs.cameraOverlayShape);
  const aspect = cameraShapeAspect(prefs.cameraOverlayShape);
  const crop = camera && camera.width > 0 && camera.height > 0 ? cameraCropFractions(camera.width, camera.height, aspect, prefs.cameraCrop) : null;
  return {
    show,
    hmonitor,
    width: size.width,
    height: size.height,
    shape: prefs.cameraOverlayShape,
    cornerRadius: prefs.cameraCornerRadius,
    mirror: prefs.cameraMirror,
    crop,
    live,
    note,
  };
}

export function useBarCamera(options: {
  /** The take records the camera (capture mode "both" or "webcam", and no sound-only request). */
  on: boolean;
  camera: CameraEntry | undefined;
  prefs: RecorderPrefs;
  hmonitor: string | null;
  /**
   * Whether the core's capture is wanted: a screen-and-camera take's encoder and the encoder trials
   * open the camera themselves.
   */
  capturing: boolean;
  /** The card's picture comes from a running take's preview. */
  takePreview: boolean;
}): CameraCapture {
  const { on, camera, prefs, hmonitor, capturing, takePreview } = options;
  const capture = useCameraCapture(camera, on && capturing);

  const show = on && camera !== undefined;
  const live = takePreview || capture.status === 'live';
  const note = !live && capture.status === 'unavailable' ? (capture.message ?? null) : null;
  const update = cameraOverlayOf(show, prefs, camera, hmonitor, live, note);
  const key = JSON.stringify(update);
  const last = useRef<OverlayUpdate | null>(null);
  useEffect(() => {
    const sent = JSON.parse(key) as OverlayUpdate;
    // Nothing to hide while the card was never shown.
    if (!sent.show && last.current === null) return;
    last.current = sent;
    updateCameraOverlay(sent).catch((error: unknown) => console.warn('[recorder] could not update the camera card', error));
  }, [key]);
  useEffect(
    () => () => {
      if (last.current?.show) void updateCameraOverlay({ ...last.current, show: false }).catch(() => undefined);
    },
    [],
  );

  return capture;
}
