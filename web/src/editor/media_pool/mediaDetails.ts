// What the media pool tells about one file: the readable codec names, the sound channels, the rows
// of the details popover and the card's tooltip. A row is only listed when its value is known and
// positive.

import type { TFunction } from 'i18next';
import { extension } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import { formatBitrate, formatClock, formatFps, formatHz, formatMegabytes, formatRelativeTime, recordedOrCreatedLabel } from '../../ui/format';
import { capturedAt, sourceKind, type UsedPart } from '../workspace/poolModel';

const CODEC_NAMES: Record<string, string> = {
  h264: 'H.264',
  avc: 'H.264',
  hevc: 'HEVC',
  h265: 'HEVC',
  av1: 'AV1',
  vp9: 'VP9',
  vp8: 'VP8',
  mpeg4: 'MPEG-4',
  mpeg2video: 'MPEG-2',
  mpeg1video: 'MPEG-1',
  theora: 'Theora',
  prores: 'ProRes',
  prores_aw: 'ProRes',
  prores_ks: 'ProRes',
  dnxhd: 'DNxHD',
  dnxhr: 'DNxHR',
  mjpeg: 'Motion JPEG',
  png: 'PNG',
  aac: 'AAC',
  mp3: 'MP3',
  opus: 'Opus',
  vorbis: 'Vorbis',
  flac: 'FLAC',
  alac: 'ALAC',
  ac3: 'AC-3',
  eac3: 'E-AC-3',
  dts: 'DTS',
  wavpack: 'WavPack',
  pcm_mulaw: 'PCM μ-law',
  pcm_alaw: 'PCM A-law',
  adpcm_ima_wav: 'ADPCM',
  gif: 'GIF',
  webp: 'WebP',
  bmp: 'BMP',
};

/** The name a user knows a codec by, from the probe's codec id. */
export function codecName(id: string): string {
  const known = CODEC_NAMES[id];
  if (known !== undefined) return known;
  if (id.startsWith('pcm_')) return 'PCM';
  if (id.startsWith('adpcm_')) return 'ADPCM';
  return id.toUpperCase();
}

const positive = (value: number | undefined): value is number =>
  value !== undefined && Number.isFinite(value) && value > 0;

export function channelsText(count: number, t: TFunction): string {
  if (count === 1) return t('mediaDetails.mono');
  if (count === 2) return t('mediaDetails.stereo');
  if (count === 6) return t('mediaDetails.surround');
  return t('mediaDetails.channelCount', { count });
}

/** The card's specs line: size and format of a picture, format, rate and channels of a sound, size, rate and codec of a video. */
export function specsLine(source: ProjectSource, t: TFunction): string {
  const { info } = source;
  const size = positive(info.width) && positive(info.height) ? `${info.width}×${info.height}` : null;
  const format = extension(source.sourcePath).toUpperCase() || null;
  let parts: (string | null | undefined)[];
  if (info.isImage) parts = [size, format];
  else if (info.hasVideo) parts = [size, positive(info.frameRate) ? formatFps(info.frameRate) : null, info.videoCodec && codecName(info.videoCodec)];
  else {
    parts = [
      format ?? (info.audioCodec && codecName(info.audioCodec)),
      positive(info.audioSampleRate) ? formatHz(info.audioSampleRate) : null,
      positive(info.audioChannels) ? channelsText(info.audioChannels, t) : null,
    ];
  }
  return parts.filter(Boolean).join(' · ');
}

export type DetailSection = 'video' | 'audio' | 'file';

export interface DetailRow {
  /** The row's name under "mediaDetails". */
  name: string;
  value: string;
}

/** The popover's sections with their known rows, in order; sections without rows are left out. */
export function detailSections(
  source: ProjectSource,
  t: TFunction,
  language: string,
  now: number = Date.now(),
): { section: DetailSection; rows: DetailRow[] }[] {
  const { info } = source;
  const image = info.isImage === true;
  const rows: Record<DetailSection, DetailRow[]> = { video: [], audio: [], file: [] };
  const put = (section: DetailSection, name: string, value: string | null | undefined) => {
    if (value) rows[section].push({ name, value });
  };
  const size = positive(info.width) && positive(info.height) ? `${info.width} × ${info.height}` : null;
  if (info.hasVideo && !image) {
    put('video', 'resolution', size);
    put('video', 'frameRate', positive(info.frameRate) ? formatFps(info.frameRate) : null);
    put('video', 'codec', info.videoCodec && codecName(info.videoCodec));
    put('video', 'bitrate', positive(info.videoBitrate) ? formatBitrate(info.videoBitrate) : null);
  }
  if (info.hasAudio) {
    put('audio', 'codec', info.audioCodec && codecName(info.audioCodec));
    put('audio', 'sampleRate', positive(info.audioSampleRate) ? formatHz(info.audioSampleRate) : null);
    put('audio', 'channels', positive(info.audioChannels) ? channelsText(info.audioChannels, t) : null);
    put('audio', 'bitDepth', positive(info.audioBitDepth) ? t('mediaDetails.bits', { bits: Math.round(info.audioBitDepth) }) : null);
    put('audio', 'bitrate', positive(info.audioBitrate) ? formatBitrate(info.audioBitrate) : null);
  }
  if (image) put('file', 'dimensions', size);
  put('file', 'format', extension(source.sourcePath).toUpperCase());
  put('file', 'fileSize', positive(info.sizeBytes) ? formatMegabytes(info.sizeBytes) : null);
  put('file', 'duration', !image && positive(info.duration) ? formatClock(info.duration) : null);
  put('file', 'created', recordedOrCreatedLabel({ capturedAt: capturedAt(source), createdAt: source.fileCreatedAt }, language, t, now));
  put('file', 'added', positive(source.addedAt) ? t('mediaDetails.addedAt', { when: formatRelativeTime(source.addedAt, language, t, now) }) : null);
  put('file', 'filePath', source.sourcePath);
  return (['video', 'audio', 'file'] as const).filter((section) => rows[section].length > 0).map((section) => ({ section, rows: rows[section] }));
}

/** The card's tooltip, one fact a line: where the file is, what it is, and how much the edit uses. */
export function cardTooltip(source: ProjectSource, parts: readonly UsedPart[], t: TFunction, language: string, now: number = Date.now()): string {
  const { info } = source;
  const used = parts.reduce((sum, part) => sum + part.end - part.start, 0);
  return [
    source.sourcePath,
    t(`mediaPool.kindNames.${sourceKind(source)}`),
    positive(info.sizeBytes) ? formatMegabytes(info.sizeBytes) : null,
    positive(info.duration) ? formatClock(info.duration) : null,
    recordedOrCreatedLabel({ capturedAt: capturedAt(source), createdAt: source.fileCreatedAt }, language, t, now),
    positive(source.addedAt) ? t('mediaDetails.addedAt', { when: formatRelativeTime(source.addedAt, language, t, now) }) : null,
    parts.length > 0
      ? t('mediaPool.usedLine', { used: formatClock(used), total: formatClock(info.duration), count: parts.length })
      : t('mediaPool.notUsedLine'),
  ]
    .filter((line): line is string => typeof line === 'string' && line !== '')
    .join('\n');
}
