// The cut words that can be brought back, grouped into runs by where they would be heard. A cut
// word whose time was removed from the timeline is shown struck through at the place its clip's
// pieces meet; one still in the document (cut, not yet removed) is shown in its own place.

import type { ProjectTranscript, ProjectWord } from '../../project/model/transcript';
import { referenceBase } from '../../project/model/transcript';
import { countWhile } from '../../project/model/values';
import {
  anotherUse,
  LineageIndex,
  occurrenceTime,
  sameLineage,
  stretchNeighbours,
  type AudibleOccurrence,
} from './occurrences';
import type { SpeechDocument } from './speechDocument';
import { generatedOwner, instanceClip, wordsById } from './wordIds';

export interface SpeechRestore {
  owner: AudibleOccurrence;
  start: number;
  end: number;
}

export interface RemovedRun {
  text: string;
  /** The run's words that are not in the document, each with its cut id as `id`. */
  words: ProjectWord[];
  wordOwners: AudibleOccurrence[];
  /** Every cut id of the run. */
  ids: string[];
  edits: never[];
  speechRestores: SpeechRestore[];
  /** Document indices of the run's cut words that are still in the document. */
  cutWordIndices: number[];
}

/** Keyed by the document index before which the run is shown. */
export type RemovedWords = Map<number, RemovedRun>;

const EDGE = 1e-6;
const BACK_TO_BACK = 1e-4;

const meet = (previous: AudibleOccurrence, next: AudibleOccurrence) =>
  Math.abs(next.audioStart - occurrenceTime(previous, previous.clip.out)) <= BACK_TO_BACK;

/** The ids of the clips that play their own kept copies of a source stretch's words (`keptCopies`). */
export type KeptCopies = (owner: AudibleOccurrence, start: number, end: number) => Set<string>;

/**
 * The clips other than the owner that play a kept word lying in a source stretch of the owner's
 * source. The same recording put on the timeline again holds its own copies of the words: a stretch
 * cut from one use of it is neither heard in the other nor brought back by it.
 */
export function keptCopies(document: SpeechDocument): KeptCopies {
  let bySource: Map<string, { start: number; end: number; clip: string }[]> | undefined;
  const index = () => {
    const map = new Map<string, { start: number; end: number; clip: string }[]>();
    document.words.forEach((word, i) => {
      if (!document.mask[i]) return;
      const owner = document.owners[i];
      const list = map.get(owner.sourceId);
      const placed = { start: word.sourceStart, end: word.sourceEnd, clip: owner.clip.id };
      if (list) list.push(placed);
      else map.set(owner.sourceId, [placed]);
    });
    for (const list of map.values()) list.sort((a, b) => a.start - b.start);
    return map;
  };
  return (owner, start, end) => {
    const list = (bySource ??= index()).get(owner.sourceId) ?? [];
    const clips = new Set<string>();
    const from = countWhile(list.length, (n) => list[n].start < start - EDGE);
    for (let k = from; k < list.length && list[k].start <= end + EDGE; k += 1) {
      if (list[k].end <= end + EDGE && list[k].clip !== owner.clip.id) clips.add(list[k].clip);
    }
    return clips;
  };
}

/** The timeline second at which a source stretch of the owner's lineage would be heard. */
function lineageTime(
  lineages: LineageIndex<AudibleOccurrence>,
  document: SpeechDocument,
  copies: KeptCopies,
  owner: AudibleOccurrence,
  start: number,
  end: number,
): number {
  let found = lineages.neighbours(owner, start, end, meet);
  const doubtful = (p: AudibleOccurrence | undefined) =>
    p !== undefined && p !== owner && (p === found.covering || anotherUse(p, owner));
  if (doubtful(found.covering) || doubtful(found.previous) || doubtful(found.next)) {
    const others = copies(owner, start, end);
    const lineage = document.occurrences.filter(
      (o) => sameLineage(o, owner) && !others.has(o.clip.id) && !anotherUse(o, owner),
    );
    found = stretchNeighbours(lineage, start, end, meet);
  }
  const { covering, previous, next } = found;
  if (covering) return occurrenceTime(covering, start);
  if (previous) return occurrenceTime(previous, previous.clip.out);
  if (next) return next.audioStart;
  return occurrenceTime(owner, start);
}

interface Entry {
  id: string;
  word: ProjectWord;
  owner: AudibleOccurrence;
  time: number;
  index: number | undefined;
}

function firstStartingAtOrAfter(document: SpeechDocument, time: number): number {
  const words = document.transcript.words;
  return countWhile(words.length, (k) => words[k].start < time - EDGE);
}

/** The clip whose occurrence a cut id removes its word from. */
const ownerIdOf = (id: string, word: ProjectWord) =>
  instanceClip(id) || word.originClipId || (generatedOwner(word.id) ?? word.id);

export function collectRemovedRuns(
  document: SpeechDocument,
  projectTranscript: ProjectTranscript,
  cuts: readonly string[],
): RemovedWords {
  const runs: RemovedWords = new Map();
  if (cuts.length === 0) return runs;
  const byId = wordsById(projectTranscript.words);
  // Only the placements and occurrences the cut ids name are looked up, in one pass over each: a
  // long transcript has many more words than cuts.
  const wantedWords = new Set<string>();
  const wantedOwners = new Set<string>();
  for (const id of cuts) {
    wantedWords.add(id);
    wantedWords.add(referenceBase(id));
    const word = byId.get(referenceBase(id));
    if (word) wantedOwners.add(ownerIdOf(id, word));
  }
  const occurrenceOf = new Map<string, AudibleOccurrence>();
  for (const o of document.occurrences) if (wantedOwners.has(o.clip.id)) occurrenceOf.set(o.clip.id, o);
  const indexOf = new Map<string, number>();
  document.words.forEach((w, i) => {
    if (wantedWords.has(w.id)) indexOf.set(w.id, i);
  });
  // "<word>@@<owner>" names the owner's own placement, which carries the bare id.
  const ownPlacement = (id: string) => {
    const suffix = instanceClip(id);
    const index = suffix ? indexOf.get(referenceBase(id)) : undefined;
    return index !== undefined && document.words[index].originClipId === suffix ? index : undefined;
  };
  const entries = new Map<number, Entry[]>();
  let lineages: LineageIndex<AudibleOccurrence> | undefined;
  const copies = keptCopies(document);
  for (const id of cuts) {
    const word = byId.get(referenceBase(id));
    if (!word) continue;
    const owner = occurrenceOf.get(ownerIdOf(id, word));
    if (!owner || (owner.sourceId !== word.sourceId && owner.clip.sourceId !== word.sourceId)) {
      continue;
    }
    const index = indexOf.get(id) ?? ownPlacement(id);
    if (index !== undefined && document.mask[index]) continue;
    const time =
      index !== undefined
        ? document.transcript.words[index].start
        : lineageTime(
            (lineages ??= new LineageIndex(document.occurrences)),
            document,
            copies,
            owner,
            word.sourceStart,
            word.sourceEnd,
          );
    const key = index ?? firstStartingAtOrAfter(document, time);
    const list = entries.get(key);
    const entry = { id, word, owner, time, index };
    if (list) list.push(entry);
    else entries.set(key, [entry]);
  }
  for (const [key, list] of [...entries].sort((a, b) => a[0] - b[0])) {
    list.sort((a, b) => a.time - b.time || a.word.sourceStart - b.word.sourceStart);
    const away = list.filter((e) => e.index === undefined);
    const restores = new Map<AudibleOccurrence, SpeechRestore>();
    for (const e of list) {
      const found = restores.get(e.owner);
      if (found) {
        found.start = Math.min(found.start, e.word.sourceStart);
        found.end = Math.max(found.end, e.word.sourceEnd);
      } else {
        restores.set(e.owner, { owner: e.owner, start: e.word.sourceStart, end: e.word.sourceEnd });
      }
    }
    runs.set(key, {
      text: away.map((e) => e.word.text).join(' '),
      words: away.map((e) => ({ ...e.word, id: e.id })),
      wordOwners: away.map((e) => e.owner),
      ids: list.map((e) => e.id),
      edits: [],
      speechRestores: [...restores.values()],
      cutWordIndices: list.flatMap((e) => (e.index === undefined ? [] : [e.index])),
    });
  }
  return runs;
}
