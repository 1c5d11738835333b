// The faces and rich-text ranges of a text record: which catalogue font (or custom font) and weight
// a text or a run is drawn in, setting and clearing ranges over a selection, carrying ranges across
// an edit of the content, and cutting the content into lines of runs that each hold one look.

import { clampNumber } from './values';
import { customFontFamily, type CustomFont } from './customFontRef';
import { DEFAULT_FONT_FAMILY, fontEntry, type FontCatalogueEntry } from './fontCatalogue';
import {
  DEFAULT_TEXT_WEIGHT,
  sameFont,
  setSpan,
  TEXT_LIMITS,
  type ColorRange,
  type FontFamilyRange,
  type FontSizeRange,
  type FontWeightRange,
  type TextRange,
  type TextStyle,
} from './textStyle';

// ---- faces ----------------------------------------------------------------------------------

export interface FaceStyle {
  fontFamily?: string;
  customFont?: CustomFont;
  fontWeight?: number;
}

/** A font as a range or a toolbar choice names it: a catalogue id or a custom font. */
export type FontChoice = { fontFamily: string; customFont?: undefined } | { customFont: CustomFont; fontFamily?: undefined };

/** The custom font as an entry when set, else the catalogue entry of the family, else Inter. */
export function resolveFontEntry(style: FaceStyle): FontCatalogueEntry {
  if (style.customFont) {
    return { id: `custom:${style.customFont.id}`, label: style.customFont.label, family: customFontFamily(style.customFont), fallback: 'sans-serif', weights: [DEFAULT_TEXT_WEIGHT] };
  }
  return fontEntry(style.fontFamily ?? DEFAULT_FONT_FAMILY) ?? fontEntry(DEFAULT_FONT_FAMILY)!;
}

/** The family list as a style sheet names it, e.g. 'Inter Variable', sans-serif. */
export function fontFamilyCss(style: FaceStyle): string {
  const entry = resolveFontEntry(style);
  return `'${entry.family}', ${entry.fallback}`;
}

export const availableWeights = (style: FaceStyle): readonly number[] => resolveFontEntry(style).weights;

/** The offered weight nearest the wanted one (700 when none is set); a tie goes to the heavier. */
export function resolvedWeight(style: FaceStyle): number {
  const wanted = style.fontWeight ?? DEFAULT_TEXT_WEIGHT;
  let best = DEFAULT_TEXT_WEIGHT;
  let distance = Infinity;
  for (const weight of availableWeights(style)) {
    const d = Math.abs(weight - wanted);
    if (d < distance || (d === distance && weight > best)) {
      best = weight;
      distance = d;
    }
  }
  return best;
}

export const fontShorthand = (style: FaceStyle, px: number) => `${resolvedWeight(style)} ${px}px ${fontFamilyCss(style)}`;

// ---- lines and labels -----------------------------------------------------------------------

export const textLines = (content: string) => content.replace(/\r\n?/g, '\n').split('\n');

/** The first non-blank line, trimmed, else "Text". */
export function textLabel(style: Pick<TextStyle, 'content'>): string {
  return textLines(style.content).find((line) => line.trim() !== '')?.trim() ?? 'Text';
}

// ---- setting spans --------------------------------------------------------------------------

const sameColor = (a: ColorRange, b: ColorRange) => a.color === b.color;
const sameSize = (a: FontSizeRange, b: FontSizeRange) => a.fontSize === b.fontSize && a.baseFontSize === b.baseFontSize;
const sameWeight = (a: FontWeightRange, b: FontWeightRange) => a.fontWeight === b.fontWeight;

export const setColorRange = (ranges: readonly ColorRange[], start: number, end: number, color: string) => setSpan(ranges, start, end, { color }, sameColor);

/** The ranges with [start, end) cut out of them. */
export const removeRangeSpan = <R extends TextRange>(ranges: readonly R[], start: number, end: number): R[] => setSpan(ranges, start, end, undefined, () => false);

/** Sets a size over a span; a size equal to the base clears the span instead. */
export function setFontSizeRange(ranges: readonly FontSizeRange[], start: number, end: number, size: number, base: number): FontSizeRange[] {
  const fontSize = clampNumber(size, TEXT_LIMITS.fontSize.min, TEXT_LIMITS.fontSize.max, base);
  if (fontSize === base) return removeRangeSpan(ranges, start, end);
  return setSpan(ranges, start, end, { fontSize, baseFontSize: base }, sameSize);
}

/** Sets a font over a span; the style's own font clears the span instead. */
export function setFontFamilyRange(style: TextStyle, start: number, end: number, font: FontChoice): FontFamilyRange[] {
  const ranges = style.fontFamilyRanges ?? [];
  if (sameFont(font, style)) return removeRangeSpan(ranges, start, end);
  const value = font.customFont ? { customFont: font.customFont } : { fontFamily: font.fontFamily };
  return setSpan<FontFamilyRange>(ranges, start, end, value, sameFont);
}

/** Sets a weight over a span; the style's own weight (700 when absent) clears the span instead. */
export function setFontWeightRange(style: TextStyle, start: number, end: number, weight: number): FontWeightRange[] {
  const ranges = style.fontWeightRanges ?? [];
  if (weight === (style.fontWeight ?? DEFAULT_TEXT_WEIGHT)) return removeRangeSpan(ranges, start, end);
  return setSpan(ranges, start, end, { fontWeight: weight }, sameWeight);
}

// ---- carrying ranges over an edit -----------------------------------------------------------

const valueKey = (range: TextRange) =>
  JSON.stringify(Object.entries(range).filter(([key]) => key !== 'start' && key !== 'end').sort(([a], [b]) => (a < b ? -1 : 1)));

/**
 * The ranges of `before` moved onto `after`. Inserted text takes the look of its anchor: the first
 * replaced character, else the character before the insertion, else the text's first character.
 */
export function remapRanges<R extends TextRange>(before: string, after: string, ranges: readonly R[]): R[] {
  let p = 0;
  while (p < before.length && p < after.length && before[p] === after[p]) p += 1;
  let q = 0;
  while (q < before.length - p && q < after.length - p && before[before.length - 1 - q] === after[after.length - 1 - q]) q += 1;
  const oldEnd = before.length - q;
  const newEnd = after.length - q;
  const shift = after.length - before.length;
  const anchor = newEnd === p ? undefined : oldEnd > p ? p : p > 0 ? p - 1 : before.length > 0 ? 0 : undefined;
  const pieces: R[] = [];
  for (const range of ranges) {
    if (anchor !== undefined && range.start <= anchor && anchor < range.end) {
      pieces.push({ ...range, start: Math.min(range.start, p), end: range.end >= oldEnd ? range.end + shift : newEnd });
      continue;
    }
    if (range.start < p) pieces.push({ ...range, end: Math.min(range.end, p) });
    if (range.end > oldEnd) pieces.push({ ...range, start: Math.max(range.start, oldEnd) + shift, end: range.end + shift });
  }
  // Pieces of one range on both sides of a deletion meet again: merge them back.
  const merged: R[] = [];
  for (const piece of pieces.filter((r) => r.end > r.start).sort((a, b) => a.start - b.start)) {
    const last = merged[merged.length - 1];
    if (last && last.end >= piece.start && valueKey(last) === valueKey(piece)) last.end = Math.max(last.end, piece.end);
    else merged.push({ ...piece });
  }
  return merged;
}

export type StyleRanges = Pick<TextStyle, 'colorRanges' | 'fontSizeRanges' | 'fontFamilyRanges' | 'fontWeightRanges'>;

/** The four range lists of a style carried over an edit of its content. */
export function remapStyleRanges(before: string, after: string, style: StyleRanges): StyleRanges {
  const out: StyleRanges = { colorRanges: remapRanges(before, after, style.colorRanges ?? []) };
  if (style.fontSizeRanges) out.fontSizeRanges = remapRanges(before, after, style.fontSizeRanges);
  if (style.fontFamilyRanges) out.fontFamilyRanges = remapRanges(before, after, style.fontFamilyRanges);
  if (style.fontWeightRanges) out.fontWeightRanges = remapRanges(before, after, style.fontWeightRanges);
  return out;
}

export const hasFaceRanges = (style: TextStyle) =>
  (style.fontSizeRanges?.length ?? 0) > 0 || (style.fontFamilyRanges?.length ?? 0) > 0 || (style.fontWeightRanges?.length ?? 0) > 0;

// ---- runs -----------------------------------------------------------------------------------

/** A size range keeps its proportion to the base size when the base changes. */
export function effectiveRangeSize(style: Pick<TextStyle, 'fontSize'>, range: FontSizeRange): number {
  const size = (range.fontSize * style.fontSize) / range.baseFontSize;
  return Math.min(TEXT_LIMITS.fontSize.max, Math.max(TEXT_LIMITS.fontSize.min, size));
}

export interface TextRun {
  text: string;
  /** Offset of the run's first character in the content. */
  start: number;
  color: string;
  fontSize?: number;
  font?: FontChoice;
  fontWeight?: number;
}

const covering = <R extends TextRange>(ranges: readonly R[] | undefined, at: number) => ranges?.find((r) => r.start <= at && at < r.end);

/** Per line, the runs of one look, cut at every range edge. */
export function textRuns(style: TextStyle): TextRun[][] {
  const edges = [style.colorRanges, style.fontSizeRanges, style.fontFamilyRanges, style.fontWeightRanges].flatMap((list) => (list ?? []).flatMap((r) => [r.start, r.end]));
  const lines: TextRun[][] = [];
  let at = 0;
  for (const line of style.content.split('\n')) {
    const end = at + line.length;
    const cuts = [...new Set([at, end, ...edges.filter((e) => e > at && e < end)])].sort((a, b) => a - b);
    const runs: TextRun[] = [];
    for (let i = 0; i + 1 < cuts.length; i += 1) {
      const from = cuts[i]!;
      const run: TextRun = { text: style.content.slice(from, cuts[i + 1]), start: from, color: covering(style.colorRanges, from)?.color ?? style.color };
      const size = covering(style.fontSizeRanges, from);
      if (size) run.fontSize = effectiveRangeSize(style, size);
      const family = covering(style.fontFamilyRanges, from);
      if (family) run.font = family.customFont ? { customFont: family.customFont } : { fontFamily: family.fontFamily ?? DEFAULT_FONT_FAMILY };
      const weight = covering(style.fontWeightRanges, from);
      if (weight) run.fontWeight = weight.fontWeight;
      runs.push(run);
    }
    lines.push(runs);
    at = end + 1;
  }
  return lines;
}

/** The face a run is drawn in: its own font and weight over the style's. */
export function runFace(style: TextStyle, run: Pick<TextRun, 'font' | 'fontWeight'>): FaceStyle {
  const font = run.font ?? (style.customFont ? { customFont: style.customFont } : { fontFamily: style.fontFamily });
  const face: FaceStyle = font.customFont ? { customFont: font.customFont } : { fontFamily: font.fontFamily };
  const weight = run.fontWeight ?? style.fontWeight;
  if (weight !== undefined) face.fontWeight = weight;
  return face;
}

/** The common effective size over [start, end), or null when the characters differ. */
export function selectionFontSize(style: TextStyle, start: number, end: number): number | null {
  const sizes = new Set<number>();
  const sizeAt = (at: number) => {
    const range = covering(style.fontSizeRanges, at);
    return range ? effectiveRangeSize(style, range) : style.fontSize;
  };
  if (start >= end) return sizeAt(start);
  for (let at = start; at < end; at += 1) sizes.add(sizeAt(at));
  const list = [...sizes];
  return list.every((size) => Math.abs(size - list[0]!) <= 1e-6) ? list[0]! : null;
}

/** The common colour over [start, end), or null when the characters differ. */
export function selectionColor(style: TextStyle, start: number, end: number): string | null {
  const colorAt = (at: number) => covering(style.colorRanges, at)?.color ?? style.color;
  if (start >= end) return colorAt(start);
  const first = colorAt(start);
  for (let at = start + 1; at < end; at += 1) if (colorAt(at) !== first) return null;
  return first;
}

/** The common font over [start, end) (the one at `start` when collapsed), or null when it is mixed. */
export function selectionFont(style: TextStyle, start: number, end: number): FontChoice | null {
  const fontAt = (at: number): FontChoice => {
    const range = covering(style.fontFamilyRanges, at);
    if (range) return range.customFont ? { customFont: range.customFont } : { fontFamily: range.fontFamily ?? DEFAULT_FONT_FAMILY };
    return style.customFont ? { customFont: style.customFont } : { fontFamily: style.fontFamily };
  };
  const first = fontAt(start);
  for (let at = start + 1; at < end; at += 1) if (!sameFont(fontAt(at), first)) return null;
  return first;
}
