import { describe, expect, it } from 'vitest';
import { cameraLayoutPath, readCameraLayout } from './cameraLayout';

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
