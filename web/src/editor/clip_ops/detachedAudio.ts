// Detached sound of storyline clips: its offset from the picture and its own audio track, the
// moves that keep it from overlapping other sound on a track, and syncing two clips by their sound
// (the lag between two recordings measured from their loudness onsets, then the movable clip
// shifted by it).

import { clipRate, timelineLength } from '../../project/model/clipLook';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import {
  MISSING_CLIPS,
  liftedStart,
  normalizeTracks,
  setLiftedPlacement,
  storylineSoundTrack,
  storylineStarts,
  videoTrackOf,
} from '../../project/model/tracks';
import { isFiniteNumber } from '../../project/model/values';
import { clipPiece } from './pieces';

const DAY = 86400;
const OFFSET_TOLERANCE = 0.0001;
const PLACE_TOLERANCE = 0.000001;

export interface LinkFlags {
  linked: boolean;
  audioOn: boolean;
  videoOn: boolean;
}

export const linkFlags = (clip: ProjectClip): LinkFlags => ({
  linked: clip.linked !== false,
  audioOn: clip.audioEnabled !== false,
  videoOn: clip.videoEnabled !== false,
});

const detachedWithSound = (clip: ProjectClip) =>
  clip.linked === false && clip.audioEnabled !== false;

/** Seconds by which the clip's sound is shifted from its picture; 0 unless detached with sound. */
export function audioOffsetOf(clip: ProjectClip): number {
  if (!detachedWithSound(clip)) return 0;
  const offset = clip.audioOffsetSec;
  return isFiniteNumber(offset) && offset !== 0 ? Math.min(DAY, Math.max(-DAY, offset)) : 0;
}

/** The audio track the clip's sound plays on; 0 is the storyline's own lane. */
export const audioTrackOf = (clip: ProjectClip): number => storylineSoundTrack(clip);

export const linkGroupOf = (clip: ProjectClip): string | undefined =>
  typeof clip.linkGroupId === 'string' && clip.linkGroupId !== '' ? clip.linkGroupId : undefined;

/** The clip with its detached sound at `offset`: no key when tiny, at most a day either way. */
export function withAudioOffset(clip: ProjectClip, offset: number): ProjectClip {
  const next = { ...clip };
  if (Math.abs(offset) < OFFSET_TOLERANCE) delete next.audioOffsetSec;
  else next.audioOffsetSec = Math.min(DAY, Math.max(-DAY, offset));
  return next;
}

function withTrack(clip: ProjectClip, track: number): ProjectClip {
  const next = { ...clip };
  if (track === 0) delete next.audioTrack;
  else next.audioTrack = track;
  return next;
}

function replaceClip(
  clips: readonly ProjectClip[],
  id: string,
  change: (clip: ProjectClip) => ProjectClip,
): ProjectClip[] {
  return clips.map((clip) => (clip.id === id ? change(clip) : clip));
}

/** Detaches the clip's sound; it starts at offset 0 on the storyline's own lane. */
export function detachClipAudio(clips: readonly ProjectClip[], id: string): ProjectClip[] {
  const clip = clips.find((c) => c.id === id);
  if (!clip || clip.linked === false) return [...clips];
  return replaceClip(clips, id, (c) => {
    const next: ProjectClip = { ...c, linked: false };
    delete next.audioOffsetSec;
    delete next.audioTrack;
    return next;
  });
}

/** Turns a clip's picture or sound off, or on again with `restore` (sound returns at offset 0). */
export function setClipLane(
  clips: readonly ProjectClip[],
  id: string,
  lane: 'video' | 'audio',
  restore: boolean,
): ProjectClip[] {
  if (!clips.some((c) => c.id === id)) return [...clips];
  return replaceClip(clips, id, (c) => {
    const next: ProjectClip = { ...c, linked: false };
    const key = lane === 'video' ? 'videoEnabled' : 'audioEnabled';
    if (restore) delete next[key];
    else next[key] = false;
    if (lane === 'audio') {
      delete next.audioOffsetSec;
      delete next.audioTrack;
    }
    return next;
  });
}

/** Moves a clip's detached sound to an offset and, when given, a track. */
export function setDetachedAudio(
  clips: readonly ProjectClip[],
  id: string,
  offset: number,
  track?: number,
): ProjectClip[] {
  const clip = clips.find((c) => c.id === id);
  if (!clip || !detachedWithSound(clip) || !Number.isFinite(offset)) return [...clips];
  return replaceClip(clips, id, (c) => {
    const moved = withAudioOffset(c, offset);
    return track !== undefined && Number.isFinite(track)
      ? withTrack(moved, Math.trunc(track) + 0)
      : moved;
  });
}

/** Stored audio tracks brought in line with the effective ones; the same list when all agree. */
export function normaliseAudioTracks(clips: ProjectClip[]): ProjectClip[] {
  let changed = false;
  const result = clips.map((clip) => {
    const track = audioTrackOf(clip);
    if ((clip.audioTrack ?? 0) === track && !(track === 0 && 'audioTrack' in clip)) return clip;
    changed = true;
    return withTrack(clip, track);
  });
  return changed ? result : clips;
}

/** Sources whose media has both picture and sound: only their clips can detach sound. */
export function sourcesWithPictureAndSound(sources: readonly ProjectSource[]): Set<string> {
  return new Set(sources.filter((s) => s.info.hasVideo && s.info.hasAudio).map((s) => s.id));
}

function startsById(clips: readonly ProjectClip[], headGap: number): Map<string, number> {
  const starts = storylineStarts(clips, headGap);
  return new Map(clips.map((clip, i) => [clip.id, starts[i]]));
}

/**
 * After a storyline edit, pinned clips' detached sound keeps its place in time while the picture
 * moves, and shifted clips' sound moves by `shift.bySec`.
 */
export function keepDetachedAudio(
  oldClips: readonly ProjectClip[],
  oldHeadGap: number,
  newClips: readonly ProjectClip[],
  newHeadGap: number,
  pinnedIds: readonly string[],
  shift?: { ids: readonly string[]; bySec: number },
): ProjectClip[] {
  const shifted = new Set(shift?.ids ?? []);
  const treated = new Set([...pinnedIds, ...shifted]);
  if (treated.size === 0) return [...newClips];
  const before = startsById(oldClips, oldHeadGap);
  const after = startsById(newClips, newHeadGap);
  return newClips.map((clip) => {
    const oldStart = before.get(clip.id);
    if (!treated.has(clip.id) || !detachedWithSound(clip) || oldStart === undefined) return clip;
    const by = shifted.has(clip.id) ? (shift?.bySec ?? 0) : 0;
    const change = oldStart - after.get(clip.id)! + (Number.isFinite(by) ? by : 0);
    if (Math.abs(change) < OFFSET_TOLERANCE) return clip;
    return withAudioOffset(clip, audioOffsetOf(clip) + change);
  });
}

/**
 * The ids whose detached sound stays in time (moved clips not moving with their link group and
 * not selected as sound) and those whose sound moves by itself (selected sound of unmoved clips).
 */
export function pinAndShiftIds(
  clips: readonly ProjectClip[],
  movedIds: readonly string[],
  selectedAudioIds: readonly string[],
): { pinIds: string[]; shiftIds: string[] } {
  const moved = new Set(movedIds);
  const audio = new Set(selectedAudioIds);
  const byId = new Map(clips.map((c) => [c.id, c]));
  const groupOf = (id: string) => {
    const clip = byId.get(id);
    return clip ? linkGroupOf(clip) : undefined;
  };
  const pinIds = movedIds.filter((id) => {
    if (audio.has(id)) return false;
    const group = groupOf(id);
    return !group || !movedIds.some((other) => other !== id && groupOf(other) === group);
  });
  const shiftIds = clips
    .filter((c) => audio.has(c.id) && !moved.has(c.id) && detachedWithSound(c))
    .map((c) => c.id);
  return { pinIds, shiftIds };
}

/** How far the clip's timeline start moved between two storylines. */
export function startShift(
  oldClips: readonly ProjectClip[],
  oldHeadGap: number,
  newClips: readonly ProjectClip[],
  newHeadGap: number,
  id: string,
): number {
  const before = startsById(oldClips, oldHeadGap).get(id);
  const after = startsById(newClips, newHeadGap).get(id);
  return before === undefined || after === undefined ? 0 : after - before;
}

// ---- room on an audio track -----------------------------------------------------------------

export interface Interval {
  start: number;
  end: number;
}

function cleanIntervals(occupied: readonly Interval[]): Interval[] {
  const sorted = occupied
    .filter((i) => Number.isFinite(i.start) && Number.isFinite(i.end) && i.end > i.start)
    .sort((a, b) => a.start - b.start);
  const merged: Interval[] = [];
  for (const interval of sorted) {
    const last = merged[merged.length - 1];
    if (last && interval.start <= last.end) last.end = Math.max(last.end, interval.end);
    else merged.push({ ...interval });
  }
  return merged;
}

const isFree = (start: number, length: number, occupied: readonly Interval[]) =>
  start >= 0 && occupied.every((i) => i.end <= start || i.start >= start + length);

function freeStart(start: number, length: number, occupied: readonly Interval[]): number {
  const from = Number.isFinite(start) && start >= 0 ? start : 0;
  if (!(length > 0)) return from;
  const intervals = cleanIntervals(occupied);
  if (isFree(from, length, intervals)) return from;
  let best: number | undefined;
  const candidates = [0, ...intervals.flatMap((i) => [i.start - length, i.end])];
  for (const candidate of candidates) {
    if (!isFree(candidate, length, intervals)) continue;
    if (best === undefined || Math.abs(candidate - from) < Math.abs(best - from) - PLACE_TOLERANCE)
      best = candidate;
  }
  return best ?? from;
}

/** The free start for a part of this length nearest to `start` (0 at the earliest). */
export const freeAudioStart = (start: number, length: number, occupied: readonly Interval[]) =>
  freeStart(start, length, occupied);

/** As `freeAudioStart`, but none when the room lies a whole length or more away. */
export function nearFreeAudioStart(
  start: number,
  length: number,
  occupied: readonly Interval[],
): number | undefined {
  const answer = freeStart(start, length, occupied);
  const from = Number.isFinite(start) && start >= 0 ? start : 0;
  return Math.abs(answer - from) >= length - PLACE_TOLERANCE ? undefined : answer;
}

export interface AudioPlacement {
  start: number;
  duration: number;
  tolerance: number;
  obstacles: readonly Interval[];
  targets: readonly number[];
}

/** Where a dragged sound part lands: on a snap target within the tolerance, else in room. */
export function placeAudioPart(input: AudioPlacement): { start: number; snapped: boolean } {
  const start = Math.max(0, input.start);
  const { duration, tolerance } = input;
  const obstacles = cleanIntervals(input.obstacles);
  if (tolerance > 0) {
    let best: { start: number; distance: number } | undefined;
    for (const target of input.targets) {
      const offers = [
        { start: target, distance: Math.abs(target - start) },
        { start: target - duration, distance: Math.abs(target - (start + duration)) },
      ];
      for (const offer of offers) {
        const fits =
          offer.distance <= tolerance &&
          offer.start >= 0 &&
          (!(duration > 0) || isFree(offer.start, duration, obstacles));
        const nearer =
          !best ||
          offer.distance < best.distance ||
          (offer.distance === best.distance && offer.start < best.start);
        if (fits && nearer) best = offer;
      }
    }
    if (best) return { start: best.start, snapped: true };
  }
  if (!(duration > 0)) return { start, snapped: false };
  const free = freeStart(start, duration, obstacles);
  return { start: free, snapped: Math.abs(free - start) > PLACE_TOLERANCE };
}

interface SoundPart {
  id: string;
  start: number;
  end: number;
}

/**
 * Detached sound that overlaps other sound on its track moves to room nearby on the same track,
 * else, keeping its start, to the next free track further from the storyline.
 */
export function resolveAudioOverlaps(
  storyline: ProjectClip[],
  headGap = 0,
  drawnInPicture?: ReadonlySet<string>,
): ProjectClip[] {
  let clips = normaliseAudioTracks(storyline);
  const starts = storylineStarts(clips, headGap);
  const tracks = new Map<number, SoundPart[]>();
  const partOf = new Map<string, { part: SoundPart; track: number }>();
  clips.forEach((clip, i) => {
    if (clip.audioEnabled === false) return;
    const insidePicture =
      clip.linked !== false && clip.videoEnabled !== false && drawnInPicture?.has(clip.sourceId);
    if (insidePicture) return;
    const start = starts[i] + audioOffsetOf(clip);
    const part = { id: clip.id, start, end: start + timelineLength(clip) };
    const track = audioTrackOf(clip);
    tracks.set(track, [...(tracks.get(track) ?? []), part]);
    partOf.set(clip.id, { part, track });
  });
  const overlaps = (list: readonly SoundPart[], part: SoundPart, start: number) =>
    list.some(
      (other) =>
        other !== part &&
        Math.min(other.end, start + part.end - part.start) - Math.max(other.start, start) > 0,
    );
  const checked = clips
    .map((clip, i) => ({ clip, i, entry: partOf.get(clip.id) }))
    .filter(({ clip, entry }) => entry && audioOffsetOf(clip) !== 0 && timelineLength(clip) > 0)
    .sort((a, b) => a.entry!.part.start - b.entry!.part.start);
  for (const { clip, i, entry } of checked) {
    const { part } = entry!;
    let track = entry!.track;
    const list = tracks.get(track)!;
    if (part.start >= 0 && !overlaps(list, part, part.start)) continue;
    const length = part.end - part.start;
    const others = list.filter((other) => other !== part);
    const near = nearFreeAudioStart(part.start, length, others);
    let start: number;
    if (near !== undefined) {
      if (Math.abs(near - part.start) <= PLACE_TOLERANCE) continue;
      start = near;
    } else {
      start = Math.max(0, part.start);
      const step = track < 0 ? -1 : 1;
      do track += step;
      while (overlaps(tracks.get(track) ?? [], part, start));
      tracks.set(entry!.track, others);
      tracks.set(track, [...(tracks.get(track) ?? []), part]);
      entry!.track = track;
    }
    part.start = start;
    part.end = start + length;
    clips = clips === storyline ? [...clips] : clips;
    clips[i] = withAudioOffset(withTrack(clip, track), start - starts[i]);
  }
  return clips;
}

// ---- syncing two clips by their sound -------------------------------------------------------

/** The storyline, its head gap and the lifted clips: what a timeline edit changes together. */
export interface TimelineState {
  clips: ProjectClip[];
  headGap: number;
  lifted: LiftedClip[];
}

export interface SelectionEntry {
  clipId: string;
  lane: 'video' | 'audio' | null;
}

export type SyncRefusal = { reason: string; reasonCode: string };

const refusal = (reasonCode: string, reason: string): SyncRefusal => ({ reason, reasonCode });

export const SYNC_REASONS = {
  clipsMissing: MISSING_CLIPS,
  neitherCanMove:
    'Neither clip can move to sync: put one on another video track, or detach its audio, then sync again.',
  clipCannotMove: 'That clip cannot move.',
  audioBeforeTimeline:
    'Its audio would have to start before the timeline does — move the other clip later first.',
  clipsTooFarApart: 'The clips are too far apart to sync.',
  noAudioTrack: 'There is no free audio track to place it on.',
  clipBeforeTimeline:
    'The whole clip would sit before the timeline starts — move the other clip later first.',
  noVideoTrack: 'There is no free video track to place it on.',
} as const;

type SyncCode = keyof typeof SYNC_REASONS;
const refuse = (code: SyncCode) => refusal(code, SYNC_REASONS[code]);

export interface SyncRole {
  entry: SelectionEntry;
  clip: ProjectClip;
  /** "lifted" moves on its track, "sound" moves its detached sound, "fixed" cannot move. */
  kind: 'lifted' | 'sound' | 'fixed';
  /** Timeline time of the clip's source "in": its start, or its sound's start. */
  origin: number;
}

function resolveEntry(state: TimelineState, entry: SelectionEntry): SyncRole | undefined {
  const lifted = state.lifted.find((c) => c.id === entry.clipId);
  if (lifted) return { entry, clip: lifted, kind: 'lifted', origin: liftedStart(lifted) };
  const index = state.clips.findIndex((c) => c.id === entry.clipId);
  if (index < 0) return undefined;
  const clip = state.clips[index];
  const start = storylineStarts(state.clips, state.headGap)[index];
  if (entry.lane === 'audio' && detachedWithSound(clip)) {
    return { entry, clip, kind: 'sound', origin: start + audioOffsetOf(clip) };
  }
  return { entry, clip, kind: 'fixed', origin: start };
}

/** Which of two selected clips stays and which moves to line up their sound. */
export function syncRoles(
  state: TimelineState,
  first: SelectionEntry,
  second: SelectionEntry,
): { fixed: SyncRole; moving: SyncRole } | SyncRefusal {
  const a = resolveEntry(state, first);
  const b = resolveEntry(state, second);
  if (!a || !b) return refuse('clipsMissing');
  if (b.kind !== 'fixed') return { fixed: a, moving: b };
  if (a.kind !== 'fixed') return { fixed: b, moving: a };
  return refuse('neitherCanMove');
}

/** Samples per second at which both sounds are read for syncing: at most 8,000,000 samples each. */
export const syncSampleRate = (duration: number) =>
  Number.isFinite(duration) && duration > 0
    ? Math.min(4000, Math.max(1000, Math.floor(8_000_000 / duration)))
    : 4000;

const frameLength = (rate: number) => Math.max(1, Math.round(rate * 0.01));

/** Standardised rises in loudness per 10 ms frame, or null for a sound without any. */
function onsetEnvelope(samples: ArrayLike<number>, rate: number): Float64Array | null {
  const frame = frameLength(rate);
  const count = Math.floor(samples.length / frame);
  if (count < 2) return null;
  const energy = new Float64Array(count);
  for (let k = 0; k < count; k += 1) {
    let sum = 0;
    for (let j = k * frame; j < (k + 1) * frame; j += 1) sum += samples[j] * samples[j];
    energy[k] = sum / frame;
  }
  const sorted = Float64Array.from(energy).sort();
  const floor = Math.max(1e-9, 0.001 * sorted[Math.min(count - 1, Math.floor(count * 0.95))]);
  const onset = new Float64Array(count);
  for (let k = 1; k < count; k += 1) {
    onset[k] = Math.max(0, Math.log(energy[k] + floor) - Math.log(energy[k - 1] + floor));
  }
  const mean = onset.reduce((s, v) => s + v, 0) / count;
  const variance = onset.reduce((s, v) => s + (v - mean) ** 2, 0) / count;
  if (variance <= 1e-12) return null;
  const deviation = Math.sqrt(variance);
  return onset.map((v) => (v - mean) / deviation);
}

/** In-place radix-2 FFT of (re, im); `inverse` gives the unscaled inverse transform. */
function fft(re: Float64Array, im: Float64Array, inverse: boolean): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i += 1) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = ((inverse ? 2 : -2) * Math.PI) / size;
    const wr = Math.cos(angle);
    const wi = Math.sin(angle);
    for (let start = 0; start < n; start += size) {
      let cr = 1;
      let ci = 0;
      for (let k = 0; k < size / 2; k += 1) {
        const a = start + k;
        const b = a + size / 2;
        const tr = re[b] * cr - im[b] * ci;
        const ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
        const next = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = next;
      }
    }
  }
}

/** c[L] = Σ fixed[k] · moving[k + L] for L from -(fixed length - 1) to moving length - 1. */
function crossCorrelation(fixed: Float64Array, moving: Float64Array): Float64Array {
  let size = 1;
  while (size < fixed.length + moving.length) size <<= 1;
  const fr = new Float64Array(size);
  const fi = new Float64Array(size);
  const mr = new Float64Array(size);
  const mi = new Float64Array(size);
  fr.set(fixed);
  mr.set(moving);
  fft(fr, fi, false);
  fft(mr, mi, false);
  for (let k = 0; k < size; k += 1) {
    const re = fr[k] * mr[k] + fi[k] * mi[k];
    const im = fr[k] * mi[k] - fi[k] * mr[k];
    fr[k] = re;
    fi[k] = im;
  }
  fft(fr, fi, true);
  const lags = new Float64Array(fixed.length + moving.length - 1);
  for (let L = -(fixed.length - 1); L < moving.length; L += 1) {
    lags[L + fixed.length - 1] = fr[(L + size) % size] / size;
  }
  return lags;
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Offset of a parabola's peak through three points, within half a step; 0 when it bends up. */
function parabolaPeak(before: number, at: number, after: number): number {
  if (!Number.isFinite(before) || !Number.isFinite(after)) return 0;
  const bend = before - 2 * at + after;
  if (!(bend < 0)) return 0;
  return Math.max(-0.5, Math.min(0.5, (0.5 * (before - after)) / bend));
}

function pearson(
  a: ArrayLike<number>,
  aFrom: number,
  b: ArrayLike<number>,
  bFrom: number,
  n: number,
) {
  let sa = 0;
  let sb = 0;
  for (let k = 0; k < n; k += 1) {
    sa += a[aFrom + k];
    sb += b[bFrom + k];
  }
  const ma = sa / n;
  const mb = sb / n;
  let cov = 0;
  let va = 0;
  let vb = 0;
  for (let k = 0; k < n; k += 1) {
    const x = a[aFrom + k] - ma;
    const y = b[bFrom + k] - mb;
    cov += x * y;
    va += x * x;
    vb += y * y;
  }
  return va > 0 && vb > 0 ? cov / Math.sqrt(va * vb) : 0;
}

export type SoundLag =
  | { lagSec: number; confidence: number; overlapSec: number }
  | { reason: 'too-short' | 'silent' | 'no-match'; confidence?: number };

/**
 * How many seconds later the moving sound hears what the fixed one hears, from the
 * cross-correlation of their onset envelopes, refined on the samples around the strongest onsets.
 */
export function estimateSoundLag(
  fixed: ArrayLike<number>,
  moving: ArrayLike<number>,
  rate: number,
  options: { minConfidence?: number } = {},
): SoundLag {
  const minConfidence = options.minConfidence ?? 8;
  const frame = frameLength(rate);
  const second = Math.round(rate / frame);
  if (Math.floor(fixed.length / frame) < second || Math.floor(moving.length / frame) < second) {
    return { reason: 'too-short' };
  }
  const f = onsetEnvelope(fixed, rate);
  const m = onsetEnvelope(moving, rate);
  if (!f || !m) return { reason: 'silent' };
  const correlation = crossCorrelation(f, m);
  const minOverlap = Math.max(1, Math.min(3 * second, Math.min(f.length, m.length) / 2));
  const overlapAt = (L: number) => Math.min(f.length, m.length - L) - Math.max(0, -L);
  const scores = new Float64Array(correlation.length).fill(Number.NaN);
  const considered: number[] = [];
  let best = -1;
  correlation.forEach((value, index) => {
    const overlap = overlapAt(index - (f.length - 1));
    if (overlap < minOverlap) return;
    scores[index] = value / Math.sqrt(overlap);
    considered.push(scores[index]);
    if (best < 0 || scores[index] > scores[best]) best = index;
  });
  if (best < 0) return { reason: 'too-short' };
  const middle = median(considered);
  const deviation = median(considered.map((s) => Math.abs(s - middle)));
  const confidence =
    considered.length < 3 || deviation <= 1e-12
      ? Number.POSITIVE_INFINITY
      : (scores[best] - middle) / (1.4826 * deviation);
  if (confidence < minConfidence) return { reason: 'no-match', confidence };
  const coarseFrames = best - (f.length - 1);
  const refined = coarseFrames + parabolaPeak(scores[best - 1], scores[best], scores[best + 1]);
  const lag = fineLag(fixed, moving, rate, frame, f, refined * frame);
  return { lagSec: lag / rate, confidence, overlapSec: (overlapAt(coarseFrames) * frame) / rate };
}

/** The coarse lag in samples, checked by correlating samples over the busiest fixed stretch. */
function fineLag(
  fixed: ArrayLike<number>,
  moving: ArrayLike<number>,
  rate: number,
  frame: number,
  onsets: Float64Array,
  coarse: number,
): number {
  const reach = 2 * frame;
  const centre = Math.round(coarse);
  // Fixed samples [a, a + width) must meet moving samples [a + lag, ...) for every lag tried.
  const from = Math.max(0, -(centre - reach));
  const to = Math.min(fixed.length, moving.length - (centre + reach));
  const width = Math.min(Math.floor(30 * rate), to - from);
  if (width < rate) return coarse;
  const frames = Math.floor(width / frame);
  let start = from;
  let bestSum = -1;
  for (let a = Math.ceil(from / frame); (a + frames) * frame <= to; a += 1) {
    let sum = 0;
    for (let k = a; k < a + frames && k < onsets.length; k += 1) sum += Math.max(0, onsets[k]);
    if (sum > bestSum) {
      bestSum = sum;
      start = a * frame;
    }
  }
  const candidates: number[] = [];
  for (let lag = centre - reach; lag <= centre + reach; lag += 1) {
    candidates.push(pearson(fixed, start, moving, start + lag, width));
  }
  let best = 0;
  candidates.forEach((score, i) => {
    if (score > candidates[best]) best = i;
  });
  if (candidates[best] < 0.2) return coarse;
  const peak = parabolaPeak(
    candidates[best - 1] ?? NaN,
    candidates[best],
    candidates[best + 1] ?? NaN,
  );
  return centre - reach + best + peak;
}

export type SyncPlacement =
  | {
      clips: ProjectClip[];
      headGap: number;
      lifted?: LiftedClip[];
      shiftSec: number;
      trimmedSec: number;
    }
  | SyncRefusal;

const MAX_TRACK_TRIES = 32;

/** The state with the moving clip shifted so that its sound meets the fixed clip's at `lag`. */
export function placeForSync(
  state: TimelineState,
  fixedEntry: SelectionEntry,
  movingEntry: SelectionEntry,
  lag: number,
  drawnInPicture?: ReadonlySet<string>,
): SyncPlacement {
  const fixed = resolveEntry(state, fixedEntry);
  const moving = resolveEntry(state, movingEntry);
  if (!fixed || !moving) return refuse('clipsMissing');
  if (moving.kind === 'fixed' || !Number.isFinite(lag)) return refuse('clipCannotMove');
  const target = fixed.origin - fixed.clip.in + moving.clip.in - lag;
  const shift = target - moving.origin;
  if (Math.abs(shift) < PLACE_TOLERANCE) {
    return { clips: state.clips, headGap: state.headGap, shiftSec: 0, trimmedSec: 0 };
  }
  if (moving.kind === 'sound') {
    if (target < -PLACE_TOLERANCE) return refuse('audioBeforeTimeline');
    const index = state.clips.findIndex((c) => c.id === moving.clip.id);
    const offset = target - storylineStarts(state.clips, state.headGap)[index];
    if (Math.abs(offset) > DAY) return refuse('clipsTooFarApart');
    const own = audioTrackOf(moving.clip);
    const step = own < 0 ? -1 : 1;
    for (let k = 0; k < MAX_TRACK_TRIES; k += 1) {
      const placed = setDetachedAudio(state.clips, moving.clip.id, offset, own + k * step);
      const clips = resolveAudioOverlaps(placed, state.headGap, drawnInPicture);
      const kept = clips.find((c) => c.id === moving.clip.id)!;
      if (Math.abs(audioOffsetOf(kept) - offset) <= 0.001) {
        return { clips, headGap: state.headGap, shiftSec: shift, trimmedSec: 0 };
      }
    }
    return refuse('noAudioTrack');
  }
  let clip = moving.clip as LiftedClip;
  let start = target;
  let trimmedSec = 0;
  if (target < 0) {
    trimmedSec = -target;
    const from = clip.in + trimmedSec * clipRate(clip);
    if (!(from < clip.out)) return refuse('clipBeforeTimeline');
    const piece = clipPiece(clip, from, clip.out, clip.id);
    if (timelineLength(piece) < 0.01) return refuse('clipBeforeTimeline');
    clip = { ...(piece as LiftedClip), connectStartSec: 0 };
    start = 0;
  }
  const lifted = state.lifted.map((c) => (c.id === clip.id ? clip : c));
  const own = videoTrackOf(clip);
  const tries = clip.videoEnabled === false ? 1 : MAX_TRACK_TRIES;
  const step = own < 0 ? -1 : 1;
  for (let k = 0; k < tries; k += 1) {
    const moved = setLiftedPlacement(
      { clips: state.clips, lifted, headGapSec: state.headGap },
      clip.id,
      start,
      own + k * step,
    );
    if (!('state' in moved)) break;
    const laid = normalizeTracks(moved.state);
    const placed = laid.lifted.find((c) => c.id === clip.id);
    if (placed && Math.abs(liftedStart(placed) - start) <= 0.001 && timelineLength(placed) > 0) {
      return {
        clips: laid.clips,
        headGap: laid.headGapSec,
        lifted: laid.lifted,
        shiftSec: shift,
        trimmedSec,
      };
    }
  }
  return refuse('noVideoTrack');
}
