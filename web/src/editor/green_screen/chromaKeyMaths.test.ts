import { describe, expect, it } from 'vitest';
import type { ChromaKey } from '../../project/model/clipLook';
import { blurWeights } from '../render/keyMatte';
import { despill, keyCoverage, keySpace, keyUniforms, mattePasses, passWeights, roundHalfEven, type Rgb } from './chromaKeyMaths';

const key = (extra: Partial<ChromaKey>): ChromaKey => ({ enabled: true, target: 'green', color: '#00ff00', range: 12, softness: 8, spill: 0, ...extra });

describe('the key space', () => {
  it.each<[number, number]>([
    [2.5, 2],
    [3.5, 4],
    [-2.5, -2],
    [2.4, 2],
    [-2.6, -3],
  ])('rounds %d half to even as %d', (v, out) => expect(roundHalfEven(v)).toBe(out));

  it.each<[string, Rgb, [number, number, number]]>([
    ['pure green', [0, 1, 0], [30, 12, 18]],
    // The red and blue halves of 127.5 round to 128, both even.
    ['white', [1, 1, 1], [129, 128, 25]],
    ['black sits in the middle of both differences', [0, 0, 0], [128, 128, 0]],
    ['pure blue', [0, 0, 1], [256, 116, 2]],
  ])('%s', (_name, rgb, bytes) => {
    keySpace(rgb).forEach((v, i) => expect(v * 255).toBeCloseTo(Math.min(255, bytes[i]), 6));
  });
});

describe('the key uniforms', () => {
  it.each<[string, Partial<ChromaKey>, Partial<ReturnType<typeof keyUniforms>>]>([
    ['green keys the green channel with its spill', { spill: 40 }, { keyChannel: 1, radius: 0.12, width: 0.08, spill: 0.4, chroma: false, black: 0, white: 1 }],
    ['blue keys the blue channel', { target: 'blue', color: '#0000ff' }, { keyChannel: 2 }],
    ['a reddish custom colour keys red and never despills', { target: 'custom', color: '#ff8800', spill: 50 }, { keyChannel: 0, spill: 0 }],
    ['a greenish custom colour keys green', { target: 'custom', color: '#20ff40' }, { keyChannel: 1 }],
    ['a bluish custom colour keys blue', { target: 'custom', color: '#2040ff' }, { keyChannel: 2 }],
    ['no range keeps a tiny radius', { range: 0 }, { radius: 0.00001 }],
    ['clean background and restore subject', { cleanBackground: 10, restoreSubject: 20 }, { black: 0.049, white: 1 - 0.098 }],
    ['the chroma model keeps its softness within 0.01', { model: 'chroma', softness: 8 }, { chroma: true, width: 0.01 }],
  ])('%s', (_name, extra, expected) => {
    const u = keyUniforms(key(extra));
    for (const [name, value] of Object.entries(expected)) expect(u[name as keyof typeof u]).toBeCloseTo(value as number, 9);
  });

  it('takes the distinct key and sample colours, at most six, in key space, for the chroma model only', () => {
    const samples = ['#00FF00', '#10e010', '#20d020', '#30c030', '#40b040', '#50a050'];
    const u = keyUniforms(key({ model: 'chroma', samples }));
    expect(u.samples).toHaveLength(6);
    expect(u.samples[0]).toEqual(keySpace([0, 1, 0]));
    expect(u.samples[1]).toEqual(keySpace([0x10 / 255, 0xe0 / 255, 0x10 / 255]));
    expect(keyUniforms(key({ samples })).samples).toEqual([]);
  });
});

describe('the coverage of a pixel', () => {
  // Green less d·√3 lies at distance d from the key.
  const at = (d: number): Rgb => [0, 1 - d * Math.sqrt(3), 0];
  it.each<[string, Partial<ChromaKey>, number, number]>([
    ['inside the range is keyed out', {}, 0.1, 0],
    ['half-way across the softness is half kept', {}, 0.16, 0.5],
    ['past the softness is kept', {}, 0.2, 1],
    ['no softness is a hard edge: inside', { softness: 0 }, 0.11, 0],
    ['no softness is a hard edge: outside', { softness: 0 }, 0.13, 1],
    // Quantised to 127/255 first, then stretched between the two levels.
    ['clean background lifts the floor', { cleanBackground: 10 }, 0.16, (127 / 255 - 0.049) / (1 - 0.049)],
    ['restore subject lowers the ceiling: three quarters kept is whole', { restoreSubject: 50 }, 0.19, 1],
  ])('%s', (_name, extra, d, coverage) => {
    expect(keyCoverage(at(d), keyUniforms(key(extra)))).toBeCloseTo(coverage, 4);
  });

  it('goes down to 8 bits while a mask is being made', () => {
    expect(keyCoverage(at(0.16), keyUniforms(key({}))) * 255).toBeCloseTo(127.5, 4);
    expect(keyCoverage(at(0.16), keyUniforms(key({})), true) * 255).toBeCloseTo(127, 4);
  });

  it('compares the chroma model in key space, nearest sample first, and keeps everything without samples', () => {
    const u = keyUniforms(key({ model: 'chroma', range: 2, softness: 1 }));
    expect(keyCoverage([0, 1, 0], u)).toBe(0);
    expect(keyCoverage([1, 0, 0], u)).toBe(1);
    expect(keyCoverage([0, 1, 0], { ...u, samples: [] })).toBe(1);
  });
});

describe('the spill', () => {
  it.each<[string, Rgb, number, 0 | 1 | 2, Rgb]>([
    ['pulls green half-way to the middle of red and blue', [0.2, 0.9, 0.4], 0.5, 1, [0.2, 0.6, 0.4]],
    ['leaves a key channel under the middle alone', [0.6, 0.2, 0.4], 1, 1, [0.6, 0.2, 0.4]],
    ['pulls blue fully to the middle', [0.2, 0.4, 1], 1, 2, [0.2, 0.4, 0.3]],
    ['does nothing without spill', [0.2, 0.9, 0.4], 0, 1, [0.2, 0.9, 0.4]],
  ])('%s', (_name, rgb, spill, keyChannel, out) => {
    despill(rgb, { spill, keyChannel }).forEach((v, i) => expect(v).toBeCloseTo(out[i], 9));
  });
});

describe('the matte passes', () => {
  it('shift the edge and then feather, along x and then y', () => {
    expect(mattePasses({ edgeShift: -2, feather: 1 })).toEqual([
      { operation: 'erode', axis: 'x', radius: 2 },
      { operation: 'erode', axis: 'y', radius: 2 },
      { operation: 'blur', axis: 'x', radius: 1 },
      { operation: 'blur', axis: 'y', radius: 1 },
    ]);
    expect(mattePasses({ edgeShift: 1.5 }).map((p) => p.operation)).toEqual(['dilate', 'dilate']);
    expect(mattePasses({})).toEqual([]);
  });

  it.each([0.5, 1, 1.5, 2.3, 5])('weighs a feather of %d as the export does, in tenths', (radius) => {
    const c = Math.ceil(radius);
    const weights = passWeights(radius);
    expect(weights).toHaveLength(11);
    expect(weights.slice(5 - c, 6 + c).map((w) => Math.round(w * 10))).toEqual(blurWeights(radius));
    expect(weights.filter((_, k) => Math.abs(k - 5) > c).every((w) => w === 0)).toBe(true);
  });
});
