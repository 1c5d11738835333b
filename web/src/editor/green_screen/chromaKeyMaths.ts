// The colour key of the preview, in numbers: the shader's uniforms from a clip's key settings, the
// key space the chroma model compares colours in, a pixel's coverage, the spill correction and the
// passes that refine the matte. The shader computes the same per pixel; these forms pin it down.

import type { ChromaKey } from '../../project/model/clipLook';
import { matteBlurWeight } from '../render/keyMatte';

export type Rgb = [number, number, number];

/** At most the key colour and five samples. */
export const MAX_KEY_COLOURS = 6;

/** "#rrggbb" as channels in 0..1. */
export function hexRgb(colour: string): Rgb {
  const value = Number.parseInt(colour.replace(/^#/, ''), 16);
  return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255];
}

/** Rounds half to even, as the key space's terms are. */
export function roundHalfEven(v: number): number {
  const floor = Math.floor(v);
  const diff = v - floor;
  if (Math.abs(diff - 0.5) > 1e-9) return Math.round(v);
  return floor % 2 === 0 ? floor : floor + 1;
}

const KEY_SPACE: readonly Rgb[] = [
  [-0.114572, 0.5, 0.02126],
  [-0.385428, -0.454153, 0.07152],
  [0.5, -0.045847, 0.00722],
];

/** A colour (0..1) in the chroma model's key space (0..1): two colour differences around the middle and the luma. */
export function keySpace(rgb: Rgb): Rgb {
  const bytes = rgb.map((c) => Math.round(255 * c));
  const point: Rgb = [128, 128, 0];
  for (let channel = 0; channel < 3; channel += 1) {
    for (let axis = 0; axis < 3; axis += 1) point[axis] += roundHalfEven(bytes[channel] * KEY_SPACE[channel][axis]);
  }
  return point.map((v) => Math.min(255, Math.max(0, v)) / 255) as Rgb;
}

export interface KeyUniforms {
  key: Rgb;
  radius: number;
  width: number;
  spill: number;
  /** 0 red, 1 green, 2 blue. */
  keyChannel: 0 | 1 | 2;
  chroma: boolean;
  /** The key colour and the samples in key space (chroma model only). */
  samples: Rgb[];
  black: number;
  white: number;
}

/** The shader's values for a key. */
export function keyUniforms(settings: ChromaKey): KeyUniforms {
  const key = hexRgb(settings.color);
  const chroma = settings.model === 'chroma';
  let keyChannel: 0 | 1 | 2;
  if (settings.target === 'green') keyChannel = 1;
  else if (settings.target === 'blue') keyChannel = 2;
  else if (key[0] >= key[1] && key[0] >= key[2]) keyChannel = 0;
  else keyChannel = key[1] >= key[2] ? 1 : 2;
  const colours = chroma ? [...new Set([settings.color, ...(settings.samples ?? [])].map((c) => c.toLowerCase()))].slice(0, MAX_KEY_COLOURS) : [];
  return {
    key,
    radius: Math.max(0.00001, settings.range / 100),
    width: chroma ? Math.min(0.01, settings.softness / 100) : settings.softness / 100,
    spill: settings.target === 'custom' ? 0 : settings.spill / 100,
    keyChannel,
    chroma,
    samples: colours.map((c) => keySpace(hexRgb(c))),
    black: (settings.cleanBackground ?? 0) * 0.0049,
    white: 1 - (settings.restoreSubject ?? 0) * 0.0049,
  };
}

const distance = (a: Rgb, b: Rgb) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) / Math.sqrt(3);
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** Down to 8 bits, as a mask texture holds it. */
export const quantiseDown = (c: number) => Math.floor(255 * c + 0.0001) / 255;

/** How much of a pixel stays (0 keyed out .. 1 kept); `masking` when the matte goes through a mask texture. */
export function keyCoverage(rgb: Rgb, u: KeyUniforms, masking = false): number {
  let d: number;
  if (u.chroma) {
    const point = keySpace(rgb);
    d = u.samples.length === 0 ? 2 : Math.min(...u.samples.map((s) => distance(point, s)));
  } else d = distance(rgb, u.key);
  let coverage = u.width > 0 ? clamp01((d - u.radius) / u.width) : d <= u.radius ? 0 : 1;
  if (u.black > 0 || u.white < 1 || masking) coverage = quantiseDown(coverage);
  return clamp01((coverage - u.black) / (u.white - u.black));
}

/** The key channel pulled down towards the middle of the other two by the spill amount. */
export function despill(rgb: Rgb, u: Pick<KeyUniforms, 'spill' | 'keyChannel'>): Rgb {
  if (!(u.spill > 0)) return rgb;
  const others = rgb.filter((_, i) => i !== u.keyChannel);
  const middle = (Math.max(...others) + Math.min(...others)) / 2;
  const out = [...rgb] as Rgb;
  const c = rgb[u.keyChannel];
  out[u.keyChannel] = Math.max(0, c - u.spill * Math.max(0, c - middle));
  return out;
}

export interface MattePass {
  operation: 'erode' | 'dilate' | 'blur';
  axis: 'x' | 'y';
  radius: number;
}

/** The passes that refine the matte: the edge shift, then the feather, each along x and then y. */
export function mattePasses(settings: Pick<ChromaKey, 'edgeShift' | 'feather'>): MattePass[] {
  const passes: MattePass[] = [];
  const shift = settings.edgeShift ?? 0;
  if (shift !== 0) for (const axis of ['x', 'y'] as const) passes.push({ operation: shift < 0 ? 'erode' : 'dilate', axis, radius: Math.abs(shift) });
  const feather = settings.feather ?? 0;
  if (feather > 0) for (const axis of ['x', 'y'] as const) passes.push({ operation: 'blur', axis, radius: feather });
  return passes;
}

/** The farthest offset a refining pass samples. */
export const MAX_PASS_OFFSET = 5;


/** A pass's weights at the offsets -5..5 (erode and dilate take no weights). */
export const passWeights = (radius: number) =>
  Array.from({ length: 2 * MAX_PASS_OFFSET + 1 }, (_, k) => (Math.abs(k - MAX_PASS_OFFSET) <= Math.ceil(radius) ? matteBlurWeight(radius, k - MAX_PASS_OFFSET) : 0));
