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

/** Draws the columns on a canvas sized for its css width and pixel ratio. */
export function paintColumns(canvas: HTMLCanvasElement, columns: readonly Column[], cssWidth: number, cssHeight: number, dpr: number, colour: string): void {
  const ratio = Math.min(dpr, MAX_CANVAS_PX / Math.max(1, cssWidth));
  const width = Math.max(1, Math.round(cssWidth * ratio));
  const height = Math.max(1, Math.round(cssHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, cssWidth, cssHeight);
  drawColumns(ctx, columns, { x: 0, bottom: cssHeight, height: cssHeight }, 1 / ratio, colour);
}

/**
 * Draws the columns standing on `bottom`, shifted by `x`, `height` tall (the top 3 px left free),
 * each at least `minWidth` wide: a card's own canvas, or its place on a row's.
 */
export function drawColumns(
  ctx: CanvasRenderingContext2D,
  columns: readonly Column[],
  at: { x: number; bottom: number; height: number },
  minWidth: number,
  colour: string,
): void {
  const usable = at.height - 3;
  const bar = (c: Column, level: number, height = level * usable) => ctx.fillRect(at.x + c.x, at.bottom - level * usable, Math.max(c.width, minWidth), height);
  ctx.fillStyle = colour;
  ctx.globalAlpha = 0.55;
  for (const c of columns) bar(c, c.peak);
  ctx.globalAlpha = 1;
  if (columns.some((c) => c.rms !== null)) {
    for (const c of columns) if (c.rms !== null) bar(c, c.rms);
  } else {
    ctx.fillStyle = 'rgba(255,255,255,0.18)';
    for (const c of columns) bar(c, c.peak * 0.55, 0.7);
  }
}
