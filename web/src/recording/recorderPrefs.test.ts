import { describe, expect, it } from 'vitest';
import {
  adjustCameraCrop,
  cameraCropRect,
  cropRatioText,
  maxCameraZoom,
  normaliseCameraCrop,
} from './cameraCrop';
import {
  cameraOverlayPixelSize,
  countdownSeconds,
  defaultRecorderPrefs,
  normaliseRecorderSettings,
  normaliseRecordingLog,
  recordingLogSummary,
  validateRecorderPrefsPatch,
} from './recorderPrefs';

describe('recorder settings', () => {
  it('repairs any stored value into a complete record', () => {
    expect(normaliseRecorderSettings('nonsense')).toEqual(defaultRecorderPrefs());
    expect(normaliseRecorderSettings([1, 2])).toEqual(defaultRecorderPrefs());
    const cases: [Record<string, unknown>, Partial<ReturnType<typeof defaultRecorderPrefs>>][] = [
      [{ audioCodec: 'pcm', format: 'mp4' }, { audioCodec: 'flac' }],
      [{ audioCodec: 'opus', format: 'mov' }, { audioCodec: 'aac' }],
      [{ audioCodec: 'flac', format: 'mov' }, { audioCodec: 'pcm' }],
      [{ audioBitrate: 300 }, { audioBitrate: 320 }],
      [{ audioBitrate: 144 }, { audioBitrate: 128 }],
      [{ audioCodec: 'opus', format: 'mkv' }, { audioBitrate: 192 }],
      [{ audioCodec: 'opus', audioBitrate: 320, format: 'mkv' }, { audioBitrate: 320 }],
      [{ audioCodec: 'flac', audioBitrate: 1411, format: 'mkv' }, { audioBitrate: 1411 }],
      [{ quality: 'smaller' }, { quality: 'balanced' }],
      [{ quality: 'lossless' }, { quality: 'best' }],
      [{ encoder: '' }, { encoder: 'auto' }],
      [{ fps: 45, resolution: 1440, format: 'avi' }, { fps: 30, resolution: 'native', format: 'mp4' }],
      [{ cameraOverlaySize: 'large', cameraOverlayShape: 'circle' }, { cameraOverlaySize: (224 / 168) * 100 }],
      [{ cameraOverlaySize: 'small' }, { cameraOverlaySize: 75 }],
      [{ cameraCornerRadius: 60 }, { cameraCornerRadius: 50 }],
      [{ folder: '', display: 7 }, { folder: null, display: null }],
      [{ drawHotkey: { ctrl: true, alt: true, shift: true, code: 'Enter' } }, { drawHotkey: { ctrl: true, alt: true, shift: true, code: 'KeyD' } }],
      [
        { drawHotkey: { ctrl: true, alt: true, shift: true, code: 'Enter' }, clearHotkey: { ctrl: true, alt: true, shift: true, code: 'KeyD' } },
        { clearHotkey: { ctrl: true, alt: true, shift: true, code: 'KeyC' } },
      ],
      [{ recordHotkey: { shift: true, code: 'KeyR' } }, { recordHotkey: { ctrl: true, alt: true, shift: true, code: 'Enter' } }],
      [{ recordHotkey: { ctrl: true, code: 'Keyr', meta: true } }, { recordHotkey: { ctrl: true, alt: false, shift: false, meta: true, code: 'KeyR' } }],
      [{ cameraCrop: { amount: 50, x: -3 } }, { cameraCrop: { amount: 100, x: 0, y: 50 } }],
    ];
    for (const [stored, expected] of cases) expect(normaliseRecorderSettings(stored), JSON.stringify(stored)).toMatchObject(expected);
    expect(Object.keys(normaliseRecorderSettings({ colour: 'red' }))).not.toContain('colour');
    // Names an object inherits are no size names.
    expect(normaliseRecorderSettings({ cameraOverlaySize: 'toString' }).cameraOverlaySize).toBe(100);
  });

  it('writes the fields in the order of the record', () => {
    expect(Object.keys(normaliseRecorderSettings({ clearHotkey: null, captureMode: 'none', folder: '/takes' }))).toEqual([
      'captureMode', 'screenCountdownSeconds', 'audioCountdownSeconds', 'audioSource', 'audioAddToTimeline', 'audioPlayTimeline',
      'audioHearTimeline', 'cameraDeviceId', 'display', 'desktopAudio', 'mic', 'micDeviceId', 'micLabel', 'micWebDeviceId',
      'desktopDeviceId', 'layout', 'audioCodec', 'audioBitrate', 'sampleRate', 'bitDepth', 'micChannels', 'desktopChannels',
      'quality', 'codec', 'encoder', 'format', 'fps', 'resolution', 'captureCursor', 'folder', 'toolbarLayout',
      'hideRecorderFromCapture', 'hideAppWhileRecording', 'keepDrawings', 'drawingEnabled', 'drawingFadeSeconds',
      'cameraOverlaySize', 'cameraOverlayShape', 'cameraCornerRadius', 'cameraMirror', 'cameraOutput', 'cameraCrop',
      'recordHotkey', 'drawHotkey', 'clearHotkey',
    ]);
  });

  it('reads countdowns as none or three to ten seconds', () => {
    const cases: [unknown, number][] = [[2, 3], [0, 0], [12, 10], [11, 10], ['5', 3], [-5, 0], [0.4, 3], [7.6, 8]];
    for (const [stored, seconds] of cases) expect(countdownSeconds(stored)).toBe(seconds);
  });

  it('sizes the camera card', () => {
    expect(cameraOverlayPixelSize('small', 'rectangle')).toEqual({ width: 192, height: 108 });
    expect(cameraOverlayPixelSize(100, 'rectangle')).toEqual({ width: 256, height: 144 });
    expect(cameraOverlayPixelSize('large', 'rectangle')).toEqual({ width: 352, height: 198 });
    expect(cameraOverlayPixelSize('small', 'square')).toEqual({ width: 128, height: 128 });
    expect(cameraOverlayPixelSize('large', 'circle')).toEqual({ width: 224, height: 224 });
  });

  it('refuses a change from outside that the repair would alter', () => {
    const refused: [unknown, string][] = [
      ['fps', 'Recorder settings must be an object.'],
      [[], 'Recorder settings must be an object.'],
      [{ colour: 'red' }, 'Unknown recorder setting: colour.'],
      [{ constructor: 1 }, 'Unknown recorder setting: constructor.'],
      [{ fps: 45 }, 'Invalid value for recorder setting fps.'],
      [{ cameraCornerRadius: 60 }, 'Invalid value for recorder setting cameraCornerRadius.'],
      [{ drawHotkey: { ctrl: true, alt: true, shift: true, code: 'Enter' } }, 'Invalid value for recorder setting drawHotkey.'],
    ];
    for (const [patch, sentence] of refused) expect(() => validateRecorderPrefsPatch(patch)).toThrow(sentence);
    const valid = { fps: 60, cameraCornerRadius: 50, cameraCrop: { y: 40, x: 10, amount: 120 } };
    expect(validateRecorderPrefsPatch(valid)).toBe(valid);
  });
});

describe('camera crop', () => {
  it('frames the picture for each shape and zoom', () => {
    expect(cameraCropRect(1920, 1080, 16 / 9, { amount: 100, x: 50, y: 50 })).toEqual({ x: 0, y: 0, width: 1920, height: 1080, full: true });
    expect(cameraCropRect(1920, 1080, 1, { amount: 100, x: 50, y: 50 })).toEqual({ x: 420, y: 0, width: 1080, height: 1080, full: false });
    expect(maxCameraZoom(640, 480, 16 / 9)).toBe(140.6);
    expect(maxCameraZoom(1920, 1080, 16 / 9)).toBe(400);
    expect(cameraCropRect(640, 480, 16 / 9, { amount: 400, x: 50, y: 50 })).toEqual(cameraCropRect(640, 480, 16 / 9, { amount: 140.6, x: 50, y: 50 }));
    const right = cameraCropRect(1920, 1080, 1, { amount: 100, x: 100, y: 50 });
    expect(right.x).toBe(Math.floor((1920 - right.width) / 2) * 2);
    expect(cameraCropRect(1920, 1080, 16 / 9, { amount: 100, x: 50, y: 50, width: 10, height: 10 }, true)).toMatchObject({ width: 256, height: 256 });
  });

  it('normalises and writes ratios', () => {
    expect(normaliseCameraCrop({ amount: 50, x: -3 })).toEqual({ amount: 100, x: 0, y: 50 });
    expect(normaliseCameraCrop({ width: 20 })).toEqual({ amount: 100, x: 50, y: 50 });
    expect(normaliseCameraCrop({ amount: 123.456, width: 200, height: 0 })).toEqual({ amount: 123.5, x: 50, y: 50, width: 100, height: 0.1 });
    expect(cropRatioText(1920, 1080)).toBe('16:9');
    expect(cropRatioText(0, 5)).toBe('');
  });

  it('turns a dragged or resized rectangle back into a setting', () => {
    const square = { amount: 100, x: 50, y: 50 };
    expect(adjustCameraCrop(1920, 1080, 1, square, { x: 420, y: 0 })).toBe(square);
    expect(adjustCameraCrop(1920, 1080, 1, square, { x: 0 })).toEqual({ amount: 100, x: 28.125, y: 50 });
    expect(adjustCameraCrop(1920, 1080, 1, square, { width: 540 })).toEqual({ amount: 200, x: 35.9375, y: 25 });
    expect(adjustCameraCrop(1920, 1080, 16 / 9, square, { width: 960, height: 540, x: 0, y: 0 }, { freeRectangle: true })).toEqual({
      amount: 100, x: 25, y: 25, width: 50, height: 50,
    });
    expect(adjustCameraCrop(Number.NaN, 1080, 1, square, { x: 0 })).toBe(square);
  });
});

describe('recording log', () => {
  const entry = { at: 1, frames: 10, missedFrames: 12, fps: 30, width: 1920, height: 1080, encoder: 'libx264' };

  it('keeps good entries, missed frames no more than the frames', () => {
    expect(normaliseRecordingLog('x')).toEqual([]);
    expect(normaliseRecordingLog([entry, { ...entry, fps: 0 }, { ...entry, missedFrames: undefined }, { ...entry, encoder: 'e'.repeat(200) }])).toEqual([
      { ...entry, missedFrames: 10 },
      { ...entry, encoder: 'e'.repeat(120), missedFrames: 10 },
    ]);
    expect(normaliseRecordingLog(Array.from({ length: 8 }, (_, i) => ({ ...entry, at: i })))).toHaveLength(5);
  });

  it('sums a take up', () => {
    const cases: [number | null, number, ReturnType<typeof recordingLogSummary>][] = [
      [null, 100, { key: 'recordingSaved' }],
      [0, 100, { key: 'noCaptureStalls' }],
      [10, 10, { key: 'estimatedCaptureStalls', count: 10, share: '100%' }],
      [1, 2000, { key: 'estimatedCaptureStalls', count: 1, share: 'under 0.1%' }],
      [25, 1000, { key: 'estimatedCaptureStalls', count: 25, share: '2.5%' }],
      [30, 1000, { key: 'estimatedCaptureStalls', count: 30, share: '3%' }],
      [123, 1000, { key: 'estimatedCaptureStalls', count: 123, share: '12%' }],
    ];
    for (const [missed, frames, summary] of cases) {
      const [normalised] = normaliseRecordingLog([{ ...entry, frames, missedFrames: missed }]);
      expect(recordingLogSummary(normalised)).toEqual(summary);
    }
  });
});
