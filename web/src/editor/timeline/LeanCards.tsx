// A row's lean cards: at far-out zooms most cards are too narrow to show more than their frame, and
// as elements a thousand of them were laid out, pre-painted and painted one by one at every zoom
// step. Here they are painted together on one canvas as wide as the view, which follows the view
// without a render; a press, double click or menu on it goes to the card under the pointer through
// the same handlers as a card's own. A lean card that shows anything of its own (selected, dragged,
// marked, missing…) stays an element; the pane decides which are painted here.

import { memo, useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { TFunction } from 'i18next';
import { subscribeAppearance } from '../../theme/appearance';
import { cardTexts, type CardHandlers } from './ClipCard';
import type { CardPlace, Lane, TimelineClipCard } from './timelineModel';
import type { Viewport, TimelineViewportStore } from './viewportStore';

/** One painted card: where it stands on this lane, and whether its sound rides inside it. */
export interface LeanCard {
  card: TimelineClipCard;
  place: CardPlace;
  combined: boolean;
}

/** Cards narrower than this are drawn as elements at this width, and painted so here. */
const MIN_CARD_PX = 3;

interface Colours {
  fill: string;
  border: string;
  band: string;
  bandHeight: number;
}

function coloursOf(element: HTMLElement, lane: Lane): Colours {
  const style = getComputedStyle(element);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    fill: lane === 'audio' ? read('--clip-audio-bg', 'rgba(77, 167, 107, 0.18)') : read('--surface', '#2a2d33'),
    border: read('--border', '#272932'),
    band: read('--clip-strip-bg', 'rgba(96, 123, 161, 0.18)'),
    bandHeight: Number.parseFloat(read('--linked-audio-height', '28')) || 28,
  };
}

/** The card's box on the canvas, which starts at the view's left edge. */
export function leanBox(place: CardPlace, view: Viewport): { x: number; width: number } {
  return { x: place.startSec * view.pxPerSec - view.scrollLeft, width: Math.max(MIN_CARD_PX, place.lengthSec * view.pxPerSec) };
}

/** The card under a point `x` px from the view's left edge: the last painted, as the topmost element would be. */
export function leanCardAt(cards: readonly LeanCard[], view: Viewport, x: number): LeanCard | undefined {
  for (let i = cards.length - 1; i >= 0; i -= 1) {
    const box = leanBox(cards[i]!.place, view);
    if (x >= box.x && x < box.x + box.width) return cards[i];
  }
  return undefined;
}

function paint(canvas: HTMLCanvasElement, cards: readonly LeanCard[], view: Viewport, lane: Lane): void {
  const height = canvas.clientHeight;
  const dpr = window.devicePixelRatio || 1;
  const pixelsWide = Math.max(1, Math.round(view.width * dpr));
  const pixelsHigh = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== pixelsWide) canvas.width = pixelsWide;
  if (canvas.height !== pixelsHigh) canvas.height = pixelsHigh;
  canvas.style.width = `${view.width}px`;
  canvas.style.transform = `translateX(${view.scrollLeft}px)`;
  const context = canvas.getContext('2d');
  if (!context) return;
  context.setTransform(dpr, 0, 0, dpr, 0, 0);
  context.clearRect(0, 0, view.width, height);
  if (cards.length === 0 || !(view.pxPerSec > 0)) return;
  const colours = coloursOf(canvas, lane);
  // Whole device pixels and square corners: plain rectangles are the painter's fast path, where
  // rounded or anti-aliased ones rasterize several times slower, and at these widths look alike.
  const snap = (v: number) => Math.round(v * dpr) / dpr;
  const shown = cards.flatMap(({ place, combined }) => {
    const { x, width } = leanBox(place, view);
    if (x >= view.width || x + width <= 0) return [];
    const left = snap(x);
    return [{ left, width: Math.max(1 / dpr, snap(x + width) - left), combined }];
  });
  context.fillStyle = colours.fill;
  for (const card of shown) context.fillRect(card.left, 0, card.width, height);
  const band = Math.min(colours.bandHeight, height);
  context.fillStyle = colours.band;
  for (const card of shown) if (card.combined) context.fillRect(card.left, height - band, card.width, band);
  context.lineWidth = 1 / dpr;
  context.strokeStyle = colours.border;
  const half = 0.5 / dpr;
  for (const card of shown) context.strokeRect(card.left + half, half, card.width - 2 * half, height - 2 * half);
}

function LeanCardsView(props: { t: TFunction<'editor'>; cards: readonly LeanCard[]; lane: Lane; viewport: TimelineViewportStore; handlers: CardHandlers }) {
  const { t, cards, lane, viewport, handlers } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const live = useRef(cards);
  live.current = cards;
  // A zoom changes the cards and then the view within one commit: both ask, one paint answers once
  // the commit is through.
  const queued = useRef(false);
  const repaint = useCallback(() => {
    if (queued.current) return;
    queued.current = true;
    queueMicrotask(() => {
      queued.current = false;
      if (canvas.current) paint(canvas.current, live.current, viewport.get(), lane);
    });
  }, [viewport, lane]);
  useLayoutEffect(repaint, [cards, repaint]);
  useEffect(() => {
    const stopView = viewport.subscribe(repaint);
    const stopTheme = subscribeAppearance(repaint);
    // A taller or shorter row (its height handle, the panel) stretches the canvas until painted again.
    const rows = new ResizeObserver(repaint);
    if (canvas.current) rows.observe(canvas.current);
    return () => {
      stopView();
      stopTheme();
      rows.disconnect();
    };
  }, [viewport, repaint]);

  // The card the pointer is over: its title is made when the pointer comes to it, not at each move.
  const hovered = useRef<LeanCard | undefined>(undefined);
  const cardAt = (clientX: number) => {
    const element = canvas.current;
    if (!element) return undefined;
    // The canvas stands at the view's left edge, so its own box gives the point within the view.
    return leanCardAt(live.current, viewport.get(), clientX - element.getBoundingClientRect().left);
  };
  return (
    <canvas
      ref={canvas}
      className="timelineLeanCards"
      data-lane={lane}
      aria-hidden="true"
      onPointerDown={(event) => {
        const hit = cardAt(event.clientX);
        if (hit) handlers.onPointerDown(event, hit.card.clipId, lane);
      }}
      onContextMenu={(event) => {
        const hit = cardAt(event.clientX);
        if (hit) handlers.onContextMenu(event, hit.card.clipId, lane);
      }}
      onDoubleClick={(event) => {
        if (event.button === 0 && cardAt(event.clientX)) handlers.onOpenInspector();
      }}
      onPointerMove={(event) => {
        const hit = cardAt(event.clientX);
        if (hit === hovered.current) return;
        hovered.current = hit;
        event.currentTarget.title = hit
          ? cardTexts(t, { index: hit.card.index, groupId: hit.card.groupId, startSec: hit.place.startSec, lengthSec: hit.place.lengthSec, lane, missingName: null, overlap: false }).title
          : '';
        event.currentTarget.style.cursor = hit ? 'pointer' : '';
      }}
    />
  );
}

export const LeanCards = memo(LeanCardsView);
