// Cutting a storyline clip: a piece of it over a source range (with the words, keep flags, trimmed
// pauses, fades and edge transitions that belong to that range), the split at the playhead (moved
// out of a word into the nearer pause) and the trim that keeps one side of the split.

import { freezeSpeedMessage } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { MISSING_CLIP, OUTSIDE_CLIP, SPLIT_TOO_NEAR } from '../../project/model/tracks';
import { decodeMask, type LegacyWord } from '../../project/model/transcript';
import { isPlainObject } from '../../project/model/values';
import { isFreezeFrame } from './clipFields';
import { pieceFades } from './fadeFields';
import { gapAfter, withGapAfter } from './gaps';
import { idMakerFor, type ClipIdMaker } from './ids';
import { maskOrNull, withWords } from './wordMasks';

/** A piece that starts at the clip's "in" or ends at its "out" within this keeps that edge. */
export const EDGE_TOLERANCE = 0.000001;
export const DEFAULT_MIN_PIECE = 1 / 60;

/** The least piece a cut may leave of a source: one of its frames, when its rate is known. */
export const minPieceOf = (frameRate: unknown) => (typeof frameRate === 'number' && frameRate > 0 ? 1 / frameRate : DEFAULT_MIN_PIECE);

/** The index of the first word that starts at or after t, or the word count. */
function wordIndexAt(words: readonly LegacyWord[], t: number): number {
  const index = words.findIndex((word) => word.start >= t);
  return index < 0 ? words.length : index;
}

/** The clip over the source range [from, to] under a new id, followed by `gap`. */
export function clipPiece(
  clip: ProjectClip,
  from: number,
  to: number,
  id: string,
  gap = 0,
): ProjectClip {
  const words = clip.transcript?.words ?? [];
  const a = from <= clip.in ? 0 : wordIndexAt(words, from);
  const b = to >= clip.out ? words.length : wordIndexAt(words, to);
  const l = Math.min(a, b);
  const u = Math.max(a, b);
  const flags = (decodeMask(clip.mask, words.length) ?? words.map(() => true)).slice(l, u);
  const trimmedGaps = (Array.isArray(clip.trimmedGaps) ? clip.trimmedGaps : []).flatMap((g) =>
    g === -1 ? (l === 0 ? [-1] : []) : g >= l && g < u ? [g - l] : [],
  );
  const keepIn = from <= clip.in + EDGE_TOLERANCE;
  const keepOut = to >= clip.out - EDGE_TOLERANCE;
  let piece: ProjectClip = {
    ...clip,
    id,
    in: from,
    out: to,
    transcript: clip.transcript ? withWords(clip.transcript, words.slice(l, u)) : null,
    mask: maskOrNull(flags),
    trimmedGaps,
  };
  piece = pieceFades(withGapAfter(piece, gap), clip, keepIn, keepOut);
  if (!keepIn) delete piece.cutAwayIn;
  if (!keepOut) delete piece.cutAwayOut;
  // Clips taken by a cut beside the clip stay with the piece that keeps that side.
  const away = (clip.cutAwayLifted ?? []).filter((r) => {
    if (r.atSource >= to - EDGE_TOLERANCE) return keepOut;
    return r.atSource <= from + EDGE_TOLERANCE ? keepIn : true;
  });
  if (away.length > 0) piece.cutAwayLifted = away;
  else delete piece.cutAwayLifted;
  if (isPlainObject(clip.edgeTransitions)) {
    const edges = { ...clip.edgeTransitions };
    if (!keepIn) delete edges.in;
    if (!keepOut) delete edges.out;
    if (Object.keys(edges).length > 0) piece.edgeTransitions = edges;
    else delete piece.edgeTransitions;
  }
  return piece;
}

/** A split time moved out of a word into the pause nearer to it; other times stay. */
export function snapSplitToWordGap(words: readonly Pick<LegacyWord, 'start' | 'end'>[], t: number): number {
  for (let k = 0; k < words.length; k += 1) {
    const word = words[k];
    if (t <= word.start) return t;
    if (t >= word.end) continue;
    const previous = words[k - 1];
    const next = words[k + 1];
    const earlier = previous ? (previous.end + word.start) / 2 : word.start;
    const later = next ? (word.end + next.start) / 2 : word.end;
    return t - word.start < word.end - t ? earlier : later;
  }
  return t;
}

export interface SplitResult {
  clips: ProjectClip[];
  halves: [string, string] | null;
  reason?: string;
}

/** Splits a clip at a source time into two pieces in its place; the right half gets a new id. */
export function splitClip(
  clips: readonly ProjectClip[],
  id: string,
  t: number,
  minPiece = DEFAULT_MIN_PIECE,
  reserved: Iterable<string> = [],
  makeId?: ClipIdMaker,
): SplitResult {
  const refuse = (reason: string): SplitResult => ({ clips: [...clips], halves: null, reason });
  const index = clips.findIndex((c) => c.id === id);
  if (index < 0) return refuse(MISSING_CLIP);
  const clip = clips[index];
  if (!Number.isFinite(t)) return refuse(OUTSIDE_CLIP);
  if (isFreezeFrame(clip)) return refuse(freezeSpeedMessage);
  const point = snapSplitToWordGap(clip.transcript?.words ?? [], t);
  const least = minPiece - EDGE_TOLERANCE;
  if (!(point - clip.in >= least && clip.out - point >= least)) return refuse(SPLIT_TOO_NEAR);
  const rightId = idMakerFor(clips, reserved, makeId)();
  const left = clipPiece(clip, clip.in, point, clip.id, 0);
  const right = clipPiece(clip, point, clip.out, rightId, gapAfter(clip));
  const result = [...clips];
  result.splice(index, 1, left, right);
  return { clips: result, halves: [clip.id, rightId] };
}

export interface TrimResult {
  clips: ProjectClip[];
  keptId: string | null;
  removedId: string | null;
  cutAt: number | null;
  reason?: string;
}

/** Removes the part of a clip before ("left") or after ("right") a source time. */
export function trimClipAtPoint(
  clips: readonly ProjectClip[],
  id: string,
  t: number,
  side: 'left' | 'right',
  minPiece = DEFAULT_MIN_PIECE,
  reserved: Iterable<string> = [],
  makeId?: ClipIdMaker,
): TrimResult {
  const split = splitClip(clips, id, t, minPiece, reserved, makeId);
  if (!split.halves)
    return { clips: split.clips, keptId: null, removedId: null, cutAt: null, reason: split.reason };
  const index = clips.findIndex((c) => c.id === id);
  const original = clips[index];
  const left = split.clips[index];
  const right = split.clips[index + 1];
  const kept =
    side === 'left' ? { ...right, id: original.id } : withGapAfter(left, gapAfter(right));
  const result = [...split.clips];
  result.splice(index, 2, pieceFades(kept, original, true, true));
  return { clips: result, keptId: original.id, removedId: split.halves[1], cutAt: left.out };
}
