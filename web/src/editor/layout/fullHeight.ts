// The switch of a side panel between running to the window's bottom and stopping above the
// timeline: its column and handle change height and the timeline card's edges move, all over
// 260 ms; when some parts shrink while others grow, the growing ones wait 350 ms so that they
// never overlap. Measured before and after the switch; each part animates from where it was. A
// scroll area whose scroll bar comes or goes with the switch hides its thumb meanwhile, so that no
// bar flashes while the heights move.

import { prefersReducedMotion } from '../../ui/motion';

export const FULL_HEIGHT_MS = 260;
export const FULL_HEIGHT_EASING = 'cubic-bezier(0.4, 0, 0.2, 1)';
export const GROW_DELAY_MS = 350;
export const SETTLE_AFTER_MS = 34;

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export type PartName = 'column' | 'handle' | 'timeline';

export interface PartChange {
  part: PartName;
  /** Keyframes: heights for the column and handle, edge offsets for the timeline card. */
  from: Record<string, string>;
  to: Record<string, string>;
  delay: number;
}

const height = (box: Box) => box.bottom - box.top;
const width = (box: Box) => box.right - box.left;

/** What moves, given each part's box before and after the switch; parts that did not move are left out. */
export function fullHeightChanges(before: Partial<Record<PartName, Box>>, after: Partial<Record<PartName, Box>>): PartChange[] {
  const moves: { part: PartName; grows: boolean; from: Record<string, string>; to: Record<string, string> }[] = [];
  for (const part of ['column', 'handle'] as const) {
    const [a, b] = [before[part], after[part]];
    if (a && b && Math.round(height(a)) !== Math.round(height(b))) {
      moves.push({ part, grows: height(b) > height(a), from: { height: `${height(a)}px` }, to: { height: `${height(b)}px` } });
    }
  }
  const [a, b] = [before.timeline, after.timeline];
  if (a && b && (Math.round(a.left) !== Math.round(b.left) || Math.round(a.right) !== Math.round(b.right))) {
    moves.push({
      part: 'timeline',
      grows: width(b) > width(a),
      from: { marginLeft: `${a.left - b.left}px`, marginRight: `${b.right - a.right}px` },
      to: { marginLeft: '0px', marginRight: '0px' },
    });
  }
  const mixed = moves.some((m) => m.grows) && moves.some((m) => !m.grows);
  return moves.map(({ part, grows, from, to }) => ({ part, from, to, delay: mixed && grows ? GROW_DELAY_MS : 0 }));
}

const boxOf = (element: Element | null | undefined): Box | undefined => {
  if (!element) return undefined;
  const { top, bottom, left, right } = element.getBoundingClientRect();
  return { top, bottom, left, right };
};

export type PartElements = () => Partial<Record<PartName, Element | null>>;

/**
 * Runs `change` (which lays the grid out the new way) and animates from the old layout to the new
 * one; `settled` is called once it has all ended, at once without animation.
 */
export function animateFullHeight(
  parts: PartElements,
  change: () => void,
  settled: () => void,
  animate: boolean,
  scrollAreas: () => readonly HTMLElement[] = () => [],
): void {
  if (!animate || prefersReducedMotion() || typeof Element.prototype.animate !== 'function') {
    change();
    requestAnimationFrame(settled);
    return;
  }
  const measure = () => Object.fromEntries(Object.entries(parts()).map(([part, el]) => [part, boxOf(el)])) as Partial<Record<PartName, Box>>;
  const before = measure();
  const areas = scrollAreas();
  const overflowing = (area: HTMLElement) => area.scrollHeight > area.clientHeight;
  const hadBars = areas.map(overflowing);
  change();
  // The new layout is measured once the page has drawn it.
  requestAnimationFrame(() => {
    const elements = parts();
    const flipped = areas.filter((area, i) => area.isConnected && overflowing(area) !== hadBars[i]);
    for (const area of flipped) area.dataset.scrollThumbsHidden = 'true';
    const running = fullHeightChanges(before, measure()).map(({ part, from, to, delay }) =>
      elements[part]!.animate([from, to], { duration: FULL_HEIGHT_MS, delay, easing: FULL_HEIGHT_EASING, fill: 'backwards' }).finished,
    );
    void Promise.allSettled(running).then(() =>
      setTimeout(() => {
        for (const area of flipped) delete area.dataset.scrollThumbsHidden;
        settled();
      }, SETTLE_AFTER_MS),
    );
  });
}
