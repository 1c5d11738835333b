// The poster of a video source for a view that shows it, in the desktop application only. A file
// that changed since its facts were read gets no poster: it would show the old picture.

import { useEffect, useState } from 'react';
import { isDesktop } from '../core';
import { fileVersionStamp } from '../project/store/files';
import type { ProjectSource } from '../project/model/sources';
import { posterKey, posters } from './posters';

/** A source changed in ways the poster does not show (a turn, a new copy) keeps its poster. */
export function usePoster(source: ProjectSource, enabled: boolean): string | null {
  const [poster, setPoster] = useState<{ key: string; url: string | null } | null>(null);
  const { sourcePath, info } = source;
  const wanted = enabled && isDesktop() && sourcePath !== '' && info.duration > 0 && info.sourceVersion !== undefined;
  const key = posterKey(source);
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    let release = () => undefined as void;
    const version = source.info.sourceVersion!;
    void (async () => {
      try {
        if (!version.startsWith('unverified:') && (await fileVersionStamp(source.sourcePath)) !== version) return;
      } catch (error) {
        console.warn('[poster] source identity check failed:', error);
        return;
      }
      if (!current) return;
      const job = posters.request(source);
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
