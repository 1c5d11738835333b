// Where the timeline stands empty: stretches where nothing plays on any track (each closable on
// every track at once) and rows inside the track span that hold no card (each deletable). Both are
// drawn with a delete button, and each is masked out of the other so no spot shows two buttons.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { emptyStretches } from '../clip_ops/emptySpace';
import type { Lane } from '../clip_ops/timelineModel';

/** Shorter stretches are too thin to point at and read as a join, not as space. */
const SHORTEST_SPACE = 0.002;

export interface EmptySpace {
  start: number;
  end: number;
}

/** The stretches of the timeline where no picture, sound or upper-track clip plays. */
export function emptySpaceRanges(clips: readonly ProjectClip[], headGap: number, lifted: readonly LiftedClip[]): EmptySpace[] {
  return emptyStretches(clips, headGap, lifted).filter((s) => s.end - s.start > SHORTEST_SPACE);
}

export interface EmptyTrack {
  lane: Lane;
  track: number;
}

/**
 * The rows that hold no card, other than each lane's main track; the audio row a recording is
 * being drawn on is not empty.
 */
export function emptyTrackRows(
  video: readonly { track: number; cards: readonly unknown[] }[],
  audio: readonly { track: number; cards: readonly unknown[] }[],
  liveAudioTrack: number | null,
): EmptyTrack[] {
  const empty = (lane: Lane, rows: typeof video) =>
    rows.filter((row) => row.track !== 0 && row.cards.length === 0 && !(lane === 'audio' && row.track === liveAudioTrack)).map((row) => ({ lane, track: row.track }));
  return [...empty('video', video), ...empty('audio', audio)];
}

/** Bands of an element's length where a mask hides it, as a CSS gradient (black shows, transparent hides). */
function maskGradient(direction: string, bands: readonly { from: number; to: number }[], unit: string): string {
  const stops = ['#000 0'];
  for (const band of [...bands].sort((a, b) => a.from - b.from)) {
    if (!(band.to > band.from)) continue;
    stops.push(`#000 ${band.from}${unit}`, `transparent ${band.from}${unit}`, `transparent ${band.to}${unit}`, `#000 ${band.to}${unit}`);
  }
  return stops.length === 1 ? 'none' : `linear-gradient(${direction}, ${stops.join(', ')})`;
}

/** The empty-space hatch's mask: hidden over the rows (pixel boxes from the hatch's top) that are empty tracks. */
export const rowMask = (rows: readonly { top: number; bottom: number }[]) =>
  maskGradient('to bottom', rows.map((r) => ({ from: r.top, to: r.bottom })), 'px');

/** An empty track's mask: hidden where empty space lies along the lane of `duration` seconds. */
export const spaceMask = (spaces: readonly EmptySpace[], duration: number) =>
  duration > 0 ? maskGradient('to right', spaces.map((s) => ({ from: (s.start / duration) * 100, to: (s.end / duration) * 100 })), '%') : 'none';
