// What the silence tool derives from a detection: the silences that land in storyline clips, the
// yellow marks and absorbed-noise bands on the timeline, the stretches playback skips, and the
// tool's state as the assistant reads it.

import type { SilenceToolPrefs } from '../../../prefs/preferences';
import type { ProjectClip } from '../../../project/model/clips';
import type { ProjectWord } from '../../../project/model/transcript';
import { snapToFrame } from '../../../project/model/timeline';
import { countWhile } from '../../../project/model/values';
import { isFreezeFrame } from '../../clip_ops/clipFields';
import { minPieceOf } from '../../clip_ops/pieces';
import type { SourceRange } from '../../clip_ops/sourceRanges';
import { timelineRanges, type TimelineClipRange } from '../../clip_ops/timelineModel';
import { removableFloor, silenceId, type Detection } from './detect';
import type { ScanStatus } from './useSilenceScan';

export interface Silence extends SourceRange {
  id: string;
  anchor: number;
}

export interface SilenceMark {
  start: number;
  end: number;
  /** The clip the mark is drawn on. */
  clipId: string;
}

/** Where words are spoken in each source: sorted stretches of source seconds, overlapping ones joined. */
export type SpokenStretches = ReadonlyMap<string, readonly (readonly [number, number])[]>;

export function spokenStretchesOf(words: readonly Pick<ProjectWord, 'sourceId' | 'sourceStart' | 'sourceEnd'>[]): SpokenStretches {
  const bySource = new Map<string, [number, number][]>();
  for (const word of words) {
    if (!(word.sourceEnd > word.sourceStart)) continue;
    const list = bySource.get(word.sourceId);
    if (list) list.push([word.sourceStart, word.sourceEnd]);
    else bySource.set(word.sourceId, [[word.sourceStart, word.sourceEnd]]);
  }
  const joined = new Map<string, [number, number][]>();
  for (const [sourceId, list] of bySource) {
    list.sort((x, y) => x[0] - y[0]);
    const out: [number, number][] = [];
    for (const [a, b] of list) {
      const last = out[out.length - 1];
      if (last && a <= last[1]) last[1] = Math.max(last[1], b);
      else out.push([a, b]);
    }
    joined.set(sourceId, out);
  }
  return joined;
}

/**
 * The parts of a source stretch that no word is spoken in, each at least `floor` long. The level
 * detector and the recogniser place a word's edges a few hundredths apart, and a cut that reaches
 * into a word leaves it sticking out of its clip, where the transcript no longer shows it although
 * nearly all of it is still heard.
 */
export function unspokenParts(start: number, end: number, spoken: readonly (readonly [number, number])[], floor: number): [number, number][] {
  const parts: [number, number][] = [];
  const keep = (a: number, b: number) => {
    if (b - a >= floor) parts.push([a, b]);
  };
  let at = start;
  for (let k = countWhile(spoken.length, (i) => spoken[i]![1] <= start); k < spoken.length && spoken[k]![0] < end; k += 1) {
    keep(at, spoken[k]![0]);
    at = Math.max(at, spoken[k]![1]);
  }
  keep(at, end);
  return parts;
}

/** The stretches of a source that storyline clips play with its sound: sorted, touching ones joined. */
function playedStretches(clips: readonly ProjectClip[], sourceId: string): [number, number][] {
  const windows = clips
    .filter((c) => c.sourceId === sourceId && c.audioEnabled !== false && !isFreezeFrame(c))
    .map((c): [number, number] => [c.in, c.out])
    .sort((x, y) => x[0] - y[0]);
  const joined: [number, number][] = [];
  for (const [a, b] of windows) {
    const last = joined[joined.length - 1];
    if (last && a <= last[1] + 1e-6) last[1] = Math.max(last[1], b);
    else joined.push([a, b]);
  }
  return joined;
}

/**
 * The parts of a source stretch that the storyline still plays, each holding at least one whole
 * frame: a removal cuts on the frame grid, so what is left of a silence it took out is a sliver
 * under a frame at each edge, which no removal can take and which is no silence any more.
 */
function playedParts(start: number, end: number, played: readonly (readonly [number, number])[], frameRate: number | undefined): [number, number][] {
  const frame = minPieceOf(frameRate);
  const parts: [number, number][] = [];
  for (let k = countWhile(played.length, (i) => played[i]![1] <= start); k < played.length && played[k]![0] < end; k += 1) {
    const [a, b] = [Math.max(start, played[k]![0]), Math.min(end, played[k]![1])];
    if (snapToFrame(b, frameRate, 'down') - snapToFrame(a, frameRate, 'up') >= frame - 1e-6) parts.push([a, b]);
  }
  return parts;
}

/**
 * The detected silences of the primary source as the storyline plays them, kept off the words
 * spoken there. A silence that a word or a cut divides becomes one silence for each part still
 * heard; the first keeps the detected silence's id, so a silence only trimmed at its edges is the
 * one detected.
 */
export function pendingSilencesOf(
  detection: Detection,
  sourceId: string,
  clips: readonly ProjectClip[],
  spoken: SpokenStretches,
  minSilenceSec: number,
  frameRate?: number,
): Silence[] {
  const words = spoken.get(sourceId) ?? [];
  const played = playedStretches(clips, sourceId);
  const floor = removableFloor(minSilenceSec);
  return detection.ranges.flatMap((r) =>
    unspokenParts(r.start, r.end, words, floor)
      .flatMap(([a, b]) => playedParts(a, b, played, frameRate))
      .map(([start, end], k) => {
        const anchor = k === 0 ? r.anchor : start;
        return { id: silenceId(sourceId, anchor), sourceId, start, end, anchor };
      }),
  );
}

/** The storyline ranges of a source that carry its sound. */
const audibleRanges = (clips: readonly ProjectClip[], headGapSec: number, sourceId: string): TimelineClipRange[] =>
  timelineRanges(clips, [], headGapSec).filter((r) => r.sourceId === sourceId && r.audioEnabled && !r.freeze);

/** The overlap of a source stretch with a clip, in timeline seconds (its sound's place), or null. */
function onTimeline(range: TimelineClipRange, start: number, end: number): { start: number; end: number } | null {
  const a = Math.max(start, range.sourceIn);
  const b = Math.min(end, range.sourceOut);
  if (!(b > a)) return null;
  const at = (s: number) => Math.max(0, range.start + range.audioOffset + (s - range.sourceIn) / range.rate);
  const mark = { start: at(a), end: at(b) };
  return mark.end > mark.start ? mark : null;
}

/** Marks of source stretches on the clips that play them, merged per clip. */
export function marksOf(
  stretches: readonly { sourceId: string; start: number; end: number }[],
  clips: readonly ProjectClip[],
  headGapSec: number,
): SilenceMark[] {
  const marks: SilenceMark[] = [];
  const bySource = new Map<string, TimelineClipRange[]>();
  for (const stretch of stretches) {
    let ranges = bySource.get(stretch.sourceId);
    if (!ranges) bySource.set(stretch.sourceId, (ranges = audibleRanges(clips, headGapSec, stretch.sourceId)));
    for (const range of ranges) {
      const mark = onTimeline(range, stretch.start, stretch.end);
      if (mark) marks.push({ ...mark, clipId: range.clipId });
    }
  }
  marks.sort((x, y) => x.clipId.localeCompare(y.clipId) || x.start - y.start || x.end - y.end);
  const merged: SilenceMark[] = [];
  for (const mark of marks) {
    const last = merged[merged.length - 1];
    if (last && last.clipId === mark.clipId && mark.start <= last.end) last.end = Math.max(last.end, mark.end);
    else merged.push({ ...mark });
  }
  return merged.sort((x, y) => x.start - y.start || x.end - y.end);
}

/** Timeline stretches for playback to skip: the marks joined across clips. */
export function skipsOf(marks: readonly SilenceMark[]): { start: number; end: number }[] {
  const sorted = [...marks].sort((x, y) => x.start - y.start);
  const out: { start: number; end: number }[] = [];
  for (const mark of sorted) {
    const last = out[out.length - 1];
    if (last && mark.start <= last.end + 1e-4) last.end = Math.max(last.end, mark.end);
    else out.push({ start: mark.start, end: mark.end });
  }
  return out;
}

/** Where jumping to a silence puts the playhead: half a second before it is heard. */
export function silenceSeekTime(silence: Silence, clips: readonly ProjectClip[], headGapSec: number): number {
  const places = audibleRanges(clips, headGapSec, silence.sourceId)
    .map((r) => onTimeline(r, silence.start, silence.end))
    .filter((m): m is { start: number; end: number } => m !== null);
  const at = places.length > 0 ? Math.min(...places.map((m) => m.start)) : silence.start;
  return Math.max(0, at - 0.5);
}

const round3 = (x: number) => Math.round(x * 1000) / 1000;

export interface SilenceStatusInput {
  status: ScanStatus;
  fraction: number;
  error: string | null;
  fileName: string | null;
  settings: SilenceToolPrefs;
  pending: readonly Silence[];
  spared: ReadonlySet<string>;
  clips: readonly ProjectClip[];
  headGapSec: number;
  summary: { removedSec: number; clipsAfter: number };
}

/** The tool's state as the assistant's status command reports it. */
export function silenceStatusReport(input: SilenceStatusInput): Record<string, unknown> {
  const report: Record<string, unknown> = { status: input.status, file: input.fileName, settings: input.settings };
  if (input.status === 'analysing') report.fraction = round3(input.fraction);
  if (input.status === 'error') report.error = input.error;
  if (input.status !== 'ready') return report;
  const ranges = timelineRanges(input.clips, [], input.headGapSec);
  report.silences = input.pending.map((silence) => {
    const clip = ranges.find((r) => r.sourceId === silence.sourceId && onTimeline(r, silence.start, silence.end));
    const place = clip && onTimeline(clip, silence.start, silence.end);
    return {
      id: silence.id,
      sourceStart: round3(silence.start),
      sourceEnd: round3(silence.end),
      durationSec: round3(silence.end - silence.start),
      timeline: place ? { start: round3(place.start), end: round3(place.end) } : null,
      ...(input.spared.has(silence.id) ? { spared: true } : {}),
    };
  });
  report.removedSec = round3(input.summary.removedSec);
  report.clipsAfter = input.summary.clipsAfter;
  return report;
}

/** A silence's start as minutes, a colon and seconds with two decimals. */
export function formatSilenceStart(seconds: number): string {
  if (!(seconds >= 0)) return '0:00.00';
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - minutes * 60;
  return `${minutes}:${rest.toFixed(2).padStart(5, '0')}`;
}
