// The look, sound and motion fields of a clip: speed and freeze frames, placement, crop and flips,
// colour correction, opacity and volume, fades, sound settings, processed sound, background removal
// and chroma key. Each group has one normaliser that returns the stored form (absent when it holds
// its defaults), and the timing and tempo rules that follow from speed and freeze.

import {
  canonicalJson,
  clampNumber,
  fnv1a32,
  isAbsoluteProcessedPath,
  isFiniteNumber,
  isPlainObject,
  normalizeColor,
  put,
  roundTo,
  type JsonRecord,
} from './values';

// ---- eases ----------------------------------------------------------------------------------

export const easeNames = ['linear', 'easeIn', 'easeOut', 'easeInOut'] as const;
export type Ease = (typeof easeNames)[number];

export const isEase = (value: unknown): value is Ease => easeNames.includes(value as Ease);

const progress = (p: number) => Math.min(1, Math.max(0, Number.isFinite(p) ? p : 0));

/** The curve of pictures, keyframes and transitions. */
export function easeCubic(ease: Ease, p: number): number {
  const t = progress(p);
  switch (ease) {
    case 'linear':
      return t;
    case 'easeIn':
      return t ** 3;
    case 'easeOut':
      return 1 - (1 - t) ** 3;
    case 'easeInOut':
      return t < 0.5 ? 4 * t ** 3 : 1 - 4 * (1 - t) ** 3;
  }
}

/** The curve of sound fades. */
export function easeQuadratic(ease: Ease, p: number): number {
  const t = progress(p);
  switch (ease) {
    case 'linear':
      return t;
    case 'easeIn':
      return t ** 2;
    case 'easeOut':
      return 1 - (1 - t) ** 2;
    case 'easeInOut':
      return (1 - Math.cos(Math.PI * t)) / 2;
  }
}

// ---- speed, freeze and timing ---------------------------------------------------------------

export interface SpeedFields {
  speed?: number;
  keepPitch?: false;
  freezeSec?: number;
}

export const freezeSpeedMessage =
  'A freeze frame is one picture: change its length in the Inspector instead.';

export function normalizeSpeedFields(clip: JsonRecord): SpeedFields {
  const out: SpeedFields = {};
  if (isFiniteNumber(clip.freezeSec) && clip.freezeSec > 0) {
    out.freezeSec = roundTo(clampNumber(clip.freezeSec, 0.1, 600, 0.1), 3);
    return out;
  }
  if (isFiniteNumber(clip.speed)) {
    const speed = roundTo(clampNumber(clip.speed, 25, 400, 100), 1);
    if (speed !== 100) {
      out.speed = speed;
      if (clip.keepPitch === false) out.keepPitch = false;
    }
  }
  return out;
}

export interface TimedClip {
  in: number;
  out: number;
  speed?: number;
  freezeSec?: number;
}

export const sourceLength = (clip: TimedClip) => Math.max(0, clip.out - clip.in);

/** Source seconds per timeline second. */
export function clipRate(clip: TimedClip): number {
  if (clip.freezeSec !== undefined) {
    const length = sourceLength(clip);
    return length === 0 ? 1 : length / clip.freezeSec;
  }
  return (clip.speed ?? 100) / 100;
}

export function timelineLength(clip: TimedClip): number {
  if (clip.freezeSec !== undefined) return sourceLength(clip) === 0 ? 0 : clip.freezeSec;
  return sourceLength(clip) / clipRate(clip);
}

/** The source time shown at timeline time `t` of a clip that starts at `start`. */
export const timelineToSource = (clip: TimedClip, start: number, t: number) =>
  clip.in + (t - start) * clipRate(clip);

export const sourceToTimeline = (clip: TimedClip, start: number, x: number) =>
  start + (x - clip.in) / clipRate(clip);

/** The encoder's tempo filters for a playback rate. */
export function atempoChain(rate: number): string[] {
  if (!Number.isFinite(rate) || rate <= 0 || Math.abs(rate - 1) <= 1e-9) return [];
  const filters: string[] = [];
  let r = rate;
  while (r > 2) {
    filters.push('atempo=2');
    r /= 2;
  }
  while (r < 0.5) {
    filters.push('atempo=0.5');
    r *= 2;
  }
  const last = roundTo(r, 6);
  if (last !== 1) filters.push(`atempo=${last}`);
  return filters;
}

// ---- picture placement ----------------------------------------------------------------------

export interface Transform {
  x: number;
  y: number;
  scale: number;
  rotation: number;
}

export const DEFAULT_TRANSFORM: Transform = { x: 0, y: 0, scale: 100, rotation: 0 };

export function normalizeTransform(value: unknown): Transform | undefined {
  if (!isPlainObject(value)) return undefined;
  const t: Transform = {
    x: roundTo(clampNumber(value.x, -200, 200, 0), 3),
    y: roundTo(clampNumber(value.y, -200, 200, 0), 3),
    scale: roundTo(clampNumber(value.scale, 1, 1000, 100), 3),
    rotation: roundTo(clampNumber(value.rotation, -360, 360, 0), 3),
  };
  const isDefault = t.x === 0 && t.y === 0 && t.scale === 100 && t.rotation === 0;
  return isDefault ? undefined : t;
}

export interface Crop {
  left?: number;
  right?: number;
  top?: number;
  bottom?: number;
}

/** Each pair of opposite sides leaves at least 5 % of the picture. */
export function sparseCrop(value: unknown): Crop | undefined {
  if (!isPlainObject(value)) return undefined;
  const side = (v: unknown, max: number) => roundTo(clampNumber(v, 0, Math.max(0, max), 0), 1);
  const left = side(value.left, 95);
  const right = side(value.right, roundTo(95 - left, 1));
  const top = side(value.top, 95);
  const bottom = side(value.bottom, roundTo(95 - top, 1));
  const crop: Crop = {};
  if (left) crop.left = left;
  if (right) crop.right = right;
  if (top) crop.top = top;
  if (bottom) crop.bottom = bottom;
  return Object.keys(crop).length > 0 ? crop : undefined;
}

/** Percent 0..100 at one decimal; 100 (fully opaque) is not stored. */
export function normalizeOpacity(value: unknown): number | undefined {
  if (!isFiniteNumber(value)) return undefined;
  const opacity = roundTo(clampNumber(value, 0, 100, 100), 1);
  return opacity === 100 ? undefined : opacity;
}

// ---- colour correction ----------------------------------------------------------------------

export const COLOR_KEYS = ['brightness', 'contrast', 'saturation', 'temperature', 'tint'] as const;
export type ColorCorrection = Partial<Record<(typeof COLOR_KEYS)[number], number>>;

export function normalizeColorCorrection(value: unknown): ColorCorrection | undefined {
  if (!isPlainObject(value)) return undefined;
  const out: ColorCorrection = {};
  for (const key of COLOR_KEYS) {
    const v = roundTo(clampNumber(value[key], -100, 100, 0), 1);
    if (v !== 0) out[key] = v;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

// ---- sound ----------------------------------------------------------------------------------

/** Percent 0..400 at one decimal; 100 is not stored. */
export function normalizeVolume(value: unknown): number | undefined {
  if (!isFiniteNumber(value)) return undefined;
  const volume = roundTo(clampNumber(value, 0, 400, 100), 1);
  return volume === 100 ? undefined : volume;
}

/** A fade's length: 0-60 s to the millisecond, undefined for none. */
export const fadeSeconds = (value: unknown) => {
  const seconds = roundTo(clampNumber(value, 0, 60, 0), 3);
  return seconds > 0 ? seconds : undefined;
};

export const normalizeAudioFade = fadeSeconds;

interface AudioSettingSpec {
  min: number;
  max: number;
  fallback: number;
}

const AUDIO_FLAGS = ['muted', 'compressor', 'noiseReduction', 'limiter'] as const;
const AUDIO_NUMBERS: Record<string, AudioSettingSpec> = {
  compressorThreshold: { min: -60, max: 0, fallback: -24 },
  compressorRatio: { min: 1, max: 12, fallback: 4 },
  compressorMakeup: { min: 0, max: 12, fallback: 0 },
  noiseThreshold: { min: -80, max: -20, fallback: -45 },
  limiterCeiling: { min: -12, max: 0, fallback: -1 },
  pan: { min: -100, max: 100, fallback: 0 },
  bass: { min: -12, max: 12, fallback: 0 },
  mid: { min: -12, max: 12, fallback: 0 },
  treble: { min: -12, max: 12, fallback: 0 },
  lowCut: { min: 0, max: 300, fallback: 0 },
};
const CHANNELS = ['both', 'left', 'right'];

export type AudioSettings = JsonRecord;

export function normalizeAudioSettings(value: unknown): AudioSettings | undefined {
  if (!isPlainObject(value)) return undefined;
  const out: AudioSettings = {};
  for (const flag of AUDIO_FLAGS) if (value[flag] === true) out[flag] = true;
  for (const [key, spec] of Object.entries(AUDIO_NUMBERS)) {
    const v = roundTo(clampNumber(value[key], spec.min, spec.max, spec.fallback), 1);
    if (v !== spec.fallback) out[key] = v;
  }
  if (
    typeof value.channels === 'string' &&
    CHANNELS.includes(value.channels) &&
    value.channels !== 'both'
  ) {
    out.channels = value.channels;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

export interface AudioEnhancement {
  version: 1;
  path: string;
  bypassed?: true;
  strength?: number;
  denoisedPath?: string;
}

export function normalizeAudioEnhancement(value: unknown): AudioEnhancement | undefined {
  if (!isPlainObject(value) || value.version !== 1 || !isAbsoluteProcessedPath(value.path)) {
    return undefined;
  }
  if (value.denoisedPath !== undefined && !isAbsoluteProcessedPath(value.denoisedPath))
    return undefined;
  const out: AudioEnhancement = { version: 1, path: value.path };
  if (value.bypassed === true) out.bypassed = true;
  if (isFiniteNumber(value.strength)) {
    const strength = Math.round(clampNumber(value.strength, 0, 100, 100));
    if (strength < 100) out.strength = strength;
  }
  if (value.denoisedPath !== undefined) out.denoisedPath = value.denoisedPath as string;
  return out;
}

// ---- fades ----------------------------------------------------------------------------------

export interface Fades {
  fadeInSec?: number;
  fadeOutSec?: number;
  fadeInEase?: Ease;
  fadeOutEase?: Ease;
  fadeInSoundEase?: Ease;
  fadeOutSoundEase?: Ease;
}

/** The ease of a fade that names none: pictures fade evenly, sound comes in and goes out gently. */
export const DEFAULT_FADE_EASES = {
  fadeInEase: 'linear',
  fadeOutEase: 'linear',
  fadeInSoundEase: 'easeIn',
  fadeOutSoundEase: 'easeOut',
} as const satisfies Record<string, Ease>;

/** Picture and sound fades of a record; an ease is kept only beside its fade and when not default. */
export function normalizeFades(record: JsonRecord): Fades {
  const out: Fades = {};
  const fadeIn = fadeSeconds(record.fadeInSec);
  const fadeOut = fadeSeconds(record.fadeOutSec);
  if (fadeIn !== undefined) out.fadeInSec = fadeIn;
  if (fadeOut !== undefined) out.fadeOutSec = fadeOut;
  const ease = (key: keyof typeof DEFAULT_FADE_EASES, fade: number | undefined) => {
    const v = record[key];
    if (fade !== undefined && isEase(v) && v !== DEFAULT_FADE_EASES[key]) (out as JsonRecord)[key] = v;
  };
  ease('fadeInEase', fadeIn);
  ease('fadeOutEase', fadeOut);
  ease('fadeInSoundEase', fadeIn);
  ease('fadeOutSoundEase', fadeOut);
  return out;
}

/**
 * The picture fades a clip plays: its own fade fields (which hold the halves of dips), and on an
 * edge without one the lone fade kept in its "fadeEffects", each with its eases.
 */
export function playedFades(clip: JsonRecord): Fades {
  const out = normalizeFades(clip);
  const kept = normalizeFadeEffects(clip.fadeEffects);
  if (!kept) return out;
  const edges = [
    ['fadeInSec', 'fadeInEase', 'fadeInSoundEase'],
    ['fadeOutSec', 'fadeOutEase', 'fadeOutSoundEase'],
  ] as const;
  for (const keys of edges) {
    if (out[keys[0]] !== undefined || kept[keys[0]] === undefined) continue;
    for (const key of keys) if (kept[key] !== undefined) (out as JsonRecord)[key] = kept[key];
  }
  return out;
}

/** The fade record of a clip's entry and exit animation; absent without a fade. */
export function normalizeFadeEffects(value: unknown): Fades | undefined {
  if (!isPlainObject(value)) return undefined;
  const fades = normalizeFades(value);
  return fades.fadeInSec !== undefined || fades.fadeOutSec !== undefined ? fades : undefined;
}

// ---- background removal ---------------------------------------------------------------------

export interface BackgroundRemoval {
  version: 1;
  path: string;
  width: number;
  height: number;
  bypassed?: true;
}

const positiveInteger = (v: unknown): v is number => Number.isInteger(v) && (v as number) > 0;

export function normalizeBackgroundRemoval(value: unknown): BackgroundRemoval | undefined {
  if (!isPlainObject(value) || value.version !== 1 || !isAbsoluteProcessedPath(value.path))
    return undefined;
  if (!positiveInteger(value.width) || !positiveInteger(value.height)) return undefined;
  const out: BackgroundRemoval = {
    version: 1,
    path: value.path,
    width: value.width,
    height: value.height,
  };
  if (value.bypassed === true) out.bypassed = true;
  return out;
}

/** The render timeline's pseudo source id of a processed picture: two FNV-1a hashes of its path. */
export const cutoutSourceId = (path: string) =>
  `cutout-${fnv1a32(path)}${fnv1a32(path, 1523705862, 16777621)}`;

/** The size background removal works at: the short side at most 1080, each side a multiple of 4. */
export function cutoutWorkingSize(w: number, h: number): { width: number; height: number } {
  if (!(Number.isFinite(w) && Number.isFinite(h) && w > 0 && h > 0)) {
    throw new Error(`Invalid source size ${w}x${h}`);
  }
  const scale = Math.min(1, 1080 / Math.min(w, h));
  const side = (s: number) => Math.max(4, Math.floor((s * scale) / 4) * 4);
  return { width: side(w), height: side(h) };
}

// ---- chroma key -----------------------------------------------------------------------------

export interface ChromaKey {
  enabled: boolean;
  target: 'green' | 'blue' | 'custom';
  color: string;
  range: number;
  softness: number;
  spill: number;
  feather?: number;
  edgeShift?: number;
  cleanBackground?: number;
  restoreSubject?: number;
  model?: 'chroma';
  samples?: string[];
}

const CHROMA_MARKERS = ['enabled', 'target', 'color', 'range', 'softness', 'spill'];
const oneDecimal = (v: unknown, min: number, max: number, fallback: number) =>
  roundTo(clampNumber(v, min, max, fallback), 1);

export function normalizeChromaKey(value: unknown): ChromaKey | undefined {
  if (!isPlainObject(value) || !CHROMA_MARKERS.some((key) => key in value)) return undefined;
  const target =
    value.target === 'blue' || value.target === 'custom' ? value.target : ('green' as const);
  const key: ChromaKey = {
    enabled: value.enabled !== false,
    target,
    color: normalizeColor(value.color) ?? (target === 'blue' ? '#0000ff' : '#00ff00'),
    range: oneDecimal(value.range, 0, 100, 12),
    softness: oneDecimal(value.softness, 0, 100, 8),
    spill: oneDecimal(value.spill, 0, 100, 0),
  };
  put(key as unknown as JsonRecord, 'feather', oneDecimal(value.feather, 0, 5, 0) || undefined);
  put(
    key as unknown as JsonRecord,
    'edgeShift',
    oneDecimal(value.edgeShift, -4, 4, 0) || undefined,
  );
  put(
    key as unknown as JsonRecord,
    'cleanBackground',
    oneDecimal(value.cleanBackground, 0, 100, 0) || undefined,
  );
  put(
    key as unknown as JsonRecord,
    'restoreSubject',
    oneDecimal(value.restoreSubject, 0, 100, 0) || undefined,
  );
  if (value.model === 'chroma') {
    key.model = 'chroma';
    const samples = Array.isArray(value.samples)
      ? [
          ...new Set(value.samples.map(normalizeColor).filter((c): c is string => c !== undefined)),
        ].slice(0, 5)
      : [];
    if (samples.length > 0) key.samples = samples;
  }
  return key;
}

// ---- one clip's look fields -----------------------------------------------------------------

/** The look, sound and motion fields of a stored clip, in their stored order. */
export function normalizeClipLook(clip: JsonRecord): JsonRecord {
  const out: JsonRecord = {};
  put(out, 'transform', normalizeTransform(clip.transform));
  const fill = clip.fit === 'fill';
  if (fill) out.fit = 'fill';
  if (!fill && clip.blurBackground === true) out.blurBackground = true;
  put(out, 'color', normalizeColorCorrection(clip.color));
  put(out, 'crop', sparseCrop(clip.crop));
  if (clip.flipH === true) out.flipH = true;
  if (clip.flipV === true) out.flipV = true;
  put(out, 'audioEnhancement', normalizeAudioEnhancement(clip.audioEnhancement));
  put(out, 'audioSettings', normalizeAudioSettings(clip.audioSettings));
  put(out, 'audioFadeInSec', normalizeAudioFade(clip.audioFadeInSec));
  put(out, 'audioFadeOutSec', normalizeAudioFade(clip.audioFadeOutSec));
  put(out, 'backgroundRemoval', normalizeBackgroundRemoval(clip.backgroundRemoval));
  put(out, 'chromaKey', normalizeChromaKey(clip.chromaKey));
  put(out, 'volume', normalizeVolume(clip.volume));
  put(out, 'opacity', normalizeOpacity(clip.opacity));
  Object.assign(out, normalizeFades(clip));
  put(out, 'fadeEffects', normalizeFadeEffects(clip.fadeEffects));
  Object.assign(out, normalizeSpeedFields(clip));
  return out;
}

/** The normaliser of each field group, keyed by the group's leading field. */
export const LOOK_GROUPS = {
  speed: (clip: JsonRecord) => normalizeSpeedFields(clip),
  transform: (clip: JsonRecord) => normalizeTransform(clip.transform),
  fit: (clip: JsonRecord) =>
    clip.fit === 'fill' ? 'fill' : clip.blurBackground === true ? 'blur' : undefined,
  crop: (clip: JsonRecord) => ({
    crop: sparseCrop(clip.crop),
    flipH: clip.flipH === true,
    flipV: clip.flipV === true,
  }),
  color: (clip: JsonRecord) => normalizeColorCorrection(clip.color),
  opacity: (clip: JsonRecord) => normalizeOpacity(clip.opacity),
  volume: (clip: JsonRecord) => normalizeVolume(clip.volume),
  fades: (clip: JsonRecord) => normalizeFades(clip),
  audioSettings: (clip: JsonRecord) => normalizeAudioSettings(clip.audioSettings),
  audioFades: (clip: JsonRecord) => [
    normalizeAudioFade(clip.audioFadeInSec),
    normalizeAudioFade(clip.audioFadeOutSec),
  ],
  audioEnhancement: (clip: JsonRecord) => normalizeAudioEnhancement(clip.audioEnhancement),
  backgroundRemoval: (clip: JsonRecord) => normalizeBackgroundRemoval(clip.backgroundRemoval),
  chromaKey: (clip: JsonRecord) => normalizeChromaKey(clip.chromaKey),
} as const;

/**
 * Whether two clips agree on one field group. Normalised groups leave out what holds its default, so
 * comparing them compares the groups with their defaults filled in.
 */
export function sameLookGroup(
  group: keyof typeof LOOK_GROUPS,
  a: JsonRecord,
  b: JsonRecord,
): boolean {
  const normalise = LOOK_GROUPS[group];
  return canonicalJson(normalise(a)) === canonicalJson(normalise(b));
}

/** The file that plays in place of the clip's sound, unless bypassed; a record that does not hold plays nothing in its place. */
export function playingSoundPath(clip: JsonRecord): string | undefined {
  const enhancement = normalizeAudioEnhancement(clip.audioEnhancement);
  return enhancement && !enhancement.bypassed ? enhancement.path : undefined;
}

/** The processed picture that plays in place of the clip's picture, unless bypassed. */
export const playingPicturePath = (clip: { backgroundRemoval?: BackgroundRemoval }) =>
  clip.backgroundRemoval && !clip.backgroundRemoval.bypassed
    ? clip.backgroundRemoval.path
    : undefined;

// ---- auto-fit -------------------------------------------------------------------------------

const TINY = 1e-9;

/**
 * The transform scale (percent) that fits a w x h picture inside a W x H canvas, or makes it cover
 * the canvas ("fill"), at a rotation of `angle` degrees.
 */
export function autoFitScale(
  w: number,
  h: number,
  W: number,
  H: number,
  angle: number,
  mode: 'fit' | 'fill',
): number {
  const a = w / h;
  const b = W / H;
  const cover = mode === 'fill' ? Math.max(a / b, b / a) : 1;
  const k = Math.min(W / w, H / h);
  const d = w * k * cover;
  const f = h * k * cover;
  const radians = (angle * Math.PI) / 180;
  const m = Math.abs(Math.cos(radians)) < TINY ? 0 : Math.abs(Math.cos(radians));
  const n = Math.abs(Math.sin(radians)) < TINY ? 0 : Math.abs(Math.sin(radians));
  const factor =
    mode === 'fill'
      ? Math.max((W * m + H * n) / d, (W * n + H * m) / f)
      : Math.min(W / (d * m + f * n), H / (d * n + f * m));
  return roundTo(clampNumber(factor * 100, 1, 1000, 100), 3);
}

/** Whether a transform sits where the fit or fill button would put it. */
export function isAutoFitted(
  transform: Transform | undefined,
  picture: { w: number; h: number },
  canvas: { W: number; H: number },
  mode: 'fit' | 'fill',
): boolean {
  const t = transform ?? DEFAULT_TRANSFORM;
  const scale = autoFitScale(picture.w, picture.h, canvas.W, canvas.H, t.rotation, mode);
  return Math.abs(t.x) < 0.01 && Math.abs(t.y) < 0.01 && Math.abs(t.scale - scale) <= 0.05;
}
