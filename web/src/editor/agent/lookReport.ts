// How get_timeline tells an assistant what a clip or a group looks like. Settings go by the names
// the assistant edits them with, and only those off their defaults are listed, so a plain clip
// reads as its place alone. An animated setting is read at the clip's first frame; its keyframes
// follow in timeline seconds, the way the assistant writes them back.

import {
  DEFAULT_TRANSFORM,
  normalizeAudioFade,
  normalizeAudioSettings,
  normalizeChromaKey,
  normalizeSpeedFields,
  sourceToTimeline,
} from '../../project/model/clipLook';
import { isEffectClip, isTextClip, normalizeColorGrade, normalizeSpotlight, type ProjectClip } from '../../project/model/clips';
import { normalizeBlur, normalizeZoom } from '../../project/model/effectMoves';
import type { GroupLook } from '../../project/model/groupLook';
import { GROUP_PROPERTIES, keyframeValueAt, transformAt, type Keyframe, type KeyframeTracks } from '../../project/model/keyframes';
import { isPlainObject, put, type JsonRecord } from '../../project/model/values';
import { defaultPropertyValue, propertyValueAt } from '../clip_ops/appearance';
import { LOOK_SETTINGS } from './editorRequestCheck';
import { lookKind } from './lookEdits';

const seconds = (value: number) => Math.round(value * 1000) / 1000;
const differs = (a: number, b: number) => Math.abs(a - b) > 1e-9;

/** The assistant's name of each editor key ("x" is positionX). */
const ASSISTANT_NAME: Readonly<Record<string, string>> = Object.fromEntries(Object.entries(LOOK_SETTINGS).map(([name, key]) => [key, name]));

const nonEmpty = (record: JsonRecord) => (Object.keys(record).length > 0 ? record : undefined);

/** Each keyed setting's keyframes by the assistant's name, at the timeline time `timeOf` gives. */
function keyframesReport(tracks: KeyframeTracks | undefined, timeOf: (key: Keyframe) => number): JsonRecord | undefined {
  const out: JsonRecord = {};
  for (const [name, keys] of Object.entries(tracks ?? {})) {
    if (keys.length === 0) continue;
    out[ASSISTANT_NAME[name] ?? name] = keys.map((key) => ({ at: seconds(timeOf(key)), value: key.v, ...(key.ease ? { ease: key.ease } : {}) }));
  }
  return nonEmpty(out);
}

/** A title's style as the text settings name it; its words are the clip's "text". */
function textStyleOf(clip: ProjectClip): JsonRecord {
  const { content: _words, ...style } = clip.text as JsonRecord;
  return Object.fromEntries(Object.entries(style).filter(([, value]) => !(Array.isArray(value) && value.length === 0)));
}

/** An effect clip's own settings that are not the defaults, in the form set_effect takes them. */
function effectSettingsOf(clip: ProjectClip): JsonRecord {
  const out: JsonRecord = {};
  put(out, 'zoom', normalizeZoom(clip.zoom));
  const blur = normalizeBlur(clip.blur);
  if (blur) {
    const { w, h, ...rest } = blur;
    out.blur = { ...rest, width: w, height: h };
  }
  put(out, 'spotlight', normalizeSpotlight(clip.spotlight));
  put(out, 'colorGrade', normalizeColorGrade(clip.colorGrade));
  return out;
}

/** The look keys of one clip's get_timeline entry; `start` is where it begins on the timeline. */
export function clipLookReport(clip: ProjectClip, start: number): JsonRecord {
  const out: JsonRecord = {};
  const look: JsonRecord = {};
  for (const setting of lookKind(clip).takes) {
    const key = LOOK_SETTINGS[setting]!;
    const value = propertyValueAt(clip, key, clip.in);
    if (differs(value, defaultPropertyValue(clip, key))) look[setting] = seconds(value);
  }
  put(out, 'look', nonEmpty(look));
  if (clip.fit === 'fill') out.fit = 'fill';
  else if (clip.blurBackground === true) out.blurBackground = true;
  if (clip.flipH === true) out.flipH = true;
  if (clip.flipV === true) out.flipV = true;
  put(out, 'audioSettings', normalizeAudioSettings(clip.audioSettings));
  put(out, 'audioFadeInSec', normalizeAudioFade(clip.audioFadeInSec));
  put(out, 'audioFadeOutSec', normalizeAudioFade(clip.audioFadeOutSec));
  put(out, 'chromaKey', normalizeChromaKey(clip.chromaKey));
  const speed = normalizeSpeedFields(clip);
  put(out, 'speedPercent', speed.speed);
  put(out, 'keepPitch', speed.keepPitch);
  put(out, 'freezeSec', speed.freezeSec);
  const tracks = isPlainObject(clip.keyframes) ? (clip.keyframes as KeyframeTracks) : undefined;
  put(out, 'keyframes', keyframesReport(tracks, (key) => sourceToTimeline(clip, start, key.t)));
  if (isTextClip(clip)) out.textStyle = textStyleOf(clip);
  if (isEffectClip(clip)) Object.assign(out, effectSettingsOf(clip));
  return out;
}

/** A group's shared look as get_timeline lists it, or undefined when it has none; `start` is the group's. */
export function groupLookReport(look: GroupLook, start: number): JsonRecord | undefined {
  const out: JsonRecord = {};
  const tracks = look.keyframes;
  const transform = transformAt(tracks, 0, look.transform ?? DEFAULT_TRANSFORM);
  for (const name of GROUP_PROPERTIES) {
    const value =
      name === 'opacity' || name === 'volume' ? keyframeValueAt(name, tracks?.[name], 0, look[name] ?? 100) : transform[name];
    const fallback = name === 'opacity' || name === 'volume' ? 100 : DEFAULT_TRANSFORM[name];
    if (differs(value, fallback)) out[ASSISTANT_NAME[name]!] = seconds(value);
  }
  put(out, 'keyframes', keyframesReport(tracks, (key) => start + key.t));
  put(out, 'speedPercent', look.speed);
  put(out, 'keepPitch', look.keepPitch);
  put(out, 'fadeInSec', look.fadeInSec);
  put(out, 'fadeOutSec', look.fadeOutSec);
  return nonEmpty(out);
}
