// Where the parts of cards stood and stand across a layout change: the stretch a cut removed from a
// card, the place a cut piece had inside the card it came from, and the pieces a card that grew back
// (an undone cut) was made of. Pure geometry in pixels of each layout.

import type { CutLayout } from '../transcript/wordCuts';
import type { Lane } from '../clip_ops/timelineModel';

export interface LayoutItem {
  /** "video:<clipId>" or "audio:<clipId>". */
  key: string;
  clipId: string;
  lane: Lane;
  track: number;
  /** Timeline seconds; the audio item spans the sound. */
  start: number;
  end: number;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  text: boolean;
  effect: boolean;
}

export interface Box {
  leftPx: number;
  widthPx: number;
}

export interface Ghost {
  key: string;
  clipId: string;
  lane: Lane;
  track: number;
  leftPx: number;
  widthPx: number;
  text: boolean;
  effect: boolean;
  /** The card whose copy the ghost shows, when it has one. */
  visualKey?: string;
  /** A part of a card: the copy sits at −offset at the card's full width and the ghost clips it. */
  offsetPx?: number;
  originalWidthPx?: number;
  sourceIn?: number;
  sourceOut?: number;
  /** A ghost with its own motion (a restore) instead of the dissolve. */
  animation?: { keyframes: Keyframe[]; options: KeyframeAnimationOptions };
}

export const MAX_GHOSTS = 24;
const EPS = 1e-6;

export const laneKey = (lane: Lane, clipId: string) => `${lane}:${clipId}`;

export const boxOf = (item: LayoutItem, pxPerSec: number): Box => ({ leftPx: item.start * pxPerSec, widthPx: (item.end - item.start) * pxPerSec });

/** The box of the source stretch [from, to] inside a card drawn in `box`. */
export function boxInside(item: LayoutItem, box: Box, from: number, to: number): Box {
  const span = item.sourceOut - item.sourceIn;
  if (!(span > EPS)) return box;
  return { leftPx: box.leftPx + ((from - item.sourceIn) / span) * box.widthPx, widthPx: ((to - from) / span) * box.widthPx };
}

const sameKind = (a: LayoutItem, b: LayoutItem) =>
  a.lane === b.lane && a.track === b.track && a.sourceId === b.sourceId && a.text === b.text && a.effect === b.effect;
const covers = (item: LayoutItem, from: number, to: number) => item.sourceIn <= from + EPS && item.sourceOut >= to - EPS;
const spanOf = (item: LayoutItem) => item.sourceOut - item.sourceIn;

const ghostOf = (item: LayoutItem, box: Box, key: string): Ghost => ({
  key,
  clipId: item.clipId,
  lane: item.lane,
  track: item.track,
  leftPx: box.leftPx,
  widthPx: Math.max(3, box.widthPx),
  text: item.text,
  effect: item.effect,
});

/**
 * One ghost per removed source stretch of a previous card with a node, placed inside the card it
 * was cut from; keys already shown are left out.
 */
export function cutPieceGhosts(
  removed: CutLayout['removed'],
  before: ReadonlyMap<string, LayoutItem>,
  oldBox: (item: LayoutItem) => Box,
  mounted: ReadonlySet<string>,
  shown: ReadonlySet<string>,
): Ghost[] {
  const ghosts: Ghost[] = [];
  for (const stretch of removed) {
    for (const lane of ['video', 'audio'] as const) {
      const item = before.get(laneKey(lane, stretch.clipId));
      if (!item || !mounted.has(item.key)) continue;
      const from = Math.max(stretch.sourceIn, item.sourceIn);
      const to = Math.min(stretch.sourceOut, item.sourceOut);
      if (!(to - from > EPS)) continue;
      const key = `${item.key}@${from.toFixed(6)}`;
      if (shown.has(key)) continue;
      const card = oldBox(item);
      const box = boxInside(item, card, from, to);
      ghosts.push({ ...ghostOf(item, box, key), visualKey: item.key, offsetPx: box.leftPx - card.leftPx, originalWidthPx: card.widthPx, sourceIn: from, sourceOut: to });
    }
  }
  return ghosts;
}

/**
 * Where each current card stood before: its own previous box, or for a piece of this cut the place
 * of its source inside the card it was cut from. Cards that are new have none.
 */
export function previousBoxes(
  next: readonly LayoutItem[],
  before: ReadonlyMap<string, LayoutItem>,
  oldBox: (item: LayoutItem) => Box,
  origins: ReadonlyMap<string, string>,
): Map<string, Box> {
  const boxes = new Map<string, Box>();
  for (const item of next) {
    const origin = before.get(laneKey(item.lane, origins.get(item.clipId) ?? item.clipId));
    if (origin && origins.has(item.clipId)) boxes.set(item.key, boxInside(origin, oldBox(origin), item.sourceIn, item.sourceOut));
    else if (before.has(item.key)) boxes.set(item.key, oldBox(before.get(item.key)!));
  }
  return boxes;
}

export interface Grown {
  item: LayoutItem;
  /** The previous cards it is made of again: its own smaller self and the pieces that merged into it. */
  pieces: LayoutItem[];
}

/**
 * The cards that grew back over previous cards that are gone (an undone cut): a gone card merges
 * into a grown card of its lane, track, source and kind that covers its source again, or into the
 * card a cut once took it from.
 */
export function grownCards(
  previous: readonly LayoutItem[],
  next: readonly LayoutItem[],
  pieceOrigins: ReadonlyMap<string, string>,
): { grown: Grown[]; merged: Set<string> } {
  const now = new Map(next.map((item) => [item.key, item]));
  const before = new Map(previous.map((item) => [item.key, item]));
  const grewBack = (item: LayoutItem) => {
    const old = before.get(item.key);
    return old === undefined || spanOf(item) > spanOf(old) + EPS;
  };
  const byKey = new Map<string, Grown>();
  const merged = new Set<string>();
  for (const gone of previous) {
    if (now.has(gone.key)) continue;
    const origin = now.get(pieceOrigins.get(gone.key) ?? '');
    const into =
      origin && covers(origin, gone.sourceIn, gone.sourceOut)
        ? origin
        : next.find((item) => sameKind(item, gone) && grewBack(item) && covers(item, gone.sourceIn, gone.sourceOut));
    if (!into) continue;
    merged.add(gone.key);
    const entry = byKey.get(into.key) ?? { item: into, pieces: before.has(into.key) ? [before.get(into.key)!] : [] };
    entry.pieces.push(gone);
    byKey.set(into.key, entry);
  }
  return { grown: [...byKey.values()], merged };
}

/** The source stretches of a card that none of the given pieces showed. */
export function unseenStretches(item: LayoutItem, pieces: readonly LayoutItem[]): { from: number; to: number }[] {
  const stretches: { from: number; to: number }[] = [];
  let at = item.sourceIn;
  for (const piece of [...pieces].sort((a, b) => a.sourceIn - b.sourceIn)) {
    if (piece.sourceIn > at + EPS) stretches.push({ from: at, to: Math.min(piece.sourceIn, item.sourceOut) });
    at = Math.max(at, piece.sourceOut);
  }
  if (item.sourceOut > at + EPS) stretches.push({ from: at, to: item.sourceOut });
  return stretches.filter((s) => s.to - s.from > EPS);
}

const RESTORE_SLIDE_MS = 400;
const REVEAL_DELAY_MS = 400;
const REVEAL_MS = 300;
export const RESTORE_HIDE_MS = 700;
export const RESTORE_GHOST_MS = 760;
const RESTORE_EASE = 'cubic-bezier(0.64, 0, 0.78, 0)';

/**
 * The ghosts that lay a grown card back together: pieces that existed slide from their old place to
 * theirs inside it, material that was not shown is revealed after them. Each shows the real card.
 */
export function restoreGhosts(grown: readonly Grown[], oldBox: (item: LayoutItem) => Box, pxPerSec: number, room: number): Ghost[] {
  const ghosts: Ghost[] = [];
  for (const { item, pieces } of grown) {
    const card = boxOf(item, pxPerSec);
    const inside = (from: number, to: number, key: string): Ghost => {
      const box = boxInside(item, card, from, to);
      return { ...ghostOf(item, box, key), visualKey: item.key, offsetPx: box.leftPx - card.leftPx, originalWidthPx: card.widthPx, sourceIn: from, sourceOut: to };
    };
    for (const piece of pieces) {
      const ghost = inside(piece.sourceIn, piece.sourceOut, `restore:${piece.key}`);
      const dx = oldBox(piece).leftPx - ghost.leftPx;
      ghost.animation = {
        keyframes: [{ transform: `translateX(${dx}px)` }, { transform: 'translateX(0)' }],
        options: { duration: RESTORE_SLIDE_MS, easing: RESTORE_EASE, fill: 'backwards' },
      };
      ghosts.push(ghost);
    }
    for (const stretch of unseenStretches(item, pieces)) {
      const ghost = inside(stretch.from, stretch.to, `restore:${item.key}@${stretch.from.toFixed(6)}`);
      ghost.animation = {
        keyframes: [
          { opacity: 0, transform: 'scale(0.96)', filter: 'blur(5px)' },
          { opacity: 1, transform: 'scale(1)', filter: 'blur(0)' },
        ],
        options: { duration: REVEAL_MS, delay: REVEAL_DELAY_MS, easing: 'ease-in-out', fill: 'both' },
      };
      ghosts.push(ghost);
    }
  }
  return ghosts.slice(0, Math.max(0, room));
}

/**
 * Where a riding playhead goes: the same proportional place inside the piece nearest to it, when
 * that piece's old box lay within 2 px of it.
 */
export function playheadRide(x: number, boxes: readonly { from: Box; to: Box }[]): number | null {
  let best: { from: Box; to: Box } | null = null;
  let bestDistance = Infinity;
  for (const box of boxes) {
    const { leftPx, widthPx } = box.from;
    const distance = x < leftPx ? leftPx - x : x > leftPx + widthPx ? x - leftPx - widthPx : 0;
    if (distance < bestDistance) {
      best = box;
      bestDistance = distance;
    }
  }
  if (!best || bestDistance > 2) return null;
  const fraction = best.from.widthPx > 0 ? Math.min(1, Math.max(0, (x - best.from.leftPx) / best.from.widthPx)) : 0;
  return best.to.leftPx + fraction * best.to.widthPx;
}
