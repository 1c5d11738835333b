// Posters of footage clips the project does not hold: the clip is probed for its media facts,
// once per path and file size, and a clip with a picture and a length becomes a source the poster
// queue can make a poster of. At most three clips are prepared at once, so a large folder opened
// in a review never floods the machine with probes.

import { useEffect, useState } from 'react';
import { isDesktop } from '../../core';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { unverifiedVersion } from '../../media/mediaSources';
import { readMediaInfo } from '../../media/probe';
import type { ProjectSource } from '../../project/model/sources';
import { fileVersionStamp } from '../../project/store/files';

export const POSTERS_AT_ONCE = 3;

/** Reads a clip's facts as a poster source; null when it has no picture or no length. */
export type ClipReader = (path: string) => Promise<ProjectSource | null>;

async function probeClip(path: string): Promise<ProjectSource | null> {
  const { info } = await readMediaInfo(await ffmpegRunner(), path);
  if (!info.hasVideo || !(info.duration > 0)) return null;
  info.sourceVersion = (await fileVersionStamp(path)) ?? unverifiedVersion(path);
  return { id: '', sourcePath: path, proxyPath: path, info };
}

export class FootagePosterSources {
  readonly #prepared = new Map<string, Promise<ProjectSource | null>>();
  readonly #waiting: (() => void)[] = [];
  #running = 0;

  constructor(
    private readonly read: ClipReader = probeClip,
    private readonly atOnce = POSTERS_AT_ONCE,
  ) {}

  /** The clip as a poster source, prepared once for each path and size. */
  sourceOf(path: string, sizeBytes: number | undefined): Promise<ProjectSource | null> {
    const key = `${path}\n${sizeBytes ?? ''}`;
    let prepared = this.#prepared.get(key);
    if (!prepared) {
      prepared = this.#prepare(path, () => this.#prepared.delete(key));
      this.#prepared.set(key, prepared);
    }
    return prepared;
  }

  /** `forget` drops a failed read, so that a clip still being copied is read again later. */
  async #prepare(path: string, forget: () => void): Promise<ProjectSource | null> {
    if (this.#running >= this.atOnce) await new Promise<void>((resolve) => this.#waiting.push(resolve));
    this.#running += 1;
    try {
      return await this.read(path);
    } catch (error) {
      console.debug('[aiReview] could not read a clip for its poster', error);
      forget();
      return null;
    } finally {
      this.#running -= 1;
      this.#waiting.shift()?.();
    }
  }
}

const footagePosterSources = new FootagePosterSources();

/** A footage clip as a poster source once `enabled`, in the desktop application only. */
export function useFootageClipSource(path: string, sizeBytes: number | undefined, enabled: boolean): ProjectSource | undefined {
  const [prepared, setPrepared] = useState<{ key: string; source: ProjectSource | null } | null>(null);
  const key = `${path}\n${sizeBytes ?? ''}`;
  const wanted = enabled && isDesktop();
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    void footagePosterSources.sourceOf(path, sizeBytes).then((source) => {
      if (current) setPrepared({ key, source });
    });
    return () => {
      current = false;
    };
  }, [wanted, key, path, sizeBytes]);
  return wanted && prepared?.key === key ? (prepared.source ?? undefined) : undefined;
}
