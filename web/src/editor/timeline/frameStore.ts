// The filmstrip pictures of one source: tiles by level and index, filled by an extractor in batches
// once the source's keyframe spacing is known. A failed batch is tried again after 1.5 s and 3 s;
// a tile that failed three times is missing for good. A missing tile shows the nearest stored
// coarser (or finer, or earlier) picture instead.

import { isAbortError } from '../../media/ffmpegRunner';
import { clipTileSlots, highestLevel, nextBatch, tileCount, tileFallbacks, tileIndex, tileKey, tileLevelFor, tileWidthPx, type TileBatch, type TileSlot } from './filmstripTiles';

export type Extractor = (batch: TileBatch, signal: AbortSignal) => Promise<Map<number, string>>;

export const RETRY_BASE_MS = 1500;
export const MAX_FAILURES = 3;
const RETRY_SLACK_MS = 10;

export interface FrameStoreOptions {
  duration: number;
  aspect?: number;
  seeThrough?: boolean;
  extractor: Extractor;
  concurrency?: number;
  now?: () => number;
}

export class FilmstripFrameStore {
  readonly duration: number;
  readonly aspect: number | undefined;
  readonly seeThrough: boolean;
  readonly topLevel: number;
  readonly #extractor: Extractor;
  readonly #concurrency: number;
  readonly #now: () => number;
  readonly #frames = new Map<string, string>();
  readonly #missing = new Set<string>();
  readonly #failures = new Map<string, number>();
  readonly #retryAt = new Map<string, number>();
  readonly #inFlight = new Set<string>();
  readonly #listeners = new Set<() => void>();
  readonly #abort = new AbortController();
  #wanted: { level: number; indices: number[] } = { level: 0, indices: [] };
  #keyframeInterval: number | null | undefined = undefined;
  #running = 0;
  #version = 0;
  #retryTimer: ReturnType<typeof setTimeout> | null = null;
  #logged = false;
  #disposed = false;

  constructor(options: FrameStoreOptions) {
    this.duration = options.duration;
    this.aspect = options.aspect;
    this.seeThrough = options.seeThrough === true;
    this.topLevel = highestLevel(options.duration);
    this.#extractor = options.extractor;
    this.#concurrency = Math.max(1, Math.floor(options.concurrency ?? 1));
    this.#now = options.now ?? (() => Date.now());
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  getVersion = (): number => this.#version;

  get size(): number {
    return this.#frames.size;
  }

  /** Seconds between keyframes, or null when unknown; extraction starts with it. */
  setKeyframeInterval(seconds: number | null): void {
    this.#keyframeInterval = seconds !== null && Number.isFinite(seconds) && seconds > 0 ? seconds : null;
    this.#pump();
  }

  seed(frames: readonly { level: number; index: number; url: string }[]): void {
    let added = false;
    for (const f of frames) {
      if (f.level < 0 || f.level > this.topLevel || f.index < 0 || f.index >= tileCount(f.level, this.duration)) continue;
      this.#frames.set(tileKey(f.level, f.index), f.url);
      added = true;
    }
    if (added) this.#changed();
  }

  lookup(level: number, index: number): string | null {
    for (const [l, i] of tileFallbacks(level, index, this.topLevel)) {
      const url = this.#frames.get(tileKey(l, i));
      if (url !== undefined) return url;
    }
    return null;
  }

  /** Whether the tile itself has failed for good. */
  isMissing(level: number, index: number): boolean {
    return this.#missing.has(tileKey(level, index));
  }

  want(level: number, indices: readonly number[]): void {
    this.#wanted = { level, indices: [...indices] };
    this.#pump();
  }

  dispose(): void {
    this.#disposed = true;
    this.#abort.abort();
    this.#listeners.clear();
    if (this.#retryTimer !== null) clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
  }

  #changed(): void {
    this.#version += 1;
    for (const listener of [...this.#listeners]) listener();
  }

  #pump(): void {
    if (this.#disposed || this.#keyframeInterval === undefined) return;
    const now = this.#now();
    let earliestRetry = Infinity;
    while (this.#running < this.#concurrency) {
      const { level, indices } = this.#wanted;
      const open = indices.filter((i) => {
        const key = tileKey(level, i);
        if (this.#frames.has(key) || this.#inFlight.has(key) || this.#missing.has(key)) return false;
        const retry = this.#retryAt.get(key);
        if (retry !== undefined && retry > now) {
          earliestRetry = Math.min(earliestRetry, retry);
          return false;
        }
        return true;
      });
      const batch = nextBatch(open, level, this.#keyframeInterval);
      if (batch === null) break;
      void this.#run(batch);
    }
    if (earliestRetry < Infinity) this.#scheduleRetry(earliestRetry - now + RETRY_SLACK_MS);
  }

  #scheduleRetry(delay: number): void {
    if (this.#retryTimer !== null) clearTimeout(this.#retryTimer);
    this.#retryTimer = setTimeout(() => {
      this.#retryTimer = null;
      this.#pump();
    }, Math.max(0, delay));
  }

  async #run(batch: TileBatch): Promise<void> {
    const keys = batch.indices.map((i) => tileKey(batch.level, i));
    for (const key of keys) this.#inFlight.add(key);
    this.#running += 1;
    try {
      const urls = await this.#extractor(batch, this.#abort.signal);
      if (this.#disposed) return;
      let arrived = false;
      batch.indices.forEach((index, i) => {
        const url = urls.get(index);
        if (url === undefined) this.#missing.add(keys[i]!);
        else {
          this.#frames.set(keys[i]!, url);
          this.#failures.delete(keys[i]!);
          this.#retryAt.delete(keys[i]!);
          arrived = true;
        }
      });
      if (arrived) this.#changed();
    } catch (error) {
      if (this.#disposed || isAbortError(error)) return;
      if (!this.#logged) {
        this.#logged = true;
        console.warn('[filmstrip] frame extraction failed:', error instanceof Error ? error.message : String(error));
      }
      const now = this.#now();
      for (const key of keys) {
        const failures = (this.#failures.get(key) ?? 0) + 1;
        this.#failures.set(key, failures);
        if (failures >= MAX_FAILURES) {
          this.#missing.add(key);
          this.#retryAt.delete(key);
        } else this.#retryAt.set(key, now + RETRY_BASE_MS * 2 ** (failures - 1));
      }
    } finally {
      for (const key of keys) this.#inFlight.delete(key);
      this.#running -= 1;
      this.#pump();
    }
  }
}

/**
 * A card's tile slots between two x positions inside it at a scale, each with the picture the store
 * shows there (null while it has none): the card's own strip and its painted form both draw these.
 */
export function slotPictures(
  store: FilmstripFrameStore,
  card: { sourceIn: number; sourceOut: number; rate: number },
  pxPerSec: number,
  fromPx: number,
  toPx: number,
): { slot: TileSlot; url: string | null }[] {
  const tile = tileWidthPx(store.aspect);
  const level = tileLevelFor(tile / pxPerSec, store.duration);
  return clipTileSlots({ sourceIn: card.sourceIn, sourceOut: card.sourceOut, pxPerSec, tileWidthPx: tile, fromPx, toPx, rate: card.rate }).map((slot) => ({
    slot,
    url: store.lookup(level, tileIndex(slot.time, level, store.duration)),
  }));
}
