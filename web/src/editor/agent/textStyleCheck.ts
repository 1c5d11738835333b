// The text style an assistant gives to add_text, set_text and save_text_preset, checked key by key
// and turned into the keys of the text record ("text" is the record's content). Nothing is dropped
// quietly: a key the style does not know, or a value out of its range, refuses the request by name.

import { fontEntry } from '../../project/model/fontCatalogue';
import { bounded, flag, isHexColor, isRecord, oneOf, refuse } from './argumentRules';

const TEXT_LIMIT = 2000;
const RANGE_LIMIT = 1000;
const FONT_ID = /^[0-9a-f]{64}$/;

const NUMBERS: Readonly<Record<string, readonly [number, number]>> = {
  fontSize: [8, 600],
  x: [0, 100],
  y: [0, 100],
  letterSpacing: [-10, 40],
  lineHeight: [0.8, 2.5],
  outlineWidth: [0, 20],
  dropShadowIntensity: [0, 100],
  backgroundOpacity: [0, 100],
  backgroundRadius: [0, 100],
  backgroundPaddingX: [0, 200],
  backgroundPaddingY: [0, 200],
};
const COLORS = ['color', 'outlineColor', 'dropShadowColor', 'backgroundColor'];
const SWITCHES = ['dropShadow', 'background', 'outMatchesIn', 'popIn', 'popOut', 'zoomIn', 'zoomOut', 'blurIn', 'blurOut', 'typewriterIn', 'typewriterOut', 'staggerIn', 'staggerOut'];
const DIRECTED = ['slideIn', 'slideOut', 'slideRevealIn', 'slideRevealOut', 'wipeIn', 'wipeOut'];
const DIRECTIONS = ['up', 'down', 'left', 'right', null] as const;
const UNITS = ['word', 'character', 'line', null] as const;

/** An imported font as the text record names it: its 64-digit id and a label. */
export function fontReference(name: string, value: unknown): { id: string; label: string } {
  const ok = isRecord(value) && typeof value.id === 'string' && FONT_ID.test(value.id) && typeof value.label === 'string' && value.label.trim() !== '';
  return ok ? { id: value.id as string, label: value.label as string } : refuse(`${name} must be an imported font reference or null to clear it.`);
}

const builtInFont = (name: string, value: unknown): string =>
  typeof value === 'string' && fontEntry(value) !== undefined ? value : refuse(`${name} must be a built-in font id.`);

const weight = (name: string, value: unknown): number =>
  Number.isInteger(value) && (value as number) >= 100 && (value as number) <= 900 && (value as number) % 100 === 0
    ? (value as number)
    : refuse(`${name} must be one of 100, 200, 300, 400, 500, 600, 700, 800 or 900.`);

/** One range list: at most 1,000 spans of whole start and end, end above start, each with its own value. */
function ranges(name: string, value: unknown, own: (entry: Record<string, unknown>) => Record<string, unknown>): Record<string, unknown>[] {
  if (!Array.isArray(value) || value.length > RANGE_LIMIT) return refuse(`${name} must be a list of at most ${RANGE_LIMIT} ranges.`);
  return value.map((entry) => {
    if (!isRecord(entry)) return refuse(`${name}[] must be {start, end, ...}.`);
    const { start, end } = entry;
    if (!Number.isInteger(start) || !Number.isInteger(end) || (start as number) < 0 || (end as number) <= (start as number))
      refuse(`${name}[].start and end must be whole numbers from 0, end above start.`);
    return { start, end, ...own(entry) };
  });
}

const RANGE_LISTS: Readonly<Record<string, (entry: Record<string, unknown>) => Record<string, unknown>>> = {
  colorRanges: (e) => (isHexColor(e.color) ? { color: e.color } : refuse('colorRanges[].color must be a hex color like "#ffffff".')),
  fontSizeRanges: (e) => ({
    fontSize: bounded('fontSizeRanges[].fontSize', e.fontSize, 8, 600),
    ...(e.baseFontSize === undefined ? {} : { baseFontSize: bounded('fontSizeRanges[].baseFontSize', e.baseFontSize, 8, 600) }),
  }),
  fontFamilyRanges: (e) =>
    e.customFont !== undefined && e.customFont !== null
      ? { customFont: fontReference('fontFamilyRanges[].customFont', e.customFont) }
      : { fontFamily: builtInFont('fontFamilyRanges[].fontFamily', e.fontFamily) },
  fontWeightRanges: (e) => ({ fontWeight: weight('fontWeightRanges[].fontWeight', e.fontWeight) }),
};

/** The checked style as text-record keys; a null choice clears that key. */
export function checkTextStyle(style: Record<string, unknown>): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(style)) {
    if (key === 'text') {
      if (typeof value !== 'string' || value.length > TEXT_LIMIT) refuse(`text must be at most ${TEXT_LIMIT} characters.`);
      record.content = value;
    } else if (Object.hasOwn(NUMBERS, key)) {
      const [least, most] = NUMBERS[key]!;
      record[key] = bounded(key, value, least, most);
    } else if (COLORS.includes(key)) {
      record[key] = isHexColor(value) ? value : refuse(`${key} must be a hex color like "#ffffff".`);
    } else if (SWITCHES.includes(key)) {
      record[key] = flag(key, value);
    } else if (DIRECTED.includes(key)) {
      record[key] = oneOf(value, DIRECTIONS, `${key} must be up, down, left, right or null.`);
    } else if (key === 'animateByIn' || key === 'animateByOut') {
      record[key] = oneOf(value, UNITS, `${key} must be word, character, line or null.`);
    } else if (key === 'loop') {
      record[key] = oneOf(value, ['breathe', 'float', null] as const, 'loop must be breathe, float or null.');
    } else if (key === 'align') {
      record[key] = oneOf(value, ['left', 'center', 'right'] as const, 'align must be left, center or right.');
    } else if (key === 'fontFamily') {
      record[key] = builtInFont(key, value);
    } else if (key === 'fontWeight') {
      record[key] = weight(key, value);
    } else if (key === 'customFont') {
      record[key] = value === null ? null : fontReference(key, value);
    } else if (Object.hasOwn(RANGE_LISTS, key)) {
      record[key] = ranges(key, value, RANGE_LISTS[key]!);
    } else refuse(`Unknown text setting ${key}.`);
  }
  return record;
}

/** The text record with a checked style laid over it; a null key is taken out. */
export function overlayTextStyle(base: Record<string, unknown>, style: Record<string, unknown>): Record<string, unknown> {
  const merged = { ...base };
  for (const [key, value] of Object.entries(style)) {
    if (value === null) delete merged[key];
    else merged[key] = value;
  }
  return merged;
}
