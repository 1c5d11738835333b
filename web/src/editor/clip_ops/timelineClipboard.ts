// The timeline clipboard: a record of copied storyline and lifted clips with the media they use,
// shared by every open project, and pasting it into a timeline at a time (sources matched or added,
// new clip and group ids, the block's spacing kept, lifted clips lifted clear of existing ones).

import { timelineLength, timelineToSource } from '../../project/model/clipLook';
import { isEffectClip, isTextClip, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import { parseProjectSourceList, type ProjectSource } from '../../project/model/sources';
import { liftedEnd, liftedStart, storylineStarts } from '../../project/model/tracks';
import { isFiniteNumber, isPlainObject, isSafePath } from '../../project/model/values';
import { isFreezeFrame, normalizeFreezeSec } from './clipFields';
import { audioOffsetOf } from './detachedAudio';
import { gapAfter, withGapAfter } from './gaps';
import { clipIdMaker, type ClipIdMaker } from './ids';
import { DEFAULT_MIN_PIECE, clipPiece, minPieceOf } from './pieces';

export interface ClipboardEntry {
  /** The clip's id in the project it was copied from. */
  originalId: string;
  /** The whole clip; a lifted clip keeps "videoTrack" and "connectStartSec". */
  clip: ProjectClip;
  /** Its timeline start (for a sound lane copied alone, the sound's start). */
  startSec: number;
}

export interface TimelineClipboardRecord {
  version: 1;
  projectId: string;
  sources: ProjectSource[];
  entries: ClipboardEntry[];
}

export const UNSUPPORTED_CLIPBOARD = 'Unsupported timeline clipboard.';
export const INVALID_PASTE_POSITION = 'Invalid paste position.';
export const NOTHING_TO_PASTE = 'Nothing to paste.';
export const MEDIA_UNAVAILABLE = 'A copied element’s media is unavailable.';
export const FREEZE_PASTE_EDGE = 'Paste at a freeze frame edge or at least 0.1 seconds inside it.';

const EPSILON = 0.000001;
const SHORTEST_FREEZE = 0.1;

const optionalFinite = (record: Record<string, unknown>, key: string) =>
  record[key] === undefined || isFiniteNumber(record[key]);

function validEntry(value: unknown): value is ClipboardEntry {
  if (!isPlainObject(value) || typeof value.originalId !== 'string' || value.originalId === '') {
    return false;
  }
  if (!isPlainObject(value.clip) || !isFiniteNumber(value.startSec)) return false;
  return optionalFinite(value.clip, 'audioOffsetSec') && optionalFinite(value.clip, 'videoTrack');
}

const optionalPath = (value: unknown) => value === undefined || isSafePath(value);

function validSource(value: unknown): value is ProjectSource {
  if (!isPlainObject(value) || typeof value.id !== 'string' || value.id === '') return false;
  return (
    isSafePath(value.sourcePath) && optionalPath(value.proxyPath) && optionalPath(value.audioPath)
  );
}

/** The clipboard record in a text, or the error "Unsupported timeline clipboard.". */
export function parseTimelineClipboard(text: string): TimelineClipboardRecord {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(UNSUPPORTED_CLIPBOARD);
  }
  if (!isPlainObject(value) || value.version !== 1) throw new Error(UNSUPPORTED_CLIPBOARD);
  const { entries, sources } = value;
  if (!Array.isArray(entries) || !Array.isArray(sources)) throw new Error(UNSUPPORTED_CLIPBOARD);
  if (!entries.every(validEntry) || !sources.every(validSource)) {
    throw new Error(UNSUPPORTED_CLIPBOARD);
  }
  const normalised = parseProjectSourceList(sources, false);
  if (!normalised || normalised.length !== sources.length) throw new Error(UNSUPPORTED_CLIPBOARD);
  return {
    version: 1,
    projectId: typeof value.projectId === 'string' ? value.projectId : '',
    sources: normalised,
    entries,
  };
}

/** A path as compared between projects: Windows absolute paths with "\" and in lower case. */
export function pathKey(path: string): string {
  const windows = /^[A-Za-z]:[\\/]/.test(path) || /^[\\/]{2}/.test(path);
  return windows ? path.replace(/\//g, '\\').toLowerCase() : path;
}

const isLiftedEntry = (clip: ProjectClip) => isFiniteNumber(clip.videoTrack);

function withoutPlacement(clip: ProjectClip): ProjectClip {
  const copy = { ...clip };
  delete copy.videoTrack;
  delete copy.connectStartSec;
  return copy;
}

/** A clip cut at timeline time `at` (its start being `start`): the left keeps the id. */
function cutAt(
  clip: ProjectClip,
  start: number,
  at: number,
  rightId: string,
): [ProjectClip, ProjectClip] | { reason: string } {
  if (isFreezeFrame(clip)) {
    const left = at - start;
    const right = timelineLength(clip) - left;
    if (left < SHORTEST_FREEZE - EPSILON || right < SHORTEST_FREEZE - EPSILON) {
      return { reason: FREEZE_PASTE_EDGE };
    }
    return [
      withGapAfter({ ...clip, freezeSec: normalizeFreezeSec(left) }, 0),
      withGapAfter({ ...clip, id: rightId, freezeSec: normalizeFreezeSec(right) }, gapAfter(clip)),
    ];
  }
  const source = timelineToSource(clip, start, at);
  return [
    clipPiece(clip, clip.in, source, clip.id, 0),
    clipPiece(clip, source, clip.out, rightId, gapAfter(clip)),
  ];
}

export interface ClipsInsertion {
  clips: ProjectClip[];
  headGap: number;
  newIds: string[];
  /** Where the block starts: the time asked for, or the edge of the clip it lay within a frame of. */
  at: number;
  split?: { originalId: string; newId: string };
}

/**
 * Where a block put at `at` inside a clip goes: at the clip's start or end when a split there would
 * leave less than a frame of its source (`least`, source seconds) on that side, else at `at`.
 */
function edgeWithinFrame(
  clip: ProjectClip,
  start: number,
  end: number,
  at: number,
  least: number,
): number {
  if (isFreezeFrame(clip) || !(at > start + EPSILON && at < end - EPSILON)) return at;
  const source = timelineToSource(clip, start, at);
  if (source - clip.in < least - EPSILON) return start;
  if (clip.out - source < least - EPSILON) return end;
  return at;
}

/**
 * Puts a block of clips (with their own gaps) into the storyline at time `time`: in the head gap
 * or a clip's gap the rest of that gap follows the block; inside a clip, the clip is split, unless
 * that would leave less than one frame of its source (`minPieceOf`) on a side: a sliver of a
 * frame is no piece of video a user can see or take hold of, so the block goes at that edge.
 */
export function insertClipsAtTime(
  clips: readonly ProjectClip[],
  headGap: number,
  entries: readonly ProjectClip[],
  time: number,
  reserved: Iterable<string> = [],
  keepIds = false,
  minPieceOf: (sourceId: string) => number = () => DEFAULT_MIN_PIECE,
): ClipsInsertion | { reason: string } {
  if (entries.length === 0 || !Number.isFinite(time)) {
    return { clips: [...clips], headGap, newIds: [], at: time };
  }
  const at = Math.max(0, time);
  const makeId: ClipIdMaker = clipIdMaker([
    ...clips.map((c) => c.id),
    ...entries.map((c) => c.id),
    ...reserved,
  ]);
  const block = entries.map((clip) => withoutPlacement(keepIds ? clip : { ...clip, id: makeId() }));
  const newIds = block.map((c) => c.id);
  const lastGets = (gap: number) => {
    block[block.length - 1] = withGapAfter(block[block.length - 1], gap);
  };
  if (at < headGap - EPSILON) {
    lastGets(headGap - at);
    return { clips: [...block, ...clips], headGap: at, newIds, at };
  }
  const starts = storylineStarts(clips, headGap);
  for (let i = 0; i < clips.length; i += 1) {
    const clip = clips[i];
    const start = starts[i];
    const end = start + timelineLength(clip);
    const t = edgeWithinFrame(clip, start, end, at, minPieceOf(clip.sourceId));
    const before = clips.slice(0, i);
    const after = clips.slice(i + 1);
    if (t <= start + EPSILON)
      return { clips: [...before, ...block, clip, ...after], headGap, newIds, at: t };
    if (t < end - EPSILON) {
      const rightId = makeId();
      const halves = cutAt(clip, start, t, rightId);
      if ('reason' in halves) return halves;
      return {
        clips: [...before, halves[0], ...block, halves[1], ...after],
        headGap,
        newIds,
        at: t,
        split: { originalId: clip.id, newId: rightId },
      };
    }
    const gap = gapAfter(clip);
    if (t < end + gap - EPSILON) {
      lastGets(end + gap - t);
      const shortened = withGapAfter(clip, t - end);
      return { clips: [...before, shortened, ...block, ...after], headGap, newIds, at: t };
    }
    if (i === clips.length - 1) {
      const reached = withGapAfter(clip, Math.max(0, t - end));
      return { clips: [...before, reached, ...block], headGap, newIds, at: t };
    }
  }
  return { clips: block, headGap: at, newIds, at };
}

/** Lifted clips after time `at` moved later by `length`; one crossing it is split there. */
export function shiftLiftedForInsert(
  lifted: readonly LiftedClip[],
  storyline: readonly ProjectClip[],
  at: number,
  length: number,
): LiftedClip[] {
  if (!(length > 0)) return [...lifted];
  const makeId = clipIdMaker([...storyline, ...lifted].map((c) => c.id));
  return lifted.flatMap((clip) => {
    const start = liftedStart(clip);
    if (start >= at - EPSILON) return [{ ...clip, connectStartSec: start + length }];
    if (!(liftedEnd(clip) > at + EPSILON)) return [clip];
    const halves = cutAt(clip, start, at, makeId());
    if ('reason' in halves) return [{ ...clip, connectStartSec: start + length }];
    const [left, right] = halves as [LiftedClip, LiftedClip];
    return [
      { ...left, connectStartSec: start },
      { ...right, connectStartSec: at + length },
    ];
  });
}

export interface ClipboardPaste {
  clips: ProjectClip[];
  headGap: number;
  lifted: LiftedClip[];
  /** Ids of the pasted clips in start order. */
  newIds: string[];
  split?: { originalId: string; newId: string };
  addedSources: ProjectSource[];
  /** Clipboard source id to project source id. */
  sourceMap: Record<string, string>;
  /** Copied clip id to pasted clip id. */
  clipIds: Record<string, string>;
}

const sameMedia = (a: ProjectSource, b: ProjectSource) =>
  pathKey(a.sourcePath) === pathKey(b.sourcePath) &&
  (a.info?.audioStreamOnly === true) === (b.info?.audioStreamOnly === true) &&
  a.info?.audioStreamIndex === b.info?.audioStreamIndex;

function smallestFree(prefix: string, taken: Set<string>): string {
  for (let n = 1; ; n += 1) if (!taken.has(`${prefix}${n}`)) return `${prefix}${n}`;
}

function mapSources(
  clipboard: readonly ProjectSource[],
  project: readonly ProjectSource[],
  reserved: Iterable<string>,
): { added: ProjectSource[]; map: Record<string, string> } {
  const taken = new Set([...project.map((s) => s.id), ...reserved]);
  const added: ProjectSource[] = [];
  const map: Record<string, string> = {};
  for (const source of clipboard.filter(validSource)) {
    const match = [...project, ...added].find((s) => sameMedia(s, source));
    if (match) {
      map[source.id] = match.id;
      continue;
    }
    const id = smallestFree('s', taken);
    taken.add(id);
    added.push({ ...structuredClone(source), id });
    map[source.id] = id;
  }
  const pointed = added.map((source) => {
    if (source.audioStreamOf === undefined) return source;
    const next = { ...source };
    const owner =
      map[source.audioStreamOf] ??
      project.find(
        (s) =>
          s.info?.audioStreamOnly !== true && pathKey(s.sourcePath) === pathKey(source.sourcePath),
      )?.id;
    if (owner === undefined) delete next.audioStreamOf;
    else next.audioStreamOf = owner;
    return next;
  });
  return { added: pointed, map };
}

/** The storyline start of an entry, counting detached sound that starts before its clip. */
const earliestOf = (entry: ClipboardEntry) =>
  entry.startSec + Math.min(0, isLiftedEntry(entry.clip) ? 0 : audioOffsetOf(entry.clip));

const pictureOn = (clip: ProjectClip) => clip.videoEnabled !== false;

/**
 * Pastes a clipboard record at timeline time `time`. Throws the sentence to show when the record
 * or the position cannot be used.
 */
export function pasteTimelineClipboard(
  record: TimelineClipboardRecord,
  storyline: readonly ProjectClip[],
  lifted: readonly LiftedClip[],
  headGap: number,
  projectSources: readonly ProjectSource[],
  reservedSourceIds: Iterable<string>,
  time: number,
): ClipboardPaste {
  if (!Number.isFinite(time)) throw new Error(INVALID_PASTE_POSITION);
  if (record.entries.length === 0) throw new Error(NOTHING_TO_PASTE);
  if (!record.entries.every(validEntry)) throw new Error(UNSUPPORTED_CLIPBOARD);
  const at = Math.max(0, time);
  const { added, map } = mapSources(record.sources, projectSources, reservedSourceIds);

  const makeId = clipIdMaker([...storyline, ...lifted].map((c) => c.id));
  const takenGroups = new Set(
    [...storyline, ...lifted]
      .map((c) => c.linkGroupId)
      .filter((g): g is string => typeof g === 'string'),
  );
  const groups = new Map<string, string>();
  const clipIds: Record<string, string> = {};
  const earliest = Math.min(...record.entries.map(earliestOf));

  const pasted = record.entries.map((entry) => {
    const clip = structuredClone(entry.clip) as ProjectClip;
    const element = isTextClip(clip) || isEffectClip(clip);
    const sourceId = map[clip.sourceId];
    if (sourceId === undefined && !element) throw new Error(MEDIA_UNAVAILABLE);
    clip.id = makeId();
    clipIds[entry.originalId] = clip.id;
    if (sourceId !== undefined) {
      if (clip.transcript && clip.transcript.sourceId === clip.sourceId) {
        clip.transcript = { ...clip.transcript, sourceId };
      }
      clip.sourceId = sourceId;
    }
    if (typeof clip.linkGroupId === 'string' && clip.linkGroupId !== '') {
      let group = groups.get(clip.linkGroupId);
      if (!group) {
        group = smallestFree('g', takenGroups);
        takenGroups.add(group);
        groups.set(clip.linkGroupId, group);
      }
      clip.linkGroupId = group;
    }
    return { clip, start: entry.startSec - earliest };
  });
  pasted.sort((a, b) => a.start - b.start);

  const onStoryline = pasted.filter((p) => !isLiftedEntry(p.clip));
  const block = onStoryline.map((p, i) => {
    const next = onStoryline[i + 1];
    const gap = next ? Math.max(0, next.start - (p.start + timelineLength(p.clip))) : 0;
    return withGapAfter(p.clip, gap);
  });
  let clips = [...storyline];
  let nextHead = headGap;
  let split: ClipboardPaste['split'];
  let layers = [...lifted];
  // The block starts at the paste time, or at the edge of a clip the time lay within a frame of;
  // what is pasted on the upper tracks goes with it.
  let blockAt = at;
  if (block.length > 0) {
    const first = onStoryline[0];
    const lastEntry = onStoryline[onStoryline.length - 1];
    const span = lastEntry.start + timelineLength(lastEntry.clip) - first.start;
    const reserved = [...lifted.map((c) => c.id), ...pasted.map((p) => p.clip.id)];
    const frames = (sourceId: string) =>
      minPieceOf(projectSources.find((s) => s.id === sourceId)?.info.frameRate);
    const insertAt = at + first.start;
    const inserted = insertClipsAtTime(clips, headGap, block, insertAt, reserved, true, frames);
    if ('reason' in inserted) throw new Error(inserted.reason);
    clips = inserted.clips;
    nextHead = inserted.headGap;
    split = inserted.split;
    blockAt = inserted.at - first.start;
    layers = shiftLiftedForInsert(layers, storyline, inserted.at, span);
  }

  let raised = pasted
    .filter((p) => isLiftedEntry(p.clip))
    .map((p) => ({ ...(p.clip as LiftedClip), connectStartSec: blockAt + p.start }));
  const covers = (a: LiftedClip, b: LiftedClip) =>
    pictureOn(a) &&
    pictureOn(b) &&
    a.videoTrack === b.videoTrack &&
    Math.min(liftedEnd(a), liftedEnd(b)) - Math.max(liftedStart(a), liftedStart(b)) > EPSILON;
  while (raised.some((p) => layers.some((c) => covers(p, c)))) {
    raised = raised.map((p) => ({ ...p, videoTrack: p.videoTrack + 1 }));
  }

  const result: ClipboardPaste = {
    clips,
    headGap: nextHead,
    lifted: [...layers, ...raised],
    newIds: pasted.map((p) => p.clip.id),
    addedSources: added,
    sourceMap: map,
    clipIds,
  };
  if (split) result.split = split;
  return result;
}

/**
 * The record of copying the clips `ids` (storyline and lifted) of a project: each clip whole, with
 * its timeline start (a storyline clip's place, a lifted clip's "connectStartSec").
 */
export function copiedClipsRecord(
  projectId: string,
  storyline: readonly ProjectClip[],
  headGap: number,
  layers: readonly LiftedClip[],
  sources: readonly ProjectSource[],
  ids: readonly string[],
): TimelineClipboardRecord {
  const wanted = new Set(ids);
  const starts = storylineStarts(storyline, headGap);
  const entries: ClipboardEntry[] = [
    ...storyline.flatMap((clip, index) => (wanted.has(clip.id) ? [{ clip, startSec: starts[index] ?? 0 }] : [])),
    ...layers.filter((clip) => wanted.has(clip.id)).map((clip) => ({ clip, startSec: clip.connectStartSec ?? 0 })),
  ].map(({ clip, startSec }) => ({ originalId: clip.id, clip: structuredClone(clip), startSec }));
  return clipboardRecord(projectId, sources, entries);
}

/**
 * The record of copied entries: in timeline order, with the sources they use (and the parents of
 * extra-stream sources).
 */
export function clipboardRecord(
  projectId: string,
  sources: readonly ProjectSource[],
  entries: readonly ClipboardEntry[],
): TimelineClipboardRecord {
  const used = new Set(entries.map((e) => e.clip.sourceId));
  for (const source of sources) {
    if (used.has(source.id) && source.audioStreamOf !== undefined) used.add(source.audioStreamOf);
  }
  return {
    version: 1,
    projectId,
    sources: sources.filter((source) => used.has(source.id)).map((source) => structuredClone(source)),
    entries: [...entries].sort((a, b) => a.startSec - b.startSec),
  };
}

export interface ClipboardFile {
  sourceId: string;
  file: File;
}

/**
 * The one clipboard record of the running application, shared by every editor view, with the
 * browser files of its sources (for projects opened without file access). Writing it tells every
 * subscriber at once.
 */
export class TimelineClipboardStore {
  #text: string | null = null;
  #files: ClipboardFile[] = [];
  readonly #listeners = new Set<() => void>();

  write(record: TimelineClipboardRecord, files: readonly ClipboardFile[] = []): void {
    this.#text = JSON.stringify(record);
    this.#files = [...files];
    for (const listener of [...this.#listeners]) listener();
  }

  /** The stored record, or null when there is none or it no longer parses. */
  read(): TimelineClipboardRecord | null {
    if (this.#text === null) return null;
    try {
      return parseTimelineClipboard(this.#text);
    } catch {
      return null;
    }
  }

  files(): readonly ClipboardFile[] {
    return this.#files;
  }

  /** How many clips the stored record holds; 0 without a usable record. */
  copiedClipCount(): number {
    return this.read()?.entries.length ?? 0;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }
}

