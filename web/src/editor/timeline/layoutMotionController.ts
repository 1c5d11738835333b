// Plays the timeline's layout changes on the page: it keeps the previous layout and its card nodes,
// copies the cards a cut is about to change, and runs what the planner asks for with the Web
// Animations interface. One per timeline; the pane renders its ghosts and hands their elements back.

import { prefersReducedMotion } from '../../ui/motion';
import type { CutAnnouncement } from '../workspace/cutSignal';
import type { CutLayout } from '../transcript/wordCuts';
import {
  GHOST_LIFETIME_MS,
  MAX_GHOSTS,
  RESTORE_GHOST_MS,
  RESTORE_HIDE_MS,
  insertedIds,
  planLayoutMotion,
  sameItems,
  sameLayout,
  type Box,
  type Ghost,
  type LayoutItem,
  type LayoutSnapshot,
  type PendingCut,
  type Timing,
} from './layoutMotion';
import { announceMagnetPull, magnetPullState, PULL_EASE, PULL_HOLD_MS, PULL_SETTLE_MS } from './magnetPull';

/** A ghost on screen, with the layout generation that laid it. */
export type ShownGhost = Ghost & { generation: number };
export type ShownPull = { key: string; start: number; end: number };

export interface LayoutMotionHost {
  nodes(): ReadonlyMap<string, HTMLElement>;
  inner(): HTMLElement | null;
  playheadLine(): HTMLElement | null;
  setGhosts(shown: ShownGhost[]): void;
  /** The magnet indicators over the stretches (seconds) a glide pulls shut. */
  setPulls(update: (shown: readonly ShownPull[]) => ShownPull[]): void;
  /** Keeps the painted lane at least this wide (null lets it go). */
  holdLane(widthPx: number | null): void;
  /** Takes the delete threat off the cards. */
  disarm(): void;
}

export interface LayoutMotion {
  prepareCut(layout: CutLayout, options: CutAnnouncement): void;
  prepareInsert(ids: readonly string[]): void;
  observeLayout(snapshot: LayoutSnapshot, skip: boolean, magnet: boolean): void;
  /** A ghost's element mounted (or left, with null): it gets its card copy and its own motion. */
  attachGhost(ghost: ShownGhost, element: HTMLElement | null): void;
  dispose(): void;
}

const LANE_HOLD_MS = PULL_SETTLE_MS;

/**
 * A still copy of a card for a ghost (its pictures and sound are images, which the copy keeps):
 * nothing selected, focusable or named, inert and hidden from assistive technology.
 */
export function copyCard(card: HTMLElement): HTMLElement {
  const copy = card.cloneNode(true) as HTMLElement;
  copy.querySelectorAll('[data-threat-wash], [data-threat-badge]').forEach((node) => node.remove());
  for (const node of [copy, ...copy.querySelectorAll<HTMLElement>('*')]) {
    for (const name of ['id', 'data-clip-id', 'autofocus', 'aria-selected', 'aria-pressed', 'data-threatened']) node.removeAttribute(name);
    if (node.hasAttribute('tabindex') || node instanceof HTMLButtonElement) node.setAttribute('tabindex', '-1');
  }
  copy.setAttribute('data-selected', 'false');
  copy.setAttribute('aria-hidden', 'true');
  copy.setAttribute('inert', '');
  return copy;
}

/** Places a copy inside its ghost: at −offset and the full width of its card, so the ghost clips it. */
function placeCopy(copy: HTMLElement, ghost: Ghost): HTMLElement {
  Object.assign(copy.style, {
    position: 'absolute',
    top: '0',
    bottom: '0',
    left: `${-(ghost.offsetPx ?? 0)}px`,
    width: `${ghost.originalWidthPx ?? ghost.widthPx}px`,
    transform: 'none',
    margin: '0',
  });
  return copy;
}

/** The cards in the rows by key; ghosts, their copies and pool drop ghosts are none. */
export function cardNodes(inner: HTMLElement | null): Map<string, HTMLElement> {
  const nodes = new Map<string, HTMLElement>();
  // Read on every layout of a long timeline: attributes are read directly, not through `dataset`.
  for (const node of inner?.querySelectorAll<HTMLElement>('.timelineClipCard[data-clip-id][data-lane]:not([data-drop-ghost])') ?? []) {
    nodes.set(`${node.getAttribute('data-lane')}:${node.getAttribute('data-clip-id')}`, node);
  }
  return nodes;
}

const animatable = (element: Element | null | undefined): element is HTMLElement => typeof (element as HTMLElement | null)?.animate === 'function';

export function createLayoutMotion(host: LayoutMotionHost): LayoutMotion {
  let previous: (LayoutSnapshot & { nodes: Map<string, HTMLElement> }) | null = null;
  let pendingCut: (PendingCut & { copies: Map<string, HTMLElement> }) | null = null;
  let pendingInsert: { ids: readonly string[]; at: number } | null = null;
  let generation = 0;
  let magnetWasOn: boolean | null = null;
  let shown: readonly ShownGhost[] = [];
  let spaceGlide: Animation | null = null;
  const deletedEarlier = new Map<string, { item: LayoutItem; at: number }>();
  const pieceOrigins = new Map<string, string>();
  const visuals = new Map<string, HTMLElement>();
  const attached = new WeakSet<HTMLElement>();
  const running = new Set<Animation>();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const releases = new Set<() => void>();

  const later = (ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      run();
    }, ms);
    timers.add(timer);
  };
  const play = (element: Element | null | undefined, keyframes: Keyframe[], options: KeyframeAnimationOptions): Animation | null => {
    if (!animatable(element)) return null;
    const animation = element.animate(keyframes, options);
    running.add(animation);
    animation.addEventListener('finish', () => running.delete(animation));
    return animation;
  };
  const setGhosts = (update: (list: readonly ShownGhost[]) => ShownGhost[]) => {
    const next = update(shown);
    if (next.length === shown.length && next.every((g, i) => g === shown[i])) return;
    shown = next;
    host.setGhosts(next);
  };
  const removeGhosts = (keep: (ghost: ShownGhost) => boolean) => {
    setGhosts((list) => list.filter(keep));
    for (const key of [...visuals.keys()]) if (!shown.some((g) => g.key === key)) visuals.delete(key);
  };
  const glideSpace = (inner: HTMLElement, from: number, to: number, keyframes: Keyframe[], options: KeyframeAnimationOptions) => {
    spaceGlide = play(inner, keyframes.length > 0 ? keyframes : [{ '--space-k': `${from}px` }, { '--space-k': `${to}px` }], options);
  };
  const holdLaneFor = (widthPx: number | null, ms: number) => {
    if (widthPx === null) return;
    host.holdLane(widthPx);
    const at = generation;
    later(ms, () => {
      if (at === generation) host.holdLane(null);
    });
  };

  /** Current on-screen boxes of cards caught mid-animation, in the content's pixels. */
  const measureRunning = (nodes: ReadonlyMap<string, HTMLElement>, inner: HTMLElement | null): Map<string, Box> => {
    const boxes = new Map<string, Box>();
    if (!inner) return boxes;
    const origin = inner.getBoundingClientRect().left;
    for (const [key, node] of nodes) {
      if (!(node.getAnimations?.().length ?? 0)) continue;
      const rect = node.getBoundingClientRect();
      boxes.set(key, { leftPx: rect.left - origin, widthPx: rect.width });
    }
    return boxes;
  };

  const consumeLaneHold = (next: LayoutSnapshot, inner: HTMLElement | null) => {
    const shared = magnetPullState();
    const hold = shared.pendingLaneHold;
    shared.pendingLaneHold = null;
    if (!hold || !inner) return;
    if (hold.widthPx > next.laneWidth) holdLaneFor(hold.widthPx, LANE_HOLD_MS);
    if (Math.abs(hold.spaceFromPx - next.spaceEndPx) >= 0.5) {
      const from = `${hold.spaceFromPx}px`;
      glideSpace(inner, hold.spaceFromPx, next.spaceEndPx, [{ '--space-k': from }, { '--space-k': from, offset: PULL_HOLD_MS / LANE_HOLD_MS, easing: PULL_EASE }, { '--space-k': `${next.spaceEndPx}px` }], {
        duration: LANE_HOLD_MS,
      });
    }
  };

  /** The ghost's copy of its card, from the cards (or the copies a cut prepared) it is given. */
  const visualFor = (ghost: Ghost, nodes: ReadonlyMap<string, HTMLElement>): HTMLElement | null => {
    const card = ghost.visualKey === undefined ? undefined : nodes.get(ghost.visualKey);
    return card ? placeCopy(copyCard(card), ghost) : null;
  };

  return {
    prepareCut(layout, options) {
      if (prefersReducedMotion()) return;
      const nodes = host.nodes();
      const touched = new Set([...layout.removed.map((r) => r.clipId), ...layout.pieces.map((p) => p.originClipId)]);
      const copies = new Map<string, HTMLElement>();
      for (const clipId of touched) {
        for (const key of [`video:${clipId}`, `audio:${clipId}`]) {
          const node = nodes.get(key);
          if (node && copies.size < MAX_GHOSTS) copies.set(key, copyCard(node));
        }
      }
      const line = host.playheadLine();
      const left = line ? Number.parseFloat(line.style.left) : Number.NaN;
      // The line stands 1 px left of the time it shows.
      pendingCut = { layout, copies, playheadPx: options.playheadRides && Number.isFinite(left) ? left + 1 : null };
    },

    prepareInsert(ids) {
      pendingInsert = { ids, at: performance.now() };
    },

    observeLayout(snapshot, skip, magnet) {
      const nodes = new Map(host.nodes());
      const last = previous;
      const sameNodes = last !== null && nodes.size === last.nodes.size && [...nodes].every(([key, node]) => last.nodes.get(key) === node);
      if (skip || (last !== null && sameLayout(last, snapshot, sameNodes))) {
        if (skip) previous = { ...snapshot, nodes };
        return;
      }
      // A zoom or scroll alone moves nothing, though it mounts other cards: with nothing playing or
      // pending, only the new scale is kept, without measuring every card of a long timeline.
      const settled = running.size === 0 && shown.length === 0 && pendingCut === null && pendingInsert === null && magnetPullState().pendingLaneHold === null;
      if (settled && last !== null && sameItems(last, snapshot)) {
        previous = { ...snapshot, nodes };
        magnetWasOn = magnet;
        return;
      }
      const inner = host.inner();
      const reduced = prefersReducedMotion();
      // Whatever still plays is caught where it stands, then let go for the new motion.
      removeGhosts((g) => g.animation === undefined);
      const current = measureRunning(last?.nodes ?? new Map(), inner);
      const spaceNow = spaceGlide?.playState === 'running' && inner ? Number.parseFloat(getComputedStyle(inner).getPropertyValue('--space-k')) : Number.NaN;
      running.forEach((animation) => animation.cancel());
      running.clear();
      spaceGlide = null;
      generation += 1;
      host.holdLane(null);
      const justOn = magnet && magnetWasOn === false;
      magnetWasOn = magnet;
      if (!reduced) consumeLaneHold(snapshot, inner);
      else magnetPullState().pendingLaneHold = null;
      const cut = pendingCut;
      const insert = pendingInsert;
      pendingCut = null;
      pendingInsert = null;
      previous = { ...snapshot, nodes };
      if (reduced) {
        removeGhosts(() => false);
        return;
      }
      const shared = magnetPullState();
      const lift = shared.gestureLiftPending;
      shared.gestureLiftPending = false;
      const now = performance.now();
      const plan = planLayoutMotion({
        previous: last,
        next: snapshot,
        current,
        currentSpacePx: Number.isFinite(spaceNow) ? spaceNow : null,
        mounted: new Set(last?.nodes.keys() ?? []),
        deletedEarlier,
        shownGhosts: shown,
        pieceOrigins,
        cut,
        inserted: insertedIds(insert, now),
        magnet,
        magnetJustOn: justOn,
        liftJustCommitted: lift,
        reducedMotion: false,
        now,
      });
      for (const item of plan.deleted) deletedEarlier.set(item.key, { item, at: now });
      for (const [piece, origin] of plan.pieceOrigins) pieceOrigins.set(piece, origin);
      const laid = plan.ghosts.length + plan.restores.length + plan.reappearing.length + plan.dropped.length + plan.pulls.length;
      if (laid === 0) return;
      host.disarm();
      const made = generation;
      // A card a cut changed in place is copied as it was before the cut; a deleted one is still whole, only detached.
      const ghostNodes = new Map([...(last?.nodes ?? []), ...(cut?.copies ?? [])]);
      for (const ghost of plan.ghosts) {
        const visual = visualFor(ghost, ghostNodes);
        if (visual) visuals.set(ghost.key, visual);
      }
      // The real card shows what was missing: a reveal is filled when it begins, once the card has drawn.
      for (const ghost of plan.restores) {
        const fill = () => {
          const visual = visualFor(ghost, host.nodes());
          if (!visual) return;
          visuals.set(ghost.key, visual);
          const element = [...(host.inner()?.querySelectorAll<HTMLElement>('[data-delete-key]') ?? [])].find((node) => node.dataset.deleteKey === ghost.key);
          element?.append(visual);
        };
        const reveal = Number(ghost.animation?.options.delay ?? 0);
        if (reveal > 0) later(reveal, fill);
        else fill();
      }
      setGhosts((list) => [
        ...list.filter((g) => !plan.dropped.includes(g.key)),
        ...[...plan.ghosts, ...plan.restores].map((g) => ({ ...g, generation: made })),
      ]);
      // A dissolve outlives the layout changes after it; a newer generation's ghost of the same key stays.
      const mine = (ghost: ShownGhost, of: readonly Ghost[]) => ghost.generation === made && of.some((g) => g.key === ghost.key);
      if (plan.ghosts.length > 0) later(GHOST_LIFETIME_MS, () => removeGhosts((g) => !mine(g, plan.ghosts)));
      if (plan.restores.length > 0) later(RESTORE_GHOST_MS, () => removeGhosts((g) => !mine(g, plan.restores)));

      const { timing } = plan;
      const slideOptions = (t: Timing): KeyframeAnimationOptions => ({ ...t, fill: 'backwards' });
      for (const key of plan.hidden) play(nodes.get(key), [{ opacity: 0 }, { opacity: 0 }], { duration: RESTORE_HIDE_MS });
      for (const back of plan.reappearing) {
        play(nodes.get(back.key), [{ opacity: 0, filter: 'blur(5px)', transform: 'scale(0.96)' }, { opacity: 1, filter: 'blur(0)', transform: 'scale(1)' }], {
          duration: back.duration,
          delay: back.delay,
          easing: 'ease-in-out',
          fill: 'backwards',
        });
      }
      for (const slide of plan.slides) {
        play(
          nodes.get(slide.key),
          [
            { transform: `translateX(${slide.fromDx}px)`, width: `${slide.fromWidth}px` },
            { transform: 'translateX(0)', width: `${slide.toWidth}px` },
          ],
          slideOptions(timing),
        );
      }
      if (plan.space && inner) {
        glideSpace(inner, plan.space.from, plan.space.to, [], slideOptions(timing));
        holdLaneFor(plan.space.holdPx, timing.delay + timing.duration);
      }
      if (plan.playhead) {
        play(host.playheadLine(), [{ left: `${plan.playhead.from - 1}px` }, { left: `${plan.playhead.to - 1}px` }], slideOptions(timing));
      }
      if (plan.magnetGlide) releases.add(announceMagnetPull(timing.delay + timing.duration));
      if (plan.pulls.length > 0) {
        const pulls = plan.pulls.map((p, i) => ({ ...p, key: `${made}:${i}` }));
        host.setPulls(() => pulls);
        later(timing.delay + timing.duration, () => host.setPulls((list) => list.filter((p) => !pulls.includes(p))));
      }
    },

    attachGhost(ghost, element) {
      if (!element || attached.has(element)) return;
      attached.add(element);
      const visual = visuals.get(ghost.key);
      if (visual) element.append(visual);
      if (ghost.animation) play(element, ghost.animation.keyframes, ghost.animation.options);
    },

    dispose() {
      timers.forEach(clearTimeout);
      timers.clear();
      running.forEach((animation) => animation.cancel());
      running.clear();
      releases.forEach((release) => release());
      releases.clear();
      pendingCut = null;
      pendingInsert = null;
      visuals.clear();
    },
  };
}
