// Posters: one typical frame of a video, made once with ffmpeg and kept in the preview cache. Only
// keyframes are decoded and ffmpeg's thumbnail filter picks the most typical of the sampled ones.
// Requests for the same poster share one extraction; at most four run at once, and one whose last
// requester lets go is dropped or stopped.
//
// A poster is made from the picture as the file holds it: views that show a turned source turn it
// themselves, so one poster serves every turn.

import * as fs from '../core/fs';
import { mediaAddress } from '../project/store/files';
import type { ProjectSource } from '../project/model/sources';
import { abortError, ffmpegRunner, isAbortError, type FfmpegRunner } from './ffmpegRunner';
import { cacheKey, markPosterComplete, preparePosterTarget, readCachedPoster, RECIPES } from './previewCache';
import { mediaJobs, threadLimitedRunner } from './scheduler';

export interface PosterOptions {
  width?: number;
  quality?: number;
  /** Where the sampling starts, as a share of the duration. */
  startFraction?: number;
  windowSec?: number;
  rate?: number;
  count?: number;
}

const whole = (value: number | undefined) => (value !== undefined && Number.isFinite(value) ? Math.trunc(value) : 0);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The ffmpeg arguments that write the poster of the video at `path` to `output`. */
export function posterArgs(
  path: string,
  output: string,
  duration: number,
  options: PosterOptions = {},
  input: { videoStreamIndex?: number } = {},
): string[] {
  const width = Math.floor(Math.max(32, whole(options.width) || 320) / 2) * 2;
  const quality = whole(options.quality) === 0 ? 3 : clamp(whole(options.quality), 2, 31);
  const windowSec = options.windowSec !== undefined && options.windowSec > 0 ? options.windowSec : 3;
  const rate = options.rate !== undefined && options.rate > 0 ? options.rate : 30;
  const count = options.count === undefined ? 90 : clamp(whole(options.count), 2, 600);
  const fraction = clamp(options.startFraction ?? 0.1, 0, 1);
  const start = !Number.isFinite(duration) || duration <= windowSec ? 0 : duration * fraction;
  const map = input.videoStreamIndex === undefined ? '0:V:0' : `0:${input.videoStreamIndex}`;
  const chain = ['scale=trunc(iw*sar/2)*2:ih,setsar=1', `scale=${width}:-2,fps=${rate},thumbnail=${count},format=yuvj420p`];
  return [
    '-hide_banner', '-y', '-skip_frame', 'nokey', '-ss', start.toFixed(6), '-t', windowSec.toFixed(6),
    '-i', path, '-map', map, '-frames:v', '1', '-vf', chain.join(','), '-q:v', String(quality), output,
  ];
}

/** The poster's cache key: the file's identity without its turn, with the duration to 3 decimals. */
export function posterKey(source: ProjectSource): string {
  const { info } = source;
  return cacheKey(
    {
      sourcePath: source.sourcePath,
      duration: Math.round(info.duration * 1000) / 1000,
      sizeBytes: info.sizeBytes,
      sourceVersion: info.sourceVersion,
      videoStreamIndex: info.videoStreamIndex,
      audioStreamIndex: info.audioStreamIndex,
      colorTransfer: info.colorTransfer,
      colorPrimaries: info.colorPrimaries,
      colorSpace: info.colorSpace,
      colorRange: info.colorRange,
    },
    RECIPES.poster,
  );
}

const nameOf = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

async function extract(runner: FfmpegRunner, source: ProjectSource, key: string, signal: AbortSignal): Promise<string | null> {
  const cached = await readCachedPoster(key);
  if (cached) return cached;
  let target: string;
  try {
    target = await preparePosterTarget(key);
  } catch (error) {
    console.warn('[poster] cache preparation failed', error);
    return null;
  }
  const run = (startFraction: number) =>
    mediaJobs.runScheduled(
      signal,
      () => runner.run(posterArgs(source.sourcePath, target, source.info.duration, { startFraction }, source.info), { signal }),
      { priority: 'visible' },
    );
  const name = nameOf(source.sourcePath);
  try {
    await run(0.1);
  } catch (error) {
    if (isAbortError(error)) throw error;
    console.warn(`[poster] extraction failed for ${name}`, error);
    return null;
  }
  // A short clip may have no keyframe after the usual start: sample from its beginning instead.
  if (!(await fs.exists(target)) && Number.isFinite(source.info.duration) && source.info.duration > 3) {
    try {
      await run(0);
    } catch (error) {
      if (isAbortError(error)) throw error;
      console.warn(`[poster] fallback extraction failed for ${name}`, error);
      return null;
    }
  }
  if (!(await fs.exists(target))) return null;
  await markPosterComplete(key);
  return mediaAddress(target);
}

interface Job {
  subscribers: number;
  controller: AbortController;
  promise: Promise<string | null>;
}

const AT_ONCE = 4;

/** The page's poster extractions. */
export class PosterQueue {
  readonly #jobs = new Map<string, Job>();
  readonly #waiting: (() => void)[] = [];
  #running = 0;

  constructor(private readonly runner: () => Promise<FfmpegRunner> = async () => threadLimitedRunner(await ffmpegRunner())) {}

  /** The poster's address once made (null when it cannot be made), and the release of this request. */
  request(source: ProjectSource): { promise: Promise<string | null>; release: () => void } {
    const key = posterKey(source);
    let job = this.#jobs.get(key);
    if (!job) {
      const controller = new AbortController();
      const made: Job = { subscribers: 0, controller, promise: this.#run(source, key, controller.signal) };
      made.promise.finally(() => {
        if (this.#jobs.get(key) === made) this.#jobs.delete(key);
      }).catch(() => undefined);
      this.#jobs.set(key, made);
      job = made;
    }
    job.subscribers += 1;
    const shared = job;
    let released = false;
    return {
      promise: shared.promise,
      release: () => {
        if (released) return;
        released = true;
        shared.subscribers -= 1;
        if (shared.subscribers === 0) {
          this.#jobs.delete(key);
          shared.controller.abort(abortError('poster no longer wanted'));
        }
      },
    };
  }

  async #run(source: ProjectSource, key: string, signal: AbortSignal): Promise<string | null> {
    try {
      await this.#slot(signal);
    } catch {
      return null;
    }
    try {
      return await extract(await this.runner(), source, key, signal);
    } catch (error) {
      if (!isAbortError(error)) console.warn(`[poster] extraction crashed for ${nameOf(source.sourcePath)}`, error);
      return null;
    } finally {
      this.#running -= 1;
      this.#waiting.shift()?.();
    }
  }

  #slot(signal: AbortSignal): Promise<void> {
    if (this.#running < AT_ONCE) {
      this.#running += 1;
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const start = () => {
        signal.removeEventListener('abort', cancel);
        this.#running += 1;
        resolve();
      };
      const cancel = () => {
        const at = this.#waiting.indexOf(start);
        if (at >= 0) this.#waiting.splice(at, 1);
        reject(abortError('poster no longer wanted'));
      };
      this.#waiting.push(start);
      signal.addEventListener('abort', cancel, { once: true });
    });
  }
}

export const posters = new PosterQueue();
