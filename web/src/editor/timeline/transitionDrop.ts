// A transition carried from the transitions panel onto the timeline, apart from the pointer
// plumbing: the card a point lands on, the join of touching clips near the point, and what a drop
// there adds (a fade to black of up to 2 s, or a picture transition of its kind's length), each
// held to the room the join has.

import { TRANSITION_DEFAULT_SECONDS, type TransitionKind } from '../../project/model/transitions';
import { dipMark } from '../clip_ops/fadeMarks';
import type { TransitionMark } from '../workspace/transitionsController';
import type { DroppedTransition } from '../workspace/dropTargets';

/** How far from a join, in pixels, a drop still takes it; and in seconds when the lane has no scale. */
export const JUNCTION_PX = 14;
const UNSCALED_REACH_SEC = 0.25;
const MEET_SEC = 0.001;
const SHORTEST_SEC = 0.001;
const FADE_SECONDS = 2;

export interface DropCard {
  clipId: string;
  start: number;
  end: number;
  lifted: boolean;
  videoTrack: number;
  audioTrack: number;
}

export interface CardBox {
  clipId: string;
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The card under the point, else the nearest one beside it within 14 px whose height holds it. */
export function cardAtPoint(boxes: readonly CardBox[], x: number, y: number): string | null {
  const rows = boxes.filter((b) => y >= b.top && y <= b.bottom);
  const inside = rows.find((b) => x >= b.left && x <= b.right);
  if (inside) return inside.clipId;
  let best: { clipId: string; distance: number } | null = null;
  for (const b of rows) {
    const distance = x < b.left ? b.left - x : x - b.right;
    if (distance <= JUNCTION_PX && (best === null || distance < best.distance)) best = { clipId: b.clipId, distance };
  }
  return best?.clipId ?? null;
}

export interface Junction {
  outClipId: string;
  inClipId: string;
  /** Where the two clips meet. */
  at: number;
}

/**
 * The join a drop at time t on the clip takes: its start when the clip before it on the same track
 * ends there, or its end when the next one starts there, within 14 px (at most a quarter of the clip).
 */
export function junctionAt(cards: readonly DropCard[], clipId: string, t: number, pxPerSec: number): Junction | null {
  const card = cards.find((c) => c.clipId === clipId);
  if (!card) return null;
  const time = Math.min(card.end, Math.max(card.start, t));
  // Storyline clips meet on the storyline; their sound's track counts as well.
  const neighbours = cards
    .filter((c) => c.lifted === card.lifted && c.videoTrack === card.videoTrack && (card.lifted || c.audioTrack === card.audioTrack))
    .sort((a, b) => a.start - b.start || a.end - b.end);
  const index = neighbours.indexOf(card);
  const reach = Math.min(pxPerSec > 0 ? JUNCTION_PX / pxPerSec : UNSCALED_REACH_SEC, (card.end - card.start) / 4);
  const previous = neighbours[index - 1];
  const next = neighbours[index + 1];
  if (previous && time - card.start <= reach && Math.abs(previous.end - card.start) <= MEET_SEC) {
    return { outClipId: previous.clipId, inClipId: card.clipId, at: card.start };
  }
  if (next && card.end - time <= reach && Math.abs(next.start - card.end) <= MEET_SEC) {
    return { outClipId: card.clipId, inClipId: next.clipId, at: card.end };
  }
  return null;
}

export interface DropRules {
  canAddFade(outClipId: string, inClipId: string): boolean;
  canAddPicture(outClipId: string, inClipId: string): boolean;
  maxDuration(mark: TransitionMark): number;
}

export interface TransitionDropPlan extends Junction {
  key: string;
  kind: DroppedTransition;
  seconds: number;
}

/** What a drop of the kind at the join adds, or null when the join cannot take it. */
export function transitionDropPlan(kind: DroppedTransition, junction: Junction, rules: DropRules): TransitionDropPlan | null {
  const { outClipId, inClipId } = junction;
  if (kind === 'fade') {
    if (!rules.canAddFade(outClipId, inClipId)) return null;
    const mark = dipMark(outClipId, inClipId, 0);
    const seconds = Math.min(FADE_SECONDS, rules.maxDuration(mark));
    return seconds >= SHORTEST_SEC ? { ...junction, key: mark.key, kind, seconds } : null;
  }
  if (!rules.canAddPicture(outClipId, inClipId)) return null;
  const key = `picture:${outClipId}:${inClipId}`;
  const mark: TransitionMark = { key, clipId: outClipId, partnerClipId: inClipId, kind, duration: 0 };
  const seconds = Math.min(TRANSITION_DEFAULT_SECONDS[kind as TransitionKind], rules.maxDuration(mark));
  return seconds >= SHORTEST_SEC ? { ...junction, key, kind, seconds } : null;
}
