// The timeline's media for the bench page, which has no desktop bridge to run ffmpeg: every source
// gets a waveform and its detail, and a filmstrip store whose batches are JPEG files served beside
// the page, each tile at an address of its own as the real store's are. The pane draws them through
// its own code, as it draws the pictures of the preview cache.

import { useEffect, useState } from 'react';
import type { WaveformData } from '../../../src/media/previewCache';
import type { ProjectSource } from '../../../src/project/model/sources';
import { FilmstripFrameStore, type Extractor } from '../../../src/editor/timeline/frameStore';
import { WaveformDetailStore } from '../../../src/editor/workspace/waveformDetail';
import { overviewBuckets } from '../../../src/editor/workspace/waveformLoader';
import type { TimelineMedia } from '../../../src/editor/timeline/useTimelineMedia';

/** Pictures the bench script made with ffmpeg beside the page; each tile gets an address (and a load and decode) of its own. */
const PICTURES = 48;
const drawn: Extractor = async (batch) => new Map(batch.indices.map((index) => [index, `/tiles/${(index % PICTURES) + 1}.jpg?tile=${batch.level}-${index}`]));

function sound(count: number, seed: number): WaveformData {
  const peaks = Array.from({ length: count }, (_, i) => 0.2 + 0.7 * Math.abs(Math.sin(i * 0.37 + seed) * Math.cos(i * 0.051)));
  return { peaks, rms: peaks.map((p) => p * 0.6) };
}

export function useTimelineMedia(sources: readonly ProjectSource[], usedIds: ReadonlySet<string>): TimelineMedia {
  // Made once: the bench's sources do not change.
  const [media] = useState(() => {
    const used = sources.filter((s) => usedIds.has(s.id));
    const waveforms = new Map<string, WaveformData>();
    const strips = new Map<string, FilmstripFrameStore>();
    const details = new Map<string, WaveformDetailStore>();
    used.forEach((source, i) => {
      const { duration } = source.info;
      const overview = sound(overviewBuckets(duration), i);
      waveforms.set(source.id, overview);
      details.set(source.id, new WaveformDetailStore(duration, overview, async (piece) => sound(piece.buckets, piece.index)));
      const strip = new FilmstripFrameStore({ duration, aspect: 16 / 9, extractor: drawn, concurrency: 2 });
      // Keyframes a second apart, as a screen recording's: batches decode a window at a time.
      strip.setKeyframeInterval(1);
      strips.set(source.id, strip);
    });
    return { waveforms, strips, details, loading: false, error: null };
  });
  useEffect(
    () => () => {
      for (const store of media.strips.values()) store.dispose();
      for (const store of media.details.values()) store.dispose();
    },
    [media],
  );
  return media;
}
