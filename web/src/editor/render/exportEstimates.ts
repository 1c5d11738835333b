// The measurements and tables from which the export recommends a bitrate and estimates a file
// size: packet scans of a source's video, bitrates over the ranges an export reads, what covering
// pictures hide, the typical bitrate a target needs and the size an export option gives.

export const PROBE_COVERAGE = 0.9;
export const PEAK_WINDOW_SEC = 2;
export const PEAK_HEADROOM = 1.5;
export const SIZE_HEADROOM = 1.5;
export const PIXEL_RATE_EXPONENT = 0.75;
export const INTRA_BITS_PER_PIXEL = 0.3;
export const TYPICAL_BPP_FLOOR = 0.015;
export const PEAK_BPP_FLOOR = 0.05;
export const VARIANT_FACTORS = { high: 0.9, smaller: 0.75, small: 0.5 } as const;
export const TYPICAL_HEADROOM = 1.25;
export const PAYLOAD_SHARE = 0.97;
export const MIN_TARGET_BPP = 0.02;
export const VARIANT_ORDER = ['recommended', 'high', 'smaller', 'small'] as const;
export const AUDIO_HEADROOM = 1.5;
export const AAC_LADDER_KBPS = [96, 128, 160, 192, 256, 320] as const;
export const OPUS_LADDER_KBPS = [64, 96, 128, 160, 192, 256] as const;
export const FRAME_COVER_TOLERANCE = 0.01;

const SOURCE_EFFICIENCY: Record<string, number> = {
  h264: 1,
  hevc: 1.6,
  av1: 1.9,
  vp9: 1.5,
  vp8: 0.9,
  mpeg4: 0.7,
  msmpeg4v3: 0.6,
  mpeg2video: 0.5,
  mpeg1video: 0.4,
  wmv3: 0.8,
  vc1: 0.9,
  theora: 0.8,
};
const TARGET_FACTOR: Record<string, number> = { h264: 1, hevc: 1, av1: 1, vp9: 1.5 };
const INTRA_CODECS = new Set([
  'prores', 'prores_raw', 'dnxhd', 'mjpeg', 'ffv1', 'utvideo', 'huffyuv', 'ffvhuff',
  'rawvideo', 'qtrle', 'png', 'cfhd', 'v210', 'v410', 'r210', 'hap',
]);
const AUDIO_FACTOR: Record<string, number> = { aac: 1, mp3: 0.8, opus: 1.5, vorbis: 1.2, ac3: 0.7, eac3: 0.9 };
const LOSSLESS_AUDIO = new Set(['flac', 'alac', 'wavpack', 'ape', 'tta', 'truehd', 'mlp']);
export const QUALITY_STEPS: Record<string, number> = { h264: 6, hevc: 6, av1: 8, vp9: 8 };
const UNKNOWN_AUDIO_BPS = 160_000;

export const isIntraCodec = (codec: string | undefined) => codec !== undefined && INTRA_CODECS.has(codec);
export const isLosslessAudio = (codec: string | undefined) =>
  codec !== undefined && (codec.startsWith('pcm_') || LOSSLESS_AUDIO.has(codec));

// ---- packet scans ---------------------------------------------------------------------------

/** Bits of every packet, by the second (from the first packet) it falls in. */
export interface BitrateProfile {
  bitsPerSecond: number[];
}

export function packetScanArguments(input: string, output: string, streamIndex?: string): string[] {
  return [
    '-v', 'error', '-select_streams', streamIndex ?? 'v:0', '-show_entries', 'packet=dts_time,pts_time,size',
    '-of', 'csv=p=0', '-o', output, '-i', input,
  ];
}

/** The profile of a scan, or undefined when it does not reach far enough into the expected length. */
export function parsePacketScan(text: string, expectedDuration: number): BitrateProfile | undefined {
  if (!(expectedDuration > 0)) return undefined;
  const packets: [number, number][] = [];
  for (const line of text.split(/\r?\n/)) {
    const fields = line.split(',');
    if (fields.length < 3) continue;
    const second = fields[1]!.trim();
    const timeText = second === '' || second === 'N/A' ? fields[0]!.trim() : second;
    const sizeText = fields[fields.length - 1]!.trim();
    const time = Number(timeText);
    if (timeText === '' || !Number.isFinite(time) || !/^\d+$/.test(sizeText)) continue;
    packets.push([time, Number(sizeText)]);
  }
  if (packets.length === 0) return undefined;
  const first = Math.min(...packets.map(([t]) => t));
  const last = Math.max(...packets.map(([t]) => t));
  if (last - first < PROBE_COVERAGE * expectedDuration - 1) return undefined;
  const bitsPerSecond: number[] = [];
  for (const [time, size] of packets) {
    const at = Math.floor(time - first);
    while (bitsPerSecond.length <= at) bitsPerSecond.push(0);
    bitsPerSecond[at]! += size * 8;
  }
  return { bitsPerSecond };
}

export interface SourceRange {
  from: number;
  to: number;
}

/** The whole seconds each range touches, cut to the profile; empty slices are left out. */
export function profileSlices(profile: BitrateProfile, ranges: readonly SourceRange[]): number[][] {
  const length = profile.bitsPerSecond.length;
  return ranges
    .map(({ from, to }) => profile.bitsPerSecond.slice(Math.max(0, Math.floor(from)), Math.min(length, Math.ceil(to))))
    .filter((slice) => slice.length > 0);
}

const mean = (values: readonly number[]) => values.reduce((a, b) => a + b, 0) / values.length;

/** The highest mean over a moving two-second window in any slice. */
export function peakBitrate(profile: BitrateProfile, ranges: readonly SourceRange[]): number | undefined {
  const slices = profileSlices(profile, ranges);
  if (slices.length === 0) return undefined;
  let peak = 0;
  for (const slice of slices) {
    if (slice.length <= PEAK_WINDOW_SEC) peak = Math.max(peak, mean(slice));
    else for (let i = 0; i + PEAK_WINDOW_SEC <= slice.length; i += 1) peak = Math.max(peak, mean(slice.slice(i, i + PEAK_WINDOW_SEC)));
  }
  return peak;
}

export function meanBitrate(profile: BitrateProfile, ranges: readonly SourceRange[]): number | undefined {
  const seconds = profileSlices(profile, ranges).flat();
  return seconds.length === 0 ? undefined : mean(seconds);
}

// ---- what an export reads -------------------------------------------------------------------

export interface FootagePiece {
  sourceId: string;
  timelineIn: number;
  timelineOut: number;
  sourceIn: number;
  sourceOut: number;
  speed: number;
  videoEnabled?: boolean;
  audioEnabled?: boolean;
  /** The video track: 0 is the storyline, upper tracks above it. */
  track?: number;
  text?: boolean;
  alpha?: boolean;
  opacity?: number;
  transform?: { x?: number; y?: number; scale?: number; rotation?: number };
  animated?: boolean;
  fit?: string;
  blurBackground?: boolean;
  /** The displayed size of the piece's picture. */
  width?: number;
  height?: number;
}

export interface FootageSummary {
  clips: FootagePiece[];
  sound: FootagePiece[];
  pictures: FootagePiece[];
  canvas: { width: number; height: number };
  sources: Record<string, { hasVideo?: boolean; width?: number; height?: number; frameRate?: number; isImage?: boolean }>;
}

const identity = (t: FootagePiece['transform']) =>
  !t || ((t.x ?? 0) === 0 && (t.y ?? 0) === 0 && (t.scale ?? 100) === 100 && (t.rotation ?? 0) === 0);

/** An upper-track picture that hides everything under it. */
export function coversFrame(piece: FootagePiece, source: FootageSummary['sources'][string] | undefined, canvas: FootageSummary['canvas']): boolean {
  if ((piece.track ?? 0) <= 0 || piece.text || piece.alpha || source?.hasVideo !== true) return false;
  if ((piece.opacity ?? 100) !== 100 || !identity(piece.transform) || piece.animated) return false;
  if (piece.fit === 'fill' || piece.blurBackground) return true;
  const width = piece.width ?? source.width;
  const height = piece.height ?? source.height;
  if (!(width && height && canvas.width && canvas.height)) return false;
  return Math.abs(width / height - canvas.width / canvas.height) <= FRAME_COVER_TOLERANCE;
}

type Interval = [number, number];

function merged(intervals: Interval[]): Interval[] {
  const sorted = [...intervals].sort((a, b) => a[0] - b[0]);
  const out: Interval[] = [];
  for (const [from, to] of sorted) {
    const last = out[out.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else out.push([from, to]);
  }
  return out;
}

const overlap = (from: number, to: number, covers: readonly Interval[]) =>
  covers.reduce((sum, [a, b]) => sum + Math.max(0, Math.min(to, b) - Math.max(from, a)), 0);

export type CensusKey = `${'video' | 'audio'}:${string}`;

/** Seconds each source is used as picture and as sound, less what covering pictures hide. */
export function footageCensus(footage: FootageSummary): Map<CensusKey, number> {
  const census = new Map<CensusKey, number>();
  const add = (key: CensusKey, seconds: number) => {
    if (seconds > 0) census.set(key, (census.get(key) ?? 0) + seconds);
  };
  const covers = merged(
    footage.pictures
      .filter((p) => coversFrame(p, footage.sources[p.sourceId], footage.canvas))
      .map((p): Interval => [p.timelineIn, p.timelineOut]),
  );
  for (const clip of footage.clips) {
    const length = clip.timelineOut - clip.timelineIn;
    if (clip.audioEnabled !== false) add(`audio:${clip.sourceId}`, length);
    if (clip.videoEnabled !== false) add(`video:${clip.sourceId}`, length - overlap(clip.timelineIn, clip.timelineOut, covers));
  }
  for (const piece of footage.sound) add(`audio:${piece.sourceId}`, piece.timelineOut - piece.timelineIn);
  for (const piece of footage.pictures) if (!piece.text) add(`video:${piece.sourceId}`, piece.timelineOut - piece.timelineIn);
  return census;
}

export interface ReadRange extends SourceRange {
  sourceId: string;
  rate: number;
  overlay: boolean;
}

/** The source ranges an export reads for pictures. */
export function videoReadRanges(footage: FootageSummary): ReadRange[] {
  const covers = merged(
    footage.pictures
      .filter((p) => coversFrame(p, footage.sources[p.sourceId], footage.canvas))
      .map((p): Interval => [p.timelineIn, p.timelineOut]),
  );
  const rate = (piece: FootagePiece) => Math.max(1, piece.speed / 100);
  const ranges: ReadRange[] = [];
  for (const clip of footage.clips) {
    const visible = clip.timelineOut - clip.timelineIn - overlap(clip.timelineIn, clip.timelineOut, covers);
    if (clip.videoEnabled === false || visible <= 0) continue;
    ranges.push({ sourceId: clip.sourceId, from: clip.sourceIn, to: clip.sourceOut, rate: rate(clip), overlay: false });
  }
  for (const piece of footage.pictures) {
    if (piece.text) continue;
    const overlay = !coversFrame(piece, footage.sources[piece.sourceId], footage.canvas);
    ranges.push({ sourceId: piece.sourceId, from: piece.sourceIn, to: piece.sourceOut, rate: rate(piece), overlay });
  }
  return ranges;
}

// ---- bitrates of sources and targets ----------------------------------------------------------

export interface EstimateSourceInfo {
  isImage?: boolean;
  hasVideo?: boolean;
  hasAudio?: boolean;
  width?: number;
  height?: number;
  frameRate?: number;
  duration?: number;
  sizeBytes?: number;
  videoCodec?: string;
  videoBitrate?: number;
  audioCodec?: string;
  audioBitrate?: number;
  audioChannels?: number;
  audioSampleRate?: number;
}

export function sourceVideoBitrate(info: EstimateSourceInfo): number | undefined {
  if (info.videoBitrate !== undefined && info.videoBitrate > 0) return info.videoBitrate;
  if (!(info.sizeBytes && info.duration && info.duration > 0)) return undefined;
  const audio = info.hasAudio ? (info.audioBitrate ?? UNKNOWN_AUDIO_BPS) : 0;
  const video = (info.sizeBytes * 8) / info.duration - audio;
  return video > 0 ? video : undefined;
}

export interface ExportTarget {
  width: number;
  height: number;
  fps: number;
}

/** The bitrate a target needs to carry this source's picture as well as the source does. */
export function typicalTargetBitrate(
  info: EstimateSourceInfo,
  target: ExportTarget,
  targetCodec: string,
  measured?: number,
): number | undefined {
  if (!info.hasVideo || info.isImage || !info.width || !info.height || !info.frameRate) return undefined;
  const pixelRate = info.width * info.height * info.frameRate;
  const ceiling = INTRA_BITS_PER_PIXEL * pixelRate;
  let rate: number;
  if (isIntraCodec(info.videoCodec)) rate = ceiling;
  else {
    const known = measured ?? sourceVideoBitrate(info);
    if (known === undefined) return undefined;
    rate = Math.min(ceiling, known * (SOURCE_EFFICIENCY[info.videoCodec ?? ''] ?? 1));
  }
  const scale = Math.min(1, (target.width * target.height * target.fps) / pixelRate) ** PIXEL_RATE_EXPONENT;
  return (rate * scale) / (TARGET_FACTOR[targetCodec] ?? 1);
}

export function sourceAudioKbps(info: EstimateSourceInfo): number | undefined {
  if (!info.hasAudio) return undefined;
  if (isLosslessAudio(info.audioCodec)) return 320;
  if (info.audioBitrate === undefined) return undefined;
  return (info.audioBitrate / 1000) * (AUDIO_FACTOR[info.audioCodec ?? ''] ?? 1);
}

export interface Weighted<T> {
  value: number;
  seconds: number;
  item: T;
}

/** Going down from the largest value, the first item at which half of all seconds is reached. */
export function weightedMedian<T>(items: readonly Weighted<T>[]): Weighted<T> | undefined {
  const total = items.reduce((sum, i) => sum + i.seconds, 0);
  if (!(total > 0)) return undefined;
  let seen = 0;
  for (const item of [...items].sort((a, b) => b.value - a.value)) {
    seen += item.seconds;
    if (seen >= total / 2) return item;
  }
  return undefined;
}

// ---- the recommended resolution ------------------------------------------------------------

/** The resolution choices by short edge, highest first. */
export const RESOLUTION_EDGES = [2160, 1440, 1080, 720, 480] as const;

/**
 * The short edge that matches the footage: the seconds-weighted median of each used picture's short
 * edge as it lands in the output frame (`canvas` at short edge `short`), snapped up to a resolution
 * choice within 3 %; 1080 without pictures, at most 2160 and at least 480.
 */
export function footageShortEdge(census: ReadonlyMap<CensusKey, number>, sources: FootageSummary['sources'], canvas: FootageSummary['canvas']): number {
  const short = Math.min(canvas.width, canvas.height);
  const landed: Weighted<string>[] = [];
  for (const [key, seconds] of census) {
    if (!key.startsWith('video:')) continue;
    const source = sources[key.slice('video:'.length)];
    if (!source?.width || !source.height) continue;
    landed.push({ value: Math.max((source.width * short) / canvas.width, (source.height * short) / canvas.height), seconds, item: key });
  }
  const median = weightedMedian(landed)?.value;
  if (median === undefined) return 1080;
  if (median >= 2160) return 2160;
  const snapped = [...RESOLUTION_EDGES].reverse().find((edge) => edge >= median && edge <= 1.03 * median);
  return snapped ?? Math.max(480, Math.round(median / 2) * 2);
}

/** The rates a frame rate that follows the footage is snapped to. */
export const MATCHED_FRAME_RATES = [24, 30, 60] as const;

/**
 * The frame rate that follows the footage: the seconds-weighted median rate of the video sources in
 * use (stills have no rate of their own), snapped to the nearest of 24, 30 and 60, the higher at a
 * tie; undefined when no used source has a known rate.
 */
export function footageFrameRate(census: ReadonlyMap<CensusKey, number>, sources: FootageSummary['sources']): number | undefined {
  const rates: Weighted<string>[] = [];
  for (const [key, seconds] of census) {
    if (!key.startsWith('video:')) continue;
    const source = sources[key.slice('video:'.length)];
    if (!source?.hasVideo || source.isImage || !(source.frameRate && source.frameRate > 0)) continue;
    rates.push({ value: source.frameRate, seconds, item: key });
  }
  const median = weightedMedian(rates)?.value;
  if (median === undefined) return undefined;
  return MATCHED_FRAME_RATES.reduce((best, rate) => (Math.abs(rate - median) <= Math.abs(best - median) ? rate : best));
}

// ---- size estimate --------------------------------------------------------------------------

export interface ExportOption {
  kind: 'video' | 'audio';
  videoCodec?: string;
  audioCodec?: string;
  quality: number;
  /** The codec's balanced quality (the export settings' table). */
  balancedQuality: number;
  videoBitrateMbps?: number;
  maxVideoBitrateMbps?: number;
  audioBitrateKbps: number;
  sampleRate?: number;
  channels?: number;
  bitDepth?: number;
}

export interface SizeEstimate {
  bytes: number;
  approximate: boolean;
}

function audioRate(option: ExportOption, source?: EstimateSourceInfo): { bps: number; approximate: boolean } {
  const codec = option.audioCodec ?? 'aac';
  if (codec === 'pcm' || codec === 'flac') {
    const sampleRate = option.sampleRate ?? source?.audioSampleRate ?? 48_000;
    const channels = option.channels ?? (source?.audioChannels ? Math.min(2, source.audioChannels) : 2);
    const pcm = sampleRate * channels * (option.bitDepth ?? 16);
    return codec === 'flac' ? { bps: pcm * 0.6, approximate: true } : { bps: pcm, approximate: false };
  }
  return { bps: option.audioBitrateKbps * 1000, approximate: false };
}

export function estimateExportSize(
  option: ExportOption,
  durationSec: number,
  sourceAudio?: EstimateSourceInfo,
  typicalVideoMbps?: number,
): SizeEstimate | undefined {
  if (!(durationSec > 0)) return undefined;
  const audio = audioRate(option, sourceAudio);
  if (option.kind === 'audio') return { bytes: (audio.bps * durationSec) / 8, approximate: audio.approximate };
  if (option.videoCodec === 'prores') return undefined;
  if (option.videoBitrateMbps !== undefined) {
    return { bytes: ((option.videoBitrateMbps * 1e6 + audio.bps) * durationSec) / 8, approximate: audio.approximate };
  }
  if (typicalVideoMbps === undefined) return undefined;
  const steps = QUALITY_STEPS[option.videoCodec ?? 'h264'] ?? 6;
  let video = typicalVideoMbps * TYPICAL_HEADROOM * 2 ** ((option.balancedQuality - option.quality) / steps);
  if (option.maxVideoBitrateMbps !== undefined) video = Math.min(video, option.maxVideoBitrateMbps);
  return { bytes: ((video * 1e6 + audio.bps) * durationSec) / 8, approximate: true };
}

/** A quality in the codec's range: ProRes keeps its profile number, others are whole steps. */
export function clampQuality(codec: string, quality: number, range: { min: number; max: number }): number {
  if (codec === 'prores') return quality;
  return Math.min(range.max, Math.max(range.min, Math.round(quality)));
}

// ---- paths ----------------------------------------------------------------------------------

const isPosixForm = (path: string) => path.startsWith('/') && !path.includes('\\');

function windowsForm(path: string): string {
  let text = path.trim().replace(/\//g, '\\');
  if (/^\\\\[?.]\\/.test(text)) {
    text = text.slice(4);
    if (/^UNC\\/i.test(text)) text = `\\\\${text.slice(4)}`;
  }
  let root = '';
  const drive = /^([a-zA-Z]:)\\?/.exec(text);
  if (drive) {
    root = `${drive[1]}\\`;
    text = text.slice(drive[0].length);
  } else if (text.startsWith('\\\\')) {
    root = '\\\\';
    text = text.slice(2);
  }
  const parts: string[] = [];
  for (const raw of text.split('\\')) {
    const part = raw.replace(/[ .]+$/, '');
    if (raw === '..') parts.pop();
    else if (part !== '' && raw !== '.') parts.push(part);
  }
  return (root + parts.join('\\')).replace(/\\+$/, '').toLowerCase();
}

/**
 * Whether two paths name the same file: Windows-form paths by the Windows rule (separators,
 * long-path prefixes, "." and "..", trailing spaces and dots, any case); POSIX paths exactly.
 */
export function sameWindowsPath(a: string, b: string): boolean {
  if (isPosixForm(a.trim()) && isPosixForm(b.trim())) return a.trim() !== '' && a.trim() === b.trim();
  const x = windowsForm(a);
  return x !== '' && x === windowsForm(b);
}

// ---- timeline pieces ------------------------------------------------------------------------

export interface SourcePiece {
  sourceId: string;
  sourceStart: number;
  sourceEnd: number;
}

export const samePieces = (a: readonly SourcePiece[], b: readonly SourcePiece[]) =>
  a.length === b.length &&
  a.every((p, i) => p.sourceId === b[i]!.sourceId && p.sourceStart === b[i]!.sourceStart && p.sourceEnd === b[i]!.sourceEnd);
