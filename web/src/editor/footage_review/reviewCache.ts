// The page-wide cache of footage reviews: one entry per folder, polled while anyone watches it.
// A refresh lists the folder at most every 10 seconds and reads a store again only when its size or
// modification time changed, so following a folder costs a few stat calls a poll.

import { useEffect, useMemo, useState } from 'react';
import { readDir, readTextFile, stat } from '../../core/fs';
import type { FootageReviewGlance } from '../../shell/slots';
import { buildFootageReview, reviewProgress, storePaths, type FootageReview, type StoreTexts } from '../workspace/reviewModel';

export const LIST_EVERY_MS = 10_000;
export const LIVE_POLL_MS = 1_500;
export const IDLE_POLL_MS = 6_000;

/** The file access a refresh needs; the core's file system in the application. */
export interface FootageFiles {
  list(folder: string): Promise<string[]>;
  /** "<size>:<mtime ms>", or none for a missing file. */
  version(path: string): Promise<string | undefined>;
  read(path: string): Promise<string>;
}

const coreFiles: FootageFiles = {
  list: async (folder) => (await readDir(folder)).filter((e) => e.isFile).map((e) => e.name),
  version: async (path) => {
    try {
      const info = await stat(path);
      return info.isFile ? `${info.size}:${info.mtime.getTime()}` : undefined;
    } catch {
      return undefined;
    }
  },
  read: readTextFile,
};

type Store = keyof StoreTexts;
const STORES: Store[] = ['analysis', 'inspection', 'live'];

interface Entry {
  review: FootageReview | undefined;
  listeners: Set<() => void>;
  live: number;
  timer: ReturnType<typeof setTimeout> | undefined;
  inFlight: boolean;
  files: string[] | undefined;
  listedAt: number;
  versions: Partial<Record<Store, string>>;
  texts: StoreTexts;
}

export class FootageReviewCache {
  readonly #entries = new Map<string, Entry>();

  constructor(
    private readonly files: FootageFiles = coreFiles,
    private readonly now: () => number = Date.now,
  ) {}

  current(folder: string): FootageReview | undefined {
    return this.#entries.get(folder)?.review;
  }

  /** Follows a folder; a live viewer polls it faster. Returns the unsubscribe function. */
  subscribe(folder: string, live: boolean, listener: () => void): () => void {
    const entry = this.#entry(folder);
    entry.listeners.add(listener);
    if (live) {
      entry.live += 1;
      this.#cancelTimer(entry);
    }
    if (!entry.timer && !entry.inFlight) void this.refresh(folder);
    return () => {
      entry.listeners.delete(listener);
      if (live) entry.live -= 1;
      if (entry.listeners.size === 0) this.#cancelTimer(entry);
    };
  }

  /** One refresh of a folder; does nothing while another one of that folder runs. */
  async refresh(folder: string): Promise<void> {
    const entry = this.#entry(folder);
    if (entry.inFlight) return;
    entry.inFlight = true;
    entry.timer = undefined;
    try {
      let changed = entry.review === undefined;
      if (entry.files === undefined || this.now() - entry.listedAt > LIST_EVERY_MS) {
        const files = await this.files.list(folder);
        entry.listedAt = this.now();
        if (entry.files === undefined || files.join('\n') !== entry.files.join('\n')) changed = true;
        entry.files = files;
      }
      const paths = storePaths(folder);
      for (const store of STORES) {
        const version = await this.files.version(paths[store]);
        if (version === entry.versions[store]) continue;
        entry.versions[store] = version;
        if (version === undefined) delete entry.texts[store];
        else entry.texts[store] = await this.files.read(paths[store]).catch(() => undefined);
        changed = true;
      }
      if (changed) {
        entry.review = buildFootageReview(folder, entry.files, entry.texts);
        for (const listener of [...entry.listeners]) listener();
      }
    } catch (error) {
      console.debug('[ai-review] could not read the footage folder', error);
    } finally {
      entry.inFlight = false;
      if (entry.listeners.size > 0 && !entry.timer) {
        entry.timer = setTimeout(() => void this.refresh(folder), entry.live > 0 ? LIVE_POLL_MS : IDLE_POLL_MS);
      }
    }
  }

  #entry(folder: string): Entry {
    let entry = this.#entries.get(folder);
    if (!entry) {
      entry = {
        review: undefined,
        listeners: new Set(),
        live: 0,
        timer: undefined,
        inFlight: false,
        files: undefined,
        listedAt: 0,
        versions: {},
        texts: {},
      };
      this.#entries.set(folder, entry);
    }
    return entry;
  }

  #cancelTimer(entry: Entry): void {
    if (entry.timer) clearTimeout(entry.timer);
    entry.timer = undefined;
  }
}

export const footageReviews = new FootageReviewCache();

/** The reviews of several folders, in order; an unchanged list keeps its identity. */
export function useFootageReviews(folders: readonly string[], live = false, cache = footageReviews): (FootageReview | undefined)[] {
  const key = folders.join('\n');
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const list = key === '' ? [] : key.split('\n');
    const bump = () => setVersion((v) => v + 1);
    const stops = list.map((folder) => cache.subscribe(folder, live, bump));
    return () => stops.forEach((stop) => stop());
  }, [key, live, cache]);
  return useMemo(
    () => (key === '' ? [] : key.split('\n')).map((folder) => cache.current(folder)),
    // `version` stands for the cache's contents, which change under the same key.
    [key, version, cache],
  );
}

/** Where the review of one folder stands, while it has clips; none without a folder. */
export function useReviewGlance(folder: string | null, live: boolean): FootageReviewGlance | null {
  const [review] = useFootageReviews(folder ? [folder] : [], live);
  return useMemo(() => {
    if (!review || review.clips.length === 0) return null;
    const progress = reviewProgress(review);
    return { step: review.step, counts: review.counts, ...(progress !== undefined ? { progress } : {}) };
  }, [review]);
}
