// What probing found about a media file (`SourceInfo`), read back from a project file: every optional
// fact is kept only when it is plausible, so the preview and the encoder never act on a broken value.

import { isPicturePath } from './paths';
import {
  integerIn,
  isFiniteNumber,
  isPlainObject,
  LONGEST_MEDIA_SECONDS,
  numberIn,
  put,
  spacedText,
  type JsonRecord,
} from './values';

export interface AudioStreamInfo {
  index: number;
  audioCodec?: string;
  audioSampleRate?: number;
  audioChannels?: number;
  audioBitrate?: number;
  audioBitDepth?: number;
}

export interface SubtitleStreamInfo {
  index: number;
  codec?: string;
  language?: string;
  title?: string;
  default?: true;
  forced?: true;
}

export interface SourceInfo {
  duration: number;
  hasAudio?: boolean;
  audioPresence?: 'unknown';
  hasVideo: boolean;
  width?: number;
  height?: number;
  frameRate?: number;
  videoCodec?: string;
  audioCodec?: string;
  audioSampleRate?: number;
  audioChannels?: number;
  sizeBytes?: number;
  videoBitrate?: number;
  audioBitrate?: number;
  audioBitDepth?: number;
  colorTransfer?: string;
  colorPrimaries?: string;
  colorSpace?: string;
  colorRange?: 'pc' | 'tv';
  videoStreamIndex?: number;
  audioStreamIndex?: number;
  audioStreamOnly?: true;
  audioStreams?: AudioStreamInfo[];
  subtitleStreams?: SubtitleStreamInfo[];
  codedWidth?: number;
  codedHeight?: number;
  sampleAspectRatio?: number;
  rotation?: 0 | 90 | 180 | 270;
  sourceVersion?: string;
  hasAlpha?: boolean;
  isImage?: true;
  turn?: 90 | 180 | 270;
}

const STREAM_INDEX_MAX = 100000;
const bitrate = (v: unknown) => {
  const n = numberIn(v, 0, 10_000_000_000, true);
  return n === undefined ? undefined : Math.round(n);
};
const colorName = (v: unknown) =>
  typeof v === 'string' && /^[a-z0-9-]{1,32}$/.test(v) && v !== 'unknown' ? v : undefined;
const str = (v: unknown) => (typeof v === 'string' ? v : undefined);

function audioFacts(raw: JsonRecord, out: JsonRecord): void {
  put(out, 'audioSampleRate', integerIn(raw.audioSampleRate, 8000, 192000));
  put(out, 'audioChannels', integerIn(raw.audioChannels, 1, 64));
}

function readAudioStreams(value: unknown): AudioStreamInfo[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const seen = new Set<number>();
  const streams: AudioStreamInfo[] = [];
  for (const raw of value.slice(0, 1024)) {
    if (!isPlainObject(raw)) continue;
    const index = integerIn(raw.index, 0, STREAM_INDEX_MAX);
    if (index === undefined || seen.has(index)) continue;
    seen.add(index);
    const stream: JsonRecord = { index };
    put(stream, 'audioCodec', str(raw.audioCodec));
    audioFacts(raw, stream);
    put(stream, 'audioBitrate', bitrate(raw.audioBitrate));
    put(stream, 'audioBitDepth', integerIn(raw.audioBitDepth, 8, 64));
    streams.push(stream as unknown as AudioStreamInfo);
  }
  return streams.length > 0 ? streams : undefined;
}

const NO_LANGUAGE = new Set(['und', 'unk', 'mis', 'zxx']);

export function readSubtitleStreams(value: unknown): SubtitleStreamInfo[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const seen = new Set<number>();
  const streams: SubtitleStreamInfo[] = [];
  for (const raw of value) {
    if (streams.length >= 256) break;
    if (!isPlainObject(raw)) continue;
    const index = integerIn(raw.index, 0, STREAM_INDEX_MAX);
    if (index === undefined || seen.has(index)) continue;
    seen.add(index);
    const stream: SubtitleStreamInfo = { index };
    if (typeof raw.codec === 'string' && /^[a-z0-9_]{1,40}$/.test(raw.codec))
      stream.codec = raw.codec;
    const language = spacedText(raw.language, 120);
    if (
      /^[A-Za-z]{2,8}(?:[-_][A-Za-z0-9]{1,8})*$/.test(language) &&
      !NO_LANGUAGE.has(language.toLowerCase())
    ) {
      stream.language = language;
    }
    const title = spacedText(raw.title, 120);
    if (title !== '') stream.title = title;
    if (raw.default === true) stream.default = true;
    if (raw.forced === true) stream.forced = true;
    streams.push(stream);
  }
  return streams.length > 0 ? streams : undefined;
}

/** The normalised facts of a source at `path` (the path decides whether a silent video is a picture). */
export function normalizeSourceInfo(value: unknown, path: string): SourceInfo {
  const raw = isPlainObject(value) ? value : {};
  // A duration that is not finite, positive and at most a day is unknown (0).
  const out: JsonRecord = { duration: numberIn(raw.duration, 0, LONGEST_MEDIA_SECONDS, true) ?? 0 };
  if (raw.audioPresence === 'unknown') out.audioPresence = 'unknown';
  else out.hasAudio = typeof raw.hasAudio === 'boolean' ? raw.hasAudio : false;
  out.hasVideo =
    typeof raw.hasVideo === 'boolean'
      ? raw.hasVideo
      : typeof raw.width === 'number' || typeof raw.videoCodec === 'string';
  put(out, 'width', numberIn(raw.width, 0, 16384, true));
  put(out, 'height', numberIn(raw.height, 0, 16384, true));
  put(out, 'frameRate', numberIn(raw.frameRate, 0, 480, true));
  put(out, 'videoCodec', str(raw.videoCodec));
  put(out, 'audioCodec', str(raw.audioCodec));
  audioFacts(raw, out);
  put(out, 'sizeBytes', numberIn(raw.sizeBytes, 0, Infinity));
  put(out, 'videoBitrate', bitrate(raw.videoBitrate));
  put(out, 'audioBitrate', bitrate(raw.audioBitrate));
  put(out, 'audioBitDepth', integerIn(raw.audioBitDepth, 8, 64));
  put(out, 'colorTransfer', colorName(raw.colorTransfer));
  put(out, 'colorPrimaries', colorName(raw.colorPrimaries));
  put(out, 'colorSpace', colorName(raw.colorSpace));
  if (raw.colorRange === 'pc' || raw.colorRange === 'tv') out.colorRange = raw.colorRange;
  put(out, 'videoStreamIndex', integerIn(raw.videoStreamIndex, 0, STREAM_INDEX_MAX));
  put(out, 'audioStreamIndex', integerIn(raw.audioStreamIndex, 0, STREAM_INDEX_MAX));
  if (raw.audioStreamOnly === true && out.audioStreamIndex !== undefined)
    out.audioStreamOnly = true;
  put(out, 'audioStreams', readAudioStreams(raw.audioStreams));
  put(out, 'subtitleStreams', readSubtitleStreams(raw.subtitleStreams));
  const codedWidth = integerIn(raw.codedWidth, 1, 16384);
  const codedHeight = integerIn(raw.codedHeight, 1, 16384);
  put(out, 'codedWidth', codedWidth);
  put(out, 'codedHeight', codedHeight);
  const sar = numberIn(raw.sampleAspectRatio, 0, 16, true);
  put(out, 'sampleAspectRatio', sar);
  const rotation = [0, 90, 180, 270].includes(raw.rotation as number)
    ? (raw.rotation as number)
    : undefined;
  put(out, 'rotation', rotation);
  if (
    codedWidth !== undefined &&
    codedHeight !== undefined &&
    (raw.sampleAspectRatio === undefined || sar !== undefined)
  ) {
    const width = Math.round(codedWidth * (sar ?? 1));
    if (width > 0) {
      const turned = rotation === 90 || rotation === 270;
      out.width = turned ? codedHeight : width;
      out.height = turned ? width : codedHeight;
    }
  }
  if (
    typeof raw.sourceVersion === 'string' &&
    raw.sourceVersion.length >= 1 &&
    raw.sourceVersion.length <= 256
  ) {
    out.sourceVersion = raw.sourceVersion;
  }
  if (typeof raw.hasAlpha === 'boolean') out.hasAlpha = raw.hasAlpha;
  const silentVideo = out.hasVideo === true && out.hasAudio === false;
  const isImage = raw.isImage === true || (silentVideo && isPicturePath(path));
  if (isImage) out.isImage = true;
  if (out.hasVideo === true && !isImage && [90, 180, 270].includes(raw.turn as number))
    out.turn = raw.turn;
  return out as unknown as SourceInfo;
}
