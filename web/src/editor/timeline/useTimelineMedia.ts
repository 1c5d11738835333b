// The waveforms and filmstrip stores of the sources the timeline shows, loaded through the media
// base while the timeline is shown in the desktop application. Stores live as long as their source
// is on the timeline; a waveform that failed is reported once as the timeline's error.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ffmpegRunner, isAbortError } from '../../media/ffmpegRunner';
import type { WaveformData } from '../../media/previewCache';
import type { ProjectSource } from '../../project/model/sources';
import { filmstripStore } from './filmstripLoader';
import type { FilmstripFrameStore } from './frameStore';
import { WaveformDetailStore } from '../workspace/waveformDetail';
import { detailPieceLoader, loadWaveform } from '../workspace/waveformLoader';

export interface TimelineMedia {
  waveforms: ReadonlyMap<string, WaveformData>;
  strips: ReadonlyMap<string, FilmstripFrameStore>;
  details: ReadonlyMap<string, WaveformDetailStore>;
  loading: boolean;
  error: string | null;
}

const sourceIdentity = (s: ProjectSource) => `${s.id}\u0000${s.sourcePath}\u0000${s.info.duration}\u0000${s.info.sourceVersion ?? ''}`;

export function useTimelineMedia(sources: readonly ProjectSource[], usedIds: ReadonlySet<string>, enabled: boolean, missing: readonly string[]): TimelineMedia {
  const [waveforms, setWaveforms] = useState<ReadonlyMap<string, WaveformData>>(() => new Map());
  const [strips, setStrips] = useState<ReadonlyMap<string, FilmstripFrameStore>>(() => new Map());
  const [details, setDetails] = useState<ReadonlyMap<string, WaveformDetailStore>>(() => new Map());
  const [pendingCount, setPendingCount] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const gone = useMemo(() => new Set(missing), [missing]);
  const used = useMemo(
    () => sources.filter((s) => usedIds.has(s.id) && !gone.has(s.id) && s.info.duration > 0),
    [sources, usedIds, gone],
  );
  const identity = used.map(sourceIdentity).join('\u0001');
  const usedRef = useRef(used);
  usedRef.current = used;

  useEffect(() => {
    if (!enabled) return;
    const abort = new AbortController();
    const made = new Map<string, FilmstripFrameStore>();
    const detailed: WaveformDetailStore[] = [];
    let open = 0;
    void ffmpegRunner().then(
      (runner) => {
        if (abort.signal.aborted) return;
        for (const source of usedRef.current) {
          if (source.info.hasVideo) made.set(source.id, filmstripStore(runner, source));
          if (source.info.hasAudio === false || source.info.isImage) continue;
          open += 1;
          setPendingCount(open);
          loadWaveform(runner, source, abort.signal).then(
            (data) => {
              if (abort.signal.aborted) return;
              const detail = new WaveformDetailStore(source.info.duration, data, detailPieceLoader(runner, source));
              detailed.push(detail);
              setWaveforms((map) => new Map([...map, [source.id, data]]));
              setDetails((map) => new Map([...map, [source.id, detail]]));
            },
            (failure: unknown) => {
              if (!isAbortError(failure)) setError(failure instanceof Error ? failure.message : String(failure));
            },
          ).finally(() => {
            open -= 1;
            if (!abort.signal.aborted) setPendingCount(open);
          });
        }
        setStrips(made);
      },
      (failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)),
    );
    return () => {
      abort.abort();
      for (const store of made.values()) store.dispose();
      for (const store of detailed) store.dispose();
    };
  }, [enabled, identity]);

  return { waveforms, strips, details, loading: pendingCount > 0, error };
}
