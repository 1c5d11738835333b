// Which encoder and path a take uses, found by trial: every candidate pipeline for a display or a
// camera, in a fixed order of preference, runs a 3-second trial recording and a speed test through
// the pages' ffmpeg runner; the verdicts are remembered in browser storage per source, per pipeline
// and per ffmpeg build, so that trials run once per machine and configuration. The take then uses
// the first pipeline that passed and fits the user's codec, encoder and container settings.

import { readStoredJson } from '../prefs/storage';
import {
  type CameraSource,
  type RecordingFormat,
  type RecordingPipeline,
  type RecordingPlatform,
  type ScreenSource,
  type VideoCodec,
  cameraGraph,
  cameraInputArgs,
  cameraOutputFps,
  captureDeviceArgs,
  codecOfEncoder,
  containerHoldsVideo,
  encoderFamily,
  isSoftwareEncoder,
  needsScaling,
  pixelFormatOf,
  recordingContainerArgs,
  recordingVideoEncoderArgs,
  scaledSize,
  screenCaptureGraph,
  screenInputArgs,
  VENDOR_AMD,
  VENDOR_INTEL,
  VENDOR_NVIDIA,
} from './recordingArgs';

/** A display or a camera as the trials see it; the pipeline is filled in per candidate. */
export type TrialSource =
  | ({ kind: 'screen' } & Omit<ScreenSource, 'pipeline'>)
  | ({ kind: 'camera' } & Omit<CameraSource, 'pipeline'>);

export type CodecSetting = 'auto' | VideoCodec;

const FAMILIES_BY_VENDOR: Readonly<Record<number, string>> = {
  [VENDOR_NVIDIA]: 'nvenc',
  [VENDOR_INTEL]: 'qsv',
  [VENDOR_AMD]: 'amf',
};

const HARDWARE_ORDER: readonly RecordingPipeline['path'][] = ['zero-copy', 'download'];
const HARDWARE_FAMILIES = ['nvenc', 'qsv', 'amf'] as const;
const SOFTWARE: readonly RecordingPipeline[] = [
  { encoder: 'libx264', path: 'download' },
  { encoder: 'libx265', path: 'download' },
  { encoder: 'libsvtav1', path: 'download' },
];

const samePipeline = (a: RecordingPipeline, b: RecordingPipeline) => a.encoder === b.encoder && a.path === b.path;

/** The pipelines to try for a source, best first. */
export function recordingEncoderCandidates(source: TrialSource): RecordingPipeline[] {
  if (source.platform === 'macos') {
    return ['hevc_videotoolbox', 'h264_videotoolbox', 'libx264', 'libx265', 'libaom-av1'].map((encoder) => ({
      encoder,
      path: 'download',
    }));
  }
  // The X server's frames are in system memory, so on Linux a hardware encoder is offered only on
  // the download path.
  const paths = source.platform === 'linux' ? (['download'] as const) : HARDWARE_ORDER;
  let list: RecordingPipeline[] = [];
  for (const codec of ['av1', 'hevc', 'h264'] as const) {
    for (const path of paths) {
      for (const family of HARDWARE_FAMILIES) list.push({ encoder: `${codec}_${family}`, path });
    }
  }
  const vendor = source.kind === 'screen' ? source.adapterVendor : undefined;
  const family = vendor !== undefined ? FAMILIES_BY_VENDOR[vendor] : undefined;
  if (family !== undefined) {
    const own = list.filter((p) => encoderFamily(p.encoder) === family);
    list = [...own, ...list.filter((p) => encoderFamily(p.encoder) !== family)];
  }
  if (source.kind === 'screen' && source.fps === 60 && vendor !== undefined && vendor > 0 && vendor !== VENDOR_NVIDIA) {
    const av1 = { encoder: 'av1_nvenc', path: 'zero-copy' } as const;
    const hevc = { encoder: 'hevc_nvenc', path: 'zero-copy' } as const;
    if (list.some((p) => samePipeline(p, av1)) && list.some((p) => samePipeline(p, hevc))) {
      list = list.filter((p) => !samePipeline(p, av1));
      list.splice(list.findIndex((p) => samePipeline(p, hevc)) + 1, 0, av1);
    }
  }
  return [
    ...list.filter((p) => p.path === 'zero-copy'),
    ...list.filter((p) => p.path === 'download'),
    ...SOFTWARE,
  ];
}

/** Whether the pipeline can serve the source at all. */
export function pipelineApplies(source: TrialSource, pipeline: RecordingPipeline): boolean {
  if (source.platform === 'macos') {
    const family = encoderFamily(pipeline.encoder);
    return pipeline.path === 'download' && (family === 'videotoolbox' || family === 'software');
  }
  if (source.kind === 'camera' || source.platform === 'linux') return pipeline.path === 'download';
  if (pipeline.path === 'download' || encoderFamily(pipeline.encoder) === 'qsv') return true;
  if (source.hmonitor === undefined && source.rotation !== 0) return false;
  return !needsScaling(source.width, source.height, source.resolution);
}

/** The av1_nvenc zero-copy pipeline on another vendor's display at 60 fps crosses adapters. */
export function showsCrossAdapterNote(source: TrialSource, pipeline: RecordingPipeline): boolean {
  return (
    source.kind === 'screen' &&
    pipeline.encoder === 'av1_nvenc' &&
    pipeline.path === 'zero-copy' &&
    source.adapterVendor !== undefined &&
    source.adapterVendor > 0 &&
    source.adapterVendor !== VENDOR_NVIDIA &&
    source.fps === 60
  );
}

// ---- trial command lines ----------------------------------------------------------------------

export interface TrialOutput {
  format: RecordingFormat;
  path: string;
}

const TRIAL_SECONDS = '3';

function outputArgs(codec: VideoCodec, output: TrialOutput | undefined): string[] {
  return output ? [...recordingContainerArgs(output.format, codec), output.path] : ['-f', 'null', '-'];
}

export function screenTrialArgs(source: ScreenSource, output?: TrialOutput): string[] {
  return [
    '-hide_banner', '-loglevel', 'info',
    ...captureDeviceArgs(source),
    ...screenInputArgs(source),
    '-filter_complex', screenCaptureGraph(source),
    '-map', '[v]',
    ...recordingVideoEncoderArgs(source),
    '-t', TRIAL_SECONDS,
    ...outputArgs(codecOfEncoder(source.pipeline.encoder), output),
  ];
}

export function cameraTrialArgs(source: CameraSource, output?: TrialOutput): string[] {
  const fps = cameraOutputFps(source.outputFps);
  return [
    '-hide_banner', '-loglevel', 'info',
    ...cameraInputArgs(source, false),
    '-filter_complex', cameraGraph(source, true),
    '-map', '[v]',
    ...recordingVideoEncoderArgs({ pipeline: source.pipeline, quality: source.quality, fps }),
    '-t', TRIAL_SECONDS,
    ...outputArgs(codecOfEncoder(source.pipeline.encoder), output),
    '-map', '[pv]', '-c:v', 'mjpeg', '-q:v', '5', '-t', TRIAL_SECONDS, '-f', 'null', '-',
  ];
}

type PipelinedSource = ({ kind: 'screen' } & ScreenSource) | ({ kind: 'camera' } & CameraSource);

/** The size a source's take is written at. */
export function trialSize(source: TrialSource): { width: number; height: number } {
  return scaledSize(source.width, source.height, source.resolution);
}

const trialFps = (source: TrialSource) => (source.kind === 'camera' ? cameraOutputFps(source.outputFps) : source.fps);

/** A synthetic picture at the take's size and rate through the encoder, output thrown away. */
export function encoderSpeedTestArgs(source: PipelinedSource, seconds = 3): string[] {
  const size = trialSize(source);
  const fps = trialFps(source);
  return [
    '-hide_banner', '-loglevel', 'error', '-nostats', '-progress', 'pipe:1',
    '-f', 'lavfi', '-i', `testsrc2=size=${size.width}x${size.height}:rate=${fps}`,
    '-frames:v', String(fps * seconds),
    '-pix_fmt', pixelFormatOf(source.pipeline.encoder),
    ...recordingVideoEncoderArgs({ pipeline: source.pipeline, quality: source.quality, fps }),
    '-f', 'null', '-',
  ];
}

/** The last "speed=<n>x" factor of the output; undefined when there is none above 0. */
export function readEncoderSpeed(text: string): number | undefined {
  let speed: number | undefined;
  for (const line of text.split(/\r?\n/)) {
    const match = /^speed=\s*(\d+(?:\.\d+)?|\.\d+)x/.exec(line);
    if (match) speed = Number(match[1]);
  }
  return speed !== undefined && Number.isFinite(speed) && speed > 0 ? speed : undefined;
}

/** Frames the stall probe reported missing: the last three digits of each negative print. */
export function countMissedFrames(text: string): number {
  let missed = 0;
  // Without "-nostats" the encoder's status line, ended by a carriage return, shares a line of the
  // log with the next print.
  for (const line of text.split(/\r\n|\r|\n/)) {
    const match = /(?:^|\])\s*-(\d+)(?:\.\d+)?\s*$/.exec(line);
    if (!match) continue;
    const n = Number(match[1]);
    if (n >= 1000 && n !== 9090909) missed += n % 1000;
  }
  return missed;
}

export const speedThreshold = (encoder: string) => (isSoftwareEncoder(encoder) ? 1.25 : 1.1);
export const minimumTrialPackets = (fps: number) => Math.floor(fps * 3 * 0.9);
export const missedFrameLimit = (fps: number) => Math.max(6, Math.ceil(fps * 3 * 0.05));

// ---- the verdict store ------------------------------------------------------------------------

const platformOf = (platform: RecordingPlatform | undefined) => platform ?? 'windows';

export function sourceKey(source: TrialSource): string {
  const platform = platformOf(source.platform);
  if (source.kind === 'camera') {
    return `${platform}:camera:${source.device}:${source.width}x${source.height}@${source.deviceFps}>${cameraOutputFps(source.outputFps)}+pv2+e9`;
  }
  const wgc = source.hmonitor !== undefined ? `wgc:${source.adapterVendor ?? 0}:` : '';
  return `${platform}:${wgc}${source.adapter}:${source.output}:${source.rotation}:${source.width}x${source.height}:${source.resolution}@${source.fps}+e9`;
}

export const verdictKey = (source: TrialSource, pipeline: RecordingPipeline) =>
  `${sourceKey(source)}:${pipeline.encoder}:${pipeline.path}`;

const MAX_VERDICTS = 1000;
// An older key carried one more number right after "wgc:".
const OLDER_WGC_KEY = /^([A-Za-z]+:wgc:)\d+:(\d+:\d+:\d+:\d+:\d+x\d+)/;

/** The stored verdicts that count for this ffmpeg build ("ffmpeg" is its "-version" first line). */
export function readVerdicts(text: string | null, ffmpeg: string): Map<string, boolean> {
  const verdicts = new Map<string, boolean>();
  const stored = readStoredJson(text);
  if (typeof stored !== 'object' || stored === null) return verdicts;
  const record = stored as { ffmpeg?: unknown; verdicts?: unknown };
  if (record.ffmpeg !== ffmpeg || typeof record.verdicts !== 'object' || record.verdicts === null) return verdicts;
  let read = 0;
  for (const [key, value] of Object.entries(record.verdicts as Record<string, unknown>)) {
    if (read >= MAX_VERDICTS) break;
    read += 1;
    if (typeof value !== 'boolean') continue;
    verdicts.set(key.replace(OLDER_WGC_KEY, '$1$2'), value);
  }
  return verdicts;
}

export function writeVerdicts(ffmpeg: string, verdicts: ReadonlyMap<string, boolean>): string {
  return JSON.stringify({ ffmpeg, verdicts: Object.fromEntries(verdicts) });
}

// ---- the pick ---------------------------------------------------------------------------------

/** Among the working pipelines that fit the settings, the chosen encoder's, else the first. */
export function pickEncoderPipeline(
  available: readonly RecordingPipeline[],
  codec: CodecSetting,
  encoder: string,
  format: RecordingFormat,
): RecordingPipeline | undefined {
  const fitting = available.filter((p) => {
    const family = codecOfEncoder(p.encoder);
    return containerHoldsVideo(format, family) && (codec === 'auto' || codec === family);
  });
  return fitting.find((p) => p.encoder === encoder) ?? fitting[0];
}

/** The candidates of a scan: every one for "all"; for "selected" those that fit, chosen encoder first. */
export function scanCandidates(
  source: TrialSource,
  scope: 'all' | 'selected',
  codec: CodecSetting,
  encoder: string,
  format: RecordingFormat,
): RecordingPipeline[] {
  const all = recordingEncoderCandidates(source);
  if (scope === 'all') return all;
  const fitting = all.filter((p) => {
    const family = codecOfEncoder(p.encoder);
    return containerHoldsVideo(format, family) && (codec === 'auto' || codec === family);
  });
  return [...fitting.filter((p) => p.encoder === encoder), ...fitting.filter((p) => p.encoder !== encoder)];
}

// ---- labels -----------------------------------------------------------------------------------

export const CODEC_LABELS: Readonly<Record<VideoCodec, string>> = { h264: 'H.264', hevc: 'HEVC (H.265)', av1: 'AV1' };
const ENCODER_NAMES: Readonly<Record<string, string>> = {
  nvenc: 'NVIDIA NVENC',
  qsv: 'Intel Quick Sync',
  amf: 'AMD AMF',
  videotoolbox: 'Apple VideoToolbox',
  libx264: 'CPU (x264)',
  libx265: 'CPU (x265)',
  libsvtav1: 'CPU (SVT-AV1)',
  'libaom-av1': 'CPU (libaom)',
};

/** "<codec> · <kind>", as the settings card shows a pipeline and the recording log keeps it. */
export function encoderLabel(pipeline: RecordingPipeline): string {
  const family = encoderFamily(pipeline.encoder);
  const name = ENCODER_NAMES[family === 'software' ? pipeline.encoder : family] ?? pipeline.encoder;
  const kind =
    family === 'software'
      ? `Processor encoding · ${name}`
      : `GPU encoding · ${name}${pipeline.path === 'download' ? ' (with copy)' : ''}`;
  return `${CODEC_LABELS[codecOfEncoder(pipeline.encoder)]} · ${kind}`;
}
