// The export settings an assistant gives, applied as the export dialog applies its choices, and the
// export as the dialog would start it: destination, format, quality, sound, size and the estimate.
// The assistant's "export" starts from the same settings, so what it read is what it exports.

import type { ProjectDocument } from '../../project/model/document';
import type { ExportSettings } from '../../project/model/output';
import { documentExportTarget } from '../render/exportCommand';
import { encoderForCodec, ENCODERS, renderSettings } from '../render/encoderArgs';
import { documentEstimate, documentPresets } from '../render/exportPresets';
import { measuredRates } from './bitrateScans';
import { AUDIO_CONTAINERS, chosenOutput, initialChoices, sizeText, soundText, type Choices } from './exportChoices';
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
  encodingSpeed?: Choices['speed'];
}

export const NO_PICTURE_FORMAT = 'This project has no picture, so it can only export sound (mp3, wav, m4a, flac or opus).';

const hasPicturesIn = (document: ProjectDocument) => document.sources.some((source) => source.info.hasVideo);

/**
 * The document's export settings with the assistant's applied in the dialog's order (name, folder,
 * format, quality, loudness, subtitle track, size, resolution, frame rate, encoding speed), or the
 * sentence of the first that does not fit. The folder is only the one the project or the assistant
 * names: an assistant's export never lands in a folder nobody chose.
 */
export function agentExportOutput(document: ProjectDocument, ask: AgentExportAsk, projectName: string): ExportSettings | string {
  const hasPictures = hasPicturesIn(document);
  const choices: Choices = { ...initialChoices(document, projectName, hasPictures), folder: document.output.saveFolder ?? '' };
  if (ask.fileName !== undefined) choices.fileName = ask.fileName;
  if (ask.folder !== undefined) choices.folder = ask.folder;
  if (ask.format !== undefined) {
    const audio = (AUDIO_CONTAINERS as readonly string[]).includes(ask.format);
    if (!audio && !hasPictures) return NO_PICTURE_FORMAT;
    choices.kind = audio ? 'audio' : 'video';
    choices.container = ask.format;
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
  if (ask.encodingSpeed !== undefined) {
    const codec = renderSettings(chosenOutput(document.output, choices), hasPictures).videoCodec;
    if (!video || codec === 'prores') return 'encodingSpeed applies to compressed video exports, not audio or ProRes.';
    choices.speed = ask.encodingSpeed;
  }
  return chosenOutput(document.output, choices);
}

export interface SummaryServices {
  /** Why the project cannot be exported, or null when it can. */
  blockedReason: string | null;
  exists(path: string): Promise<boolean>;
  /** The video encoders that pass on this computer, or null when they could not be checked in time. */
  encoders(): Promise<readonly string[] | null>;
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
  const passing = video ? await services.encoders() : null;
  const usable = passing ? ENCODERS[settings.videoCodec].encoders.filter((encoder) => passing.includes(encoder)) : null;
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
    videoEncoder: video && passing ? encoderForCodec(settings.videoCodec, passing) : null,
    encoderOverridden: false,
    availableVideoEncoders: usable,
    proresProfile: video && settings.videoCodec === 'prores' ? (applied.format?.proresProfile ?? 'standard') : null,
    encodingSpeed: video && settings.videoCodec !== 'prores' ? (applied.encoding?.speed ?? 'balanced') : null,
    resolution: video ? (applied.exportShortEdge ?? 'match') : null,
    frameRate: video ? applied.fps : null,
    summary: [settings.container.toUpperCase(), services.t(`quality.${presets.preset}`), soundText(settings, applied), sizeText(estimate)].filter(Boolean).join(' · '),
    details: {
      container: settings.container,
      extension: settings.extension,
      ...(video ? { videoCodec: settings.videoCodec, width: target.width, height: target.height, fps: applied.fps } : {}),
      soundCodec: settings.options.audioCodec ?? 'aac',
      ...(presets.fit ? { sizeFit: presets.fit.verdict } : {}),
    },
    durationSec: tenths(presets.duration),
    estimatedBytes: estimate ? Math.round(estimate.bytes) : null,
  };
}
