// Trimming or restoring one edge of a clip: the edge is held inside the source and a least length,
// lands on the source's frame grid where it can, and on an upper track an earlier start moves the
// clip with it. The stops an edge sticks to are where the same source's material meets another clip.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { liftedStart, MISSING_CLIP, type TrackState } from '../../project/model/tracks';
import { isFreezeFrame, playbackRate } from './clipFields';
import { DEFAULT_MIN_PIECE } from './pieces';

export type ClipEdge = 'in' | 'out';

export const FREEZE_TRIM =
  'A freeze frame is one picture: change its length in the Inspector instead.';

export interface EdgeLimits {
  minDuration?: number;
  sourceDuration?: number;
  frameRate?: number;
}

const FRAME_EPS = 1e-6;

/** The limits an edge of a clip of this source keeps: inside the file (a still has no end) and on its frames. */
export function edgeLimitsOf(source: ProjectSource | undefined): EdgeLimits {
  const frameRate = source?.info.frameRate;
  const framed = typeof frameRate === 'number' && frameRate > 0;
  return {
    sourceDuration: source && !source.info.isImage ? source.info.duration : undefined,
    frameRate: framed ? frameRate : undefined,
    minDuration: framed ? 1 / frameRate : undefined,
  };
}

/** The allowed source time for a requested edge time. */
export function edgeLimit(clip: ProjectClip, edge: ClipEdge, requested: number, limits: EdgeLimits = {}): number {
  const least = limits.minDuration !== undefined && limits.minDuration > 0 ? limits.minDuration : DEFAULT_MIN_PIECE;
  const total = limits.sourceDuration !== undefined && limits.sourceDuration > 0 && Number.isFinite(limits.sourceDuration) ? limits.sourceDuration : Infinity;
  const rate = limits.frameRate !== undefined && limits.frameRate > 0 ? limits.frameRate : 0;
  const wanted = Number.isFinite(requested) ? requested : edge === 'in' ? clip.in : clip.out;
  if (edge === 'in') {
    const held = Math.max(0, Math.min(wanted, clip.out - least));
    if (rate === 0) return held;
    const frames = held * rate;
    const snapped = Math.abs(frames - Math.round(frames)) < FRAME_EPS ? Math.round(frames) / rate : Math.floor(frames) / rate;
    return Math.max(0, snapped > clip.out - least + FRAME_EPS ? held : snapped);
  }
  const held = Math.min(total, Math.max(wanted, clip.in + least));
  if (rate === 0) return held;
  const frames = held * rate;
  const snapped = Math.abs(frames - Math.round(frames)) < FRAME_EPS ? Math.round(frames) / rate : Math.ceil(frames) / rate;
  return Math.min(total, snapped < clip.in + least - FRAME_EPS ? held : snapped);
}

/** Source times an edge sticks to: the source's ends and where another clip's material of it meets. */
export function edgeSnapTargets(clips: readonly ProjectClip[], clip: ProjectClip, edge: ClipEdge, sourceDuration?: number): number[] {
  const same = clips.filter((c) => c.id !== clip.id && c.sourceId === clip.sourceId);
  if (edge === 'in') {
    const before = same.filter((c) => c.out <= clip.in + FRAME_EPS).map((c) => c.out);
    return [0, ...(before.length > 0 ? [Math.max(...before)] : [])];
  }
  const after = same.filter((c) => c.in >= clip.out - FRAME_EPS).map((c) => c.in);
  return [...(sourceDuration !== undefined && sourceDuration > 0 ? [sourceDuration] : []), ...(after.length > 0 ? [Math.min(...after)] : [])];
}

export interface EdgeTrim {
  state: TrackState;
  before: { in: number; out: number };
  after: { in: number; out: number };
  lifted: boolean;
}

/** One edge of a storyline or lifted clip moved to a source time; null when nothing changes. */
export function trimClipEdge(state: TrackState, id: string, edge: ClipEdge, time: number, limits: EdgeLimits = {}): EdgeTrim | { refused: string } | null {
  const onStory = state.clips.find((c) => c.id === id);
  const lifted = onStory ? undefined : state.lifted.find((c) => c.id === id);
  const clip: ProjectClip | undefined = onStory ?? lifted;
  if (!clip) return { refused: MISSING_CLIP };
  if (isFreezeFrame(clip)) return { refused: FREEZE_TRIM };
  const rate = playbackRate(clip);
  let requested = time;
  if (lifted && edge === 'in') requested = Math.max(requested, clip.in - liftedStart(lifted) * rate);
  const next = edgeLimit(clip, edge, requested, limits);
  const current = edge === 'in' ? clip.in : clip.out;
  if (Math.abs(next - current) < 1e-9) return null;
  const before = { in: clip.in, out: clip.out };
  const after = edge === 'in' ? { in: next, out: clip.out } : { in: clip.in, out: next };
  if (onStory) {
    const clips = state.clips.map((c) => (c.id === id ? { ...c, ...after } : c));
    return { state: { ...state, clips }, before, after, lifted: false };
  }
  const moved: LiftedClip = { ...(lifted as LiftedClip), ...after };
  if (edge === 'in') moved.connectStartSec = Math.max(0, liftedStart(lifted!) + (next - before.in) / rate);
  return { state: { ...state, lifted: state.lifted.map((c) => (c.id === id ? moved : c)) }, before, after, lifted: true };
}
