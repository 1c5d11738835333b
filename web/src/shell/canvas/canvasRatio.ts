// Canvas shapes: the ratio text of a size ("16:9", "2.39:1") and the canvas of a ratio, scaled so
// its short side is 1080 px and its long side at most 16384 px, both even.

export interface Canvas {
  width: number;
  height: number;
}

export const STANDARD_CANVASES = {
  horizontal: { width: 1920, height: 1080 },
  vertical: { width: 1080, height: 1920 },
  square: { width: 1080, height: 1080 },
} as const satisfies Record<string, Canvas>;

export type CanvasShape = keyof typeof STANDARD_CANVASES | 'custom';

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

/** The ratio reduced to whole numbers, or null when either side is not positive. */
export function reducedRatio(width: number, height: number): [number, number] | null {
  const w = Math.round(width);
  const h = Math.round(height);
  if (!(w > 0 && h > 0)) return null;
  const d = gcd(w, h);
  return [w / d, h / d];
}

export function ratioText(width: number, height: number): string {
  const ratio = reducedRatio(width, height);
  if (!ratio) return '—';
  const [w, h] = ratio;
  if (w <= 64 && h <= 64) return `${w}:${h}`;
  const long = Math.round((Math.max(w, h) / Math.min(w, h)) * 100) / 100;
  return w >= h ? `${long}:1` : `1:${long}`;
}

const even = (value: number) => Math.max(2, Math.round(value / 2) * 2);

export function canvasFromRatio(width: number, height: number): Canvas {
  const scale = Math.min(1080 / Math.min(width, height), 16384 / Math.max(width, height));
  return { width: even(width * scale), height: even(height * scale) };
}

export function canvasShape({ width, height }: Canvas): CanvasShape {
  const shape = width > height ? 'horizontal' : width < height ? 'vertical' : 'square';
  const standard = STANDARD_CANVASES[shape];
  return standard.width === width && standard.height === height ? shape : 'custom';
}

/** A ratio field's value: above 0 and at most 100. */
export const validRatioPart = (value: number): boolean => Number.isFinite(value) && value > 0 && value <= 100;
