// The sound overview of a source for the timeline: ffmpeg decodes it to mono 16-bit PCM (through the
// page's scheduler and runner), each time bucket keeps its peak and loudness, the result is
// normalised so the loudest bucket reaches the top, and it is kept in the preview cache. One
// extraction per source serves every timeline that asks while it runs.

import type { FfmpegRunner } from '../../media/ffmpegRunner';
import { isAbortError } from '../../media/ffmpegRunner';
import { cacheKey, readCachedWaveform, RECIPES, writeCachedWaveform, type CacheKeyFacts, type WaveformData } from '../../media/previewCache';
import { decodePcm } from '../../media/pcm';
import type { ProjectSource } from '../../project/model/sources';
import type { PieceLoader } from './waveformDetail';

export const VISIBILITY_FLOOR = 0.04;
const FULL_SCALE = 32768;
const MIN_PCM_BYTES = 100;
const KEPT_RESULTS = 4;

export function overviewBuckets(duration: number): number {
  if (!(duration > 0) || !Number.isFinite(duration)) return 4000;
  return Math.min(60000, Math.max(4000, Math.round(duration * 20)));
}

export function overviewSampleRate(duration: number): number {
  if (!(duration > 0) || duration * 8000 <= 4_800_000) return 8000;
  return Math.max(1000, Math.floor(4_800_000 / duration));
}

/** Peak and RMS of each of `n` buckets of 16-bit samples, both 0..1. */
export function bucketsOf(samples: Int16Array, n: number): WaveformData {
  const peaks = new Array<number>(n).fill(0);
  const rms = new Array<number>(n).fill(0);
  const count = samples.length;
  for (let i = 0; i < n; i += 1) {
    const from = Math.min(count, Math.floor((i * count) / n));
    const to = Math.min(count, Math.floor(((i + 1) * count) / n));
    let peak = 0;
    let squares = 0;
    for (let s = from; s < to; s += 1) {
      const v = samples[s]!;
      const m = v < 0 ? -v : v;
      if (m > peak) peak = m;
      squares += v * v;
    }
    peaks[i] = Math.min(1, peak / FULL_SCALE);
    rms[i] = to > from ? Math.min(1, Math.sqrt(squares / (to - from)) / FULL_SCALE) : 0;
  }
  return { peaks, rms };
}

/** The loudest bucket at 1; a source that stays below the floor shows a line at the floor. */
export function normaliseWaveform(data: WaveformData): WaveformData {
  const top = data.peaks.reduce((m, p) => Math.max(m, p), 0);
  const scale = top > 0 ? top : 1;
  let peaks = data.peaks.map((p) => p / scale);
  const rms = data.rms.map((r, i) => Math.min(peaks[i]!, r / scale));
  if (!peaks.some((p) => p > VISIBILITY_FLOOR)) peaks = peaks.map((p) => Math.max(p, VISIBILITY_FLOOR));
  return { peaks, rms };
}

export const cacheFactsOf = (source: ProjectSource): CacheKeyFacts => ({
  ...source.info,
  sourcePath: source.sourcePath,
  duration: source.info.duration,
});

/** The whole sound of a source at a low rate for lining clips up by sound, as samples in -1..1. */
export async function decodeSyncSamples(runner: FfmpegRunner, source: ProjectSource, rate: number, signal: AbortSignal): Promise<Float32Array> {
  const name = (source.sourcePath.split(/[\\/]/).pop() ?? 'source').replace(/[^\w.-]/g, '_');
  const pcm = await decodePcm(
    runner,
    source,
    {
      priority: 'interactive',
      rate,
      scratchName: () => `${name}.syncpcm.${randomName()}.pcm`,
      tooShort: (bytes) => (bytes < rate * 2 ? 'decoded audio is empty' : null),
      fallback: 'decoded audio is empty',
    },
    signal,
  );
  return Float32Array.from(pcm, (v) => v / 32768);
}

const pending = new Map<string, { promise: Promise<WaveformData>; users: number; abort: AbortController }>();
const kept = new Map<string, WaveformData>();

function keep(key: string, data: WaveformData): void {
  kept.delete(key);
  kept.set(key, data);
  while (kept.size > KEPT_RESULTS) kept.delete(kept.keys().next().value!);
}

let scratch = 0;

async function extract(runner: FfmpegRunner, source: ProjectSource, key: string, n: number, signal: AbortSignal): Promise<WaveformData> {
  const cached = await readCachedWaveform(key, n);
  if (cached) return cached;
  const samples = await decodePcm(
    runner,
    source,
    {
      priority: 'interactive',
      rate: overviewSampleRate(source.info.duration),
      scratchName: () => `waveform-${key}-${(scratch += 1)}.pcm`,
      tooShort: (bytes, path) => (bytes < MIN_PCM_BYTES ? `waveform PCM empty (${bytes} bytes) from ${path}` : null),
      fallback: 'waveform extraction failed: no candidate succeeded',
    },
    signal,
  );
  const data = normaliseWaveform(bucketsOf(samples, n));
  await writeCachedWaveform(key, data);
  return data;
}

/**
 * The overview of a source's sound. `signal` lets this caller go; the shared extraction stops only
 * when every caller has let go.
 */
export function loadWaveform(runner: FfmpegRunner, source: ProjectSource, signal: AbortSignal): Promise<WaveformData> {
  const n = overviewBuckets(source.info.duration);
  const key = cacheKey(cacheFactsOf(source), `${RECIPES.waveform}:${n}`);
  const known = kept.get(key);
  if (known) return Promise.resolve(known);
  let entry = pending.get(key);
  if (!entry) {
    const abort = new AbortController();
    const promise = extract(runner, source, key, n, abort.signal).then(
      (data) => {
        keep(key, data);
        return data;
      },
      (error: unknown) => {
        if (!isAbortError(error)) console.warn('[waveform] extraction failed:', error instanceof Error ? error.message : String(error));
        throw error;
      },
    );
    const created = { promise, users: 0, abort };
    promise.finally(() => pending.get(key) === created && pending.delete(key)).catch(() => undefined);
    entry = created;
    pending.set(key, entry);
  }
  const shared = entry;
  shared.users += 1;
  return new Promise<WaveformData>((resolve, reject) => {
    const leave = () => {
      shared.users -= 1;
      if (shared.users === 0) shared.abort.abort();
      const error = new Error('waveform request cancelled');
      error.name = 'AbortError';
      reject(error);
    };
    if (signal.aborted) return leave();
    signal.addEventListener('abort', leave, { once: true });
    shared.promise.then(
      (data) => {
        signal.removeEventListener('abort', leave);
        shared.users -= 1;
        resolve(data);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', leave);
        shared.users -= 1;
        reject(error);
      },
    );
  });
}

const DETAIL_SAMPLE_RATE = 8000;

const randomName = () => Math.random().toString(36).slice(2, 8).padEnd(6, '0');

/** Decodes detail pieces with ffmpeg at "visible" priority, the enhanced-audio file before the source. */
export function detailPieceLoader(runner: FfmpegRunner, source: ProjectSource): PieceLoader {
  const name = (source.sourcePath.split(/[\\/]/).pop() ?? 'source').replace(/[^\w.-]/g, '_');
  return async (piece, signal) => {
    const samples = await decodePcm(
      runner,
      source,
      {
        priority: 'visible',
        rate: DETAIL_SAMPLE_RATE,
        stretch: { start: piece.start, length: piece.end - piece.start },
        scratchName: () => `${name}.wdpcm.${randomName()}.pcm`,
        tooShort: (bytes) => (bytes < 2 ? `waveform detail PCM empty from ${name}` : null),
        fallback: `waveform detail PCM empty from ${name}`,
      },
      signal,
    );
    return bucketsOf(samples, piece.buckets);
  };
}
