// The filmstrip store of a source in the desktop application: each batch is one ffmpeg job through
// the page's scheduler that writes its pictures into a job folder of the source's tile folder in the
// preview cache, from where they move into place. Tiles already on disk are seeded when the page is
// idle, and the source's keyframe spacing, probed once, decides how batches decode.

import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { abortError, isAbortError } from '../../media/ffmpegRunner';
import { averageKeyframeInterval, keyframeProbeArgs } from '../../media/probe';
import { RECIPES, beginFrameJob, cacheKey, commitFrameJob, discardFrameJob, readCachedFrames } from '../../media/previewCache';
import { mediaJobs, threadLimitedRunner } from '../../media/scheduler';
import type { ProjectSource } from '../../project/model/sources';
import { mediaAddress } from '../../project/store/files';
import { scheduleIdle } from '../../ui/idle';
import { FilmstripFrameStore, type Extractor } from './frameStore';
import { secondsPerTile, seekBatchArgs, windowBatchArgs, type TileBatch } from './filmstripTiles';
import { cacheFactsOf } from '../workspace/waveformLoader';

const BATCH_TIMEOUT_MS = 30_000;
const TIME_BASE = '1/1000';

/** A signal that fires with the caller's or after the time limit. */
function bounded(signal: AbortSignal, ms: number): { signal: AbortSignal; done: () => void } {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  const follow = () => controller.abort();
  if (signal.aborted) controller.abort();
  else signal.addEventListener('abort', follow, { once: true });
  return {
    signal: controller.signal,
    done: () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', follow);
    },
  };
}

export function batchArgs(source: ProjectSource, batch: TileBatch, job: string): string[] {
  const input = { videoStreamIndex: source.info.videoStreamIndex };
  const spacing = secondsPerTile(batch.level);
  if (batch.mode === 'window') {
    return windowBatchArgs(source.sourcePath, job, spacing, TIME_BASE, batch.indices[0]!, batch.indices[batch.indices.length - 1]!, input);
  }
  const frames = batch.indices.map((index) => ({ timeSec: index * spacing, outputPath: `${job}/${index}.jpg` }));
  return seekBatchArgs(source.sourcePath, frames, batch.mode === 'keyframe', input);
}

function desktopExtractor(runner: FfmpegRunner, source: ProjectSource, key: string): Extractor {
  const limited = threadLimitedRunner(runner);
  return (batch, signal) =>
    mediaJobs.runScheduled(
      signal,
      async () => {
        const job = await beginFrameJob(key);
        const limit = bounded(signal, BATCH_TIMEOUT_MS);
        let failure: unknown = null;
        try {
          await limited.run(batchArgs(source, batch, job), { signal: limit.signal });
        } catch (error) {
          failure = error;
        } finally {
          limit.done();
        }
        if (signal.aborted) {
          await discardFrameJob(job);
          throw abortError('filmstrip batch cancelled');
        }
        const tiles = await commitFrameJob(key, job, batch.level);
        if (tiles.size === 0 && failure !== null) throw failure;
        return tiles;
      },
      { priority: 'interactive' },
    );
}

/** A still picture stands for every tile of its own strip. */
function stillStore(source: ProjectSource): FilmstripFrameStore {
  const url = mediaAddress(source.sourcePath);
  const store = new FilmstripFrameStore({
    duration: source.info.duration,
    aspect: aspectOf(source),
    extractor: async (batch) => new Map(batch.indices.map((i) => [i, url])),
  });
  store.seed([{ level: store.topLevel, index: 0, url }]);
  store.setKeyframeInterval(null);
  return store;
}

export const aspectOf = (source: ProjectSource): number | undefined =>
  source.info.width && source.info.height ? source.info.width / source.info.height : undefined;

export function filmstripStore(runner: FfmpegRunner, source: ProjectSource): FilmstripFrameStore {
  if (source.info.isImage) return stillStore(source);
  const key = cacheKey(cacheFactsOf(source), RECIPES.filmstrip);
  const store = new FilmstripFrameStore({
    duration: source.info.duration,
    aspect: aspectOf(source),
    extractor: desktopExtractor(runner, source, key),
    concurrency: 2,
  });
  scheduleIdle(() => {
    void (async () => {
      try {
        store.seed(await readCachedFrames(key));
      } catch (error) {
        console.warn('[filmstrip] could not read stored tiles', error);
      }
      try {
        const text = await runner.probe(keyframeProbeArgs(source.sourcePath, source.info.videoStreamIndex));
        store.setKeyframeInterval(averageKeyframeInterval(text));
      } catch (error) {
        if (!isAbortError(error)) console.warn('[filmstrip] keyframe probe failed', error);
        store.setKeyframeInterval(null);
      }
    })();
  });
  return store;
}
