// The timeline's playhead: the line and caret drawn where it stands (off React's renders), the
// flags the toolbar's split and jumps read, and scrubbing by the ruler and the caret with snapping
// to clip edges and scrolling at the lane's ends.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import { playheadPrefs } from '../../prefs/preferences';
import { formatClock } from '../../ui/format';
import { snapToFrame } from '../../project/model/timeline';
import { clipEdgeSpan, hasClipEdgeFrom } from './keySelection';
import { splitSpot } from './toolbarTitles';
import { autoScrollStep, nearestEdge, ScrubSnap } from '../workspace/gestures';
import {
  devicePixel,
  timeAtX,
} from './scale';
import type { TimelineClipRange } from '../clip_ops/timelineModel';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import type { LiveScale } from './useTimelineViewport';

export interface PlayheadInput {
  scroller: RefObject<HTMLDivElement | null>;
  live: RefObject<LiveScale>;
  playhead: PlayheadTimeStore;
  /** The ranges drawn (a drag's edit included), and those of the project. */
  ranges: readonly TimelineClipRange[];
  committedRanges: readonly TimelineClipRange[];
  duration: number;
  width: number;
  hasClips: boolean;
  /** The frame rate of a source, when known. */
  frameRateOf: (sourceId: string) => number | undefined;
}

/**
 * A scrub's time moved down to the start of the storyline's source frame shown there: the pointer
 * stands between frames, and a split made there plays a part of a frame less in the export than on
 * the timeline.
 */
function snapSeekTimeOf(ranges: readonly TimelineClipRange[], frameRateOf: (sourceId: string) => number | undefined) {
  return (time: number) => {
    const range = ranges.find((r) => !r.lifted && !r.freeze && r.start <= time && time < r.end);
    const fps = range && frameRateOf(range.sourceId);
    if (!range || !fps || !(range.rate > 0)) return time;
    const frame = snapToFrame(range.sourceIn + (time - range.start) * range.rate, fps, 'down');
    return Math.max(range.start, range.start + (frame - range.sourceIn) / range.rate);
  };
}

/** The clips' starts and ends, each time once. */
function clipEdgesOf(ranges: readonly TimelineClipRange[]): number[] {
  const edges = new Set<number>();
  for (const r of ranges) edges.add(r.start).add(r.end);
  return [...edges];
}

export function usePlayhead({ scroller, live, playhead, ranges, committedRanges, duration, width, hasClips, frameRateOf }: PlayheadInput) {
  // The toolbar's split and jumps follow where the playhead stands; the pane redraws only when
  // one of them changes, not on every tick of playback.
  const edgeSpan = useMemo(() => clipEdgeSpan(committedRanges), [committedRanges]);
  const playheadFlags = useSyncExternalStore(
    (listener) => playhead.subscribe(listener),
    () => {
      const time = playhead.get();
      const flag = (on: boolean) => (on ? '1' : '0');
      return splitSpot(committedRanges, time)[0]! + flag(hasClipEdgeFrom(edgeSpan, time, -1)) + flag(hasClipEdgeFrom(edgeSpan, time, 1));
    },
  );
  const playheadLine = useRef<HTMLDivElement>(null);
  const caret = useRef<HTMLDivElement>(null);
  const seekInput = useRef<HTMLInputElement>(null);
  const [dpr, setDpr] = useState(() => (typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1));
  useEffect(() => {
    const onResize = () => setDpr(window.devicePixelRatio || 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  useLayoutEffect(() => {
    const store = playhead;
    const draw = (time: number) => {
      const line = playheadLine.current;
      if (!line) return;
      const fraction = duration > 0 ? Math.min(1, Math.max(0, time / duration)) : 0;
      const x = fraction * width - 1;
      line.style.left = `${store.getScrubTime() === null ? devicePixel(x, dpr) : x}px`;
      line.toggleAttribute('data-snapped', store.getScrubSnap());
    };
    const value = (time: number) => {
      caret.current?.setAttribute('aria-valuenow', String(time));
      caret.current?.setAttribute('aria-valuetext', formatClock(time));
      if (seekInput.current) seekInput.current.value = String(time);
    };
    draw(store.getScrubTime() ?? store.get());
    value(store.get());
    const stopDisplay = store.subscribeDisplay(draw);
    const stopTime = store.subscribe(value);
    return () => {
      stopDisplay();
      stopTime();
    };
  }, [playhead, duration, width, dpr, hasClips]);

  const startScrub = useCallback(
    (event: React.PointerEvent<HTMLElement>) => {
      const element = scroller.current;
      if (!element || !(live.current.duration > 0) || event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      const target = event.currentTarget;
      try {
        target.setPointerCapture(event.pointerId);
      } catch {
        // A lost capture only means the scrub ends on the next move outside.
      }
      const store = playhead;
      const snap = playheadPrefs.load().snapToClips;
      // Gathered at the press, not at every render: an edit of a long timeline would walk every clip for it.
      const edges = snap ? clipEdgesOf(ranges) : [];
      const scrub = new ScrubSnap({
        snapToEdge: snap ? (time, tolerance) => nearestEdge(edges, time, tolerance) : null,
        frameTime: snapSeekTimeOf(ranges, frameRateOf),
      });
      const pressX = event.clientX;
      let pointerX = event.clientX;
      let frame = 0;
      let last = 0;
      const seek = () => {
        const rect = element.getBoundingClientRect();
        const scrolledOutRight = element.scrollWidth - element.clientWidth - element.scrollLeft;
        const insetLeft = Math.min(12, element.clientWidth / 2, element.scrollLeft);
        const insetRight = Math.min(12, element.clientWidth / 2, scrolledOutRight);
        const x = Math.min(rect.left + element.clientWidth - insetRight, Math.max(rect.left + insetLeft, pointerX));
        const { width: w, duration: d } = live.current;
        const time = timeAtX(x - rect.left + element.scrollLeft, w, d);
        const result = scrub.move(time, w > 0 ? d / w : 0, Math.abs(pointerX - pressX));
        store.setScrubTime(result?.edge ?? time, (result?.edge ?? null) !== null);
        if (result) store.set(result.time);
      };
      const autoScroll = (now: number) => {
        const dt = last === 0 ? 0 : (now - last) / 1000;
        last = now;
        const rect = element.getBoundingClientRect();
        const step = autoScrollStep(pointerX, rect.left, rect.left + element.clientWidth, dt);
        if (step !== 0) {
          const before = element.scrollLeft;
          element.scrollLeft = Math.min(element.scrollWidth - element.clientWidth, Math.max(0, before + step));
          if (element.scrollLeft !== before) seek();
        }
        frame = requestAnimationFrame(autoScroll);
      };
      const move = (e: PointerEvent) => {
        pointerX = e.clientX;
        seek();
        if (frame === 0 && Math.abs(pointerX - pressX) > 6) frame = requestAnimationFrame(autoScroll);
      };
      const end = () => {
        cancelAnimationFrame(frame);
        target.removeEventListener('pointermove', move);
        target.removeEventListener('pointerup', end);
        target.removeEventListener('pointercancel', end);
        target.removeEventListener('lostpointercapture', end);
        window.removeEventListener('blur', end);
        const lastSeek = scrub.lastSeek;
        if (lastSeek !== null && store.get() !== lastSeek) store.set(lastSeek);
        store.setScrubTime(null);
      };
      target.addEventListener('pointermove', move);
      target.addEventListener('pointerup', end);
      target.addEventListener('pointercancel', end);
      target.addEventListener('lostpointercapture', end);
      window.addEventListener('blur', end);
      seek();
    },
    [playhead, ranges, frameRateOf],
  );
  return { playheadFlags, playheadLine, caret, seekInput, dpr, startScrub };
}
