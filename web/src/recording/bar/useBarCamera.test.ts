import { describe, expect, it } from 'vitest';
import { defaultRecorderPrefs } from '../recorderPrefs';
import type { RecordingPipeline } from '../recordingArgs';
import type { CameraBase } from '../camera/cameraBase';
import { cameraOverlayOf, cameraSourceOf } from './useBarCamera';

const base: CameraBase = {
  platform: 'linux', device: '/dev/video0', width: 1280, height: 720, deviceFps: 30, outputFps: 30,
  resolution: 'native', quality: 'best', mirror: true,
};
const pipeline: RecordingPipeline = { encoder: 'libx264', path: 'download' };

describe('the bar camera', () => {
  it.each([
    ['rectangle', undefined, { width: 256, height: 144 }, { left: 0, top: 0, width: 1, height: 1 }],
    ['square', { x: 280, y: 0, width: 720, height: 720 }, { width: 168, height: 168 }, { left: 280 / 1280, top: 0, width: 720 / 1280, height: 1 }],
  ] as const)('a %s card records and shows the part its shape keeps', (shape, crop, size, fractions) => {
    const prefs = { ...defaultRecorderPrefs(), cameraOverlayShape: shape };
    expect(cameraSourceOf(base, prefs, pipeline).crop).toEqual(crop);
    const update = cameraOverlayOf(true, prefs, base, 'hm1', true, null);
    expect(update).toMatchObject({ show: true, hmonitor: 'hm1', shape, ...size, crop: fractions, mirror: true, live: true });
  });
});
