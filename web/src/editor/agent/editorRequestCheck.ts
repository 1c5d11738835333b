// The check of an editor-level request (bridge key: the open project's id): the envelope, the
// revision it was made against, then each command's arguments. A request that passes is cleaned
// down to what its command reads.

import { isAbsolutePath } from '../../assistant/appRequestCheck';
import { isEase } from '../../project/model/clipLook';
import { pathProblem } from '../../project/model/values';
import { REQUEST_ID } from '../../assistant/bridgeFiles';
import type { RequestCheck } from '../../assistant/bridgeLoop';
import { MODE_RANGES } from '../render/loudness';
import { ENCODERS } from '../render/encoderArgs';
import { LEFT_VIEWS } from '../workspace/layoutModel';
import { SILENCE_SETTINGS } from './silenceCommands';
import { at, bounded, clipId, flag, inRange, isClipId, isRecord, oneOf, Refusal, refuse } from './argumentRules';
import { checkSettingsEdit, keyframeList } from './settingsEditCheck';
import { checkTextStyle } from './textStyleCheck';
import { checkCaptions, checkImportSubtitles, checkRemoveSubtitles } from './captionCommands';
import { checkCaptionBreaks } from './captionBlocks';
import { checkClipCaptions } from './clipCaptions';
import type { TimelineEdit, WordPosition } from './requestShapes';

export type { KeyframeAsk } from './settingsEditCheck';

export interface EditorRequest {
  version: 1;
  requestId: string;
  projectId: string;
  basedOnRevision?: string;
  command: string;
  edit?: TimelineEdit;
  /** The checked arguments of any other command. */
  args?: Record<string, unknown>;
}

const REVISION = /^[a-zA-Z0-9_.-]{1,64}$/;

/** The commands whose reply carries the editor's revision. */
export const READING_COMMANDS = new Set(['get_timeline', 'get_media', 'get_transcript', 'get_source_transcript', 'cut_runs', 'export_transcript', 'caption_blocks',
  'caption_sources']);
/** The workspace operations refused when made against another revision. */
const GUARDED_OPERATIONS = new Set(['fill.create', 'fill.set', 'graphics.insert', 'graphics.look', 'gap.insert', 'gap.resize', 'clipboard.cut',
  'clipboard.paste', 'source.relink', 'processing.background.start', 'processing.audio.start', 'processing.background.bypass',
  'processing.audio.bypass', 'processing.audio.configure']);

/** The commands other than timeline edits that are refused when made against another revision. */
const GUARDED_COMMANDS = new Set(['remove_silences', 'normalize_clip_audio']);

/** The workspace operations whose success carries the editor's revision. */
const REVISION_OPERATIONS = new Set(['fill.list', 'graphics.list', 'processing.background.model', 'processing.audio.model', 'clipboard.copy', 'panels.get', 'panels.set', 'timeline.viewport.get', 'timeline.viewport.reset', 'timeline.viewport.set', 'preview.viewport.get', 'preview.viewport.reset', 'preview.viewport.set', 'transport.get', 'transport.play', 'transport.pause', 'transport.seek', 'preview.capture', 'preview.saveFrame',
  'selection.get', 'selection.set', 'magnet.get', 'magnet.set', 'processing.background.start', 'processing.audio.start', 'processing.background.status',
  'processing.background.cancel', 'processing.audio.status', 'processing.audio.cancel', 'group_view.get', 'group_view.set']);

/** Whether a successful reply to the request carries the editor's revision. */
export const carriesRevision = (request: EditorRequest) =>
  READING_COMMANDS.has(request.command) || (request.command === 'workspace_control' && REVISION_OPERATIONS.has(String(request.args?.operation)));

/** Whether the request is refused when made against another revision. */
export const isGuarded = (request: EditorRequest) =>
  request.command === 'timeline_edit' ||
  GUARDED_COMMANDS.has(request.command) ||
  (request.command === 'word_gaps' && request.args?.apply === true) || (request.command === 'workspace_control' && GUARDED_OPERATIONS.has(String(request.args?.operation)));

const lane = (value: unknown): string => (value === 'video' || value === 'audio' ? value : refuse('lane must be "video" or "audio".'));

const sourceTime = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : refuse('sourceTime must be seconds in the clip’s own file.');

function clipIds(value: unknown): string[] {
  const ok = Array.isArray(value) && value.length >= 1 && value.length <= 500 && value.every((id) => isClipId(id));
  return ok ? (value as string[]) : refuse('clipIds must list clip ids from get_timeline.');
}

/** The look settings as an assistant names them, and the editor's key of each. */
export const LOOK_SETTINGS: Readonly<Record<string, string>> = {
  positionX: 'x', positionY: 'y', scale: 'scale', rotation: 'rotation', opacity: 'opacity', volume: 'volume',
  blurStrength: 'blur', blurX: 'blurX', blurY: 'blurY', blurWidth: 'blurW', blurHeight: 'blurH',
  ...Object.fromEntries(
    ['brightness', 'contrast', 'saturation', 'temperature', 'tint', 'cropLeft', 'cropRight', 'cropTop', 'cropBottom', 'pan', 'bass', 'mid',
      'treble', 'lowCut', 'compressorThreshold', 'compressorRatio', 'compressorMakeup', 'noiseThreshold', 'limiterCeiling', 'textFontSize',
      'textLetterSpacing', 'textLineHeight', 'textOutlineWidth', 'textShadowIntensity', 'textBackgroundOpacity', 'textBackgroundRadius',
      'textBackgroundPaddingX', 'textBackgroundPaddingY'].map((name) => [name, name]),
  ),
};
const TRACK_LIMIT = 50;
const MOST_OFFSET = 86_400;
const EASE_SENTENCE = 'An Ease must be linear, easeIn, easeOut or easeInOut.';

function optionalEase(name: string, value: unknown): Record<string, string> {
  if (value === undefined || value === null) return {};
  return isEase(value) ? { [name]: value } : refuse(`${name}: ${EASE_SENTENCE}`);
}

const PICTURE_KINDS = ['dissolve', 'push', 'wipe', 'zoom', 'whip', 'blur', 'lightLeak'] as const;
const DIRECTIONS = ['left', 'right', 'up', 'down', 'in', 'out'] as const;

/** One effect's settings: the numbers it names, and its choices, each checked. */
function effectGroup(
  name: string,
  value: unknown,
  shapeSentence: string,
  numbers: readonly string[],
  choices: Readonly<Record<string, { values: readonly unknown[]; sentence: string }>> = {},
): Record<string, unknown> {
  if (!isRecord(value)) return refuse(shapeSentence);
  const checked: Record<string, unknown> = {};
  for (const key of numbers) {
    if (value[key] === undefined) continue;
    if (typeof value[key] !== 'number' || !Number.isFinite(value[key])) refuse(`${name}.${key} must be a number.`);
    checked[key] = value[key];
  }
  for (const [key, { values, sentence }] of Object.entries(choices)) {
    if (value[key] === undefined) continue;
    if (!values.includes(value[key])) refuse(sentence);
    checked[key] = value[key];
  }
  return checked;
}

/** The zoom, blur, spotlight and colour-grade settings an effect edit gives, checked. */
function effectSettings(edit: Record<string, unknown>): Record<string, unknown> {
  const given = (key: string) => edit[key] !== undefined && edit[key] !== null;
  return {
    ...(given('zoom')
      ? {
          zoom: effectGroup('zoom', edit.zoom, 'zoom must be an object {amount, x, y, ease}.', ['amount', 'x', 'y'], {
            ease: { values: ['linear', 'easeIn', 'easeOut', 'easeInOut'], sentence: 'zoom.ease must be linear, easeIn, easeOut or easeInOut.' },
            autoDuration: { values: [true, false], sentence: 'zoom.autoDuration must be true or false.' },
          }),
        }
      : {}),
    ...(given('blur')
      ? {
          blur: effectGroup('blur', edit.blur, 'blur must be an object {strength, shape, x, y, width, height}.', ['strength', 'x', 'y', 'width', 'height', 'rounding'], {
            shape: { values: ['frame', 'rect', 'ellipse'], sentence: 'blur.shape must be frame, rect or ellipse.' },
            mode: { values: ['gaussian', 'mosaic'], sentence: 'blur.mode must be gaussian or mosaic.' },
          }),
        }
      : {}),
    ...(given('spotlight')
      ? {
          spotlight: effectGroup('spotlight', edit.spotlight, 'spotlight must be an object.', ['strength', 'x', 'y', 'w', 'width', 'h', 'height', 'feather', 'rounding'], {
            shape: { values: ['rect', 'ellipse'], sentence: 'spotlight.shape must be rect or ellipse.' },
          }),
        }
      : {}),
    ...(given('colorGrade')
      ? { colorGrade: effectGroup('colorGrade', edit.colorGrade, 'colorGrade must be an object.', ['brightness', 'contrast', 'saturation', 'temperature', 'tint', 'vignette']) }
      : {}),
  };
}

const EFFECT_KINDS = ['zoomIn', 'zoomOut', 'blur', 'spotlight', 'colorGrade', 'keyframe'] as const;

function checkPictureTransition(edit: Record<string, unknown>): TimelineEdit {
  const given = (name: string) => edit[name] !== undefined && edit[name] !== null;
  const checked: TimelineEdit = { action: 'picture_transition', clipId: clipId(edit.clipId) };
  if (given('partnerClipId')) {
    if (!(isClipId(edit.partnerClipId))) refuse('partnerClipId must be a clip id from get_timeline.');
    checked.partnerClipId = edit.partnerClipId;
  }
  if (given('edge')) checked.edge = oneOf(edit.edge, ['in', 'out'], 'edge must be "in" or "out".');
  if (given('kind')) checked.kind = oneOf(edit.kind, PICTURE_KINDS, `kind must be one of ${PICTURE_KINDS.join(', ')}.`);
  if (given('durationSec')) {
    if (!inRange(edit.durationSec, 0, 30)) refuse('durationSec must be from 0 to 30 seconds.');
    checked.durationSec = edit.durationSec;
  }
  if (given('direction')) checked.direction = oneOf(edit.direction, DIRECTIONS, `direction must be one of ${DIRECTIONS.join(', ')}.`);
  if (given('ease')) checked.ease = isEase(edit.ease) ? edit.ease : refuse(EASE_SENTENCE);
  for (const flag of ['audioCrossfade', 'remove'] as const) {
    if (!given(flag)) continue;
    if (typeof edit[flag] !== 'boolean') refuse(`${flag} must be true or false.`);
    checked[flag] = edit[flag];
  }
  const setting = ['durationSec', 'direction', 'ease', 'audioCrossfade'].some((name) => checked[name] !== undefined);
  if (checked.kind === undefined && !setting && checked.remove !== true) refuse('Give a transition kind, a setting to change, or remove:true.');
  return checked;
}

export function checkTimelineEdit(raw: unknown): TimelineEdit {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return refuse('edit must be an object.');
  const edit = raw as Record<string, unknown>;
  const action = String(edit.action);
  switch (action) {
    case 'delete':
      return { action, clipIds: clipIds(edit.clipIds), closeGap: edit.closeGap === true };
    case 'split':
      return { action, at: at(edit.at) };
    case 'detach_audio':
    case 'duplicate':
      return { action, clipIds: clipIds(edit.clipIds) };
    case 'trim':
      return { action, at: at(edit.at), side: oneOf(edit.side, ['before', 'after'], 'side must be "before" or "after".') };
    case 'move': {
      const { toIndex } = edit;
      if (!Number.isInteger(toIndex) || (toIndex as number) < 0) refuse('toIndex must be a storyline index from 0.');
      return { action, clipId: clipId(edit.clipId), toIndex };
    }
    case 'trim_edge':
      return {
        action,
        clipId: clipId(edit.clipId),
        edge: oneOf(edit.edge, ['start', 'end'], 'edge must be "start" or "end".'),
        sourceTime: sourceTime(edit.sourceTime),
      };
    case 'close_gaps':
      return { action };
    case 'close_gap': {
      const { afterClipId } = edit;
      if (afterClipId !== null && !(isClipId(afterClipId)))
        refuse('afterClipId must be the clip before the gap, or null for the space before the first clip.');
      return { action, afterClipId };
    }
    case 'move_to_time':
    case 'to_main_track':
      return { action, clipId: clipId(edit.clipId), at: at(edit.at) };
    case 'set_video_track': {
      const { videoTrack } = edit;
      if (!Number.isInteger(videoTrack) || videoTrack === 0 || Math.abs(videoTrack as number) > 50)
        refuse('videoTrack must be a whole number other than 0: 1 is the first track above the main one, -1 the first below it.');
      return { action, clipId: clipId(edit.clipId), videoTrack, ...(edit.at === undefined || edit.at === null ? {} : { at: at(edit.at) }) };
    }
    case 'delete_lane':
    case 'restore_lane':
      return { action, clipId: clipId(edit.clipId), lane: lane(edit.lane) };
    case 'keyframes': {
      const { setting } = edit;
      if (typeof setting !== 'string' || !Object.hasOwn(LOOK_SETTINGS, setting)) refuse(`setting must be one of ${Object.keys(LOOK_SETTINGS).join(', ')}.`);
      return { action, clipId: clipId(edit.clipId), setting, keyframes: keyframeList(edit.keyframes) };
    }
    case 'group': {
      const ids = clipIds(edit.clipIds);
      if (new Set(ids).size < 2) refuse('clipIds must list at least two clip ids from get_timeline.');
      return { action, clipIds: [...new Set(ids)] };
    }
    case 'ungroup':
      return { action, clipIds: [...new Set(clipIds(edit.clipIds))] };
    case 'move_audio': {
      const { offsetSec, audioTrack } = edit;
      if (!inRange(offsetSec, -MOST_OFFSET, MOST_OFFSET)) refuse('offsetSec must be seconds from the clip’s picture (negative is earlier).');
      if (audioTrack !== undefined && audioTrack !== null && !(Number.isInteger(audioTrack) && Math.abs(audioTrack as number) <= TRACK_LIMIT))
        refuse('audioTrack must be a whole number: 0 is the main audio track, 1 the first below it, -1 the first above it.');
      return { action, clipId: clipId(edit.clipId), offsetSec, ...(typeof audioTrack === 'number' ? { audioTrack } : {}) };
    }
    case 'transition': {
      const { durationSec = 2 } = edit;
      if (!inRange(durationSec, 0, 120)) refuse('durationSec must be from 0 to 120 seconds (0 removes the transition).');
      return {
        action,
        kind: oneOf(edit.kind, ['in', 'out', 'dip'], 'kind must be "in", "out" or "dip".'),
        clipIds: clipIds(edit.clipIds),
        durationSec,
        ...optionalEase('pictureEase', edit.pictureEase),
        ...optionalEase('soundEase', edit.soundEase),
      };
    }
    case 'picture_transition':
      return checkPictureTransition(edit);
    case 'look': {
      const names = Object.keys(LOOK_SETTINGS);
      const values: Record<string, number> = {};
      for (const name of names) {
        if (edit[name] === undefined) continue;
        if (typeof edit[name] !== 'number' || !Number.isFinite(edit[name])) refuse(`${name} must be a number.`);
        values[name] = edit[name] as number;
      }
      if (Object.keys(values).length === 0) refuse(`Give at least one setting: ${names.join(', ')}.`);
      return { action, clipId: clipId(edit.clipId), ...(edit.at === undefined || edit.at === null ? {} : { at: at(edit.at) }), values };
    }
    case 'framing': {
      const checked: TimelineEdit = { action, clipIds: [...new Set(clipIds(edit.clipIds))] };
      if (edit.fit !== undefined) checked.fit = oneOf(edit.fit, ['fit', 'fill'], 'fit must be fit or fill.');
      if (edit.blurBackground !== undefined) {
        if (typeof edit.blurBackground !== 'boolean') refuse('blurBackground must be true or false.');
        checked.blurBackground = edit.blurBackground;
      }
      if (checked.fit === undefined && checked.blurBackground === undefined) refuse('Give fit, blurBackground, or both.');
      return checked;
    }
    case 'reset_look': {
      const settings = edit.settings ?? [];
      if (!Array.isArray(settings) || !settings.every((name) => typeof name === 'string' && Object.hasOwn(LOOK_SETTINGS, name)))
        refuse(`settings must list look settings: ${Object.keys(LOOK_SETTINGS).join(', ')}.`);
      return { action, clipId: clipId(edit.clipId), settings: [...new Set(settings as string[])] };
    }
    case 'speed': {
      const checked: TimelineEdit = { action, clipId: clipId(edit.clipId) };
      if (edit.speedPercent !== undefined) {
        if (!inRange(edit.speedPercent, 25, 400)) refuse('speedPercent must be from 25 to 400 (100 is normal speed).');
        checked.speedPercent = edit.speedPercent;
      }
      if (edit.keepPitch !== undefined) {
        if (typeof edit.keepPitch !== 'boolean') refuse('keepPitch must be true or false.');
        checked.keepPitch = edit.keepPitch;
      }
      if (edit.freezeSec !== undefined) {
        if (!inRange(edit.freezeSec, 0, 3600) || edit.freezeSec === 0) refuse('freezeSec must be above 0 and at most 3600 seconds.');
        checked.freezeSec = edit.freezeSec;
      }
      if (Object.keys(checked).length === 2) refuse('Give speedPercent, keepPitch, or freezeSec (for a freeze frame).');
      return checked;
    }
    case 'freeze': {
      if (!inRange(edit.at, 0, Number.MAX_VALUE)) refuse('at must be seconds on the timeline, over a storyline clip.');
      const { holdSec = 2 } = edit;
      if (!inRange(holdSec, 0, 3600) || holdSec === 0) refuse('holdSec must be above 0 and at most 3600 seconds.');
      return { action, at: edit.at, holdSec };
    }
    case 'add_effect': {
      const { durationSec } = edit;
      if (durationSec !== undefined && durationSec !== null && !(inRange(durationSec, 0, 3600) && durationSec !== 0))
        refuse('durationSec must be above 0 and at most 3600 seconds.');
      return {
        action,
        kind: oneOf(edit.kind, EFFECT_KINDS, 'kind must be zoomIn, zoomOut, blur, spotlight, colorGrade or keyframe.'),
        at: at(edit.at),
        ...(typeof durationSec === 'number' ? { durationSec } : {}),
        ...effectSettings(edit),
      };
    }
    case 'set_effect': {
      const settings = effectSettings(edit);
      if (Object.keys(settings).length === 0) refuse('Give zoom, blur, spotlight or colorGrade settings.');
      return { action, clipId: clipId(edit.clipId), ...(edit.at === undefined || edit.at === null ? {} : { at: at(edit.at) }), ...settings };
    }
    case 'delete_track': {
      const { track } = edit;
      if (!Number.isInteger(track) || track === 0 || Math.abs(track as number) > TRACK_LIMIT)
        refuse('track must be a whole number other than 0, as get_timeline numbers tracks.');
      return { action, kind: oneOf(edit.kind, ['video', 'audio'], 'kind must be "video" or "audio".'), track };
    }
    case 'undo':
    case 'redo':
      return { action };
    default:
      return checkSettingsEdit(action, edit) ?? refuse(`Unknown timeline action ${action}.`);
  }
}

const WORKSPACE_ID = /^[A-Za-z0-9_:-]{1,120}$/;
const WORKSPACE_TIME_LIMIT = 604_800;
const GAP_LIMIT = 3600;
const UNSUPPORTED_OPERATION = 'payload is not a supported workspace control operation.';
const SELECTION_LIMIT = 1000;
const CLIPBOARD_LIMIT = 100;
const FRAME_FORMATS = ['png', 'jpg'] as const;
const FRAME_EXTENSIONS: Record<(typeof FRAME_FORMATS)[number], string[]> = { png: ['png'], jpg: ['jpg', 'jpeg'] };
/**
 * What is wrong with a file an assistant names for the editor to write or open, or undefined for
 * an absolute local path (a drive letter, colon and slash, or one leading "/") that the system
 * takes: no control character, no ".." segment, not longer than the system's paths, and never a
 * device or network form (\\.\, \\?\, \\server, //server), so a request cannot climb out of
 * the folder it names or reach another machine.
 */
export function filePathFault(value: unknown, name: string): string | undefined {
  if (typeof value !== 'string' || value === '') return `${name} must be an absolute file path.`;
  switch (pathProblem(value)) {
    case 'lineBreak':
    case 'control':
      return `${name} holds a line break or another control character, which no file path may hold; pass the path without it.`;
    case 'tooLong':
      return `${name} is longer than this system lets a path be; move the file to a folder with a shorter path.`;
    case 'parent':
      return `${name} holds a ".." part; pass the file's own absolute path without it.`;
    default:
  }
  const drive = /^[a-zA-Z]:[\\/]/.test(value);
  const local = value.startsWith('/') && !/^\/[\\/]/.test(value);
  return drive || local ? undefined : `${name} must be an absolute local file path, not a relative, network or device path.`;
}

/** A workspace operation's "path", or its refusal naming what is wrong with it. */
function checkedFilePath(path: unknown): string {
  const fault = filePathFault(path, 'path');
  return fault === undefined ? (path as string) : refuse(fault);
}

const isWorkspaceId = (value: unknown): value is string => typeof value === 'string' && WORKSPACE_ID.test(value);
const FILL_COLOR_LIMIT = 32;

/** A fill as an assistant names it: a colour of at most 32 characters, or a gradient record; the editor reads its values. */
const isFillAsk = (value: unknown) =>
  isRecord(value) &&
  ((value.kind === 'color' && typeof value.color === 'string' && value.color.length <= FILL_COLOR_LIMIT) || (value.kind === 'gradient' && isRecord(value.gradient)));

function checkWorkspace(raw: unknown): Record<string, unknown> {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw) || typeof (raw as Record<string, unknown>).operation !== 'string')
    return refuse(UNSUPPORTED_OPERATION);
  const payload = raw as Record<string, unknown>;
  const operation = payload.operation as string;
  switch (operation) {
    case 'gap.insert':
      if (!inRange(payload.at, 0, WORKSPACE_TIME_LIMIT) || !inRange(payload.seconds, 0, GAP_LIMIT) || payload.seconds === 0) refuse(UNSUPPORTED_OPERATION);
      return { operation, at: payload.at, seconds: payload.seconds };
    case 'gap.resize': {
      const { afterClipId } = payload;
      if (!(afterClipId === null || (typeof afterClipId === 'string' && WORKSPACE_ID.test(afterClipId))) || !inRange(payload.seconds, 0, GAP_LIMIT))
        refuse(UNSUPPORTED_OPERATION);
      return { operation, afterClipId, seconds: payload.seconds };
    }
    case 'transport.get':
    case 'transport.play':
    case 'transport.pause':
      return { operation };
    case 'transport.seek':
      if (!inRange(payload.at, 0, WORKSPACE_TIME_LIMIT)) refuse(UNSUPPORTED_OPERATION);
      return { operation, at: payload.at };
    case 'selection.get':
    case 'magnet.get':
    case 'group_view.get':
      return { operation };
    case 'group_view.set':
      if (!(payload.groupId === null || isWorkspaceId(payload.groupId))) refuse(UNSUPPORTED_OPERATION);
      return { operation, groupId: payload.groupId };
    case 'magnet.set':
      if (typeof payload.enabled !== 'boolean') refuse(UNSUPPORTED_OPERATION);
      return { operation, enabled: payload.enabled };
    case 'selection.set': {
      const ids = payload.clipIds;
      if (!Array.isArray(ids) || ids.length > SELECTION_LIMIT || !ids.every((id) => typeof id === 'string' && WORKSPACE_ID.test(id)) || new Set(ids).size !== ids.length)
        refuse(UNSUPPORTED_OPERATION);
      return { operation, clipIds: ids };
    }
    case 'preview.capture': {
      const { format = 'png' } = payload;
      return { operation, format: oneOf(format, FRAME_FORMATS, UNSUPPORTED_OPERATION) };
    }
    case 'preview.saveFrame': {
      const format = oneOf(payload.format, FRAME_FORMATS, UNSUPPORTED_OPERATION);
      const { path, overwrite = false } = payload;
      const extension = typeof path === 'string' ? /\.([^./\\]+)$/.exec(path)?.[1]?.toLowerCase() : undefined;
      if (!FRAME_EXTENSIONS[format].includes(extension ?? '') || typeof overwrite !== 'boolean') refuse(UNSUPPORTED_OPERATION);
      return { operation, path: checkedFilePath(path), format, overwrite };
    }
    case 'panels.get':
      return { operation };
    case 'panels.set': {
      const change: Record<string, unknown> = {};
      if (payload.view !== undefined) change.view = oneOf(payload.view, LEFT_VIEWS, UNSUPPORTED_OPERATION);
      for (const key of ['leftCollapsed', 'inspectorCollapsed', 'captionLane']) {
        if (payload[key] === undefined) continue;
        if (typeof payload[key] !== 'boolean') refuse(UNSUPPORTED_OPERATION);
        change[key] = payload[key];
      }
      if (payload.mediaCardsPerRow !== undefined) {
        if (!Number.isInteger(payload.mediaCardsPerRow) || !inRange(payload.mediaCardsPerRow, 1, 8)) refuse(UNSUPPORTED_OPERATION);
        change.mediaCardsPerRow = payload.mediaCardsPerRow;
      }
      if (Object.keys(change).length === 0) refuse(UNSUPPORTED_OPERATION);
      return { operation, ...change };
    }
    case 'timeline.viewport.get':
    case 'timeline.viewport.reset':
    case 'preview.viewport.get':
    case 'preview.viewport.reset':
      return { operation };
    case 'preview.viewport.set':
      if (!inRange(payload.zoom, 0.25, 8) || !inRange(payload.panX, 0, 1) || !inRange(payload.panY, 0, 1)) refuse(UNSUPPORTED_OPERATION);
      return { operation, zoom: payload.zoom, panX: payload.panX, panY: payload.panY };
    case 'timeline.viewport.set': {
      const { zoom, startSec } = payload;
      if (zoom === undefined && startSec === undefined) refuse(UNSUPPORTED_OPERATION);
      if (zoom !== undefined && !inRange(zoom, 0.2, 120_960)) refuse(UNSUPPORTED_OPERATION);
      if (startSec !== undefined && !inRange(startSec, 0, WORKSPACE_TIME_LIMIT)) refuse(UNSUPPORTED_OPERATION);
      return { operation, ...(zoom !== undefined ? { zoom } : {}), ...(startSec !== undefined ? { startSec } : {}) };
    }
    case 'clipboard.copy':
    case 'clipboard.cut': {
      const { clipId: one, clipIds: many } = payload;
      if (one !== undefined && many !== undefined) refuse(UNSUPPORTED_OPERATION);
      if (one !== undefined && !(typeof one === 'string' && WORKSPACE_ID.test(one))) refuse(UNSUPPORTED_OPERATION);
      if (
        many !== undefined &&
        !(Array.isArray(many) && many.length >= 1 && many.length <= CLIPBOARD_LIMIT && many.every((id) => typeof id === 'string' && WORKSPACE_ID.test(id)) && new Set(many).size === many.length)
      )
        refuse(UNSUPPORTED_OPERATION);
      return { operation, ...(one !== undefined ? { clipId: one } : {}), ...(many !== undefined ? { clipIds: many } : {}) };
    }
    case 'clipboard.paste':
      if (!inRange(payload.at, 0, WORKSPACE_TIME_LIMIT)) refuse(UNSUPPORTED_OPERATION);
      return { operation, at: payload.at };
    case 'fill.list':
    case 'graphics.list':
    case 'processing.background.model':
    case 'processing.audio.model':
      return { operation };
    case 'fill.create':
      if (!isFillAsk(payload.fill) || !inRange(payload.at, 0, WORKSPACE_TIME_LIMIT)) refuse(UNSUPPORTED_OPERATION);
      return { operation, fill: payload.fill, at: payload.at };
    case 'fill.set':
      if (!isWorkspaceId(payload.clipId) || !isFillAsk(payload.fill)) refuse(UNSUPPORTED_OPERATION);
      return { operation, clipId: payload.clipId, fill: payload.fill };
    case 'graphics.insert':
      if (!isWorkspaceId(payload.presetId) || !inRange(payload.at, 0, WORKSPACE_TIME_LIMIT)) refuse(UNSUPPORTED_OPERATION);
      return { operation, presetId: payload.presetId, at: payload.at };
    case 'graphics.look':
      if (!isWorkspaceId(payload.clipId) || !isRecord(payload.look)) refuse(UNSUPPORTED_OPERATION);
      return { operation, clipId: payload.clipId, look: payload.look };
    case 'processing.background.start':
    case 'processing.background.status':
    case 'processing.background.cancel':
    case 'processing.audio.start':
    case 'processing.audio.status':
    case 'processing.audio.cancel':
      if (!isWorkspaceId(payload.clipId)) refuse(UNSUPPORTED_OPERATION);
      return { operation, clipId: payload.clipId };
    case 'processing.background.bypass':
    case 'processing.audio.bypass':
      if (!isWorkspaceId(payload.clipId) || typeof payload.bypassed !== 'boolean') refuse(UNSUPPORTED_OPERATION);
      return { operation, clipId: payload.clipId, bypassed: payload.bypassed };
    case 'processing.audio.configure':
      if (!isWorkspaceId(payload.clipId) || !inRange(payload.strength, 0, 100)) refuse(UNSUPPORTED_OPERATION);
      return { operation, clipId: payload.clipId, strength: payload.strength };
    case 'source.relink':
      if (!(typeof payload.sourceId === 'string' && WORKSPACE_ID.test(payload.sourceId))) refuse(UNSUPPORTED_OPERATION);
      return { operation, sourceId: payload.sourceId, path: checkedFilePath(payload.path) };
    default:
      return refuse(UNSUPPORTED_OPERATION);
  }
}

const LINE = (value: unknown) => value === undefined || value === null || (Number.isInteger(value) && (value as number) >= 1);
const MARKS_LIMIT = 1_000_000;
const SKIP_LIMIT = 10_000;
const FOLDER_LIMIT = 1000;
const FILE_NAME_LIMIT = 255;

function checkTranscriptPage(fields: Record<string, unknown>): Record<string, unknown> {
  const { fromLine, toLine } = fields;
  if (!LINE(fromLine) || !LINE(toLine)) refuse('fromLine and toLine must be whole numbers from 1.');
  if (typeof fromLine === 'number' && typeof toLine === 'number' && toLine < fromLine) refuse('toLine must not be before fromLine.');
  return {
    ...(typeof fromLine === 'number' ? { fromLine } : {}),
    ...(typeof toLine === 'number' ? { toLine } : {}),
    withTimes: fields.withTimes === true,
  };
}

/** The numbered lines an assistant marked (cut_words' marks, proofread's fixes), apply and the skipped keys. */
function checkMarkedLines(fields: Record<string, unknown>, name: 'marks' | 'fixes'): Record<string, unknown> {
  const { [name]: lines, skip } = fields;
  if (typeof lines !== 'string' || lines.trim() === '') refuse(`${name} must be the transcript's revision marker line followed by numbered lines.`);
  if ((lines as string).length > MARKS_LIMIT) refuse(`${name} is too long.`);
  const skipped = skip === undefined || skip === null ? [] : skip;
  if (!Array.isArray(skipped) || skipped.length > SKIP_LIMIT || !skipped.every((key) => typeof key === 'string'))
    refuse('skip must be a list of keys from the preview.');
  return { [name]: lines, apply: fields.apply === true, skip: skipped };
}

function checkSilenceSettings(raw: unknown): Record<string, number> {
  if (raw === undefined || raw === null) return {};
  if (!isRecord(raw)) return refuse('settings must be an object.');
  const names = Object.keys(SILENCE_SETTINGS);
  const settings: Record<string, number> = {};
  for (const [name, value] of Object.entries(raw)) {
    // Only the table's own names: "toString" or "__proto__" would find the object's inherited members.
    const setting = Object.hasOwn(SILENCE_SETTINGS, name) ? SILENCE_SETTINGS[name] : undefined;
    if (!setting) return refuse(`Unknown silence setting ${name}. Use ${names.join(', ')}.`);
    if (!inRange(value, setting.min, setting.max)) refuse(`${name} must be from ${setting.min} to ${setting.max}.`);
    settings[setting.key] = value as number;
  }
  return settings;
}

function checkSkipSilences(fields: Record<string, unknown>): Record<string, unknown> {
  const skip = fields.skip ?? [];
  if (!Array.isArray(skip) || skip.length > SKIP_LIMIT || !skip.every((id) => typeof id === 'string'))
    refuse('skip must be a list of silence ids from find_silences.');
  return { skip };
}

function checkWordGaps(fields: Record<string, unknown>): Record<string, unknown> {
  if (!inRange(fields.thresholdSec, 0.1, 30)) refuse('thresholdSec must be from 0.1 to 30 seconds.');
  return { thresholdSec: fields.thresholdSec, apply: fields.apply === true };
}

function checkNormalize(fields: Record<string, unknown>): Record<string, unknown> {
  if (!(typeof fields.clipId === 'string' && WORKSPACE_ID.test(fields.clipId))) refuse('clipId is required from get_timeline.');
  const mode = oneOf(fields.mode, ['loudness', 'peak'] as const, 'mode must be loudness or peak.');
  const { min, max } = MODE_RANGES[mode];
  if (!inRange(fields.target, min, max)) refuse(`target must be from ${min} to ${max} for ${mode} mode.`);
  return { clipId: fields.clipId, mode, target: fields.target };
}

const MEDIA_LIST_LIMIT = 500;

const listOf = (value: unknown, fits: (item: unknown) => boolean) =>
  Array.isArray(value) && value.length >= 1 && value.length <= MEDIA_LIST_LIMIT && value.every(fits);
const mediaId = (value: unknown) => typeof value === 'string' && value !== '' && value.length <= 200;
const sourceIds = (value: unknown): string[] => (listOf(value, mediaId) ? (value as string[]) : refuse('sourceIds must list media ids from get_media.'));

/** The media commands' arguments: files to import, pool ids to remove or place, and where. */
function checkMedia(command: string, fields: Record<string, unknown>): Record<string, unknown> {
  switch (command) {
    case 'add_media': {
      if (!listOf(fields.paths, (path) => typeof path === 'string')) refuse('paths must list 1 to 500 absolute file or folder paths.');
      const paths = fields.paths as string[];
      paths.forEach((path, index) => {
        const fault = filePathFault(path, `paths[${index}]`);
        if (fault) refuse(fault);
      });
      return { paths };
    }
    case 'remove_media':
      return { sourceIds: sourceIds(fields.sourceIds) };
    case 'add_to_timeline': {
      const ids = sourceIds(fields.sourceIds);
      const { atIndex } = fields;
      if (atIndex !== undefined && !(Number.isInteger(atIndex) && (atIndex as number) >= 0)) refuse('atIndex must be a storyline index from 0.');
      return atIndex === undefined ? { sourceIds: ids } : { sourceIds: ids, atIndex };
    }
    default:
      if (!mediaId(fields.sourceId)) refuse('sourceId is required (from get_media).');
      return { sourceId: fields.sourceId, at: at(fields.at) };
  }
}

const NAMED_ASPECTS: Readonly<Record<string, readonly [number, number]>> = {
  horizontal: [16, 9],
  landscape: [16, 9],
  vertical: [9, 16],
  portrait: [9, 16],
  square: [1, 1],
};
const ASPECT_RATIO = /^\s*(\d+(?:\.\d+)?)\s*[:x/]\s*(\d+(?:\.\d+)?)\s*$/i;

/** The canvas change asked for: `aspect` as its two sides, `fps` as given. */
function checkCanvas(fields: Record<string, unknown>): Record<string, unknown> {
  const { aspect, fps } = fields;
  if (aspect === undefined && fps === undefined) refuse('Give aspect, fps, or both.');
  const change: Record<string, unknown> = {};
  if (aspect !== undefined) {
    const text = typeof aspect === 'string' ? aspect.trim().toLowerCase() : '';
    const match = ASPECT_RATIO.exec(text);
    const [w, h] = NAMED_ASPECTS[text] ?? (match ? [Number(match[1]), Number(match[2])] : [0, 0]);
    if (!(w > 0 && h > 0 && w <= h * 10 && h <= w * 10)) refuse('aspect must be a ratio like "16:9", "9:16", "1:1", "4:5" or "2.39:1".');
    change.aspect = [w, h];
  }
  if (fps !== undefined) {
    if (!inRange(fps, 1, 240)) refuse('fps must be a frame rate from 1 to 240, such as 24, 25, 29.97, 30 or 60.');
    change.fps = fps;
  }
  return change;
}

const EXPORT_FORMATS = ['mp4', 'mov', 'mkv', 'webm', 'mp3', 'wav', 'm4a', 'flac', 'opus'];
const SHORT_EDGES = [2160, 1440, 1080, 720, 480];
/** Settings that pick the codecs and rates themselves, which make an export Custom. */
const CUSTOM_EXPORT_SETTINGS = ['videoCodec', 'audioCodec', 'rateControl', 'qualityNumber', 'videoBitrateMbps', 'audioBitrateKbps', 'sampleRate', 'channels', 'proresProfile'];

const VIDEO_CODECS = Object.keys(ENCODERS);
const VIDEO_ENCODERS = Object.values(ENCODERS).flatMap((codec) => codec.encoders);
const PRORES_PROFILES = ['proxy', 'lt', 'standard', 'hq'];

/** One export setting, checked and cleaned. */
function exportSetting(key: string, value: unknown): unknown {
  switch (key) {
    case 'fileName':
      if (typeof value !== 'string' || value.trim() === '' || value.length > FILE_NAME_LIMIT) refuse('fileName must be a usable file name.');
      return (value as string).trim();
    case 'folder':
      if (!isAbsolutePath(value) || value.length > FOLDER_LIMIT) refuse('folder must be an absolute path of at most 1000 characters.');
      return value;
    case 'format': {
      const format = typeof value === 'string' ? value.trim().toLowerCase().replace(/^\./, '') : '';
      return EXPORT_FORMATS.includes(format) ? format : refuse(`format must be ${EXPORT_FORMATS.slice(0, -1).join(', ')} or opus.`);
    }
    case 'encodingSpeed':
      return oneOf(value, ['faster', 'balanced', 'smaller'], 'encodingSpeed must be faster, balanced or smaller.');
    case 'loudness':
      return oneOf(value, ['streaming', 'podcast', 'broadcast', 'off'], 'loudness must be streaming, podcast, broadcast or off.');
    case 'subtitleTrack':
      return flag('subtitleTrack', value);
    case 'quality':
      return oneOf(value, ['recommended', 'high', 'smaller', 'small'], 'quality must be recommended, high, smaller or small.');
    case 'resolution':
      return value === 'match' || SHORT_EDGES.includes(value as number) ? value : refuse('resolution must be "match" or 2160, 1440, 1080, 720 or 480 (the short edge).');
    case 'frameRate':
      return bounded('frameRate', value, 1, 480);
    case 'targetSizeMb':
      return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : refuse('targetSizeMb must be a number of megabytes above 0.');
    case 'videoCodec':
      return oneOf(value, VIDEO_CODECS, 'videoCodec must be h264, hevc, av1, vp9 or prores.');
    case 'audioCodec':
      return oneOf(value, ['aac', 'mp3', 'opus', 'flac', 'pcm'], 'audioCodec must be aac, mp3, opus, flac or pcm.');
    case 'proresProfile':
      return oneOf(value, PRORES_PROFILES, 'proresProfile must be proxy, lt, standard or hq.');
    case 'rateControl':
      return oneOf(value, ['quality', 'vbr', 'cbr'], 'rateControl must be quality, vbr or cbr.');
    case 'sampleRate':
      // null matches the source.
      return value === null || (Number.isInteger(value) && inRange(value, 8000, 192000)) ? value : refuse('sampleRate must be a whole number of Hz from 8000 to 192000, or null to match the source.');
    case 'channels':
      return oneOf(value, [1, 2, null], 'channels must be 1, 2 or null to match the source.');
    case 'qualityNumber':
      return typeof value === 'number' && Number.isFinite(value) ? value : refuse('qualityNumber must be a number.');
    case 'videoBitrateMbps':
      return bounded('videoBitrateMbps', value, 0.1, 200);
    case 'audioBitrateKbps':
      return bounded('audioBitrateKbps', value, 32, 320);
    case 'videoEncoder':
      // null goes back to Auto.
      return value === null || VIDEO_ENCODERS.includes(value as string) ? value : refuse('videoEncoder must be null (Auto) or an encoder name such as libx264; get_export_settings lists the available ones.');
    default:
      return refuse(`Unknown export setting ${key}.`);
  }
}

/** The settings of "export_settings" and "export": null or absent is none. */
function checkExportSettings(raw: unknown): Record<string, unknown> {
  if (raw === undefined || raw === null) return {};
  if (!isRecord(raw)) return refuse('settings must be an object.');
  const given = (key: string) => raw[key] !== undefined;
  if (given('targetSizeMb') && (given('quality') || CUSTOM_EXPORT_SETTINGS.some(given)))
    refuse('targetSizeMb picks its own settings; leave out quality and the other quality settings.');
  if (given('quality') && CUSTOM_EXPORT_SETTINGS.some(given)) refuse('quality picks a preset; the other quality settings make the export Custom. Give one or the other.');
  return Object.fromEntries(Object.entries(raw).filter(([, value]) => value !== undefined).map(([key, value]) => [key, exportSetting(key, value)]));
}

function checkExport(fields: Record<string, unknown>): Record<string, unknown> {
  return { settings: checkExportSettings(fields.settings), overwrite: fields.overwrite === true };
}

const MARKER_LIMIT = 200;
const PARTS_SENTENCE = 'parts[].fromWord and toWord are 1-based word positions in the run, toWord not before fromWord.';

function checkRestoreCut(fields: Record<string, unknown>): Record<string, unknown> {
  const { marker } = fields;
  if (typeof marker !== 'string' || marker.trim() === '' || marker.length > MARKER_LIMIT) refuse('marker must be the revision marker line from get_cut_words.');
  const keys = fields.keys ?? [];
  if (!Array.isArray(keys) || keys.length > SKIP_LIMIT || !keys.every((key) => typeof key === 'string')) refuse('keys must list cut runs from get_cut_words.');
  const rawParts = fields.parts ?? [];
  if (!Array.isArray(rawParts) || rawParts.length > SKIP_LIMIT) refuse('parts must be a list of {key, fromWord, toWord}.');
  const parts = (rawParts as unknown[]).map((raw) => {
    if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return refuse('parts[] must be {key, fromWord, toWord}.');
    const { key, fromWord, toWord } = raw as Record<string, unknown>;
    if (typeof key !== 'string' || key === '') refuse('parts[].key must be a key from get_cut_words.');
    if (!Number.isInteger(fromWord) || !Number.isInteger(toWord) || (fromWord as number) < 1 || (toWord as number) < (fromWord as number)) refuse(PARTS_SENTENCE);
    return { key, fromWord, toWord };
  });
  if ((keys as string[]).length > 0 === parts.length > 0) refuse('Give keys to restore whole runs or parts to restore some of their words, one or the other.');
  return { marker: (marker as string).trim(), keys, parts };
}

function checkSourcePage(fields: Record<string, unknown>): Record<string, unknown> {
  const { sourceId, startIndex = 0 } = fields;
  if (typeof sourceId !== 'string' || sourceId === '') refuse('sourceId must name a media source in the project.');
  if (!Number.isInteger(startIndex) || (startIndex as number) < 0) refuse('startIndex must be a whole number from 0.');
  return { sourceId, startIndex };
}

function wordPosition(name: string, value: unknown): WordPosition {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return refuse(`${name} must be {line, word} from get_transcript.`);
  const { line, word } = value as Record<string, unknown>;
  if (!Number.isInteger(line) || !Number.isInteger(word) || (line as number) < 1 || (word as number) < 1)
    refuse(`${name}.line and ${name}.word must be whole numbers from 1.`);
  return { line: line as number, word: word as number };
}

/** The marker and the word range [from, to] that the word commands act on. */
function checkWordRange(fields: Record<string, unknown>): Record<string, unknown> {
  const { marker } = fields;
  if (typeof marker !== 'string' || marker.trim() === '' || marker.length > MARKER_LIMIT) refuse('marker must be the revision marker line from get_transcript.');
  const from = wordPosition('from', fields.from);
  const to = fields.to === undefined || fields.to === null ? from : wordPosition('to', fields.to);
  if (to.line < from.line || (to.line === from.line && to.word < from.word)) refuse('to must not be before from.');
  return { marker: (marker as string).trim(), from, to };
}

function checkCopyWords(fields: Record<string, unknown>): Record<string, unknown> {
  const { cut = false } = fields;
  if (typeof cut !== 'boolean') refuse('cut must be true or false.');
  return { ...checkWordRange(fields), cut };
}

function checkPasteWords(fields: Record<string, unknown>): Record<string, unknown> {
  const { marker, before } = fields;
  if (typeof marker !== 'string' || marker.trim() === '' || marker.length > MARKER_LIMIT) refuse('marker must be the revision marker line from get_transcript.');
  return { marker: (marker as string).trim(), ...(before === undefined || before === null ? {} : { before: wordPosition('before', before) }) };
}

function checkHideWords(fields: Record<string, unknown>): Record<string, unknown> {
  const { hidden = true } = fields;
  if (typeof hidden !== 'boolean') refuse('hidden must be true or false.');
  return { ...checkWordRange(fields), hidden };
}

const FONT_NAME = /\.(ttf|otf|woff|woff2)$/i;
const FONT_BASE64_LIMIT = 14_000_000;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function checkFontImport(fields: Record<string, unknown>): Record<string, unknown> {
  const { name, dataBase64 } = fields;
  if (typeof name !== 'string' || name.length > FILE_NAME_LIMIT || !FONT_NAME.test(name)) refuse('name must end in .ttf, .otf, .woff or .woff2.');
  if (typeof dataBase64 !== 'string' || dataBase64 === '' || dataBase64.length > FONT_BASE64_LIMIT || !BASE64.test(dataBase64))
    refuse('dataBase64 must be valid base64 for a font smaller than 10 MB.');
  return { name, dataBase64 };
}

/** The arguments of the commands other than timeline_edit, checked; undefined for an unknown command. */
function checkArguments(command: string, fields: Record<string, unknown>): Record<string, unknown> | undefined {
  switch (command) {
    case 'get_timeline':
    case 'get_media':
    case 'export_status':
    case 'cancel_export':
    case 'cut_runs':
    case 'cancel_transcription':
      return {};
    case 'list_custom_fonts':
    case 'list_text_presets':
      return {};
    case 'save_text_preset': {
      const { name, style } = fields;
      if (typeof name !== 'string' || name.trim() === '' || name.trim().length > 80) refuse('name must be from 1 to 80 characters.');
      if (!isRecord(style)) refuse('style must be a text style object.');
      return { name: (name as string).trim(), style: checkTextStyle(style as Record<string, unknown>) };
    }
    case 'delete_text_preset': {
      const { presetId } = fields;
      if (typeof presetId !== 'string' || presetId.length < 1 || presetId.length > 100) refuse('presetId must be a preset id from list_text_presets.');
      return { presetId };
    }
    case 'import_custom_font':
      return checkFontImport(fields);
    case 'restore_cut':
      return checkRestoreCut(fields);
    case 'get_source_transcript':
      return checkSourcePage(fields);
    case 'hide_words':
      return checkHideWords(fields);
    case 'copy_words':
      return checkCopyWords(fields);
    case 'captions':
      return checkCaptions(fields);
    case 'subtitles':
      return { format: oneOf(fields.format, ['srt', 'vtt'] as const, 'format must be "srt" or "vtt".') };
    case 'import_subtitles':
      return checkImportSubtitles(fields);
    case 'remove_imported_subtitles':
      return checkRemoveSubtitles(fields);
    case 'paste_words':
      return checkPasteWords(fields);
    case 'caption_blocks':
    case 'caption_sources':
      return {};
    case 'caption_breaks':
      return checkCaptionBreaks(fields);
    case 'clip_captions':
      return checkClipCaptions(fields);
    case 'export_transcript':
      return ['json', 'text', 'proofread-text'].includes(fields.format as string)
        ? { format: fields.format }
        : refuse('format must be json, text or proofread-text.');
    case 'get_transcript':
      return checkTranscriptPage(fields);
    case 'workspace_control':
      return checkWorkspace(fields.payload);
    case 'cut_words':
      return checkMarkedLines(fields, 'marks');
    case 'proofread':
      return checkMarkedLines(fields, 'fixes');
    case 'silence_status':
    case 'proofread_guide':
    case 'cleanup_guide':
      return {};
    case 'find_silences':
      return { settings: checkSilenceSettings(fields.settings) };
    case 'remove_silences':
      return checkSkipSilences(fields);
    case 'word_gaps':
      return checkWordGaps(fields);
    case 'normalize_clip_audio':
      return checkNormalize(fields);
    case 'export':
      return checkExport(fields);
    case 'export_settings':
      return { settings: checkExportSettings(fields.settings) };
    case 'set_canvas':
      return checkCanvas(fields);
    case 'transcription_status':
      return {};
    case 'transcribe':
      return { mode: oneOf(fields.mode ?? 'new', ['new', 'all'] as const, 'mode must be "new" or "all".') };
    case 'add_media':
    case 'remove_media':
    case 'add_to_timeline':
    case 'add_at_time':
      return checkMedia(command, fields);
    default:
      return undefined;
  }
}

export function checkEditorRequest(raw: unknown, projectId: string): RequestCheck<EditorRequest> {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return { ok: false, error: 'Invalid agent request.' };
  const fields = raw as Record<string, unknown>;
  const requestId = typeof fields.requestId === 'string' && REQUEST_ID.test(fields.requestId) ? fields.requestId : undefined;
  if (fields.version !== 1 || requestId === undefined)
    return { ok: false, error: 'Unsupported agent request format.', ...(requestId ? { requestId } : {}) };
  if (fields.projectId !== projectId) return { ok: false, error: 'This request is for a different project.', requestId };
  const command = String(fields.command);
  const request: EditorRequest = { version: 1, requestId, projectId, command };
  if (typeof fields.basedOnRevision === 'string' && REVISION.test(fields.basedOnRevision)) request.basedOnRevision = fields.basedOnRevision;
  try {
    if (command === 'timeline_edit') request.edit = checkTimelineEdit(fields.edit);
    else {
      const args = checkArguments(command, fields);
      if (args === undefined) refuse(`Unknown command ${command}. Update Lumenquill.`);
      else if (Object.keys(args).length > 0) request.args = args;
    }
  } catch (error) {
    if (error instanceof Refusal) return { ok: false, error: error.message, requestId };
    throw error;
  }
  return { ok: true, request };
}
