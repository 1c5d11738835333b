// The ffmpeg command lines of the preview's playable copies: a whole copy of a source (video at 480
// lines, or its sound alone) and the short MPEG-TS sections of on-demand playback, which are the
// video copy cut to one stretch with its true source times. Large H.264 and HEVC pictures may be
// decoded on the graphics card first; a way that failed is not tried again while the page is open.

import type { ProjectSource } from '../../project/model/sources';
import type { ProxyKind } from '../../media/previewCache';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { isHdr } from '../../media/mediaSources';
import { hasToneMapFilters } from '../../media/probe';
import { SOUND_ON_FILE_TIMELINE } from '../../media/pcm';
import { codedInBt601, turnFilter, turnInputArgs } from '../render/clipFilters';
import { hdrChain } from '../render/storylineGraph';

export type HardwareDecoder = 'cuda' | 'qsv';
export const HARDWARE_DECODERS: readonly HardwareDecoder[] = ['cuda', 'qsv'];
const PROXY_HEIGHT = 480;
const HARDWARE_MIN_PIXELS = 7_000_000;

export interface VideoRecipeOptions {
  /** Decode on the graphics card with this decoder. */
  hw?: HardwareDecoder;
  /** High-dynamic-range video is tone mapped; without ffmpeg's filters for it the build fails. */
  toneMap: boolean;
}

/** Whether this ffmpeg can tone-map the source, asked only of high-dynamic-range video. */
export const canToneMap = async (runner: FfmpegRunner, source: ProjectSource): Promise<boolean> =>
  source.info.hasVideo && isHdr(source.info) && (await hasToneMapFilters(runner));

export const TONE_MAP_UNAVAILABLE = 'HDR preview needs tone mapping filters that this ffmpeg does not have.';

const audioMap = (source: ProjectSource) =>
  source.info.audioStreamIndex !== undefined ? `0:${source.info.audioStreamIndex}?` : '0:a:0?';
const videoMap = (source: ProjectSource) =>
  source.info.videoStreamIndex !== undefined ? `0:${source.info.videoStreamIndex}` : '0:v:0';
const exactAudioMap = (source: ProjectSource) =>
  source.info.audioStreamIndex !== undefined ? `0:${source.info.audioStreamIndex}` : '0:a:0';

/** The channels of a sound copy: the source's, at most 2, and 2 when unknown. */
export function proxyChannels(channels: number | undefined): number {
  return typeof channels === 'number' && channels >= 1 ? Math.min(2, Math.floor(channels)) : 2;
}

function toneMapStep(source: ProjectSource, height: number | undefined, options: VideoRecipeOptions): string {
  if (!source.info.hasVideo || !isHdr(source.info)) return '';
  if (!options.toneMap) throw new Error(TONE_MAP_UNAVAILABLE);
  return hdrChain(source.info, height === undefined ? undefined : { height });
}

const ROTATION_STEPS: Record<number, string[]> = { 90: ['transpose=cclock'], 270: ['transpose=clock'], 180: ['hflip', 'vflip'] };

/** The 480-line target of a card's scaler, in the coded orientation the card hands frames over in. */
export function hardwareTarget(source: ProjectSource): { width: number; height: number } {
  const { width = 0, height = 0, rotation = 0 } = source.info;
  const wide = Math.max(2, 2 * Math.round((width * PROXY_HEIGHT) / height / 2));
  return rotation === 90 || rotation === 270 ? { width: PROXY_HEIGHT, height: wide } : { width: wide, height: PROXY_HEIGHT };
}

function videoChain(source: ProjectSource, options: VideoRecipeOptions): string {
  if (options.hw) {
    const format = isHdr(source.info) ? 'p010le' : 'nv12';
    const { width, height } = hardwareTarget(source);
    const rotation = (ROTATION_STEPS[source.info.rotation ?? 0] ?? []).flatMap((step) => [step, 'sidedata=mode=delete:type=DISPLAYMATRIX']);
    return [`scale_${options.hw}=w=${width}:h=${height}:format=${format}`, 'hwdownload', `format=${format}`, ...rotation, toneMapStep(source, undefined, options), 'setsar=1', fullRange(source)]
      .filter(Boolean)
      .join(',');
  }
  return [turnFilter(source.info), toneMapStep(source, PROXY_HEIGHT, options), 'scale=trunc(iw*sar/2)*2:ih,setsar=1', `scale=-2:${PROXY_HEIGHT}`, 'setsar=1', fullRange(source)]
    .filter(Boolean)
    .join(',');
}

/**
 * The matrix a copy's values are coded with, written into it: the copy keeps the source's matrix,
 * and a copy at 480 lines of untagged HD footage would otherwise be read as BT.601, as players read
 * untagged SD. A tone-mapped copy is BT.709. A BT.709 copy is full range: the page engine's software
 * video drawing weighs limited-range BT.709's blue wrongly (up to 12 levels off) and full range
 * right, and a graphics card draws both right.
 */
const matrixTag = (source: ProjectSource) =>
  codedInBt601(source.info) ? ['-colorspace', 'smpte170m'] : ['-colorspace', 'bt709', '-color_range', 'pc'];

/** The range step of a BT.709 copy: its values stretched to full range, the matrix kept. */
const fullRange = (source: ProjectSource) => (codedInBt601(source.info) ? '' : 'scale=out_range=pc');

/** The whole video copy's arguments, ending in the output path. */
export function videoProxyArgs(source: ProjectSource, output: string, options: VideoRecipeOptions): string[] {
  const decode = options.hw ? ['-noautorotate', '-hwaccel', options.hw, '-hwaccel_output_format', options.hw] : [];
  return [
    '-hide_banner', '-y',
    // The card's path turns the frames itself, so it reads every source as stored.
    ...(options.hw ? decode : turnInputArgs(source.info)),
    '-i', source.sourcePath,
    '-map', videoMap(source),
    '-map', audioMap(source),
    '-vf', videoChain(source, options),
    '-c:v', 'libx264', '-preset', 'ultrafast', '-crf', '30', '-g', '30', '-pix_fmt', 'yuv420p', ...matrixTag(source),
    '-c:a', 'aac', '-ac', '2', '-b:a', '160k',
    '-movflags', '+faststart',
    '-progress', 'pipe:1', '-nostats',
    output,
  ];
}

/**
 * A sound-only copy: AAC for "audio", 24-bit FLAC for "wav". Its sound is laid on the file's
 * timeline, so a track that starts after the file's picture plays as late from the copy, whose
 * container need not carry a start time (FLAC has none).
 */
export function soundProxyArgs(source: ProjectSource, kind: Exclude<ProxyKind, 'video'>, output: string): string[] {
  const channels = String(proxyChannels(source.info.audioChannels));
  const codec =
    kind === 'audio'
      ? ['-c:a', 'aac', '-ac', channels, '-b:a', '128k', '-movflags', '+faststart']
      : ['-c:a', 'flac', '-sample_fmt', 's32', '-bits_per_raw_sample', '24', '-ac', channels];
  return ['-hide_banner', '-y', '-i', source.sourcePath, '-map', exactAudioMap(source), '-vn', '-af', SOUND_ON_FILE_TIMELINE, ...codec, '-progress', 'pipe:1', '-nostats', output];
}

const nine = (n: number) => n.toFixed(9);

/**
 * One on-demand section: the video copy of [start, start + duration) with its source times kept,
 * decoded from `from`, a time at or before `start` where the decoder finds a keyframe.
 *
 * The player places the whole playlist by the earliest time of the first section it loads, taken
 * as that section's start, so every section's picture starts exactly at its start: its frames are
 * laid on the source's frame rate from there, choosing the picture at each frame as an export
 * does. The sound encoder's start-up packet comes before the section's start, where the player
 * does not count it; in the first section that time is below zero, which the muxer would otherwise
 * avoid by moving every time of the section later, so each playhead would show the frame before.
 */
export function sectionArgs(source: ProjectSource, start: number, duration: number, output: string, options: VideoRecipeOptions, from = start): string[] {
  const args = videoProxyArgs(source, output, options);
  const rate = source.info.frameRate;
  if (rate !== undefined && rate > 0) args[args.indexOf('-vf') + 1] += `,fps=fps=${rate}:start_time=${nine(start - from)}`;
  args.splice(args.indexOf('-i'), 0, '-ss', nine(from));
  args.splice(args.indexOf('-map'), 0, ...(from < start ? ['-ss', nine(start - from)] : []), '-t', nine(duration));
  args.splice(args.indexOf('-movflags'), 2);
  args.splice(args.length - 1, 0, '-ar', '48000', '-output_ts_offset', String(start), '-mpegts_copyts', '1', '-muxdelay', '0', '-muxpreload', '0', '-avoid_negative_ts', 'disabled', '-f', 'mpegts');
  return args;
}

/**
 * Whether a copy shows the source's picture as it is. Every copy, whole or in sections, is H.264
 * without alpha, so a picture with alpha (a cut-out above all) plays only from its own file: in a
 * copy its transparent parts would turn opaque and cover what lies under them.
 */
export const copyShowsPicture = (source: ProjectSource) => source.info.hasAlpha !== true;

/** Whether a source is worth decoding on the graphics card: a large H.264 or HEVC picture (HEVC only for sections). */
export function hardwareEligible(source: ProjectSource, use: 'copy' | 'sections'): boolean {
  const { videoCodec, hasAlpha, codedWidth, codedHeight, width, height, sampleAspectRatio } = source.info;
  const codecs = use === 'copy' ? ['hevc', 'h264'] : ['hevc'];
  return (
    videoCodec !== undefined &&
    codecs.includes(videoCodec) &&
    hasAlpha !== true &&
    codedWidth !== undefined &&
    codedHeight !== undefined &&
    width !== undefined &&
    height !== undefined &&
    codedWidth * codedHeight >= HARDWARE_MIN_PIXELS &&
    (sampleAspectRatio === undefined || sampleAspectRatio === 1)
  );
}

/** The page's memory of graphics-card decoders that could not convert a kind of footage. */
export class HardwareMemory {
  readonly #failed = new Set<string>();

  static combination(hw: HardwareDecoder, source: ProjectSource): string {
    return `${hw}:${source.info.videoCodec ?? 'unknown'}:${isHdr(source.info) ? 'hdr' : 'sdr'}`;
  }

  /** The decoders to try, in order, before the software path. */
  candidates(source: ProjectSource, use: 'copy' | 'sections'): HardwareDecoder[] {
    if (!hardwareEligible(source, use)) return [];
    return HARDWARE_DECODERS.filter((hw) => !this.#failed.has(HardwareMemory.combination(hw, source)));
  }

  failed(hw: HardwareDecoder, source: ProjectSource): void {
    this.#failed.add(HardwareMemory.combination(hw, source));
    console.debug(`[gpu-preview] ${hw} could not convert ${source.info.videoCodec ?? 'this'} footage; trying the next path`);
  }
}

/** The page's one memory of failed decoders, shared by whole copies and sections. */
export const hardwareMemory = new HardwareMemory();

/**
 * Runs a video encode on each graphics-card candidate in turn and then in software; a failure that
 * is not a cancellation is remembered and the next way is tried.
 */
export async function withHardwareCandidates<T>(
  source: ProjectSource,
  use: 'copy' | 'sections',
  signal: AbortSignal | undefined,
  encode: (hw: HardwareDecoder | undefined) => Promise<T>,
  memory: HardwareMemory = hardwareMemory,
): Promise<T> {
  for (const hw of memory.candidates(source, use)) {
    try {
      return await encode(hw);
    } catch (error) {
      if (signal?.aborted) throw error;
      memory.failed(hw, source);
    }
  }
  return encode(undefined);
}
