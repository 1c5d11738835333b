// What the rows draw while a drag runs, apart from the cards' own places: where a moved storyline
// block would land (a dashed ghost with a line at its start), how far ahead of that the floating
// block is, which cards float or are carried between tracks, and the stretch a magnet pulls shut.

import type { ClipEdge } from '../clip_ops/edgeTrim';
import { onAudioRow, type Lane, type TimelineClipRange, type TrackSets } from './timelineModel';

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
