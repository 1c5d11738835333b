// Selection by rubber band over the timeline's rows: cards are hit by their measured boxes, and
// those outside the mounted window by their place on the rows; Escape or a lost window restores the
// selection the band began with.

import { useCallback, useRef, useState, type RefObject } from 'react';
import { withWholeGroups } from './groupSlabs';
import { Marquee, intersects, type Box } from '../workspace/gestures';
import {
  onAudioRow,
  type ClipLaneRef,
  type Lane,
  type TimelineClipCard,
  type TimelineClipRange,
} from '../clip_ops/timelineModel';
import type { TrackSets } from '../clip_ops/timelineModel';
import { RULER_HEIGHT } from './ruler';

export interface MarqueeInput {
  scroller: RefObject<HTMLDivElement | null>;
  pxPerSec: number;
  cards: readonly TimelineClipCard[];
  sets: TrackSets;
  showsPicture(card: TimelineClipCard): boolean;
  selectionRef: RefObject<readonly ClipLaneRef[]>;
  rangesRef: RefObject<readonly TimelineClipRange[]>;
  clearKeys(): void;
  setClipSelection(selection: ClipLaneRef[]): void;
}

export function useMarquee({ scroller, pxPerSec, cards, sets, showsPicture, selectionRef, rangesRef, clearKeys, setClipSelection }: MarqueeInput) {
  const liveCards = useRef({ pxPerSec, cards, sets, showsPicture });
  liveCards.current = { pxPerSec, cards, sets, showsPicture };
  const [band, setBand] = useState<Box | null>(null);
  const startMarquee = useCallback(
    (event: React.PointerEvent<HTMLDivElement>) => {
      const element = scroller.current;
      if (!element || event.button !== 0 || !event.isPrimary || event.pointerType === 'touch') return;
      if ((event.target as Element).closest('[data-clip-select], [data-seekable], .timelinePlayheadCaret')) return;
      const rect = element.getBoundingClientRect();
      // A press on the scroller's own vertical bar scrolls; it neither starts a band nor clears.
      if (event.clientX >= rect.left + element.clientLeft + element.clientWidth) return;
      const content = (e: { clientX: number; clientY: number }) => ({
        x: Math.min(element.scrollWidth, Math.max(0, e.clientX - rect.left + element.scrollLeft)),
        y: e.clientY - rect.top + element.scrollTop,
      });
      const at = content(event);
      clearKeys();
      const marquee = Marquee.begin({
        ...at,
        rulerBottom: RULER_HEIGHT + element.scrollTop,
        additive: event.shiftKey || event.ctrlKey || event.metaKey,
        selection: selectionRef.current,
      });
      if (!marquee) return;
      setClipSelection(marquee.initial);
      // Card boxes are measured once per band, in content coordinates.
      const boxes = [...element.querySelectorAll<HTMLElement>('[data-clip-select]')].map((node) => {
        const r = node.getBoundingClientRect();
        const lane = node.dataset.clipLane;
        return {
          ref: { clipId: node.dataset.clipSelect!, lane: lane === 'video' || lane === 'audio' ? (lane as Lane) : null },
          box: {
            left: r.left - rect.left + element.scrollLeft,
            right: r.right - rect.left + element.scrollLeft,
            top: r.top - rect.top + element.scrollTop,
            bottom: r.bottom - rect.top + element.scrollTop,
          },
        };
      });
      // Cards outside the mounted window are hit by their place on the measured rows.
      const shown = new Set(boxes.map((b) => `${b.ref.lane}:${b.ref.clipId}`));
      const rows = new Map<string, { top: number; bottom: number } | null>();
      const rowBox = (selector: string) => {
        if (!rows.has(selector)) {
          const row = element.querySelector<HTMLElement>(selector)?.getBoundingClientRect();
          rows.set(selector, row ? { top: row.top - rect.top + element.scrollTop, bottom: row.bottom - rect.top + element.scrollTop } : null);
        }
        return rows.get(selector)!;
      };
      const { pxPerSec: scale, cards: all, sets: kinds, showsPicture: pictured } = liveCards.current;
      for (const c of all) {
        const lanes: [Lane, string | null, number, number][] = [
          ['video', pictured(c) ? `[data-video-track="${c.videoTrack}"]` : null, c.start, c.end],
          ['audio', onAudioRow(c, kinds) ? `[data-audio-track="${c.audioTrack}"]` : null, c.start + c.audioOffset, c.end + c.audioOffset],
        ];
        for (const [lane, selector, from, to] of lanes) {
          if (selector === null || shown.has(`${lane}:${c.clipId}`)) continue;
          const row = rowBox(selector);
          if (row) boxes.push({ ref: { clipId: c.clipId, lane }, box: { left: from * scale, right: to * scale, ...row } });
        }
      }
      // A linked clip is selected whole, whichever of its cards the band touched.
      const linked = new Set(all.filter((c) => c.linked).map((c) => c.clipId));
      const hits = (box: Box): ClipLaneRef[] =>
        withWholeGroups(
          boxes.filter((b) => intersects(b.box, box)).map((b) => (linked.has(b.ref.clipId) ? { clipId: b.ref.clipId, lane: null } : b.ref)),
          rangesRef.current,
        );
      const move = (e: PointerEvent) => {
        const p = content(e);
        const next = marquee.move(p.x, p.y, hits);
        setBand(marquee.box(p.x, p.y));
        if (next) setClipSelection(next);
      };
      const stop = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        window.removeEventListener('keydown', key, true);
        window.removeEventListener('blur', cancel);
        setBand(null);
      };
      const up = (e: PointerEvent) => {
        move(e);
        stop();
      };
      const cancel = () => {
        setClipSelection(marquee.cancel());
        stop();
      };
      const key = (e: KeyboardEvent) => {
        if (e.key !== 'Escape') return;
        e.stopPropagation();
        e.preventDefault();
        cancel();
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
      window.addEventListener('keydown', key, true);
      window.addEventListener('blur', cancel);
    },
    [setClipSelection],
  );
  return { band, startMarquee };
}
