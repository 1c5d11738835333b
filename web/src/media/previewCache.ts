// The preview cache: everything the preview derives from a media file with ffmpeg (proxies, playback
// sections, posters, waveform peaks, silence envelopes, filmstrip tiles) lives in one flat folder,
// "<AppCache>/previewcache", named by a key over the source's identity and the recipe. A changed file
// or recipe lands under a new name, so nothing is ever invalidated in place; a data file counts only
// together with the completion marker written after it.

import { base64ToBytes, bytesToBase64 } from '../core/base64';
import * as fs from '../core/fs';
import { resolveDirectory } from '../core/path';
import { errorText, isNotFoundError, listFolder, mediaAddress } from '../project/store/files';
import type { SourceInfo } from '../project/model/sourceInfo';
import { fnv1a32 } from '../project/model/values';
import { scheduleIdle } from '../ui/idle';
import { ffmpegRunner } from './ffmpegRunner';
import { joinCachePath } from './paths';

// ---- keys -----------------------------------------------------------------------------------

export const RECIPES = {
  // Copies made before they carried their matrix, or before BT.709 copies were full range, are not read again.
  videoProxy: 'proxy:480:30:30:ultrafast:stereo160k:matrix-tagged:bt709-full',
  videoProxyHdr: 'proxy:480:30:30:ultrafast:stereo160k:sdr:linear-resize-v2:bt709-full',
  audioProxy: 'audioproxy:128k:2',
  wavProxy: 'wavproxy:flac:24bit:stereo-max:v1',
  poster: 'poster:key:320:0.1:3:90:30:3',
  filmstrip: 'frames:112:5',
  // Silence envelopes and waveforms from before a sound track that starts late was laid on its
  // file's timeline are measured again.
  silence: 'silence:2:25:-70',
  waveform: 'peaks:2',
} as const;

export interface CacheKeyFacts
  extends Pick<
    SourceInfo,
    | 'sizeBytes'
    | 'sourceVersion'
    | 'videoStreamIndex'
    | 'audioStreamIndex'
    | 'colorTransfer'
    | 'colorPrimaries'
    | 'colorSpace'
    | 'colorRange'
    | 'turn'
  > {
  sourcePath: string;
  /** The duration the entry is made for (the source's, or an effective one the caller uses). */
  duration: number;
}

/** The text a cache key hashes: the source's identity and the entry's recipe. */
export function policyText(facts: CacheKeyFacts, recipe: string): string {
  const finite = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);
  const or = (v: unknown, absent: string) => (v === undefined || v === null ? absent : String(v));
  const turn = facts.turn ? ` turn:${facts.turn}` : '';
  return [
    'media-policy-v3',
    facts.sourcePath,
    finite(facts.sizeBytes) ? String(facts.sizeBytes) : 'nosize',
    finite(facts.duration) ? facts.duration.toFixed(3) : 'nodur',
    facts.sourceVersion ?? 'legacy-version-unknown',
    `${or(facts.videoStreamIndex, 'nov')}:${or(facts.audioStreamIndex, 'noa')}`,
    `${or(facts.colorTransfer, '-')}:${or(facts.colorPrimaries, '-')}:${or(facts.colorSpace, '-')}:${or(facts.colorRange, '-')}${turn}`,
    recipe,
  ].join(' ');
}

export const cacheKey = (facts: CacheKeyFacts, recipe: string): string => fnv1a32(policyText(facts, recipe));

const KEY = /^[0-9a-f]{8,}$/;

function checkKey(key: string): void {
  if (typeof key !== 'string' || !KEY.test(key)) throw new Error(`Invalid media cache key: ${JSON.stringify(key)}`);
}

// ---- the folder -----------------------------------------------------------------------------

let folder: string | undefined;
let folderPending: Promise<string> | undefined;

/** "<AppCache>/previewcache", created on first use; a failed creation is tried again next time. */
export function cacheFolder(): Promise<string> {
  if (folder !== undefined) return Promise.resolve(folder);
  folderPending ??= (async () => {
    try {
      const path = joinCachePath(await resolveDirectory('AppCache'), 'previewcache');
      await fs.mkdir(path, { recursive: true });
      folder = path;
      return path;
    } finally {
      folderPending = undefined;
    }
  })();
  return folderPending;
}

async function entryPath(key: string, name: string): Promise<string> {
  checkKey(key);
  return joinCachePath(await cacheFolder(), name);
}

function logMiss(operation: string, key: string, error: unknown): void {
  if (!isNotFoundError(error)) console.warn(`[mediacache] ${operation} failed for`, key, error);
}

async function present(path: string, operation: string, key: string): Promise<boolean> {
  try {
    return await fs.exists(path);
  } catch (error) {
    logMiss(operation, key, error);
    return false;
  }
}

async function removeQuietly(path: string): Promise<void> {
  try {
    await fs.remove(path);
  } catch (error) {
    if (!isNotFoundError(error)) throw error;
  }
}

const COMPLETE = JSON.stringify({ v: 1 });

// ---- proxies --------------------------------------------------------------------------------

export type ProxyKind = 'video' | 'audio' | 'wav';
const PROXY_FILES: Record<ProxyKind, [prefix: string, extension: string]> = {
  video: ['px', 'mp4'],
  audio: ['pa', 'm4a'],
  wav: ['pw', 'flac'],
};

export const proxyFileName = (key: string, kind: ProxyKind = 'video') =>
  `${PROXY_FILES[kind][0]}-${key}.${PROXY_FILES[kind][1]}`;
const proxyMarker = (key: string, kind: ProxyKind) => `${PROXY_FILES[kind][0]}-${key}.json`;

export const proxyTarget = (key: string, kind: ProxyKind = 'video') => entryPath(key, proxyFileName(key, kind));

export async function readCachedProxy(key: string, kind: ProxyKind = 'video'): Promise<string | null> {
  const marker = await entryPath(key, proxyMarker(key, kind));
  return (await present(marker, 'readCachedProxy', key)) ? entryPath(key, proxyFileName(key, kind)) : null;
}

export async function markProxyComplete(key: string, kind: ProxyKind = 'video'): Promise<void> {
  const marker = await entryPath(key, proxyMarker(key, kind));
  try {
    await fs.writeTextFile(marker, COMPLETE);
  } catch (error) {
    console.warn('[mediacache] markProxyComplete failed for', key, error);
  }
}

// ---- playback sections ----------------------------------------------------------------------

const sectionPath = (key: string) => entryPath(key, `ps-${key}.ts`);

export async function readCachedPreviewSegment(key: string): Promise<string | null> {
  const path = await sectionPath(key);
  return (await present(`${path}.complete`, 'readCachedPreviewSegment', key)) ? path : null;
}

/** The section's data path, with any stale marker gone so that a half-written file never counts. */
export async function prepareSegmentTarget(key: string): Promise<string> {
  const path = await sectionPath(key);
  await removeQuietly(`${path}.complete`);
  return path;
}

export async function markSegmentComplete(key: string): Promise<void> {
  try {
    await fs.writeTextFile(`${await sectionPath(key)}.complete`, '1');
  } catch (error) {
    console.warn('[mediacache] preview section could not be cached', key, error);
  }
}

// ---- posters --------------------------------------------------------------------------------

export async function preparePosterTarget(key: string): Promise<string> {
  try {
    await removeQuietly(await entryPath(key, `pt-${key}.json`));
  } catch (error) {
    console.warn('[mediacache] preparePosterTarget failed for', key, error);
  }
  return entryPath(key, `pt-${key}.jpg`);
}

export async function readCachedPoster(key: string): Promise<string | null> {
  if (!(await present(await entryPath(key, `pt-${key}.json`), 'readCachedPoster', key))) return null;
  return mediaAddress(await entryPath(key, `pt-${key}.jpg`));
}

export async function markPosterComplete(key: string): Promise<void> {
  try {
    await fs.writeTextFile(await entryPath(key, `pt-${key}.json`), COMPLETE);
  } catch (error) {
    console.warn('[mediacache] markPosterComplete failed for', key, error);
  }
}

// ---- waveforms ------------------------------------------------------------------------------

export interface WaveformData {
  peaks: number[];
  rms: number[];
}

const byte = (v: unknown) => Math.round(Math.min(1, Math.max(0, typeof v === 'number' && Number.isFinite(v) ? v : 0)) * 255);

async function readEntryText(path: string, operation: string, key: string): Promise<string | null> {
  try {
    return await fs.readTextFile(path);
  } catch (error) {
    logMiss(operation, key, error);
    return null;
  }
}

export async function readCachedWaveform(key: string, count: number): Promise<WaveformData | null> {
  const text = await readEntryText(await entryPath(key, `wf-${key}.json`), 'readCachedWaveform', key);
  if (text === null) return null;
  let entry: unknown;
  try {
    entry = JSON.parse(text);
  } catch {
    console.debug('[cache] decodeWaveform: non-JSON entry, treating as miss');
    return null;
  }
  const { v, n, p, r } = (entry ?? {}) as { v?: unknown; n?: unknown; p?: unknown; r?: unknown };
  if (v !== 2 || n !== count || !Array.isArray(p) || !Array.isArray(r) || p.length !== count || r.length !== count) return null;
  const values = (list: unknown[]) =>
    list.every((x) => typeof x === 'number' && Number.isFinite(x))
      ? (list as number[]).map((x) => Math.min(255, Math.max(0, x)) / 255)
      : null;
  const peaks = values(p);
  const rms = values(r);
  return peaks && rms ? { peaks, rms } : null;
}

export async function writeCachedWaveform(key: string, data: WaveformData): Promise<void> {
  const path = await entryPath(key, `wf-${key}.json`);
  try {
    const n = data.peaks.length;
    await fs.writeTextFile(path, JSON.stringify({ v: 2, n, p: data.peaks.map(byte), r: data.rms.slice(0, n).map(byte) }));
  } catch (error) {
    console.warn('[mediacache] writeCachedWaveform failed for', key, error);
  }
}

// ---- silence envelopes ----------------------------------------------------------------------

const BASE64_CHUNK = 8192;

function encodeBase64(bytes: Uint8Array): string {
  // Whole multiples of 3 bytes per chunk, so the chunks' texts join into one base64 text.
  const chunk = BASE64_CHUNK - (BASE64_CHUNK % 3);
  let text = '';
  for (let i = 0; i < bytes.length; i += chunk) text += bytesToBase64(bytes.subarray(i, i + chunk));
  return text;
}

export async function readCachedSilenceEnvelope(key: string, count: number, hop: number): Promise<Uint8Array | null> {
  const text = await readEntryText(await entryPath(key, `sv-${key}.json`), 'readCachedSilenceEnvelope', key);
  if (text === null) return null;
  let entry: unknown;
  try {
    entry = JSON.parse(text);
  } catch {
    console.debug('[cache] decodeSilenceEnvelope: non-JSON entry, treating as miss');
    return null;
  }
  const e = (entry ?? {}) as { v?: unknown; hop?: unknown; n?: unknown; b?: unknown };
  if (e.v !== 1 || e.hop !== hop || e.n !== count || typeof e.b !== 'string') return null;
  let bytes: Uint8Array;
  try {
    bytes = base64ToBytes(e.b);
  } catch {
    console.debug('[cache] base64ToBytes: invalid base64, treating as miss');
    return null;
  }
  return bytes.length === count ? bytes : null;
}

export async function writeCachedSilenceEnvelope(key: string, bytes: Uint8Array, hop: number): Promise<void> {
  const path = await entryPath(key, `sv-${key}.json`);
  try {
    await fs.writeTextFile(path, JSON.stringify({ v: 1, hop, n: bytes.length, b: encodeBase64(bytes) }));
  } catch (error) {
    console.warn('[mediacache] writeCachedSilenceEnvelope failed for', key, error);
  }
}

// ---- filmstrip tiles ------------------------------------------------------------------------

export interface CachedFrame {
  level: number;
  index: number;
  url: string;
}

const activeJobs = new Set<string>();
let jobCounter = 0;
const TILE = /^L(\d{1,2})-(\d{1,9})\.jpg$/;
const FRAME = /^(\d{1,9})\.jpg$/;

const stripFolder = (key: string) => entryPath(key, `fs-${key}`);

export async function readCachedFrames(key: string): Promise<CachedFrame[]> {
  const path = await stripFolder(key);
  const entries = await listFolder(path);
  if (!entries) return [];
  const frames: CachedFrame[] = [];
  for (const entry of entries) {
    if (entry.isDirectory) {
      if (entry.name.startsWith('job-') && !activeJobs.has(entry.path)) {
        // Left by an earlier run that ended mid-extraction.
        fs.remove(entry.path, { recursive: true }).catch((error: unknown) =>
          console.warn('[mediacache] stale frame job sweep failed for', key, error),
        );
      }
      continue;
    }
    const match = TILE.exec(entry.name);
    if (match) frames.push({ level: Number(match[1]), index: Number(match[2]), url: mediaAddress(entry.path) });
  }
  return frames;
}

/** A new folder for the extractor to write "<index>.jpg" frames into. */
export async function beginFrameJob(key: string): Promise<string> {
  jobCounter += 1;
  const job = joinCachePath(await stripFolder(key), `job-${Date.now().toString(36)}-${jobCounter}`);
  activeJobs.add(job);
  try {
    await fs.mkdir(job, { recursive: true });
  } catch (error) {
    activeJobs.delete(job);
    throw error;
  }
  return job;
}

/** Moves a job's frames into place as tiles of `level`; the job folder goes whatever happens. */
export async function commitFrameJob(key: string, job: string, level: number): Promise<Map<number, string>> {
  const strip = await stripFolder(key);
  const tiles = new Map<number, string>();
  try {
    const entries = (await listFolder(job)) ?? [];
    await Promise.all(
      entries.map(async (entry) => {
        const match = FRAME.exec(entry.name);
        if (!match || entry.isDirectory) return;
        const index = Number(match[1]);
        const target = joinCachePath(strip, `L${level}-${index}.jpg`);
        try {
          await fs.rename(entry.path, target);
          tiles.set(index, mediaAddress(target));
        } catch (error) {
          console.warn('[mediacache] commitFrameJob rename failed for', key, error);
        }
      }),
    );
  } finally {
    await discardFrameJob(job);
  }
  return tiles;
}

export async function discardFrameJob(job: string): Promise<void> {
  try {
    await fs.remove(job, { recursive: true });
  } catch (error) {
    if (!isNotFoundError(error)) console.warn('[mediacache] discardFrameJob failed for', job, error);
  } finally {
    activeJobs.delete(job);
  }
}

// ---- start-up sweep of legacy layouts -------------------------------------------------------

/** Removes the strip pictures and waveform samples older versions left in the work folder. */
export async function sweepLegacyScratch(workFolder: string): Promise<number> {
  const entries = (await listFolder(workFolder)) ?? [];
  let removed = 0;
  for (const entry of entries) {
    const legacy =
      (entry.name.includes('.strip.') && entry.name.endsWith('.jpg')) ||
      (entry.name.includes('.waveform.') && entry.name.endsWith('.pcm'));
    if (entry.isDirectory || !legacy) continue;
    await fs.remove(entry.path);
    removed += 1;
  }
  return removed;
}

/** Removes the per-source strip folders ("ts-<key>") of an older cache layout. */
export async function sweepLegacyStrips(): Promise<number> {
  const entries = (await listFolder(await cacheFolder())) ?? [];
  let removed = 0;
  for (const entry of entries) {
    if (!entry.isDirectory || !/^ts-[0-9a-f]{8,}$/.test(entry.name)) continue;
    await fs.remove(entry.path, { recursive: true });
    removed += 1;
  }
  return removed;
}

/** Both sweeps, once; logs what it removed and never throws. */
export async function sweepLegacyCache(workFolder: string): Promise<number> {
  try {
    const count = (await sweepLegacyScratch(workFolder)) + (await sweepLegacyStrips());
    if (count > 0) console.info(`[cache] swept ${count} orphaned preview files`);
    return count;
  } catch (error) {
    console.warn('[cache] sweep failed', errorText(error));
    return 0;
  }
}

/** The main page's sweep, once per launch, when the page is idle after its first paint. */
export function sweepCacheAfterFirstPaint(): () => void {
  return scheduleIdle(() => {
    void ffmpegRunner()
      .then((runner) => runner.ensureWorkDir())
      .then(sweepLegacyCache, (error: unknown) => console.warn('[cache] sweep failed', errorText(error)));
  });
}
