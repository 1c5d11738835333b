// What the rows draw while a drag runs, apart from the cards' own places: where a moved storyline
// block would land (a dashed ghost with a line at its start), how far ahead of that the floating
// block is, which cards float or are carried between tracks, and the stretch a magnet pulls shut.

import type { ClipEdge } from '../clip_ops/edgeTrim';
import { cardNodes } from './layoutMotionController';
import { onAudioRow, type Lane, type TimelineClipRange, type TrackSets } from '../clip_ops/timelineModel';

/** A magnet pull narrower than this on screen is not shown. */
export const MAGNET_PULL_MIN_PX = 24;

export type DragVisual =
  | {
      /** A storyline move (or a pool drop into the storyline): the block lands where the preview has it. */
      kind: 'story';
      movedIds: readonly string[];
      /** Clips that move with the block on the screen: its own, upper-track members, followers. */
      floatIds: readonly string[];
      /** Seconds the floating block stands right of where it lands. */
      floatShift: number;
      snapped: boolean;
      /** Seconds the magnet pulls the block left of where it is held. */
      pullSec: number;
    }
  /** Clips carried between video tracks (`video`) or a lifted clip's sound between audio tracks. */
  | { kind: 'track'; ids: readonly string[]; axis: Lane }
  | { kind: 'sound'; clipId: string }
  | { kind: 'trim'; edge: ClipEdge };

export type StoryVisual = Extract<DragVisual, { kind: 'story' }>;

export interface DropGhost {
  key: string;
  lane: Lane;
  track: number;
  start: number;
  end: number;
}

/** The landing spans of a storyline block: its pictures on the storyline row, its separate sounds on their rows. */
export function dropGhostsOf(visual: DragVisual | null, ranges: readonly TimelineClipRange[], sets: TrackSets): DropGhost[] {
  if (visual?.kind !== 'story') return [];
  const moved = new Set(visual.movedIds);
  const ghosts: DropGhost[] = [];
  for (const r of ranges) {
    if (!moved.has(r.clipId)) continue;
    if (r.videoEnabled) ghosts.push({ key: `video:${r.clipId}`, lane: 'video', track: 0, start: r.start, end: r.end });
    if (onAudioRow(r, sets)) ghosts.push({ key: `audio:${r.clipId}`, lane: 'audio', track: r.audioTrack, start: r.start + r.audioOffset, end: r.end + r.audioOffset });
  }
  return ghosts;
}

/** Where the block starts once it has landed, or null when none of it is in the ranges. */
export function landingStartOf(ranges: readonly TimelineClipRange[], ids: readonly string[]): number | null {
  const moved = new Set(ids);
  const starts = ranges.filter((r) => moved.has(r.clipId)).map((r) => r.start);
  return starts.length > 0 ? Math.min(...starts) : null;
}

export interface CardDragState {
  floating: boolean;
  /** The lane carried to another track, or `x` on the clip's other card, which only goes along. */
  trackDragging?: Lane | 'x';
  audioDragging: boolean;
  snapped: boolean;
}

const STILL: CardDragState = { floating: false, audioDragging: false, snapped: false };

export function cardDragState(visual: DragVisual | null, clipId: string, lane: Lane): CardDragState {
  if (visual === null) return STILL;
  if (visual.kind === 'story' && visual.floatIds.includes(clipId)) return { floating: true, audioDragging: false, snapped: visual.snapped };
  if (visual.kind === 'track' && visual.ids.includes(clipId)) return { ...STILL, trackDragging: lane === visual.axis ? lane : 'x' };
  if (visual.kind === 'sound' && visual.clipId === clipId && lane === 'audio') return { ...STILL, audioDragging: true };
  return STILL;
}

/** The stretch the magnet pulls shut, [landing start, held start], when it is wide enough to show. */
export function magnetPullOf(visual: DragVisual | null, landingStart: number | null, pxPerSec: number): { start: number; end: number } | null {
  if (visual?.kind !== 'story' || landingStart === null || !(visual.pullSec > 0)) return null;
  if (visual.pullSec * pxPerSec < MAGNET_PULL_MIN_PX) return null;
  return { start: landingStart, end: landingStart + visual.pullSec };
}

/** Cards carried to another row by the running drag, each with the row it is drawn in: its own. */
export interface CarriedCards {
  video: ReadonlyMap<string, number>;
  audio: ReadonlyMap<string, number>;
}

const NOTHING_CARRIED: CarriedCards = { video: new Map(), audio: new Map() };

export function carriedCards(visual: DragVisual | null, committed: readonly TimelineClipRange[]): CarriedCards {
  if (visual?.kind !== 'track' && visual?.kind !== 'sound') return NOTHING_CARRIED;
  const own = new Map(committed.map((r) => [r.clipId, r]));
  if (visual.kind === 'sound') {
    const range = own.get(visual.clipId);
    return range ? { video: new Map(), audio: new Map([[visual.clipId, range.audioTrack]]) } : NOTHING_CARRIED;
  }
  const rows = new Map<string, number>();
  for (const id of visual.ids) {
    const range = own.get(id);
    if (range) rows.set(id, visual.axis === 'video' ? range.videoTrack : range.audioTrack);
  }
  return visual.axis === 'video' ? { video: rows, audio: new Map() } : { video: new Map(), audio: rows };
}

/**
 * Floats each carried card from the row it is drawn in to the row of the track the drag gives it
 * (`--video-drag-y`, `--audio-drag-y`), measured as the rows stand; returns the cards it floated.
 */
export function carriedFloats(inner: HTMLElement, carried: CarriedCards, cards: readonly { clipId: string; videoTrack: number; audioTrack: number }[]): HTMLElement[] {
  const floated: HTMLElement[] = [];
  if (carried.video.size === 0 && carried.audio.size === 0) return floated;
  const byId = new Map(cards.map((c) => [c.clipId, c]));
  const nodes = cardNodes(inner);
  for (const lane of ['video', 'audio'] as const) {
    const rowOf = lane === 'video' ? 'data-video-track' : 'data-audio-track';
    for (const clipId of carried[lane].keys()) {
      const target = byId.get(clipId);
      const card = nodes.get(`${lane}:${clipId}`);
      const from = card?.closest(`[${rowOf}]`);
      const to = target && inner.querySelector(`[${rowOf}="${lane === 'video' ? target.videoTrack : target.audioTrack}"]`);
      if (!card || !from || !to) continue;
      card.style.setProperty(lane === 'video' ? '--video-drag-y' : '--audio-drag-y', `${to.getBoundingClientRect().top - from.getBoundingClientRect().top}px`);
      floated.push(card);
    }
  }
  return floated;
}
