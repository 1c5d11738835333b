// New text and effect clips: the title presets of the text panel, the clip settings a saved text style carries
// (opacity, keyframes, length, window start, entrance and exit fades), and making the clip itself on
// the first free track above the pictures.

import {
  DEFAULT_SPOTLIGHT,
  EFFECT_SOURCE_ID,
  newEffectClipLength,
  newOverlayTrack,
  TEXT_SOURCE_ID,
  TEXT_WINDOW_START,
  type EffectKind,
  type LiftedClip,
  type ProjectClip,
} from './clips';
import { normalizeZoom } from './effectMoves';
import { isEase, type Ease } from './clipLook';
import { normalizeKeyframes, type KeyframeTracks } from './keyframes';
import { normalizeTextStyle, type TextStyle } from './textStyle';
import { newClipIds } from './tracks';
import { clampNumber, isPlainObject, type JsonRecord } from './values';

export const NEW_TEXT_CONTENT = 'Your text';
export const DEFAULT_TEXT_LENGTH = 5;

export interface TextPreset {
  id: 'title' | 'subtitle' | 'elegant' | 'lowerThird';
  usageId: string;
  style: JsonRecord;
}

export const TEXT_PRESETS: readonly TextPreset[] = [
  { id: 'title', usageId: 'title', style: { content: 'Your title', fontFamily: 'montserrat', fontSize: 120 } },
  { id: 'subtitle', usageId: 'subtitle', style: { content: 'Your subtitle', fontSize: 56, y: 65 } },
  { id: 'elegant', usageId: 'elegant', style: { content: 'Your story', fontFamily: 'playfair-display', fontSize: 104 } },
  { id: 'lowerThird', usageId: 'lower-third', style: { content: 'Your name', fontSize: 56, x: 10, y: 82, align: 'left' } },
];

export interface TextClipSettings {
  opacity: number;
  keyframes?: KeyframeTracks;
  durationSec: number;
  windowStartSec: number;
  fadeInSec?: number;
  fadeOutSec?: number;
  fadeInEase?: Ease;
  fadeOutEase?: Ease;
}

/** A text style as the panel and the saved styles hand it over: the record plus the clip's settings. */
export type TextStyleWithSettings = JsonRecord & { clipSettings?: unknown };

const fadeRule = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.round(Math.min(60, v) * 1000) / 1000 : undefined);

/** The clip settings a style carries, defaulted and clamped; a "linear" ease is not kept. */
export function normalizeTextClipSettings(style: TextStyleWithSettings | null | undefined): TextClipSettings {
  const raw: JsonRecord = isPlainObject(style?.clipSettings) ? style.clipSettings : {};
  const settings: TextClipSettings = {
    opacity: clampNumber(raw.opacity, 0, 100, 100),
    durationSec: clampNumber(raw.durationSec, 0.1, 86_400, DEFAULT_TEXT_LENGTH),
    windowStartSec: clampNumber(raw.windowStartSec, 0, 1_000_000_000, TEXT_WINDOW_START),
  };
  const keyframes = normalizeKeyframes(raw.keyframes, 'text');
  if (keyframes) settings.keyframes = keyframes;
  for (const [sec, ease] of [
    ['fadeInSec', 'fadeInEase'],
    ['fadeOutSec', 'fadeOutEase'],
  ] as const) {
    const seconds = fadeRule(raw[sec]);
    if (seconds === undefined) continue;
    settings[sec] = seconds;
    if (isEase(raw[ease]) && raw[ease] !== 'linear') settings[ease] = raw[ease] as Ease;
  }
  return settings;
}

/** The settings of a placed text clip, as a saved style records them. */
export function styleFromTextClip(clip: ProjectClip, style: TextStyle): TextStyleWithSettings {
  const clipSettings: JsonRecord = {
    opacity: typeof clip.opacity === 'number' ? clip.opacity : 100,
    durationSec: clip.out - clip.in,
    windowStartSec: clip.in,
  };
  for (const key of ['keyframes', 'fadeInSec', 'fadeOutSec', 'fadeInEase', 'fadeOutEase']) if (clip[key] !== undefined) clipSettings[key] = clip[key];
  return { ...style, clipSettings: normalizeTextClipSettings({ clipSettings }) };
}

export const textTrackFor = newOverlayTrack;

/** The lifted clips with a new text clip at `seconds` (never before 0) appended, and its id. */
export function makeTextClip(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  seconds: number,
  style: TextStyleWithSettings = {},
  length?: number,
): { lifted: LiftedClip[]; newId: string } {
  const settings = normalizeTextClipSettings(style);
  const span = typeof length === 'number' && Number.isFinite(length) && length > 0 ? length : settings.durationSec;
  const start = Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
  const { clipSettings: _settings, ...record } = style;
  const text = normalizeTextStyle({ content: NEW_TEXT_CONTENT, ...record }) ?? normalizeTextStyle({ content: NEW_TEXT_CONTENT })!;
  const [newId] = newClipIds([...storyline.map((c) => c.id), ...lifted.map((c) => c.id)], 1);
  const clip: LiftedClip = {
    id: newId!,
    sourceId: TEXT_SOURCE_ID,
    in: settings.windowStartSec,
    out: settings.windowStartSec + span,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    connectStartSec: start,
    videoTrack: textTrackFor(lifted, start, start + span),
    audioEnabled: false,
    text,
  } as LiftedClip;
  if (settings.opacity !== 100) clip.opacity = settings.opacity;
  if (settings.keyframes) clip.keyframes = settings.keyframes;
  for (const key of ['fadeInSec', 'fadeOutSec', 'fadeInEase', 'fadeOutEase'] as const) if (settings[key] !== undefined) clip[key] = settings[key];
  return { lifted: [...lifted, clip], newId: newId! };
}

// ---- new effect clips -----------------------------------------------------------------------

/** The lifted clips with a new effect clip at `seconds` appended, on the same tracks as new texts. */
export function makeEffectClip(
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  seconds: number,
  kind: EffectKind,
  length?: number,
): { lifted: LiftedClip[]; newId: string } {
  const start = Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
  const span = typeof length === 'number' && Number.isFinite(length) && length > 0 ? length : newEffectClipLength(kind, lifted, start);
  const [newId] = newClipIds([...storyline.map((c) => c.id), ...lifted.map((c) => c.id)], 1);
  const clip: LiftedClip = {
    id: newId!,
    sourceId: EFFECT_SOURCE_ID,
    in: TEXT_WINDOW_START,
    out: TEXT_WINDOW_START + span,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    connectStartSec: start,
    videoTrack: newOverlayTrack(lifted, start, start + span),
    audioEnabled: false,
    effect: kind,
  } as LiftedClip;
  if (kind === 'spotlight') clip.spotlight = { ...DEFAULT_SPOTLIGHT, shape: 'rect' };
  if (kind === 'zoomIn') clip.zoom = normalizeZoom({ amount: 140, autoDuration: true });
  // A zoom out on its own starts from the default magnification, as its automatic length does.
  if (kind === 'zoomOut') clip.zoom = normalizeZoom({ autoDuration: true });
  return { lifted: [...lifted, clip], newId: newId! };
}
