// Draw to select on frames whose colours are known by construction: a stroke reads exactly the
// pixels it crosses, stays bounded, and turns their colours into key colours.

import { describe, expect, it } from 'vitest';
import type { ChromaKey } from '../../project/model/clipLook';
import { BASIC_KEY, GREEN_PRESET, type SampledFrame } from './chromaEstimate';
import { addStrokeSamples, MAX_STROKE_PIXELS, MAX_STROKE_POINTS, pointOnPicture, StrokeRecorder } from './strokeSamples';

/** A frame whose left half is `left` and right half `right` (RGBA bytes), optionally see-through. */
function halves(width: number, height: number, left: number[], right: number[]): SampledFrame {
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) data.set(x < width / 2 ? left : right, 4 * (y * width + x));
  return { width, height, sourceWidth: width, sourceHeight: height, data };
}

const hexOf = (bytes: number[]) => `#${bytes.slice(0, 3).map((v) => v.toString(16).padStart(2, '0')).join('')}`;

describe('where a pointer lies on a letterboxed picture', () => {
  const box = { left: 100, top: 50, width: 400, height: 400 };
  it.each([
    ['the middle', 300, 250, { x: 0.5, y: 0.5 }],
    ['the top left corner of the picture, below the bar', 100, 150, { x: 0, y: 0 }],
    ['on the bar above the picture', 300, 120, null],
    ['left of the box', 90, 250, null],
  ])('%s', (_, x, y, want) => {
    // A 2:1 picture in a square box: bars of 100 px above and below.
    expect(pointOnPicture(x, y, box, { width: 200, height: 100 })).toEqual(want);
  });
});

describe('the pixels of a stroke', () => {
  it('reads the 3 x 3 pixels around every step and only opaque ones', () => {
    const frame = halves(40, 10, [0, 200, 0, 255], [200, 0, 0, 100]);
    const stroke = new StrokeRecorder(frame);
    stroke.add({ x: 0, y: 0.5 });
    stroke.add({ x: 1, y: 0.5 });
    // Only the green half is opaque enough; the see-through red half gives nothing.
    expect(stroke.pixels.length).toBeGreaterThan(0);
    expect(stroke.pixels.every(([r, g, b]) => r === 0 && g === 200 / 255 && b === 0)).toBe(true);
    // A step of about a pixel along 20 opaque columns, three rows each (first column: its edge).
    expect(stroke.pixels.length).toBeGreaterThanOrEqual(20 * 3);
  });

  it('halves its lists when a long stroke passes their limits, keeping the last point', () => {
    const stroke = new StrokeRecorder(halves(400, 400, [0, 255, 0, 255], [0, 255, 0, 255]));
    for (let i = 0; i < 3000; i += 1) stroke.add({ x: (i % 100) / 99, y: Math.floor(i / 100) / 30 });
    expect(stroke.pixels.length).toBeLessThanOrEqual(MAX_STROKE_PIXELS);
    expect(stroke.pixels.length).toBeGreaterThan(MAX_STROKE_PIXELS / 2 - 9);
    expect(stroke.points.length).toBeLessThanOrEqual(MAX_STROKE_POINTS);
    expect(stroke.points[stroke.points.length - 1]).toEqual({ x: 99 / 99, y: 29 / 30 });
  });
});

describe('the key with a stroke added', () => {
  const green = [0, 177, 64];
  const teal = [0, 150, 130];
  const pixels = (bytes: number[], n = 50) => Array.from({ length: n }, () => bytes.map((v) => v / 255) as [number, number, number]);

  it('adds the stroke colour to a basic key and moves it to the chroma model', () => {
    const next = addStrokeSamples(BASIC_KEY, pixels(green), false);
    expect(next).toMatchObject({ model: 'chroma', enabled: true, color: '#00ff00', samples: [hexOf(green)], range: GREEN_PRESET.range, softness: GREEN_PRESET.softness });
  });

  it('replaces the key colour with the first stroke after Custom, then adds', () => {
    const custom: ChromaKey = { ...GREEN_PRESET, target: 'custom', spill: 0, range: 7 };
    const first = addStrokeSamples(custom, pixels(teal), true);
    expect(first).toMatchObject({ color: hexOf(teal), samples: [], range: 7 });
    const second = addStrokeSamples(first, pixels(green), false);
    expect(second).toMatchObject({ color: hexOf(teal), samples: [hexOf(green)] });
  });

  it('keeps at most six colours with the main colour first', () => {
    const many: ChromaKey = { ...GREEN_PRESET, samples: ['#10a040', '#20b050', '#30c060', '#40d070', '#50e080'] };
    const next = addStrokeSamples(many, [...pixels([200, 20, 20]), ...pixels([20, 20, 200])], false);
    expect(next.color).toBe('#00ff00');
    expect(next.samples!.length).toBeLessThanOrEqual(5);
    expect(next.samples).not.toContain('#00ff00');
  });

  it('leaves the key alone when the stroke read nothing', () => {
    expect(addStrokeSamples(GREEN_PRESET, [], false)).toBe(GREEN_PRESET);
  });
});
