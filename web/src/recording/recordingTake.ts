// How the recorder pages assemble a take: the file's folder and name, the sources made from the
// chosen display or camera and the settings, the sound set-up around the loopback inputs the core
// prepared, the builder of the take's kind, the forms of the ffmpeg in use, and the request that
// starts it.

import { platformName } from '../core/platform';
import * as fs from '../core/fs';
import { join, resolveDirectory } from '../core/path';
import { adaptArguments, ffmpegForms, type FfmpegForms } from '../media/ffmpegForms';
import { ffmpegRunner } from '../media/ffmpegRunner';
import type { DisplayEntry, RecordingUsageMode, StartRequest } from './recorderCore';
import { recordingAudioEncodingOf, type RecorderPrefs } from './recorderPrefs';
import {
  type AudioSetup,
  type CameraSource,
  type RecordingPlatform,
  type ScreenSource,
  audioRecordingArgs,
  cameraRecordingArgs,
  defaultRecordingName,
  recordingExtension,
  screenRecordingArgs,
} from './recordingArgs';

export const RECORDINGS_FOLDER_NAME = 'Lumenquill Recordings';

/** The platform the builders write for, from the value the desktop shell gives the pages. */
export function recordingPlatform(): RecordingPlatform {
  const name = platformName();
  return name === 'macos' || name === 'linux' ? name : 'windows';
}

/** "Lumenquill Recordings" in the user's Videos folder, made with its parents when missing. */
export async function defaultRecordingFolder(): Promise<string> {
  const folder = await resolveDirectory('Video', RECORDINGS_FOLDER_NAME);
  await fs.mkdir(folder, { recursive: true }).catch(() => undefined);
  return folder;
}

/** The screen as the builders and trials take it, from a display of "list_displays". */
export function screenSourceOf(
  display: DisplayEntry,
  prefs: Pick<RecorderPrefs, 'fps' | 'resolution' | 'captureCursor' | 'quality'>,
  platform: RecordingPlatform,
): Omit<ScreenSource, 'pipeline'> {
  const source: Omit<ScreenSource, 'pipeline'> = {
    platform,
    adapterVendor: display.vendorId,
    refreshHz: display.refreshHz,
    adapter: display.adapter,
    output: display.output,
    width: display.width,
    height: display.height,
    rotation: display.rotation,
    fps: prefs.fps,
    resolution: prefs.resolution,
    captureCursor: prefs.captureCursor,
    quality: prefs.quality,
  };
  // The monitor handle selects capture by handle, which only the Windows graphics capture has.
  if (platform === 'windows') source.hmonitor = display.hmonitor;
  if (platform === 'linux') Object.assign(source, { x11: display.x11, x: display.x, y: display.y });
  return source;
}

/** The loopback inputs the core prepared for a take (absent where not asked for). */
export interface PreparedInputs {
  desktop?: string | null;
  mic?: string | null;
  cameraPreview?: string | null;
  cameraInput?: string | null;
}

export function audioSetupOf(prefs: RecorderPrefs, prepared: PreparedInputs): AudioSetup {
  return {
    mic: prepared.mic ?? undefined,
    desktop: prepared.desktop ?? undefined,
    layout: prefs.layout,
    encoding: recordingAudioEncodingOf(prefs),
  };
}

export type TakeKind =
  | { kind: 'screen'; source: ScreenSource }
  | { kind: 'camera'; source: CameraSource }
  | { kind: 'audio'; voiceover?: boolean };

export interface TakePlan {
  take: TakeKind;
  prefs: RecorderPrefs;
  prepared: PreparedInputs;
  /** The recordings folder when the settings name none. */
  defaultFolder: string;
  forms: FfmpegForms;
  at?: Date;
  /** The usage mode when the page's own kind of take decides it (the quick-record dialogs). */
  usageMode?: RecordingUsageMode;
}

/** The argument forms of the ffmpeg the takes run with. */
export async function takeForms(): Promise<FfmpegForms> {
  const runner = await ffmpegRunner();
  return ffmpegForms(() => runner.run(['-hide_banner', '-version']));
}

function usageModeOf(take: TakeKind, prefs: RecorderPrefs): RecordingUsageMode {
  if (take.kind === 'audio') return take.voiceover ? 'voiceover' : 'audio';
  if (prefs.captureMode === 'both') return 'screen_camera';
  return take.kind;
}

/** The start request of a single take; throws the builders' sentences. */
export async function buildTakeRequest(plan: TakePlan): Promise<StartRequest> {
  const { take, prefs, prepared } = plan;
  const folder = prefs.folder ?? plan.defaultFolder;
  const soundOnly = take.kind === 'audio';
  const name = `${defaultRecordingName(plan.at ?? new Date())}.${recordingExtension(prefs.format, soundOnly)}`;
  const outputPath = await join(folder, name);
  const audio = audioSetupOf(prefs, prepared);
  let args: string[];
  if (take.kind === 'screen') {
    args = screenRecordingArgs(take.source, audio, outputPath, prefs.format);
  } else if (take.kind === 'camera') {
    const preview = take.source.liveInput === undefined ? (prepared.cameraPreview ?? undefined) : undefined;
    args = cameraRecordingArgs(take.source, audio, outputPath, prefs.format, preview);
  } else {
    args = audioRecordingArgs(audio, outputPath, prefs.format);
  }
  const request: StartRequest = {
    usageMode: plan.usageMode ?? usageModeOf(take, prefs),
    audioOnly: soundOnly,
    ffmpegArgs: adaptArguments(args, plan.forms),
    outputPath,
  };
  if (audio.mic !== undefined && prefs.micDeviceId !== null) request.micDeviceId = prefs.micDeviceId;
  if (audio.desktop !== undefined && prefs.desktopDeviceId !== null) request.desktopDeviceId = prefs.desktopDeviceId;
  return request;
}
