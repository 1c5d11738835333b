// The export dialog's choices, shared with the assistant's export: the choices a document's export
// settings start from, and the export settings with the choices applied.

import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { readStored } from '../../prefs/storage';
import type { ProjectDocument } from '../../project/model/document';
import { cleanExportFileName, normalizeExportSettings, type ExportSettings } from '../../project/model/output';
import { lastComponent } from '../../project/model/paths';
import type { RenderSettings } from '../render/encoderArgs';
import type { SizeEstimate } from '../render/exportEstimates';
import { formatMegabytes } from '../../ui/format';
import { chosenPreset, DEFAULT_TARGET_MB, type DocumentPresets } from '../render/exportPresets';

export const VIDEO_CONTAINERS = ['mp4', 'mov', 'mkv', 'webm'] as const;
export const AUDIO_CONTAINERS = ['mp3', 'wav', 'm4a', 'flac', 'opus'] as const;
export const LOUDNESS = ['off', 'streaming', 'podcast', 'broadcast'] as const;
export const FRAME_RATES = [23.976, 24, 25, 29.97, 30, 50, 59.94, 60] as const;
export const SPEEDS = ['faster', 'balanced', 'smaller'] as const;

export interface Choices {
  fileName: string;
  folder: string;
  kind: 'video' | 'audio';
  container: string;
  loudness: (typeof LOUDNESS)[number];
  subtitleTrack: boolean;
  preset: DocumentPresets['preset'];
  /** The maximum file size of the "size" preset, in MB. */
  targetMb: number;
  /** The picture's short edge; null follows the project canvas. */
  shortEdge: number | null;
  fps: number;
  /** The frame rate is typed in rather than picked. */
  customFps: boolean;
  speed: (typeof SPEEDS)[number];
}

function rememberedFolder(): string | null {
  try {
    return readStored(STORAGE_KEYS.exportFolder);
  } catch {
    return null;
  }
}

export function initialChoices(document: ProjectDocument, projectName: string, hasPictures: boolean): Choices {
  const output = document.output;
  const format = output.format;
  const kind = !hasPictures || format?.kind === 'audio' ? 'audio' : 'video';
  const firstSource = document.sources[0]?.sourcePath;
  return {
    fileName: output.fileName ?? (cleanExportFileName(projectName) || 'Export'),
    folder: output.saveFolder ?? rememberedFolder() ?? (firstSource ? firstSource.slice(0, firstSource.length - lastComponent(firstSource).length - 1) : ''),
    kind,
    container: kind === 'audio' ? (format?.audioContainer ?? 'm4a') : (format?.videoContainer ?? 'mp4'),
    loudness: (output.loudness as Choices['loudness'] | undefined) ?? 'off',
    subtitleTrack: output.subtitleTrack === true,
    preset: chosenPreset(output),
    targetMb: output.exportTargetMb ?? DEFAULT_TARGET_MB,
    shortEdge: output.exportShortEdge ?? null,
    fps: output.fps,
    customFps: !(FRAME_RATES as readonly number[]).includes(output.fps),
    speed: output.encoding?.speed ?? 'balanced',
  };
}

function withoutSpeed(encoding: ExportSettings['encoding']): ExportSettings['encoding'] {
  if (!encoding) return undefined;
  const { speed: _speed, ...rest } = encoding;
  return rest;
}

/** The document's export settings with the dialog's choices applied. */
export function chosenOutput(output: ExportSettings, choices: Choices): ExportSettings {
  // A frame rate picked here is the export's own: it no longer follows the footage.
  const { matchFootageFps, ...rest } = output;
  const keepsFootageFps = matchFootageFps && choices.fps === output.fps;
  const encoding = choices.speed === 'balanced' ? withoutSpeed(output.encoding) : { mode: 'quality', ...output.encoding, speed: choices.speed };
  return normalizeExportSettings({
    ...rest,
    ...(keepsFootageFps ? { matchFootageFps } : {}),
    fps: choices.fps,
    encoding,
    format: { ...output.format, kind: choices.kind, [choices.kind === 'audio' ? 'audioContainer' : 'videoContainer']: choices.container },
    loudness: choices.loudness === 'off' ? undefined : choices.loudness,
    subtitleTrack: choices.subtitleTrack || undefined,
    exportPreset: choices.preset,
    exportTargetMb: choices.preset === 'size' ? choices.targetMb : output.exportTargetMb,
    exportShortEdge: choices.shortEdge ?? undefined,
    fileName: choices.fileName,
    saveFolder: choices.folder,
  });
}


const SOUND_LABELS: Record<string, string> = { aac: 'AAC', mp3: 'MP3', opus: 'Opus', flac: 'FLAC', pcm: 'PCM' };

/** The sound of an export as its summary names it: the codec, with its bitrate where it has one. */
export function soundText(settings: RenderSettings, output: ExportSettings): string {
  const codec = settings.options.audioCodec ?? 'aac';
  const label = SOUND_LABELS[codec] ?? codec;
  if (codec === 'flac' || codec === 'pcm') return label;
  return `${label} ${output.encoding?.audioBitrateKbps ?? Number.parseInt(settings.options.audioBitrate, 10)} kbps`;
}

/** "~12 MB" for an estimate, "12 MB" for an exact size. */
export function sizeText(estimate: SizeEstimate | undefined): string | null {
  if (!estimate) return null;
  return `${estimate.approximate ? '~' : ''}${formatMegabytes(estimate.bytes)}`;
}
