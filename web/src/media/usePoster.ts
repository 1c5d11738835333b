// The poster of a video source for a view that shows it, in the desktop application only. A file
// that changed since its facts were read gets no poster: it would show the old picture.

import { useEffect, useState } from 'react';
import { isDesktop } from '../core';
import { fileVersionStamp } from '../project/store/files';
import type { ProjectSource } from '../project/model/sources';
import { posters } from './posters';

export function usePoster(source: ProjectSource, enabled: boolean): string | null {
  const [poster, setPoster] = useState<{ key: ProjectSource; url: string | null } | null>(null);
  const { sourcePath, info } = source;
  const wanted = enabled && isDesktop() && sourcePath !== '' && info.duration > 0 && info.sourceVersion !== undefined;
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
      if (current) setPoster({ key: source, url });
    })();
    return () => {
      current = false;
      release();
    };
  }, [wanted, source]);
  return wanted && poster?.key === source ? poster.url : null;
}
