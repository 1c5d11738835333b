// What every export command line takes from the export settings: the codec and encoder catalogue,
// the render settings of a document's `output`, the choice of encoder, and the encoder, sound and
// container argument lists. Every picture is tagged BT.709 both in the container and in the
// bitstream, so that players do not guess the colours.

import type { ExportFormat, ExportSettings, QualityTier } from '../../project/model/output';

export type VideoCodec = 'h264' | 'hevc' | 'av1' | 'vp9' | 'prores';
export type SoundCodec = 'aac' | 'mp3' | 'opus' | 'flac' | 'pcm';
export type EncodingSpeed = 'faster' | 'smaller';

export const ENCODERS: Record<VideoCodec, { encoders: readonly string[]; fallback: string }> = {
  h264: {
    encoders: ['h264_nvenc', 'h264_qsv', 'h264_amf', 'h264_videotoolbox', 'libx264'],
    fallback: 'libx264',
  },
  hevc: {
    encoders: ['hevc_nvenc', 'hevc_qsv', 'hevc_amf', 'hevc_videotoolbox', 'libx265'],
    fallback: 'libx265',
  },
  av1: { encoders: ['av1_nvenc', 'av1_qsv', 'av1_amf', 'libsvtav1', 'libaom-av1'], fallback: 'libaom-av1' },
  vp9: { encoders: ['libvpx-vp9'], fallback: 'libvpx-vp9' },
  prores: { encoders: ['prores_videotoolbox', 'prores_ks'], fallback: 'prores_ks' },
};

export const QUALITY_RANGE: Record<Exclude<VideoCodec, 'prores'>, { min: number; max: number }> = {
  h264: { min: 1, max: 51 },
  hevc: { min: 1, max: 51 },
  av1: { min: 1, max: 63 },
  vp9: { min: 1, max: 63 },
};
export const QUALITY_TIERS: Record<Exclude<VideoCodec, 'prores'>, Record<QualityTier, number>> = {
  h264: { high: 16, balanced: 18, small: 23 },
  hevc: { high: 20, balanced: 22, small: 27 },
  av1: { high: 24, balanced: 30, small: 38 },
  vp9: { high: 24, balanced: 31, small: 38 },
};
export const PRORES_BY_TIER: Record<QualityTier, string> = { high: 'hq', balanced: 'standard', small: 'lt' };
const PRORES_PROFILES = ['proxy', 'lt', 'standard', 'hq'];
export const SOUND_TIERS: Record<'aac' | 'mp3' | 'opus', Record<QualityTier, number>> = {
  aac: { high: 256, balanced: 192, small: 128 },
  mp3: { high: 320, balanced: 192, small: 128 },
  opus: { high: 192, balanced: 128, small: 96 },
};
const AUDIO_CONTAINER_CODEC: Record<string, SoundCodec> = {
  mp3: 'mp3',
  wav: 'pcm',
  m4a: 'aac',
  flac: 'flac',
  opus: 'opus',
};
const LOUDNESS = {
  streaming: { integrated: -14, truePeak: -1 },
  podcast: { integrated: -16, truePeak: -1 },
  broadcast: { integrated: -23, truePeak: -1 },
} as const;
export type LoudnessPreset = (typeof LOUDNESS)[keyof typeof LOUDNESS];

export const isHardwareEncoder = (encoder: string) => /_(nvenc|qsv|amf|videotoolbox)$/.test(encoder);
/** The encoders that keep a bitrate limit in quality mode. */
export const holdsBitrateLimit = (encoder: string) => CAPPED.has(encoder);
const CAPPED = new Set([
  'libx264',
  'libx265',
  'h264_nvenc',
  'hevc_nvenc',
  'av1_nvenc',
  'h264_qsv',
  'hevc_qsv',
  'libvpx-vp9',
]);

/** The encoder options a render receives; the export settings fill them. */
export interface EncoderOptions {
  container?: string;
  quality: number;
  encodingSpeed?: EncodingSpeed;
  audioBitrate: string;
  videoBitrateMbps?: number;
  rateControl?: 'cbr';
  maxVideoBitrateMbps?: number;
  proresProfile?: number;
  audioCodec?: SoundCodec;
  audioSampleRate?: number;
  audioChannels?: 1 | 2;
  audioBitDepth?: 16 | 24;
}

export interface RenderSettings {
  kind: 'video' | 'audio';
  container: string;
  extension: string;
  videoCodec: VideoCodec;
  loudness?: LoudnessPreset;
  subtitleTrack?: true;
  options: EncoderOptions;
}

const defaultFormat = (): ExportFormat => ({
  kind: 'video',
  videoContainer: 'mp4',
  videoCodec: 'h264',
  videoAudioCodec: 'aac',
  audioContainer: 'm4a',
  sampleRate: null,
  channels: null,
  bitDepth: 16,
  proresProfile: 'standard',
});

/** The render settings of a normalised `output`; a project without pictures exports sound only. */
export function renderSettings(output: ExportSettings, hasPictures: boolean): RenderSettings {
  const format = output.format ?? defaultFormat();
  const kind = format.kind === 'audio' || !hasPictures ? 'audio' : 'video';
  const container = kind === 'audio' ? format.audioContainer : format.videoContainer;
  const videoCodec = format.videoCodec as VideoCodec;
  const audioCodec = kind === 'audio' ? AUDIO_CONTAINER_CODEC[container] : (format.videoAudioCodec as SoundCodec);
  const encoding = output.encoding;
  const tier = output.quality;
  let quality: number;
  if (videoCodec === 'prores') quality = encoding?.quality ?? QUALITY_TIERS.h264[tier];
  else {
    const range = QUALITY_RANGE[videoCodec];
    const raw = encoding?.quality ?? QUALITY_TIERS[videoCodec][tier];
    quality = Math.min(range.max, Math.max(range.min, Math.round(raw)));
  }
  const lossy = audioCodec === 'aac' || audioCodec === 'mp3' || audioCodec === 'opus';
  let kbps = encoding?.audioBitrateKbps ?? (lossy ? SOUND_TIERS[audioCodec][tier] : 192);
  if (lossy) kbps = Math.min(320, Math.max(32, Math.round(kbps)));
  const profileName = output.format ? format.proresProfile : PRORES_BY_TIER[tier];
  const options: EncoderOptions = {
    container,
    quality,
    audioBitrate: `${kbps}k`,
    proresProfile: Math.max(0, PRORES_PROFILES.indexOf(profileName)),
    audioCodec,
  };
  if (encoding?.speed) options.encodingSpeed = encoding.speed;
  if (encoding && encoding.mode !== 'quality') {
    options.videoBitrateMbps = encoding.videoBitrateMbps;
    if (encoding.mode === 'cbr') options.rateControl = 'cbr';
  } else if (encoding?.maxVideoBitrateMbps !== undefined) {
    options.maxVideoBitrateMbps = encoding.maxVideoBitrateMbps;
  }
  if (format.sampleRate !== null) options.audioSampleRate = format.sampleRate;
  if (format.channels !== null) options.audioChannels = format.channels;
  if (audioCodec === 'flac' || audioCodec === 'pcm') options.audioBitDepth = format.bitDepth;
  const settings: RenderSettings = { kind, container, extension: container, videoCodec, options };
  if (output.loudness) settings.loudness = LOUDNESS[output.loudness as keyof typeof LOUDNESS];
  if (kind === 'video' && output.subtitleTrack) settings.subtitleTrack = true;
  return settings;
}

/**
 * The encoder for a codec: the user's choice when it passed the probe, else the first available one
 * that keeps a bitrate limit when the settings need one, else the first available, else the codec's
 * software encoder.
 */
export function encoderForCodec(
  codec: VideoCodec,
  available: readonly string[],
  choice?: string,
  needsCap = false,
): string {
  const { encoders, fallback } = ENCODERS[codec];
  const usable = encoders.filter((encoder) => available.includes(encoder));
  if (choice && usable.includes(choice)) return choice;
  return (needsCap ? usable.find((encoder) => CAPPED.has(encoder)) : undefined) ?? usable[0] ?? fallback;
}

const SPEEDS: Record<string, [string[], string[], string[]]> = {
  libx264: [['-preset', 'veryfast'], ['-preset', 'medium'], ['-preset', 'slow']],
  libx265: [['-preset', 'veryfast'], ['-preset', 'medium'], ['-preset', 'slow']],
  'libaom-av1': [
    ['-usage', 'realtime', '-cpu-used', '8'],
    ['-usage', 'good', '-cpu-used', '6'],
    ['-usage', 'good', '-cpu-used', '4'],
  ],
  libsvtav1: [['-preset', '9'], ['-preset', '6'], ['-preset', '4']],
  'libvpx-vp9': [
    ['-deadline', 'realtime', '-cpu-used', '8'],
    ['-deadline', 'good', '-cpu-used', '4'],
    ['-deadline', 'good', '-cpu-used', '2'],
  ],
  nvenc: [['-preset', 'p3'], ['-preset', 'p5'], ['-preset', 'p7']],
  amf: [['-quality', 'speed'], ['-quality', 'balanced'], ['-quality', 'quality']],
  qsv: [['-preset', 'veryfast'], [], ['-preset', 'veryslow']],
};
const SPEED_TAIL: Record<string, string[]> = {
  libx264: ['-x264-params', 'me=umh:merange=64'],
  libx265: ['-x265-params', 'log-level=error'],
  'libaom-av1': ['-row-mt', '1', '-tiles', '2x2'],
  'libvpx-vp9': ['-row-mt', '1'],
};

const family = (encoder: string) => /_(nvenc|qsv|amf|videotoolbox)$/.exec(encoder)?.[1] ?? encoder;

/** Whether an encoder has an encode speed to choose. */
export const takesEncodeSpeed = (encoder: string) => SPEEDS[family(encoder)] !== undefined;

function speedArguments(encoder: string, speed: EncodingSpeed | undefined): string[] {
  const table = SPEEDS[family(encoder)];
  if (!table) return [];
  const chosen = table[speed === 'faster' ? 0 : speed === 'smaller' ? 2 : 1];
  return [...chosen, ...(SPEED_TAIL[encoder] ?? [])];
}

const clampInt = (v: number, min: number, max: number) => Math.min(max, Math.max(min, Math.round(v)));

export const VIDEO_BITRATE_RANGE = 'Video bitrate must be between 0.1 and 200 Mbps.';

function qualityArguments(encoder: string, options: EncoderOptions): string[] {
  const q = options.quality;
  const cap = options.maxVideoBitrateMbps;
  const capArgs = cap !== undefined && CAPPED.has(encoder) && !encoder.endsWith('_qsv')
    ? ['-maxrate', `${cap}M`, '-bufsize', `${2 * cap}M`]
    : [];
  const yuv = ['-pix_fmt', 'yuv420p'];
  switch (encoder) {
    case 'h264_nvenc':
      return ['-rc', 'vbr', '-cq', String(Math.min(51, q + 4)), '-b:v', '0', ...capArgs, ...yuv];
    case 'hevc_nvenc':
    case 'av1_nvenc':
      return ['-rc', 'vbr', '-cq', String(q), '-b:v', '0', ...capArgs, ...yuv];
    case 'h264_qsv':
    case 'hevc_qsv': {
      const qsvCap = cap !== undefined ? ['-b:v', `${cap}M`, '-maxrate', `${2 * cap}M`, '-bufsize', `${2 * cap}M`] : [];
      return ['-global_quality', String(q), ...qsvCap, '-pix_fmt', 'nv12'];
    }
    case 'av1_qsv':
      return ['-global_quality', String(clampInt((q * 51) / 63, 1, 51)), '-pix_fmt', 'nv12'];
    case 'h264_amf':
    case 'hevc_amf':
      return ['-rc', 'cqp', '-qp_i', String(q), '-qp_p', String(q), ...yuv];
    case 'av1_amf': {
      const qp = String(clampInt((q * 255) / 63, 0, 255));
      return ['-rc', 'cqp', '-qp_i', qp, '-qp_p', qp, ...yuv];
    }
    case 'h264_videotoolbox':
    case 'hevc_videotoolbox':
      return ['-q:v', String(clampInt(101 - 2 * q, 1, 100)), ...yuv];
    case 'libx265': {
      const d = options.encodingSpeed === 'faster' ? -6 : options.encodingSpeed === 'smaller' ? -2 : -4;
      return ['-crf', String(clampInt(q + d, 1, 51)), ...capArgs, ...yuv];
    }
    case 'libaom-av1':
      return ['-crf', String(q), '-b:v', '0', ...yuv];
    case 'libsvtav1':
      return ['-crf', String(clampInt(q - 6, 1, 63)), ...yuv];
    case 'libvpx-vp9':
      return ['-crf', String(q), '-b:v', cap !== undefined ? `${cap}M` : '0', ...yuv];
    default:
      return ['-crf', String(q), ...capArgs, ...yuv];
  }
}

function bitrateArguments(encoder: string, options: EncoderOptions): string[] {
  const b = options.videoBitrateMbps ?? NaN;
  if (!(b >= 0.1 && b <= 200)) throw new Error(VIDEO_BITRATE_RANGE);
  const cbr = options.rateControl === 'cbr';
  const kind = family(encoder);
  const args: string[] = [];
  if (kind === 'nvenc') args.push('-rc', cbr ? 'cbr' : 'vbr');
  else if (kind === 'amf') args.push(...(cbr ? ['-rc', 'cbr'] : ['-rc', 'vbr_peak', '-maxrate', `${2 * b}M`]));
  else if (kind === 'videotoolbox' && cbr) args.push('-constant_bit_rate', '1');
  args.push('-b:v', `${b}M`);
  if (cbr && kind === 'qsv') args.push('-maxrate', `${b}M`);
  else if (cbr && !isHardwareEncoder(encoder)) args.push('-minrate', `${b}M`, '-maxrate', `${b}M`, '-bufsize', `${b}M`);
  args.push('-pix_fmt', kind === 'qsv' ? 'nv12' : 'yuv420p');
  return args;
}

/** The codec an encoder encodes, when it is one of the catalogue's. */
export function codecOf(encoder: string): VideoCodec | undefined {
  return (Object.keys(ENCODERS) as VideoCodec[]).find((codec) => ENCODERS[codec].encoders.includes(encoder));
}

const BT709 = ['-color_primaries', 'bt709', '-color_trc', 'bt709', '-colorspace', 'bt709'];
const BITSTREAM_TAGS: Partial<Record<VideoCodec, string>> = {
  h264: 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1',
  hevc: 'hevc_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1',
  av1: 'av1_metadata=color_primaries=1:transfer_characteristics=1:matrix_coefficients=1',
};

/** The video encoder's arguments, tags included. */
export function videoArguments(encoder: string, options: EncoderOptions): string[] {
  const codec = codecOf(encoder) ?? 'h264';
  let args: string[];
  if (codec === 'prores') {
    const profile = String(options.proresProfile !== undefined && options.proresProfile >= 0 && options.proresProfile <= 3 ? options.proresProfile : 2);
    args =
      encoder === 'prores_videotoolbox'
        ? ['-c:v', 'prores_videotoolbox', '-profile:v', profile]
        : ['-c:v', 'prores_ks', '-profile:v', profile, '-vendor', 'apl0', '-pix_fmt', 'yuv422p10le'];
  } else if (options.videoBitrateMbps !== undefined) {
    const used = encoder === 'libsvtav1' ? 'libaom-av1' : encoder;
    args = ['-c:v', used, ...speedArguments(used, options.encodingSpeed), ...bitrateArguments(used, options)];
  } else {
    const speed = family(encoder) === 'videotoolbox' ? [] : speedArguments(encoder, options.encodingSpeed);
    args = ['-c:v', encoder, ...speed, ...qualityArguments(encoder, options)];
  }
  return [...args, ...tagArguments(codec, options.container)];
}

function tagArguments(codec: VideoCodec, container: string | undefined): string[] {
  const args: string[] = [];
  if (codec === 'hevc' && (container === 'mp4' || container === 'mov' || container === 'm4a')) {
    args.push('-tag:v', 'hvc1');
  }
  args.push(...BT709);
  const bitstream = BITSTREAM_TAGS[codec];
  if (bitstream) args.push('-bsf:v', bitstream);
  return args;
}

/** The picture of a two-pass route's intermediate: lossless and quick to write. */
export const LOSSLESS_INTERMEDIATE = ['-c:v', 'libx264', '-preset', 'ultrafast', '-qp', '0', '-pix_fmt', 'yuv420p'];

const OPUS_RATES = [48000, 24000, 16000, 12000, 8000];

/** The sound encoder's arguments. */
export function audioArguments(options: EncoderOptions): string[] {
  const codec = options.audioCodec ?? 'aac';
  const rate = options.audioSampleRate;
  const args: string[] = [];
  switch (codec) {
    case 'aac':
      args.push('-c:a', 'aac', '-b:a', options.audioBitrate);
      break;
    case 'mp3':
      args.push('-c:a', 'libmp3lame', '-b:a', options.audioBitrate);
      break;
    case 'opus':
      args.push('-c:a', 'libopus', '-b:a', options.audioBitrate);
      args.push('-ar', String(rate !== undefined && OPUS_RATES.includes(rate) ? rate : 48000));
      break;
    case 'flac':
      args.push('-c:a', 'flac', ...(options.audioBitDepth === 24 ? ['-sample_fmt', 's32', '-bits_per_raw_sample', '24'] : ['-sample_fmt', 's16']));
      break;
    case 'pcm':
      args.push('-c:a', options.audioBitDepth === 24 ? 'pcm_s24le' : 'pcm_s16le');
      break;
  }
  if (codec !== 'opus' && rate !== undefined) args.push('-ar', String(rate));
  if (options.audioChannels !== undefined) args.push('-ac', String(options.audioChannels));
  return args;
}

/** "+faststart" for the containers that carry their index at the front. */
export function containerArguments(container: string | undefined, faststart: boolean): string[] {
  const frontIndexed = container === undefined || container === 'mp4' || container === 'mov' || container === 'm4a';
  return faststart && frontIndexed ? ['-movflags', '+faststart'] : [];
}

/** The container of an intermediate piece of the given kind. */
export function pieceContainer(container: string | undefined, kind: 'video' | 'audio'): string {
  if (kind === 'audio') return container === undefined || container === 'm4a' ? 'm4a' : 'mkv';
  return container === 'mov' ? 'mov' : container === undefined || container === 'mp4' ? 'mp4' : 'mkv';
}
