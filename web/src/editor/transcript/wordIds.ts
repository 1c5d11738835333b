// Word references of the anchored transcript: which clip a cut or trimmed-gap id belongs to, the
// folding of sources that stand for the same recorded sound, and the pruning of references whose
// word is no longer heard in any clip.

import type { ProjectClip } from '../../project/model/clips';
import { pathIdentity } from '../../project/model/paths';
import type { ProjectSource } from '../../project/model/sources';
import {
  SHARED_MARK,
  referenceBase,
  sortReferences,
  type ProjectWord,
} from '../../project/model/transcript';

/** Maps a source id to the id of the source it counts as (itself when nothing folds it). */
export type SourceFolding = (sourceId: string) => string;

export const noFolding: SourceFolding = (sourceId) => sourceId;

/**
 * Sources that name the same file and the same audio stream count as one; the first of them that is
 * not a stream split off another source gives the id.
 */
export function sourceFolding(sources: readonly ProjectSource[]): SourceFolding {
  const keyOf = (s: ProjectSource) =>
    `${pathIdentity(s.sourcePath)}\u0000${s.info.audioStreamIndex ?? ''}`;
  const first = new Map<string, string>();
  for (const source of sources) {
    if (source.audioStreamOf === undefined && !first.has(keyOf(source))) {
      first.set(keyOf(source), source.id);
    }
  }
  const folded = new Map<string, string>();
  for (const source of sources) {
    if (source.sourcePath === '') continue;
    folded.set(source.id, first.get(keyOf(source)) ?? source.id);
  }
  return (sourceId) => folded.get(sourceId) ?? sourceId;
}

const GENERATED_ID = /^(.*):\d+$/;

/** The clip part of an id made of a clip id, ":" and digits (as converted per-clip words are named). */
export function generatedOwner(wordId: string): string | undefined {
  const match = GENERATED_ID.exec(wordId);
  return match && match[1] !== '' ? match[1] : undefined;
}

/** The instance suffix of a reference ("<word>@@<clip>"), or undefined for a bare word id. */
export function instanceClip(reference: string): string | undefined {
  const at = reference.indexOf(SHARED_MARK);
  return at < 0 ? undefined : reference.slice(at + SHARED_MARK.length);
}

/** The clip a reference names: its instance suffix, else the word's origin, else its generated owner. */
export function referenceClip(
  reference: string,
  word: ProjectWord | undefined,
): string | undefined {
  const suffix = instanceClip(reference);
  if (suffix !== undefined && suffix !== '') return suffix;
  return word?.originClipId ?? generatedOwner(referenceBase(reference));
}

/** Words by id, cached per word list. */
const wordMaps = new WeakMap<readonly ProjectWord[], Map<string, ProjectWord>>();

export function wordsById(words: readonly ProjectWord[]): Map<string, ProjectWord> {
  let map = wordMaps.get(words);
  if (!map) {
    map = new Map(words.map((w) => [w.id, w]));
    wordMaps.set(words, map);
  }
  return map;
}

/**
 * The references that still name a live word: its bare id is a project word, and the clip it names
 * (or, when it names none, some clip) plays the word's source. The sentinel is always kept.
 */
export function pruneWordIds(
  words: readonly ProjectWord[],
  ids: readonly string[],
  sentinel: string | undefined,
  clips: readonly ProjectClip[],
  fold: SourceFolding = noFolding,
): string[] {
  if (ids.length === 0) return [];
  const byId = wordsById(words);
  // Each reference is resolved once: its word, and the clip it names. The clips named are then
  // looked up in one pass over the clips, which in a long timeline are many more than a list names.
  const resolved: { id: string; word: ProjectWord; clip: string | undefined }[] = [];
  const kept: string[] = [];
  const named = new Set<string>();
  let anyUnnamed = false;
  for (const id of ids) {
    if (typeof id !== 'string' || id === '') continue;
    if (id === sentinel) {
      kept.push(id);
      continue;
    }
    const word = byId.get(referenceBase(id));
    if (!word) continue;
    const clip = referenceClip(id, word);
    if (clip === undefined) anyUnnamed = true;
    else named.add(clip);
    resolved.push({ id, word, clip });
  }
  const clipSource = new Map<string, string>();
  const playedSources = new Set<string>();
  for (const c of clips) {
    if (named.has(c.id)) clipSource.set(c.id, fold(c.sourceId));
    if (anyUnnamed) playedSources.add(fold(c.sourceId));
  }
  for (const { id, word, clip } of resolved) {
    const source = word.sourceId === '' ? undefined : fold(word.sourceId);
    if (clip !== undefined) {
      if (!clipSource.has(clip)) continue;
      if (source !== undefined && clipSource.get(clip) !== source) continue;
    } else if (source !== undefined && !playedSources.has(source)) {
      continue;
    }
    kept.push(id);
  }
  return sortReferences(kept);
}

const EDGE = 1e-6;

/** A clip plays the word as its own: the same recorded sound, its start in [in, out), no freeze frame. */
const holdsWord = (c: ProjectClip | undefined, word: ProjectWord, fold: SourceFolding) =>
  c !== undefined &&
  c.freezeSec === undefined &&
  fold(c.sourceId) === fold(word.sourceId) &&
  word.sourceStart >= c.in &&
  word.sourceStart < c.out;

/**
 * The references with each one whose clip an edit split renamed to name the piece that holds its
 * word now. A piece split off under a new id plays the word as its copy "<word>@@<piece>", which a
 * reference naming the clip it was split from no longer cuts or trims: the word would play again,
 * and be listed removed at that clip's end as well. A piece is a new clip of the same source inside
 * the clip's old source range, other than a freeze frame; the clip must have held the word (its
 * start in [in, out)) before the edit and no longer hold it.
 */
export function followSplitPieces(
  words: readonly ProjectWord[],
  ids: readonly string[],
  before: readonly ProjectClip[],
  after: readonly ProjectClip[],
  fold: SourceFolding = noFolding,
): string[] {
  const old = new Map(before.map((c) => [c.id, c]));
  const pieces = after.filter((c) => !old.has(c.id) && c.freezeSec === undefined);
  if (pieces.length === 0 || ids.length === 0) return [...ids];
  const now = new Map(after.map((c) => [c.id, c]));
  const byId = wordsById(words);
  const holds = (c: ProjectClip | undefined, word: ProjectWord) => holdsWord(c, word, fold);
  return ids.map((id) => {
    const base = referenceBase(id);
    const word = byId.get(base);
    const named = word === undefined ? undefined : referenceClip(id, word);
    const was = named === undefined ? undefined : old.get(named);
    if (!word || !was || !holds(was, word) || holds(now.get(was.id), word)) return id;
    const piece = pieces.find(
      (c) => holds(c, word) && c.in >= was.in - EDGE && c.out <= was.out + EDGE,
    );
    return piece === undefined ? id : `${base}${SHARED_MARK}${piece.id}`;
  });
}

/**
 * The references with those a duplicated clip's words have there given to its copy as well. A copy
 * has a new id and plays each word as "<word>@@<copy>", which no reference to its original cuts or
 * trims: without its own it would play the words its original leaves out. A reference passes on
 * when it names the original (a bare id of a word that no clip owns names every clip playing it)
 * and both clips hold its word.
 */
export function copyReferences(
  words: readonly ProjectWord[],
  ids: readonly string[],
  copies: Iterable<readonly [string, string]>,
  before: readonly ProjectClip[],
  after: readonly ProjectClip[],
  fold: SourceFolding = noFolding,
): string[] {
  const pairs = [...copies];
  if (pairs.length === 0 || ids.length === 0) return [...ids];
  const old = new Map(before.map((c) => [c.id, c]));
  const now = new Map(after.map((c) => [c.id, c]));
  const byId = wordsById(words);
  const added: string[] = [];
  for (const id of ids) {
    const base = referenceBase(id);
    const word = byId.get(base);
    if (!word) continue;
    const named = referenceClip(id, word);
    for (const [from, to] of pairs) {
      if (named !== undefined && named !== from) continue;
      if (holdsWord(old.get(from), word, fold) && holdsWord(now.get(to), word, fold)) {
        added.push(`${base}${SHARED_MARK}${to}`);
      }
    }
  }
  return [...new Set([...ids, ...added])];
}

/**
 * The references with each one that names a clip joined into another renamed to name that clip:
 * the word-id rule drops a reference whose clip is gone, and the word it cut would then be shown
 * nowhere, neither kept nor struck nor restorable, while its time stays out of the video.
 */
export function renameJoinedClips(
  words: readonly ProjectWord[],
  ids: readonly string[],
  joined: ReadonlyMap<string, string>,
): string[] {
  if (joined.size === 0) return [...ids];
  const byId = wordsById(words);
  return ids.map((id) => {
    const base = referenceBase(id);
    const named = referenceClip(id, byId.get(base));
    const heir = named === undefined ? undefined : joined.get(named);
    return heir === undefined ? id : `${base}${SHARED_MARK}${heir}`;
  });
}
