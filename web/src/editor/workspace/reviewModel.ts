// What the tool server learned about one footage folder, read from the stores it keeps in the
// hidden ".lumenquill" folder beside the footage: the viewing record, the live view and the clip
// notes with the scene plans. The tool server owns these files; the editor only reads them, and any
// store that is not a version 1 JSON object reads as absent, so a half-written or foreign file never
// breaks a view.

import { isFiniteNumber, isPlainObject } from '../../project/model/values';
import { VIDEO_EXTENSIONS } from '../../project/model/paths';
import { nameOrder } from '../../project/model/nameOrder';

export const STORE_FOLDER = '.lumenquill';
export const NOTE_TEXT_LIMIT = 240;
export const LIVE_STRIP_FRAMES = 24;
export const SAID_OBSERVATIONS = 3;

export type Range = [number, number];
export interface FlaggedRange {
  start: number;
  end: number;
  reason?: string;
}
export interface Observation {
  second: number;
  text: string;
}
export type Skip = { kind: 'duplicate'; of: string; reason?: string } | { kind: 'unusable'; reason?: string };

export interface ClipNote {
  place?: string;
  subject?: string;
  shotType?: string;
  cameraMotion?: string;
  comment?: string;
  lighting?: string;
  sound?: string;
  speech?: string;
  recorded?: string;
  handling?: string;
  description?: string;
  people?: boolean;
  bestPart?: Range;
  action: Range[];
  flagged: FlaggedRange[];
  observations: Observation[];
  skip?: Skip;
}

export interface ReviewClip {
  name: string;
  path: string;
  durationSec?: number;
  sizeBytes?: number;
  watched: number;
  fullyWatched: boolean;
  oriented: boolean;
  note?: ClipNote;
  inPlan: boolean;
  notedAt?: number;
}

export interface Scene {
  name: string;
  note: string;
  clips: string[];
}

export interface Sequence {
  shape: string;
  confirmed: boolean;
  storyOrder: boolean;
  userRequest: string;
  scenes: Scene[];
  moves: Map<string, string>;
}

export interface LiveFrame {
  index: number;
  second: number;
  path: string;
}

export interface LiveLook {
  file: string;
  durationSec: number;
  intervalSec: number;
  frameCount: number;
  frames: LiveFrame[];
  updatedAt?: number;
}

export type ReviewStep = 'brief' | 'orientation' | 'watching' | 'notes' | 'plan' | 'building';

export interface ReviewCounts {
  total: number;
  oriented: number;
  watched: number;
  noted: number;
  duplicates: number;
  unusable: number;
}

export interface FootageReview {
  folder: string;
  folderName: string;
  talking: boolean;
  step: ReviewStep;
  counts: ReviewCounts;
  sequences: Sequence[];
  clips: ReviewClip[];
  live?: LiveLook;
  latestNote?: ReviewClip;
}

/** The texts of the three stores of a folder; undefined where a file is missing. */
export interface StoreTexts {
  analysis?: string;
  inspection?: string;
  live?: string;
}

// ---- paths ------------------------------------------------------------------------------------

const separatorOf = (folder: string) => (folder.includes('\\') && !folder.includes('/') ? '\\' : '/');

/** Joins parts onto a folder with the folder's own separator. */
export function joinFolder(folder: string, ...parts: string[]): string {
  const separator = separatorOf(folder);
  const base = folder.endsWith(separator) ? folder.slice(0, -1) : folder;
  return [base, ...parts].join(separator);
}

export const storePaths = (folder: string) => ({
  analysis: joinFolder(folder, STORE_FOLDER, 'analysis.json'),
  inspection: joinFolder(folder, STORE_FOLDER, 'inspection.json'),
  live: joinFolder(folder, STORE_FOLDER, 'live', 'live.json'),
});

export const clipNotesPath = (folder: string) => storePaths(folder).analysis;

/** A media path's folder and file name, split at the last separator; none at either end. */
export function splitMediaPath(path: string): { folder: string; name: string } | undefined {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (at <= 0 || at >= path.length - 1) return undefined;
  return { folder: path.slice(0, at), name: path.slice(at + 1) };
}

export const folderNameOf = (folder: string) => {
  const trimmed = folder.replace(/[\\/]+$/, '');
  return trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1) || trimmed;
};

export const withoutExtension = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
};

const VIDEO = new Set(VIDEO_EXTENSIONS);
const numericNames = nameOrder({ numeric: true });

/** The footage clips among a folder's file names: visible video files, in numeric name order. */
export function clipFilesOf(names: readonly string[]): string[] {
  return names
    .filter((name) => !name.startsWith('.') && VIDEO.has(name.slice(name.lastIndexOf('.') + 1).toLowerCase()))
    .sort(numericNames.compare);
}

// ---- reading the stores -------------------------------------------------------------------------

/** A store's object when the text is a version 1 JSON object, else none. */
export function parseStore(text: string | undefined): Record<string, unknown> | undefined {
  if (text === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return isPlainObject(value) && value.version === 1 ? value : undefined;
  } catch {
    return undefined;
  }
}

const collapse = (value: unknown): string | undefined => {
  if (typeof value !== 'string') return undefined;
  const text = value.replace(/\s+/g, ' ').trim();
  return text === '' ? undefined : text;
};

/** A note text as shown: white space collapsed, at most 240 characters with an ellipsis. */
export function cleanText(value: unknown): string | undefined {
  const text = collapse(value);
  if (text === undefined) return undefined;
  return text.length > NOTE_TEXT_LIMIT ? `${text.slice(0, NOTE_TEXT_LIMIT - 1)}…` : text;
}

const isTime = (value: unknown): value is number => isFiniteNumber(value) && value >= 0;

function readRange(value: unknown): Range | undefined {
  if (!Array.isArray(value) || !isTime(value[0]) || !isTime(value[1]) || value[1] <= value[0]) return undefined;
  return [value[0], value[1]];
}

const byStart = (a: { start: number }, b: { start: number }) => a.start - b.start;

function readNote(entry: Record<string, unknown>): ClipNote {
  const texts = {
    place: cleanText(entry.scene),
    subject: cleanText(entry.subject),
    shotType: cleanText(entry.shotType),
    cameraMotion: cleanText(entry.cameraMotion),
    comment: cleanText(entry.notes),
    lighting: cleanText(entry.lighting),
    sound: cleanText(entry.audio) ?? cleanText(entry.speechRole),
    speech: cleanText(entry.speechSummary),
    recorded: cleanText(entry.captureTime),
    handling: cleanText(entry.handling),
  };
  const description = [texts.place ?? texts.subject, texts.shotType, texts.cameraMotion].filter(Boolean).join(' · ');
  const action = (Array.isArray(entry.actionPassages) ? entry.actionPassages : [])
    .map(readRange)
    .filter((r): r is Range => r !== undefined)
    .sort((a, b) => a[0] - b[0]);
  const flagged = (Array.isArray(entry.deadTime) ? entry.deadTime : [])
    .flatMap((value): FlaggedRange[] => {
      const range = readRange(value);
      if (!range) return [];
      const reason = cleanText((value as unknown[])[2]);
      return [{ start: range[0], end: range[1], ...(reason ? { reason } : {}) }];
    })
    .sort(byStart);
  const observations = (Array.isArray(entry.evidence) ? entry.evidence : [])
    .flatMap((value): Observation[] => {
      if (!isPlainObject(value) || !isTime(value.second)) return [];
      const text = cleanText(value.observation);
      return text ? [{ second: value.second, text }] : [];
    })
    .sort((a, b) => a.second - b.second);
  const duplicateOf = cleanText(entry.duplicateOf);
  let skip: Skip | undefined;
  if (duplicateOf) {
    const reason = cleanText(entry.duplicateReason);
    skip = { kind: 'duplicate', of: duplicateOf, ...(reason ? { reason } : {}) };
  } else if (entry.usable === false) {
    const reason = cleanText(entry.unusableReason);
    skip = { kind: 'unusable', ...(reason ? { reason } : {}) };
  }
  const note: ClipNote = { action, flagged, observations };
  for (const [key, value] of Object.entries(texts)) if (value) note[key as keyof typeof texts] = value;
  if (description) note.description = description;
  if (typeof entry.people === 'boolean') note.people = entry.people;
  const bestPart = readRange(entry.bestPassage);
  if (bestPart) note.bestPart = bestPart;
  if (skip) note.skip = skip;
  return note;
}

const BOOKKEEPING = new Set(['sizeBytes', 'savedAt', 'orientationCheck']);
const hasNoteFields = (entry: Record<string, unknown>) => Object.keys(entry).some((key) => !BOOKKEEPING.has(key));
const sizeOf = (entry: Record<string, unknown>) => (isFiniteNumber(entry.sizeBytes) ? entry.sizeBytes : undefined);

/** The notes of an analysis store by file name, with the size each was written for. */
export function readClipNotes(text: string | undefined): Map<string, { sizeBytes?: number; note: ClipNote }> {
  const notes = new Map<string, { sizeBytes?: number; note: ClipNote }>();
  const store = parseStore(text);
  if (!store || !isPlainObject(store.clips)) return notes;
  for (const [name, entry] of Object.entries(store.clips)) {
    if (!isPlainObject(entry) || !hasNoteFields(entry)) continue;
    const sizeBytes = sizeOf(entry);
    notes.set(name, { ...(sizeBytes !== undefined ? { sizeBytes } : {}), note: readNote(entry) });
  }
  return notes;
}

/** The flagged stretch of a note that holds the time, if any. */
export const flaggedAt = (note: ClipNote | undefined, seconds: number) =>
  note?.flagged.find((range) => range.start <= seconds && seconds < range.end);

// ---- viewing coverage -------------------------------------------------------------------------

function readRanges(value: unknown): Range[] {
  return (Array.isArray(value) ? value : [])
    .map(readRange)
    .filter((r): r is Range => r !== undefined)
    .sort((a, b) => a[0] - b[0]);
}

/** How much of a clip was seen (0 to 1) and whether it was seen from 0 to its end without a gap. */
export function viewingCoverage(durationSec: number | undefined, viewed: readonly Range[]): { watched: number; fully: boolean } {
  const sorted = [...viewed].sort((a, b) => a[0] - b[0]);
  let seen = 0;
  let reach = -Infinity;
  for (const [start, end] of sorted) {
    if (end <= reach) continue;
    seen += end - Math.max(start, reach);
    reach = end;
  }
  if (durationSec === undefined || !(durationSec > 0)) return { watched: 0, fully: false };
  let covered = 0;
  for (const [start, end] of sorted) {
    if (start > covered + 1e-6) break;
    covered = Math.max(covered, end);
  }
  return {
    watched: Math.min(1, seen / durationSec),
    fully: covered >= durationSec - Math.min(1, durationSec / 2),
  };
}

// ---- plans ------------------------------------------------------------------------------------

const SHAPE_ORDER = ['landscape', 'portrait', 'square'];
const shapeRank = (shape: string) => {
  const at = SHAPE_ORDER.indexOf(shape);
  return at < 0 ? SHAPE_ORDER.length : at;
};

function readSequences(value: unknown, clipNames: ReadonlySet<string>): Sequence[] {
  if (!isPlainObject(value)) return [];
  const sequences: Sequence[] = [];
  for (const [shape, raw] of Object.entries(value)) {
    if (!isPlainObject(raw)) continue;
    const used = new Set<string>();
    const scenes = (Array.isArray(raw.scenes) ? raw.scenes : []).flatMap((scene): Scene[] => {
      if (!isPlainObject(scene)) return [];
      const clips = (Array.isArray(scene.clips) ? scene.clips : []).filter(
        (name): name is string => typeof name === 'string' && clipNames.has(name) && !used.has(name),
      );
      for (const name of clips) used.add(name);
      return [{ name: collapse(scene.name) ?? '', note: collapse(scene.note) ?? '', clips }];
    });
    const moves = new Map<string, string>();
    for (const move of Array.isArray(raw.moves) ? raw.moves : []) {
      if (isPlainObject(move) && typeof move.file === 'string') moves.set(move.file, collapse(move.reason) ?? '');
    }
    sequences.push({
      shape,
      confirmed: raw.confirmed === true,
      storyOrder: raw.order === 'story',
      userRequest: collapse(raw.userRequest) ?? '',
      scenes,
      moves,
    });
  }
  return sequences.sort((a, b) => shapeRank(a.shape) - shapeRank(b.shape));
}

const LIVE_IMAGE = /^[A-Za-z0-9_-]+\.jpg$/;

function readLive(
  store: Record<string, unknown> | undefined,
  folder: string,
  clips: ReadonlyMap<string, ReviewClip>,
): LiveLook | undefined {
  if (!store || typeof store.file !== 'string') return undefined;
  const clip = clips.get(store.file);
  if (!clip) return undefined;
  const size = sizeOf(store);
  if (size !== undefined && clip.sizeBytes !== undefined && size !== clip.sizeBytes) return undefined;
  const { durationSec, intervalSec, frameCount } = store;
  if (!isFiniteNumber(durationSec) || !isFiniteNumber(intervalSec) || !isFiniteNumber(frameCount)) return undefined;
  if (durationSec <= 0 || intervalSec <= 0 || frameCount <= 0) return undefined;
  const frames = (Array.isArray(store.frames) ? store.frames : [])
    .flatMap((frame): LiveFrame[] => {
      if (!isPlainObject(frame) || !isFiniteNumber(frame.index) || !isFiniteNumber(frame.second)) return [];
      if (typeof frame.image !== 'string' || !LIVE_IMAGE.test(frame.image)) return [];
      return [{ index: frame.index, second: frame.second, path: joinFolder(folder, STORE_FOLDER, 'live', frame.image) }];
    })
    .sort((a, b) => a.index - b.index);
  return {
    file: store.file,
    durationSec,
    intervalSec,
    frameCount: Math.round(frameCount),
    frames,
    ...(isFiniteNumber(store.updatedAt) ? { updatedAt: store.updatedAt } : {}),
  };
}

/** Where a folder's review stands, first match wins. */
export function reviewStepOf(review: Pick<FootageReview, 'counts' | 'sequences' | 'talking'> & { briefed: boolean }): ReviewStep {
  const { counts } = review;
  if (!review.briefed) return 'brief';
  if (counts.total === 0 || counts.oriented < counts.total) return 'orientation';
  if (review.talking) return 'building';
  if (counts.watched < counts.total) return 'watching';
  if (review.sequences.length > 0) return review.sequences.some((s) => s.confirmed) ? 'building' : 'plan';
  return 'notes';
}

/** One folder's review from its clip file names and the texts of its stores. */
export function buildFootageReview(folder: string, fileNames: readonly string[], texts: StoreTexts): FootageReview {
  const analysis = parseStore(texts.analysis);
  const inspection = parseStore(texts.inspection);
  const viewing = inspection && isPlainObject(inspection.files) ? inspection.files : {};
  const noteEntries = analysis && isPlainObject(analysis.clips) ? analysis.clips : {};
  const names = clipFilesOf(fileNames);
  const nameSet = new Set(names);
  const sequences = readSequences(analysis?.sequences, nameSet);
  const planned = new Set(sequences.flatMap((s) => s.scenes.flatMap((scene) => scene.clips)));

  const clips = names.map((name): ReviewClip => {
    const seen = isPlainObject(viewing[name]) ? viewing[name] : undefined;
    const entry = isPlainObject(noteEntries[name]) ? noteEntries[name] : undefined;
    const durationSec = seen && isFiniteNumber(seen.durationSec) && seen.durationSec > 0 ? seen.durationSec : undefined;
    const seenSize = seen ? sizeOf(seen) : undefined;
    const noteSize = entry ? sizeOf(entry) : undefined;
    const sizeBytes = seenSize ?? noteSize;
    const { watched, fully } = viewingCoverage(durationSec, readRanges(seen?.viewed));
    const sameFile = seenSize === undefined || noteSize === undefined || seenSize === noteSize;
    const clip: ReviewClip = {
      name,
      path: joinFolder(folder, name),
      watched,
      fullyWatched: fully,
      oriented: entry !== undefined && isPlainObject(entry.orientationCheck),
      inPlan: planned.has(name),
    };
    if (durationSec !== undefined) clip.durationSec = durationSec;
    if (sizeBytes !== undefined) clip.sizeBytes = sizeBytes;
    if (entry && hasNoteFields(entry) && sameFile) clip.note = readNote(entry);
    if (entry && isFiniteNumber(entry.savedAt)) clip.notedAt = entry.savedAt;
    return clip;
  });

  const counts: ReviewCounts = {
    total: clips.length,
    oriented: clips.filter((c) => c.oriented).length,
    watched: clips.filter((c) => c.fullyWatched).length,
    noted: clips.filter((c) => c.note).length,
    duplicates: clips.filter((c) => c.note?.skip?.kind === 'duplicate').length,
    unusable: clips.filter((c) => c.note?.skip?.kind === 'unusable').length,
  };
  const brief = analysis && isPlainObject(analysis.brief) ? analysis.brief : undefined;
  const briefed = brief !== undefined && typeof brief.contentType === 'string' && brief.contentType !== '';
  const talking = brief?.contentType === 'talking';
  const live = readLive(parseStore(texts.live), folder, new Map(clips.map((c) => [c.name, c])));
  const latestNote = clips
    .filter((c) => c.note)
    .reduce<ReviewClip | undefined>((best, c) => (best === undefined || (c.notedAt ?? 0) > (best.notedAt ?? 0) ? c : best), undefined);
  const review: FootageReview = {
    folder,
    folderName: folderNameOf(folder),
    talking,
    step: reviewStepOf({ counts, sequences, talking, briefed }),
    counts,
    sequences,
    clips,
  };
  if (live) review.live = live;
  if (latestNote) review.latestNote = latestNote;
  return review;
}

// ---- what the views show ----------------------------------------------------------------------

/** The frames of the live strip: all of them up to 24, else 24 consecutive indices around the latest. */
export function liveStripIndices(frameCount: number, latestIndex: number): number[] {
  const count = Math.min(frameCount, LIVE_STRIP_FRAMES);
  const first = frameCount <= LIVE_STRIP_FRAMES ? 0 : Math.max(0, Math.min(latestIndex - 18, frameCount - LIVE_STRIP_FRAMES));
  return Array.from({ length: count }, (_, i) => first + i);
}

export type TileState = 'watching' | 'reviewed' | 'waiting';

/** A clip's tile state, or none when the clip is left out of the view. */
export function tileStateOf(clip: ReviewClip, step: ReviewStep, lookingAt: string | undefined): TileState | undefined {
  if (clip.note?.skip) return undefined;
  if ((step === 'plan' || step === 'building') && !clip.inPlan) return undefined;
  if (step === 'watching' && clip.name === lookingAt) return 'watching';
  if (clip.note || clip.fullyWatched) return 'reviewed';
  return clip.watched > 0 ? 'watching' : 'waiting';
}

/** The steps a review passes through, for its kind of content. */
export const reviewSteps = (talking: boolean): ReviewStep[] =>
  talking ? ['brief', 'orientation', 'building'] : ['brief', 'orientation', 'watching', 'notes', 'plan'];

/** The share of the work done in the current step (0 to 1); none in the plan steps. */
export function reviewProgress(review: FootageReview): number | undefined {
  const { step, counts, clips } = review;
  if (step === 'plan' || step === 'building') return undefined;
  if (counts.total === 0 || step === 'brief') return 0;
  if (step === 'orientation') return counts.oriented / counts.total;
  if (step === 'watching') return clips.reduce((sum, c) => sum + c.watched, 0) / counts.total;
  return 1;
}
