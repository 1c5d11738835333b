// The recorder bar's camera: which camera the settings choose, the core's capture of it while the
// camera is on (the card's live picture and a camera-only take's input), the camera source a take
// records, and the camera card over the screen, kept in step with the settings and hidden when the
// camera goes off or the bar goes away. While the settings card's framing editor or sliders move,
// the card shows the value being dragged in place of the stored one.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { CameraBase } from '../camera/cameraBase';
import { useCameraCapture, type CameraCapture } from '../camera/useCameraCapture';
import { cameraCropFractions, cameraCropRect, cameraShapeAspect, type CameraShape } from '../cameraCrop';
import type { CameraEntry } from '../cameraCore';
import { onCameraOverlaySettings, onCameraOverlaySizeChanged, updateCameraOverlay, type OverlayUpdate } from '../cameraOverlay';
import { cameraOverlayPixelSize, normaliseRecorderSettings, type RecorderPrefs } from '../recorderPrefs';
import type { CameraSource, RecordingPipeline } from '../recordingArgs';

// A rectangle card shows the free rectangle its framing editor drew; the other shapes a zoom.
const freeFraming = (shape: CameraShape) => shape === 'rectangle';

/** The recorded camera: the base with the part of the picture the card's shape and crop keep. */
export function cameraSourceOf(
  base: CameraBase,
  prefs: Pick<RecorderPrefs, 'cameraOverlayShape' | 'cameraCrop'>,
  pipeline: RecordingPipeline,
): CameraSource {
  const shape = prefs.cameraOverlayShape;
  const crop = cameraCropRect(base.width, base.height, cameraShapeAspect(shape), prefs.cameraCrop, freeFraming(shape));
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
  captured = true,
): OverlayUpdate {
  const size = cameraOverlayPixelSize(prefs.cameraOverlaySize, prefs.cameraOverlayShape);
  const aspect = cameraShapeAspect(prefs.cameraOverlayShape);
  const crop =
    camera && camera.width > 0 && camera.height > 0
      ? cameraCropFractions(camera.width, camera.height, aspect, prefs.cameraCrop, freeFraming(prefs.cameraOverlayShape))
      : null;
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
    captured,
  };
}

/** The card's words for a camera whose picture it cannot show yet; none while it is live. */
export interface CameraCardNotes {
  starting: string;
  testing: string;
  unavailable: string;
}

/**
 * What the card says in place of the picture: the camera starting, the encoder trials holding the
 * camera (the bar lets go of it while they run), or a camera that would not start, whose sentence
 * the bar shows beside it.
 */
function cameraCardNote(live: boolean, capturing: boolean, status: CameraCapture['status'], notes: CameraCardNotes): string | null {
  if (live) return null;
  if (status === 'unavailable') return notes.unavailable;
  return capturing ? notes.starting : notes.testing;
}

/** The settings card's values being dragged; null where the stored setting shows. */
export interface CameraPreviews {
  crop: unknown;
  size: number | null;
  corners: number | null;
}

export const NO_CAMERA_PREVIEWS: CameraPreviews = { crop: null, size: null, corners: null };

const PREVIEW_ACTIONS = ['crop', 'size', 'corners'] as const;
type PreviewAction = (typeof PREVIEW_ACTIONS)[number];

export const isCameraPreviewAction = (action: string): action is PreviewAction => (PREVIEW_ACTIONS as readonly string[]).includes(action);

/** A preview action's effect: a number (or framing) shows, null or anything else ends that preview. */
export function cameraPreviewsAfter(previews: CameraPreviews, action: PreviewAction, value: unknown): CameraPreviews {
  if (action === 'crop') return { ...previews, crop: typeof value === 'object' && value !== null ? value : null };
  return { ...previews, [action]: typeof value === 'number' && Number.isFinite(value) ? value : null };
}

/** The settings the card shows: the stored ones with the previews over them, repaired as stored ones are. */
export function previewedPrefs(prefs: RecorderPrefs, previews: CameraPreviews): RecorderPrefs {
  if (previews.crop === null && previews.size === null && previews.corners === null) return prefs;
  return normaliseRecorderSettings({
    ...prefs,
    ...(previews.crop !== null ? { cameraCrop: previews.crop } : {}),
    ...(previews.size !== null ? { cameraOverlaySize: previews.size } : {}),
    ...(previews.corners !== null ? { cameraCornerRadius: previews.corners } : {}),
  });
}

export interface BarCamera extends CameraCapture {
  /** Applies one of the card's "crop", "size" or "corners" previews. */
  preview(action: PreviewAction, value: unknown): void;
  /** Ends every preview (the card went away). */
  endPreviews(): void;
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
  /**
   * The camera goes to a file of its own beside the screen's: the card is only the user's view of
   * it and is kept out of the screen capture where the desktop allows it.
   */
  ownFile: boolean;
  notes: CameraCardNotes;
}): BarCamera {
  const { on, camera, prefs, hmonitor, capturing, takePreview, ownFile, notes } = options;
  const capture = useCameraCapture(camera, on && capturing);
  const [previews, setPreviews] = useState(NO_CAMERA_PREVIEWS);
  const preview = useCallback((action: PreviewAction, value: unknown) => setPreviews((now) => cameraPreviewsAfter(now, action, value)), []);
  const endPreviews = useCallback(() => setPreviews(NO_CAMERA_PREVIEWS), []);

  const show = on && camera !== undefined;
  const live = takePreview || capture.status === 'live';
  const note = cameraCardNote(live, capturing, capture.status, notes);
  const update = cameraOverlayOf(show, previewedPrefs(prefs, previews), camera, hmonitor, live, note, !ownFile);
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

  return { ...capture, preview, endPreviews };
}

/** How long a size the card was resized to waits for a newer one, once a first one was stored. */
export const CARD_SIZE_SETTLE_MS = 150;

/**
 * The card's own controls, heard from the core: its settings button opens the settings card at the
 * camera, and the size it was resized to on screen becomes the stored size, so that the next update
 * keeps it rather than putting the card back to the size stored before. The first size is stored at
 * once, later ones once no newer one has come for a moment.
 */
export function useCameraCardControls(controls: { openSettings(): void; storeSize(size: number): void }): void {
  const latest = useRef(controls);
  latest.current = controls;
  useEffect(() => {
    let first = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stops = [
      onCameraOverlaySettings(() => latest.current.openSettings()),
      onCameraOverlaySizeChanged((size) => {
        if (size === null || !Number.isFinite(size)) return;
        clearTimeout(timer);
        if (first) {
          first = false;
          latest.current.storeSize(size);
        } else {
          timer = setTimeout(() => latest.current.storeSize(size), CARD_SIZE_SETTLE_MS);
        }
      }),
    ];
    for (const stop of stops) stop.catch((error: unknown) => console.warn('[recorder] could not listen to the camera card', error));
    return () => {
      clearTimeout(timer);
      for (const stop of stops) void stop.then((unlisten) => unlisten()).catch(() => undefined);
    };
  }, []);
}
