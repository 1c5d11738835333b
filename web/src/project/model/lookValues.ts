// One numeric look value by name (the inspector's sliders and the keyframe tracks use these names):
// which record and key hold it, its label, range and default. Writing a value renormalises the whole
// record, and removes it once every value is back at its default.

import { normalizeTextStyle } from './textStyle';
import { normalizeAudioSettings, normalizeColorCorrection, sparseCrop } from './clipLook';
import { isFiniteNumber, isPlainObject, type JsonRecord } from './values';

export interface LookValue {
  record: 'color' | 'crop' | 'audioSettings' | 'text';
  key: string;
  label: string;
  min: number;
  max: number;
  default: number;
}

const v = (
  record: LookValue['record'],
  key: string,
  label: string,
  min: number,
  max: number,
  fallback: number,
): LookValue => ({
  record,
  key,
  label,
  min,
  max,
  default: fallback,
});

export const LOOK_VALUES = {
  brightness: v('color', 'brightness', 'Brightness', -100, 100, 0),
  contrast: v('color', 'contrast', 'Contrast', -100, 100, 0),
  saturation: v('color', 'saturation', 'Saturation', -100, 100, 0),
  temperature: v('color', 'temperature', 'Temperature', -100, 100, 0),
  tint: v('color', 'tint', 'Tint', -100, 100, 0),
  cropLeft: v('crop', 'left', 'Left crop', 0, 95, 0),
  cropRight: v('crop', 'right', 'Right crop', 0, 95, 0),
  cropTop: v('crop', 'top', 'Top crop', 0, 95, 0),
  cropBottom: v('crop', 'bottom', 'Bottom crop', 0, 95, 0),
  pan: v('audioSettings', 'pan', 'Pan', -100, 100, 0),
  bass: v('audioSettings', 'bass', 'Bass', -12, 12, 0),
  mid: v('audioSettings', 'mid', 'Mid', -12, 12, 0),
  treble: v('audioSettings', 'treble', 'Treble', -12, 12, 0),
  lowCut: v('audioSettings', 'lowCut', 'Low cut', 0, 300, 0),
  compressorThreshold: v(
    'audioSettings',
    'compressorThreshold',
    'Compressor threshold',
    -60,
    0,
    -24,
  ),
  compressorRatio: v('audioSettings', 'compressorRatio', 'Compressor ratio', 1, 12, 4),
  compressorMakeup: v('audioSettings', 'compressorMakeup', 'Compressor makeup', 0, 12, 0),
  noiseThreshold: v('audioSettings', 'noiseThreshold', 'Noise threshold', -80, -20, -45),
  limiterCeiling: v('audioSettings', 'limiterCeiling', 'Limiter ceiling', -12, 0, -1),
  textFontSize: v('text', 'fontSize', 'Font size', 8, 600, 96),
  textLetterSpacing: v('text', 'letterSpacing', 'Letter spacing', -10, 40, 0),
  textLineHeight: v('text', 'lineHeight', 'Line height', 0.8, 2.5, 1.2),
  textOutlineWidth: v('text', 'outlineWidth', 'Outline width', 0, 20, 0),
  textShadowIntensity: v('text', 'dropShadowIntensity', 'Shadow intensity', 0, 200, 100),
  textBackgroundOpacity: v('text', 'backgroundOpacity', 'Background opacity', 0, 100, 80),
  textBackgroundRadius: v('text', 'backgroundRadius', 'Corner rounding', 0, 100, 30),
  textBackgroundPaddingX: v('text', 'backgroundPaddingX', 'Horizontal padding', 0, 200, 40),
  textBackgroundPaddingY: v('text', 'backgroundPaddingY', 'Vertical padding', 0, 200, 10),
} as const satisfies Record<string, LookValue>;

export type LookValueName = keyof typeof LOOK_VALUES;

/** The value a clip shows for `name`: the stored one, else the default. */
export function readLookValue(clip: JsonRecord, name: LookValueName): number {
  const spec = LOOK_VALUES[name];
  const record = clip[spec.record];
  const stored = isPlainObject(record) ? record[spec.key] : undefined;
  return isFiniteNumber(stored) ? stored : spec.default;
}

const RENORMALISE: Record<
  Exclude<LookValue['record'], 'text'>,
  (value: unknown) => object | undefined
> = {
  color: normalizeColorCorrection,
  crop: sparseCrop,
  audioSettings: normalizeAudioSettings,
};

/** The clip with `name` set to `value`; text values change only text clips. */
export function writeLookValue(clip: JsonRecord, name: LookValueName, value: number): JsonRecord {
  const spec: LookValue = LOOK_VALUES[name];
  const current = isPlainObject(clip[spec.record]) ? (clip[spec.record] as JsonRecord) : {};
  const changed = { ...current, [spec.key]: value };
  if (spec.record === 'text') {
    const text = isPlainObject(clip.text) ? normalizeTextStyle(changed) : null;
    return text ? { ...clip, text } : clip;
  }
  const record = RENORMALISE[spec.record](changed);
  const next = { ...clip };
  if (record) next[spec.record] = record;
  else delete next[spec.record];
  return next;
}
