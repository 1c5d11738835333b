// The project document (`ProjectDocument`): the whole edit of one project. `normalizeDocument` is the
// one reader of a stored document; it also brings the shapes of older documents up to date (a single
// media record, one document-level transcript, per-clip transcripts).

import { storedCaptionSettings } from './captionSettings';
import { clipRate, timelineLength } from './clipLook';
import { normalizeClips, normalizeLiftedClips, type LiftedClip, type ProjectClip } from './clips';
import { sourceOffsets, sourcesDuration } from './mediaFacts';
import { defaultExportSettings, normalizeExportSettings, type ExportSettings } from './output';
import {
  mediaOf,
  parseProjectSources,
  readMediaRecord,
  type MediaRecord,
  type ProjectSource,
} from './sources';
import {
  buildSegments,
  convertLegacyClips,
  decodeMask,
  encodeMask,
  readLegacyTranscript,
  readProjectTranscript,
  readReferenceSet,
  readTrimmedGaps,
  wordIdsOf,
  type LegacyTranscript,
  type LegacyWord,
  type ProjectTranscript,
} from './transcript';
import { isFiniteNumber, isPlainObject, LONGEST_MEDIA_SECONDS, safeText, type JsonRecord, sameCanonicalJson } from './values';

export interface ProjectDocument {
  media: MediaRecord | null;
  kind: 'video' | 'audio';
  sources: ProjectSource[];
  clips: ProjectClip[];
  mediaLabel: string;
  transcript: LegacyTranscript | null;
  mask: string | null;
  trimmedGaps: number[];
  output: ExportSettings;
  projectTranscript: ProjectTranscript | null;
  cutIds: string[];
  trimmedGapIds: string[];
  headGapSec?: number;
  liftedClips?: LiftedClip[];
  captions?: JsonRecord;
}

export const NO_MEDIA_LABEL = 'No media selected';
const MAX_GAP = 3600;

export function emptyDocument(): ProjectDocument {
  return {
    media: null,
    kind: 'video',
    sources: [],
    clips: [],
    mediaLabel: NO_MEDIA_LABEL,
    transcript: null,
    mask: null,
    trimmedGaps: [],
    output: defaultExportSettings(),
    projectTranscript: null,
    cutIds: [],
    trimmedGapIds: [],
  };
}

// ---- legacy document-level transcripts ------------------------------------------------------

interface DocumentLegacy {
  transcript: LegacyTranscript | null;
  mask: string | null;
  trimmedGaps: number[];
}

function readDocumentLegacy(raw: JsonRecord): DocumentLegacy {
  const stored = raw.transcript;
  if (!isPlainObject(stored)) return { transcript: null, mask: null, trimmedGaps: [] };
  const sourceId = typeof stored.sourceId === 'string' ? safeText(stored.sourceId, 256) : '';
  const transcript = readLegacyTranscript(stored, sourceId, 0);
  if (!transcript) return { transcript: null, mask: null, trimmedGaps: [] };
  const lastEnd = transcript.words[transcript.words.length - 1]?.end ?? 0;
  transcript.duration =
    isFiniteNumber(stored.duration) && stored.duration > 0 && stored.duration <= LONGEST_MEDIA_SECONDS
      ? stored.duration
      : Math.min(LONGEST_MEDIA_SECONDS, Math.max(0, lastEnd));
  const count = transcript.words.length;
  const mask =
    count > 0 && typeof raw.mask === 'string' && decodeMask(raw.mask, count) ? raw.mask : null;
  return { transcript, mask, trimmedGaps: readTrimmedGaps(raw.trimmedGaps, count) };
}

function renumbered(words: readonly LegacyWord[]): LegacyWord[] {
  return words.map((word, i) => ({ ...word, i }));
}

function legacyClip(
  id: string,
  sourceId: string,
  out: number,
  transcript: LegacyTranscript | null,
): ProjectClip {
  // The same cap as a stored clip's: a day.
  return { id, sourceId, in: 0, out: Math.min(out, LONGEST_MEDIA_SECONDS), transcript, mask: null, trimmedGaps: [] };
}

/** Clips of a document that kept one transcript for all its media and no clip list. */
function clipsFromDocumentLegacy(
  sources: readonly ProjectSource[],
  legacy: DocumentLegacy,
): ProjectClip[] {
  const transcript = legacy.transcript;
  const words = transcript?.words ?? [];
  if (sources.length === 0) {
    if (!transcript) return [];
    const out = transcript.duration || (words[words.length - 1]?.end ?? 0);
    if (!(out > 0)) return [];
    const clip = legacyClip('c1', 's1', out, { ...transcript, sourceId: 's1' });
    clip.mask = legacy.mask;
    clip.trimmedGaps = legacy.trimmedGaps;
    return [clip];
  }
  if (words.length === 0) {
    return sources
      .map((source, k) => legacyClip(`c${k + 1}`, source.id, source.info.duration, null))
      .filter((clip) => clip.out > 0);
  }
  const offsets = sourceOffsets(sources);
  // Each word goes to the last source starting at or before it, never to one before the previous word's.
  const wordsOf: number[][] = sources.map(() => []);
  let at = 0;
  words.forEach((word, i) => {
    while (at + 1 < sources.length && offsets[at + 1] <= word.start) at += 1;
    wordsOf[at].push(i);
  });
  const flags = decodeMask(legacy.mask, words.length);
  const clips: ProjectClip[] = [];
  sources.forEach((source, k) => {
    const owned = wordsOf[k];
    const duration = source.info.duration;
    const start = offsets[k];
    const lastEnd = owned.length > 0 ? words[owned[owned.length - 1]].end - start : 0;
    const out = duration > 0 ? duration : lastEnd;
    const limit = (t: number) => Math.min(out, Math.max(0, t - start));
    // A word that lies outside its source once clamped has no time left to play; it is left out with
    // its keep flag and trimmed gap, as the next read would drop it and its mask would no longer fit.
    const indexes = owned.filter((i) => limit(words[i].end) > limit(words[i].start));
    const clipWords = renumbered(
      indexes.map((i) => ({ ...words[i], start: limit(words[i].start), end: limit(words[i].end) })),
    );
    const clipTranscript: LegacyTranscript = {
      sourceId: source.id,
      duration: Math.max(0, out),
      words: clipWords,
      segments: buildSegments(clipWords),
    };
    if (transcript?.languages) clipTranscript.languages = [...transcript.languages];
    const clip = legacyClip(`c${k + 1}`, source.id, out, clipTranscript);
    const clipFlags = flags ? indexes.map((i) => flags[i]) : [];
    if (clipFlags.some((keep) => !keep)) clip.mask = encodeMask(clipFlags);
    const localIndex = new Map(indexes.map((i, local) => [i, local]));
    clip.trimmedGaps = legacy.trimmedGaps.flatMap((g) => {
      if (g === -1) return k === 0 ? [-1] : [];
      const local = localIndex.get(g);
      return local === undefined ? [] : [local];
    });
    if (out > 0) clips.push(clip);
  });
  return clips;
}

/** The document-level legacy fields, derived from clips that still carry per-clip transcripts. */
function deriveDocumentLegacy(clips: readonly ProjectClip[], headGapSec: number): DocumentLegacy {
  if (!clips.some((clip) => clip.transcript))
    return { transcript: null, mask: null, trimmedGaps: [] };
  const words: LegacyWord[] = [];
  const flags: boolean[] = [];
  const gaps = new Set<number>();
  let languages: string[] | undefined;
  let at = headGapSec;
  for (const clip of clips) {
    const start = at;
    const rate = clipRate(clip);
    const toTimeline = (x: number) =>
      start + (Math.min(clip.out, Math.max(clip.in, x)) - clip.in) / rate;
    const clipWords = clip.transcript?.words ?? [];
    const before = words.length;
    const clipFlags = decodeMask(clip.mask, clipWords.length);
    clipWords.forEach((word, index) => {
      words.push({
        ...word,
        i: words.length,
        start: toTimeline(word.start),
        end: toTimeline(word.end),
      });
      flags.push(clipFlags ? clipFlags[index] : true);
    });
    for (const g of clip.trimmedGaps) if (clip.transcript) gaps.add(before + g);
    languages ??= clip.transcript?.languages;
    at += timelineLength(clip) + ((clip.gapAfterSec as number | undefined) ?? 0);
  }
  const first = clips.find((clip) => clip.transcript)!;
  const transcript: LegacyTranscript = {
    sourceId: first.sourceId,
    duration: at,
    words,
    segments: buildSegments(words),
  };
  if (languages) transcript.languages = [...languages];
  return {
    transcript,
    mask: words.length > 0 ? encodeMask(flags) : null,
    trimmedGaps: [...gaps].filter((g) => g >= -1 && g < words.length).sort((a, b) => a - b),
  };
}

// ---- the document ---------------------------------------------------------------------------

function readWords(raw: JsonRecord, clips: readonly ProjectClip[]) {
  if ('projectTranscript' in raw || 'cutIds' in raw || 'trimmedGapIds' in raw) {
    const projectTranscript = readProjectTranscript(raw.projectTranscript);
    const ids = wordIdsOf(projectTranscript);
    if (!projectTranscript) return { projectTranscript, cutIds: [], trimmedGapIds: [] };
    return {
      projectTranscript,
      cutIds: readReferenceSet(raw.cutIds, ids, false),
      trimmedGapIds: readReferenceSet(raw.trimmedGapIds, ids, true),
    };
  }
  if (clips.some((clip) => clip.transcript)) return convertLegacyClips(clips);
  return { projectTranscript: null, cutIds: [], trimmedGapIds: [] };
}

/**
 * Reads any stored value as a document. A source whose path the application will not open is kept
 * (it shows as missing, with the reason), so such a project opens with nothing of it lost.
 */
export function normalizeDocument(value: unknown): ProjectDocument {
  const raw = isPlainObject(value) ? value : {};
  const legacyMedia = readMediaRecord(raw.media, true);
  const { sources } = parseProjectSources(raw.sources, true);
  if (sources.length === 0 && legacyMedia && legacyMedia !== 'refused') sources.push({ id: 's1', ...legacyMedia });
  const first = sources[0];
  const kind =
    raw.kind === 'video' || raw.kind === 'audio'
      ? raw.kind
      : first && !first.info.hasVideo && first.info.hasAudio
        ? 'audio'
        : 'video';
  let legacy = readDocumentLegacy(raw);
  const output = normalizeExportSettings(raw.output);
  const clips = Array.isArray(raw.clips)
    ? normalizeClips(raw.clips)
    : clipsFromDocumentLegacy(sources, legacy);
  const words = readWords(raw, clips);
  const headGapSec =
    isFiniteNumber(raw.headGapSec) && raw.headGapSec > 0 ? Math.min(MAX_GAP, raw.headGapSec) : 0;
  const lifted = normalizeLiftedClips(raw.liftedClips, clips);
  if (clips.length > 0) legacy = deriveDocumentLegacy(clips, headGapSec);
  const document: ProjectDocument = {
    media: first ? mediaOf(first) : null,
    kind,
    sources,
    clips,
    mediaLabel: typeof raw.mediaLabel === 'string' ? safeText(raw.mediaLabel, 256) : NO_MEDIA_LABEL,
    transcript: legacy.transcript,
    mask: legacy.mask,
    trimmedGaps: legacy.trimmedGaps,
    output,
    projectTranscript: words.projectTranscript,
    cutIds: words.cutIds,
    trimmedGapIds: words.trimmedGapIds,
  };
  if (headGapSec > 0) document.headGapSec = headGapSec;
  if (lifted.length > 0) document.liftedClips = lifted;
  // Caption settings equal to the defaults are left out of the file.
  const captions = storedCaptionSettings(raw.captions);
  if (captions) document.captions = captions;
  return document;
}

// ---- equality and duration ------------------------------------------------------------------

/**
 * Whether two normalised documents hold the same edit. Normalised records leave out every field that
 * holds its default, so comparing them field by field regardless of key order compares them with
 * their defaults filled in.
 */
export function documentsEqual(a: ProjectDocument, b: ProjectDocument): boolean {
  return sameCanonicalJson(a, b);
}

// A file's facts without what a probe reads again; the user's quarter turn is kept, as it is theirs.
const withoutProbeFacts = (document: ProjectDocument) => {
  const strip = <T extends { info?: { turn?: unknown }; proxyPath?: unknown } | null>(record: T) =>
    record && { ...record, info: { turn: record.info?.turn }, proxyPath: undefined };
  return { ...document, media: strip(document.media), sources: document.sources.map(strip) };
};

/**
 * Whether two documents differ at most in what a probe of their files tells (each file's facts but
 * the user's turn, and its proxy): every open probes its sources again, which changes nothing the
 * user made.
 */
export function sameButProbeFacts(a: ProjectDocument, b: ProjectDocument): boolean {
  return sameCanonicalJson(withoutProbeFacts(a), withoutProbeFacts(b));
}

/** The storyline length: head gap, each clip's timeline length and the gap after it. */
export function storylineLength(document: Pick<ProjectDocument, 'clips' | 'headGapSec'>): number {
  return document.clips.reduce(
    (sum, clip) => sum + timelineLength(clip) + ((clip.gapAfterSec as number | undefined) ?? 0),
    document.headGapSec ?? 0,
  );
}

/** The project's length in seconds, or undefined ("No transcript yet") when nothing gives one. */
export function projectDuration(document: ProjectDocument): number | undefined {
  const storyline = storylineLength(document);
  const liftedEnd = (document.liftedClips ?? []).reduce(
    (end, clip) => Math.max(end, clip.connectStartSec + timelineLength(clip)),
    0,
  );
  const edit = Math.max(storyline, liftedEnd);
  if (edit > 0) return edit;
  if (document.transcript && document.transcript.duration > 0) return document.transcript.duration;
  const sum = sourcesDuration(document.sources);
  if (sum > 0) return sum;
  if (document.media && document.media.info.duration > 0) return document.media.info.duration;
  return undefined;
}
