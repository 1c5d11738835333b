// The export settings an assistant gives, applied as the export dialog applies its choices, and the
// export as the dialog would start it: destination, format, quality, sound, size and the estimate.
// The assistant's "export" starts from the same settings, so what it read is what it exports.

import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import { pathProblem } from '../../project/model/values';
import { documentExportTarget } from '../render/exportCommand';
import { codecOf, encoderForCodec, ENCODERS, QUALITY_RANGE, renderSettings, takesEncodeSpeed, type SoundCodec, type VideoCodec } from '../render/encoderArgs';
import { documentEstimate, documentPresets } from '../render/exportPresets';
import { measuredRates } from './bitrateScans';
import {
  AUDIO_CONTAINERS,
  FORMAT_LABELS,
  advancedFrom,
  chosenOutput,
  containerCodecs,
  initialChoices,
  sampleRatesOf,
  sizeText,
  soundCodecOf,
  soundText,
  storedEncoderChoice,
  summaryLine,
  withFormat,
  withSoundCodec,
  withVideoCodec,
  type AdvancedChoices,
  type Choices,
  type ProresProfile,
} from './exportChoices';
import { exportDestination } from './exportPipeline';

/** The settings of "export_settings" and "export", as the request check let them through. */
export interface AgentExportAsk {
  fileName?: string;
  folder?: string;
  format?: string;
  quality?: Choices['preset'];
  loudness?: Choices['loudness'];
  subtitleTrack?: boolean;
  targetSizeMb?: number;
  resolution?: 'match' | number;
  frameRate?: number;
  videoCodec?: VideoCodec;
  audioCodec?: SoundCodec;
  proresProfile?: ProresProfile;
  /** null matches the source. */
  sampleRate?: number | null;
  channels?: 1 | 2 | null;
  rateControl?: AdvancedChoices['rateControl'];
  qualityNumber?: number;
  videoBitrateMbps?: number;
  audioBitrateKbps?: number;
  encodingSpeed?: Choices['speed'];
  /** null goes back to Auto. */
  videoEncoder?: string | null;
}

export const NO_PICTURE_FORMAT = 'This project has no picture, so it can only export sound (mp3, wav, m4a, flac or opus).';
export const AUDIO_ONLY_CODEC = 'An audio-only file has its container’s codec; pick the format instead.';
export const PRORES_PROFILE_ONLY = 'proresProfile applies only to ProRes video exports.';
export const PRORES_NO_QUALITY = 'ProRes has no quality number; its profile follows the tier.';
export const ENCODERS_UNCHECKED = 'Could not check the available video encoders.';
export const ENCODER_WITHOUT_SPEED = 'The selected encoder does not support encode speed. Choose a supported encoder in Export, or leave encodingSpeed out.';

const CUSTOM_KEYS = ['videoCodec', 'audioCodec', 'proresProfile', 'sampleRate', 'channels', 'rateControl', 'qualityNumber', 'videoBitrateMbps', 'audioBitrateKbps'] as const;

const hasPicturesIn = (document: ProjectDocument) => document.sources.some((source) => source.info.hasVideo);
const listed = (ids: readonly string[]) => (ids.length > 1 ? `${ids.slice(0, -1).join(', ')} and ${ids.at(-1)}` : (ids[0] ?? ''));

/**
 * The custom codec settings on top of the choices, in the dialog's order and with its rules: the
 * export becomes Custom from the settings its preset gave, then each setting is checked against the
 * format and lands as the advanced view would put it.
 */
function withCustomSettings(document: ProjectDocument, choices: Choices, ask: AgentExportAsk, hasPictures: boolean): Choices | string {
  const measured = measuredRates(document);
  const applied = documentPresets({ ...document, output: chosenOutput(document.output, choices) }, measured ? { measured } : {}).output;
  let advanced = advancedFrom(applied, hasPictures);
  const video = choices.kind === 'video';
  const held = containerCodecs(choices.kind, choices.container);
  const label = FORMAT_LABELS[choices.container] ?? choices.container;
  if (ask.videoCodec !== undefined) {
    if (!video) return AUDIO_ONLY_CODEC;
    if (!held.video.includes(ask.videoCodec)) return `${label} holds ${listed(held.video)} video. Pick another format for ${ask.videoCodec}.`;
    advanced = withVideoCodec(advanced, ask.videoCodec);
  }
  if (ask.audioCodec !== undefined) {
    if (!video) return AUDIO_ONLY_CODEC;
    if (!held.sound.includes(ask.audioCodec)) return `${label} holds ${listed(held.sound)} sound.`;
    advanced = withSoundCodec(advanced, ask.audioCodec);
  }
  if (ask.proresProfile !== undefined) {
    if (!video || advanced.videoCodec !== 'prores') return PRORES_PROFILE_ONLY;
    advanced = { ...advanced, proresProfile: ask.proresProfile };
  }
  if (ask.sampleRate !== undefined) {
    if (ask.sampleRate !== null && !sampleRatesOf(soundCodecOf({ ...choices, advanced })).includes(ask.sampleRate)) return `${ask.sampleRate} Hz is not offered for this codec.`;
    advanced = { ...advanced, sampleRate: ask.sampleRate };
  }
  if (ask.channels !== undefined) advanced = { ...advanced, channels: ask.channels };
  // A bitrate without a rate control asks for the average bitrate.
  const rateControl = ask.rateControl ?? (ask.videoBitrateMbps !== undefined && advanced.rateControl === 'quality' ? 'vbr' : undefined);
  if (rateControl !== undefined) advanced = { ...advanced, rateControl };
  if (ask.qualityNumber !== undefined) {
    if (advanced.videoCodec === 'prores') return PRORES_NO_QUALITY;
    const range = QUALITY_RANGE[advanced.videoCodec];
    if (!(ask.qualityNumber >= range.min && ask.qualityNumber <= range.max)) return `qualityNumber for ${advanced.videoCodec} must be from ${range.min} to ${range.max}.`;
    advanced = { ...advanced, quality: Math.round(ask.qualityNumber) };
  }
  if (ask.videoBitrateMbps !== undefined) advanced = { ...advanced, videoBitrateMbps: ask.videoBitrateMbps };
  if (ask.audioBitrateKbps !== undefined) advanced = { ...advanced, audioBitrateKbps: Math.round(ask.audioBitrateKbps) };
  return { ...choices, preset: 'custom', advanced };
}

/** Why a folder the assistant names can be no export's folder, in its own words. */
function folderProblem(folder: string): string | undefined {
  if (folder.trim() === '') return 'settings.folder is blank; pass the path of the folder to save the export to.';
  switch (pathProblem(folder)) {
    case undefined:
      return undefined;
    case 'lineBreak':
    case 'control':
      return 'settings.folder holds a control character (such as a newline or a tab), which no export folder may hold; pass the folder\'s path without it.';
    case 'tooLong':
      return 'settings.folder is longer than this system lets a path be; pass a shorter path.';
    default:
      return 'settings.folder must be a local folder\'s path without ".." parts (not a network path); pass the folder\'s own path.';
  }
}

/**
 * The document's export settings with the assistant's applied in the dialog's order (name, folder,
 * format, quality, loudness, subtitle track, size, resolution, frame rate, codec settings, encoding
 * speed), or the sentence of the first that does not fit. The folder is only the one the project or
 * the assistant names: an assistant's export never lands in a folder nobody chose.
 */
export function agentExportOutput(document: ProjectDocument, ask: AgentExportAsk, projectName: string): ExportSettings | string {
  const hasPictures = hasPicturesIn(document);
  let choices: Choices = { ...initialChoices(document, projectName, hasPictures), folder: document.output.saveFolder ?? '' };
  if (ask.fileName !== undefined) choices.fileName = ask.fileName;
  if (ask.folder !== undefined) {
    const problem = folderProblem(ask.folder);
    if (problem) return problem;
    choices.folder = ask.folder;
  }
  if (ask.format !== undefined) {
    const audio = (AUDIO_CONTAINERS as readonly string[]).includes(ask.format);
    if (!audio && !hasPictures) return NO_PICTURE_FORMAT;
    choices = withFormat(choices, audio ? 'audio' : 'video', ask.format);
  }
  const video = choices.kind === 'video';
  if (ask.quality !== undefined) choices.preset = ask.quality;
  if (ask.loudness !== undefined) choices.loudness = ask.loudness;
  if (ask.subtitleTrack !== undefined) {
    if (!video) return 'subtitleTrack applies to video files; pick a video format first.';
    choices.subtitleTrack = ask.subtitleTrack;
  }
  if (ask.targetSizeMb !== undefined) {
    choices.preset = 'size';
    choices.targetMb = ask.targetSizeMb;
  }
  if (ask.resolution !== undefined) choices.shortEdge = ask.resolution === 'match' ? null : ask.resolution;
  if (ask.frameRate !== undefined) {
    if (!video) return 'frameRate applies to video files; pick a video format first.';
    choices.fps = ask.frameRate;
    choices.customFps = true;
  }
  if (CUSTOM_KEYS.some((key) => ask[key] !== undefined)) {
    const custom = withCustomSettings(document, choices, ask, hasPictures);
    if (typeof custom === 'string') return custom;
    choices = custom;
  }
  if (ask.encodingSpeed !== undefined) {
    const codec = renderSettings(chosenOutput(document.output, choices), hasPictures).videoCodec;
    if (!video || codec === 'prores') return 'encodingSpeed applies to compressed video exports, not audio or ProRes.';
    choices.speed = ask.encodingSpeed;
  }
  return chosenOutput(document.output, choices);
}

/** The encoder an assistant asks for: null is Auto. */
export interface AgentEncoderChoice {
  codec: VideoCodec;
  encoder: string | null;
}

/**
 * The assistant's encoder for the export's codec, checked against this computer's probe, or the
 * sentence that refuses it; undefined when it names none. An encode speed needs an encoder that
 * has one.
 */
export async function agentEncoderChoice(
  document: ProjectDocument,
  output: ExportSettings,
  videoEncoder: string | null | undefined,
  encoders: (codec: VideoCodec) => Promise<readonly string[] | null>,
): Promise<AgentEncoderChoice | string | undefined> {
  const settings = renderSettings(output, hasPicturesIn(document));
  const codec = settings.videoCodec;
  const effective = videoEncoder === undefined ? storedEncoderChoice(codec) : videoEncoder;
  if (settings.kind === 'video' && output.encoding?.speed && effective && !takesEncodeSpeed(effective)) return ENCODER_WITHOUT_SPEED;
  if (videoEncoder === undefined) return undefined;
  if (settings.kind !== 'video') return 'videoEncoder applies to video exports only.';
  if (videoEncoder === null) return { codec, encoder: null };
  if (codecOf(videoEncoder) !== codec) return `${videoEncoder} does not encode ${codec}.`;
  const passing = await encoders(codec).catch(() => null);
  if (passing === null) return ENCODERS_UNCHECKED;
  if (!passing.includes(videoEncoder)) return `${videoEncoder} is not available on this computer for ${codec}. Choose one of the encoders Lumenquill has tested.`;
  return { codec, encoder: videoEncoder };
}

export interface SummaryServices {
  /** Why the project cannot be exported, or null when it can. */
  blockedReason: string | null;
  exists(path: string): Promise<boolean>;
  /** The video encoders of a codec that pass on this computer, or null when they could not be checked in time. */
  encoders(codec: VideoCodec): Promise<readonly string[] | null>;
  /** The encoder the assistant asked for (null: Auto); the user's stored choice when absent. */
  encoderChoice?: string | null;
  /** The export dialog's texts, in English. */
  t(key: string): string;
}

const tenths = (value: number) => Math.round(value * 10) / 10;

/** The report of "export_settings": the export as it would start with these settings. Nothing changes. */
export async function agentExportSummary(document: ProjectDocument, output: ExportSettings, services: SummaryServices): Promise<Record<string, unknown>> {
  const hasPictures = hasPicturesIn(document);
  const chosen: ProjectDocument = { ...document, output };
  const measured = measuredRates(chosen);
  const presets = documentPresets(chosen, measured ? { measured } : {});
  const applied = presets.output;
  const settings = renderSettings(applied, hasPictures);
  const video = settings.kind === 'video';
  const estimate = documentEstimate(presets, chosen);
  let outputPath: string | null = null;
  if (output.saveFolder) {
    try {
      outputPath = exportDestination(chosen, output.saveFolder, output.fileName ?? '').outputPath;
    } catch {
      outputPath = null;
    }
  }
  const passing = video ? await services.encoders(settings.videoCodec) : null;
  const usable = passing ? ENCODERS[settings.videoCodec].encoders.filter((encoder) => passing.includes(encoder)) : null;
  const choice = services.encoderChoice === undefined ? storedEncoderChoice(settings.videoCodec) : (services.encoderChoice ?? undefined);
  const encoder = video && passing ? encoderForCodec(settings.videoCodec, passing, choice, applied.encoding?.maxVideoBitrateMbps !== undefined) : null;
  const target = documentExportTarget({ ...chosen, output: applied });
  return {
    exportable: services.blockedReason === null,
    ...(services.blockedReason !== null ? { blockedReason: services.blockedReason || 'Export is not available yet.' } : {}),
    outputPath,
    fileExists: outputPath !== null && (await services.exists(outputPath).catch(() => false)),
    kind: settings.kind,
    quality: presets.preset,
    loudness: output.loudness ?? 'off',
    subtitleTrack: video && output.subtitleTrack === true,
    videoEncoder: encoder,
    encoderOverridden: video && choice !== undefined && (usable?.includes(choice) ?? false),
    availableVideoEncoders: usable,
    proresProfile: video && settings.videoCodec === 'prores' ? (applied.format?.proresProfile ?? 'standard') : null,
    encodingSpeed: video && settings.videoCodec !== 'prores' && (encoder === null || takesEncodeSpeed(encoder)) ? (applied.encoding?.speed ?? 'balanced') : null,
    resolution: video ? (applied.exportShortEdge ?? 'match') : null,
    frameRate: video ? applied.fps : null,
    summary: summaryLine([
      FORMAT_LABELS[settings.container] ?? settings.container,
      services.t(`quality.${presets.preset}`),
      encoder ? services.t(`encoderMetadata.${encoder}.name`) : null,
      soundText(settings, applied),
      sizeText(estimate),
    ]),
    details: {
      container: settings.container,
      extension: settings.extension,
      ...(video ? { videoCodec: settings.videoCodec, width: target.width, height: target.height, fps: applied.fps } : {}),
      soundCodec: settings.options.audioCodec ?? 'aac',
      ...(settings.options.audioChannels !== undefined ? { channels: settings.options.audioChannels } : {}),
      ...(settings.options.audioSampleRate !== undefined ? { sampleRate: settings.options.audioSampleRate } : {}),
      ...(video && settings.videoCodec !== 'prores' ? { rateControl: settings.options.videoBitrateMbps === undefined ? 'quality' : settings.options.rateControl === 'cbr' ? 'cbr' : 'vbr' } : {}),
      ...(presets.fit ? { sizeFit: presets.fit.verdict } : {}),
    },
    durationSec: tenths(presets.duration),
    estimatedBytes: estimate ? Math.round(estimate.bytes) : null,
  };
}
