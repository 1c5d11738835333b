// Measuring a file's loudness envelope: mono PCM from ffmpeg (the source's separate audio file
// first), one byte per hop, kept in memory for the last few files and in the preview cache on disk.
// Callers asking for the same file while it is measured share one job; it stops when all let go.

import { abortError, FFMPEG_CANCELLED, isAbortError, type FfmpegRunner } from '../../../media/ffmpegRunner';
import { decodePcm } from '../../../media/pcm';
import { cacheKey, readCachedSilenceEnvelope, RECIPES, writeCachedSilenceEnvelope } from '../../../media/previewCache';
import type { ProjectSource } from '../../../project/model/sources';
import { envelopeOf, envelopeRate, hopCount, HOP_SEC } from './detect';

const MIN_PCM_BYTES = 100;
const KEPT = 4;

export class SilenceEnvelopeError extends Error {
  constructor(
    readonly code: 'envelope-pcm-empty',
    message: string,
  ) {
    super(message);
    this.name = 'SilenceEnvelopeError';
  }
}

/** The identity of a measurement: the file, its length, size, version and sound stream. */
export function scanKey(source: ProjectSource, duration: number): string {
  const info = source.info;
  return [
    source.sourcePath,
    Number.isFinite(duration) ? duration.toFixed(3) : 'nodur',
    typeof info.sizeBytes === 'number' ? String(info.sizeBytes) : 'nosize',
    info.sourceVersion ?? 'noversion',
    info.audioStreamIndex !== undefined ? String(info.audioStreamIndex) : 'default',
  ].join('::');
}

const kept = new Map<string, Uint8Array>();

/** A finished envelope kept in memory with the right number of hops, or undefined. */
export function keptEnvelope(key: string, duration: number): Uint8Array | undefined {
  const bytes = kept.get(key);
  if (!bytes || bytes.length !== hopCount(duration)) return undefined;
  kept.delete(key);
  kept.set(key, bytes);
  return bytes;
}

function keep(key: string, bytes: Uint8Array): void {
  kept.delete(key);
  kept.set(key, bytes);
  while (kept.size > KEPT) kept.delete(kept.keys().next().value!);
}

const scratchName = (source: ProjectSource) =>
  `${(source.sourcePath.split(/[\\/]/).pop() ?? 'waveform').replace(/[^\w.-]/g, '_')}.shpcm.${Math.random().toString(36).slice(2, 10)}.pcm`;

const diskKeyOf = (source: ProjectSource, duration: number) =>
  cacheKey({ ...source.info, sourcePath: source.sourcePath, duration }, RECIPES.silence);

/** The envelope the preview cache holds for the source, without measuring. */
export async function cachedEnvelope(source: ProjectSource, duration: number): Promise<Uint8Array | null> {
  const bytes = await readCachedSilenceEnvelope(diskKeyOf(source, duration), hopCount(duration), HOP_SEC);
  if (bytes) keep(scanKey(source, duration), bytes);
  return bytes;
}

async function measure(
  runner: FfmpegRunner,
  source: ProjectSource,
  duration: number,
  signal: AbortSignal,
  progress: (fraction: number) => void,
): Promise<Uint8Array> {
  const diskKey = diskKeyOf(source, duration);
  const cached = await readCachedSilenceEnvelope(diskKey, hopCount(duration), HOP_SEC);
  if (cached) return cached;
  const rate = envelopeRate(duration);
  const samples = await decodePcm(
    runner,
    source,
    {
      priority: 'interactive',
      rate,
      scratchName: () => scratchName(source),
      tooShort: (bytes) => (bytes < MIN_PCM_BYTES ? `envelope PCM empty (${bytes} bytes)` : null),
      fallback: 'envelope PCM empty (0 bytes)',
      onProgress: progress,
    },
    signal,
  ).catch((error: unknown) => {
    if (error instanceof Error && error.message.startsWith('envelope PCM empty')) throw new SilenceEnvelopeError('envelope-pcm-empty', error.message);
    throw error;
  });
  const bytes = envelopeOf(samples, rate, duration);
  await writeCachedSilenceEnvelope(diskKey, bytes, HOP_SEC);
  return bytes;
}

interface Job {
  promise: Promise<Uint8Array>;
  holders: Set<(fraction: number) => void>;
  abort: AbortController;
}

const jobs = new Map<string, Job>();

/**
 * The envelope of the source's sound over `duration` seconds. `signal` lets this caller go; the
 * shared measurement stops only when every caller has let go.
 */
export function loadEnvelope(
  runner: FfmpegRunner,
  source: ProjectSource,
  duration: number,
  signal: AbortSignal,
  onProgress: (fraction: number) => void,
): Promise<Uint8Array> {
  const key = scanKey(source, duration);
  const known = keptEnvelope(key, duration);
  if (known) return Promise.resolve(known);
  let job = jobs.get(key);
  if (!job) {
    const abort = new AbortController();
    const holders = new Set<(fraction: number) => void>();
    const promise = measure(runner, source, duration, abort.signal, (fraction) => holders.forEach((tell) => tell(fraction))).then((bytes) => {
      keep(key, bytes);
      return bytes;
    });
    const created: Job = { promise, holders, abort };
    promise.finally(() => jobs.get(key) === created && jobs.delete(key)).catch(() => undefined);
    jobs.set(key, created);
    job = created;
  }
  const shared = job;
  return new Promise<Uint8Array>((resolve, reject) => {
    const leave = () => {
      shared.holders.delete(onProgress);
      if (shared.holders.size === 0) {
        shared.abort.abort();
        if (jobs.get(key) === shared) jobs.delete(key);
      }
      reject(abortError(FFMPEG_CANCELLED));
    };
    if (signal.aborted) return leave();
    shared.holders.add(onProgress);
    signal.addEventListener('abort', leave, { once: true });
    shared.promise.then(
      (bytes) => {
        signal.removeEventListener('abort', leave);
        shared.holders.delete(onProgress);
        resolve(bytes);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', leave);
        shared.holders.delete(onProgress);
        reject(isAbortError(error) ? abortError(FFMPEG_CANCELLED) : error);
      },
    );
  });
}
