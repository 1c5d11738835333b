// The timeline as the target of transitions carried from the transitions panel: while one is held
// over a card near a join of touching clips, the join shows what a release would add there; the
// release adds it as one undoable step, or tells the user why the place takes none.

import { useEffect, useRef, useState } from 'react';
import { dipMark } from '../clip_ops/fadeMarks';
import type { TransitionsController } from '../workspace/useTransitionsController';
import { registerTransitionDropTarget, type DroppedTransition } from '../workspace/dropTargets';
import { cardAtPoint, junctionAt, transitionDropPlan, type CardBox, type DropCard, type TransitionDropPlan } from './transitionDrop';

export interface TransitionDropGeometry {
  root: HTMLElement | null;
  scroller: HTMLElement | null;
  pxPerSec: number;
  cards: readonly DropCard[];
  transitions: TransitionsController | undefined;
  busy: boolean;
}

function cardBoxes(root: HTMLElement): CardBox[] {
  return [...root.querySelectorAll<HTMLElement>('.timelineClipCard[data-clip-id]')].map((card) => {
    const box = card.getBoundingClientRect();
    return { clipId: card.dataset.clipId ?? '', left: box.left, right: box.right, top: box.top, bottom: box.bottom };
  });
}

/** The held transition's plan at the point; it changes only when the join or the kind does. */
export function useTransitionDrop(geometry: () => TransitionDropGeometry): TransitionDropPlan | null {
  const [plan, setPlan] = useState<TransitionDropPlan | null>(null);
  const live = useRef(geometry);
  live.current = geometry;

  useEffect(() => {
    const planAt = (x: number, y: number, kind: DroppedTransition): TransitionDropPlan | null => {
      const { root, scroller, pxPerSec, cards, transitions, busy } = live.current();
      if (!root || !scroller || !transitions || busy) return null;
      const clipId = cardAtPoint(cardBoxes(root), x, y);
      if (clipId === null) return null;
      const time = pxPerSec > 0 ? (x - scroller.getBoundingClientRect().left + scroller.scrollLeft) / pxPerSec : 0;
      const junction = junctionAt(cards, clipId, time, pxPerSec);
      return junction && transitionDropPlan(kind, junction, transitions);
    };
    const show = (next: TransitionDropPlan | null) =>
      setPlan((current) => (current?.key === next?.key && current?.kind === next?.kind ? current : next));
    return registerTransitionDropTarget({
      element: () => live.current().root,
      over(x, y, kind) {
        const next = planAt(x, y, kind);
        show(next);
        return next !== null;
      },
      leave: () => show(null),
      drop(kind, x, y) {
        const dropped = planAt(x, y, kind);
        show(null);
        const transitions = live.current().transitions;
        if (!transitions) return;
        if (!dropped) transitions.invalidDrop();
        else if (dropped.kind === 'fade') transitions.add(dipMark(dropped.outClipId, dropped.inClipId, dropped.seconds), dropped.seconds);
        else transitions.addPicture(dropped.outClipId, dropped.inClipId, dropped.kind);
      },
    });
  }, []);

  return plan;
}
