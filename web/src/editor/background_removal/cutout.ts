// Background removal as the page runs it: the core's job writes a WebM with transparency of the
// clip's source at a work size (the shorter side at most 1080), which the page verifies by size
// and timing before it takes its final name. The background-removal model is downloaded first
// when the core does not have it.

import { askedOnce, invoke, isDesktop, runCoreJob } from '../../core';
import type { FfmpegRunner } from '../../media/ffmpegRunner';
import type { ProjectClip } from '../../project/model/clips';
import { normalizeBackgroundRemoval, playingPicturePath, type BackgroundRemoval } from '../../project/model/clipLook';
import type { ProjectSource } from '../../project/model/sources';
import { ensureFolder, fileSize, projectsFolder, renameWithRetry } from '../../project/store/files';
import { frameRateFraction } from '../clip_ops/speed';

export type CutoutFailureCode = 'selectVideoClip' | 'videoSizeUnavailable' | 'videoFrameRateUnavailable' | 'backgroundFileMissing' | 'backgroundTimingUnverified';

export const CUTOUT_FAILURE_TEXT: Record<CutoutFailureCode, string> = {
  selectVideoClip: 'Select a video clip.',
  videoSizeUnavailable: 'Could not read this video\u2019s size.',
  videoFrameRateUnavailable: 'Could not read this video\u2019s frame rate.',
  backgroundFileMissing: 'Background removal did not produce a file.',
  backgroundTimingUnverified: 'Background removal could not be verified without changing its timing.',
};

export class CutoutFailure extends Error {
  constructor(readonly code: CutoutFailureCode) {
    super(CUTOUT_FAILURE_TEXT[code]);
    this.name = 'ProcessingFailure';
  }
}

export type CutoutStage = 'waitingToRemoveBackground' | 'downloadingBackgroundModel' | 'removingBackground';
export interface StageDisplay {
  code: CutoutStage;
  percent?: number;
}

/** The work frame: the shorter side brought down to 1080 at most, each side a multiple of 4. */
export function cutoutFrameSize(width: number, height: number): { width: number; height: number } {
  if (!(Number.isFinite(width) && width > 0 && Number.isFinite(height) && height > 0)) throw new RangeError(`Invalid source size ${width}x${height}`);
  const scale = Math.min(1, 1080 / Math.min(width, height));
  const side = (v: number) => Math.max(4, Math.floor((v * scale) / 4 + 1e-9) * 4);
  return { width: side(width), height: side(height) };
}

export const cutoutFileName = (id: string, partial: boolean) => `cutout-${id}${partial ? '.part' : ''}.webm`;

export const backgroundRemovalAvailable = askedOnce('background_removal_available', 'background-removal');

export async function backgroundModelStatus(): Promise<{ ready: boolean; bytes: number }> {
  if (!isDesktop()) return { ready: false, bytes: 0 };
  return invoke<{ ready: boolean; bytes: number }>('background_removal_model_status');
}

export interface CutoutJob {
  inputPath: string;
  outputPath: string;
  width: number;
  height: number;
  fpsNum: number;
  fpsDen: number;
  duration: number;
}

export function runCutoutJob(job: CutoutJob, { signal, onProgress }: { signal?: AbortSignal; onProgress?: (f: number) => void } = {}) {
  if (signal?.aborted) return Promise.reject(signal.reason);
  const jobId = crypto.randomUUID();
  return runCoreJob<{ jobId?: string; fraction?: number }>(
    {
      event: 'background-removal-progress',
      command: 'remove_background',
      args: { job: { jobId, ...job } },
      cancel: 'cancel_background_removal',
      cancelArgs: { jobId },
      cancelWarning: '[background-removal] cancel failed',
      progress: (p) => (p?.jobId === jobId && typeof p.fraction === 'number' ? p.fraction : undefined),
    },
    signal,
    onProgress,
  );
}

interface ModelDownload {
  done: Promise<void>;
  stop: AbortController;
  fraction: number;
  waiting: Set<{ onProgress?: (f: number) => void }>;
}

// The core runs one download of the model at a time and refuses a second, so the page's jobs share
// one: a clip started while it runs waits for it rather than failing.
let modelDownload: ModelDownload | undefined;
// A download stopped because no job waited for it any more ends in the core a moment later; the
// next one starts after it, not into the core's refusal.
let stopping: Promise<unknown> = Promise.resolve();

function startModelDownload(): ModelDownload {
  const download: ModelDownload = { done: Promise.resolve(), stop: new AbortController(), fraction: 0, waiting: new Set() };
  download.done = stopping
    .then(() =>
      runCoreJob<{ downloaded?: number; total?: number }>(
        {
          event: 'background-removal-model-progress',
          command: 'download_background_removal_model',
          args: {},
          cancel: 'cancel_background_removal_model_download',
          cancelArgs: {},
          cancelWarning: '[background-removal] download cancel failed',
          progress: (p) => (typeof p?.downloaded === 'number' && typeof p.total === 'number' && p.total > 0 ? Math.min(1, p.downloaded / p.total) : undefined),
        },
        download.stop.signal,
        (fraction) => {
          download.fraction = fraction;
          for (const waiter of download.waiting) waiter.onProgress?.(fraction);
        },
      ),
    )
    .finally(() => {
      if (modelDownload === download) modelDownload = undefined;
    });
  return download;
}

/**
 * Fetches the model, or waits for the fetch already under way, with its progress; fails only when
 * that fetch fails. An abort stops this caller's wait, and the fetch itself once no one waits.
 */
export function downloadBackgroundModel({ signal, onProgress }: { signal?: AbortSignal; onProgress?: (f: number) => void } = {}): Promise<void> {
  if (signal?.aborted) return Promise.reject(signal.reason);
  const download = (modelDownload ??= startModelDownload());
  const waiter = { onProgress };
  download.waiting.add(waiter);
  if (download.fraction > 0) onProgress?.(download.fraction);
  return new Promise<void>((resolve, reject) => {
    const leave = () => {
      download.waiting.delete(waiter);
      signal?.removeEventListener('abort', abort);
    };
    const abort = () => {
      leave();
      if (download.waiting.size === 0) {
        if (modelDownload === download) modelDownload = undefined;
        stopping = download.done.catch(() => undefined);
        download.stop.abort(signal?.reason);
      }
      reject(signal?.reason);
    };
    signal?.addEventListener('abort', abort, { once: true });
    download.done.then(
      () => (leave(), resolve()),
      (error: unknown) => (leave(), reject(error)),
    );
  });
}

export const showsVideo = (clip: ProjectClip, source: ProjectSource | undefined) =>
  source !== undefined && source.info.hasVideo === true && source.info.isImage !== true && clip.videoEnabled !== false;

/** The file the preview shows for a clip's picture in place of its source: its cut-out, while it plays one. */
export function shownCutoutPath(clip: ProjectClip): string | undefined {
  const removal = normalizeBackgroundRemoval(clip.backgroundRemoval);
  return clip.videoEnabled !== false && removal ? playingPicturePath({ backgroundRemoval: removal }) : undefined;
}

/** Whether the inspector's Effects tab offers a clip the AI background removal (where it is available): a media clip showing a video picture. */
export const offersBackgroundRemoval = (clip: ProjectClip, source: ProjectSource | undefined) =>
  showsVideo(clip, source) && clip.text === undefined && clip.effect === undefined;

export interface RemoveOptions {
  signal: AbortSignal;
  onStage?: (text: string, display: StageDisplay) => void;
  runner: FfmpegRunner;
  /** The core's job; the real one by default. */
  job?: typeof runCutoutJob;
}

export async function removeClipBackground(clip: ProjectClip, source: ProjectSource, options: RemoveOptions): Promise<BackgroundRemoval> {
  const { signal, runner, onStage } = options;
  const check = () => {
    if (signal.aborted) throw signal.reason;
  };
  if (!showsVideo(clip, source)) throw new CutoutFailure('selectVideoClip');
  const { width: w, height: h, frameRate, duration } = source.info;
  if (!(typeof w === 'number' && w > 0 && typeof h === 'number' && h > 0)) throw new CutoutFailure('videoSizeUnavailable');
  const fps = frameRateFraction(frameRate ?? Number.NaN);
  if (!fps) throw new CutoutFailure('videoFrameRateUnavailable');
  check();
  const size = cutoutFrameSize(w, h);
  const folder = await ensureFolder(`${await projectsFolder()}/cutouts`);
  const id = crypto.randomUUID();
  const partial = `${folder}/${cutoutFileName(id, true)}`;
  const final = `${folder}/${cutoutFileName(id, false)}`;
  let kept = false;
  try {
    onStage?.('Removing background… 0%', { code: 'removingBackground', percent: 0 });
    await (options.job ?? runCutoutJob)(
      { inputPath: source.sourcePath, outputPath: partial, width: size.width, height: size.height, fpsNum: fps.num, fpsDen: fps.den, duration },
      {
        signal,
        onProgress: (f) => {
          const percent = Math.round(f * 100);
          onStage?.(`Removing background… ${percent}%`, { code: 'removingBackground', percent });
        },
      },
    );
    check();
    if (!((await fileSize(partial)) ?? 0)) throw new CutoutFailure('backgroundFileMissing');
    const probed = JSON.parse(await runner.probe(['-v', 'error', '-show_streams', '-show_format', '-of', 'json', partial], signal)) as {
      streams?: { codec_type?: string; width?: number; height?: number }[];
      format?: { duration?: string | number };
    };
    const video = probed.streams?.find((s) => s.codec_type === 'video');
    const length = Number(probed.format?.duration);
    if (!video || video.width !== size.width || video.height !== size.height || !(length > 0) || Math.abs(length - duration) > 0.2) {
      throw new CutoutFailure('backgroundTimingUnverified');
    }
    check();
    await renameWithRetry(partial, final);
    check();
    kept = true;
    return { version: 1, path: final, width: size.width, height: size.height };
  } finally {
    await runner.removeFile(partial);
    if (!kept) await runner.removeFile(final);
  }
}

export const discardCutout = (runner: FfmpegRunner, record: BackgroundRemoval) => runner.removeFile(record.path);
