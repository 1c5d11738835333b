import { describe, expect, it } from 'vitest';
import { cameraLayoutPath, cameraPlacement, readCameraLayout, screenFileOfCamera, type CameraLayoutRecord } from './cameraLayout';

// The record as the core writes it for a 480 x 270 card at (1400, 780) on a 1920 x 1080 display.
const written = {
  version: 1,
  display: { width: 1920, height: 1080 },
  card: { x: 0.729167, y: 0.722222, width: 0.25, height: 0.25 },
  shape: 'circle',
  cornerRadius: 12,
  mirror: true,
};
const text = (change: Record<string, unknown> = {}) => JSON.stringify({ ...written, ...change });

describe('the camera layout record as the editor reads it', () => {
  it('accepts a record in bounds and reads its loose fields', () => {
    expect(readCameraLayout(JSON.stringify(written, null, 2))).toEqual(written);
    const cases: [Record<string, unknown>, Record<string, unknown>][] = [
      [{ shape: 'hexagon' }, { shape: 'rectangle' }],
      [{ mirror: 'yes' }, { mirror: false }],
      [{ cornerRadius: undefined }, { cornerRadius: 0 }],
      [{ cornerRadius: 50 }, { cornerRadius: 50 }],
      // A card that ends on the edge passes it by its rounding.
      [{ card: { x: 0.750067, y: 0, width: 0.25, height: 1 } }, { card: { x: 0.750067, y: 0, width: 0.25, height: 1 } }],
    ];
    for (const [change, read] of cases) expect(readCameraLayout(text(change)), JSON.stringify(change)).toMatchObject(read);
  });

  it('ignores the whole record when a value is out of bounds', () => {
    const refused: Record<string, unknown>[] = [
      { cornerRadius: 60 },
      { cornerRadius: -1 },
      { cornerRadius: '8' },
      { version: 2 },
      { display: { width: 0, height: 1080 } },
      { display: { width: 40000, height: 1080 } },
      { card: { x: 0.8, y: 0, width: 0.25, height: 0.25 } },
      { card: { x: 0, y: 0, width: 0, height: 0.25 } },
      { card: { x: -0.1, y: 0, width: 0.25, height: 0.25 } },
      { card: null },
    ];
    for (const change of refused) expect(readCameraLayout(text(change)), JSON.stringify(change)).toBeNull();
    expect(readCameraLayout('{"version": 1')).toBeNull();
    expect(readCameraLayout('[1]')).toBeNull();
  });

  it('sits beside the camera file', () => {
    expect(cameraLayoutPath('D:\\Takes\\Take 3 Camera.mp4')).toBe('D:\\Takes\\Take 3 Camera.layout.json');
    expect(cameraLayoutPath('/v/Recording 2026-12-14 18-50-34 Camera.mkv')).toBe('/v/Recording 2026-12-14 18-50-34 Camera.layout.json');
    expect(cameraLayoutPath('/v.d/Take')).toBe('/v.d/Take.layout.json');
  });
});

describe('the camera clip placed where the card sat', () => {
  const record = (card: CameraLayoutRecord['card']): CameraLayoutRecord => ({ ...(written as CameraLayoutRecord), card });
  const hd = { width: 1920, height: 1080 };

  it('centres the fitted camera picture on the card and gives it the card\'s width', () => {
    const cases: [string, CameraLayoutRecord['card'], { width: number; height: number }, { width: number; height: number }, object][] = [
      // The lower right quarter of a screen that fills the canvas; the 4:3 camera fits 1440 wide.
      ['lower right quarter', { x: 0.75, y: 0.75, width: 0.25, height: 0.25 }, hd, { width: 640, height: 480 }, { x: 37.5, y: 37.5, scale: 33.333 }],
      // A 5:4 screen stands 1350 wide in the middle of the canvas; the square camera fits 1080 wide.
      ['a narrower screen', { x: 0, y: 0, width: 0.5, height: 0.5 }, { width: 1280, height: 1024 }, { width: 480, height: 480 }, { x: -17.578, y: -25, scale: 62.5 }],
      ['the whole screen', { x: 0, y: 0, width: 1, height: 1 }, hd, { width: 1280, height: 720 }, { x: 0, y: 0, scale: 100 }],
    ];
    for (const [name, card, screen, camera, placed] of cases) {
      expect(cameraPlacement(record(card), hd, screen, camera), name).toEqual({ ...placed, rotation: 0 });
    }
  });

  it('places nothing while a picture size is unknown', () => {
    const card = { x: 0.75, y: 0.75, width: 0.25, height: 0.25 };
    expect(cameraPlacement(record(card), hd, { width: 0, height: 1080 }, hd)).toBeNull();
    expect(cameraPlacement(record(card), { width: Number.NaN, height: 1080 }, hd, hd)).toBeNull();
  });

  it('finds the screen file of a camera file by its name', () => {
    expect(screenFileOfCamera('/takes/Take 3 Camera.mkv')).toBe('/takes/Take 3.mkv');
    expect(screenFileOfCamera('C:\\Takes\\Take 3 Camera.mp4')).toBe('C:\\Takes\\Take 3.mp4');
    for (const other of ['/takes/Take 3.mkv', '/takes/ Camera.mkv', '/takes/Camera.mkv', '/takes/Take Camera']) {
      expect(screenFileOfCamera(other), other).toBeNull();
    }
  });
});
