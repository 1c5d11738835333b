// Fills: the solid colour and gradient pictures the editor makes itself, their palette and presets,
// the gradient editing steps, and the names and sizes of their picture files. A fill's picture is
// named after what it shows, so asking for the same fill twice reuses one file.

import { gradientKey, normalizeGradient, type GradientStop, type ProjectSource, type SourceGradient } from './sources';
import { parseHexColor } from './textStyle';
import { fnv1a32, isPlainObject } from './values';

export type FillSpec = { kind: 'color'; color: string } | { kind: 'gradient'; gradient: SourceGradient };

export const MAX_GRADIENT_STOPS = 8;
export const MIN_GRADIENT_STOPS = 2;

export interface PaletteColor {
  id: string;
  name: string;
  color: string;
}

export const COLOR_PALETTE: readonly PaletteColor[] = [
  { id: 'white', name: 'White', color: '#ffffff' },
  { id: 'red', name: 'Red', color: '#ff4245' },
  { id: 'orange', name: 'Orange', color: '#ff9230' },
  { id: 'yellow', name: 'Yellow', color: '#ffd600' },
  { id: 'green', name: 'Green', color: '#30d158' },
  { id: 'mint', name: 'Mint', color: '#00dac3' },
  { id: 'teal', name: 'Teal', color: '#00d2e0' },
  { id: 'black', name: 'Black', color: '#000000' },
  { id: 'cyan', name: 'Cyan', color: '#3cd3fe' },
  { id: 'blue', name: 'Blue', color: '#0091ff' },
  { id: 'indigo', name: 'Indigo', color: '#6d7cff' },
  { id: 'purple', name: 'Purple', color: '#db34f2' },
  { id: 'pink', name: 'Pink', color: '#ff375f' },
  { id: 'brown', name: 'Brown', color: '#b78a66' },
];

const PANEL_ORDER = ['red', 'orange', 'yellow', 'green', 'mint', 'teal', 'cyan', 'blue', 'indigo', 'purple', 'pink', 'brown', 'white', 'black'];

/** The palette in the order the Elements panel shows it. */
export const PALETTE_IN_PANEL_ORDER: readonly PaletteColor[] = PANEL_ORDER.map((id) => COLOR_PALETTE.find((c) => c.id === id)!);

export interface GradientPreset {
  name: string;
  gradient: SourceGradient;
}

const preset = (name: string, type: 'linear' | 'radial', angle: number, colors: readonly string[]): GradientPreset => ({
  name,
  gradient: {
    type,
    angle,
    centerX: 50,
    centerY: 50,
    stops: colors.map((color, i) => ({ color, position: Math.round((i / (colors.length - 1)) * 100) })),
  },
});

export const GRADIENT_PRESETS: readonly GradientPreset[] = [
  preset('Sunset', 'linear', 135, ['#f72585', '#fcbf49']),
  preset('Ocean', 'linear', 180, ['#48cae4', '#023e8a']),
  preset('Forest', 'linear', 160, ['#95d5b2', '#1b4332']),
  preset('Dusk', 'linear', 90, ['#3a0ca3', '#7209b7', '#f72585']),
  preset('Peach', 'linear', 45, ['#ffcdb2', '#e5989b']),
  preset('Night', 'linear', 180, ['#14213d', '#000000']),
  preset('Glow', 'radial', 180, ['#ffd166', '#ef476f', '#26045e']),
  preset('Spotlight', 'radial', 180, ['#4a4e69', '#0b0b12']),
];

// ---- fill values ------------------------------------------------------------------------------

/** A fill as the panel and the inspector pass it, or undefined when its colour or gradient is invalid. */
export function normalizeFill(value: unknown): FillSpec | undefined {
  if (!isPlainObject(value)) return undefined;
  if (value.kind === 'color') {
    const color = parseHexColor(value.color);
    return color === undefined ? undefined : { kind: 'color', color };
  }
  if (value.kind === 'gradient') {
    const gradient = normalizeGradient(value.gradient);
    return gradient ? { kind: 'gradient', gradient } : undefined;
  }
  return undefined;
}

/** A text that is equal for equal fills. */
export const fillKey = (fill: FillSpec): string => (fill.kind === 'color' ? `color:${fill.color}` : `gradient:${gradientKey(fill.gradient)}`);

export function sameFill(a: FillSpec | undefined, b: FillSpec | undefined): boolean {
  if (!a || !b) return false;
  return fillKey(a) === fillKey(b);
}

/** The fill a source was made from; a gradient wins over a colour. */
export function fillOfSource(source: ProjectSource | undefined): FillSpec | undefined {
  if (!source) return undefined;
  if (source.gradient) return { kind: 'gradient', gradient: source.gradient };
  if (source.solidColor) return { kind: 'color', color: source.solidColor };
  return undefined;
}

export const isFillSource = (source: ProjectSource | undefined) => fillOfSource(source) !== undefined;

/** A source of the project showing this fill at this picture size, for reuse. */
export function findFillSource(sources: readonly ProjectSource[], fill: FillSpec, width: number, height: number): ProjectSource | undefined {
  return sources.find((s) => s.info.width === width && s.info.height === height && sameFill(fillOfSource(s), fill));
}

// ---- pictures ---------------------------------------------------------------------------------

const MAX_FILL_SIDE = 16384;

/** The picture size of a fill for a canvas: the canvas size (1920 x 1080 when unknown), made even. */
export function fillPictureSize(width: number, height: number): { width: number; height: number } {
  const usable = width >= 2 && height >= 2;
  const even = (v: number) => Math.min(MAX_FILL_SIDE, Math.max(2, Math.ceil(v / 2) * 2));
  return usable ? { width: even(width), height: even(height) } : { width: 1920, height: 1080 };
}

/** Second offset basis of the gradient name hash, 0x9f37782a. */
const SECOND_BASIS = 0x9f37782a;

export function fillFileName(fill: FillSpec, width: number, height: number): string {
  const size = `${width}x${height}`;
  if (fill.kind === 'color') return `lumenquill-color-${fill.color.slice(1)}-${size}.png`;
  const key = gradientKey(fill.gradient);
  return `lumenquill-gradient-${fnv1a32(key)}${fnv1a32(key, SECOND_BASIS)}-${size}.png`;
}

// ---- gradients --------------------------------------------------------------------------------

export function gradientCss(gradient: SourceGradient): string {
  const stops = gradient.stops.map((s) => `${s.color} ${s.position}%`).join(', ');
  return gradient.type === 'radial'
    ? `radial-gradient(circle farthest-corner at ${gradient.centerX}% ${gradient.centerY}%, ${stops})`
    : `linear-gradient(${gradient.angle}deg, ${stops})`;
}

export interface Point {
  x: number;
  y: number;
}

/** The start and end of a linear gradient on a canvas: the same line a style-sheet gradient uses. */
export function linearGradientLine(width: number, height: number, angle: number): { start: Point; end: Point } {
  const a = (angle * Math.PI) / 180;
  const dx = Math.sin(a);
  const dy = -Math.cos(a);
  const half = (Math.abs(width * dx) + Math.abs(height * dy)) / 2;
  const cx = width / 2;
  const cy = height / 2;
  return { start: { x: cx - dx * half, y: cy - dy * half }, end: { x: cx + dx * half, y: cy + dy * half } };
}

/** The centre in pixels and the radius out to the farthest corner. */
export function radialGradientCircle(width: number, height: number, centerX: number, centerY: number): { center: Point; radius: number } {
  const x = (centerX / 100) * width;
  const y = (centerY / 100) * height;
  const radius = Math.max(Math.hypot(x, y), Math.hypot(width - x, y), Math.hypot(x, height - y), Math.hypot(width - x, height - y));
  return { center: { x, y }, radius };
}

const channels = (color: string) => [1, 3, 5].map((i) => Number.parseInt(color.slice(i, i + 2), 16));
const hex = (values: readonly number[]) => `#${values.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;

/** The colour of the gradient at a position, mixed in sRGB between the neighbouring stops. */
export function gradientColorAt(gradient: SourceGradient, position: number): string {
  const stops = gradient.stops;
  const first = stops[0]!;
  const last = stops[stops.length - 1]!;
  if (position <= first.position) return first.color;
  if (position >= last.position) return last.color;
  // The last stop at or before the position and the one after it; at a hard edge the later wins.
  let i = 0;
  while (i + 1 < stops.length && stops[i + 1]!.position <= position) i += 1;
  const a = stops[i]!;
  const b = stops[i + 1] ?? a;
  if (b.position === a.position) return b.color;
  const f = (position - a.position) / (b.position - a.position);
  const cb = channels(b.color);
  return hex(channels(a.color).map((v, k) => v + (cb[k]! - v) * f));
}

/** A stop in the middle of the widest gap (the first of equal ones), in the colour found there. */
export function addGradientStop(gradient: SourceGradient): SourceGradient {
  const stops = gradient.stops;
  if (stops.length >= MAX_GRADIENT_STOPS) return gradient;
  let at = 0;
  let widest = -1;
  for (let i = 0; i + 1 < stops.length; i += 1) {
    const gap = stops[i + 1]!.position - stops[i]!.position;
    if (gap > widest) {
      widest = gap;
      at = i;
    }
  }
  const position = Math.round((stops[at]!.position + stops[at + 1]!.position) / 2);
  const stop: GradientStop = { color: gradientColorAt(gradient, position), position };
  return { ...gradient, stops: [...stops.slice(0, at + 1), stop, ...stops.slice(at + 1)] };
}

export function removeGradientStop(gradient: SourceGradient, index: number): SourceGradient {
  if (gradient.stops.length <= MIN_GRADIENT_STOPS || !Number.isInteger(index) || index < 0 || index >= gradient.stops.length) return gradient;
  return { ...gradient, stops: gradient.stops.filter((_, i) => i !== index) };
}

export function reverseGradient(gradient: SourceGradient): SourceGradient {
  const stops = gradient.stops.map((s) => ({ ...s, position: 100 - s.position })).reverse();
  stops.sort((a, b) => a.position - b.position);
  return { ...gradient, stops };
}

// ---- clips --------------------------------------------------------------------------------------

/** Both clip lists with one clip pointed at another source, and whether anything changed. */
export function replaceClipSource<C extends { id: string; sourceId: string }, L extends { id: string; sourceId: string }>(
  clips: readonly C[],
  lifted: readonly L[],
  clipId: string,
  sourceId: string,
): { clips: C[]; lifted: L[]; changed: boolean } {
  const swap = <T extends { id: string; sourceId: string }>(list: readonly T[]) => list.map((c) => (c.id === clipId && c.sourceId !== sourceId ? { ...c, sourceId } : c));
  const nextClips = swap(clips);
  const nextLifted = swap(lifted);
  const changed = nextClips.some((c, i) => c !== clips[i]) || nextLifted.some((c, i) => c !== lifted[i]);
  return { clips: nextClips, lifted: nextLifted, changed };
}
