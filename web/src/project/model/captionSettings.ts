// The document's caption settings (`captions`): whether captions show, their style with its presets,
// captions imported from subtitle files or tracks (for the whole project or per source), and the
// caption editor's manual breaks and long-word marks. One reader for every stored form; a record that
// equals the defaults is left out of the file.

import { normalizeCustomFontRef, type CustomFont } from './customFontRef';
import { fontEntry } from './fontCatalogue';
import { TEXT_LIMITS, normalizeWeight } from './textStyle';
import { flattenCues, type FlatCue } from './subtitles';
import {
  canonicalJson,
  clampNumber,
  integerIn,
  isFiniteNumber,
  isPlainObject,
  normalizeColor,
  safeText,
  type JsonRecord,
} from './values';

export type CaptionPosition = number | 'bottom' | 'middle' | 'top';

export interface CaptionStyle {
  fontSize: number;
  position: CaptionPosition;
  color: string;
  box: boolean;
  highlight: string | null;
  fontFamily?: string;
  fontWeight?: number;
  customFont?: CustomFont;
  outline?: boolean;
  outlineColor?: string;
  outlineWidth?: number;
  dropShadow?: boolean;
  dropShadowColor?: string;
  dropShadowIntensity?: number;
  boxColor?: string;
  boxOpacity?: number;
  boxRadius?: number;
  boxPaddingX?: number;
  boxPaddingY?: number;
}

export interface CaptionPreset {
  id: 'boxed' | 'outline' | 'highlight' | 'large';
  label: string;
  style: CaptionStyle;
}

const preset = (
  id: CaptionPreset['id'],
  label: string,
  fontSize: number,
  position: CaptionPosition,
  box: boolean,
  highlight: string | null,
): CaptionPreset => ({
  id,
  label,
  style: { fontSize, position, color: '#ffffff', box, highlight },
});

export const CAPTION_PRESETS: readonly CaptionPreset[] = [
  preset('boxed', 'Boxed', 56, 'bottom', true, null),
  preset('outline', 'Outline', 64, 'bottom', false, null),
  preset('highlight', 'Highlight', 72, 'bottom', false, '#ffd400'),
  preset('large', 'Large', 96, 'middle', true, '#ffd400'),
];

export const DEFAULT_CAPTION_STYLE: CaptionStyle = {
  ...CAPTION_PRESETS[0].style,
  highlight: '#fff800',
};

const DEFAULT_FONT = 'inter';
const BOX_NUMBERS = {
  boxOpacity: { max: 100, fallback: 80 },
  boxRadius: { max: 80, fallback: 30 },
  boxPaddingX: { max: 80, fallback: 40 },
  boxPaddingY: { max: 64, fallback: 10 },
} as const;

export function normalizeCaptionStyle(value: unknown): CaptionStyle {
  const raw = isPlainObject(value) ? value : {};
  const d = DEFAULT_CAPTION_STYLE;
  const style: CaptionStyle = {
    fontSize: isFiniteNumber(raw.fontSize)
      ? clampNumber(raw.fontSize, 24, 160, d.fontSize)
      : d.fontSize,
    position: isFiniteNumber(raw.position)
      ? clampNumber(raw.position, 0, 100, 85)
      : raw.position === 'bottom' || raw.position === 'middle' || raw.position === 'top'
        ? raw.position
        : d.position,
    color: normalizeColor(raw.color) ?? d.color,
    box: typeof raw.box === 'boolean' ? raw.box : d.box,
    highlight: raw.highlight === null ? null : (normalizeColor(raw.highlight) ?? d.highlight),
  };
  if (
    typeof raw.fontFamily === 'string' &&
    raw.fontFamily !== DEFAULT_FONT &&
    fontEntry(raw.fontFamily)
  )
    style.fontFamily = raw.fontFamily;
  const weight = normalizeWeight(raw.fontWeight);
  if (weight !== undefined && weight !== 700) style.fontWeight = weight;
  const customFont = normalizeCustomFontRef(raw.customFont);
  if (customFont) style.customFont = customFont;
  if (typeof raw.outline === 'boolean') style.outline = raw.outline;
  const outlineColor = normalizeColor(raw.outlineColor);
  if (outlineColor) style.outlineColor = outlineColor;
  if (isFiniteNumber(raw.outlineWidth)) {
    const width = clampNumber(raw.outlineWidth, 0, 20, 14);
    if (width !== 14) style.outlineWidth = width;
  }
  if (typeof raw.dropShadow === 'boolean') style.dropShadow = raw.dropShadow;
  const shadowColor = normalizeColor(raw.dropShadowColor);
  if (shadowColor) style.dropShadowColor = shadowColor;
  if (isFiniteNumber(raw.dropShadowIntensity)) {
    const spec = TEXT_LIMITS.dropShadowIntensity;
    style.dropShadowIntensity = clampNumber(
      raw.dropShadowIntensity,
      spec.min,
      spec.max,
      spec.fallback,
    );
  }
  const boxColor = normalizeColor(raw.boxColor);
  if (boxColor && boxColor !== '#000000') style.boxColor = boxColor;
  for (const [key, spec] of Object.entries(BOX_NUMBERS) as [
    keyof typeof BOX_NUMBERS,
    { max: number; fallback: number },
  ][]) {
    if (!isFiniteNumber(raw[key])) continue;
    const v = clampNumber(raw[key], 0, spec.max, spec.fallback);
    if (v !== spec.fallback) style[key] = v;
  }
  return style;
}

// ---- cue lists ------------------------------------------------------------------------------

const MAX_STORED_CUES = 40_000;
const MAX_CUE_TEXT = 10_000;
const MAX_ALL_TEXT = 2_000_000;
const WEEK = 604_800;

/** A stored cue list: valid cues only, flattened; undefined when flattening is impossible. */
export function readStoredCues(value: unknown): FlatCue[] | undefined {
  if (!Array.isArray(value)) return [];
  const cues: FlatCue[] = [];
  let total = 0;
  for (const raw of value.slice(0, MAX_STORED_CUES)) {
    if (!isPlainObject(raw) || !isFiniteNumber(raw.start) || !isFiniteNumber(raw.end)) continue;
    if (typeof raw.text !== 'string' || raw.text.trim() === '' || raw.text.length > MAX_CUE_TEXT)
      continue;
    if (raw.start < 0 || !(raw.end > raw.start) || raw.end > WEEK) continue;
    if (total + raw.text.length > MAX_ALL_TEXT) break;
    total += raw.text.length;
    cues.push({ start: raw.start, end: raw.end, text: raw.text });
  }
  const flat = flattenCues(cues);
  return 'error' in flat ? undefined : flat.cues;
}

// ---- the settings record --------------------------------------------------------------------

export type CaptionBreak = 'paragraph' | 'line' | 'join';

/**
 * `plain` marks cues stored as their text is shown. Cue lists stored without it, by earlier
 * versions, may still hold their file's tags and entities, which are taken out where they are drawn;
 * a plain list keeps what its file escaped, such as a "<i>" written as "&lt;i&gt;".
 */
export type SourceCaptions =
  | { kind: 'none' }
  | { kind: 'file'; name: string; cues: FlatCue[]; plain?: true }
  | { kind: 'track'; streamIndex: number; name: string; cues: FlatCue[]; plain?: true };

export interface CaptionSettings {
  enabled: boolean;
  style: CaptionStyle;
  imported?: { name: string; cues: FlatCue[]; plain?: true };
  videos?: Record<string, SourceCaptions>;
  breaks?: Record<string, CaptionBreak>;
  keepLong?: Record<string, number>;
}

const MAX_VIDEOS = 500;
const MAX_BREAKS = 100_000;
const MAX_KEEP_LONG = 10_000;

/** The last path component, at most 255 characters; `fallback` when blank. */
export function subtitleName(value: unknown, fallback: string): string {
  const text = safeText(value, 4096);
  const last = text.split(/[\\/]/).pop() ?? '';
  const name = last.trim().slice(0, 255);
  return name || fallback;
}

function readSourceCaptions(value: unknown): SourceCaptions | undefined {
  if (!isPlainObject(value)) return undefined;
  if (value.kind === 'none') return { kind: 'none' };
  const cues = readStoredCues(value.cues);
  if (!cues) return undefined;
  const plain = value.plain === true ? { plain: true as const } : {};
  if (value.kind === 'file')
    return { kind: 'file', name: subtitleName(value.name, 'Subtitles'), cues, ...plain };
  const streamIndex = integerIn(value.streamIndex, 0, 100_000);
  if (value.kind === 'track' && streamIndex !== undefined)
    return { kind: 'track', streamIndex, name: safeText(value.name, 255), cues, ...plain };
  return undefined;
}

function limitedEntries<T>(
  value: unknown,
  max: number,
  keyMax: number,
  read: (v: unknown) => T | undefined,
): Record<string, T> | undefined {
  if (!isPlainObject(value)) return undefined;
  const out: Record<string, T> = {};
  let count = 0;
  for (const [key, raw] of Object.entries(value)) {
    if (count >= max) break;
    if (key.length < 1 || key.length > keyMax) continue;
    const v = read(raw);
    if (v === undefined) continue;
    out[key] = v;
    count += 1;
  }
  return count > 0 ? out : undefined;
}

export function normalizeCaptionSettings(value: unknown): CaptionSettings {
  const raw = isPlainObject(value) ? value : {};
  const settings: CaptionSettings = {
    enabled: raw.enabled === true,
    style: normalizeCaptionStyle(raw.style),
  };
  let videos = limitedEntries(raw.videos, MAX_VIDEOS, 256, readSourceCaptions) ?? {};
  const imported = isPlainObject(raw.imported) ? raw.imported : undefined;
  const track = imported && isPlainObject(imported.track) ? imported.track : undefined;
  if (imported && track) {
    // Older documents kept one subtitle track of one source as the imported captions.
    const sourceId = safeText(track.sourceId, 256);
    const entry = readSourceCaptions({
      kind: 'track',
      streamIndex: track.streamIndex,
      name: imported.name,
      cues: imported.cues,
    });
    if (sourceId && entry && !(sourceId in videos) && Object.keys(videos).length < MAX_VIDEOS)
      videos = { ...videos, [sourceId]: entry };
  } else if (imported) {
    const cues = readStoredCues(imported.cues);
    if (cues && cues.length > 0)
      settings.imported = {
        name: subtitleName(imported.name, 'Imported captions'),
        cues,
        ...(imported.plain === true ? { plain: true as const } : {}),
      };
  }
  if (Object.keys(videos).length > 0) settings.videos = videos;
  const breaks = limitedEntries(raw.breaks, MAX_BREAKS, 200, (v) =>
    v === 'paragraph' || v === 'line' || v === 'join' ? (v as CaptionBreak) : undefined,
  );
  if (breaks) settings.breaks = breaks;
  const keepLong = limitedEntries(raw.keepLong, MAX_KEEP_LONG, 200, (v) => integerIn(v, 3, 100));
  if (keepLong) settings.keepLong = keepLong;
  return settings;
}

export const DEFAULT_CAPTION_SETTINGS: CaptionSettings = {
  enabled: false,
  style: normalizeCaptionStyle(undefined),
};

export const captionSettingsEqual = (a: CaptionSettings, b: CaptionSettings) =>
  canonicalJson(a) === canonicalJson(b);

export const isDefaultCaptionSettings = (settings: CaptionSettings) =>
  captionSettingsEqual(settings, DEFAULT_CAPTION_SETTINGS);

/** The form a document stores: undefined when the settings are the defaults. */
export function storedCaptionSettings(value: unknown): JsonRecord | undefined {
  const settings = normalizeCaptionSettings(value);
  return isDefaultCaptionSettings(settings) ? undefined : (settings as unknown as JsonRecord);
}
