// The voiceover being recorded, drawn on the timeline where its clip will land: from the placement,
// as long as the take so far (or, while the timeline plays along, as far as the playhead went), in
// the audio track colour, redrawn at most once per animation frame.

import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { liveWaveform, liveWaveformLength, LIVE_BUCKETS_PER_SEC } from '../../recording/voiceover/liveWaveform';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import { waveColour } from './ClipCard';
import { paintColumns, waveColumns, WAVE_HEIGHT } from './waveformPaint';

export const useLiveWaveform = () => useSyncExternalStore(liveWaveform.subscribe, liveWaveform.get);

export function LiveWaveformLane({ pxPerSec, playhead }: { pxPerSec: number; playhead: PlayheadTimeStore }) {
  const wave = useLiveWaveform();
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const [time, setTime] = useState(() => playhead.get());
  // The length follows the playhead while it plays along, one frame at a time.
  useEffect(() => {
    if (!wave.followPlayhead || !wave.active) return;
    let frame = 0;
    const stop = playhead.subscribeDisplay((t) => {
      if (frame === 0) frame = requestAnimationFrame(() => ((frame = 0), setTime(t)));
    });
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [playhead, wave.followPlayhead, wave.active]);
  const length = liveWaveformLength(wave, time);
  const width = Math.max(1, length * pxPerSec);
  const buckets = Math.ceil(length * LIVE_BUCKETS_PER_SEC);

  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const frame = requestAnimationFrame(() => {
      const peaks = wave.peaks.slice(0, buckets);
      const art = { peaks, rms: wave.rms.slice(0, buckets), duration: peaks.length / LIVE_BUCKETS_PER_SEC };
      const gain = wave.peakMax > 0 ? 1 / wave.peakMax : 1;
      const dpr = window.devicePixelRatio || 1;
      const columns = waveColumns(art, 0, art.duration, art.duration * pxPerSec, { from: 0, to: width, full: true }, dpr, gain);
      paintColumns(element, columns, width, WAVE_HEIGHT, dpr, waveColour('audio'));
    });
    return () => cancelAnimationFrame(frame);
  }, [wave.revision, buckets, width, pxPerSec]);

  return (
    <div
      className="timelineClipCard timelineLiveRecording"
      data-lane="audio"
      data-active={wave.active || undefined}
      aria-hidden="true"
      style={{ left: wave.startAtSec * pxPerSec, width }}
    >
      <canvas ref={canvas} className="timelineClipCanvas" style={{ width: '100%', height: WAVE_HEIGHT }} />
    </div>
  );
}
