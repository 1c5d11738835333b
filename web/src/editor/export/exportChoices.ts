// The export dialog's choices, shared with the assistant's export: the choices a document's export
// settings start from, the advanced view's codecs, rates and sound with the rules that keep them
// consistent when the format or a codec changes, the encoder chosen per codec, and the export
// settings with the choices applied.

import { STORAGE_KEYS } from '../../prefs/storageKeys';
import { readStored, removeStored, writeStored } from '../../prefs/storage';
import type { ProjectDocument } from '../../project/model/document';
import {
  AUDIO_CONTAINER_CODEC,
  CONTAINERS,
  SAMPLE_RATES,
  cleanExportFileName,
  normalizeExportSettings,
  type ExportEncoding,
  type ExportSettings,
  type QualityTier,
} from '../../project/model/output';
import { lastComponent } from '../../project/model/paths';
import { documentExportTarget } from '../render/exportCommand';
import {
  ENCODERS,
  PRORES_BY_TIER,
  QUALITY_RANGE,
  QUALITY_TIERS,
  SOUND_TIERS,
  renderSettings,
  type RenderSettings,
  type SoundCodec,
  type VideoCodec,
} from '../render/encoderArgs';
import type { SizeEstimate } from '../render/exportEstimates';
import { formatMegabytes } from '../../ui/format';
import { chosenPreset, DEFAULT_TARGET_MB, type CardPreset, type DocumentPresets } from '../render/exportPresets';

export const VIDEO_CONTAINERS = ['mp4', 'mov', 'mkv', 'webm'] as const;
export const AUDIO_CONTAINERS = ['mp3', 'wav', 'm4a', 'flac', 'opus'] as const;
export const LOUDNESS = ['off', 'streaming', 'podcast', 'broadcast'] as const;
export const FRAME_RATES = [23.976, 24, 25, 29.97, 30, 50, 59.94, 60] as const;
export const SPEEDS = ['faster', 'balanced', 'smaller'] as const;
export const RATE_CONTROLS = ['quality', 'vbr', 'cbr', 'size'] as const;
export const SOUND_BITRATES = [64, 96, 128, 160, 192, 256, 320] as const;
export const PRORES_PROFILES = ['proxy', 'lt', 'standard', 'hq'] as const;
export const VIDEO_CODECS = Object.keys(ENCODERS) as VideoCodec[];

export type RateControl = (typeof RATE_CONTROLS)[number];
export type ProresProfile = (typeof PRORES_PROFILES)[number];

/** What the advanced view sets beside the format: codecs, rate control and the sound's shape. */
export interface AdvancedChoices {
  videoCodec: VideoCodec;
  /** The sound codec of a video file; an audio-only file's comes with its container. */
  soundCodec: SoundCodec;
  rateControl: Exclude<RateControl, 'size'>;
  /** The constant quality on the video codec's scale. */
  quality: number;
  /** The bitrate limit of constant quality; null is none. */
  maxVideoBitrateMbps: number | null;
  videoBitrateMbps: number;
  audioBitrateKbps: number;
  sampleRate: number | null;
  channels: 1 | 2 | null;
  bitDepth: 16 | 24;
  proresProfile: ProresProfile;
}

export interface Choices {
  fileName: string;
  folder: string;
  kind: 'video' | 'audio';
  container: string;
  loudness: (typeof LOUDNESS)[number];
  subtitleTrack: boolean;
  preset: DocumentPresets['preset'];
  /** The card the simple view goes back to. */
  simplePreset: CardPreset;
  /** The maximum file size of the "size" preset, in MB. */
  targetMb: number;
  /** The picture's short edge; null follows the project canvas. */
  shortEdge: number | null;
  fps: number;
  /** The rate the footage gives when the project's frame rate follows it; another pick ends that. */
  footageFps?: number;
  /** The frame rate is typed in rather than picked. */
  customFps: boolean;
  speed: (typeof SPEEDS)[number];
  advanced: AdvancedChoices;
}

/** Custom settings and a maximum file size are set in the advanced view; the cards are the simple one. */
export const qualityMode = (preset: Choices['preset']): 'simple' | 'advanced' => (preset === 'custom' || preset === 'size' ? 'advanced' : 'simple');

const isLossy = (codec: SoundCodec): codec is 'aac' | 'mp3' | 'opus' => codec === 'aac' || codec === 'mp3' || codec === 'opus';

/** A maximum file size is fitted for compressed video with compressed sound. */
export const sizeFits = (choices: Pick<Choices, 'kind' | 'container' | 'advanced'>): boolean =>
  choices.kind === 'video' && choices.advanced.videoCodec !== 'prores' && isLossy(soundCodecOf(choices));

/** The advanced view's rate control, the maximum file size among them where it can be fitted. */
export const rateControlOf = (choices: Choices): RateControl => (choices.preset === 'size' && sizeFits(choices) ? 'size' : choices.advanced.rateControl);

/** The rate controls a choice of format and codecs offers. */
export const rateControlsOf = (choices: Choices): readonly RateControl[] => (sizeFits(choices) ? RATE_CONTROLS : RATE_CONTROLS.filter((id) => id !== 'size'));

export const VIDEO_CODEC_LABELS: Record<VideoCodec, string> = { h264: 'H.264', hevc: 'H.265 / HEVC', av1: 'AV1', vp9: 'VP9', prores: 'Apple ProRes' };
const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The codecs a container holds; an audio-only container holds its one sound codec. */
export function containerCodecs(kind: Choices['kind'], container: string): { video: VideoCodec[]; sound: SoundCodec[] } {
  if (kind === 'audio') return { video: [], sound: [AUDIO_CONTAINER_CODEC[container] as SoundCodec] };
  const held = CONTAINERS[container] ?? CONTAINERS.mp4!;
  return { video: held.video as VideoCodec[], sound: held.audio as SoundCodec[] };
}

/** The sound codec an export's file gets. */
export const soundCodecOf = (choices: Pick<Choices, 'kind' | 'container' | 'advanced'>): SoundCodec =>
  choices.kind === 'audio' ? (AUDIO_CONTAINER_CODEC[choices.container] as SoundCodec) : choices.advanced.soundCodec;

/** The sample rates a sound codec offers. */
export const sampleRatesOf = (codec: SoundCodec): readonly number[] => SAMPLE_RATES[codec] ?? [];

/** The tier whose quality number this is, else the nearest one. */
function tierOfQuality(codec: Exclude<VideoCodec, 'prores'>, quality: number): { tier: QualityTier; exact: boolean } {
  const tiers = QUALITY_TIERS[codec];
  const order: QualityTier[] = ['high', 'balanced', 'small'];
  const exact = order.find((tier) => tiers[tier] === quality);
  if (exact) return { tier: exact, exact: true };
  const nearest = order.reduce((best, tier) => (Math.abs(tiers[tier] - quality) < Math.abs(tiers[best] - quality) ? tier : best), 'balanced' as QualityTier);
  return { tier: nearest, exact: false };
}

const PROFILE_TIER: Record<ProresProfile, QualityTier> = { hq: 'high', standard: 'balanced', lt: 'small', proxy: 'small' };

/**
 * A new video codec with the quality carried over: a tier's number becomes the new codec's number
 * for that tier (another number is clamped to its range), ProRes takes the tier's profile, and
 * leaving ProRes takes the profile's tier.
 */
export function withVideoCodec(advanced: AdvancedChoices, codec: VideoCodec): AdvancedChoices {
  const from = advanced.videoCodec;
  if (codec === from) return advanced;
  if (codec === 'prores') {
    if (from === 'prores') return advanced;
    return { ...advanced, videoCodec: codec, proresProfile: PRORES_BY_TIER[tierOfQuality(from, advanced.quality).tier] as ProresProfile };
  }
  let quality: number;
  if (from === 'prores') quality = QUALITY_TIERS[codec][PROFILE_TIER[advanced.proresProfile]];
  else {
    const { tier, exact } = tierOfQuality(from, advanced.quality);
    const range = QUALITY_RANGE[codec];
    quality = exact ? QUALITY_TIERS[codec][tier] : clamp(Math.round(advanced.quality), range.min, range.max);
  }
  return { ...advanced, videoCodec: codec, quality };
}

/** A new sound codec with the bitrate's tier carried over; a rate the codec does not offer is dropped. */
export function withSoundCodec(advanced: AdvancedChoices, codec: SoundCodec): AdvancedChoices {
  const from = advanced.soundCodec;
  let kbps = advanced.audioBitrateKbps;
  if (isLossy(codec)) {
    const tiers = isLossy(from) ? SOUND_TIERS[from] : undefined;
    const tier = tiers ? (['high', 'balanced', 'small'] as const).find((name) => tiers[name] === kbps) : undefined;
    kbps = tier ? SOUND_TIERS[codec][tier] : clamp(Math.round(kbps), 32, 320);
  }
  const sampleRate = advanced.sampleRate !== null && sampleRatesOf(codec).includes(advanced.sampleRate) ? advanced.sampleRate : null;
  return { ...advanced, soundCodec: codec, audioBitrateKbps: kbps, sampleRate };
}

/** Another format: codecs it does not hold give way to its first ones, their quality carried over. */
export function withFormat(choices: Choices, kind: Choices['kind'], container: string): Choices {
  const held = containerCodecs(kind, container);
  let advanced = choices.advanced;
  if (kind === 'video') {
    if (!held.video.includes(advanced.videoCodec)) advanced = withVideoCodec(advanced, held.video[0]!);
    if (!held.sound.includes(advanced.soundCodec)) advanced = withSoundCodec(advanced, held.sound[0]!);
  } else if (advanced.sampleRate !== null && !sampleRatesOf(held.sound[0]!).includes(advanced.sampleRate)) {
    advanced = { ...advanced, sampleRate: null };
  }
  return { ...choices, kind, container, advanced };
}

/** The advanced choices an export's applied settings make: the codecs, encoding and sound they give. */
export function advancedFrom(applied: ExportSettings, hasPictures: boolean): AdvancedChoices {
  const settings = renderSettings(applied, hasPictures);
  const format = applied.format;
  const encoding = applied.encoding;
  const mode = encoding?.mode ?? 'quality';
  const profile = settings.options.proresProfile ?? 2;
  return {
    videoCodec: settings.videoCodec,
    soundCodec: (format?.videoAudioCodec as SoundCodec | undefined) ?? 'aac',
    rateControl: mode === 'cbr' ? 'cbr' : mode === 'bitrate' ? 'vbr' : 'quality',
    quality: settings.videoCodec === 'prores' ? QUALITY_TIERS.h264[applied.quality] : settings.options.quality,
    maxVideoBitrateMbps: mode === 'quality' ? (encoding?.maxVideoBitrateMbps ?? null) : null,
    videoBitrateMbps: encoding?.videoBitrateMbps ?? 8,
    audioBitrateKbps: Number.parseInt(settings.options.audioBitrate, 10) || 192,
    sampleRate: format?.sampleRate ?? null,
    channels: format?.channels ?? null,
    bitDepth: format?.bitDepth ?? 16,
    proresProfile: PRORES_PROFILES[profile] ?? 'standard',
  };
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
  const preset = chosenPreset(output);
  const footageFps = output.matchFootageFps === true ? documentExportTarget(document).fps : undefined;
  const fps = footageFps ?? output.fps;
  return {
    fileName: output.fileName ?? (cleanExportFileName(projectName) || 'Export'),
    folder: output.saveFolder ?? rememberedFolder() ?? (firstSource ? firstSource.slice(0, firstSource.length - lastComponent(firstSource).length - 1) : ''),
    kind,
    container: kind === 'audio' ? (format?.audioContainer ?? 'm4a') : (format?.videoContainer ?? 'mp4'),
    loudness: (output.loudness as Choices['loudness'] | undefined) ?? 'off',
    subtitleTrack: output.subtitleTrack === true,
    preset,
    simplePreset: qualityMode(preset) === 'simple' ? (preset as CardPreset) : 'recommended',
    targetMb: output.exportTargetMb ?? DEFAULT_TARGET_MB,
    shortEdge: output.exportShortEdge ?? null,
    fps,
    ...(footageFps !== undefined ? { footageFps } : {}),
    customFps: !(FRAME_RATES as readonly number[]).includes(fps),
    speed: output.encoding?.speed ?? 'balanced',
    advanced: advancedFrom(output, true),
  };
}

/**
 * The switch between the views: to the advanced one the applied preset becomes custom settings
 * (a maximum file size stays what it is); back to the simple one the last card returns.
 */
export function withQualityMode(choices: Choices, mode: 'simple' | 'advanced', applied: ExportSettings, hasPictures: boolean): Choices {
  if (mode === qualityMode(choices.preset)) return choices;
  if (mode === 'simple') return { ...choices, preset: choices.simplePreset };
  return { ...choices, preset: 'custom', simplePreset: choices.preset as CardPreset, advanced: advancedFrom(applied, hasPictures) };
}

/** A choice of card or of the advanced view's rate control. */
export function withPreset(choices: Choices, preset: Choices['preset']): Choices {
  return { ...choices, preset, ...(qualityMode(preset) === 'simple' ? { simplePreset: preset as CardPreset } : {}) };
}

/** The advanced view's rate control; the maximum file size is the "size" preset. */
export function withRateControl(choices: Choices, rateControl: RateControl): Choices {
  if (rateControl === 'size') return { ...choices, preset: 'size' };
  return { ...choices, preset: 'custom', advanced: { ...choices.advanced, rateControl } };
}

function withoutSpeed(encoding: ExportSettings['encoding']): ExportSettings['encoding'] {
  if (!encoding) return undefined;
  const { speed: _speed, ...rest } = encoding;
  return rest;
}

function customEncoding(advanced: AdvancedChoices, speed: Choices['speed']): ExportEncoding {
  const encoding: ExportEncoding = {
    mode: advanced.rateControl === 'vbr' ? 'bitrate' : advanced.rateControl,
    quality: advanced.quality,
    videoBitrateMbps: advanced.videoBitrateMbps,
    audioBitrateKbps: advanced.audioBitrateKbps,
  };
  if (advanced.rateControl === 'quality' && advanced.maxVideoBitrateMbps !== null) encoding.maxVideoBitrateMbps = advanced.maxVideoBitrateMbps;
  if (speed !== 'balanced') encoding.speed = speed;
  return encoding;
}

/** The document's export settings with the dialog's choices applied. */
export function chosenOutput(output: ExportSettings, choices: Choices): ExportSettings {
  // A frame rate picked here is the export's own: it no longer follows the footage.
  const { matchFootageFps, ...rest } = output;
  const keepsFootageFps = matchFootageFps && choices.fps === (choices.footageFps ?? output.fps);
  const { advanced } = choices;
  // A maximum file size that cannot be fitted (sound only, ProRes, lossless sound) keeps the advanced settings.
  const preset = choices.preset === 'size' && !sizeFits(choices) ? 'custom' : choices.preset;
  const custom = preset === 'custom';
  // The normaliser fills what a partial encoding leaves out.
  let encoding: unknown;
  if (custom) encoding = customEncoding(advanced, choices.speed);
  else encoding = choices.speed === 'balanced' ? withoutSpeed(output.encoding) : { mode: 'quality', ...output.encoding, speed: choices.speed };
  const container = choices.kind === 'audio' ? 'audioContainer' : 'videoContainer';
  // The codecs hold in every view; the sound's shape and the ProRes profile are the advanced view's.
  const format = {
    ...output.format,
    kind: choices.kind,
    [container]: choices.container,
    ...(choices.kind === 'video' ? { videoCodec: advanced.videoCodec, videoAudioCodec: advanced.soundCodec } : {}),
    ...(custom ? { sampleRate: advanced.sampleRate, channels: advanced.channels, bitDepth: advanced.bitDepth, proresProfile: advanced.proresProfile } : {}),
  };
  return normalizeExportSettings({
    ...rest,
    ...(keepsFootageFps ? { matchFootageFps } : {}),
    fps: choices.fps,
    encoding,
    format,
    loudness: choices.loudness === 'off' ? undefined : choices.loudness,
    subtitleTrack: choices.subtitleTrack || undefined,
    exportPreset: preset,
    exportTargetMb: preset === 'size' ? choices.targetMb : output.exportTargetMb,
    exportShortEdge: choices.shortEdge ?? undefined,
    fileName: choices.fileName,
    saveFolder: choices.folder,
  });
}

/** "Reset to recommended": the recommended card of H.264 with AAC (where the format holds them), as custom settings. */
export function recommendedReset(choices: Choices, recommendedOf: (choices: Choices) => ExportSettings, hasPictures: boolean): Choices {
  let advanced = withSoundCodec(withVideoCodec(choices.advanced, 'h264'), 'aac');
  const start = withFormat({ ...choices, advanced }, choices.kind, choices.container);
  advanced = advancedFrom(recommendedOf({ ...start, preset: 'recommended' }), hasPictures);
  return { ...start, preset: 'custom', advanced };
}

// ---- the encoder chosen per codec ---------------------------------------------------------------

/** The user's encoder per codec; only known encoders of their own codec count. */
export function storedEncoderChoices(): Partial<Record<VideoCodec, string>> {
  const choices: Partial<Record<VideoCodec, string>> = {};
  try {
    const stored: unknown = JSON.parse(readStored(STORAGE_KEYS.encoderByCodec) ?? '{}');
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      for (const [codec, encoder] of Object.entries(stored as Record<string, unknown>)) {
        if (typeof encoder === 'string' && ENCODERS[codec as VideoCodec]?.encoders.includes(encoder)) choices[codec as VideoCodec] = encoder;
      }
    }
  } catch {
    // an unreadable record chooses nothing
  }
  // The older single choice was always an H.264 encoder.
  const older = readStored(STORAGE_KEYS.encoder);
  if (older !== null) {
    if (ENCODERS.h264.encoders.includes(older)) choices.h264 ??= older;
    else removeStored(STORAGE_KEYS.encoder);
  }
  return choices;
}

export const storedEncoderChoice = (codec: VideoCodec): string | undefined => storedEncoderChoices()[codec];

/** Keeps the user's encoder for a codec; null goes back to Auto. */
export function saveEncoderChoice(codec: VideoCodec, encoder: string | null): void {
  const choices = storedEncoderChoices();
  if (encoder === null) delete choices[codec];
  else choices[codec] = encoder;
  removeStored(STORAGE_KEYS.encoder);
  try {
    if (Object.keys(choices).length === 0) removeStored(STORAGE_KEYS.encoderByCodec);
    else writeStored(STORAGE_KEYS.encoderByCodec, JSON.stringify(choices));
  } catch (error) {
    console.warn('[export] the encoder choice could not be saved', error);
  }
}

// ---- texts of the summary -------------------------------------------------------------------

/** The formats as the dialog names them; the id is also the file's extension. */
export const FORMAT_LABELS: Record<string, string> = {
  mp4: 'MP4', mov: 'MOV', mkv: 'MKV', webm: 'WebM', mp3: 'MP3', wav: 'WAV', m4a: 'M4A', flac: 'FLAC', opus: 'Opus',
};

/** The summary line: format · quality · encoder · sound · size, leaving out what is not known. */
export const summaryLine = (parts: readonly (string | null | undefined)[]): string => parts.filter(Boolean).join(' · ');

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
