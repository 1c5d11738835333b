// The horizontal bar under the tracks: its thumb shows the visible part of the lane; dragging the
// thumb pans, pressing the bar jumps there, and the thumb takes arrow, Home, End and page keys.
// The track bar beside the rows does the same vertically, shown only while the rows overflow.
// The scroller's own scrollbars stay hidden.

import { useEffect, useState, useSyncExternalStore, type RefObject } from 'react';
import type { TimelineViewportStore } from './viewportStore';
import { useRememberedTranslation } from '../../i18n/rememberedTexts';

export interface Thumb {
  /** Fractions of the bar. */
  width: number;
  left: number;
  /** Scroll position in percent. */
  percent: number;
  fitted: boolean;
}

export function thumbOf(scrollLeft: number, viewport: number, laneWidth: number): Thumb {
  if (!(laneWidth > 0)) return { width: 1, left: 0, percent: 0, fitted: true };
  const width = Math.min(1, Math.max(0, viewport / laneWidth));
  const left = Math.min(1 - width, Math.max(0, scrollLeft / laneWidth));
  const range = laneWidth - viewport;
  return { width, left, percent: range > 0 ? Math.round((scrollLeft / range) * 100) : 0, fitted: range <= 1 };
}

/** The scrollLeft a key on the thumb moves to, or null for other keys. */
export function thumbKeyScroll(key: string, scrollLeft: number, viewport: number, maxScroll: number): number | null {
  const step = Math.max(24, viewport * 0.1);
  const moves: Record<string, number> = {
    ArrowLeft: scrollLeft - step,
    ArrowUp: scrollLeft - step,
    ArrowRight: scrollLeft + step,
    ArrowDown: scrollLeft + step,
    Home: 0,
    End: maxScroll,
    PageUp: scrollLeft - viewport,
    PageDown: scrollLeft + viewport,
  };
  const next = moves[key];
  return next === undefined ? null : Math.min(maxScroll, Math.max(0, next));
}

export function TimelineScrollbar(props: { viewport: TimelineViewportStore; laneWidth: number; scroller: () => HTMLElement | null }) {
  const { t } = useRememberedTranslation('editor');
  const { viewport, laneWidth } = props;
  const view = useSyncExternalStore(viewport.subscribe, viewport.get);
  const thumb = thumbOf(view.scrollLeft, view.width, laneWidth);
  const maxScroll = Math.max(0, laneWidth - view.width);
  const scrollTo = (left: number) => {
    const element = props.scroller();
    if (element) element.scrollLeft = Math.min(maxScroll, Math.max(0, left));
  };
  return (
    <div
      className="timelineLane"
      title={t('timeline.scrollbar.lane')}
      data-fitted={thumb.fitted || undefined}
      onPointerDown={(event) => {
        if (event.button !== 0 || event.target !== event.currentTarget) return;
        const rect = event.currentTarget.getBoundingClientRect();
        scrollTo(((event.clientX - rect.left) / rect.width) * maxScroll);
      }}
    >
      <div
        className="timelineLaneThumb"
        role="scrollbar"
        tabIndex={0}
        aria-controls="waveform-track"
        aria-orientation="horizontal"
        aria-label={t('timeline.scrollbar.thumb')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={thumb.percent}
        style={{ left: `${thumb.left * 100}%`, width: `${thumb.width * 100}%` }}
        onPointerDown={(event) => {
          const bar = event.currentTarget.parentElement!.getBoundingClientRect().width;
          const startScroll = viewport.get().scrollLeft;
          followThumbDrag(event, 'x', (travel) => scrollTo(startScroll + (travel * laneWidth) / Math.max(1, bar)));
        }}
        onKeyDown={(event) => {
          if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
          const next = thumbKeyScroll(event.key, view.scrollLeft, view.width, maxScroll);
          if (next === null) return;
          event.preventDefault();
          scrollTo(next);
        }}
      />
    </div>
  );
}

/** Follows a left-button drag of a scrollbar's thumb, handing `follow` the pointer's travel along the bar. */
function followThumbDrag(event: React.PointerEvent<HTMLElement>, axis: 'x' | 'y', follow: (travel: number) => void) {
  if (event.button !== 0) return;
  event.preventDefault();
  const target = event.currentTarget;
  const along = (e: { clientX: number; clientY: number }) => (axis === 'x' ? e.clientX : e.clientY);
  const start = along(event);
  target.setPointerCapture(event.pointerId);
  const move = (e: PointerEvent) => follow(along(e) - start);
  const end = () => {
    target.removeEventListener('pointermove', move);
    target.removeEventListener('pointerup', end);
    target.removeEventListener('pointercancel', end);
  };
  target.addEventListener('pointermove', move);
  target.addEventListener('pointerup', end);
  target.addEventListener('pointercancel', end);
}

const TRACK_KEY_STEP = 56;

/** The track bar's thumb as fractions of the bar, which spans the rows below the ruler. */
export interface TrackThumb {
  shown: boolean;
  height: number;
  top: number;
}

export function trackThumbOf(scrollTop: number, clientHeight: number, scrollHeight: number, ruler: number): TrackThumb {
  const rows = scrollHeight - ruler;
  if (!(scrollHeight - clientHeight > 1) || !(rows > 0)) return { shown: false, height: 1, top: 0 };
  const height = Math.min(1, Math.max(0, (clientHeight - ruler) / rows));
  return { shown: true, height, top: Math.min(1 - height, Math.max(0, scrollTop / rows)) };
}

/** The scrollTop a key on the track thumb moves to, or null for other keys. */
export function trackKeyScroll(key: string, scrollTop: number, barHeight: number, maxScroll: number): number | null {
  const moves: Record<string, number> = {
    ArrowUp: scrollTop - TRACK_KEY_STEP,
    ArrowDown: scrollTop + TRACK_KEY_STEP,
    Home: 0,
    End: maxScroll,
    PageUp: scrollTop - barHeight,
    PageDown: scrollTop + barHeight,
  };
  const next = moves[key];
  return next === undefined ? null : Math.min(maxScroll, Math.max(0, next));
}

interface TrackBox {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
  ruler: number;
  /** Where the scroller sits in the card. */
  offsetTop: number;
}

const sameBox = (a: TrackBox, b: TrackBox) =>
  a.scrollTop === b.scrollTop && a.clientHeight === b.clientHeight && a.scrollHeight === b.scrollHeight && a.ruler === b.ruler && a.offsetTop === b.offsetTop;

function measureTracks(element: HTMLElement): TrackBox {
  const ruler = element.querySelector<HTMLElement>('.timelineRuler')?.offsetHeight ?? 0;
  return { scrollTop: element.scrollTop, clientHeight: element.clientHeight, scrollHeight: element.scrollHeight, ruler, offsetTop: element.offsetTop };
}

/** The bar's height beside the rows, and how far the rows scroll. */
const trackSpan = (box: TrackBox) => ({ barHeight: box.clientHeight - box.ruler, maxScroll: Math.max(0, box.scrollHeight - box.clientHeight) });

/** Follows the scroller's vertical scroll and size: its scrolls, its and its content's resizes. */
function useTrackBox(scroller: RefObject<HTMLElement | null>): TrackBox | null {
  const [box, setBox] = useState<TrackBox | null>(null);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const update = () => {
      // A side panel sliding resizes the scroller every frame; its settled event measures once.
      if (document.querySelector('[data-panel-animating]')) return;
      const next = measureTracks(element);
      setBox((now) => (now && sameBox(now, next) ? now : next));
    };
    update();
    element.addEventListener('scroll', update, { passive: true });
    window.addEventListener('lumenquill:panel-slide-settled', update);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(element);
    if (element.firstElementChild) observer?.observe(element.firstElementChild);
    return () => {
      element.removeEventListener('scroll', update);
      window.removeEventListener('lumenquill:panel-slide-settled', update);
      observer?.disconnect();
    };
  }, [scroller]);
  return box;
}

export function TrackScrollbar({ scroller }: { scroller: RefObject<HTMLElement | null> }) {
  const { t } = useRememberedTranslation('editor');
  const box = useTrackBox(scroller);
  const thumb = box ? trackThumbOf(box.scrollTop, box.clientHeight, box.scrollHeight, box.ruler) : null;
  useEffect(() => {
    scroller.current?.toggleAttribute('data-v-scroll', thumb?.shown === true);
  }, [scroller, thumb?.shown]);
  if (!box || !thumb?.shown) return null;
  const { barHeight, maxScroll } = trackSpan(box);
  // A key or press acts on the rows as they are now: the drawn box can be a frame behind a resize.
  const scrollTo = (top: number) => {
    const element = scroller.current;
    if (element) element.scrollTop = Math.min(element.scrollHeight - element.clientHeight, Math.max(0, top));
  };
  return (
    <div
      className="timelineVLane"
      title={t('timeline.scrollbar.trackLane')}
      style={{ top: box.offsetTop + box.ruler, height: barHeight }}
      onPointerDown={(event) => {
        if (event.button !== 0 || event.target !== event.currentTarget) return;
        const rect = event.currentTarget.getBoundingClientRect();
        scrollTo(((event.clientY - rect.top) / Math.max(1, rect.height)) * maxScroll);
      }}
    >
      <div
        className="timelineVLaneThumb"
        role="scrollbar"
        tabIndex={0}
        aria-controls="waveform-track"
        aria-orientation="vertical"
        aria-label={t('timeline.scrollbar.trackThumb')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={maxScroll > 0 ? Math.round((box.scrollTop / maxScroll) * 100) : 0}
        style={{ top: `${thumb.top * 100}%`, height: `${thumb.height * 100}%` }}
        onPointerDown={(event) => {
          const startScroll = scroller.current?.scrollTop ?? 0;
          const perPx = (box.scrollHeight - (box.clientHeight - barHeight)) / Math.max(1, barHeight);
          followThumbDrag(event, 'y', (travel) => scrollTo(startScroll + travel * perPx));
        }}
        onKeyDown={(event) => {
          if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
          if (!scroller.current) return;
          const now = measureTracks(scroller.current);
          const span = trackSpan(now);
          const next = trackKeyScroll(event.key, now.scrollTop, span.barHeight, span.maxScroll);
          if (next === null) return;
          event.preventDefault();
          scrollTo(next);
        }}
      />
    </div>
  );
}
