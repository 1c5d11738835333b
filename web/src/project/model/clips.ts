// The clips of a document: storyline clips (`ProjectClip`), which play one after another, and lifted
// clips on the tracks above and below (media, text and effect clips), each read from any stored value
// into its one valid form.

import { normalizePictureAnimation } from './animationFlags';
import { normalizeTextStyle, type TextStyle } from './textStyle';
import { normalizeClipLook, timelineLength } from './clipLook';
import { normalizeBlur, normalizeZoom, zoomLength } from './effectMoves';
import { normalizeGroupLook } from './groupLook';
import { normalizeKeyframes } from './keyframes';
import {
  edgeTransitionsDisabled,
  normalizeEdgeTransitions,
  normalizeTransition,
} from './transitions';
import { decodeMask, readLegacyTranscript, readTrimmedGaps, type LegacyClip } from './transcript';
import {
  clampNumber,
  isFiniteNumber,
  isPlainObject,
  LONGEST_MEDIA_SECONDS,
  put,
  roundTo,
  safeText,
  truncated,
  uniqueId,
  type JsonRecord,
} from './values';

export interface ProjectClip extends LegacyClip {
  [field: string]: unknown;
  /** The source second from which a ripple cut took what lay before `in`. */
  cutAwayIn?: number;
  /** The source second up to which a ripple cut took what lay after `out`. */
  cutAwayOut?: number;
  /** Upper-track clips that a ripple cut next to this storyline clip took whole. */
  cutAwayLifted?: CutAwayLifted[];
}

export interface LiftedClip extends ProjectClip {
  connectStartSec: number;
  videoTrack: number;
}

/**
 * An upper-track clip that lay wholly inside cut time: `atSource` is the second of the storyline
 * clip's recording that played under its start, where restoring that second puts it back.
 */
export interface CutAwayLifted {
  atSource: number;
  clip: LiftedClip;
}

const DAY = LONGEST_MEDIA_SECONDS;
const MAX_GAP = 3600;
export const TEXT_SOURCE_ID = 'text';
export const EFFECT_SOURCE_ID = 'effect';
export const TEXT_WINDOW_START = 3600;

export const EFFECT_KINDS = [
  'zoomIn',
  'zoomOut',
  'blur',
  'spotlight',
  'colorGrade',
  'keyframe',
] as const;
export type EffectKind = (typeof EFFECT_KINDS)[number];
export const isEffectKind = (value: unknown): value is EffectKind =>
  EFFECT_KINDS.includes(value as EffectKind);

// ---- effect records -------------------------------------------------------------------------

export interface Spotlight {
  strength: number;
  shape: 'ellipse' | 'rect';
  x: number;
  y: number;
  w: number;
  h: number;
  feather: number;
  rounding?: number;
}

export const DEFAULT_SPOTLIGHT: Spotlight = {
  strength: 65,
  shape: 'ellipse',
  x: 50,
  y: 50,
  w: 40,
  h: 40,
  feather: 20,
};

const tenth = (v: unknown, min: number, max: number, fallback: number) =>
  roundTo(clampNumber(v, min, max, fallback), 1);

export function normalizeSpotlight(value: unknown): Spotlight | undefined {
  if (!isPlainObject(value)) return undefined;
  const d = DEFAULT_SPOTLIGHT;
  const spot: Spotlight = {
    strength: tenth(value.strength, 0, 100, d.strength),
    shape: value.shape === 'rect' ? 'rect' : 'ellipse',
    x: tenth(value.x, 0, 100, d.x),
    y: tenth(value.y, 0, 100, d.y),
    w: tenth(value.w, 1, 100, d.w),
    h: tenth(value.h, 1, 100, d.h),
    feather: tenth(value.feather, 0, 100, d.feather),
  };
  const rounding = tenth(value.rounding, 0, 100, 0);
  if (rounding > 0) spot.rounding = rounding;
  const isDefault =
    (Object.keys(d) as (keyof Spotlight)[]).every((k) => spot[k] === d[k]) && !spot.rounding;
  return isDefault ? undefined : spot;
}

export interface ColorGrade {
  brightness: number;
  contrast: number;
  temperature: number;
  tint: number;
  saturation: number;
  vignette: number;
}

export const DEFAULT_COLOR_GRADE: ColorGrade = {
  brightness: 0,
  contrast: 0,
  temperature: 0,
  tint: 0,
  saturation: 100,
  vignette: 0,
};

export function normalizeColorGrade(value: unknown): ColorGrade | undefined {
  if (!isPlainObject(value)) return undefined;
  const grade: ColorGrade = {
    brightness: tenth(value.brightness, -100, 100, 0),
    contrast: tenth(value.contrast, -100, 100, 0),
    temperature: tenth(value.temperature, -100, 100, 0),
    tint: tenth(value.tint, -100, 100, 0),
    saturation: tenth(value.saturation, 0, 200, 100),
    vignette: tenth(value.vignette, 0, 100, 0),
  };
  const isDefault = (Object.keys(DEFAULT_COLOR_GRADE) as (keyof ColorGrade)[]).every(
    (k) => grade[k] === DEFAULT_COLOR_GRADE[k],
  );
  return isDefault ? undefined : grade;
}

// ---- storyline clips ------------------------------------------------------------------------

/**
 * One stored clip, or undefined when it has no length. `position` (from 1) names a clip without id;
 * `taken` holds the ids already used in its list.
 */
export function normalizeClip(
  raw: unknown,
  position: number,
  taken: Set<string>,
): ProjectClip | undefined {
  if (!isPlainObject(raw)) return undefined;
  const sourceId = safeText(raw.sourceId, 256);
  const start = clampNumber(raw.in, 0, DAY, 0);
  const legacy = readLegacyTranscript(raw.transcript, sourceId, 0);
  let out = isFiniteNumber(raw.out) ? Math.min(raw.out, start + DAY) : start;
  if (!(out > start)) {
    const lastWord = legacy?.words[legacy.words.length - 1];
    if (lastWord) out = clampNumber(lastWord.end, start, start + DAY, start);
  }
  if (!(out > start)) return undefined;
  if (legacy) legacy.duration = Math.max(0, out - start);
  const wordCount = legacy?.words.length ?? 0;
  const clip: ProjectClip = {
    id: uniqueId(safeText(raw.id, 256) || `c${position}`, taken),
    sourceId,
    in: start,
    out,
    transcript: legacy,
    mask:
      legacy && typeof raw.mask === 'string' && decodeMask(raw.mask, wordCount) ? raw.mask : null,
    trimmedGaps: readTrimmedGaps(raw.trimmedGaps, wordCount),
  };
  if (raw.windowFinal === true) clip.windowFinal = true;
  // What a ripple cut took next to each edge, so that restoring the words gives exactly that back.
  if (isFiniteNumber(raw.cutAwayIn) && raw.cutAwayIn >= 0 && raw.cutAwayIn < start) {
    clip.cutAwayIn = raw.cutAwayIn;
  }
  if (isFiniteNumber(raw.cutAwayOut) && raw.cutAwayOut > out && raw.cutAwayOut <= out + DAY) {
    clip.cutAwayOut = raw.cutAwayOut;
  }
  put(clip, 'cutAwayLifted', normalizeCutAwayLifted(raw.cutAwayLifted));
  const unlinked = raw.linked === false;
  if (unlinked) clip.linked = false;
  const audioOn = raw.audioEnabled !== false;
  if (!audioOn) clip.audioEnabled = false;
  if (raw.videoEnabled === false) clip.videoEnabled = false;
  if (unlinked && audioOn) {
    if (isFiniteNumber(raw.audioOffsetSec) && raw.audioOffsetSec !== 0) {
      clip.audioOffsetSec = clampNumber(raw.audioOffsetSec, -DAY, DAY, 0);
    }
    const track = truncated(raw.audioTrack);
    if (track) clip.audioTrack = track;
  }
  if (typeof raw.linkGroupId === 'string' && raw.linkGroupId !== '') {
    clip.linkGroupId = raw.linkGroupId;
    put(clip, 'groupLook', normalizeGroupLook(raw.groupLook));
  }
  if (isFiniteNumber(raw.gapAfterSec) && raw.gapAfterSec > 0)
    clip.gapAfterSec = Math.min(MAX_GAP, raw.gapAfterSec);
  Object.assign(clip, normalizeClipLook(raw));
  put(clip, 'keyframes', normalizeKeyframes(raw.keyframes, 'media'));
  put(clip, 'transition', normalizeTransition(raw.transition));
  put(
    clip,
    'edgeTransitions',
    normalizeEdgeTransitions(raw.edgeTransitions, edgeTransitionsDisabled(clip)),
  );
  put(clip, 'animation', normalizePictureAnimation(raw.animation));
  if (typeof raw.speedBar === 'boolean') clip.speedBar = raw.speedBar;
  return clip;
}

export function normalizeClips(value: unknown): ProjectClip[] {
  if (!Array.isArray(value)) return [];
  const taken = new Set<string>();
  const clips: ProjectClip[] = [];
  value.forEach((raw, index) => {
    const clip = normalizeClip(raw, index + 1, taken);
    if (clip) clips.push(clip);
  });
  return clips;
}

// ---- lifted clips ---------------------------------------------------------------------------

// What only a media clip carries (its sound, placement, picture and link), dropped from text and
// effect clips.
const MEDIA_PLACEMENT = [
  'audioTrack',
  'audioOffsetSec',
  'volume',
  'transform',
  'fit',
  'blurBackground',
  'color',
  'crop',
  'flipH',
  'flipV',
  'linked',
];
const TEXT_DROPS = [
  'effect',
  'zoom',
  ...MEDIA_PLACEMENT,
  'speed',
  'keepPitch',
  'freezeSec',
  'videoEnabled',
  'windowFinal',
];
const EFFECT_DROPS = [
  'text',
  ...MEDIA_PLACEMENT,
  'videoEnabled',
  'windowFinal',
  'fadeInSec',
  'fadeOutSec',
  'fadeInEase',
  'fadeOutEase',
  'fadeInSoundEase',
  'fadeOutSoundEase',
  'fadeEffects',
  'speed',
  'keepPitch',
  'freezeSec',
  'zoom',
  'opacity',
  'keyframes',
  'animation',
];

function asNonMediaClip(clip: ProjectClip, sourceId: string, drops: readonly string[]): void {
  clip.sourceId = sourceId;
  clip.transcript = null;
  clip.mask = null;
  clip.trimmedGaps = [];
  clip.audioEnabled = false;
  for (const key of drops) delete clip[key];
}

function liftedText(clip: ProjectClip, raw: JsonRecord, text: TextStyle): void {
  asNonMediaClip(clip, TEXT_SOURCE_ID, TEXT_DROPS);
  const length = clip.out - clip.in;
  // Keyframes are timed in the clip's own window: they move with it, so the animation stays.
  const shift = TEXT_WINDOW_START - clip.in;
  clip.in = TEXT_WINDOW_START;
  clip.out = TEXT_WINDOW_START + length;
  clip.text = text;
  const keyframes = normalizeKeyframes(raw.keyframes, 'text');
  if (keyframes && shift !== 0) {
    for (const name of Object.keys(keyframes)) keyframes[name] = keyframes[name]!.map((key) => ({ ...key, t: key.t + shift }));
  }
  put(clip, 'keyframes', keyframes);
}

function liftedEffect(clip: ProjectClip, raw: JsonRecord, effect: EffectKind): void {
  asNonMediaClip(clip, EFFECT_SOURCE_ID, EFFECT_DROPS);
  clip.effect = effect;
  if (effect === 'zoomIn' || effect === 'zoomOut') put(clip, 'zoom', normalizeZoom(raw.zoom));
  if (effect === 'keyframe') {
    put(clip, 'transform', normalizeClipLook({ transform: raw.transform }).transform);
    put(clip, 'keyframes', normalizeKeyframes(raw.keyframes, 'keyframeEffect'));
  }
  if (effect === 'blur') {
    put(clip, 'blur', normalizeBlur(raw.blur));
    put(clip, 'keyframes', normalizeKeyframes(raw.keyframes, 'blurEffect'));
  }
  if (effect === 'spotlight') put(clip, 'spotlight', normalizeSpotlight(raw.spotlight));
  if (effect === 'colorGrade') put(clip, 'colorGrade', normalizeColorGrade(raw.colorGrade));
}

function normalizeCutAwayLifted(value: unknown): CutAwayLifted[] | undefined {
  if (!Array.isArray(value)) return undefined;
  // Their ids are checked against the timeline when they come back.
  const taken = new Set<string>();
  const records = value.flatMap((raw, index): CutAwayLifted[] => {
    if (!isPlainObject(raw) || !isFiniteNumber(raw.atSource) || raw.atSource < 0) return [];
    const clip = normalizeLiftedClip(raw.clip, index + 1, taken);
    return clip ? [{ atSource: Math.min(raw.atSource, DAY), clip }] : [];
  });
  return records.length > 0 ? records : undefined;
}

/** One stored lifted clip, or undefined when it has no length. */
export function normalizeLiftedClip(
  raw: unknown,
  position: number,
  taken: Set<string>,
): LiftedClip | undefined {
  const clip = normalizeClip(raw, position, taken);
  if (!clip) return undefined;
  const stored = raw as JsonRecord;
  delete clip.gapAfterSec;
  delete clip.cutAwayLifted;
  delete clip.audioOffsetSec;
  delete clip.audioTrack;
  const text = normalizeTextStyle(stored.text);
  if (text) liftedText(clip, stored, text);
  else if (isEffectKind(stored.effect)) liftedEffect(clip, stored, stored.effect);
  else if (clip.audioEnabled !== false) clip.audioTrack = truncated(stored.audioTrack) ?? 1;
  const lifted = clip as LiftedClip;
  lifted.connectStartSec =
    isFiniteNumber(stored.connectStartSec) && stored.connectStartSec > 0
      ? stored.connectStartSec
      : 0;
  lifted.videoTrack = truncated(stored.videoTrack) || 1;
  return lifted;
}

/** Lifted clips; one that shares an id with a storyline clip is dropped. */
export function normalizeLiftedClips(
  value: unknown,
  storyline: readonly ProjectClip[],
): LiftedClip[] {
  if (!Array.isArray(value)) return [];
  const storylineIds = new Set(storyline.map((c) => c.id));
  const taken = new Set<string>();
  const clips: LiftedClip[] = [];
  value.forEach((raw, index) => {
    const clip = normalizeLiftedClip(raw, index + 1, taken);
    if (clip && !storylineIds.has(clip.id)) clips.push(clip);
  });
  return clips;
}

export const isTextClip = (clip: ProjectClip) =>
  clip.sourceId === TEXT_SOURCE_ID && isPlainObject(clip.text);
export const isEffectClip = (clip: ProjectClip) =>
  clip.sourceId === EFFECT_SOURCE_ID && isEffectKind(clip.effect);

// ---- placing new text and effect clips ------------------------------------------------------

const ZOOM_DEFAULT_AMOUNT = 120;
const clipEnd = (clip: LiftedClip) => clip.connectStartSec + timelineLength(clip);

function zoomAmount(clip: LiftedClip): number {
  const zoom = clip.zoom;
  return isPlainObject(zoom) && isFiniteNumber(zoom.amount) ? zoom.amount : ZOOM_DEFAULT_AMOUNT;
}

/**
 * The length of a new effect clip. A zoom continues from the amount of the latest zoom clip that starts
 * before it; a keyframe clip ends no later than the clip on the highest track under its start.
 */
export function newEffectClipLength(
  effect: EffectKind,
  lifted: readonly LiftedClip[] = [],
  start?: number,
): number {
  if (effect === 'zoomIn' || effect === 'zoomOut') {
    const into = effect === 'zoomIn' ? 140 : 100;
    const earlier =
      start === undefined
        ? undefined
        : lifted
            .filter(
              (c) => (c.effect === 'zoomIn' || c.effect === 'zoomOut') && c.connectStartSec < start,
            )
            .sort((a, b) => b.connectStartSec - a.connectStartSec)[0];
    const from = earlier ? zoomAmount(earlier) : effect === 'zoomIn' ? 100 : 120;
    return zoomLength(from, into);
  }
  if (effect !== 'keyframe') return 3;
  if (start === undefined) return 10;
  const under = lifted
    .filter((c) => c.connectStartSec <= start && clipEnd(c) > start)
    .sort((a, b) => b.videoTrack - a.videoTrack)[0];
  return under ? Math.max(1, Math.min(10, clipEnd(under) - start)) : 10;
}

/** The track of a new text or effect clip: above every media track, and above overlapping text and effects. */
export function newOverlayTrack(lifted: readonly LiftedClip[], start: number, end: number): number {
  const overlays = lifted.filter((c) => isTextClip(c) || isEffectClip(c));
  const pictures = lifted.filter((c) => !overlays.includes(c) && c.videoEnabled !== false);
  let track = Math.max(1, ...pictures.map((c) => c.videoTrack + 1));
  // Clips that only touch (within a microsecond) may share a track.
  const busy = (t: number) =>
    overlays.some((c) => c.videoTrack === t && c.connectStartSec < end - 1e-6 && clipEnd(c) > start + 1e-6);
  while (busy(track)) track += 1;
  return track;
}
