// The marks a drag leaves in the rows: the dashed ghost of where a moved block lands with the line
// at its start, and the magnet's pull over the stretch it closes; and, once the move is let go, the
// floating cards settling into their new places.

import { useCallback, useEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { prefersReducedMotion } from '../../ui/motion';
import type { DropGhost, StoryVisual } from './dragVisuals';
import { announceMagnetPull, magnetPullState, PULL_EASE, PULL_HOLD_MS, PULL_SETTLE_MS } from './magnetPull';
import { MagnetIcon } from '../../ui/icons';

const place = (start: number, end: number) => ({ '--card-start': start, '--card-length': Math.max(0, end - start) }) as CSSProperties;

export function DropGhosts(props: { ghosts: readonly DropGhost[]; snapped: boolean }) {
  return props.ghosts.map((ghost) => (
    <div key={ghost.key} className="timelineDropGhost" data-lane={ghost.lane} data-snapped={props.snapped || undefined} aria-hidden="true" style={place(ghost.start, ghost.end)}>
      <span className="timelineDropLine" data-snapped={props.snapped || undefined} />
    </div>
  ));
}

/**
 * The magnet over the stretch it pulls shut; it collapses as the cards glide in after a drop
 * (`settle`) or after a deleted clip's dissolve (`glide`).
 */
export function MagnetPull(props: { start: number; end: number; motion?: 'settle' | 'glide'; onDone?: () => void }) {
  return (
    <div className="timelineMagnetPull" data-motion={props.motion} aria-hidden="true" style={place(props.start, props.end)} onAnimationEnd={props.onDone}>
      <span className="timelineMagnetPullTrail" />
      <span className="timelineMagnetPullIcon">
        <MagnetIcon />
      </span>
    </div>
  );
}

export const SETTLE_MS = 240;
export const SETTLE_EASE = 'cubic-bezier(0.2, 0.9, 0.25, 1)';
const SETTLE_TRIES = 8;
/** A settling pull indicator goes at the latest after this. */
const PULL_SHOWN_MS = 2100;

/**
 * The settling of a storyline move: `prepare`, called before the commit with the pull the drag
 * showed, returns what runs after it; `pull` is the settling indicator while it shows.
 */
export function useDropSettle(nodes: RefObject<Map<string, HTMLElement>>, inner: RefObject<HTMLElement | null>) {
  const [pull, setPull] = useState<{ start: number; end: number; key: number } | null>(null);
  // What a settle leaves running (the button's ping, the indicator's removal) ends with the timeline.
  const ends = useRef(new Set<() => void>());
  useEffect(() => {
    const running = ends.current;
    return () => running.forEach((end) => end());
  }, []);
  const settleCards = useCallback(
    (ids: readonly string[], span: { start: number; end: number } | null, holdLane: boolean) => {
      const keys = ids.flatMap((id) => [`video:${id}`, `audio:${id}`]);
      const run = prepareDropSettle(() => nodes.current ?? new Map(), keys, span !== null, span !== null && holdLane ? inner.current : null);
      if (!run) return null;
      return () => {
        run();
        if (!span) return;
        const release = announceMagnetPull(PULL_SETTLE_MS);
        const key = Date.now();
        setPull({ ...span, key });
        const end = () => {
          clearTimeout(timer);
          release();
          ends.current.delete(end);
        };
        const timer = setTimeout(() => {
          end();
          setPull((shown) => (shown?.key === key ? null : shown));
        }, PULL_SHOWN_MS);
        ends.current.add(end);
      };
    },
    [nodes, inner],
  );
  const prepare = useCallback((visual: StoryVisual, span: { start: number; end: number } | null) => settleCards(visual.floatIds, span, true), [settleCards]);
  // Lifting a clip off the storyline with the magnet on: the cards after it hold, then glide into
  // its place, under the pull; the lane is left to the layout after the drag.
  const prepareLift = useCallback((ids: readonly string[], span: { start: number; end: number }) => settleCards(ids, span, false), [settleCards]);
  const done = useCallback(() => setPull(null), []);
  return { pull, prepare, prepareLift, done };
}

/**
 * Reads where the given cards stand before a drop commits and returns what slides them from there to
 * where the commit put them, once some card has moved (tried for a few frames): with a magnet pull
 * they hold before they glide. Given the timeline's inner element, the lane is also left as it is
 * for the next layout to glide from. A press anywhere finishes the slide. Under reduced motion
 * nothing is read or played.
 */
export function prepareDropSettle(nodes: () => ReadonlyMap<string, HTMLElement>, keys: readonly string[], pull: boolean, laneOf: HTMLElement | null): (() => void) | null {
  if (prefersReducedMotion()) return null;
  const before = new Map<string, number>();
  for (const key of keys) {
    const node = nodes().get(key);
    if (node) before.set(key, node.getBoundingClientRect().left);
  }
  if (before.size === 0) return null;
  if (laneOf) {
    const space = Number.parseFloat(getComputedStyle(laneOf).getPropertyValue('--space-k'));
    const widthPx = laneOf.getBoundingClientRect().width;
    magnetPullState().pendingLaneHold = { widthPx, spaceFromPx: Number.isFinite(space) ? space : widthPx };
  }
  return () => {
    let tries = 0;
    const step = () => {
      const moves: { node: HTMLElement; dx: number }[] = [];
      for (const [key, left] of before) {
        const node = nodes().get(key);
        if (node) moves.push({ node, dx: left - node.getBoundingClientRect().left });
      }
      if (!moves.some((m) => Math.abs(m.dx) > 0.5)) {
        tries += 1;
        if (tries < SETTLE_TRIES) requestAnimationFrame(step);
        return;
      }
      const running = moves.flatMap(({ node, dx }) => {
        const from = `translateX(${dx}px)`;
        const animation = pull
          ? node.animate?.([{ transform: from }, { transform: from, offset: PULL_HOLD_MS / PULL_SETTLE_MS, easing: PULL_EASE }, { transform: 'translateX(0)' }], { duration: PULL_SETTLE_MS })
          : node.animate?.([{ transform: from }, { transform: 'translateX(0)' }], { duration: SETTLE_MS, easing: SETTLE_EASE });
        return animation ? [animation] : [];
      });
      if (running.length === 0) return;
      const finish = () => running.forEach((a) => a.finish());
      window.addEventListener('pointerdown', finish, { capture: true, once: true });
      void Promise.allSettled(running.map((a) => a.finished)).then(() => window.removeEventListener('pointerdown', finish, { capture: true }));
    };
    requestAnimationFrame(step);
  };
}
