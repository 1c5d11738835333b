// Placing the project's words into clips. A word lives once in the project transcript, anchored to
// its source time; every clip whose window holds it plays it. The first clip that plays a word (or
// the clip it came from) owns it and names it by its own id; any other clip plays a copy named
// "<wordId>@@<clipId>", so that it can be cut on its own.

import { timelineLength } from '../../project/model/clipLook';
import type { ProjectClip } from '../../project/model/clips';
import { referenceBase, sharedReference, type ProjectWord } from '../../project/model/transcript';
import { countWhile } from '../../project/model/values';
import { generatedOwner } from './wordIds';

/** A clip as placement sees it, with its source id after folding. */
export interface ClipRange {
  clip: ProjectClip;
  sourceId: string;
}

export interface WordSpan {
  clipId: string;
  wordStart: number;
  wordEnd: number;
}

export interface Placement {
  /** The placed words: the project word, or a copy whose id is the instance id. */
  words: ProjectWord[];
  mask: boolean[];
  /** One per clip range, in order. */
  spans: WordSpan[];
  /** The sum of the clips' timeline lengths. */
  duration: number;
}

const EDGE = 1e-6;

interface SourceList {
  words: ProjectWord[];
  starts: number[];
  /** Each word's owner clip (`wordOwner`). */
  owners: (string | undefined)[];
  /** Each word's key: one small number per distinct word id, to index per-call flags by. */
  keys: Int32Array;
  /**
   * Copies of words without an origin, stamped with the clip that last owned them, reused while the
   * owner stays: placed words are never changed, and a long transcript is not copied on each call.
   */
  stamps: (ProjectWord | undefined)[];
}

interface Grouping {
  sources: Map<string, SourceList>;
  keyOf: Map<string, number>;
}

/** The clip a word came from: its origin, else the clip part of a converted id. */
export const wordOwner = (word: ProjectWord) => word.originClipId ?? generatedOwner(word.id);

const groupings = new WeakMap<readonly ProjectWord[], Grouping>();

/** The words of each source sorted by start with their owners and keys, cached per word list. */
function grouping(words: readonly ProjectWord[]): Grouping {
  const cached = groupings.get(words);
  if (cached) return cached;
  const lists = new Map<string, ProjectWord[]>();
  for (const word of words) {
    const list = lists.get(word.sourceId);
    if (list) list.push(word);
    else lists.set(word.sourceId, [word]);
  }
  const keyOf = new Map<string, number>();
  const keyFor = (id: string) => {
    let key = keyOf.get(id);
    if (key === undefined) {
      key = keyOf.size;
      keyOf.set(id, key);
    }
    return key;
  };
  const sources = new Map<string, SourceList>();
  for (const [sourceId, list] of lists) {
    list.sort((a, b) => a.sourceStart - b.sourceStart);
    sources.set(sourceId, {
      words: list,
      starts: list.map((w) => w.sourceStart),
      owners: list.map(wordOwner),
      keys: Int32Array.from(list, (w) => keyFor(w.id)),
      stamps: new Array<ProjectWord | undefined>(list.length),
    });
  }
  const made = { sources, keyOf };
  groupings.set(words, made);
  return made;
}

function firstAtOrAfter(values: readonly number[], x: number): number {
  return countWhile(values.length, (k) => values[k] < x);
}

/** The list's word at k as placed by the clip that owns it, `originClipId` set to that clip. */
function stampedWord(list: SourceList, k: number, clipId: string): ProjectWord {
  const last = list.stamps[k];
  if (last?.originClipId === clipId) return last;
  // The stamp goes first: the engine then copies the word's layout in one step, where adding a key
  // after a spread is several times slower. An empty key the spread brings along is set again.
  const copy: ProjectWord = { originClipId: clipId, ...list.words[k] };
  if (copy.originClipId !== clipId) copy.originClipId = clipId;
  list.stamps[k] = copy;
  return copy;
}

export function placeProjectWords(
  ranges: readonly ClipRange[],
  words: readonly ProjectWord[],
  cuts: ReadonlySet<string>,
): Placement {
  const { sources, keyOf } = grouping(words);
  // Flags by word key: whether some cut id names the word, and whether a clip placed it already.
  const named = new Uint8Array(keyOf.size);
  for (const id of cuts) {
    const key = keyOf.get(referenceBase(id));
    if (key !== undefined) named[key] = 1;
  }
  const placedBefore = new Uint8Array(keyOf.size);
  const placed: ProjectWord[] = [];
  const mask: boolean[] = [];
  const spans: WordSpan[] = [];
  let duration = 0;
  for (const { clip, sourceId } of ranges) {
    duration += timelineLength(clip);
    const wordStart = placed.length;
    const list = clip.freezeSec === undefined ? sources.get(sourceId) : undefined;
    if (list) {
      const from = firstAtOrAfter(list.starts, clip.in);
      const to = firstAtOrAfter(list.starts, clip.out);
      for (let k = from; k < to; k += 1) {
        const word = list.words[k];
        const key = list.keys[k];
        // Only a word that some cut id names can be cut in any clip.
        const cutSomewhere = named[key] === 1;
        const whole = word.sourceStart >= clip.in - EDGE && word.sourceEnd <= clip.out + EDGE;
        // A word that sticks out of the clip is only heard there while no copy of it is cut.
        if (!whole && cutSomewhere) continue;
        const owner = list.owners[k];
        let own = owner === clip.id;
        if (owner === undefined) {
          own = placedBefore[key] === 0;
          placedBefore[key] = 1;
        }
        if (own) {
          placed.push(word.originClipId ? word : stampedWord(list, k, clip.id));
          mask.push(
            !cutSomewhere || (!cuts.has(word.id) && !cuts.has(sharedReference(word.id, clip.id))),
          );
        } else {
          const instance = sharedReference(word.id, clip.id);
          const copy: ProjectWord = { ...word, id: instance };
          if (owner === undefined) delete copy.originClipId;
          else copy.originClipId = owner;
          placed.push(copy);
          mask.push(
            !cutSomewhere || (!cuts.has(instance) && !(owner === undefined && cuts.has(word.id))),
          );
        }
      }
    }
    spans.push({ clipId: clip.id, wordStart, wordEnd: placed.length });
  }
  return { words: placed, mask, spans, duration };
}
