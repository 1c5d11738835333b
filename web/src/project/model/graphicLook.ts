// The look of a vector element graphic (colour, line thickness, outline, drop shadow and shape
// controls), as a project source stores it under `elementGraphic.look`.

import { isFiniteNumber, isPlainObject } from './values';
import { parseHexColor } from './textStyle';

export interface LookOutline {
  color: string;
  thickness: number;
}

export interface LookShadow {
  color: string;
  intensity: number;
}

export const SHAPE_KEYS = ['curve', 'width', 'height', 'length', 'corners'] as const;
const LEGACY_SHAPE_KEYS: readonly string[] = ['curve', 'width', 'height'];
export type GraphicShape = Partial<Record<(typeof SHAPE_KEYS)[number], number>>;

export interface ElementGraphicLook {
  color: string;
  thickness: number;
  outline?: LookOutline;
  shadow?: LookShadow;
  shape?: GraphicShape;
}

const integerIn = (v: unknown, min: number, max: number): v is number =>
  Number.isInteger(v) && (v as number) >= min && (v as number) <= max;

/** An outline of a graphic or still look: a colour and a thickness of 1..100. */
export function normalizeLookOutline(value: unknown): LookOutline | undefined {
  if (!isPlainObject(value)) return undefined;
  const color = parseHexColor(value.color);
  return color !== undefined && integerIn(value.thickness, 1, 100)
    ? { color, thickness: value.thickness }
    : undefined;
}

/** A drop shadow of a graphic or still look: a colour and an intensity clamped to 0..200. */
export function normalizeLookShadow(value: unknown): LookShadow | undefined {
  if (!isPlainObject(value) || !isFiniteNumber(value.intensity)) return undefined;
  const color = parseHexColor(value.color);
  if (color === undefined) return undefined;
  return { color, intensity: Math.round(Math.min(200, Math.max(0, value.intensity))) };
}

/** The look, or undefined when its colour or thickness is invalid; a bad outline or shadow is dropped alone. */
export function normalizeGraphicLook(value: unknown): ElementGraphicLook | undefined {
  if (!isPlainObject(value)) return undefined;
  const color = parseHexColor(value.color);
  if (color === undefined || !integerIn(value.thickness, 0, 100)) return undefined;
  const look: ElementGraphicLook = { color, thickness: value.thickness };
  const outline = normalizeLookOutline(value.outline);
  if (outline) look.outline = outline;
  const shadow = normalizeLookShadow(value.shadow);
  if (shadow) look.shadow = shadow;
  // Older looks kept curve, width and height at the top level; the shape object wins.
  const stored = isPlainObject(value.shape) ? value.shape : {};
  const shape: GraphicShape = {};
  for (const key of SHAPE_KEYS) {
    const v =
      key in stored ? stored[key] : LEGACY_SHAPE_KEYS.includes(key) ? value[key] : undefined;
    if (integerIn(v, -1000, 1000)) shape[key] = v;
  }
  if (Object.keys(shape).length > 0) look.shape = shape;
  return look;
}

export function sameGraphicLook(a: unknown, b: unknown): boolean {
  const x = normalizeGraphicLook(a);
  const y = normalizeGraphicLook(b);
  if (!x || !y) return x === y;
  return (
    x.color === y.color &&
    x.thickness === y.thickness &&
    x.outline?.color === y.outline?.color &&
    x.outline?.thickness === y.outline?.thickness &&
    x.shadow?.color === y.shadow?.color &&
    x.shadow?.intensity === y.shadow?.intensity &&
    SHAPE_KEYS.every((key) => x.shape?.[key] === y.shape?.[key])
  );
}

/** A text equal for equal looks, so a committed look can be recognised once the document has it. */
export function graphicLookKey(look: ElementGraphicLook): string {
  const shape = SHAPE_KEYS.filter((key) => look.shape?.[key] !== undefined).map((key) => [key, look.shape![key]]);
  return [look.color, look.thickness, look.outline?.color ?? '', look.outline?.thickness ?? '', look.shadow?.color ?? '', look.shadow?.intensity ?? '', JSON.stringify(Object.fromEntries(shape))].join('|');
}
