import { describe, expect, it } from 'vitest';
import { defaultCameraRecordPrefs, normaliseCameraRecordPrefs, validateCameraRecordPrefsPatch } from './cameraRecordPrefs';

describe('the camera-only settings', () => {
  it.each([
    ['a countdown of 2 becomes 3', { countdownSeconds: 2 }, { countdownSeconds: 3 }],
    ['11 becomes 10', { countdownSeconds: 11 }, { countdownSeconds: 10 }],
    ['-1 is no countdown', { countdownSeconds: -1 }, { countdownSeconds: 0 }],
    ['an old countdown switch that was off', { countdown: false }, { countdownSeconds: 0 }],
    ['a mirror that is no boolean', { mirror: 'no' }, { mirror: true }],
    ['a crop is normalised and keeps only amount, x and y', { crop: { amount: 900, x: -3, y: 40.04, width: 20, height: 20 } }, { crop: { amount: 400, x: 0, y: 40 } }],
  ])('%s', (_, stored, expected) => {
    expect(normaliseCameraRecordPrefs(stored)).toEqual({ ...defaultCameraRecordPrefs(), ...expected });
  });

  it('repairs a value that is no object to the defaults', () => {
    expect(normaliseCameraRecordPrefs([1])).toEqual(defaultCameraRecordPrefs());
  });

  it.each([
    ['not an object', 3, 'Camera-only settings must be an object.'],
    ['an unknown key', { zoom: 2 }, 'Unknown camera-only setting: zoom.'],
    ['a countdown the repair would change', { countdownSeconds: 2 }, 'Invalid value for camera-only setting countdownSeconds.'],
    ['a crop amount below 100', { crop: { amount: 50, x: 50, y: 50 } }, 'Invalid value for camera-only setting crop.'],
  ])('an assistant patch that is %s is refused', (_, patch, sentence) => {
    expect(validateCameraRecordPrefsPatch(patch, defaultCameraRecordPrefs())).toBe(sentence);
  });

  it('takes a valid assistant patch as it is', () => {
    const patch = { mirror: false, countdownSeconds: 5, crop: { y: 40, x: 60, amount: 150 } };
    expect(validateCameraRecordPrefsPatch(patch, defaultCameraRecordPrefs())).toBe(patch);
  });
});
