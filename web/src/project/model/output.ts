// The export settings a document stores (`output`): the canvas shape kept at a short side of 1080,
// the export resolution, frame rate, quality tier, explicit encoding, format and file naming.

import { clampNumber, isFiniteNumber, isPlainObject, isSafePath, put, type JsonRecord } from './values';

export type QualityTier = 'high' | 'balanced' | 'small';

export interface ExportFormat {
  kind: 'video' | 'audio';
  videoContainer: string;
  videoCodec: string;
  videoAudioCodec: string;
  audioContainer: string;
  sampleRate: number | null;
  channels: 1 | 2 | null;
  bitDepth: 16 | 24;
  proresProfile: string;
}

export interface ExportEncoding {
  maxVideoBitrateMbps?: number;
  speed?: 'faster' | 'smaller';
  mode: 'quality' | 'bitrate' | 'cbr';
  quality: number;
  videoBitrateMbps: number;
  audioBitrateKbps: number;
}

export interface ExportSettings {
  width: number;
  height: number;
  encoding?: ExportEncoding;
  exportPreset?: string;
  exportTargetMb?: number;
  format?: ExportFormat;
  loudness?: string;
  subtitleTrack?: true;
  fileName?: string;
  saveFolder?: string;
  exportShortEdge?: number;
  fps: number;
  matchFootageFps?: true;
  quality: QualityTier;
}

export const defaultExportSettings = (): ExportSettings => ({
  width: 1920,
  height: 1080,
  fps: 30,
  quality: 'balanced',
});

const CANVAS_SHORT = 1080;
const SIDE_MAX = 16384;
const H264_TIER: Record<QualityTier, number> = { high: 16, balanced: 18, small: 23 };
const AAC_TIER: Record<QualityTier, number> = { high: 256, balanced: 192, small: 128 };
const PRESETS = ['recommended', 'high', 'smaller', 'small', 'size', 'custom'];
const LOUDNESS = ['streaming', 'podcast', 'broadcast'];

const even = (v: number) => Math.round(v / 2) * 2;
const evenSide = (v: number) => even(clampNumber(v, 2, SIDE_MAX, 2));

/** What each video container holds, its first codec being the fallback. */
export const CONTAINERS: Record<string, { video: string[]; audio: string[] }> = {
  mp4: { video: ['h264', 'hevc', 'av1'], audio: ['aac', 'opus'] },
  mov: { video: ['h264', 'hevc', 'prores'], audio: ['aac', 'pcm'] },
  mkv: { video: ['h264', 'hevc', 'av1', 'vp9'], audio: ['aac', 'opus', 'flac'] },
  webm: { video: ['vp9', 'av1'], audio: ['opus'] },
};
const VIDEO_CODECS = ['h264', 'hevc', 'av1', 'vp9', 'prores'];
const SOUND_CODECS = ['aac', 'mp3', 'opus', 'flac', 'pcm'];
const AUDIO_CONTAINERS = ['mp3', 'wav', 'm4a', 'flac', 'opus'];
const PRORES_PROFILES = ['proxy', 'lt', 'standard', 'hq'];
// An audio-only file's container fixes its codec.
export const AUDIO_CONTAINER_CODEC: Record<string, string> = { mp3: 'mp3', wav: 'pcm', m4a: 'aac', flac: 'flac', opus: 'opus' };
const LOSSLESS_RATES = [44100, 48000, 88200, 96000];
/** The sample rates each sound codec offers. */
export const SAMPLE_RATES: Record<string, readonly number[]> = {
  aac: [44100, 48000, 96000],
  mp3: [32000, 44100, 48000],
  opus: [48000],
  flac: LOSSLESS_RATES,
  pcm: LOSSLESS_RATES,
};
const KNOWN_EXTENSIONS = [...Object.keys(CONTAINERS), ...AUDIO_CONTAINERS];

const oneOf = <T extends string>(value: unknown, list: readonly T[], fallback: T): T =>
  list.includes(value as T) ? (value as T) : fallback;

export function normalizeExportFormat(value: unknown): ExportFormat | undefined {
  if (!isPlainObject(value)) return undefined;
  const videoContainer = oneOf(value.videoContainer, Object.keys(CONTAINERS), 'mp4');
  const allowed = CONTAINERS[videoContainer];
  const videoCodec = oneOf(value.videoCodec, VIDEO_CODECS, 'h264');
  const soundCodec = oneOf(value.videoAudioCodec, SOUND_CODECS, 'aac');
  const kind = value.kind === 'audio' ? 'audio' : 'video';
  const videoAudioCodec = allowed.audio.includes(soundCodec) ? soundCodec : allowed.audio[0];
  const audioContainer = oneOf(value.audioContainer, AUDIO_CONTAINERS, 'm4a');
  const effectiveCodec = kind === 'audio' ? AUDIO_CONTAINER_CODEC[audioContainer] : videoAudioCodec;
  return {
    kind,
    videoContainer,
    videoCodec: allowed.video.includes(videoCodec) ? videoCodec : allowed.video[0],
    videoAudioCodec,
    audioContainer,
    // A rate the sound codec does not offer means "match the source".
    sampleRate:
      Number.isInteger(value.sampleRate) && SAMPLE_RATES[effectiveCodec].includes(value.sampleRate as number)
        ? (value.sampleRate as number)
        : null,
    channels: value.channels === 1 || value.channels === 2 ? value.channels : null,
    bitDepth: value.bitDepth === 24 ? 24 : 16,
    proresProfile: oneOf(value.proresProfile, PRORES_PROFILES, 'standard'),
  };
}

/** The scratch-name rule file names share: no character a file system refuses, no "..", no leading "-" or ".". */
function cleanScratchName(text: string): string {
  let name = text.replace(/[\u0000-\u001f\u007f<>:"/\\|?*]/g, '_').replace(/\.\./g, '__');
  if (name.startsWith('-')) name = `_${name.slice(1)}`;
  if (name.startsWith('.')) name = `_${name.slice(1)}`;
  return (name || '_').slice(0, 200);
}

/** An export file name without extension, or "" for none. */
export function cleanExportFileName(value: unknown): string {
  if (typeof value !== 'string') return '';
  let name = value.replace(/\s+/g, ' ').trim();
  const dot = name.lastIndexOf('.');
  if (dot > 0 && KNOWN_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase()))
    name = name.slice(0, dot);
  name = name.slice(0, 120).replace(/[. ]+$/, '');
  if (name === '') return '';
  name = cleanScratchName(name.replace(/:/g, '.'));
  return /^(con|prn|aux|nul|com\d|lpt\d)$/i.test(name) ? `${name}_` : name;
}

function normalizeEncoding(value: JsonRecord, tier: QualityTier): ExportEncoding {
  const out: JsonRecord = {};
  if (isFiniteNumber(value.maxVideoBitrateMbps) && value.maxVideoBitrateMbps > 0) {
    out.maxVideoBitrateMbps = clampNumber(value.maxVideoBitrateMbps, 0.1, 200, 8);
  }
  if (value.speed === 'faster' || value.speed === 'smaller') out.speed = value.speed;
  out.mode = oneOf(value.mode, ['quality', 'bitrate', 'cbr'] as const, 'quality');
  out.quality = Math.round(clampNumber(value.quality, 1, 63, H264_TIER[tier]));
  out.videoBitrateMbps = clampNumber(value.videoBitrateMbps, 0.1, 200, 8);
  out.audioBitrateKbps = Math.round(clampNumber(value.audioBitrateKbps, 32, 320, AAC_TIER[tier]));
  return out as unknown as ExportEncoding;
}

const validFps = (v: unknown) => (isFiniteNumber(v) && v >= 1 && v <= 480 ? v : undefined);

export function normalizeExportSettings(value: unknown): ExportSettings {
  if (!isPlainObject(value)) return defaultExportSettings();
  const quality = oneOf(value.quality, ['high', 'balanced', 'small'] as const, 'balanced');
  let width = 1920;
  let height = 1080;
  if (
    isFiniteNumber(value.width) &&
    isFiniteNumber(value.height) &&
    value.width > 0 &&
    value.height > 0
  ) {
    width = evenSide(value.width);
    height = evenSide(value.height);
  }
  const given = Math.min(width, height);
  const scale = Math.min(CANVAS_SHORT / given, SIDE_MAX / Math.max(width, height));
  const out = {
    width: evenSide(width * scale),
    height: evenSide(height * scale),
  } as ExportSettings;
  if (isPlainObject(value.encoding)) out.encoding = normalizeEncoding(value.encoding, quality);
  if (PRESETS.includes(value.exportPreset as string))
    out.exportPreset = value.exportPreset as string;
  if (isFiniteNumber(value.exportTargetMb) && value.exportTargetMb > 0)
    out.exportTargetMb = value.exportTargetMb;
  put(out as unknown as JsonRecord, 'format', normalizeExportFormat(value.format));
  if (LOUDNESS.includes(value.loudness as string)) out.loudness = value.loudness as string;
  if (value.subtitleTrack === true) out.subtitleTrack = true;
  const fileName = cleanExportFileName(value.fileName);
  if (fileName !== '') out.fileName = fileName;
  if (isSafePath(value.saveFolder) && value.saveFolder.trim() !== '')
    out.saveFolder = value.saveFolder;
  if (isFiniteNumber(value.exportShortEdge) && value.exportShortEdge > 0) {
    out.exportShortEdge = evenSide(value.exportShortEdge);
  } else if (given !== CANVAS_SHORT) {
    out.exportShortEdge = given;
  }
  out.fps = validFps(value.fps) ?? validFps(value.exportFps) ?? 30;
  if (value.matchFootageFps === true) out.matchFootageFps = true;
  out.quality = quality;
  return out;
}
