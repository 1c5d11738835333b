// Media probing: ffprobe's JSON report becomes a source's facts (`SourceInfo`), the import probe
// decides whether a file is a still picture and reads its capture time, and three smaller probes
// serve the preview and export: keyframe spacing, colour tags and whether ffmpeg can tone-map.
// Every probe runs through the pages' runner.

import { extension, fileBaseName, isPicturePath } from '../project/model/paths';
import { readSubtitleStreams, type AudioStreamInfo, type SourceInfo } from '../project/model/sourceInfo';
import { isAbortError, type FfmpegRunner } from './ffmpegRunner';

export const INVALID_PROBE_JSON =
  'ffprobe did not return valid JSON. The file may be corrupt or not a media file.';
export const NO_DURATION = 'Could not determine the duration of this file.';
export const STILL_DURATION = 5;

/** A failure of one imported file, with the import stage it happened in. */
export class ImportError extends Error {
  constructor(
    message: string,
    readonly stage: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = 'ImportError';
  }
}

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

// ---- arguments ------------------------------------------------------------------------------

export function probeArgs(path: string, format?: string): string[] {
  const args = ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams'];
  if (format) args.push('-f', format);
  args.push('-i', path);
  return args;
}

const isStreamIndex = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;

export function keyframeProbeArgs(path: string, videoStreamIndex?: number, packets?: number): string[] {
  const count = typeof packets === 'number' && Number.isFinite(packets) && Math.trunc(packets) >= 1 ? Math.trunc(packets) : 300;
  return [
    '-v', 'error',
    '-select_streams', isStreamIndex(videoStreamIndex) ? String(videoStreamIndex) : 'V:0',
    '-show_entries', 'packet=pts_time,flags',
    '-of', 'csv=p=0',
    '-read_intervals', `%+#${count}`,
    '-i', path,
  ];
}

// ---- values ---------------------------------------------------------------------------------

/** A number, or decimal text, that is finite and above 0. */
function positive(value: unknown): number | undefined {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

function byteSize(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isInteger(value) && value >= 0 ? value : undefined;
  if (typeof value === 'string' && /^\d+$/.test(value.trim())) return Number.parseInt(value, 10);
  return undefined;
}

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
const flag = (v: unknown) => v === 1 || v === true;
const colourTag = (v: unknown) => (typeof v === 'string' && /^[a-z0-9-]{1,32}$/.test(v) && v !== 'unknown' ? v : undefined);
const colourRange = (v: unknown) => (v === 'pc' || v === 'tv' ? v : undefined);
const ALPHA_FORMAT = /^(?:rgba|bgra|argb|abgr|ya\d|yuva|gbrap|pal8)/;

function ratio(value: unknown, separator: string): number | undefined {
  if (typeof value !== 'string') return undefined;
  const parts = value.split(separator);
  if (parts.length !== 2) return undefined;
  const [n, d] = parts.map(Number) as [number, number];
  if (!Number.isFinite(n) || !Number.isFinite(d) || d === 0) return undefined;
  const r = n / d;
  return Number.isFinite(r) && r > 0 ? r : undefined;
}

function sampleAspect(value: unknown): number | undefined {
  if (typeof value !== 'string') return undefined;
  const parts = value.split(':');
  if (parts.length !== 2) return undefined;
  const [n, d] = parts.map(Number) as [number, number];
  if (!(n > 0) || !(d > 0)) return undefined;
  const r = n / d;
  return Number.isFinite(r) && r <= 16 ? r : undefined;
}

/** A display rotation read from degrees: the nearest quarter turn when within 1 degree of it. */
export function quarterTurnOf(degrees: number): 0 | 90 | 180 | 270 | undefined {
  if (!Number.isFinite(degrees)) return undefined;
  const nearest = Math.round(degrees / 90) * 90;
  if (Math.abs(degrees - nearest) > 1) return undefined;
  return (((nearest % 360) + 360) % 360) as 0 | 90 | 180 | 270;
}

function streamRotation(stream: Json): 0 | 90 | 180 | 270 | undefined {
  const sideData = Array.isArray(stream.side_data_list) ? stream.side_data_list : [];
  const entry = sideData.find((d): d is Json => isObject(d) && typeof d.rotation === 'number');
  if (entry) return quarterTurnOf(entry.rotation as number);
  const tags = isObject(stream.tags) ? stream.tags : {};
  if (tags.rotate === undefined) return undefined;
  const n = Number(tags.rotate);
  return Number.isFinite(n) ? quarterTurnOf(n) : undefined;
}

function chosenStream(streams: readonly Json[], kind: 'video' | 'audio'): Json | undefined {
  const ofKind = streams.filter((s) => {
    if (s.codec_type !== kind) return false;
    const disposition = isObject(s.disposition) ? s.disposition : {};
    return kind !== 'video' || !flag(disposition.attached_pic);
  });
  return (
    ofKind.find((s) => isStreamIndex(s.index) && isObject(s.disposition) && flag(s.disposition.default)) ??
    ofKind[0]
  );
}

function audioStreamsOf(streams: readonly Json[]): AudioStreamInfo[] {
  const seen = new Set<number>();
  const list: AudioStreamInfo[] = [];
  for (const s of streams) {
    if (s.codec_type !== 'audio' || !isStreamIndex(s.index) || seen.has(s.index)) continue;
    seen.add(s.index);
    const entry: AudioStreamInfo = { index: s.index };
    const codec = text(s.codec_name);
    if (codec) entry.audioCodec = codec;
    const rate = positive(s.sample_rate);
    if (rate) entry.audioSampleRate = rate;
    const channels = positive(s.channels);
    if (channels) entry.audioChannels = channels;
    const bitrate = positive(s.bit_rate);
    if (bitrate) entry.audioBitrate = Math.round(bitrate);
    const depth = positive(s.bits_per_raw_sample) ?? positive(s.bits_per_sample);
    if (depth) entry.audioBitDepth = Math.round(depth);
    list.push(entry);
  }
  return list;
}

function subtitleStreamsOf(streams: readonly Json[]) {
  return readSubtitleStreams(
    streams
      .filter((s) => s.codec_type === 'subtitle')
      .map((s) => {
        const tags = isObject(s.tags) ? s.tags : {};
        const disposition = isObject(s.disposition) ? s.disposition : {};
        return {
          index: s.index,
          codec: s.codec_name,
          language: tags.language,
          title: tags.title,
          default: flag(disposition.default),
          forced: flag(disposition.forced),
        };
      }),
  );
}

// ---- parseProbe -----------------------------------------------------------------------------

export interface ParseOptions {
  /** Seconds to use for a single-stream file that reports no duration. */
  fallbackDuration?: number;
}

function readReport(probeText: string): Json {
  let report: unknown;
  try {
    report = JSON.parse(probeText);
  } catch (error) {
    console.warn('[parseProbe] ffprobe output was not valid JSON; the file may be corrupt or not a media file.');
    throw new Error(INVALID_PROBE_JSON, { cause: error });
  }
  if (!isObject(report)) {
    console.warn('[parseProbe] ffprobe output parsed to a non-object; the file may be corrupt or not a media file.');
    throw new Error(INVALID_PROBE_JSON);
  }
  return report;
}

/** The facts of a media file from ffprobe's "-show_format -show_streams" JSON. */
export function parseProbe(probeText: string, options: ParseOptions = {}): SourceInfo {
  const report = readReport(probeText);
  const format = isObject(report.format) ? report.format : {};
  const streams = Array.isArray(report.streams) ? report.streams.filter(isObject) : [];
  const video = chosenStream(streams, 'video');
  const audio = chosenStream(streams, 'audio');
  let corrupt = false;
  const usable = <T>(raw: unknown, value: T | undefined): T | undefined => {
    if (raw !== undefined && raw !== null && value === undefined) corrupt = true;
    return value;
  };

  let duration = positive(format.duration) ?? positive(video?.duration) ?? positive(audio?.duration);
  if (duration === undefined) {
    const fallback = positive(options.fallbackDuration);
    if (fallback !== undefined && (video === undefined) !== (audio === undefined)) duration = fallback;
    else throw new Error(NO_DURATION);
  }

  const info: SourceInfo = { duration, hasVideo: video !== undefined, hasAudio: audio !== undefined };
  if (video) {
    const codedWidth = usable(video.width, positive(video.width));
    const codedHeight = usable(video.height, positive(video.height));
    const rotation = streamRotation(video);
    const sar = sampleAspect(video.sample_aspect_ratio);
    if (codedWidth !== undefined) info.codedWidth = codedWidth;
    if (codedHeight !== undefined) info.codedHeight = codedHeight;
    if (sar !== undefined) info.sampleAspectRatio = sar;
    if (rotation !== undefined) info.rotation = rotation;
    if (codedWidth !== undefined && codedHeight !== undefined) {
      const width = sar !== undefined ? Math.round(codedWidth * sar) : codedWidth;
      const turned = rotation === 90 || rotation === 270;
      info.width = turned ? codedHeight : width;
      info.height = turned ? width : codedHeight;
    }
    const frameRate = ratio(video.avg_frame_rate, '/');
    if (frameRate !== undefined) info.frameRate = frameRate;
    const codec = usable(video.codec_name, text(video.codec_name));
    if (codec) info.videoCodec = codec;
    if (isStreamIndex(video.index)) info.videoStreamIndex = video.index;
    if (typeof video.pix_fmt === 'string' && video.pix_fmt !== '') info.hasAlpha = ALPHA_FORMAT.test(video.pix_fmt);
    const bitrate = positive(video.bit_rate);
    if (bitrate) info.videoBitrate = Math.round(bitrate);
    Object.assign(info, streamColourTags(video));
  }
  if (audio) {
    const codec = usable(audio.codec_name, text(audio.codec_name));
    if (codec) info.audioCodec = codec;
    if (isStreamIndex(audio.index)) info.audioStreamIndex = audio.index;
    const rate = usable(audio.sample_rate, positive(audio.sample_rate));
    if (rate) info.audioSampleRate = rate;
    const channels = usable(audio.channels, positive(audio.channels));
    if (channels) info.audioChannels = channels;
    const bitrate = positive(audio.bit_rate);
    if (bitrate) info.audioBitrate = Math.round(bitrate);
    const depth = positive(audio.bits_per_raw_sample) ?? positive(audio.bits_per_sample);
    if (depth) info.audioBitDepth = Math.round(depth);
  }
  const audioStreams = audioStreamsOf(streams);
  if (audioStreams.length > 0) info.audioStreams = audioStreams;
  const subtitles = subtitleStreamsOf(streams);
  if (subtitles) info.subtitleStreams = subtitles;
  const size = usable(format.size, byteSize(format.size));
  if (size !== undefined) info.sizeBytes = size;
  if (corrupt) console.warn('[parseProbe] ignoring corrupt probe fields; treating them as absent.');
  return info;
}

// ---- capture time ---------------------------------------------------------------------------

export interface CaptureKey {
  /** YYYYMMDDHHMMSS */
  key: string;
  source: 'embedded' | 'filename';
}

const CAPTURE_TAGS = ['com.apple.quicktime.creationdate', 'creation_time', 'date'];
const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(.*)$/;

const pad = (n: number, width = 2) => String(n).padStart(width, '0');
const validDate = (y: number, m: number, d: number) => y >= 1990 && y <= 2100 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
const validTime = (h: number, mi: number, s: number) => h <= 23 && mi <= 59 && s <= 59;

function utcKey(ms: number): string {
  const t = new Date(ms);
  return `${t.getUTCFullYear()}${pad(t.getUTCMonth() + 1)}${pad(t.getUTCDate())}${pad(t.getUTCHours())}${pad(t.getUTCMinutes())}${pad(t.getUTCSeconds())}`;
}

/** The UTC key of an ISO-like date and time with an optional zone offset; undefined when it is not one. */
function embeddedKey(value: string): string | undefined {
  const match = DATE_TIME.exec(value.trim());
  if (!match) return undefined;
  const [y, m, d, h, mi, s] = match.slice(1, 7).map(Number) as [number, number, number, number, number, number];
  if (!validDate(y, m, d) || !validTime(h, mi, s)) return undefined;
  let offsetMinutes = 0;
  const zone = /^\s*([+-])(.*)$/.exec(match[7] ?? '');
  if (zone) {
    const digits = zone[2]!.replace(/\D/g, '');
    if (digits.length >= 4) {
      offsetMinutes = (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2, 4))) * (zone[1] === '-' ? -1 : 1);
    }
  }
  return utcKey(Date.UTC(y, m - 1, d, h, mi, s) - offsetMinutes * 60_000);
}

/** The first valid date of 8 digits in the text's digits, with the 6 after it as the time when valid. */
export function digitScanKey(value: string): string | undefined {
  const digits = value.replace(/\D/g, '');
  for (let i = 0; i + 8 <= digits.length; i += 1) {
    const y = Number(digits.slice(i, i + 4));
    const m = Number(digits.slice(i + 4, i + 6));
    const d = Number(digits.slice(i + 6, i + 8));
    if (!validDate(y, m, d)) continue;
    const time = digits.slice(i + 8, i + 14);
    const ok = time.length === 6 && Number(time.slice(0, 2)) < 24 && Number(time.slice(2, 4)) < 60 && Number(time.slice(4, 6)) < 60;
    return digits.slice(i, i + 8) + (ok ? time : '000000');
  }
  return undefined;
}

function tagRecords(report: Json): Json[] {
  const records: Json[] = [];
  if (isObject(report.format) && isObject(report.format.tags)) records.push(report.format.tags);
  if (Array.isArray(report.streams)) {
    for (const s of report.streams) if (isObject(s) && isObject(s.tags)) records.push(s.tags);
  }
  return records;
}

/** When the footage was shot: from its metadata (UTC), else from digits in its file name (local). */
export function captureKeyOf(probeText: string | undefined, path: string): CaptureKey | undefined {
  let report: Json | undefined;
  try {
    const parsed: unknown = probeText === undefined ? undefined : JSON.parse(probeText);
    report = isObject(parsed) ? parsed : undefined;
  } catch {
    report = undefined;
  }
  for (const tags of report ? tagRecords(report) : []) {
    const lowered = new Map(Object.entries(tags).map(([k, v]) => [k.toLowerCase(), v]));
    for (const name of CAPTURE_TAGS) {
      const value = lowered.get(name);
      if (typeof value !== 'string') continue;
      const key = embeddedKey(value) ?? digitScanKey(value);
      if (key) return { key, source: 'embedded' };
    }
  }
  const key = digitScanKey(fileBaseName(path));
  return key ? { key, source: 'filename' } : undefined;
}

/** Milliseconds since the epoch of a capture key: embedded keys are UTC, file-name keys local time. */
export function captureKeyTime(capture: CaptureKey): number | undefined {
  if (!/^\d{14}$/.test(capture.key)) return undefined;
  const k = capture.key;
  const parts = [0, 4, 6, 8, 10, 12].map((at, i) => Number(k.slice(at, at + (i === 0 ? 4 : 2)))) as [number, number, number, number, number, number];
  const [y, m, d, h, mi, s] = parts;
  return capture.source === 'embedded' ? Date.UTC(y, m - 1, d, h, mi, s) : new Date(y, m - 1, d, h, mi, s).getTime();
}

// ---- import probe ---------------------------------------------------------------------------

export interface ProbeReport {
  stage: 'probe' | 'done';
  fraction: number;
  detail: string;
}

export interface MediaInfoResult {
  sourcePath: string;
  info: SourceInfo;
  proxyPath: string;
  capture?: CaptureKey;
}

export interface ReadMediaInfoOptions {
  report?: (progress: ProbeReport) => void;
  fallbackDuration?: number;
  signal?: AbortSignal;
}

async function probeStill(runner: FfmpegRunner, path: string, signal: AbortSignal | undefined, fallbackDuration?: number) {
  const probeText = await runner.probe(probeArgs(path), signal);
  try {
    return { probeText, info: parseProbe(probeText, { fallbackDuration }) };
  } catch (error) {
    if (!isPicturePath(path)) throw error;
    return { probeText, info: parseProbe(probeText, { fallbackDuration: STILL_DURATION }) };
  }
}

/** Probes a file that enters the project; every failure but a cancellation names the file. */
export async function readMediaInfo(
  runner: FfmpegRunner,
  path: string,
  options: ReadMediaInfoOptions = {},
): Promise<MediaInfoResult> {
  const name = fileBaseName(path);
  options.report?.({ stage: 'probe', fraction: 0, detail: 'Reading media info' });
  let probeText: string;
  let info: SourceInfo;
  try {
    ({ probeText, info } = await probeStill(runner, path, options.signal, options.fallbackDuration));
    if (extension(path) === 'webp' && info.videoCodec === 'webp' && (!info.width || !info.height)) {
      // Animated WebP reports no size unless read with its own demuxer.
      try {
        const animated = await runner.probe(probeArgs(path, 'webp_anim'), options.signal);
        const animatedInfo = parseProbe(animated, { fallbackDuration: STILL_DURATION });
        if (!animatedInfo.width || !animatedInfo.height) throw new Error('WebP picture dimensions are missing.');
        probeText = animated;
        info = animatedInfo;
      } catch (error) {
        if (isAbortError(error) || !/Unknown input format: webp_anim\b/.test(String((error as Error)?.message))) throw error;
      }
    }
  } catch (error) {
    if (isAbortError(error)) throw error;
    throw new ImportError(`Could not read ${name}. ${(error as Error)?.message ?? String(error)}`, 'probe', { cause: error });
  }
  const capture = captureKeyOf(probeText, path);
  if (info.hasVideo && RATE_FROM_PACKETS.test(formatName(probeText))) {
    const frameRate = await packetFrameRate(runner, path, info, options.signal);
    if (frameRate !== undefined) info.frameRate = frameRate;
  }
  if (isPicturePath(path) && info.hasVideo && !info.hasAudio) {
    info.isImage = true;
    info.duration = STILL_DURATION;
  }
  if (!info.hasVideo && !info.hasAudio) throw new ImportError(`${name} has no picture or sound to edit.`, 'probe');
  options.report?.({ stage: 'done', fraction: 1, detail: 'Media info ready' });
  const result: MediaInfoResult = { sourcePath: path, info, proxyPath: path };
  if (capture) result.capture = capture;
  return result;
}

// ---- frame rate of uneven frames ------------------------------------------------------------

// Matroska and WebM store no frame rate: ffprobe reports the stream's default frame length, which
// a recorder whose frames come unevenly writes as its finest step (120 a second for frames 4 or 5
// ticks of 1/120 s apart), far above the rate the frames really come at.
const RATE_FROM_PACKETS = /(?:^|,)(?:matroska|webm)(?:,|$)/;
const RATE_SAMPLE_PACKETS = 1000;
/** How far the frames' own rate may lie from the reported one before it is not believed. */
const RATE_TOLERANCE = 0.05;

function formatName(probeText: string): string {
  try {
    const report: unknown = JSON.parse(probeText);
    return isObject(report) && isObject(report.format) ? (text(report.format.format_name) ?? '') : '';
  } catch {
    return '';
  }
}

/** Frames a second over the first packets of the video stream, when it differs from the reported rate. */
async function packetFrameRate(runner: FfmpegRunner, path: string, info: SourceInfo, signal?: AbortSignal) {
  let measured: number | null;
  try {
    const packets = await runner.probe(keyframeProbeArgs(path, info.videoStreamIndex, RATE_SAMPLE_PACKETS), signal);
    const spacing = averageSpacing(packetTimes(packets, false));
    measured = spacing === null ? null : 1 / spacing;
  } catch (error) {
    if (isAbortError(error)) throw error;
    console.warn('[probe] could not read the packet times; keeping the reported frame rate', error);
    return info.frameRate;
  }
  const reported = info.frameRate;
  if (measured === null || (reported !== undefined && Math.abs(measured - reported) <= reported * RATE_TOLERANCE)) return reported;
  return measured;
}

// ---- keyframes, colour tags, tone mapping ---------------------------------------------------

/** The times of a packet probe's lines ("time,flags"), sorted; only keyframes' when `keyOnly`. */
function packetTimes(probeText: string, keyOnly: boolean): number[] {
  const times: number[] = [];
  for (const line of probeText.split('\n')) {
    if (line.trim() === '') continue;
    const comma = line.lastIndexOf(',');
    if (comma < 0 || (keyOnly && !line.slice(comma + 1).includes('K'))) continue;
    const time = Number.parseFloat(line.slice(0, comma));
    if (Number.isFinite(time)) times.push(time);
  }
  return times.sort((a, b) => a - b);
}

function averageSpacing(times: readonly number[]): number | null {
  if (times.length < 2) return null;
  const spacing = (times[times.length - 1]! - times[0]!) / (times.length - 1);
  return spacing > 0 ? spacing : null;
}

/** The mean spacing in seconds of the keyframes in a keyframe probe's lines; null when unknown. */
export function averageKeyframeInterval(probeText: string): number | null {
  return averageSpacing(packetTimes(probeText, true));
}

export interface ColourTags {
  colorTransfer?: string;
  colorPrimaries?: string;
  colorSpace?: string;
  colorRange?: 'pc' | 'tv';
}

export function readColourTags(probeText: string): ColourTags {
  let report: unknown;
  try {
    report = JSON.parse(probeText);
  } catch {
    return {};
  }
  const stream = isObject(report) && Array.isArray(report.streams) ? report.streams[0] : undefined;
  return isObject(stream) ? streamColourTags(stream) : {};
}

/** The colour tags a probed stream names, each only when it is usable. */
function streamColourTags(stream: Json): ColourTags {
  const tags: ColourTags = {};
  const transfer = colourTag(stream.color_transfer);
  if (transfer) tags.colorTransfer = transfer;
  const primaries = colourTag(stream.color_primaries);
  if (primaries) tags.colorPrimaries = primaries;
  const space = colourTag(stream.color_space);
  if (space) tags.colorSpace = space;
  const range = colourRange(stream.color_range);
  if (range) tags.colorRange = range;
  return tags;
}

const toneMapAnswers = new WeakMap<FfmpegRunner, Promise<boolean>>();

/** Whether ffmpeg has "zscale" and "tonemap", asked once per runner (one per page). Never throws. */
export function hasToneMapFilters(runner: FfmpegRunner): Promise<boolean> {
  let answer = toneMapAnswers.get(runner);
  if (!answer) {
    answer = runner.run(['-hide_banner', '-filters'], { maxOutputLines: 4000 }).then(
      (output) => {
        const names = new Set(output.split('\n').map((line) => line.trim().split(/\s+/)[1]));
        return names.has('zscale') && names.has('tonemap');
      },
      (error: unknown) => {
        toneMapAnswers.delete(runner);
        console.warn('[colour] could not list ffmpeg filters; HDR footage will not be tone-mapped', error);
        return false;
      },
    );
    toneMapAnswers.set(runner, answer);
  }
  return answer;
}
