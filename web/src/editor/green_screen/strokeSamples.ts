// Draw to select: the pixels a stroke passes over on a frozen frame, and the key that removes their
// colours as well. A stroke's pixel list stays bounded however long the user draws, and the key keeps
// at most six colours, so the preview's shader never grows.

import type { ChromaKey } from '../../project/model/clipLook';
import { clusterColors, fromHex, GREEN_PRESET, type SampledFrame } from './chromaEstimate';

type Rgb = [number, number, number];

/** The most pixels a stroke keeps: beyond it every second one goes. */
export const MAX_STROKE_PIXELS = 8192;
/** The most points of a stroke's drawn trace (the last one always stays). */
export const MAX_STROKE_POINTS = 1024;
/** The least alpha (of 255) a pixel needs to count as a colour to remove. */
const OPAQUE = 192;
const MAX_KEY_COLOURS = 6;

export interface PicturePoint {
  /** 0..1 across the picture. */
  x: number;
  y: number;
}

/**
 * Where a pointer lies on a picture letterboxed ("contain") in `box`, in 0..1 of the picture;
 * null outside the picture.
 */
export function pointOnPicture(clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }, picture: { width: number; height: number }): PicturePoint | null {
  if (!(box.width > 0 && box.height > 0 && picture.width > 0 && picture.height > 0)) return null;
  const scale = Math.min(box.width / picture.width, box.height / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  const x = (clientX - box.left - (box.width - width) / 2) / width;
  const y = (clientY - box.top - (box.height - height) / 2) / height;
  return x >= 0 && x <= 1 && y >= 0 && y <= 1 ? { x, y } : null;
}

/** The pixels a stroke has passed over, and its trace. */
export class StrokeRecorder {
  pixels: Rgb[] = [];
  points: PicturePoint[] = [];

  constructor(private readonly frame: SampledFrame) {}

  /** Adds the segment from the last point to `point` (or the point alone to begin with). */
  add(point: PicturePoint) {
    const last = this.points[this.points.length - 1] ?? point;
    const { width, height } = this.frame;
    const [x0, y0, x1, y1] = [last.x * (width - 1), last.y * (height - 1), point.x * (width - 1), point.y * (height - 1)];
    const steps = Math.max(1, Math.min(1024, Math.ceil(Math.hypot(x1 - x0, y1 - y0))));
    for (let k = 0; k <= steps; k += 1) {
      if (k === 0 && this.points.length > 0) continue;
      this.around(Math.round(x0 + ((x1 - x0) * k) / steps), Math.round(y0 + ((y1 - y0) * k) / steps));
    }
    this.points.push(point);
    if (this.points.length > MAX_STROKE_POINTS) this.points = halved(this.points, true);
  }

  private around(cx: number, cy: number) {
    const { width, height, data } = this.frame;
    for (let y = cy - 1; y <= cy + 1; y += 1) {
      for (let x = cx - 1; x <= cx + 1; x += 1) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const i = 4 * (y * width + x);
        if (data[i + 3]! < OPAQUE) continue;
        this.pixels.push([data[i]! / 255, data[i + 1]! / 255, data[i + 2]! / 255]);
        if (this.pixels.length > MAX_STROKE_PIXELS) this.pixels = halved(this.pixels, false);
      }
    }
  }
}

/** Every second entry; with `keepLast` the last one too. */
function halved<T>(list: readonly T[], keepLast: boolean): T[] {
  const kept = list.filter((_, i) => i % 2 === 0);
  const last = list[list.length - 1]!;
  if (keepLast && kept[kept.length - 1] !== last) kept.push(last);
  return kept;
}

/**
 * The key with a stroke's colours removed as well: up to three colours of the stroke join the key's
 * colours (or, with `replace`, stand in for them, the first becoming the main colour). The result
 * works on chroma, so that several colours can be keyed, and keeps at most six.
 */
export function addStrokeSamples(settings: ChromaKey, pixels: readonly Rgb[], replace: boolean): ChromaKey {
  const found = clusterColors(pixels, 3);
  if (found.length === 0) return settings;
  const main = replace ? found[0]! : settings.color.toLowerCase();
  const current = replace ? [] : [main, ...(settings.samples ?? [])].map((c) => c.toLowerCase());
  let colours = [...new Set([main, ...current, ...found])];
  if (colours.length > MAX_KEY_COLOURS) {
    const others = colours.filter((c) => c !== main).map(fromHex);
    colours = [...new Set([main, ...clusterColors(others, MAX_KEY_COLOURS - 1)])];
  }
  const basic = settings.model !== 'chroma';
  return {
    ...settings,
    ...(basic ? { range: GREEN_PRESET.range, softness: GREEN_PRESET.softness } : {}),
    model: 'chroma',
    enabled: true,
    color: main,
    samples: colours.filter((c) => c !== main).slice(0, MAX_KEY_COLOURS - 1),
  };
}
