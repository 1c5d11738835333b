// The timeline as it is drawn: one range per clip (storyline clips where the storyline lays them,
// lifted clips at their connect start), the cards placed against the lane duration, the tracks in
// use and their rows, which clips carry their sound inside the video card, overlapping sounds, how
// cards touch their neighbours, and the selection rules of a click.

import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import { isEffectClip, isTextClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { keepingLast, withFields } from '../../project/model/values';
import { isAttached, liftedStart, soundTrackOf, storylineSoundTrack, storylineStarts, videoTrackOf } from '../../project/model/tracks';
import { clipSpeedPercent, isFreezeFrame, playbackRate, timelineDuration } from './clipFields';
import { audioOffsetOf, linkGroupOf } from './detachedAudio';
import { speedBarShown } from './speed';

export type Lane = 'video' | 'audio';
export const JOIN_TOLERANCE = 0.002;

export interface TimelineClipRange {
  clipId: string;
  sourceId: string;
  sourceIn: number;
  sourceOut: number;
  start: number;
  end: number;
  linked: boolean;
  videoEnabled: boolean;
  audioEnabled: boolean;
  audioOffset: number;
  videoTrack: number;
  audioTrack: number;
  lifted: boolean;
  rate: number;
  /** Percent, only when not 100. */
  speed?: number;
  freeze?: true;
  /** The clip shows the speed strip that changes its speed by dragging (never inside a group). */
  speedBar?: true;
  /** Source seconds of picture keyframes and of volume keyframes, sorted, within the clip. */
  keyframeTimes?: number[];
  volumeKeyframeTimes?: number[];
  text?: string;
  effect?: string;
  groupId?: string;
  /** The clip's sound is muted in its audio settings; its sound cards show a badge. */
  soundMuted?: true;
}

export interface LaneBounds {
  leftPct: number;
  widthPct: number;
}

export interface CardPlace {
  startSec: number;
  lengthSec: number;
}

export interface TimelineClipCard extends TimelineClipRange {
  index: number;
  bounds: LaneBounds | null;
  audioBounds: LaneBounds | null;
  place: CardPlace | null;
  audioPlace: CardPlace | null;
}

/** Where a card stands on one of its lanes; null where it has no card on that lane. */
export const placeOn = (card: TimelineClipCard, lane: Lane): CardPlace | null => (lane === 'audio' ? card.audioPlace : card.place);

const textOf = (clip: ProjectClip): string | undefined => {
  if (!isTextClip(clip)) return undefined;
  const content = (clip.text as { content?: unknown }).content;
  return typeof content === 'string' ? content : '';
};

function keyframeTimesOf(clip: ProjectClip, lane: (property: string) => boolean): number[] {
  const tracks = clip.keyframes;
  if (tracks === null || typeof tracks !== 'object') return [];
  const times = new Set<number>();
  for (const [name, keys] of Object.entries(tracks as Record<string, unknown>)) {
    if (!lane(name) || !Array.isArray(keys)) continue;
    for (const key of keys as { t?: unknown }[]) {
      if (typeof key?.t === 'number' && key.t >= clip.in - 1e-6 && key.t <= clip.out + 1e-6) times.add(key.t);
    }
  }
  return [...times].sort((a, b) => a - b);
}

function rangeOf(clip: ProjectClip, start: number, lifted: boolean): TimelineClipRange {
  const length = timelineDuration(clip);
  const pictureOn = clip.videoEnabled !== false;
  const soundOn = clip.audioEnabled !== false;
  const range: TimelineClipRange = {
    clipId: clip.id,
    sourceId: clip.sourceId,
    sourceIn: clip.in,
    sourceOut: clip.out,
    start,
    end: start + length,
    linked: clip.linked !== false,
    videoEnabled: pictureOn,
    audioEnabled: soundOn,
    audioOffset: lifted ? 0 : audioOffsetOf(clip),
    videoTrack: lifted ? (pictureOn ? videoTrackOf(clip) : 0) : 0,
    audioTrack: lifted ? (soundOn && !isAttached(clip) ? soundTrackOf(clip) : 0) : storylineSoundTrack(clip),
    lifted,
    rate: playbackRate(clip),
  };
  if (isFreezeFrame(clip)) range.freeze = true;
  else if (clipSpeedPercent(clip) !== 100) range.speed = clipSpeedPercent(clip);
  const picture = keyframeTimesOf(clip, (name) => name !== 'volume');
  const volume = keyframeTimesOf(clip, (name) => name === 'volume');
  if (picture.length > 0) range.keyframeTimes = picture;
  if (volume.length > 0) range.volumeKeyframeTimes = volume;
  const text = textOf(clip);
  if (text !== undefined) range.text = text;
  if (isEffectClip(clip)) range.effect = String(clip.effect);
  if ((clip.audioSettings as { muted?: unknown } | undefined)?.muted === true) range.soundMuted = true;
  const group = linkGroupOf(clip);
  if (group) range.groupId = group;
  else if (speedBarShown(clip)) range.speedBar = true;
  return range;
}

/**
 * The ranges of the storyline (in order, positive lengths only) and then of the lifted clips. The
 * timeline and the inspector's project length both ask it of the edit after every change, a pass
 * over every clip of a long timeline each, so the last answer is kept for the same lists.
 */
export const timelineRanges = keepingLast((clips: readonly ProjectClip[], lifted: readonly LiftedClip[], headGapSec: number): readonly TimelineClipRange[] => {
  const starts = storylineStarts(clips, headGapSec);
  const story = clips.map((clip, i) => rangeOf(clip, starts[i]!, false)).filter((r) => r.end > r.start);
  const upper = lifted.map((clip) => rangeOf(clip, liftedStart(clip), true)).filter((r) => r.end > r.start);
  return [...story, ...upper];
});

/** The latest end of any clip's picture or sound, at least `minimum`. */
export function timelineDurationOf(ranges: readonly TimelineClipRange[], minimum = 0): number {
  return ranges.reduce((end, r) => Math.max(end, r.end, r.audioEnabled ? r.end + r.audioOffset : 0), minimum);
}

/** The sources with both picture and sound: their storyline clips show their sound inside the card. */
export function inCardSources(sources: readonly ProjectSource[]): Set<string> {
  return new Set(sources.filter((s) => s.info.hasVideo && s.info.hasAudio !== false && !s.info.isImage).map((s) => s.id));
}

/** The sources with sound and no picture. */
export function soundOnlySources(sources: readonly ProjectSource[]): Set<string> {
  return new Set(sources.filter((s) => !s.info.hasVideo && s.info.hasAudio !== false).map((s) => s.id));
}

/** Sound drawn as the lower strip of the video card, not on an audio row. */
export function isCombined(range: TimelineClipRange, inCard: ReadonlySet<string>): boolean {
  if (!range.linked || !range.videoEnabled || !range.audioEnabled || range.text !== undefined || range.effect !== undefined) return false;
  return range.lifted || inCard.has(range.sourceId);
}

/** Whether a range shows a picture card and a sound card at all. */
export const hasPicture = (range: TimelineClipRange) => range.videoEnabled;
export function hasSound(range: TimelineClipRange, audioOnly: ReadonlySet<string>, inCard: ReadonlySet<string>): boolean {
  if (!range.audioEnabled || range.text !== undefined || range.effect !== undefined) return false;
  return inCard.has(range.sourceId) || audioOnly.has(range.sourceId);
}

export function percentBox(start: number, end: number, duration: number): LaneBounds | null {
  if (!(duration > 0)) return null;
  const clamp = (v: number) => Math.min(100, Math.max(0, v));
  const leftPct = clamp((start / duration) * 100);
  const widthPct = clamp((end / duration) * 100) - leftPct;
  return widthPct > 0 ? { leftPct, widthPct } : null;
}

function placeOf(start: number, end: number, duration: number): CardPlace | null {
  const from = Math.min(duration, Math.max(0, start));
  const to = Math.min(duration, Math.max(0, end));
  return to > from ? { startSec: from, lengthSec: to - from } : null;
}

export function timelineCards(ranges: readonly TimelineClipRange[], laneDuration: number): TimelineClipCard[] {
  return ranges.map((range, index) => {
    const audioStart = range.start + range.audioOffset;
    const audioEnd = range.end + range.audioOffset;
    const bounds = percentBox(range.start, range.end, laneDuration);
    const place = bounds ? placeOf(range.start, range.end, laneDuration) : null;
    const audioBounds = range.audioOffset === 0 ? bounds : percentBox(audioStart, audioEnd, laneDuration);
    const audioPlace = audioBounds ? placeOf(audioStart, audioEnd, laneDuration) : null;
    return withFields(range, { index, bounds, audioBounds, place, audioPlace });
  });
}

// ---- tracks ---------------------------------------------------------------------------------

export interface TrackSpan {
  min: number;
  max: number;
}

export interface TrackSets {
  inCard: ReadonlySet<string>;
  audioOnly: ReadonlySet<string>;
}

/** Whether the range has a card on an audio row (sound that is not drawn inside its video card). */
export const onAudioRow = (range: TimelineClipRange, sets: TrackSets) =>
  hasSound(range, sets.audioOnly, sets.inCard) && !isCombined(range, sets.inCard);

export function trackSpans(ranges: readonly TimelineClipRange[], sets: TrackSets): { video: TrackSpan; audio: TrackSpan } {
  const video = { min: 0, max: 0 };
  const audio = { min: 0, max: 0 };
  for (const r of ranges) {
    if (r.videoEnabled && (r.lifted || sets.inCard.has(r.sourceId) || !sets.audioOnly.has(r.sourceId))) {
      video.min = Math.min(video.min, r.videoTrack);
      video.max = Math.max(video.max, r.videoTrack);
    }
    if (onAudioRow(r, sets)) {
      audio.min = Math.min(audio.min, r.audioTrack);
      audio.max = Math.max(audio.max, r.audioTrack);
    }
  }
  return { video, audio };
}

export interface LaneRow {
  track: number;
  /** Outside the project's tracks: a row a drag may make. */
  slot: boolean;
  /** A slot row the drag's preview puts something on. */
  open: boolean;
}

/**
 * The rows of a lane: the project's tracks and the preview's, and, while a drag may make one, a slot
 * row past the highest track (`above`) or below the lowest (`below`). Video rows are listed from the
 * highest track down, audio rows from the lowest up.
 */
export function laneRows(lane: Lane, committed: TrackSpan, preview: TrackSpan, may: { above: boolean; below: boolean }): LaneRow[] {
  const min = Math.min(committed.min, preview.min) - (may.below ? 1 : 0);
  const max = Math.max(committed.max, preview.max) + (may.above ? 1 : 0);
  const rows: LaneRow[] = [];
  for (let track = min; track <= max; track += 1) {
    const slot = track < committed.min || track > committed.max;
    rows.push({ track, slot, open: slot && track >= preview.min && track <= preview.max });
  }
  return lane === 'video' ? rows.reverse() : rows;
}

export type TrackNameKey = 'videoMain' | 'audioMain' | 'videoNumber' | 'audioNumber' | 'videoBelowMain' | 'audioAboveMain';

/** The dictionary key and number of a track's name. */
export function trackName(lane: Lane, track: number): { key: TrackNameKey; number: number } {
  if (track === 0) return { key: lane === 'video' ? 'videoMain' : 'audioMain', number: 1 };
  if (track > 0) return { key: lane === 'video' ? 'videoNumber' : 'audioNumber', number: track + 1 };
  return { key: lane === 'video' ? 'videoBelowMain' : 'audioAboveMain', number: -track };
}

/** A row of video cards whose lifted clips are all texts and effects is drawn compact. */
export function isOverlayRow(ranges: readonly TimelineClipRange[], track: number): boolean {
  if (track === 0) return false;
  const on = ranges.filter((r) => r.videoEnabled && r.videoTrack === track);
  return on.length > 0 && on.every((r) => r.text !== undefined || r.effect !== undefined);
}

/** Audio spans of separate sounds on one track that overlap after 0 mark both clips. */
export function overlappingAudio(ranges: readonly TimelineClipRange[], sets: TrackSets): Set<string> {
  const byTrack = new Map<number, TimelineClipRange[]>();
  for (const r of ranges) {
    if (!onAudioRow(r, sets)) continue;
    byTrack.set(r.audioTrack, [...(byTrack.get(r.audioTrack) ?? []), r]);
  }
  const out = new Set<string>();
  for (const list of byTrack.values()) {
    const sorted = [...list].sort((a, b) => a.start + a.audioOffset - (b.start + b.audioOffset));
    for (let i = 0; i < sorted.length; i += 1) {
      const a = sorted[i]!;
      const aEnd = a.end + a.audioOffset;
      for (let j = i + 1; j < sorted.length; j += 1) {
        const b = sorted[j]!;
        const bStart = Math.max(0, b.start + b.audioOffset);
        if (bStart >= aEnd - 1e-6) break;
        if (Math.min(aEnd, b.end + b.audioOffset) > Math.max(0, a.start + a.audioOffset, bStart)) {
          out.add(a.clipId);
          out.add(b.clipId);
        }
      }
    }
  }
  return out;
}

export type Edge = 'solo' | 'start' | 'mid' | 'end';

/** How each card of one track touches its neighbours (within 0.002 s). */
export function trackEdges(spans: readonly { id: string; start: number; end: number }[]): Map<string, Edge> {
  const sorted = [...spans].sort((a, b) => a.start - b.start || a.end - b.end);
  const edges = new Map<string, Edge>();
  sorted.forEach((s, i) => {
    const prev = sorted[i - 1];
    const next = sorted[i + 1];
    const before = prev !== undefined && Math.abs(s.start - prev.end) <= JOIN_TOLERANCE;
    const after = next !== undefined && Math.abs(next.start - s.end) <= JOIN_TOLERANCE;
    edges.set(s.id, before && after ? 'mid' : before ? 'end' : after ? 'start' : 'solo');
  });
  return edges;
}

// ---- selection ------------------------------------------------------------------------------

export interface ClipLaneRef {
  clipId: string;
  lane: Lane | null;
}

export const selectionKey = (entry: ClipLaneRef) => `${entry.clipId}::${entry.lane ?? ''}`;

export function sameSelection(a: readonly ClipLaneRef[], b: readonly ClipLaneRef[]): boolean {
  return a.length === b.length && a.every((entry, i) => selectionKey(entry) === selectionKey(b[i]!));
}

export interface ClickSelection {
  selection: ClipLaneRef[];
  anchor: string | null;
}

/**
 * The selection after a click on a card: plain selects the clip (its whole group when grouped),
 * Ctrl or Meta toggles it, Shift takes every clip from the anchor to it in timeline order.
 */
export function clickSelection(
  current: readonly ClipLaneRef[],
  anchor: string | null,
  clicked: ClipLaneRef,
  mode: 'plain' | 'additive' | 'range',
  ranges: readonly TimelineClipRange[],
): ClickSelection {
  const range = ranges.find((r) => r.clipId === clicked.clipId);
  const group = range?.groupId ? ranges.filter((r) => r.groupId === range.groupId).map((r) => r.clipId) : [];
  const whole = (ids: readonly string[]): ClipLaneRef[] => ids.map((clipId) => ({ clipId, lane: null }));
  const own: ClipLaneRef[] = group.length >= 2 ? whole(group) : [range?.linked ? { clipId: clicked.clipId, lane: null } : clicked];
  if (mode === 'range') {
    const order = ranges.map((r) => r.clipId);
    const from = anchor === null ? -1 : order.indexOf(anchor);
    const to = order.indexOf(clicked.clipId);
    if (from < 0 || to < 0) return { selection: own, anchor: clicked.clipId };
    const [lo, hi] = from <= to ? [from, to] : [to, from];
    const ids = new Set<string>();
    for (const id of order.slice(lo, hi + 1)) {
      const r = ranges.find((x) => x.clipId === id)!;
      if (r.groupId) for (const member of ranges.filter((x) => x.groupId === r.groupId)) ids.add(member.clipId);
      else ids.add(id);
    }
    return { selection: whole([...ids]), anchor };
  }
  if (mode === 'additive') {
    const keys = new Set(current.map(selectionKey));
    const allIn = own.every((entry) => keys.has(selectionKey(entry)));
    const ownKeys = new Set(own.map(selectionKey));
    const selection = allIn ? current.filter((entry) => !ownKeys.has(selectionKey(entry))) : [...current, ...own.filter((e) => !keys.has(selectionKey(e)))];
    return { selection, anchor: clicked.clipId };
  }
  return { selection: own, anchor: clicked.clipId };
}

export function isSelected(selection: readonly ClipLaneRef[], clipId: string, lane: Lane): boolean {
  return selection.some((entry) => entry.clipId === clipId && (entry.lane === null || entry.lane === lane));
}
