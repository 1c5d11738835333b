// Green screen settings from a clip's own frames: sample a few frames, find the pixels of the
// target's dominant colour that form real regions, cluster their colours into the key colours, and
// derive strength, softness and spill from how far the background strays from them. "auto" tries
// green and blue on the same frames.

import type { ChromaKey } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { fillOfSource } from '../../project/model/fills';
import type { ProjectSource } from '../../project/model/sources';

/** Whether the inspector's Effects tab and the Clip menu offer a clip the green screen: a media clip of a video file or a still picture (not a fill). */
export const offersGreenScreen = (clip: ProjectClip, source: ProjectSource | undefined) =>
  source !== undefined &&
  source.info.hasVideo === true &&
  fillOfSource(source) === undefined &&
  clip.text === undefined &&
  clip.effect === undefined;

export type ChromaTarget = 'green' | 'blue' | 'custom';

export interface SampledFrame {
  width: number;
  height: number;
  sourceWidth: number;
  sourceHeight: number;
  /** RGBA bytes. */
  data: Uint8ClampedArray | Uint8Array;
}

export interface ChromaEstimate {
  settings: ChromaKey;
  confidence: number;
  status: 'estimated' | 'fallback' | 'manual';
  reason?: 'insufficient-background-samples' | 'sampling-failed' | 'custom-target';
  detail?: string;
  sampleCount: number;
  sampledFrames: number;
  supportedQuadrants: number;
}

export const BASIC_KEY: ChromaKey = { enabled: true, target: 'green', color: '#00ff00', range: 12, softness: 8, spill: 0 };
export const GREEN_PRESET: ChromaKey = { enabled: true, target: 'green', color: '#00ff00', range: 3, softness: 2, spill: 10, feather: 0, edgeShift: 0, cleanBackground: 0, restoreSubject: 0, model: 'chroma' };
export const BLUE_PRESET: ChromaKey = { ...GREEN_PRESET, target: 'blue', color: '#0000ff' };
export const presetFor = (target: ChromaTarget): ChromaKey => (target === 'blue' ? { ...BLUE_PRESET } : { ...GREEN_PRESET });

export const CANCELED = 'Chroma key estimation was canceled.';
export function cancelError(): Error {
  const error = new Error(CANCELED);
  error.name = 'AbortError';
  return error;
}

type Rgb = [number, number, number];
const clamp = (x: number, min: number, max: number) => Math.min(max, Math.max(min, x));
const round1 = (x: number) => Math.round(x * 10) / 10;
const round2 = (x: number) => Math.round(x * 100) / 100;

/** (Cb, Cr, Y/10) with the BT.709 coefficients, from RGB in 0..1. */
export function chromaSpace([r, g, b]: Rgb): Rgb {
  const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return [(b - y) / 1.8556, (r - y) / 1.5748, y / 10];
}
const distance = (a: Rgb, b: Rgb) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

export const toHex = (rgb: Rgb) => `#${rgb.map((v) => Math.round(clamp(v, 0, 1) * 255).toString(16).padStart(2, '0')).join('')}`;
export function fromHex(colour: string): Rgb {
  const v = parseInt(colour.replace(/^#/, ''), 16);
  return [((v >> 16) & 255) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255];
}

/** Up to k key colours of the points, as hex. */
export function clusterColors(points: readonly Rgb[], k: number): string[] {
  if (points.length === 0 || k < 1) return [];
  const step = Math.max(1, Math.ceil(points.length / 2048));
  const picked = points.filter((_, i) => i % step === 0);
  const chroma = picked.map(chromaSpace);
  const centres: Rgb[] = [picked[Math.floor(picked.length / 2)]!];
  while (centres.length < k) {
    const near = chroma.map((c, i) => ({ d: Math.min(...centres.map((centre) => distance(c, chromaSpace(centre)))), i })).sort((a, b) => a.d - b.d);
    const far = near[Math.ceil((near.length - 1) * 0.98)]!;
    if (far.d < 0.018) break;
    centres.push(picked[far.i]!);
  }
  for (let round = 0; round < 6; round += 1) {
    const sums = centres.map(() => ({ r: 0, g: 0, b: 0, n: 0 }));
    chroma.forEach((c, i) => {
      let best = 0;
      centres.forEach((centre, j) => {
        if (distance(c, chromaSpace(centre)) < distance(c, chromaSpace(centres[best]!))) best = j;
      });
      const sum = sums[best]!;
      const [r, g, b] = picked[i]!;
      sum.r += r;
      sum.g += g;
      sum.b += b;
      sum.n += 1;
    });
    sums.forEach((sum, j) => {
      if (sum.n > 0) centres[j] = [sum.r / sum.n, sum.g / sum.n, sum.b / sum.n];
    });
  }
  return [...new Set(centres.map(toHex))];
}

interface Candidate {
  rgb: Rgb;
  dominance: number;
}

interface FrameFinding {
  candidates: Candidate[];
  opaque: number;
  coverage: number;
  supported: boolean;
  quadrants: Set<number>;
}

function detect(frame: SampledFrame, target: 'green' | 'blue'): FrameFinding | undefined {
  const { width, height, data } = frame;
  if (!(width > 0 && height > 0) || data.length < width * height * 4) return undefined;
  const cols = Math.min(160, width);
  const rows = Math.min(160, height);
  const cells: (Candidate & { quadrant: number })[] = [];
  const grid = new Int32Array(cols * rows).fill(-1);
  let opaque = 0;
  for (let gy = 0; gy < rows; gy += 1) {
    for (let gx = 0; gx < cols; gx += 1) {
      const x = Math.min(width - 1, Math.floor(((gx + 0.5) * width) / cols));
      const y = Math.min(height - 1, Math.floor(((gy + 0.5) * height) / rows));
      const o = (y * width + x) * 4;
      if (data[o + 3]! / 255 < 0.75) continue;
      opaque += 1;
      const rgb: Rgb = [data[o]! / 255, data[o + 1]! / 255, data[o + 2]! / 255];
      const d = target === 'green' ? rgb[1] : rgb[2];
      const other = target === 'green' ? rgb[2] : rgb[1];
      const dominance = d - Math.max(rgb[0], other);
      if (d >= 0.06 && dominance >= Math.max(0.025, 0.08 * d)) {
        grid[gy * cols + gx] = cells.length;
        cells.push({ rgb, dominance, quadrant: (gx < cols / 2 ? 0 : 1) + (gy < rows / 2 ? 0 : 2) });
      }
    }
  }
  // 4-connected regions of candidate cells.
  const seen = new Uint8Array(cols * rows);
  const minRegion = Math.max(6, Math.ceil(0.001 * opaque));
  const kept: (Candidate & { quadrant: number })[] = [];
  let largest = 0;
  for (let start = 0; start < grid.length; start += 1) {
    if (grid[start]! < 0 || seen[start]) continue;
    const region: number[] = [];
    const stack = [start];
    seen[start] = 1;
    while (stack.length > 0) {
      const at = stack.pop()!;
      region.push(grid[at]!);
      const x = at % cols;
      const y = Math.floor(at / cols);
      for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]] as const) {
        if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
        const n = ny * cols + nx;
        if (grid[n]! >= 0 && !seen[n]) {
          seen[n] = 1;
          stack.push(n);
        }
      }
    }
    largest = Math.max(largest, region.length);
    if (region.length >= minRegion) for (const i of region) kept.push(cells[i]!);
  }
  const coverage = opaque > 0 ? kept.length / opaque : 0;
  const supported = kept.length >= 12 && coverage >= 0.01 && largest >= Math.max(6, Math.ceil(0.005 * opaque));
  return { candidates: kept, opaque, coverage, supported, quadrants: new Set(kept.map((c) => c.quadrant)) };
}

const quantile = (sorted: readonly number[], q: number) => sorted[Math.floor((sorted.length - 1) * q)] ?? 0;

/** The estimate for one target from frames already sampled. */
export function estimateFromFrames(frames: readonly SampledFrame[], target: 'green' | 'blue'): ChromaEstimate {
  const findings = frames.map((frame) => detect(frame, target));
  const supported = findings.filter((f): f is FrameFinding => f?.supported === true);
  const candidates = supported.flatMap((f) => f.candidates);
  const quadrants = new Set(supported.flatMap((f) => [...f.quadrants])).size;
  const share = frames.length <= 1 ? 0.82 : supported.length / frames.length;
  const meanCoverage = supported.length > 0 ? supported.reduce((sum, f) => sum + f.coverage, 0) / supported.length : 0;
  const confidence = supported.length > 0 ? round2(share * (0.55 + 0.45 * clamp(meanCoverage / 0.15, 0, 1))) : 0;
  const base = { confidence, sampleCount: candidates.length, sampledFrames: frames.length, supportedQuadrants: quadrants };
  if (supported.length < Math.max(1, Math.ceil(frames.length / 2))) {
    return { ...base, settings: presetFor(target), status: 'fallback', reason: 'insufficient-background-samples' };
  }
  const colours = clusterColors(candidates.map((c) => c.rgb), 4);
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;
  const main = colours[0] ?? toHex([0, 1, 2].map((i) => median(candidates.map((c) => c.rgb[i]!))) as Rgb);
  const keys = [main, ...colours.slice(1)].map((c) => chromaSpace(fromHex(c)));
  const distances = candidates.map((c) => Math.min(...keys.map((k) => distance(chromaSpace(c.rgb), k))) / Math.sqrt(3)).sort((a, b) => a - b);
  const p95 = quantile(distances, 0.95);
  const p99 = quantile(distances, 0.99);
  const settings: ChromaKey = {
    ...presetFor(target),
    color: main,
    range: round1(clamp(p95 * 100 + 0.5, 1, 14)),
    softness: round1(clamp((p99 - p95) * 100, 1, 4)),
    spill: Math.round(clamp(median(candidates.map((c) => c.dominance)) * 14, 4, 18)),
  };
  if (colours.length > 1) settings.samples = colours.slice(1);
  return { ...base, settings, status: 'estimated' };
}

/** The estimate for a target, or for "auto" the better of green and blue, on the frames given. */
export function chooseEstimate(frames: readonly SampledFrame[], target: 'green' | 'blue' | 'auto'): ChromaEstimate {
  if (target !== 'auto') return estimateFromFrames(frames, target);
  const green = estimateFromFrames(frames, 'green');
  const blue = estimateFromFrames(frames, 'blue');
  const blueWins = (blue.status === 'estimated' && green.status !== 'estimated') || blue.sampleCount > green.sampleCount;
  return blueWins ? blue : green;
}

export interface EstimateOptions {
  signal?: AbortSignal;
  customColor?: string;
  /** Reads the frames of the clip; its failure gives the fallback. */
  sample: (signal: AbortSignal | undefined) => Promise<SampledFrame[]>;
}

export async function estimateChromaKey(target: ChromaTarget | 'auto', options: EstimateOptions): Promise<ChromaEstimate> {
  if (options.signal?.aborted) throw cancelError();
  if (target === 'custom') {
    return {
      settings: { ...presetFor('green'), target: 'custom', color: options.customColor ?? '#00ff00', spill: 0 },
      confidence: 0, status: 'manual', reason: 'custom-target', sampleCount: 0, sampledFrames: 0, supportedQuadrants: 0,
    };
  }
  let frames: SampledFrame[];
  try {
    frames = await options.sample(options.signal);
  } catch (error) {
    if (options.signal?.aborted) throw cancelError();
    return {
      settings: presetFor(target === 'blue' ? 'blue' : 'green'),
      confidence: 0, status: 'fallback', reason: 'sampling-failed',
      detail: error instanceof Error && error.message ? error.message : 'Source pixels could not be sampled.',
      sampleCount: 0, sampledFrames: 0, supportedQuadrants: 0,
    };
  }
  if (options.signal?.aborted) throw cancelError();
  return chooseEstimate(frames, target);
}
