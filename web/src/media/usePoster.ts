// The poster of a video source for a view that shows it, in the desktop application only. A file
// that changed since its facts were read gets no poster: it would show the old picture.

import { useEffect, useState } from 'react';
import { isDesktop } from '../core';
import { fileVersionStamp } from '../project/store/files';
import type { ProjectSource } from '../project/model/sources';
import { posterKey, posters } from './posters';

/**
 * The file's version the poster is made for: the stored one while the file still has it; for a
 * source stored without one (a hand-written file, or one from an older version) the file as it is
 * now, as opening the project takes it, so the poster is keyed by what it shows.
 */
async function posterVersion(source: ProjectSource): Promise<string | undefined> {
  const stored = source.info.sourceVersion;
  if (stored?.startsWith('unverified:')) return stored;
  const current = await fileVersionStamp(source.sourcePath);
  return stored === undefined || current === stored ? current : undefined;
}

/** A source changed in ways the poster does not show (a turn, a new copy) keeps its poster. */
export function usePoster(source: ProjectSource, enabled: boolean): string | null {
  const [poster, setPoster] = useState<{ key: string; url: string | null } | null>(null);
  const { sourcePath, info } = source;
  const wanted = enabled && isDesktop() && sourcePath !== '' && info.duration > 0;
  const key = posterKey(source);
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    let release = () => undefined as void;
    void (async () => {
      let version: string | undefined;
      try {
        version = await posterVersion(source);
      } catch (error) {
        console.warn('[poster] source identity check failed:', error);
        return;
      }
      if (!current || version === undefined) return;
      const job = posters.request({ ...source, info: { ...source.info, sourceVersion: version } });
      release = job.release;
      const url = await job.promise;
      if (current) setPoster({ key, url });
    })();
    return () => {
      current = false;
      release();
    };
    // Read when the poster's identity changes, not for every new source object.
  }, [wanted, key]);
  return wanted && poster?.key === key ? poster.url : null;
}
