// Appearance edits of clips: every inspector setting is either the clip's static value or, once it
// has keyframes, a keyframe at the current time. Also framing, the sound bundle and background
// removal. Each operation returns the same list when nothing changes.

import {
  DEFAULT_TRANSFORM,
  normalizeAudioEnhancement,
  normalizeAudioFade,
  normalizeAudioSettings,
  normalizeBackgroundRemoval,
  normalizeChromaKey,
  normalizeOpacity,
  normalizeTransform,
  normalizeVolume,
  type Ease,
} from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type ProjectClip } from '../../project/model/clips';
import { DEFAULT_BLUR, normalizeBlur, type Blur } from '../../project/model/effectMoves';
import {
  KEYFRAME_PROPERTIES,
  findKeyframe,
  keyframeValueAt,
  normalizeKeyframeList,
  setKeyframe,
  setKeyframeEase as easeKeyframe,
  type Keyframe,
  type KeyframeTracks,
} from '../../project/model/keyframes';
import {
  LOOK_VALUES,
  readLookValue,
  writeLookValue,
  type LookValueName,
} from '../../project/model/lookValues';
import { canonicalJson, isFiniteNumber, isPlainObject, type JsonRecord } from '../../project/model/values';
import { TEXT_LIMITS, normalizeTextStyle } from '../../project/model/textStyle';

/** Every keyframable setting, in inspector order. */
export const keyframableSettings: readonly string[] = Object.keys(KEYFRAME_PROPERTIES);

const BLUR_FIELDS: Record<string, keyof Blur> = {
  blur: 'strength',
  blurX: 'x',
  blurY: 'y',
  blurW: 'w',
  blurH: 'h',
};

const isLookField = (name: string): name is LookValueName => name in LOOK_VALUES;
const isBlurSetting = (name: string) => name in BLUR_FIELDS;
const isTextPosition = (clip: ProjectClip, name: string) =>
  (name === 'x' || name === 'y') && isTextClip(clip);
const isPlainMedia = (clip: ProjectClip) => !isTextClip(clip) && !isEffectClip(clip);

/** Whether the setting belongs to this kind of clip. */
function applies(clip: ProjectClip, name: string): boolean {
  if (!(name in KEYFRAME_PROPERTIES)) return false;
  if (isLookField(name)) {
    return LOOK_VALUES[name].record === 'text' ? isTextClip(clip) : isPlainMedia(clip);
  }
  if (isBlurSetting(name)) return isEffectClip(clip) && clip.effect === 'blur';
  return true;
}

const tracksOf = (clip: ProjectClip): KeyframeTracks =>
  isPlainObject(clip.keyframes) ? (clip.keyframes as KeyframeTracks) : {};

const blurOf = (clip: ProjectClip): Blur => normalizeBlur(clip.blur) ?? DEFAULT_BLUR;

/** The value a setting returns to when reset. */
export function defaultPropertyValue(clip: ProjectClip, name: string): number {
  if (isLookField(name)) return LOOK_VALUES[name].default;
  if (isBlurSetting(name)) return DEFAULT_BLUR[BLUR_FIELDS[name]] as number;
  if (name === 'opacity' || name === 'volume') return 100;
  if (isTextPosition(clip, name)) return TEXT_LIMITS[name as 'x' | 'y'].fallback;
  return DEFAULT_TRANSFORM[name as keyof typeof DEFAULT_TRANSFORM] ?? 0;
}

function staticValue(clip: ProjectClip, name: string): number {
  if (isLookField(name)) return readLookValue(clip, name);
  if (isBlurSetting(name)) return blurOf(clip)[BLUR_FIELDS[name]] as number;
  if (name === 'opacity' || name === 'volume') {
    return isFiniteNumber(clip[name]) ? (clip[name] as number) : 100;
  }
  if (isTextPosition(clip, name)) {
    const stored = (clip.text as JsonRecord)[name];
    return isFiniteNumber(stored) ? stored : defaultPropertyValue(clip, name);
  }
  const transform = normalizeTransform(clip.transform) ?? DEFAULT_TRANSFORM;
  return transform[name as keyof typeof DEFAULT_TRANSFORM];
}

function writeStatic(clip: ProjectClip, name: string, value: number): ProjectClip {
  if (isLookField(name)) return writeLookValue(clip, name, value) as ProjectClip;
  const next = { ...clip };
  const store = (key: string, stored: unknown) => {
    if (stored === undefined || stored === null) delete next[key];
    else next[key] = stored;
  };
  if (isBlurSetting(name))
    store('blur', normalizeBlur({ ...blurOf(clip), [BLUR_FIELDS[name]]: value }));
  else if (name === 'opacity') store('opacity', normalizeOpacity(value));
  else if (name === 'volume') store('volume', normalizeVolume(value));
  else if (isTextPosition(clip, name)) {
    store('text', normalizeTextStyle({ ...(clip.text as JsonRecord), [name]: value }) ?? clip.text);
  } else {
    const current = normalizeTransform(clip.transform) ?? DEFAULT_TRANSFORM;
    store('transform', normalizeTransform({ ...current, [name]: value }));
  }
  return next;
}

/** The setting's value at source time `t`: its keyframed value, or its static value. */
export function propertyValueAt(clip: ProjectClip, name: string, t: number): number {
  const tracks = tracksOf(clip);
  const scale = isTextClip(clip) ? undefined : tracks.scale;
  return keyframeValueAt(name, tracks[name], t, staticValue(clip, name), { scale });
}

function withTrack(clip: ProjectClip, name: string, keys: readonly Keyframe[]): ProjectClip {
  const tracks = { ...tracksOf(clip) };
  if (keys.length > 0) tracks[name] = [...keys];
  else delete tracks[name];
  const next = { ...clip };
  if (Object.keys(tracks).length > 0) next.keyframes = tracks;
  else delete next.keyframes;
  return next;
}

/** One clip changed by `change`; the same list when the clip is missing or comes back equal. */
function editClip(
  clips: ProjectClip[],
  id: string,
  change: (clip: ProjectClip) => ProjectClip,
): ProjectClip[] {
  const index = clips.findIndex((c) => c.id === id);
  if (index < 0) return clips;
  const next = change(clips[index]);
  if (next === clips[index] || canonicalJson(next) === canonicalJson(clips[index])) return clips;
  return clips.map((c, i) => (i === index ? next : c));
}

function editClips(
  clips: ProjectClip[],
  ids: readonly string[],
  change: (clip: ProjectClip) => ProjectClip,
): ProjectClip[] {
  const chosen = new Set(ids);
  let changed = false;
  const result = clips.map((clip) => {
    if (!chosen.has(clip.id)) return clip;
    const next = change(clip);
    if (next === clip || canonicalJson(next) === canonicalJson(clip)) return clip;
    changed = true;
    return next;
  });
  return changed ? result : clips;
}

const hasKeys = (clip: ProjectClip, name: string) => (tracksOf(clip)[name]?.length ?? 0) > 0;

/**
 * Writes settings: a keyed setting gets a keyframe at `t` (ignored without a time), others their
 * static value. Position keyframes are written in pairs, so setting x at a time also keys y.
 */
export function setClipProperties(
  clips: ProjectClip[],
  id: string,
  patch: Readonly<Record<string, number>>,
  t: number | null,
  slack: number,
): ProjectClip[] {
  return editClip(clips, id, (clip) => {
    const values: Record<string, number> = {};
    for (const [name, value] of Object.entries(patch)) {
      if (isFiniteNumber(value) && applies(clip, name)) values[name] = value;
    }
    const pairedPosition =
      t !== null && (hasKeys(clip, 'x') || hasKeys(clip, 'y')) && ('x' in values || 'y' in values);
    if (pairedPosition) {
      for (const name of ['x', 'y']) values[name] ??= propertyValueAt(clip, name, t);
    }
    let next = clip;
    for (const [name, value] of Object.entries(values)) {
      const keyed = hasKeys(clip, name) || (pairedPosition && (name === 'x' || name === 'y'));
      if (!keyed) next = writeStatic(next, name, value);
      else if (t !== null) {
        next = withTrack(
          next,
          name,
          setKeyframe(name, tracksOf(next)[name] ?? [], t, value, slack),
        );
      }
    }
    return next;
  });
}

/**
 * Rewrites one setting's keyframes (times in the clip's own file) as a whole; an empty list removes
 * them and leaves the setting at its static value. The same list when the clip does not take the
 * setting or nothing changes.
 */
export function setClipKeyframes<C extends ProjectClip>(clips: C[], id: string, name: string, keys: readonly Keyframe[]): C[] {
  return editClip(clips, id, (clip) => (applies(clip, name) ? withTrack(clip, name, normalizeKeyframeList(name, keys)) : clip)) as C[];
}

/** Back to its default, keyframes removed; the same list when it already is. */
export function resetClipProperty(clips: ProjectClip[], id: string, name: string): ProjectClip[] {
  return resetClipProperties(clips, id, [name]);
}

export function resetClipProperties(
  clips: ProjectClip[],
  id: string,
  names: readonly string[],
): ProjectClip[] {
  return editClip(clips, id, (clip) =>
    names.reduce((next, name) => {
      if (!(name in KEYFRAME_PROPERTIES)) return next;
      const base = withTrack(next, name, []);
      return staticValue(base, name) === defaultPropertyValue(base, name) && !hasKeys(next, name)
        ? next
        : writeStatic(base, name, defaultPropertyValue(base, name));
    }, clip),
  );
}

/** Removes the keyframe at `t`; when it was the last, its value becomes the static one. */
function removeKeyAt(clip: ProjectClip, name: string, t: number, slack: number): ProjectClip {
  const keys = tracksOf(clip)[name] ?? [];
  const index = findKeyframe(keys, t, slack);
  if (index < 0) return clip;
  const next = withTrack(
    clip,
    name,
    keys.filter((_, i) => i !== index),
  );
  return keys.length === 1 ? writeStatic(next, name, keys[index].v) : next;
}

const addKeyAt = (clip: ProjectClip, name: string, t: number, slack: number) =>
  withTrack(
    clip,
    name,
    setKeyframe(name, tracksOf(clip)[name] ?? [], t, propertyValueAt(clip, name, t), slack),
  );

const keyedAt = (clip: ProjectClip, name: string, t: number, slack: number) =>
  findKeyframe(tracksOf(clip)[name] ?? [], t, slack) >= 0;

/** Adds a keyframe at `t` with the current value, or removes the one there. */
export function toggleKeyframe(
  clips: ProjectClip[],
  id: string,
  name: string,
  t: number,
  slack: number,
): ProjectClip[] {
  return toggleKeyframes(clips, id, [name], t, slack);
}

/** Keys every setting at `t` when none is keyed there; otherwise removes their keyframes at `t`. */
export function toggleKeyframes(
  clips: ProjectClip[],
  id: string,
  names: readonly string[],
  t: number,
  slack: number,
): ProjectClip[] {
  if (!Number.isFinite(t)) return clips;
  return editClip(clips, id, (clip) => {
    const settings = names.filter((name) => applies(clip, name));
    const anyKeyed = settings.some((name) => keyedAt(clip, name, t, slack));
    return settings.reduce(
      (next, name) =>
        anyKeyed ? removeKeyAt(next, name, t, slack) : addKeyAt(next, name, t, slack),
      clip,
    );
  });
}

/** The ease of the keyframes at `t` of one or several settings. */
export function setKeyframeEase(
  clips: ProjectClip[],
  id: string,
  names: string | readonly string[],
  t: number,
  ease: Ease,
  slack: number,
): ProjectClip[] {
  const list = typeof names === 'string' ? [names] : names;
  return editClip(clips, id, (clip) =>
    list.reduce((next, name) => {
      const keys = tracksOf(next)[name];
      if (!keys || !keyedAt(next, name, t, slack)) return next;
      return withTrack(next, name, easeKeyframe(name, keys, t, ease, slack));
    }, clip),
  );
}

/** Removes every keyframe at `t` of the settings (all by default). */
export function removeKeyframesAt(
  clips: ProjectClip[],
  id: string,
  t: number,
  slack: number,
  names: readonly string[] = keyframableSettings,
): ProjectClip[] {
  return editClip(clips, id, (clip) =>
    names.reduce((next, name) => removeKeyAt(next, name, t, slack), clip),
  );
}

/** Fit or fill and the blurred background of the selected media clips. */
export function setClipFraming(
  clips: ProjectClip[],
  ids: readonly string[],
  framing: { fit?: 'fit' | 'fill'; blurBackground?: boolean },
): ProjectClip[] {
  return editClips(clips, ids, (clip) => {
    if (!isPlainMedia(clip)) return clip;
    const fit = framing.fit ?? (clip.fit === 'fill' ? 'fill' : 'fit');
    const blurred = framing.blurBackground ?? clip.blurBackground === true;
    const next = { ...clip };
    if (fit === 'fill') next.fit = 'fill';
    else delete next.fit;
    if (blurred) next.blurBackground = true;
    else delete next.blurBackground;
    return next;
  });
}

export interface CropChange {
  crop?: Partial<Record<'left' | 'right' | 'top' | 'bottom', number>>;
  flipH?: boolean;
  flipV?: boolean;
}

export const CROP_SETTINGS = { left: 'cropLeft', right: 'cropRight', top: 'cropTop', bottom: 'cropBottom' } as const;

/** Where a clip's edit lands: the source time of a keyframe (null for the static value) and its slack. */
export type EditPlace = (id: string) => { atSource: number | null; slack: number };

/**
 * Crop sides and flips of the clips: the sides as look values (a keyframe at the clip's time once a
 * side is animated), the flips as they are; a null change takes every crop and flip off.
 */
export function setClipCrop(clips: ProjectClip[], ids: readonly string[], change: CropChange | null, placeOf: EditPlace): ProjectClip[] {
  const wanted = new Set(ids);
  const flips = (clip: ProjectClip): ProjectClip => {
    if (!wanted.has(clip.id)) return clip;
    const next = { ...clip };
    for (const key of ['flipH', 'flipV'] as const) {
      const on = change === null ? false : (change[key] ?? clip[key] === true);
      if (on) next[key] = true;
      else delete next[key];
    }
    return next.flipH === clip.flipH && next.flipV === clip.flipV ? clip : next;
  };
  const flipped = clips.map(flips);
  let list = flipped.some((c, i) => c !== clips[i]) ? flipped : clips;
  for (const id of ids) {
    if (change === null) list = resetClipProperties(list, id, Object.values(CROP_SETTINGS));
    else if (change.crop) {
      const patch = Object.fromEntries(Object.entries(change.crop).map(([side, v]) => [CROP_SETTINGS[side as keyof typeof CROP_SETTINGS], v as number]));
      const { atSource, slack } = placeOf(id);
      list = setClipProperties(list, id, patch, atSource, slack);
    }
  }
  return list;
}

export interface AudioSettingsPatch {
  fadeIn?: number;
  fadeOut?: number;
  /** null removes the enhancement; absent keeps it. */
  enhancement?: unknown;
  [setting: string]: unknown;
}

function storeOrDelete(clip: ProjectClip, key: string, value: unknown): void {
  if (value === undefined) delete clip[key];
  else clip[key] = value;
}

/** The sound bundle of the selected media clips rebuilt with the given settings overlaid. */
export function setClipAudioSettings(
  clips: ProjectClip[],
  ids: readonly string[],
  patch: AudioSettingsPatch,
): ProjectClip[] {
  const { fadeIn, fadeOut, enhancement, ...settings } = patch;
  return editClips(clips, ids, (clip) => {
    if (!isPlainMedia(clip)) return clip;
    const next = { ...clip };
    const current = isPlainObject(clip.audioSettings) ? clip.audioSettings : {};
    if (enhancement !== undefined) {
      storeOrDelete(next, 'audioEnhancement', normalizeAudioEnhancement(enhancement));
    }
    storeOrDelete(next, 'audioSettings', normalizeAudioSettings({ ...current, ...settings }));
    storeOrDelete(next, 'audioFadeInSec', normalizeAudioFade(fadeIn ?? clip.audioFadeInSec));
    storeOrDelete(next, 'audioFadeOutSec', normalizeAudioFade(fadeOut ?? clip.audioFadeOutSec));
    return next;
  });
}

const isTimedSound = (name: string, value: unknown): value is number =>
  isLookField(name) && LOOK_VALUES[name].record === 'audioSettings' && typeof value === 'number';

/**
 * A sound edit of the selected media clips: numeric settings as the inspector's other values (a
 * keyframe at the clip's time once the setting is animated, else the static value), and the
 * switches, channel choice, fades and enhancement overlaid as they are.
 */
export function setClipSound(
  clips: ProjectClip[],
  ids: readonly string[],
  patch: AudioSettingsPatch,
  placeOf: EditPlace,
): ProjectClip[] {
  const timed: Record<string, number> = {};
  const plain: AudioSettingsPatch = {};
  for (const [name, value] of Object.entries(patch)) {
    if (isTimedSound(name, value)) timed[name] = value;
    else plain[name] = value;
  }
  let list = Object.keys(plain).length > 0 ? setClipAudioSettings(clips, ids, plain) : clips;
  if (Object.keys(timed).length === 0) return list;
  for (const id of ids) {
    const { atSource, slack } = placeOf(id);
    list = setClipProperties(list, id, timed, atSource, slack);
  }
  return list;
}

const SOUND_KEYS = [
  'audioEnhancement',
  'audioSettings',
  'audioFadeInSec',
  'audioFadeOutSec',
  'volume',
];
const SOUND_TRACKS = [
  'volume',
  ...(Object.keys(LOOK_VALUES) as LookValueName[]).filter(
    (name) => LOOK_VALUES[name].record === 'audioSettings',
  ),
];

/** Every sound setting of the selected media clips back to its default. */
export function resetClipAudio(clips: ProjectClip[], ids: readonly string[]): ProjectClip[] {
  return editClips(clips, ids, (clip) => {
    if (!isPlainMedia(clip)) return clip;
    let next = { ...clip };
    for (const key of SOUND_KEYS) delete next[key];
    for (const name of SOUND_TRACKS) next = withTrack(next, name, []);
    return next;
  });
}

/** Background removal on the selected media clips; switching it on turns the chroma key off. */
export function setClipBackgroundRemoval(
  clips: ProjectClip[],
  ids: readonly string[],
  setting: unknown,
): ProjectClip[] {
  const removal = setting === null ? undefined : normalizeBackgroundRemoval(setting);
  return editClips(clips, ids, (clip) => {
    if (!isPlainMedia(clip)) return clip;
    const next = { ...clip };
    storeOrDelete(next, 'backgroundRemoval', removal);
    const key = clip.chromaKey;
    if (removal && !removal.bypassed && isPlainObject(key) && key.enabled !== false) {
      next.chromaKey = { ...key, enabled: false };
    }
    return next;
  });
}

/** The colour key of the selected media clips; null removes it. */
export function setClipChromaKey(clips: ProjectClip[], ids: readonly string[], setting: unknown): ProjectClip[] {
  const key = setting === null ? undefined : normalizeChromaKey(setting);
  return editClips(clips, ids, (clip) => {
    if (!isPlainMedia(clip)) return clip;
    const next = { ...clip };
    storeOrDelete(next, 'chromaKey', key);
    return next;
  });
}
