// Placing the project's words into clips. A word lives once in the project transcript, anchored to
// its source time; every clip whose window holds it plays it. The first clip that plays a word (or
// the clip it came from) owns it and names it by its own id; any other clip plays a copy named
// "<wordId>@@<clipId>", so that it can be cut on its own.

import { timelineLength } from '../../project/clipLook';
import type { ProjectClip } from '../../project/clips';
import { referenceBase, sharedReference, type ProjectWord } from '../../project/transcript';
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
}

const groupings = new WeakMap<readonly ProjectWord[], Map<string, SourceList>>();

/** The words of each source sorted by start, cached per word list. */
function bySource(words: readonly ProjectWord[]): Map<string, SourceList> {
  const cached = groupings.get(words);
  if (cached) return cached;
  const lists = new Map<string, ProjectWord[]>();
  for (const word of words) {
    const list = lists.get(word.sourceId);
    if (list) list.push(word);
    else lists.set(word.sourceId, [word]);
  }
  const grouped = new Map<string, SourceList>();
  for (const [sourceId, list] of lists) {
    list.sort((a, b) => a.sourceStart - b.sourceStart);
    grouped.set(sourceId, { words: list, starts: list.map((w) => w.sourceStart) });
  }
  groupings.set(words, grouped);
  return grouped;
}

function firstAtOrAfter(values: readonly number[], x: number): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (values[mid] < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The clip a word came from: its origin, else the clip part of a converted id. */
export const wordOwner = (word: ProjectWord) => word.originClipId ?? generatedOwner(word.id);

export function placeProjectWords(
  ranges: readonly ClipRange[],
  words: readonly ProjectWord[],
  cuts: ReadonlySet<string>,
): Placement {
  const grouped = bySource(words);
  const cutBare = new Set([...cuts].map(referenceBase));
  const placedBefore = new Set<string>();
  const placed: ProjectWord[] = [];
  const mask: boolean[] = [];
  const spans: WordSpan[] = [];
  let duration = 0;
  for (const { clip, sourceId } of ranges) {
    duration += timelineLength(clip);
    const wordStart = placed.length;
    const list = clip.freezeSec === undefined ? grouped.get(sourceId) : undefined;
    if (list) {
      const from = firstAtOrAfter(list.starts, clip.in);
      const to = firstAtOrAfter(list.starts, clip.out);
      for (let k = from; k < to; k += 1) {
        const word = list.words[k];
        const whole = word.sourceStart >= clip.in - EDGE && word.sourceEnd <= clip.out + EDGE;
        // A word that sticks out of the clip is only heard there while no copy of it is cut.
        if (!whole && cutBare.has(word.id)) continue;
        const owner = wordOwner(word);
        const instance = sharedReference(word.id, clip.id);
        const own = owner === clip.id || (owner === undefined && !placedBefore.has(word.id));
        placedBefore.add(word.id);
        if (own) {
          placed.push(word.originClipId ? word : { ...word, originClipId: clip.id });
          mask.push(!cuts.has(word.id) && !cuts.has(instance));
        } else {
          const copy: ProjectWord = { ...word, id: instance };
          if (owner === undefined) delete copy.originClipId;
          else copy.originClipId = owner;
          placed.push(copy);
          mask.push(!cuts.has(instance) && !(owner === undefined && cuts.has(word.id)));
        }
      }
    }
    spans.push({ clipId: clip.id, wordStart, wordEnd: placed.length });
  }
  return { words: placed, mask, spans, duration };
}
