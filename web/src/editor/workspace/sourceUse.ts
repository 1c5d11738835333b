// Which parts of each media file the edit uses, on the file's own time line: every storyline clip
// and every upper-track clip that plays the file (text and effect clips play none). A source that is
// an extra audio stream of another file counts as that file.

import { timelineLength } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { TimelineSegment } from '../../project/model/timeline';
import type { Range } from './reviewModel';

/** A part that starts no later than this after the previous one's end joins it. */
export const PART_JOIN_SEC = 0.02;

export interface SourceUseEntry {
  clipId: string;
  sourceIn: number;
  sourceOut: number;
}

export interface SourceUse {
  uses: SourceUseEntry[];
  parts: Range[];
}

/** The file a source plays from: followed through `audioStreamOf`, stopping at a cycle. */
export function rootSourceId(id: string, sources: ReadonlyMap<string, ProjectSource>): string {
  const seen = new Set<string>();
  let at = id;
  for (;;) {
    const parent = sources.get(at)?.audioStreamOf;
    if (!parent || seen.has(parent) || !sources.has(parent)) return at;
    seen.add(at);
    at = parent;
  }
}

/** The union of source ranges, sorted, with ranges at most 0.02 s apart merged. */
export function mergeParts(ranges: readonly Range[]): Range[] {
  const sorted = [...ranges].sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const parts: Range[] = [];
  for (const [start, end] of sorted) {
    const last = parts.at(-1);
    if (last && start <= last[1] + PART_JOIN_SEC) last[1] = Math.max(last[1], end);
    else parts.push([start, end]);
  }
  return parts;
}

/** The parts clamped to the file's length; an empty part stays only when it starts inside it. */
export function clampParts(parts: readonly Range[], durationSec: number): Range[] {
  return parts
    .map(([a, b]): Range => [Math.max(0, Math.min(a, durationSec)), Math.max(0, Math.min(b, durationSec))])
    .filter(([a, b]) => b > a || a < durationSec);
}

/** The stretches of the file between the parts. */
export function cutRanges(parts: readonly Range[], durationSec: number): Range[] {
  const cuts: Range[] = [];
  let at = 0;
  for (const [a, b] of parts) {
    if (a > at) cuts.push([at, a]);
    at = Math.max(at, b);
  }
  if (durationSec > at) cuts.push([at, durationSec]);
  return cuts;
}

export const usedLength = (parts: readonly Range[]) => parts.reduce((sum, [a, b]) => sum + (b - a), 0);

/** The uses of every file of the project, keyed by the root source id. */
export function sourceUses(
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  sources: readonly ProjectSource[],
): Map<string, SourceUse> {
  const byId = new Map(sources.map((s) => [s.id, s]));
  const uses = new Map<string, SourceUseEntry[]>();
  const playing = [...clips, ...lifted.filter((c) => !isTextClip(c) && !isEffectClip(c))];
  for (const clip of playing) {
    if (!byId.has(clip.sourceId)) continue;
    if (!Number.isFinite(clip.in) || !Number.isFinite(clip.out) || clip.out <= clip.in) continue;
    const root = rootSourceId(clip.sourceId, byId);
    const list = uses.get(root) ?? [];
    list.push({ clipId: clip.id, sourceIn: clip.in, sourceOut: clip.out });
    uses.set(root, list);
  }
  return new Map(
    [...uses].map(([id, list]) => [id, { uses: list, parts: mergeParts(list.map((u) => [u.sourceIn, u.sourceOut])) }]),
  );
}

/** One stretch of a file as it plays: its source range and its place on the timeline. */
export interface PlacedPiece {
  clipId: string;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  timelineIn: number;
  timelineOut: number;
}

/**
 * The stretches the preview plays, placed where the timeline shows them: the storyline's segments,
 * cut on their sources' frames, at their document places (the timeline keeps cut words in place,
 * and seeking takes document time), and the upper-track clips at theirs. Each names the file its
 * clip plays, not a cut-out stand-in the preview may show in its place.
 */
export function playedPieces(
  segments: readonly TimelineSegment[],
  clips: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
): PlacedPiece[] {
  const fileOf = new Map(clips.map((c) => [c.id, c.sourceId]));
  return [
    ...segments.map((s) => ({
      clipId: s.clipId,
      sourceId: fileOf.get(s.clipId) ?? s.sourceId,
      sourceIn: s.sourceIn,
      sourceOut: s.sourceOut,
      timelineIn: s.docIn,
      timelineOut: s.docOut,
    })),
    ...lifted.map((c) => ({
      clipId: c.id,
      sourceId: c.sourceId,
      sourceIn: c.in,
      sourceOut: c.out,
      timelineIn: c.connectStartSec,
      timelineOut: c.connectStartSec + timelineLength(c),
    })),
  ];
}

/** The pieces that play a part, in timeline order; a piece cut on a frame just inside or outside its edge counts. */
const piecesPlaying = (pieces: readonly PlacedPiece[], [a, b]: Range) =>
  pieces
    .filter((p) => p.sourceIn < b + PART_JOIN_SEC && p.sourceOut > a - PART_JOIN_SEC)
    .sort((x, y) => x.timelineIn - y.timelineIn || x.sourceIn - y.sourceIn);

/**
 * Where a file time inside a part plays on the timeline: in the first piece of the part that holds
 * it, else in the nearest one. A time in the sliver that frame cutting leaves out of a piece maps to
 * the piece's edge, where the preview starts or stops playing it.
 */
export function partPlace(pieces: readonly PlacedPiece[], part: Range, t: number): { clipId: string; at: number } | undefined {
  const playing = piecesPlaying(pieces, part);
  const distance = (p: PlacedPiece) => Math.max(0, p.sourceIn - t, t - p.sourceOut);
  const piece = playing.find((p) => distance(p) === 0) ?? [...playing].sort((x, y) => distance(x) - distance(y))[0];
  if (!piece) return undefined;
  const length = piece.sourceOut - piece.sourceIn;
  const along = length > 0 ? Math.min(1, Math.max(0, (t - piece.sourceIn) / length)) : 0;
  return { clipId: piece.clipId, at: piece.timelineIn + along * (piece.timelineOut - piece.timelineIn) };
}

/**
 * The parts the edit plays: a clip whose words are all cut still spans its stretch of the file, but
 * the preview plays nothing of it, so that stretch is cut from the edit.
 */
export const playedParts = (parts: readonly Range[], pieces: readonly PlacedPiece[]) =>
  parts.filter((part) => piecesPlaying(pieces, part).length > 0);

/** The part holding a time: the first with start <= t < end. */
export const partAt = (parts: readonly Range[], t: number) => parts.findIndex(([a, b]) => a <= t && t < b);

/** Each part's number in timeline order (1-based), by the earliest piece that plays it. */
export function partNumbers(parts: readonly Range[], pieces: readonly PlacedPiece[]): number[] {
  const firstPlay = parts.map((part) => piecesPlaying(pieces, part)[0]?.timelineIn ?? Infinity);
  const order = firstPlay.map((at, i) => ({ at, i })).sort((x, y) => x.at - y.at || x.i - y.i);
  const numbers = new Array<number>(parts.length);
  order.forEach(({ i }, rank) => (numbers[i] = rank + 1));
  return numbers;
}
