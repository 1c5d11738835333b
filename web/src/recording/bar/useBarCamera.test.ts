import { describe, expect, it } from 'vitest';
import { defaultRecorderPrefs } from '../recorderPrefs';
import type { RecordingPipeline } from '../recordingArgs';
import type { CameraBase } from '../camera/cameraBase';
import type { CameraCrop } from '../cameraCrop';
import { cameraOverlayOf, cameraPreviewsAfter, cameraSourceOf, isCameraPreviewAction, NO_CAMERA_PREVIEWS, previewedPrefs } from './useBarCamera';
import type { SettingsCardAction } from './useSettingsCard';

const base: CameraBase = {
  platform: 'linux', device: '/dev/video0', width: 1280, height: 720, deviceFps: 30, outputFps: 30,
  resolution: 'native', quality: 'best', mirror: true,
};
const pipeline: RecordingPipeline = { encoder: 'libx264', path: 'download' };

describe('the bar camera', () => {
  it.each([
    ['rectangle', undefined, { width: 256, height: 144 }, { left: 0, top: 0, width: 1, height: 1 }],
    ['square', { x: 280, y: 0, width: 720, height: 720 }, { width: 168, height: 168 }, { left: 280 / 1280, top: 0, width: 720 / 1280, height: 1 }],
    // The right half of the picture, as the rectangle framing editor stores it; a square keeps its zoom.
    ['rectangle', { x: 640, y: 0, width: 640, height: 720 }, { width: 256, height: 144 }, { left: 0.5, top: 0, width: 0.5, height: 1 }, { amount: 100, x: 75, y: 50, width: 50, height: 100 }],
    ['square', { x: 560, y: 0, width: 720, height: 720 }, { width: 168, height: 168 }, { left: 560 / 1280, top: 0, width: 720 / 1280, height: 1 }, { amount: 100, x: 75, y: 50, width: 50, height: 100 }],
  ] as const)('a %s card records and shows the part its shape keeps', (shape, crop, size, fractions, cameraCrop?: CameraCrop) => {
    const prefs = { ...defaultRecorderPrefs(), cameraOverlayShape: shape, ...(cameraCrop ? { cameraCrop } : {}) };
    expect(cameraSourceOf(base, prefs, pipeline).crop).toEqual(crop);
    const update = cameraOverlayOf(true, prefs, base, 'hm1', true, null);
    expect(update).toMatchObject({ show: true, hmonitor: 'hm1', shape, ...size, crop: fractions, mirror: true, live: true });
  });

  // The card's slider and framing drags, in order, and the camera card they leave on screen
  // (stored: rectangle at 100 %, corners 8 %, no zoom).
  const previewCases: Array<[string, SettingsCardAction[], Record<string, unknown>]> = [
    ['a size drag grows the card', [{ action: 'size', value: 200 }], { width: 512, height: 288, cornerRadius: 8 }],
    ['a size drag beyond the range is held to it', [{ action: 'size', value: 5000 }], { width: 2560, height: 1440 }],
    ['the end of a size drag shows the stored size', [{ action: 'size', value: 200 }, { action: 'size', value: null }], { width: 256, height: 144 }],
    ['a corners drag rounds the card', [{ action: 'corners', value: 30 }], { width: 256, cornerRadius: 30 }],
    ['corners past the limit are held to it', [{ action: 'corners', value: 90 }], { cornerRadius: 50 }],
    ['a corners value that is not a number ends the preview', [{ action: 'corners', value: 30 }, { action: 'corners', value: 'x' }], { cornerRadius: 8 }],
    ['a framing drag zooms the picture', [{ action: 'crop', value: { amount: 200, x: 50, y: 50 } }], { crop: { left: 0.25, top: 0.25, width: 0.5, height: 0.5 } }],
    ['the end of a framing drag shows the whole picture', [{ action: 'crop', value: { amount: 200, x: 50, y: 50 } }, { action: 'crop', value: null }], { crop: { left: 0, top: 0, width: 1, height: 1 } }],
    [
      'previews of different controls stack',
      [{ action: 'size', value: 150 }, { action: 'corners', value: 20 }, { action: 'crop', value: { amount: 200, x: 0, y: 0 } }],
      { width: 384, height: 216, cornerRadius: 20, crop: { left: 0, top: 0, width: 0.5, height: 0.5 } },
    ],
  ];
  it.each(previewCases)('%s', (_name, actions, expected) => {
    const prefs = defaultRecorderPrefs();
    let previews = NO_CAMERA_PREVIEWS;
    for (const { action, value } of actions) {
      expect(isCameraPreviewAction(action)).toBe(true);
      if (isCameraPreviewAction(action)) previews = cameraPreviewsAfter(previews, action, value);
    }
    expect(cameraOverlayOf(true, previewedPrefs(prefs, previews), base, 'hm1', true, null)).toMatchObject(expected);
    // A preview shows; it never changes the stored settings.
    expect(prefs).toEqual(defaultRecorderPrefs());
  });
});
