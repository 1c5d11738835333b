// The rules behind the Captions panel and a clip's Captions section: how a change lands in the
// caption record, which files the panel lists and what their captions come from, the labels of a
// file's subtitle tracks, and which other files can take the same language in one go.

import {
  captionSettingsEqual,
  isDefaultCaptionSettings,
  DEFAULT_CAPTION_STYLE,
  normalizeCaptionSettings,
  normalizeCaptionStyle,
  type CaptionSettings,
  type CaptionStyle,
  type SourceCaptions,
} from '../../../project/model/captionSettings';
import { isTextClip, type ProjectClip } from '../../../project/model/clips';
import type { SubtitleStreamInfo } from '../../../project/model/sourceInfo';
import type { ProjectSource } from '../../../project/model/sources';
import { FILE_TOO_LARGE } from '../../../project/model/subtitles';
import { subtitleCodecKind } from '../../../media/subtitleStreams';

/** The largest subtitle file the user may import. */
export const SUBTITLE_FILE_MAX_BYTES = 2_000_000;

/**
 * A change of the caption record: `enabled` replaces, `style` is merged field by field (a field
 * given as undefined is removed), and the other members replace, null removing them.
 */
export interface CaptionPatch {
  enabled?: boolean;
  style?: Partial<CaptionStyle>;
  imported?: CaptionSettings['imported'] | null;
  videos?: CaptionSettings['videos'] | null;
  breaks?: CaptionSettings['breaks'] | null;
  keepLong?: CaptionSettings['keepLong'] | null;
}

const REPLACED = ['imported', 'videos', 'breaks', 'keepLong'] as const;

/** The record after a patch, or the same record when nothing changes. */
export function applyCaptionPatch(current: CaptionSettings, patch: CaptionPatch): CaptionSettings {
  const next: Record<string, unknown> = { ...current };
  if (patch.enabled !== undefined) next.enabled = patch.enabled;
  if (patch.style) {
    const style: Record<string, unknown> = { ...current.style };
    for (const [key, value] of Object.entries(patch.style)) {
      if (value === undefined) delete style[key];
      else style[key] = value;
    }
    next.style = normalizeCaptionStyle(style);
  }
  for (const key of REPLACED) {
    if (!(key in patch)) continue;
    const value = patch[key];
    const empty = value === null || value === undefined || (typeof value === 'object' && !Array.isArray(value) && key !== 'imported' && Object.keys(value).length === 0);
    if (empty) delete next[key];
    else next[key] = value;
  }
  const settled = normalizeCaptionSettings(next);
  return captionSettingsEqual(settled, current) ? current : settled;
}

/** The outline's effective switch: an unset outline follows the box being off. */
export const outlineOn = (style: CaptionStyle) => style.outline ?? !style.box;

/** Switching the box keeps the outline where it is, so the outline never flips with the box. */
export const boxSwitchPatch = (style: CaptionStyle, box: boolean): Partial<CaptionStyle> => ({ box, outline: outlineOn(style) });

/** Entries merged into the per-file choices; an entry given as undefined is removed. */
export function withVideoEntries(current: CaptionSettings['videos'], entries: Record<string, SourceCaptions | undefined>): CaptionSettings['videos'] | null {
  const next: Record<string, SourceCaptions> = { ...(current ?? {}) };
  for (const [id, entry] of Object.entries(entries)) {
    if (entry === undefined) delete next[id];
    else next[id] = entry;
  }
  return Object.keys(next).length === 0 ? null : next;
}

/** The refusal of a picked subtitle file by its size, or null when it may be read. */
export const subtitleFileRefusal = (bytes: number): string | null => (bytes > SUBTITLE_FILE_MAX_BYTES ? FILE_TOO_LARGE : null);

// ---- the panel's file list ------------------------------------------------------------------

export type CaptionSourceKind = 'whole' | 'none' | 'track' | 'file' | 'transcript';

export interface CaptionFileRow {
  source: ProjectSource;
  clipIds: string[];
  kind: CaptionSourceKind;
  /** The entry's name up to its first " · "; empty for whole, none and transcript. */
  name: string;
}

/** The source whose captions a clip's source shows: a separated audio stream counts as its video. */
export function captionSourceOf(sources: readonly ProjectSource[], sourceId: string): ProjectSource | undefined {
  const source = sources.find((s) => s.id === sourceId);
  if (source?.audioStreamOf) return sources.find((s) => s.id === source.audioStreamOf) ?? source;
  return source;
}

export function captionKindOf(settings: CaptionSettings, sourceId: string): { kind: CaptionSourceKind; name: string } {
  if (settings.imported) return { kind: 'whole', name: '' };
  const entry = settings.videos?.[sourceId];
  if (!entry) return { kind: 'transcript', name: '' };
  if (entry.kind === 'none') return { kind: 'none', name: '' };
  return { kind: entry.kind, name: entry.name.split(' · ')[0] ?? '' };
}

/** The files on the timeline that can show captions, in the project's source order. */
export function captionFileRows(settings: CaptionSettings, sources: readonly ProjectSource[], clips: readonly ProjectClip[]): CaptionFileRow[] {
  const clipsOf = new Map<string, string[]>();
  for (const clip of clips) {
    if (isTextClip(clip)) continue;
    const source = captionSourceOf(sources, clip.sourceId);
    if (!source || source.info.isImage) continue;
    const streams = source.info.subtitleStreams?.length ?? 0;
    const sound = source.info.hasAudio || sources.some((s) => s.audioStreamOf === source.id && s.info.hasAudio);
    if (!sound && streams === 0) continue;
    clipsOf.set(source.id, [...(clipsOf.get(source.id) ?? []), clip.id]);
  }
  return sources
    .filter((source) => clipsOf.has(source.id))
    .map((source) => ({ source, clipIds: clipsOf.get(source.id)!, ...captionKindOf(settings, source.id) }));
}

// ---- the panel's states ---------------------------------------------------------------------

export interface PanelFacts {
  hasWords: boolean;
  /** The edit shows a picture, so captions can be drawn. */
  available: boolean;
}

export const hasCaptionSourceIn = (settings: CaptionSettings, hasWords: boolean) =>
  settings.imported !== undefined || hasWords || Object.values(settings.videos ?? {}).some((entry) => entry.kind !== 'none');

/**
 * Whether the panel shows only its empty state: without words, when the project keeps no caption
 * record yet, or when nothing could be drawn and no file brings captions.
 */
export const panelIsEmpty = (settings: CaptionSettings, facts: PanelFacts) =>
  !facts.hasWords && (isDefaultCaptionSettings(settings) || (!facts.available && !hasCaptionSourceIn(settings, false)));

/** What the visibility part shows: the switch's state and the note under it, if any. */
export function visibilityOf(settings: CaptionSettings, facts: PanelFacts): { on: boolean; disabled: boolean; note: 'needVideo' | 'transcribe' | null; styleEditor: boolean } {
  const note = facts.available ? null : hasCaptionSourceIn(settings, facts.hasWords) ? 'needVideo' : 'transcribe';
  return { on: settings.enabled && facts.available, disabled: !facts.available, note, styleEditor: settings.enabled && facts.available && !isDefaultCaptionSettings(settings) };
}

// ---- style resets -----------------------------------------------------------------------------

/** Fields a reset writes with their default; every other field is removed on reset. */
const WRITTEN_ON_RESET = new Set<keyof CaptionStyle>(['position', 'fontSize', 'color', 'highlight']);

export const STYLE_DEFAULTS = {
  fontSize: 56,
  position: 'bottom',
  color: '#ffffff',
  fontFamily: 'inter',
  fontWeight: 700,
  boxColor: '#000000',
  boxOpacity: 80,
  boxRadius: 30,
  boxPaddingX: 40,
  boxPaddingY: 10,
  outlineColor: '#000000',
  outlineWidth: 14,
  dropShadowColor: '#000000',
  dropShadowIntensity: 100,
  highlight: '#fff800',
} as const satisfies Partial<Record<keyof CaptionStyle, unknown>>;

export type ResettableField = keyof typeof STYLE_DEFAULTS;

export const positionPercent = (position: CaptionStyle['position']) =>
  typeof position === 'number' ? position : position === 'top' ? 12 : position === 'middle' ? 50 : 85;

/** The field's effective value, as the drawing reads it. */
export function styleValue(style: CaptionStyle, field: ResettableField): string | number {
  if (field === 'position') return positionPercent(style.position);
  const value = style[field];
  if (value === undefined || value === null) return STYLE_DEFAULTS[field];
  return value as string | number;
}

export function isDefaultValue(style: CaptionStyle, field: ResettableField): boolean {
  const value = styleValue(style, field);
  const target = field === 'position' ? 85 : STYLE_DEFAULTS[field];
  if (typeof value === 'number' && typeof target === 'number') return Math.abs(value - target) < 1e-9;
  return String(value).toLowerCase() === String(target).toLowerCase();
}

/** The patch that resets a field. */
export const resetPatch = (field: ResettableField): Partial<CaptionStyle> =>
  WRITTEN_ON_RESET.has(field) ? { [field]: DEFAULT_CAPTION_STYLE[field as keyof CaptionStyle] ?? STYLE_DEFAULTS[field] } : { [field]: undefined };

/** The reset's target as the button's title shows it. */
export function resetTarget(field: ResettableField): string {
  if (field === 'position') return '85%';
  if (field === 'fontSize') return '56px';
  if (field === 'fontWeight') return 'Bold';
  if (field === 'fontFamily') return 'Inter';
  const value = STYLE_DEFAULTS[field];
  if (typeof value === 'string') return value.toUpperCase();
  if (field === 'boxOpacity' || field === 'dropShadowIntensity') return `${value}%`;
  return `${value.toFixed(1)}px`;
}

// ---- a file's subtitle tracks ---------------------------------------------------------------

/** A language's name in the interface language, or its upper-case code when none is known. */
export function languageName(code: string, uiLanguage: string): string {
  let name: string | undefined;
  try {
    name = new Intl.DisplayNames([uiLanguage], { type: 'language' }).of(code);
  } catch {
    name = undefined;
  }
  if (!name || name.toLowerCase() === code.toLowerCase() || name === 'root') return code.toUpperCase();
  return name;
}

/** The label of a subtitle stream: its language and title, else its number among the file's streams. */
export function trackName(stream: SubtitleStreamInfo, position: number, uiLanguage: string, numbered: (n: number) => string): string {
  const language = stream.language ? languageName(stream.language, uiLanguage) : '';
  const title = stream.title?.trim() ?? '';
  if (!language && !title) return numbered(position + 1);
  if (!language) return title;
  if (!title || title.toLowerCase() === language.toLowerCase()) return language;
  return `${language} · ${title}`;
}

const primaryTag = (language: string | undefined) => language?.split(/[-_]/)[0]?.toLowerCase() ?? '';

/** The text track a file shows by default: its default text track, else its first one. */
export function defaultTextTrack(streams: readonly SubtitleStreamInfo[]): SubtitleStreamInfo | undefined {
  const text = streams.filter((s) => subtitleCodecKind(s.codec) === 'text');
  return text.find((s) => s.default) ?? text[0];
}

export interface UseInAllTarget {
  source: ProjectSource;
  stream: SubtitleStreamInfo;
}

/**
 * The other files on the timeline that can take a track of the loaded track's language: their
 * matching text track (the default one among matches, else the first), skipping files already
 * showing that very track. Only the streams their media info records count.
 */
export function inAllTargets(
  settings: CaptionSettings,
  loaded: { sourceId: string; language: string | undefined },
  rows: readonly Pick<CaptionFileRow, 'source'>[],
): UseInAllTarget[] {
  const want = primaryTag(loaded.language);
  if (!want || settings.imported) return [];
  const out: UseInAllTarget[] = [];
  for (const { source } of rows) {
    if (source.id === loaded.sourceId) continue;
    const matches = (source.info.subtitleStreams ?? []).filter((s) => subtitleCodecKind(s.codec) === 'text' && s.language && primaryTag(s.language) === want);
    const stream = matches.find((s) => s.default) ?? matches[0];
    if (!stream) continue;
    const entry = settings.videos?.[source.id];
    if (entry?.kind === 'track' && entry.streamIndex === stream.index) continue;
    out.push({ source, stream });
  }
  return out;
}
