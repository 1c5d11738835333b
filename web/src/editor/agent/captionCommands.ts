// The assistant's caption commands: switch the captions on or off and style them from a preset,
// write the edit's captions as SRT or WebVTT text for the tool server to save, and give a video its
// own subtitle file or take it away again. Each change is one step of the caption record, made as
// the Captions panel makes it.

import type { BridgeReply } from '../../assistant/bridgeLoop';
import { CAPTION_PRESETS, type CaptionSettings, type CaptionStyle } from '../../project/model/captionSettings';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { fontEntry } from '../../project/model/fontCatalogue';
import { cleanCaptionText, readSubtitleFile, type FlatCue } from '../../project/model/subtitles';
import type { CaptionPatch } from '../workspace/captions/captionsModel';
import { subtitleFileText } from '../export/subtitleTrack';
import { hasCaptionSource, subtitleCues, transcriptFileName } from '../workspace/transcriptFiles';
import type { SpeechDocument, StorylineWords } from '../transcript/speechDocument';
import { REQUEST_ENVELOPE_KEYS, bounded, flag, isHexColor, isRecord, oneOf, refuse } from './argumentRules';
import { fontReference } from './textStyleCheck';
import { EDITOR_BUSY } from './transcriptCommands';

export const CAPTION_COMMANDS = new Set(['captions', 'subtitles', 'import_subtitles', 'remove_imported_subtitles']);

const SETTLE_MS = 100;
const NEED_CAPTIONS = 'Transcribe the project or import a caption file first.';
const CLIP_SENTENCE = 'clipId must be a video or sound clip from get_timeline.';
const PRESET_IDS = CAPTION_PRESETS.map((p) => p.id);

const STYLE_NUMBERS: Readonly<Record<string, readonly [number, number]>> = {
  fontSize: [24, 160],
  boxOpacity: [0, 100],
  boxRadius: [0, 80],
  boxPaddingX: [0, 80],
  boxPaddingY: [0, 64],
  outlineWidth: [0, 20],
  dropShadowIntensity: [0, 100],
};
const STYLE_COLORS = ['color', 'boxColor', 'outlineColor', 'dropShadowColor'];
const STYLE_SWITCHES = ['box', 'outline', 'dropShadow'];
// The request's own fields and the arguments that are not style keys.
const ARGUMENT_KEYS = new Set([...REQUEST_ENVELOPE_KEYS, 'enabled', 'preset', 'style', 'imported']);

/** One caption style key, checked. */
function styleValue(key: string, value: unknown): unknown {
  if (Object.hasOwn(STYLE_NUMBERS, key)) return bounded(key, value, ...STYLE_NUMBERS[key]!);
  if (STYLE_COLORS.includes(key)) return isHexColor(value) ? value : refuse(`${key} must be a hex color.`);
  if (STYLE_SWITCHES.includes(key)) return flag(key, value);
  switch (key) {
    case 'position':
      if (value === 'bottom' || value === 'middle' || value === 'top' || (typeof value === 'number' && value >= 0 && value <= 100)) return value;
      return refuse('position must be bottom, middle, top or a percentage from 0 to 100.');
    case 'highlight':
      return value === null || isHexColor(value) ? value : refuse('highlight must be a hex color or null.');
    case 'fontFamily':
      return typeof value === 'string' && fontEntry(value) ? value : refuse('fontFamily must be a built-in font id.');
    case 'fontWeight':
      return Number.isInteger(value) && (value as number) >= 100 && (value as number) <= 900 && (value as number) % 100 === 0
        ? value
        : refuse('fontWeight must be one of 100, 200, 300, 400, 500, 600, 700, 800 or 900.');
    case 'customFont':
      return value === null ? null : fontReference('customFont', value);
    default:
      return refuse(`Unknown caption setting ${key}.`);
  }
}

/** The arguments of "captions": a switch, a preset, style keys (in "style" or beside it), parsed captions. */
export function checkCaptions(fields: Record<string, unknown>): Record<string, unknown> {
  const checked: Record<string, unknown> = {};
  if (fields.enabled !== undefined) checked.enabled = typeof fields.enabled === 'boolean' ? fields.enabled : refuse('enabled must be true or false.');
  if (fields.preset !== undefined) checked.preset = oneOf(fields.preset, PRESET_IDS, `preset must be one of ${PRESET_IDS.join(', ')}.`);
  const given = { ...(isRecord(fields.style) ? fields.style : {}), ...Object.fromEntries(Object.entries(fields).filter(([key]) => !ARGUMENT_KEYS.has(key))) };
  if (fields.style !== undefined && !isRecord(fields.style)) refuse('style must be an object.');
  const style = Object.fromEntries(Object.entries(given).map(([key, value]) => [key, styleValue(key, value)]));
  if (Object.keys(style).length > 0) checked.style = style;
  if (fields.imported !== undefined) {
    const reading = fields.imported === null ? null : importedCaptions(fields.imported);
    checked.imported = reading;
  }
  if (Object.keys(checked).length === 0) refuse('Give enabled, a preset, or a style setting.');
  return checked;
}

/**
 * Captions an assistant already parsed: a name and cues of start, end and text. Their text is
 * cleaned as a subtitle file's is, since an assistant often hands on a file's cues with their tags
 * and entities, which would otherwise be drawn as text.
 */
function importedCaptions(value: unknown): NonNullable<CaptionSettings['imported']> {
  const sentence = 'imported must be parsed SRT, VTT or SBV captions with at least one valid cue.';
  if (!isRecord(value) || !Array.isArray(value.cues)) return refuse(sentence);
  const cues = value.cues
    .filter((cue) => isRecord(cue) && typeof cue.start === 'number' && typeof cue.end === 'number' && cue.end > cue.start && typeof cue.text === 'string')
    .map((cue) => ({ start: cue.start as number, end: cue.end as number, text: cleanCaptionText(cue.text as string) }))
    .filter((cue) => cue.text !== '');
  if (cues.length === 0) return refuse(sentence);
  return { name: typeof value.name === 'string' && value.name.trim() !== '' ? value.name.trim().slice(0, 255) : 'Imported captions', cues, plain: true };
}

const SUBTITLE_NAME = /\.(srt|vtt|sbv)$/i;
const CLIP_ID = /^[A-Za-z0-9_:-]{1,120}$/;

export function checkImportSubtitles(fields: Record<string, unknown>): Record<string, unknown> {
  const { clipId, name, content } = fields;
  if (typeof clipId !== 'string' || !CLIP_ID.test(clipId)) refuse('clipId is required from get_timeline: subtitle files are timed to one video and added to it.');
  if (typeof name !== 'string' || name.length > 255 || !SUBTITLE_NAME.test(name)) refuse('name must end in .srt, .vtt or .sbv.');
  if (typeof content !== 'string' || content.length > 2_000_000) refuse('content must be subtitle text of 2 MB or less.');
  const reading = readSubtitleFile(content as string, name as string);
  if ('error' in reading) refuse(reading.error || 'The subtitle file could not be parsed.');
  return { clipId, name, cues: 'cues' in reading ? reading.cues : [] };
}

export function checkRemoveSubtitles(fields: Record<string, unknown>): Record<string, unknown> {
  if (fields.clipId === undefined || fields.clipId === null) return {};
  if (typeof fields.clipId !== 'string' || !CLIP_ID.test(fields.clipId)) refuse('clipId must come from get_timeline.');
  return { clipId: fields.clipId };
}

export interface CaptionInputs {
  busy: boolean;
  sources: readonly ProjectSource[];
  clips: readonly ProjectClip[];
  lifted: readonly LiftedClip[];
  headGapSec: number;
  anchored: boolean;
  speechDocument: SpeechDocument | null;
  storylineWords: StorylineWords;
  captions: CaptionSettings;
  changeCaptions(patch: CaptionPatch): void;
  projectName: string;
}

const fileOf = (source: ProjectSource) => source.sourcePath.split(/[\\/]/).pop() ?? source.id;

/** The summary of the caption record an assistant reads back: switch, whole-edit file and each video's choice. */
export function captionSummary(settings: CaptionSettings): Record<string, unknown> {
  const videos = Object.fromEntries(
    Object.entries(settings.videos ?? {}).map(([sourceId, choice]) => [sourceId, choice.kind === 'none' ? { kind: 'none' } : { kind: choice.kind, name: choice.name, cues: choice.cues.length }]),
  );
  return {
    enabled: settings.enabled,
    ...(settings.imported ? { wholeEditFile: { name: settings.imported.name, cues: settings.imported.cues.length } } : {}),
    videos,
  };
}

export async function captionCommand(command: string, args: Record<string, unknown>, now: () => CaptionInputs, sleep: (ms: number) => Promise<unknown>): Promise<BridgeReply> {
  const inputs = now();
  const settle = async () => {
    await sleep(SETTLE_MS);
    return now().captions;
  };
  const clipSource = (id: string) => {
    const clip = [...inputs.clips, ...inputs.lifted].find((c) => c.id === id);
    const source = clip && inputs.sources.find((s) => s.id === clip.sourceId);
    return source && (source.info.hasVideo || source.info.hasAudio !== false) ? source : undefined;
  };
  switch (command) {
    case 'captions': {
      if (args.imported === undefined && !(inputs.anchored && hasCaptionSource(inputs.captions, inputs.speechDocument))) return { ok: false, message: NEED_CAPTIONS };
      const preset = CAPTION_PRESETS.find((p) => p.id === args.preset);
      const given = (args.style ?? {}) as Record<string, unknown>;
      // A preset's outline is the one that goes with its box: an outline the style switched on or
      // off earlier is cleared with it, or the Outline preset over a style whose box was once
      // turned off (which writes outline: false) would draw its text with neither.
      const presetStyle = preset ? { outline: undefined, ...preset.style } : {};
      const style: Partial<CaptionStyle> | undefined =
        preset || Object.keys(given).length > 0
          ? (Object.fromEntries(Object.entries({ ...presetStyle, ...given }).map(([key, value]) => [key, key !== 'highlight' && value === null ? undefined : value])) as Partial<CaptionStyle>)
          : undefined;
      inputs.changeCaptions({
        ...(args.enabled !== undefined ? { enabled: args.enabled as boolean } : {}),
        ...(style ? { style } : {}),
        ...(args.imported !== undefined ? { imported: args.imported as CaptionSettings['imported'] | null } : {}),
      });
      return { ok: true, message: 'Captions updated (one undo step).', data: { captions: await settle() } };
    }
    case 'subtitles': {
      if (!hasCaptionSource(inputs.captions, inputs.speechDocument)) return { ok: false, message: NEED_CAPTIONS };
      const format = args.format as 'srt' | 'vtt';
      const parts = { clips: inputs.clips, liftedClips: inputs.lifted, headGapSec: inputs.headGapSec, sources: inputs.sources, ...inputs.storylineWords };
      const cues = subtitleCues(parts, inputs.captions);
      return { ok: true, data: { format, cues: cues.length, fileName: transcriptFileName(parts, inputs.projectName, `.${format}`), text: subtitleFileText(cues, format) } };
    }
    case 'import_subtitles': {
      if (inputs.busy) return { ok: false, message: EDITOR_BUSY };
      const source = clipSource(args.clipId as string);
      if (!source) return { ok: false, message: CLIP_SENTENCE };
      const cues = args.cues as FlatCue[];
      const name = args.name as string;
      inputs.changeCaptions({ enabled: true, videos: { ...(inputs.captions.videos ?? {}), [source.id]: { kind: 'file', name, cues, plain: true } } });
      return {
        ok: true,
        message: `Added ${cues.length} subtitle cues from ${name} to ${fileOf(source)}. They follow that video through cuts.`,
        data: { captions: captionSummary(await settle()) },
      };
    }
    default: {
      if (inputs.busy) return { ok: false, message: EDITOR_BUSY };
      const transcribed = inputs.anchored && (inputs.speechDocument?.transcript.words.length ?? 0) > 0;
      if (args.clipId === undefined) {
        if (!inputs.captions.imported) return { ok: false, message: 'Pass clipId to return that clip’s video to transcript captions.' };
        inputs.changeCaptions({ imported: null });
      } else {
        const source = clipSource(args.clipId as string);
        if (!source) return { ok: false, message: CLIP_SENTENCE };
        if (!inputs.captions.videos?.[source.id]) return { ok: false, message: 'That clip’s video already uses its transcript captions.' };
        const { [source.id]: _gone, ...rest } = inputs.captions.videos;
        inputs.changeCaptions({ videos: rest });
      }
      const message = transcribed ? 'Removed the subtitles; that video now uses transcript captions.' : 'Removed the subtitles.';
      return { ok: true, message, data: { captions: captionSummary(await settle()) } };
    }
  }
}
