import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import type { AnchoredEntry } from '../../project/model/history';
import type { ProjectWord } from '../../project/model/transcript';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { pastedClipsPatch } from '../workspace/pasteCommit';

const word = (id: string, text: string, sourceId: string, start: number): ProjectWord => ({
  id,
  text,
  sourceId,
  sourceStart: start,
  sourceEnd: start + 0.5,
  originClipId: 'c1',
});

/** One clip of s1 playing [0, 10] with "one" at 1 s, "two" at 2 s (cut) and "three" at 6 s. */
const project = (): AnchoredEntry => ({
  clips: [clip('c1', 0, 10)],
  liftedClips: [],
  headGapSec: 0,
  cuts: ['w1'],
  trims: [],
  transcript: { words: [word('w0', 'one', 's1', 1), word('w1', 'two', 's1', 2), word('w2', 'three', 's1', 6)] },
});

/** A pasted clip carrying its own words (each [text, start]) and mask. */
const pasted = (id: string, sourceId: string, from: number, to: number, said: [string, number][], mask: string | null = null): ProjectClip =>
  clip(id, from, to, { mask, transcript: { sourceId, duration: to - from, words: said.map(([text, start], i) => ({ i, text, start, end: start + 0.5 })), segments: [] } }, sourceId);

describe('committing pasted clips to an anchored project', () => {
  it('keeps a word the project has as one word, adds the others, and maps the copy\'s cuts onto them', () => {
    const tip = project();
    // A copy of "one" (known) and a word of another file; the copy's mask cuts both.
    const copy = pasted('c2', 's1', 0.8, 1.7, [['one', 1]], '0,1');
    const other = pasted('c3', 's2', 0, 1, [['new', 0.2]], '0,1');
    const patch = pastedClipsPatch(tip, undefined, { clips: [...tip.clips, copy, other], headGapSec: 0, lifted: [], newIds: ['c2', 'c3'] });
    expect(patch.transcript!.words.map((w) => [w.id, w.text, w.originClipId])).toEqual([
      ['w0', 'one', 'c1'],
      ['w1', 'two', 'c1'],
      ['w2', 'three', 'c1'],
      ['c3:0', 'new', 'c3'],
    ]);
    // "one" lives in c1, so its cut in the copy names the copy; the new word lives in its own clip.
    expect(patch.cuts).toEqual(['w1', 'w0@@c2', 'c3:0']);
  });

  it('keeps the project\'s words where it transcribed the stretch again since the copy was made', () => {
    // The copy holds "one" and "two" as an earlier run heard them; the project has heard the
    // stretch again: "one" a hair later and nothing where "two" was said, which it covers.
    const tip = { ...project(), transcript: { words: [word('w5', 'one', 's1', 1.03), word('w2', 'three', 's1', 6)], coverage: [{ sourceId: 's1', sourceStart: 0, sourceEnd: 10 }] } };
    const copy = pasted('c2', 's1', 0.8, 2.7, [['one', 1], ['two', 2]], '0,1,1');
    const patch = pastedClipsPatch(tip, undefined, { clips: [...tip.clips, copy], headGapSec: 0, lifted: [], newIds: ['c2'] });
    expect(patch.transcript!.words).toEqual(tip.transcript.words);
    // The copy's cut of its "one" is a cut of the project's "one" in the copy.
    expect(patch.cuts).toEqual(['w1', 'w5@@c2']);
  });

  it('carries the cuts of the clip a paste splits to its right part', () => {
    const tip = project();
    const view = {
      words: tip.transcript!.words,
      mask: [true, false, true],
      clipSpans: [{ clipId: 'c1', wordStart: 0, wordEnd: 3 }],
    };
    // Pasted at 1.8 s: c1 keeps [0, 1.8], the copy follows, and c4 plays [1.8, 10] with "two" in it.
    const copy = pasted('c2', 's1', 0.8, 1.7, [['one', 1]]);
    const clips = [clip('c1', 0, 1.8), copy, clip('c4', 1.8, 10)];
    const patch = pastedClipsPatch(tip, view, { clips, headGapSec: 0, lifted: [], newIds: ['c2'] });
    // The cut naming c1 follows "two" into c4: c1 no longer holds it.
    expect(patch.cuts).toEqual(['w1@@c4']);
    expect(patch.transcript!.words).toHaveLength(3);
  });

  it('only rearranges a project without a transcript', () => {
    const tip = { ...project(), transcript: null };
    const clips = [...tip.clips, pasted('c2', 's1', 0.8, 1.7, [['one', 1]])];
    expect(pastedClipsPatch(tip, undefined, { clips, headGapSec: 0, lifted: [], newIds: ['c2'] })).toEqual({ clips, headGapSec: 0, liftedClips: [] });
  });
});
