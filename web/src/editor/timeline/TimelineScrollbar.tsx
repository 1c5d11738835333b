// The horizontal bar under the tracks: its thumb shows the visible part of the lane; dragging the
// thumb pans, pressing the bar jumps there, and the thumb takes arrow, Home, End and page keys.
// The scroller's own scrollbars stay hidden.

import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { TimelineViewportStore } from './viewportStore';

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
  const { t } = useTranslation('editor');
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
          if (event.button !== 0) return;
          event.preventDefault();
          const target = event.currentTarget;
          const bar = target.parentElement!.getBoundingClientRect().width;
          const startX = event.clientX;
          const startScroll = viewport.get().scrollLeft;
          target.setPointerCapture(event.pointerId);
          const move = (e: PointerEvent) => scrollTo(startScroll + ((e.clientX - startX) * laneWidth) / Math.max(1, bar));
          const end = () => {
            target.removeEventListener('pointermove', move);
            target.removeEventListener('pointerup', end);
            target.removeEventListener('pointercancel', end);
          };
          target.addEventListener('pointermove', move);
          target.addEventListener('pointerup', end);
          target.addEventListener('pointercancel', end);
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
