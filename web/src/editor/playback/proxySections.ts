// On-demand sections: a source the browser engine cannot play is given to it as a playlist of short
// MPEG-TS sections that ffmpeg transcodes while the user watches. Each section is made once per
// file version and kept in the preview cache; sections carry their true source times, so the
// player's clock is the source's.

import * as fs from '../../core/fs';
import type { ProjectSource } from '../../project/model/sources';
import { abortError, isAbortError, type FfmpegRunner } from '../../media/ffmpegRunner';
import {
  cacheKey,
  markSegmentComplete,
  prepareSegmentTarget,
  readCachedPreviewSegment,
  RECIPES,
} from '../../media/previewCache';
import { mediaJobs, threadLimitedRunner, type JobPriority } from '../../media/scheduler';
import { canToneMap, sectionArgs, withHardwareCandidates } from './proxyRecipes';

export const TS_PACKET = 188;
export const OUTSIDE_SOURCE = 'Preview section is outside the source.';
export const INVALID_DURATION = 'Invalid preview duration.';
export const INCOMPLETE_SECTION = 'Preview section was not written completely.';
const MAX_SECTIONS = 1_000_000;

/** The whole number of frames closest to 2 seconds, in seconds. */
export function sectionLength(frameRate: number | undefined): number {
  const rate = frameRate !== undefined && frameRate > 0 ? frameRate : 30;
  return Math.max(1, Math.round(2 * rate)) / rate;
}

export function sectionCount(duration: number, length: number): number {
  const count = Math.ceil(duration / length);
  if (!Number.isFinite(count) || count < 1 || count > MAX_SECTIONS) throw new Error(INVALID_DURATION);
  return count;
}

export function sectionRange(index: number, duration: number, length: number): { start: number; duration: number } {
  const start = index * length;
  if (!Number.isInteger(index) || index < 0 || !(start < duration)) throw new Error(OUTSIDE_SOURCE);
  return { start, duration: Math.min(length, duration - start) };
}

const nine = (n: number) => n.toFixed(9);

export function playlistText(duration: number, length: number): string {
  const count = sectionCount(duration, length);
  const lines = ['#EXTM3U', '#EXT-X-VERSION:3', `#EXT-X-TARGETDURATION:${Math.ceil(length)}`, '#EXT-X-MEDIA-SEQUENCE:0', '#EXT-X-PLAYLIST-TYPE:VOD'];
  for (let i = 0; i < count; i += 1) lines.push(`#EXTINF:${nine(sectionRange(i, duration, length).duration)},`, `${i}.ts`);
  lines.push('#EXT-X-ENDLIST');
  return lines.join('\n');
}

const shortest = (n: number) => String(Number(n.toPrecision(15)));

function facts(source: ProjectSource) {
  return { ...source.info, sourcePath: source.sourcePath, duration: source.info.duration };
}

/** The cache key of one section of a source. */
export function sectionKey(source: ProjectSource, index: number): string {
  const length = sectionLength(source.info.frameRate);
  const { start, duration } = sectionRange(index, source.info.duration, length);
  const proxyKey = cacheKey(facts(source), RECIPES.videoProxy);
  return cacheKey(facts(source), `playback-ts:v2:${proxyKey}:${shortest(start)}:${shortest(duration)}`);
}

const KEYFRAME_REACH = 4;
const FRAME_TIME_SLACK = 1e-4;

/** The keyframe probe of a source's picture from `from` to `to`, seconds on the file's own clock. */
const keyframeArgs = (source: ProjectSource, from: number | null, to: number) => [
  '-v', 'error',
  '-select_streams', source.info.videoStreamIndex !== undefined ? String(source.info.videoStreamIndex) : 'V:0',
  '-show_entries', 'packet=pts_time,dts_time,flags',
  '-of', 'csv=p=0',
  '-read_intervals', `${from === null ? '' : nine(from)}%${nine(to)}`,
  '-i', source.sourcePath,
];

/**
 * Where a section's decoding starts, in source seconds: at the last keyframe shown at or before
 * `start`, from its decode time. A seek into a file with no index of its keyframes (MPEG-TS above
 * all) lands on whatever picture lies there, and the decoder shows nothing until the next keyframe,
 * which may come seconds later or never; so the keyframe is looked for in ever longer stretches
 * before the start, up to the file's beginning, each read a second past it as a keyframe can come
 * after pictures that are shown before it. A probe that fails leaves the seek at `start`.
 */
async function decodeFrom(runner: FfmpegRunner, source: ProjectSource, start: number, signal?: AbortSignal): Promise<number> {
  if (start <= 0) return 0;
  try {
    const origin = Number.parseFloat(await runner.probe(['-v', 'error', '-show_entries', 'format=start_time', '-of', 'csv=p=0', source.sourcePath], signal));
    const zero = Number.isFinite(origin) ? origin : 0;
    for (let reach = KEYFRAME_REACH; ; reach *= 4) {
      const from = start - reach;
      const packets = await runner.probe(keyframeArgs(source, from > 0 ? zero + from : null, zero + start + 1), signal);
      let found: number | null = null;
      for (const line of packets.split('\n')) {
        const [pts, dts, flags] = line.trim().split(',');
        if (!flags?.includes('K') || !(Number(pts) - zero <= start + FRAME_TIME_SLACK)) continue;
        const decoded = Number.isFinite(Number.parseFloat(dts!)) ? Number(dts) : Number(pts);
        if (found === null || decoded > found) found = decoded;
      }
      if (found !== null) return Math.min(start, Math.max(0, found - zero));
      if (from <= 0) return 0;
    }
  } catch (error) {
    if (isAbortError(error) || signal?.aborted) throw error;
    console.warn('[preview] could not find the keyframe before a section; seeking to its start', error);
    return start;
  }
}

/** Takes one hold of a shared job: its release counts once, and the last one lets the job go. */
export function holdJob(job: { holders: number }, onLastRelease: () => void): () => void {
  job.holders += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    job.holders -= 1;
    if (job.holders === 0) onLastRelease();
  };
}

interface Job {
  promise: Promise<string>;
  holders: number;
  controller: AbortController;
}

/** One job per section key, shared by every request and cancelled when its last holder lets go. */
export class SectionJobs {
  readonly #jobs = new Map<string, Job>();

  constructor(readonly runner: () => Promise<FfmpegRunner>) {}

  /** The section's file path, made when the cache does not hold it. */
  acquire(source: ProjectSource, index: number, priority: JobPriority): { promise: Promise<string>; release(): void } {
    const key = sectionKey(source, index);
    let job = this.#jobs.get(key);
    if (!job || job.controller.signal.aborted) {
      const previous = job?.promise.catch(() => undefined);
      const controller = new AbortController();
      const promise = (async () => {
        await previous;
        return this.#make(source, index, key, priority, controller.signal);
      })();
      job = { promise, holders: 0, controller };
      this.#jobs.set(key, job);
      const made = job;
      promise.then(
        () => this.#jobs.get(key) === made && made.holders === 0 && this.#jobs.delete(key),
        () => this.#jobs.get(key) === made && this.#jobs.delete(key),
      );
    }
    const held = job;
    // The cancelled job stays listed until it has ended, so that a new request waits for it.
    return { promise: held.promise, release: holdJob(held, () => held.controller.abort()) };
  }

  async #make(source: ProjectSource, index: number, key: string, priority: JobPriority, signal: AbortSignal): Promise<string> {
    const cached = await readCachedPreviewSegment(key);
    if (cached) return cached;
    const length = sectionLength(source.info.frameRate);
    const { start, duration } = sectionRange(index, source.info.duration, length);
    const target = await prepareSegmentTarget(key);
    const plain = await this.runner();
    const runner = threadLimitedRunner(plain);
    const toneMap = await canToneMap(plain, source);
    await mediaJobs.runScheduled(
      signal,
      async () => {
        const from = await decodeFrom(plain, source, start, signal);
        return withHardwareCandidates(source, 'sections', signal, (hw) => runner.run(sectionArgs(source, start, duration, target, { hw, toneMap }, from), { signal, totalDuration: duration }));
      },
      { priority },
    );
    const size = await fs.stat(target).then((info) => info.size, () => 0);
    if (size < TS_PACKET || size % TS_PACKET !== 0) throw new Error(INCOMPLETE_SECTION);
    await markSegmentComplete(key);
    return target;
  }
}

/** The sections that cover the given source ranges, in order, each once. */
export function sectionsCovering(ranges: readonly { start: number; end: number }[], duration: number, length: number): number[] {
  const count = sectionCount(duration, length);
  const wanted = new Set<number>();
  for (const { start, end } of ranges) {
    const first = Math.max(0, Math.floor(start / length));
    const last = Math.min(count - 1, Math.ceil(end / length) - 1);
    for (let i = first; i <= last; i += 1) wanted.add(i);
  }
  return [...wanted].sort((a, b) => a - b);
}

const AHEAD_AT_ONCE = 2;

/**
 * Makes the given sections of a source in the background, two at a time, and resolves once every
 * one is in the cache; the first failure rejects, and a stop lets go of the sections under way.
 */
export async function prepareSections(
  jobs: SectionJobs,
  source: ProjectSource,
  indices: readonly number[],
  onMade: (made: number) => void,
  signal: AbortSignal,
): Promise<void> {
  let next = 0;
  let made = 0;
  const worker = async () => {
    while (next < indices.length) {
      if (signal.aborted) throw abortError('Preparing preview sections stopped');
      const lease = jobs.acquire(source, indices[next++]!, 'background');
      const stop = () => lease.release();
      signal.addEventListener('abort', stop, { once: true });
      try {
        await lease.promise;
      } finally {
        signal.removeEventListener('abort', stop);
        lease.release();
      }
      made += 1;
      onMade(made);
    }
  };
  await Promise.all(Array.from({ length: Math.min(AHEAD_AT_ONCE, indices.length) }, worker));
}
