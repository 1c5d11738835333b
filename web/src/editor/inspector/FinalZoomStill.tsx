// The picture under a zoom block's framing window: what the zoom acts on at the block's end, which
// is the project there with only the pictures below the zoom's track and no frame moves. A second,
// read-only preview stage with its own playhead seeks there, waits until its media have settled,
// and is then frozen into one captured picture that replaces it.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { captureFrame } from '../playback/frameCapture';
import { usePreviewStage } from '../stage/PreviewStage';
import { createPlayheadStore } from '../workspace/playheadStore';
import { useWorkspace } from '../workspace/useWorkspace';
import { stillPoll, type StillPoll } from './finalStill';

export const POLL_MS = 50;

/** Whether every picture the stage shows has what it needs to be drawn. */
function mediaSettled(viewport: HTMLElement): boolean {
  for (const element of viewport.querySelectorAll<HTMLVideoElement | HTMLImageElement>('video, img')) {
    if (getComputedStyle(element).visibility === 'hidden') continue;
    if (element instanceof HTMLVideoElement) {
      if (!element.currentSrc || element.seeking || element.readyState < 2) return false;
    } else if (!element.complete) return false;
  }
  return true;
}

interface LiveProps {
  end: number;
  track: number;
  onFrozen(picture: Blob | null): void;
}

/** The live read-only stage, until it freezes. */
function LiveStill({ end, track, onFrozen }: LiveProps) {
  const { previewClips, previewLifted, headGapSec, sources, output, storylineWords } = useWorkspace();
  const [playhead] = useState(() => createPlayheadStore(end));
  const holder = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    const measure = () => setBox({ width: Math.round(element.clientWidth), height: Math.round(element.clientHeight) });
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const stage = usePreviewStage({
    clips: previewClips,
    liftedClips: previewLifted,
    headGapSec,
    sources,
    storylineWords,
    output,
    playhead,
    box,
    belowTrack: track,
  });
  const latest = useRef({ stage, onFrozen });
  latest.current = { stage, onFrozen };

  useEffect(() => {
    let state: StillPoll = { polls: 0, readyInRow: 0, reached: false, started: performance.now() };
    let stopped = false;
    const timer = window.setInterval(() => {
      const { stage: now } = latest.current;
      const viewport = now.viewport.current;
      const target = Math.max(0, Math.min(now.engine.duration, end));
      const step = stillPoll(state, {
        atTarget: Math.abs(playhead.get() - target) <= 0.05,
        settled: viewport !== null && mediaSettled(viewport),
        now: performance.now(),
      });
      state = step.state;
      if (step.seek) now.engine.seekToTime(target);
      if (step.freeze === null) return;
      window.clearInterval(timer);
      const keep = step.freeze;
      void (keep ? captureFrame(viewport, 'png') : Promise.resolve(null)).then(
        (picture) => !stopped && latest.current.onFrozen(picture),
        (error: unknown) => {
          console.warn('[zoom-still] could not capture the picture', error);
          if (!stopped) latest.current.onFrozen(null);
        },
      );
    }, POLL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [end, playhead]);

  return (
    <div ref={holder} className="zoomStill zoomStill--live" aria-hidden="true">
      <div className="videoPictureViewport zoomStill__stage" ref={stage.viewport} style={{ width: box.width, height: box.height }}>
        {stage.layers}
      </div>
    </div>
  );
}

/** The frozen picture of what the zoom at `track` acts on at `end` (editor seconds). */
export function FinalZoomStill({ end, track }: { end: number; track: number }) {
  const { t } = useTranslation('editor');
  const [frozen, setFrozen] = useState<{ url: string | null } | null>(null);
  useEffect(() => () => {
    if (frozen?.url) URL.revokeObjectURL(frozen.url);
  }, [frozen]);
  if (!frozen) return <LiveStill end={end} track={track} onFrozen={(picture) => setFrozen({ url: picture ? URL.createObjectURL(picture) : null })} />;
  return frozen.url ? <img className="zoomStill" src={frozen.url} alt={t('inspector.zoom.still')} data-zoom-still="frozen" /> : null;
}
