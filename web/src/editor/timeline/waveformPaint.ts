// Painting a card's sound: which part of a long card a canvas covers (at most three viewports, kept
// while the view stays inside it), which buckets of the source's overview fall into the card, and
// the drawing of peaks with the loudness shape on top.

export const MAX_CANVAS_PX = 32768;
export const MIN_COLUMN = 0.015;
export const WAVE_HEIGHT = 56;
export const STRIP_WAVE_HEIGHT = 28;

export interface CanvasWindow {
  /** Card x where the canvas starts, and its width. */
  from: number;
  to: number;
  full: boolean;
}

/**
 * The stretch of a card a canvas paints. A card up to three viewports wide is painted whole;
 * a longer one keeps its previous window while that still covers the visible part a quarter
 * viewport either side, else a new one is centred on the visible part.
 */
export function canvasWindow(
  cardLeft: number,
  cardWidth: number,
  scrollLeft: number,
  viewport: number,
  previous: CanvasWindow | null,
): CanvasWindow {
  const span = 3 * viewport;
  if (cardWidth <= span || !(viewport > 0)) return { from: 0, to: cardWidth, full: true };
  const visibleFrom = Math.max(0, scrollLeft - cardLeft);
  const visibleTo = Math.min(cardWidth, scrollLeft + viewport - cardLeft);
  const quarter = viewport / 4;
  if (
    previous &&
    !previous.full &&
    previous.from <= Math.max(0, visibleFrom - quarter) &&
    previous.to >= Math.min(cardWidth, visibleTo + quarter)
  ) {
    return previous;
  }
  const centre = (visibleFrom + visibleTo) / 2;
  const from = Math.floor(Math.min(Math.max(centre - 1.5 * viewport, 0), cardWidth - span));
  return { from, to: from + span, full: false };
}

export interface WaveArt {
  peaks: readonly number[];
  rms?: readonly number[];
  /** Seconds the peaks cover. */
  duration: number;
}

/** The overview buckets of a source range, at least one. */
export function bucketRange(art: WaveArt, sourceIn: number, sourceOut: number): { first: number; last: number } | null {
  const n = art.peaks.length;
  if (n === 0 || !(art.duration > 0)) return null;
  const first = Math.min(n - 1, Math.max(0, Math.floor((sourceIn / art.duration) * n)));
  const last = Math.min(n, Math.max(first + 1, Math.ceil((sourceOut / art.duration) * n)));
  return { first, last };
}

export interface Column {
  x: number;
  width: number;
  peak: number;
  rms: number | null;
}

/**
 * Columns of at least one device pixel for the buckets of a card's source range painted across
 * `cardWidth` css px, only those inside the window.
 */
export function waveColumns(
  art: WaveArt,
  sourceIn: number,
  sourceOut: number,
  cardWidth: number,
  window: CanvasWindow,
  dpr: number,
  gain = 1,
): Column[] {
  const range = bucketRange(art, sourceIn, sourceOut);
  if (!range || !(cardWidth > 0) || !(sourceOut > sourceIn)) return [];
  const pxPerBucket = (art.duration / art.peaks.length / (sourceOut - sourceIn)) * cardWidth;
  const group = Math.max(1, Math.ceil(1 / dpr / pxPerBucket));
  const xOf = (bucket: number) => (((bucket * art.duration) / art.peaks.length - sourceIn) / (sourceOut - sourceIn)) * cardWidth;
  const columns: Column[] = [];
  const startBucket = Math.max(range.first, range.first + Math.floor((window.from / cardWidth) * (range.last - range.first)) - group);
  for (let b = startBucket - ((startBucket - range.first) % group); b < range.last; b += group) {
    const x = xOf(b) - window.from;
    if (x > window.to - window.from) break;
    let peak = 0;
    let rms = 0;
    for (let i = b; i < Math.min(range.last, b + group); i += 1) {
      peak = Math.max(peak, art.peaks[i] ?? 0);
      rms = Math.max(rms, art.rms?.[i] ?? 0);
    }
    const width = pxPerBucket * group;
    if (x + width < 0) continue;
    const clamp = (v: number) => Math.max(MIN_COLUMN, Math.min(1, v * gain));
    columns.push({ x, width, peak: clamp(peak), rms: art.rms ? Math.min(clamp(peak), Math.max(0, Math.min(1, rms * gain))) : null });
  }
  return columns;
}

/** Red, green and blue (0-255) and alpha (0-1). */
type Rgba = readonly [number, number, number, number];

const rgbas = new Map<string, Rgba>();
let colourReader: CanvasRenderingContext2D | null = null;

/** What a CSS colour paints as, read back from one pixel. */
function rgbaOf(colour: string): Rgba {
  const known = rgbas.get(colour);
  if (known) return known;
  if (!colourReader) {
    const canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    colourReader = canvas.getContext('2d', { willReadFrequently: true });
  }
  if (!colourReader) return [0, 0, 0, 0];
  colourReader.clearRect(0, 0, 1, 1);
  colourReader.fillStyle = colour;
  colourReader.fillRect(0, 0, 1, 1);
  const [r = 0, g = 0, b = 0, a = 0] = colourReader.getImageData(0, 0, 1, 1).data;
  const rgba: Rgba = [r, g, b, a / 255];
  rgbas.set(colour, rgba);
  return rgba;
}

/** `top` over `under`, both unpremultiplied. */
function over(top: Rgba, under: Rgba): Rgba {
  const alpha = top[3] + under[3] * (1 - top[3]);
  if (!(alpha > 0)) return [0, 0, 0, 0];
  const mix = (i: 0 | 1 | 2) => (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / alpha;
  return [mix(0), mix(1), mix(2), alpha];
}

/** A pixel of an image's data read as one little-endian word. */
const wordOf = ([r, g, b, a]: Rgba) => ((Math.round(a * 255) << 24) | (Math.round(b) << 16) | (Math.round(g) << 8) | Math.round(r)) >>> 0;

/**
 * A band of sound columns as device pixels. A row paints a few thousand columns a frame, and
 * painting each as a rectangle of its own cost more than the rest of the row together; written
 * here, they go onto the canvas as one picture. The columns stand on the band's bottom.
 */
export class ColumnBand {
  readonly image: ImageData;
  private readonly words: Uint32Array;

  constructor(context: CanvasRenderingContext2D, width: number, height: number) {
    this.image = context.createImageData(Math.max(1, width), Math.max(1, height));
    this.words = new Uint32Array(this.image.data.buffer);
  }

  get width(): number {
    return this.image.width;
  }

  get height(): number {
    return this.image.height;
  }

  clear(): void {
    this.words.fill(0);
  }

  /**
   * Writes the columns `x` css px from the band's left at `ratio` device pixels a css px, in a wave
   * `cssHeight` tall (its top 3 px left free): the peaks at 55 % of the colour, the loudness shape
   * over them in full (or, without one, a faint line inside each peak).
   */
  write(columns: readonly Column[], x: number, cssHeight: number, ratio: number, colour: string): void {
    const { width, height } = this;
    const words = this.words;
    const usable = (cssHeight - 3) * ratio;
    const base = rgbaOf(colour);
    const peak: Rgba = [base[0], base[1], base[2], base[3] * 0.55];
    const soft = wordOf(peak);
    const solid = wordOf(over(base, peak));
    const line = wordOf(over([255, 255, 255, 0.18], peak));
    const lineRows = Math.max(1, Math.round(0.7 * ratio));
    const fill = (px: number, fromRow: number, toRow: number, word: number) => {
      for (let row = Math.max(0, fromRow); row < toRow; row += 1) words[row * width + px] = word;
    };
    for (const c of columns) {
      const left = Math.max(0, Math.round((x + c.x) * ratio));
      const right = Math.min(width, Math.max(left + 1, Math.round((x + c.x + c.width) * ratio)));
      const peakTop = height - Math.round(c.peak * usable);
      for (let px = left; px < right; px += 1) {
        if (c.rms !== null) {
          const loudTop = height - Math.round(c.rms * usable);
          fill(px, peakTop, loudTop, soft);
          fill(px, loudTop, height, solid);
        } else {
          const lineTop = height - Math.round(c.peak * 0.55 * usable);
          fill(px, peakTop, height, soft);
          fill(px, lineTop, Math.min(height, lineTop + lineRows), line);
        }
      }
    }
  }
}

/** Draws the columns on a canvas sized for its css width and pixel ratio, replacing what it held; false without a 2D context. */
export function paintColumns(canvas: HTMLCanvasElement, columns: readonly Column[], cssWidth: number, cssHeight: number, dpr: number, colour: string): boolean {
  const ratio = Math.min(dpr, MAX_CANVAS_PX / Math.max(1, cssWidth));
  const width = Math.max(1, Math.round(cssWidth * ratio));
  const height = Math.max(1, Math.round(cssHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;
  const band = new ColumnBand(ctx, width, height);
  band.write(columns, 0, cssHeight, ratio, colour);
  ctx.putImageData(band.image, 0, 0);
  return true;
}

/** The one canvas, never in the page, on which the cards' sound is drawn before it becomes their images. */
let sheet: HTMLCanvasElement | null = null;

/**
 * Draws the columns as the picture of an image. A card shows its sound as an image, not on a canvas
 * of its own: the page engine composites each canvas as a layer of its own, and the hundred or so
 * cards' canvases, with the layers that what lies over each then needs, had every frame at rest
 * hand two hundred layers to the compositor. An image is painted with its card, in one layer.
 */
export function paintColumnsImage(image: HTMLImageElement, columns: readonly Column[], cssWidth: number, cssHeight: number, dpr: number, colour: string): void {
  sheet ??= document.createElement('canvas');
  if (paintColumns(sheet, columns, cssWidth, cssHeight, dpr, colour)) image.src = sheet.toDataURL();
}
