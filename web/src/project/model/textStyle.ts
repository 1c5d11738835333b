// The `text` record of a text clip: content, font, size, colours, position, spacing, outline, drop
// shadow, background box, the rich-text ranges that give parts of the text their own colour, size,
// font or weight, and the animation flags. `normalizeTextStyle` is the one reader of that record.

import {
  clampNumber,
  isFiniteNumber,
  isPlainObject,
  normalizeColor,
  put,
  type JsonRecord,
} from './values';
import { normalizeAnimationFlags } from './animationFlags';
import { normalizeCustomFontRef, type CustomFont } from './customFontRef';
import { DEFAULT_FONT_FAMILY, fontEntry, normalizeFontFamily } from './fontCatalogue';

export interface TextRange {
  start: number;
  end: number;
}
export interface ColorRange extends TextRange {
  color: string;
}
export interface FontSizeRange extends TextRange {
  fontSize: number;
  baseFontSize: number;
}
export interface FontFamilyRange extends TextRange {
  fontFamily?: string;
  customFont?: CustomFont;
}
export interface FontWeightRange extends TextRange {
  fontWeight: number;
}

export interface TextStyle {
  content: string;
  color: string;
  fontSize: number;
  x: number;
  y: number;
  fontFamily: string;
  fontWeight?: number;
  customFont?: CustomFont;
  align: 'left' | 'center' | 'right';
  letterSpacing: number;
  lineHeight: number;
  colorRanges: ColorRange[];
  fontSizeRanges?: FontSizeRange[];
  fontFamilyRanges?: FontFamilyRange[];
  fontWeightRanges?: FontWeightRange[];
  outlineColor: string;
  outlineWidth: number;
  dropShadow?: boolean;
  dropShadowColor?: string;
  dropShadowIntensity?: number;
  background?: boolean;
  backgroundColor?: string;
  backgroundOpacity?: number;
  backgroundRadius?: number;
  backgroundPaddingX?: number;
  backgroundPaddingY?: number;
  [flag: string]: unknown;
}

export const TEXT_LIMITS = {
  fontSize: { min: 8, max: 600, fallback: 96 },
  letterSpacing: { min: -10, max: 40, fallback: 0 },
  lineHeight: { min: 0.8, max: 2.5, fallback: 1.2 },
  outlineWidth: { min: 0, max: 20, fallback: 0 },
  x: { min: 0, max: 100, fallback: 50 },
  y: { min: 0, max: 100, fallback: 50 },
  dropShadowIntensity: { min: 0, max: 200, fallback: 100 },
  backgroundOpacity: { min: 0, max: 100, fallback: 80 },
  backgroundRadius: { min: 0, max: 100, fallback: 30 },
  backgroundPaddingX: { min: 0, max: 200, fallback: 40 },
  backgroundPaddingY: { min: 0, max: 200, fallback: 10 },
} as const;

export const DEFAULT_TEXT_WEIGHT = 700;
const RANGE_CAP = 1000;

/** A colour of the text model: surrounding blanks ignored, then the hex colour rule. */
export const parseHexColor = (value: unknown): string | undefined =>
  typeof value === 'string' ? normalizeColor(value.trim()) : undefined;

/** A finite number rounded to the nearest hundred within 100..900. */
export function normalizeWeight(value: unknown): number | undefined {
  if (!isFiniteNumber(value)) return undefined;
  return Math.min(900, Math.max(100, Math.round(value / 100) * 100));
}

const limit = (value: unknown, key: keyof typeof TEXT_LIMITS) => {
  const spec = TEXT_LIMITS[key];
  return clampNumber(value, spec.min, spec.max, spec.fallback);
};

// ---- rich-text ranges -----------------------------------------------------------------------

/**
 * Sets [start, end) to a value (or clears it when `value` is undefined): the span is cut out of every
 * range, the new range added, and neighbours that touch and hold the same value merged.
 */
export function setSpan<R extends TextRange>(
  ranges: readonly R[],
  start: number,
  end: number,
  value: Omit<R, 'start' | 'end'> | undefined,
  same: (a: R, b: R) => boolean,
): R[] {
  if (start >= end) return [...ranges];
  const cut: R[] = [];
  for (const range of ranges) {
    if (range.end <= start || range.start >= end) {
      cut.push(range);
      continue;
    }
    if (range.start < start) cut.push({ ...range, end: start });
    if (range.end > end) cut.push({ ...range, start: end });
  }
  if (value !== undefined) cut.push({ start, end, ...value } as R);
  cut.sort((a, b) => a.start - b.start);
  const merged: R[] = [];
  for (const range of cut) {
    const last = merged[merged.length - 1];
    if (last && last.end === range.start && same(last, range)) last.end = range.end;
    else merged.push({ ...range });
  }
  return merged;
}

function readRanges<R extends TextRange>(
  stored: unknown,
  length: number,
  readValue: (entry: JsonRecord) => Omit<R, 'start' | 'end'> | null | undefined,
  same: (a: R, b: R) => boolean,
): R[] {
  if (!Array.isArray(stored)) return [];
  let ranges: R[] = [];
  for (const entry of stored.slice(0, RANGE_CAP)) {
    if (!isPlainObject(entry) || !Number.isInteger(entry.start) || !Number.isInteger(entry.end))
      continue;
    // undefined: no valid value, skip; null: the style's own value, which clears the span.
    const value = readValue(entry);
    if (value === undefined) continue;
    const start = Math.min(length, Math.max(0, entry.start as number));
    const end = Math.min(length, Math.max(0, entry.end as number));
    if (start >= end) continue;
    ranges = setSpan(ranges, start, end, value ?? undefined, same);
  }
  return ranges;
}

/** Two fonts are one when their custom font ids match, or, without custom fonts, their family ids. */
export const sameFont = (
  a: Pick<FontFamilyRange, 'fontFamily' | 'customFont'>,
  b: Pick<FontFamilyRange, 'fontFamily' | 'customFont'>,
) =>
  a.customFont || b.customFont
    ? a.customFont?.id === b.customFont?.id
    : (a.fontFamily ?? DEFAULT_FONT_FAMILY) === (b.fontFamily ?? DEFAULT_FONT_FAMILY);

// ---- the record -----------------------------------------------------------------------------

/** The normalised `text` record, or null when the value is not an object. */
export function normalizeTextStyle(raw: unknown): TextStyle | null {
  if (!isPlainObject(raw)) return null;
  const content = typeof raw.content === 'string' ? raw.content.replace(/\r\n?/g, '\n') : '';
  const length = content.length;
  const fontSize = limit(raw.fontSize, 'fontSize');
  const customFont = normalizeCustomFontRef(raw.customFont);
  const fontWeight = normalizeWeight(raw.fontWeight);
  const style = {
    content,
    color: parseHexColor(raw.color) ?? '#ffffff',
    fontSize,
    x: limit(raw.x, 'x'),
    y: limit(raw.y, 'y'),
    fontFamily: normalizeFontFamily(raw.fontFamily),
  } as TextStyle;
  put(style, 'fontWeight', fontWeight);
  put(style, 'customFont', customFont);
  style.align = raw.align === 'left' || raw.align === 'right' ? raw.align : 'center';
  style.letterSpacing = limit(raw.letterSpacing, 'letterSpacing');
  style.lineHeight = limit(raw.lineHeight, 'lineHeight');

  style.colorRanges = readRanges<ColorRange>(
    raw.colorRanges,
    length,
    (e) => {
      const color = parseHexColor(e.color);
      return color === undefined ? undefined : { color };
    },
    (a, b) => a.color === b.color,
  );
  const sizes = readRanges<FontSizeRange>(
    raw.fontSizeRanges,
    length,
    (e) => {
      if (!isFiniteNumber(e.fontSize)) return undefined;
      const size = clampNumber(e.fontSize, 8, 600, fontSize);
      const base = isFiniteNumber(e.baseFontSize)
        ? clampNumber(e.baseFontSize, 8, 600, fontSize)
        : fontSize;
      return size === base ? null : { fontSize: size, baseFontSize: base };
    },
    (a, b) => a.fontSize === b.fontSize && a.baseFontSize === b.baseFontSize,
  );
  if (sizes.length > 0) style.fontSizeRanges = sizes;
  const families = readRanges<FontFamilyRange>(
    raw.fontFamilyRanges,
    length,
    (e) => {
      const custom = normalizeCustomFontRef(e.customFont);
      const family =
        typeof e.fontFamily === 'string' && fontEntry(e.fontFamily) ? e.fontFamily : undefined;
      const value: Omit<FontFamilyRange, 'start' | 'end'> | undefined = custom
        ? { customFont: custom }
        : family
          ? { fontFamily: family }
          : undefined;
      if (value === undefined) return undefined;
      return sameFont(value as FontFamilyRange, style) ? null : value;
    },
    sameFont,
  );
  if (families.length > 0) style.fontFamilyRanges = families;
  const ownWeight = fontWeight ?? DEFAULT_TEXT_WEIGHT;
  const weights = readRanges<FontWeightRange>(
    raw.fontWeightRanges,
    length,
    (e) => {
      const weight = normalizeWeight(e.fontWeight);
      if (weight === undefined) return undefined;
      return weight === ownWeight ? null : { fontWeight: weight };
    },
    (a, b) => a.fontWeight === b.fontWeight,
  );
  if (weights.length > 0) style.fontWeightRanges = weights;

  style.outlineColor = parseHexColor(raw.outlineColor) ?? '#000000';
  style.outlineWidth = limit(raw.outlineWidth, 'outlineWidth');
  if (typeof raw.dropShadow === 'boolean') style.dropShadow = raw.dropShadow;
  put(style, 'dropShadowColor', parseHexColor(raw.dropShadowColor));
  if (isFiniteNumber(raw.dropShadowIntensity)) {
    style.dropShadowIntensity = limit(raw.dropShadowIntensity, 'dropShadowIntensity');
  }
  if (typeof raw.background === 'boolean') style.background = raw.background;
  put(style, 'backgroundColor', parseHexColor(raw.backgroundColor));
  for (const key of [
    'backgroundOpacity',
    'backgroundRadius',
    'backgroundPaddingX',
    'backgroundPaddingY',
  ] as const) {
    if (isFiniteNumber(raw[key])) style[key] = limit(raw[key], key);
  }
  Object.assign(style, normalizeAnimationFlags(raw));
  return style;
}
