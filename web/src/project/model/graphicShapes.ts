// The parametric drawings of the vector element graphics: the frames and filled shapes (rounded
// rectangles and ellipses), the drawn ring and the drawn underline (tapered strokes), the SVG file
// each family ships as, and the shape controls a look can set. Paths are written with numbers
// rounded to 0.1, so a drawing made twice from one look is the same text.

import type { GraphicShape } from './graphicLook';

export type ShapeFamily = 'arrow' | 'ring' | 'underline' | 'rectangleFrame' | 'ellipseFrame' | 'filledRectangle' | 'filledEllipse';

export interface ShapeControl {
  id: keyof GraphicShape;
  min: number;
  max: number;
  usual: number;
}

const control = (id: keyof GraphicShape, min: number, max: number, usual: number): ShapeControl => ({ id, min, max, usual });
const sizeControls = (usualHeight: number) => [control('width', 20, 100, 100), control('height', 20, 100, usualHeight)];

export const SHAPE_CONTROLS: Readonly<Record<ShapeFamily, readonly ShapeControl[]>> = {
  arrow: [control('curve', -100, 100, 75)],
  ring: sizeControls(58),
  underline: [control('length', 25, 100, 80), control('curve', -100, 100, 40)],
  rectangleFrame: [...sizeControls(60), control('corners', 0, 100, 0)],
  ellipseFrame: sizeControls(100),
  filledRectangle: [...sizeControls(60), control('corners', 0, 100, 0)],
  filledEllipse: sizeControls(100),
};

/** Families whose drawing is made again when the line thickness changes. */
export const RESHAPED_ON_THICKNESS: ReadonlySet<ShapeFamily> = new Set(['ring', 'rectangleFrame', 'ellipseFrame']);

const validValue = (c: ShapeControl, v: unknown): v is number => Number.isInteger(v) && (v as number) >= c.min && (v as number) <= c.max;

/** Every control's value: the stored one when valid, else the usual one. */
export function shapeValues(family: ShapeFamily, shape: GraphicShape | undefined): Record<string, number> {
  const out: Record<string, number> = {};
  for (const c of SHAPE_CONTROLS[family]) out[c.id] = validValue(c, shape?.[c.id]) ? shape![c.id]! : c.usual;
  return out;
}

/** Only the valid values that differ from the usual ones, or undefined. */
export function storedShape(family: ShapeFamily, shape: GraphicShape | undefined): GraphicShape | undefined {
  const out: GraphicShape = {};
  for (const c of SHAPE_CONTROLS[family]) {
    const v = shape?.[c.id];
    if (validValue(c, v) && v !== c.usual) out[c.id] = v;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

/** The shape with one control set; its usual value removes it. */
export function setShapeValue(shape: GraphicShape | undefined, c: ShapeControl, value: number): GraphicShape | undefined {
  const next: GraphicShape = { ...shape };
  if (value === c.usual) delete next[c.id];
  else next[c.id] = value;
  return Object.keys(next).length > 0 ? next : undefined;
}

// ---- paths ------------------------------------------------------------------------------------

type Pt = readonly [number, number];
type Segment = { kind: 'L'; end: Pt } | { kind: 'C'; c1: Pt; c2: Pt; end: Pt };
interface Path {
  start: Pt;
  segments: Segment[];
}

const num = (v: number) => String(Math.round(v * 10) / 10 + 0);
const pt = ([x, y]: Pt) => `${num(x)} ${num(y)}`;

function pathText({ start, segments }: Path): string {
  const body = segments.map((s) => (s.kind === 'L' ? `L${pt(s.end)}` : `C${pt(s.c1)} ${pt(s.c2)} ${pt(s.end)}`)).join('');
  return `M${pt(start)}${body}Z`;
}

/** The same outline run the other way, so that appended after an outer path it cuts a hole. */
function reversed(path: Path): Path {
  const points = [path.start, ...path.segments.map((s) => s.end)];
  const segments: Segment[] = [];
  for (let i = path.segments.length - 1; i >= 0; i -= 1) {
    const s = path.segments[i]!;
    const end = points[i]!;
    segments.push(s.kind === 'L' ? { kind: 'L', end } : { kind: 'C', c1: s.c2, c2: s.c1, end });
  }
  return { start: points[points.length - 1]!, segments };
}

const K_CORNER = 0.4477;
const K_ELLIPSE = 0.5523;

function roundedRectangle(hx: number, hy: number, r: number): Path {
  const k = K_CORNER * r;
  const segments: Segment[] = [];
  const corner = (c1: Pt, c2: Pt, end: Pt) => r > 0 && segments.push({ kind: 'C', c1, c2, end });
  segments.push({ kind: 'L', end: [hx - r, -hy] });
  corner([hx - k, -hy], [hx, -hy + k], [hx, -hy + r]);
  segments.push({ kind: 'L', end: [hx, hy - r] });
  corner([hx, hy - k], [hx - k, hy], [hx - r, hy]);
  segments.push({ kind: 'L', end: [-hx + r, hy] });
  corner([-hx + k, hy], [-hx, hy - k], [-hx, hy - r]);
  segments.push({ kind: 'L', end: [-hx, -hy + r] });
  corner([-hx, -hy + k], [-hx + k, -hy], [-hx + r, -hy]);
  return { start: [-hx + r, -hy], segments };
}

function ellipse(ex: number, ey: number): Path {
  const kx = K_ELLIPSE * ex;
  const ky = K_ELLIPSE * ey;
  return {
    start: [0, -ey],
    segments: [
      { kind: 'C', c1: [kx, -ey], c2: [ex, -ky], end: [ex, 0] },
      { kind: 'C', c1: [ex, ky], c2: [kx, ey], end: [0, ey] },
      { kind: 'C', c1: [-kx, ey], c2: [-ex, ky], end: [-ex, 0] },
      { kind: 'C', c1: [-ex, -ky], c2: [-kx, -ey], end: [0, -ey] },
    ],
  };
}

const half = (v: number) => 6 * v;

function framePath(family: 'rectangleFrame' | 'ellipseFrame', values: Record<string, number>, stroke: number): string {
  const s = stroke / 2;
  const c = s + 12;
  const w = half(values.width!);
  const h = half(values.height!);
  if (family === 'ellipseFrame') return pathText(ellipse(w - s, h - s)) + pathText(reversed(ellipse(w - c, h - c)));
  const r = (values.corners! / 100) * Math.min(w, h);
  return pathText(roundedRectangle(w - s, h - s, Math.max(0, r - s))) + pathText(reversed(roundedRectangle(w - c, h - c, Math.max(0, r - c))));
}

// ---- tapered strokes --------------------------------------------------------------------------

interface StrokePoint {
  x: number;
  y: number;
  nx: number;
  ny: number;
  half: number;
}

function spline(points: readonly Pt[], from: number): string {
  let out = '';
  const at = (i: number) => points[Math.min(points.length - 1, Math.max(0, i))]!;
  for (let i = from; i + 1 < points.length; i += 1) {
    const p0 = at(i - 1);
    const p1 = at(i);
    const p2 = at(i + 1);
    const p3 = at(i + 2);
    const c1: Pt = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2: Pt = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    out += `C${pt(c1)} ${pt(c2)} ${pt(p2)}`;
  }
  return out;
}

function taperedStroke(points: readonly StrokePoint[], taper: number, degrees: number): string {
  const lengths = [0];
  for (let i = 1; i < points.length; i += 1) lengths.push(lengths[i - 1]! + Math.hypot(points[i]!.x - points[i - 1]!.x, points[i]!.y - points[i - 1]!.y));
  const total = lengths[lengths.length - 1]!;
  const a = (degrees * Math.PI) / 180;
  const turn = (x: number, y: number): Pt => [x * Math.cos(a) - y * Math.sin(a), x * Math.sin(a) + y * Math.cos(a)];
  const left: Pt[] = [];
  const right: Pt[] = [];
  points.forEach((p, i) => {
    const c = Math.min(1, Math.min(lengths[i]!, total - lengths[i]!) / taper);
    const w = p.half * (0.2 + 0.8 * c * (2 - c));
    left.push(turn(p.x + p.nx * w, p.y + p.ny * w));
    right.push(turn(p.x - p.nx * w, p.y - p.ny * w));
  });
  const back = [...right].reverse();
  const l0 = left[0]!;
  const lEnd = left[left.length - 1]!;
  const rEnd = right[right.length - 1]!;
  const r0 = right[0]!;
  return `M${pt(l0)}${spline(left, 0)}C${pt(lEnd)} ${pt(rEnd)} ${pt(rEnd)}${spline(back, 0)}C${pt(r0)} ${pt(l0)} ${pt(l0)}Z`;
}

const sp = (x: number, e: number) => Math.sign(x) * Math.abs(x) ** e;

function ringPath(values: Record<string, number>, stroke: number): string {
  const rx = 6 * values.width!;
  const ry = 6 * values.height!;
  const a = Math.min(rx, ry);
  const o = Math.min(1, a / 348);
  const l = o ** 0.7 * 95;
  const u = Math.max(l, Math.min(l + 1.12 * Math.max(0, stroke - 53), 0.7 * a));
  const d = 1 - 0.28 * Math.min(1, Math.max(0, (Math.max(rx, ry) / a - 100 / 58) / (5 - 100 / 58)));
  const f = -Math.PI / 2 + Math.min((150 * Math.sqrt(o)) / rx, 1);
  const p = (3 * Math.PI) / 2 + Math.min((300 * Math.sqrt(o)) / rx, 1.2);
  const points: StrokePoint[] = [];
  for (let k = 0; k <= 96; k += 1) {
    const t = k / 96;
    const th = f + (p - f) * t;
    let nx = sp(Math.cos(th), 2 - d) / rx;
    let ny = sp(Math.sin(th), 2 - d) / ry;
    const len = Math.hypot(nx, ny) || 1;
    nx /= len;
    ny /= len;
    const g = u * (0.5 - t) + o * (13 * Math.sin(3 * th + 0.7) + 6 * Math.sin(5 * th + 2.1));
    points.push({ x: rx * sp(Math.cos(th), d) + nx * g, y: ry * sp(Math.sin(th), d) + ny * g, nx, ny, half: 9 + 3 * Math.cos(2 * th) + Math.sin(th) });
  }
  return taperedStroke(points, 170 * Math.sqrt(o), -4);
}

function underlinePath(values: Record<string, number>): string {
  const n = 14 * values.length!;
  const r = Math.min(1, n / 800);
  const b = (values.curve! / 100) * 0.2 * n;
  const raw: Pt[] = [];
  for (let k = 0; k <= 48; k += 1) {
    const t = k / 48;
    const w = r * (4 * Math.sin(7 * t + 0.6) + 2.5 * Math.sin(13 * t + 2));
    raw.push([n * (t - 0.5), w - b * 4 * t * (1 - t)]);
  }
  const points = raw.map(([x, y], k): StrokePoint => {
    const prev = raw[Math.max(0, k - 1)]!;
    const next = raw[Math.min(raw.length - 1, k + 1)]!;
    const dx = next[0] - prev[0];
    const dy = next[1] - prev[1];
    const len = Math.hypot(dx, dy) || 1;
    return { x, y, nx: dy / len, ny: -dx / len, half: 18 - (11 * k) / 48 };
  });
  return taperedStroke(points, 110 * r, -6);
}

/** The family's drawing for these control values and line width; undefined for the hand-drawn arrow. */
export function familyPath(family: ShapeFamily, shape: GraphicShape | undefined, stroke: number): string | undefined {
  const values = shapeValues(family, shape);
  switch (family) {
    case 'rectangleFrame':
    case 'ellipseFrame':
      return framePath(family, values, stroke);
    case 'filledRectangle':
      return pathText(roundedRectangle(half(values.width!), half(values.height!), (values.corners! / 100) * Math.min(half(values.width!), half(values.height!))));
    case 'filledEllipse':
      return pathText(ellipse(half(values.width!), half(values.height!)));
    case 'ring':
      return ringPath(values, stroke);
    case 'underline':
      return underlinePath(values);
    case 'arrow':
      return undefined;
  }
}

const TITLES: Partial<Record<ShapeFamily, string>> = {
  ring: 'Circle',
  ellipseFrame: 'Circle',
  filledEllipse: 'Circle',
  underline: 'Underline',
  rectangleFrame: 'Rectangle',
  filledRectangle: 'Rectangle',
};

export type Box = readonly [number, number, number, number];

/** The text of a family's SVG file for a colour, line width and view box. */
export function bundledFile(family: Exclude<ShapeFamily, 'arrow'>, look: { color: string; stroke: number }, box: Box): string {
  const join = family === 'rectangleFrame' ? ' stroke-linejoin="miter"' : '';
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${box[2]}" height="${box[3]}" viewBox="${box.join(' ')}" color="${look.color}" ` +
    `fill="currentColor" stroke="currentColor" stroke-width="${look.stroke}" stroke-linejoin="round">` +
    `<title>${TITLES[family]}</title><!-- drawn by graphicShapes -->` +
    `<path d="${familyPath(family, undefined, look.stroke)}"${join}/></svg>\n`
  );
}

/** The arrow: a shaft outline and the two strokes of its head, drawn freely from (70, 200) to the tip (1863, 174). */
export function arrowFile(color: string, stroke: number): string {
  const shaft = 'M70 188C420 560 1500 700 1845 166L1849 190C1510 726 410 590 70 212Z';
  const headTop = 'M1863 174C1800 166 1740 156 1690 150L1694 138C1750 142 1810 152 1868 164Z';
  const headBottom = 'M1863 178C1840 230 1815 290 1790 340L1778 334C1800 284 1826 226 1852 172Z';
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="1874" height="594" viewBox="37 133 1874 594" color="${color}" ` +
    `fill="currentColor" stroke="currentColor" stroke-width="${stroke}" stroke-linejoin="round">` +
    `<title>Hand-drawn arrow</title><path d="${shaft}"/><path d="${headTop}"/><path d="${headBottom}"/></svg>\n`
  );
}
