// The checks of the timeline actions that set one clip's or one group's own settings (sound, crop
// and flips, colour key, text and its animation, group looks) and of the text actions. Each gives
// back the edit cleaned down to what its outcome reads.

import { ANIMATION_KINDS } from '../../project/model/textAnimationModel';
import { isEase } from '../../project/model/clipLook';
import { at, bounded, clipId, flag, inRange, isClipId, isHexColor, isRecord, oneOf, optionalAt, refuse } from './argumentRules';
import { checkTextStyle } from './textStyleCheck';
import type { TimelineEdit } from './requestShapes';

const EASE_SENTENCE = 'An Ease must be linear, easeIn, easeOut or easeInOut.';
const GROUP_ID = /^.{1,80}$/su;
const PRESET_ID = /^.{1,100}$/su;
const KEYFRAME_LIMIT = 500;

const AUDIO_SWITCHES = ['muted', 'compressor', 'noiseReduction', 'limiter'];
const AUDIO_NUMBERS: Readonly<Record<string, readonly [number, number]>> = {
  compressorThreshold: [-60, 0],
  compressorRatio: [1, 12],
  compressorMakeup: [0, 12],
  noiseThreshold: [-80, -20],
  limiterCeiling: [-12, 0],
  pan: [-100, 100],
  bass: [-12, 12],
  mid: [-12, 12],
  treble: [-12, 12],
  lowCut: [0, 300],
};

function audioSettings(raw: unknown): Record<string, unknown> {
  if (!isRecord(raw) || Object.keys(raw).length === 0) return refuse('Give at least one audio setting.');
  const settings: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(raw)) {
    if (AUDIO_SWITCHES.includes(key)) settings[key] = flag(key, value);
    else if (key === 'channels') settings[key] = oneOf(value, ['both', 'left', 'right'] as const, 'channels must be both, left or right.');
    else if (Object.hasOwn(AUDIO_NUMBERS, key)) settings[key] = bounded(key, value, ...AUDIO_NUMBERS[key]!);
    else if (key === 'fadeIn' || key === 'fadeOut') settings[key] = inRange(value, 0, 60) ? value : refuse(`${key} must be from 0 to 60 seconds.`);
    else refuse(`Unknown audio setting ${key}.`);
  }
  return settings;
}

const CROP_SIDES = ['left', 'right', 'top', 'bottom'];
const CROP_SENTENCE = 'crop edges must be left, right, top or bottom percentages from 0 to 99.';

function cropPatch(edit: Record<string, unknown>): Record<string, unknown> {
  if (edit.reset === true) return { reset: true };
  const patch: Record<string, unknown> = {};
  if (edit.crop !== undefined && edit.crop !== null) {
    if (!isRecord(edit.crop) || !Object.entries(edit.crop).every(([side, v]) => CROP_SIDES.includes(side) && inRange(v, 0, 99))) refuse(CROP_SENTENCE);
    if (Object.keys(edit.crop as object).length > 0) patch.crop = edit.crop;
  }
  for (const key of ['flipH', 'flipV']) if (edit[key] !== undefined && edit[key] !== null) patch[key] = flag(key, edit[key]);
  return Object.keys(patch).length > 0 ? patch : refuse('Give crop, flipH, flipV or reset:true.');
}

const KEY_NUMBERS: Readonly<Record<string, readonly [number, number]>> = {
  range: [0, 100],
  softness: [0, 100],
  spill: [0, 100],
  cleanBackground: [0, 100],
  restoreSubject: [0, 100],
  feather: [0, 5],
  edgeShift: [-4, 4],
};

/** The colour key asked for, or null to take it off. */
function chromaSettings(edit: Record<string, unknown>): Record<string, unknown> | null {
  if (edit.reset === true || edit.settings === null || edit.settings === undefined) return null;
  if (!isRecord(edit.settings)) return refuse('settings does not contain valid chroma key settings.');
  const settings: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(edit.settings)) {
    if (key === 'enabled') settings[key] = flag(key, value);
    else if (key === 'target') settings[key] = oneOf(value, ['green', 'blue', 'custom'] as const, 'target must be green, blue or custom.');
    else if (key === 'color') settings[key] = isHexColor(value) ? value : refuse('color must be a hex color.');
    else if (Object.hasOwn(KEY_NUMBERS, key)) settings[key] = bounded(key, value, ...KEY_NUMBERS[key]!);
    else if (key === 'model') settings[key] = oneOf(value, ['chroma'] as const, 'model must be chroma.');
    else if (key === 'samples') {
      if (!Array.isArray(value) || value.length > 5 || !value.every(isHexColor)) refuse('samples must list up to five hex colors.');
      settings[key] = value;
    } else refuse(`Unknown chroma key setting ${key}.`);
  }
  return settings;
}

function textAnimation(raw: unknown): Record<string, unknown> {
  if (!isRecord(raw)) return refuse(`animation must be an object {kind, direction, ease, animateBy}.`);
  const animation: Record<string, unknown> = { kind: oneOf(raw.kind, ANIMATION_KINDS, `animation.kind must be one of ${ANIMATION_KINDS.join(', ')}.`) };
  if (raw.direction !== undefined && raw.direction !== null)
    animation.direction = oneOf(raw.direction, ['up', 'down', 'left', 'right'] as const, 'animation.direction must be up, down, left or right.');
  if (raw.ease !== undefined && raw.ease !== null) animation.ease = isEase(raw.ease) ? raw.ease : refuse(EASE_SENTENCE);
  if (raw.animateBy !== undefined && raw.animateBy !== null)
    animation.animateBy = oneOf(raw.animateBy, ['word', 'character', 'line'] as const, 'animation.animateBy must be word, character or line.');
  if (animation.kind === 'wipe' && animation.direction === undefined) refuse('wipe animations need a direction.');
  return animation;
}

/** The group settings as an assistant names them, and the group look's key of each. */
export const GROUP_SETTINGS: Readonly<Record<string, string>> = { positionX: 'x', positionY: 'y', scale: 'scale', rotation: 'rotation', opacity: 'opacity', volume: 'volume' };

const groupId = (value: unknown): string =>
  typeof value === 'string' && GROUP_ID.test(value) ? value : refuse('groupId is required (from get_timeline groups).');

function groupLook(edit: Record<string, unknown>): TimelineEdit {
  const values: Record<string, number> = {};
  for (const name of Object.keys(GROUP_SETTINGS)) {
    if (edit[name] === undefined || edit[name] === null) continue;
    if (typeof edit[name] !== 'number' || !Number.isFinite(edit[name])) refuse(`${name} must be a number.`);
    values[name] = edit[name] as number;
  }
  const checked: TimelineEdit = { action: 'group_look', groupId: groupId(edit.groupId), ...optionalAt(edit.at), values };
  for (const fade of ['fadeInSec', 'fadeOutSec']) {
    if (edit[fade] === undefined || edit[fade] === null) continue;
    checked[fade] = inRange(edit[fade], 0, 3600) ? edit[fade] : refuse(`${fade} must be seconds from 0.`);
  }
  if (edit.speedPercent !== undefined && edit.speedPercent !== null)
    checked.speedPercent = inRange(edit.speedPercent, 25, 400) ? edit.speedPercent : refuse('speedPercent must be from 25 to 400 (100 is normal speed).');
  if (edit.keepPitch !== undefined && edit.keepPitch !== null) checked.keepPitch = flag('keepPitch', edit.keepPitch);
  const given = Object.keys(values).length > 0 || ['fadeInSec', 'fadeOutSec', 'speedPercent', 'keepPitch'].some((k) => checked[k] !== undefined);
  if (!given) refuse(`Give at least one setting: ${[...Object.keys(GROUP_SETTINGS), 'fadeInSec', 'fadeOutSec', 'speedPercent', 'keepPitch'].join(', ')}.`);
  return checked;
}

function groupSetting(value: unknown): string {
  return typeof value === 'string' && Object.hasOwn(GROUP_SETTINGS, value) ? value : refuse(`setting must be one of ${Object.keys(GROUP_SETTINGS).join(', ')}.`);
}

export interface KeyframeAsk {
  at: number;
  value: number;
  ease?: string;
}

export function keyframeList(value: unknown): KeyframeAsk[] {
  if (!Array.isArray(value) || value.length > KEYFRAME_LIMIT) return refuse('keyframes must list at most 500 {at, value, ease}; an empty list removes them.');
  return value.map((raw) => {
    if (!isRecord(raw)) return refuse('keyframes[] must be {at, value, ease}.');
    const { at: time, value: number, ease } = raw;
    if (typeof number !== 'number' || !Number.isFinite(number)) refuse('keyframes[].value must be a number.');
    if (ease !== undefined && !isEase(ease)) refuse(EASE_SENTENCE);
    return { at: at(time), value: number as number, ...(ease === undefined ? {} : { ease: ease as string }) };
  });
}

const TEXT_EDIT_KEYS = new Set(['action', 'at', 'durationSec', 'presetId', 'clipId']);

/** The text style keys of a text action: every key the action does not read itself. */
function styleOf(edit: Record<string, unknown>): Record<string, unknown> {
  return checkTextStyle(Object.fromEntries(Object.entries(edit).filter(([key, value]) => !TEXT_EDIT_KEYS.has(key) && value !== undefined)));
}

function presetId(value: unknown): { presetId?: string } {
  if (value === undefined || value === null) return {};
  return typeof value === 'string' && PRESET_ID.test(value) ? { presetId: value } : refuse('presetId must be a preset id from list_text_presets.');
}

/** The check of one of these actions, or undefined when the action is not one of them. */
export function checkSettingsEdit(action: string, edit: Record<string, unknown>): TimelineEdit | undefined {
  switch (action) {
    case 'clip_audio': {
      const time = edit.at === undefined || edit.at === null ? {} : { at: inRange(edit.at, 0, Number.MAX_VALUE) ? edit.at : refuse('at must be a nonnegative timeline time from get_timeline.') };
      return { action, clipId: clipId(edit.clipId), ...time, settings: audioSettings(edit.settings) };
    }
    case 'clip_crop':
      return { action, clipId: clipId(edit.clipId), ...optionalAt(edit.at), patch: cropPatch(edit) };
    case 'chroma_key':
      return { action, clipId: clipId(edit.clipId), settings: chromaSettings(edit) };
    case 'text_animation':
      return {
        action,
        clipId: clipId(edit.clipId),
        edge: oneOf(edit.edge, ['in', 'out'] as const, 'edge must be "in" or "out".'),
        durationSec: inRange(edit.durationSec, 0, 60) ? edit.durationSec : refuse('durationSec must be from 0 to 60 seconds.'),
        ...(edit.animation === undefined || edit.animation === null ? {} : { animation: textAnimation(edit.animation) }),
      };
    case 'group_look':
      return groupLook(edit);
    case 'group_keyframes':
      return { action, groupId: groupId(edit.groupId), setting: groupSetting(edit.setting), keyframes: keyframeList(edit.keyframes) };
    case 'group_reset_look': {
      const settings = edit.settings ?? [];
      if (!Array.isArray(settings) || !settings.every((name) => typeof name === 'string' && Object.hasOwn(GROUP_SETTINGS, name)))
        refuse(`settings must list group settings: ${Object.keys(GROUP_SETTINGS).join(', ')}.`);
      return { action, groupId: groupId(edit.groupId), settings: [...new Set(settings as string[])] };
    }
    case 'sync_audio': {
      const { referenceClipId, clipId: moving } = edit;
      if (!isClipId(referenceClipId) || !isClipId(moving)) refuse('referenceClipId and clipId are required.');
      if (referenceClipId === moving) refuse('referenceClipId and clipId must be two different clips.');
      return { action, referenceClipId, clipId: moving };
    }
    case 'add_text': {
      const { durationSec = 5 } = edit;
      if (!inRange(durationSec, 0, 3600) || durationSec === 0) refuse('durationSec must be above 0 and at most 3600 seconds.');
      const style = styleOf(edit);
      const preset = presetId(edit.presetId);
      if (Object.keys(style).length === 0 && preset.presetId === undefined) refuse('Give text settings or presetId.');
      return { action, at: at(edit.at), durationSec, ...preset, style };
    }
    case 'set_text': {
      const style = styleOf(edit);
      const preset = presetId(edit.presetId);
      if (Object.keys(style).length === 0 && preset.presetId === undefined) refuse('Give a style setting or presetId.');
      return { action, clipId: clipId(edit.clipId), ...optionalAt(edit.at), ...preset, style };
    }
    default:
      return undefined;
  }
}
