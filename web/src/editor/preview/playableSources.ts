// Which address each source plays from: the original file when the browser engine can show it, a
// stored proxy that matches the source's current identity, or on-demand sections for a video file
// it cannot show. Registrations live while the preview is mounted.

import { useCallback, useEffect, useMemo, useRef } from 'react';
import { ffmpegRunner } from '../../media/ffmpegRunner';
import { needsPlayableCopy, previewKind, proxyPathValid } from '../../media/mediaSources';
import { mediaAddress } from '../../project/store/files';
import type { ProjectSource } from '../../project/model/sources';
import { onDemandSupported, registerOnDemand } from './onDemandPlayback';
import { SectionJobs } from './proxySections';

const isHdr = (source: ProjectSource) =>
  source.info.colorTransfer === 'smpte2084' || source.info.colorTransfer === 'arib-std-b67';

/** Sources that must never play from their original file. */
const needsConversion = (source: ProjectSource) => source.info.hasVideo && (isHdr(source) || source.info.turn !== undefined);

function addressOf(path: string): string | null {
  try {
    return mediaAddress(path);
  } catch {
    console.debug('[preview] mediaUrl failed for candidate, trying next');
    return null;
  }
}

/** The address of a source that plays without sections. */
export function directUrl(source: ProjectSource): string | null {
  if (source.proxyPath && source.proxyPath !== source.sourcePath && proxyPathValid(source)) {
    const proxy = addressOf(source.proxyPath);
    if (proxy) return proxy;
  }
  if (needsConversion(source) || source.info.audioStreamOnly) return null;
  return addressOf(source.sourcePath);
}

/** Whether a source plays through on-demand sections. */
export const servedOnDemand = (source: ProjectSource) =>
  previewKind(source) === 'video' && needsPlayableCopy(source) && !(source.proxyPath !== source.sourcePath && proxyPathValid(source));

export function usePlayableSources(sources: readonly ProjectSource[]) {
  const byId = useMemo(() => new Map(sources.map((s) => [s.id, s])), [sources]);
  const jobs = useMemo(() => new SectionJobs(ffmpegRunner), []);
  const registered = useRef(new Map<string, { source: ProjectSource; url: string; dispose(): void }>());
  const failed = useRef(new Set<string>());

  useEffect(() => {
    // A changed or removed source gives up its registration.
    for (const [id, entry] of registered.current) {
      if (byId.get(id) !== entry.source) {
        entry.dispose();
        registered.current.delete(id);
      }
    }
  }, [byId]);

  useEffect(
    () => () => {
      for (const entry of registered.current.values()) entry.dispose();
      registered.current.clear();
    },
    [],
  );

  const urlFor = useCallback(
    (id: string): string | null => {
      const source = byId.get(id);
      if (!source) return null;
      if (servedOnDemand(source) && onDemandSupported() && !failed.current.has(id)) {
        const known = registered.current.get(id);
        if (known && known.source === source) return known.url;
        const registration = registerOnDemand(source, jobs, (details) => {
          console.warn('[preview] on-demand playback failed; falling back to full proxy', details);
          failed.current.add(id);
        });
        registered.current.set(id, { source, ...registration });
        return registration.url;
      }
      return directUrl(source);
    },
    [byId, jobs],
  );

  const isImage = useCallback((id: string) => byId.get(id)?.info.isImage === true, [byId]);
  return { urlFor, isImage };
}
