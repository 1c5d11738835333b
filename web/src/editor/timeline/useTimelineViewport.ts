// The timeline's view of its lane: which cards are mounted around the visible range, zoom with a
// kept anchor (toolbar, keys, Ctrl+wheel, the editor's accessor), Shift+wheel panning, and scrolls to
// a revealed time.

import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { prefersReducedMotion } from '../../ui/motion';
import { revealScroll, subscribeRevealTime } from '../workspace/revealTime';
import {
  anchorScroll,
  cardWindow,
  clampZoom,
  contentWidth,
  timeAtX,
  toolbarAnchor,
  wheelPanDelta,
  wheelZoom,
  ZOOMING_MARGIN_PX,
  type ZoomAnchor,
} from './scale';
import { TimelineViewportStore } from './viewportStore';
import { registerTimelineViewport } from '../workspace/timelineViewport';
import { viewportState, viewportTarget } from './viewportAccessor';
import type { PlayheadTimeStore } from '../workspace/playheadStore';
import type { ZoomLimits } from './scale';
import { useStepRun } from './useStepRun';

/** The scale as the pane last rendered it, read at event time. */
export interface LiveScale {
  pxPerSec: number;
  width: number;
  duration: number;
  zoom: number | null;
  limits: ZoomLimits;
  baseWidth: number;
}

export interface TimelineViewportInput {
  scroller: RefObject<HTMLDivElement | null>;
  live: RefObject<LiveScale>;
  viewport: TimelineViewportStore;
  playhead: PlayheadTimeStore;
  setZoom(zoom: number | null): void;
  pxPerSec: number;
  width: number;
  baseWidth: number;
  zoom: number | null;
  duration: number;
  /** The lane is drawn (the timeline has clips): the scroller exists. */
  hasClips: boolean;
}

export function useTimelineViewport({ scroller, live, viewport, playhead, setZoom, pxPerSec, width, baseWidth, zoom, duration, hasClips }: TimelineViewportInput) {
  // ---- viewport and card windowing ----
  const [mountWindow, setMountWindow] = useState({ from: 0, to: Infinity, key: '' });
  // The window last asked for. Asking for the same one again still runs the whole pane's render
  // before React finds nothing changed: a zoom step and most scroll steps would render it twice.
  const askedWindow = useRef(mountWindow.key);
  const askWindow = useCallback((next: { from: number; to: number; key: string }, later = false) => {
    if (next.key === askedWindow.current) return;
    askedWindow.current = next.key;
    if (later) startTransition(() => setMountWindow(next));
    else setMountWindow(next);
  }, []);
  // A running zoom mounts a narrow window and may paint wider cards (see `paints`); the wide window
  // and those cards' elements come back once it has rested (the view is published again then). A
  // zoom rests once neither a step of it nor a scroll has come for a moment, so that a scroll right
  // after a zoom does not meet the cards' elements coming back.
  const zoomRun = useStepRun(() => publish());
  // A run of scrolls (a spun wheel, a dragged scrollbar) paints them too, from its second event on.
  const scrollRun = useStepRun();
  const publish = useCallback(
    (scrolled = false) => {
      const element = scroller.current;
      if (!element) return;
      const view = { scrollLeft: element.scrollLeft, width: element.clientWidth, pxPerSec: live.current.pxPerSec };
      viewport.set(view);
      const next = cardWindow(view.scrollLeft, view.width, view.pxPerSec, zoomRun.going() ? ZOOMING_MARGIN_PX : undefined);
      // A scroll moves the view at once, and the cards mounted beside it (off screen, in the
      // margin) may follow a frame later, where a fast scroll's remounts would crowd its frames.
      askWindow(next, scrolled && !zoomRun.going());
    },
    [viewport, zoomRun.going, askWindow],
  );
  // After every zoom request too: the window it set ahead is checked against where the view is.
  useLayoutEffect(() => publish(), [publish, pxPerSec, width, baseWidth, zoom]);

  // ---- zoom with a kept anchor ----
  const pendingAnchor = useRef<ZoomAnchor | null>(null);
  const requestZoom = useCallback(
    (next: number | null, anchor?: ZoomAnchor) => {
      const { duration: d, limits: l, zoom: z, pxPerSec: current } = live.current;
      const element = scroller.current;
      if (!(d > 0) || !element) return;
      const target = next === null ? l.fit : clampZoom(next, l, z);
      if ((next === null) === (z === null) && Math.abs(target - current) < 1e-9) return;
      const kept = anchor ?? toolbarAnchor(playhead.get(), element.scrollLeft, element.clientWidth, current);
      pendingAnchor.current = kept;
      // The window the anchor will scroll to is known now: the zoom's one render draws its cards,
      // and the scroll that follows finds them in place instead of rendering the pane again.
      const nextWidth = next === null ? Math.round(live.current.baseWidth) : contentWidth(target, d);
      const nextView = { scrollLeft: anchorScroll(kept, nextWidth, d, element.clientWidth), width: element.clientWidth, pxPerSec: target };
      // A zoom of one step (a click) keeps the cards' elements; from the second step of a run (a
      // held key, a pinch, a spun wheel) the cards that show only their media are painted. A fit is
      // a jump to where the user works next: it ends a run.
      if (next === null) zoomRun.jump();
      else zoomRun.step();
      const nextWindow = cardWindow(nextView.scrollLeft, nextView.width, nextView.pxPerSec, ZOOMING_MARGIN_PX);
      askWindow(nextWindow);
      viewport.set(nextView);
      setZoom(next === null ? null : target);
    },
    [playhead, viewport, zoomRun.jump, zoomRun.step, askWindow],
  );
  // The user's fit (the toolbar's, the keys'). One that zooms out leaves every card's element that
  // the view holds for the row canvases, and the rows then paint the whole storyline: in one frame
  // that is more than a frame's work. The cards are painted where they are first, as a run of
  // steps paints them, and the fit is drawn in the next frame (at once there, not in a task after
  // it), so that each half keeps to a frame and the fit shows when one long frame would have
  // shown it. A caller that reads the view back at once (the editor's accessor) fits in one go.
  const fitView = useCallback(() => {
    const { limits, pxPerSec: current } = live.current;
    if (limits.fit < current && !zoomRun.runs()) {
      zoomRun.begin();
      requestAnimationFrame(() => flushSync(() => requestZoom(null)));
    } else requestZoom(null);
  }, [zoomRun.begin, zoomRun.runs, requestZoom]);
  // The editor reads and sets the visible range through one accessor while this timeline is mounted.
  useEffect(
    () =>
      registerTimelineViewport({
        get: () => viewportState(viewport.get(), live.current.limits, live.current.duration),
        set: (change) => {
          const element = scroller.current;
          const { limits, zoom: current, pxPerSec: scale } = live.current;
          const state = viewportState(viewport.get(), limits, live.current.duration);
          if (!element || !state) return false;
          const target = viewportTarget(change, state, limits.fit);
          const wanted = target.pxPerSec === null ? limits.fit : clampZoom(target.pxPerSec, limits, current);
          if ((target.pxPerSec === null) === (current === null) && Math.abs(wanted - scale) < 1e-4) {
            element.scrollLeft = target.startSec * scale;
            publish();
          } else requestZoom(target.pxPerSec, { time: target.startSec, fraction: 0 });
          return true;
        },
      }),
    [viewport, publish, requestZoom],
  );
  // Where the zoom's anchor last put the view: the scroll event it causes is the zoom's own.
  const anchorPlaced = useRef<number | null>(null);
  useLayoutEffect(() => {
    const anchor = pendingAnchor.current;
    const element = scroller.current;
    if (!anchor || !element) return;
    pendingAnchor.current = null;
    const apply = () => {
      element.scrollLeft = anchorScroll(anchor, width, duration, element.clientWidth);
      anchorPlaced.current = element.scrollLeft;
      publish();
    };
    apply();
    // The next frame places it again once the view has its final width, unless the user or a
    // caller has scrolled since: their scroll is newer than the zoom's anchor.
    const frame = requestAnimationFrame(() => {
      if (element.scrollLeft === anchorPlaced.current) apply();
    });
    return () => cancelAnimationFrame(frame);
  }, [width, duration, publish]);

  // Ctrl+wheel zooms (summed per frame, anchored at the pointer); Shift+wheel pans.
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let summed = 0;
    let frame = 0;
    let anchor: ZoomAnchor | undefined;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey) {
        event.preventDefault();
        const rect = element.getBoundingClientRect();
        const inside = event.clientX >= rect.left && event.clientX <= rect.right;
        const { width: w, duration: d } = live.current;
        const x = inside ? event.clientX - rect.left : element.clientWidth / 2;
        anchor = { time: timeAtX(x + element.scrollLeft, w, d), fraction: element.clientWidth > 0 ? x / element.clientWidth : 0.5 };
        summed += event.deltaY;
        if (frame === 0) {
          frame = requestAnimationFrame(() => {
            frame = 0;
            const delta = summed;
            summed = 0;
            requestZoom(wheelZoom(live.current.pxPerSec, delta), anchor);
          });
        }
      } else if (event.shiftKey) {
        if (element.scrollWidth <= element.clientWidth) return;
        event.preventDefault();
        const delta = wheelPanDelta(event.deltaX, event.deltaY, event.deltaMode, element.clientWidth);
        element.scrollLeft = Math.min(element.scrollWidth - element.clientWidth, Math.max(0, element.scrollLeft + delta));
      }
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      element.removeEventListener('wheel', onWheel);
      cancelAnimationFrame(frame);
    };
  }, [requestZoom, hasClips]);

  useEffect(
    () =>
      subscribeRevealTime((time) => {
        const element = scroller.current;
        if (!element) return;
        const { pxPerSec: scale, width: w } = live.current;
        const target = revealScroll(time, scale, element.scrollLeft, element.clientWidth, w);
        if (target !== null) element.scrollTo({ left: target, behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
      }),
    [],
  );
  return { mountWindow, zoomRun, scrollRun, publish, requestZoom, fitView, anchorPlaced };
}
