import { describe, expect, it } from 'vitest';
import { normalizeClips, type LiftedClip, type ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { buildSpeechDocument } from './speechDocument';
import { clipKeptRanges, keptRangesOfClip, rippleCutWords } from './wordCuts';
import { restoreSourceStretch } from './wordRestore';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { storylineStarts } from '../../project/model/tracks';

const sources: ProjectSource[] = ['s1', 's2'].map((id) => ({
  id,
  sourcePath: `/v/${id}.mp4`,
  proxyPath: '',
  info: { duration: 30, hasAudio: true, hasVideo: true },
}));
const lifted = (c: ProjectClip, connectStartSec: number): LiftedClip => ({
  ...c,
  sourceId: 's2',
  connectStartSec,
  videoTrack: 1,
});
const word = (id: string, start: number, end = start + 0.4): ProjectWord => ({
  id,
  text: id,
  sourceId: 's1',
  sourceStart: start,
  sourceEnd: end,
  originClipId: 'c1',
});

/** Cuts the words whose ids are given from the storyline and tracks. */
function cut(
  clips: ProjectClip[],
  words: ProjectWord[],
  cutIds: string[],
  up: LiftedClip[] = [],
  frameRate?: number,
) {
  const document = buildSpeechDocument(clips, up, 0, sources, { words }, []);
  return rippleCutWords({
    clips,
    lifted: up,
    headGapSec: 0,
    words: document.words,
    owners: document.owners,
    keep: document.words.map((w) => !cutIds.includes(w.id)),
    frameRate: () => frameRate,
  });
}
const ranges = (list: ProjectClip[]) => list.map((c) => [c.id, c.in, c.out]);

describe('the kept ranges of a clip', () => {
  const words = [word('a', 1), word('b', 2), word('c', 4)];
  it.each([
    [
      'the middle word: 0.6 s after the word before, 0.1 s before the next',
      [true, false, true],
      [
        [0, 2],
        [3.9, 10],
      ],
    ],
    ['the last word: 0.6 s after the word before it', [true, true, false], [[0, 3]]],
    ['the first word: up to 0.1 s before the second', [false, true, true], [[1.9, 10]]],
    ['no word: the clip stays whole', [true, true, true], [[0, 10]]],
    ['every word: nothing stays', [false, false, false], []],
  ])('cutting %s', (_name, keep, kept) => {
    const result = clipKeptRanges(clip('c1', 0, 10), words, keep);
    expect(result.kept.map((r) => [r.in, r.out])).toEqual(kept);
  });

  it('keeps padding only in the silence beside a cut word, never in the word', () => {
    const close = [word('a', 1, 1.4), word('b', 1.5, 1.7), word('c', 1.9, 2.3)];
    expect(clipKeptRanges(clip('c1', 0, 10), close, [true, false, true]).removed).toEqual([
      { in: 1.5, out: expect.closeTo(1.8, 9) },
    ]);
    // The last word of a clip, spoken right after the one before it.
    const last = [word('a', 1, 1.4), word('b', 1.45, 1.9)];
    expect(clipKeptRanges(clip('c1', 0, 3), last, [true, false]).removed).toEqual([
      { in: 1.45, out: 3 },
    ]);
  });

  it('keeps a clip shorter than a frame whole while it has a kept word', () => {
    const tiny = [word('a', 1.005, 1.012), word('b', 1.015, 1.025)];
    const result = clipKeptRanges(clip('c1', 1.001, 1.03), tiny, [true, false], undefined, 25);
    expect(result).toEqual({ kept: [{ in: 1.001, out: 1.03 }], removed: [] });
  });

  // A clip of 4 to 7.2 s at 1 fps: its edges are off the frame grid, its five words 0.3 s long
  // with 0.3 s between them, as in a recording cut into clips before.
  const offGrid = clip('c1', 4, 7.2);
  const spaced = [0, 1, 2, 3, 4].map((k) => word(`w${k}`, 4.1 + k * 0.6, 4.4 + k * 0.6));
  it.each([
    // The padding leaves 5.6 to 5.8 s, which the frames round away; the clip's tail 7 to 7.2 s is
    // no cut word's and stays.
    ['one middle word, rounded away', [true, true, false, true, true], []],
    // 0.6 s after "w3" reaches 6.8 s, up to the frame at 7 s: nothing of "w4" can go.
    ['the last word, rounded away', [true, true, true, true, false], []],
    // 0.6 s after "w0" and 0.1 s before "w4" leave 5 to 6 s on frames; the edges stay unsnapped.
    ['three middle words', [true, false, false, false, true], [[5, 6]]],
  ])('cutting %s on a coarse frame grid takes only a cut word’s time', (_name, keep, removed) => {
    const result = clipKeptRanges(offGrid, spaced, keep, undefined, 1);
    expect(result.removed.map((r) => [r.in, r.out])).toEqual(removed);
    expect(result.kept[0].in).toBe(4);
    expect(result.kept.at(-1)!.out).toBe(7.2);
  });

  it('puts cut points on frames', () => {
    const result = clipKeptRanges(
      clip('c1', 0, 10),
      [word('a', 1), word('b', 2.03)],
      [false, true],
      undefined,
      25,
    );
    expect(result.kept[0].in).toBeCloseTo(1.92, 9);
  });
});

describe('the ripple cut', () => {
  const words = [word('a', 1), word('b', 2), word('c', 4)];

  it('splits the clip around the cut word and closes the time', () => {
    const result = cut([clip('c1', 0, 10)], words, ['b']);
    expect(result.changed).toBe(true);
    expect(ranges(result.clips)).toEqual([
      ['c1', 0, 2],
      ['c2', 3.9, 10],
    ]);
    expect(result.clips.every((c) => c.windowFinal === true)).toBe(true);
    expect(result.layout).toEqual({
      removed: [{ clipId: 'c1', sourceIn: 2, sourceOut: 3.9 }],
      pieces: [
        { clipId: 'c1', originClipId: 'c1' },
        { clipId: 'c2', originClipId: 'c1' },
      ],
    });
  });


  it('cuts an upper-track clip over the removed time and moves later clips earlier', () => {
    const up = [lifted(clip('u1', 0, 2), 3), lifted(clip('u2', 0, 1), 6)];
    const result = cut([clip('c1', 0, 10), clip('c9', 20, 21)], words, ['b'], up);
    expect(result.lifted.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual([
      ['u1', expect.closeTo(0.9, 9), 2, expect.closeTo(2, 9)],
      ['u2', 0, 1, expect.closeTo(4.1, 9)],
    ]);
    expect(result.layout.removed).toContainEqual({
      clipId: 'u1',
      sourceIn: 0,
      sourceOut: expect.closeTo(0.9, 9),
    });
    expect(result.clips.map((c) => c.id)).toEqual(['c1', 'c10', 'c9']);
  });

  it('drops a freeze frame that the cut leaves shorter than 0.1 s', () => {
    const freeze = lifted(clip('f1', 5, 5.04, { freezeSec: 1 }), 2.5);
    const longer = lifted(clip('f2', 5, 5.04, { freezeSec: 2 }), 3);
    const result = cut([clip('c1', 0, 10)], words, ['b'], [freeze, { ...longer, videoTrack: 2 }]);
    expect(result.lifted.map((c) => [c.id, c.freezeSec])).toEqual([['f2', expect.closeTo(1.1, 9)]]);
  });

  it('names the kept words of other clips that the removed time sweeps away', () => {
    // "x" is heard from an upper-track clip at 2.7 s, inside the stretch the cut of "b" removes.
    const x = { ...word('x', 0.2, 0.4), sourceId: 's2', originClipId: 'u1' };
    const result = cut([clip('c1', 0, 10)], [...words, x], ['b'], [lifted(clip('u1', 0, 2), 2.5)]);
    const document = buildSpeechDocument(
      [clip('c1', 0, 10)],
      [lifted(clip('u1', 0, 2), 2.5)],
      0,
      sources,
      { words: [...words, x] },
      [],
    );
    expect(result.swept).toEqual([document.words.findIndex((w) => w.id === 'x')]);
  });
});

describe('the ripple cut of a long storyline', () => {
  const length = (list: readonly ProjectClip[]) => list.reduce((sum, c) => sum + c.out - c.in, 0);
  const startOf = (list: ProjectClip[], id: string) => storylineStarts(list, 0)[list.findIndex((c) => c.id === id)];

  it('leaves the clips away from the cut as they were and moves the later ones by the time removed', () => {
    const clips = [
      clip('c1', 0, 5),
      clip('c2', 5, 10, { gapAfterSec: 2 }),
      clip('c3', 10, 20),
      clip('c4', 20, 25, { audioOffsetSec: 0.5 }),
      clip('c5', 25, 30),
    ];
    const inC3 = [12, 14, 16].map((at) => ({ ...word(`w${at}`, at), originClipId: 'c3' }));
    const result = cut(clips, inC3, ['w14']);
    const removed = length(clips) - length(result.clips);
    expect(removed).toBeGreaterThan(1);
    const kept = ['c1', 'c2', 'c4', 'c5'];
    for (const id of kept) expect(result.clips.find((c) => c.id === id), id).toBe(clips.find((c) => c.id === id));
    expect(startOf(result.clips, 'c3')).toBe(12);
    for (const id of ['c4', 'c5']) expect(startOf(result.clips, id), id).toBeCloseTo(startOf(clips, id) - removed, 9);
    expect(result.headGap).toBe(0);
  });

  it('closes the time of a cut made between storyline clips in the gap there', () => {
    // "x" is heard from an upper-track clip over the gap after c1: the storyline loses time only there.
    const clips = [clip('c1', 0, 5, { gapAfterSec: 4 }), clip('c2', 5, 10), clip('c3', 10, 15)];
    const over = [lifted(clip('u1', 0, 4), 5)];
    const x = ['x0', 'x', 'x2'].map((id, k) => ({ ...word(id, [0.2, 1.6, 3.2][k]!), sourceId: 's2', originClipId: 'u1' }));
    const result = cut(clips, x, ['x'], over);
    const removed = length(over) - length(result.lifted);
    expect(removed).toBeGreaterThan(0.5);
    expect(result.clips.map((c) => c.id)).toEqual(['c1', 'c2', 'c3']);
    expect(result.clips[0]!.gapAfterSec).toBeCloseTo(4 - removed, 9);
    expect(result.clips[2]).toBe(clips[2]);
    expect(startOf(result.clips, 'c3')).toBeCloseTo(startOf(clips, 'c3') - removed, 9);
  });
});

describe('restoring a removed stretch', () => {
  const words = [word('a', 1), word('b', 2), word('c', 4)];
  const restore = (
    result: { clips: ProjectClip[]; lifted: LiftedClip[]; headGap: number },
    start: number,
    end: number,
    stillCut: ProjectWord[] = [],
  ) => {
    const document = buildSpeechDocument(
      result.clips,
      result.lifted,
      result.headGap,
      sources,
      { words },
      [],
    );
    const owner = document.occurrences.find((o) => o.clip.id === 'c1')!;
    return restoreSourceStretch({
      clips: result.clips,
      lifted: result.lifted,
      headGapSec: result.headGap,
      sources,
      owner,
      start,
      end,
      stillCut,
    });
  };

  it('brings back exactly what the cut removed, on every track, and a second restore is a no-op', () => {
    const original = [clip('c1', 0, 10), clip('c9', 20, 21)];
    // u1 plays over the whole removed stretch, so the cut splits it.
    const up = [lifted(clip('u1', 0, 3), 1.5), lifted(clip('u2', 0, 1), 6)];
    const cutResult = cut(original, words, ['b'], up);
    expect(cutResult.lifted).toHaveLength(3);
    const restored = restore(cutResult, 2, 2.4);
    expect(restored.changed).toBe(true);
    expect(ranges(restored.clips)).toEqual([
      ['c1', 0, 10],
      ['c9', 20, 21],
    ]);
    expect(restored.lifted.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual([
      ['u1', 0, expect.closeTo(3, 9), expect.closeTo(1.5, 9)],
      ['u2', 0, 1, expect.closeTo(6, 9)],
    ]);
    expect(restored.headGap).toBe(0);
    const again = restore(restored, 2, 2.4);
    expect(again.changed).toBe(false);
    expect(again.clips).toEqual(restored.clips);
  });

  it.each([
    [
      'the later of two cut words',
      ['b', 'd'],
      'd',
      [
        ['c1', 0, 2],
        ['c2', 3.9, 6.4],
      ],
    ],
    ['the earlier of two cut words', ['b', 'd'], 'b', [['c1', 0, 5]]],
    // The clip grows back at its start and keeps its id, which other cuts name as their owner.
    [
      'the first word of the clip',
      ['a', 'c'],
      'a',
      [
        ['c1', 1, 3],
        ['c2', 5.9, 10],
      ],
    ],
  ] as const)('brings back %s alone while the other cut stays', (_name, cutIds, back, expected) => {
    const four = [...words, word('d', 6)];
    const cutResult = cut([clip('c1', 0, 10)], four, [...cutIds]);
    const target = four.find((w) => w.id === back)!;
    const stays = four.filter((w) => w !== target && cutIds.some((id) => id === w.id));
    const restored = restore(cutResult, target.sourceStart, target.sourceEnd, stays);
    expect(ranges(restored.clips)).toEqual(
      expected.map(([id, from, to]) => [id, expect.closeTo(from, 9), expect.closeTo(to, 9)]),
    );
  });

  it.each([
    ['whose start the padding of the piece before kept', 1.8, 2.2],
    ['whose end the padding of the piece after kept', 3, 3.95],
  ])('puts back a word %s without playing that part twice', (_name, from, to) => {
    const close = [word('a', 1), word('b', from, to), word('c', 4)];
    const cutResult = cut([clip('c1', 0, 10)], close, ['b']);
    expect(cutResult.clips).toHaveLength(2);
    const restored = restore(cutResult, from, to);
    expect(ranges(restored.clips)).toEqual([['c1', 0, 10]]);
  });

  it.each([100, 200])('brings back any one cut word of a clip at %i %% speed', (speed) => {
    // Pauses below, between and above the paddings: the padding kept after a word can hold the
    // start of the next word, which is cut.
    const pauses = [0.4, 0.5, 0.65, 0.75, 1.2, 2, 0.45];
    let at = 0.5;
    const spoken = [...pauses, 0].map((pause, i) => {
      const w = word(`w${i}`, at, at + 0.3);
      at += 0.3 + pause;
      return w;
    });
    const original = [clip('c1', 0, at + 1, { speed }), clip('c9', 20, 21)];
    for (const target of spoken.slice(1, -1)) {
      const cutResult = cut(original, spoken, [target.id]);
      expect(cutResult.clips.length, target.id).toBe(3);
      const document = buildSpeechDocument(cutResult.clips, [], 0, sources, { words: spoken }, []);
      const restored = restoreSourceStretch({
        clips: cutResult.clips,
        lifted: [],
        headGapSec: cutResult.headGap,
        sources,
        owner: document.occurrences.find((o) => o.clip.id === 'c1')!,
        start: target.sourceStart,
        end: target.sourceEnd,
        stillCut: [],
      });
      expect(ranges(restored.clips), target.id).toEqual(ranges(original));
    }
  });

  // What the cut stores so that restoring gives every track back, dropped as older cuts left it.
  const withoutRecords = <T extends ProjectClip>(list: T[]): T[] =>
    list.map(({ cutAwayIn: _in, cutAwayOut: _out, cutAwayLifted: _lifted, ...rest }) => rest as T);

  it.each([
    ['an upper clip wholly inside the cut', [lifted(clip('u3', 4, 4.2), 2.1)], false, [['u3', 4, 4.2, 2.1]]],
    [
      'an upper clip inside the cut beside one the cut split',
      [lifted(clip('u1', 0, 3), 1.5), lifted(clip('u3', 4, 4.2), 2.1)],
      false,
      [
        ['u1', 0, 3, 1.5],
        ['u3', 4, 4.2, 2.1],
      ],
    ],
    // Without the cut's records the split clip still joins up again; the one taken whole is gone.
    [
      'what it can of a cut made without records',
      [lifted(clip('u1', 0, 3), 1.5), lifted(clip('u3', 4, 4.2), 2.1)],
      true,
      [['u1', 0, 3, 1.5]],
    ],
  ] as const)('gives back %s', (_name, up, legacy, expected) => {
    const original = [clip('c1', 0, 10), clip('c9', 20, 21)];
    const cutResult = cut(original, words, ['b'], [...up]);
    expect(cutResult.lifted.some((c) => c.id === 'u3')).toBe(false);
    const stored = legacy
      ? { ...cutResult, clips: withoutRecords(cutResult.clips), lifted: withoutRecords(cutResult.lifted) }
      : cutResult;
    const restored = restore(stored, 2, 2.4);
    expect(ranges(restored.clips)).toEqual([
      ['c1', 0, 10],
      ['c9', 20, 21],
    ]);
    expect(restored.clips.some((c) => c.cutAwayLifted !== undefined)).toBe(false);
    expect(restored.lifted.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual(
      expected.map(([id, from, to, at]) => [
        id,
        expect.closeTo(from, 9),
        expect.closeTo(to, 9),
        expect.closeTo(at, 9),
      ]),
    );
  });

  it('keeps an upper clip taken whole when the stored project is read again', () => {
    const cutResult = cut([clip('c1', 0, 10)], words, ['b'], [lifted(clip('u3', 4, 4.2), 2.1)]);
    const stored = normalizeClips(JSON.parse(JSON.stringify(cutResult.clips)));
    expect(stored.flatMap((c) => (c.cutAwayLifted ?? []).map((r) => r.clip.id))).toEqual(['u3']);
    const restored = restore({ ...cutResult, clips: stored }, 2, 2.4);
    expect(restored.lifted.map((c) => [c.id, c.connectStartSec])).toEqual([['u3', expect.closeTo(2.1, 9)]]);
  });

  it('stops at a word that stays cut', () => {
    const cutResult = cut([clip('c1', 0, 10)], words, ['b', 'c']);
    expect(ranges(cutResult.clips)).toEqual([['c1', 0, 2]]);
    // Only "b" comes back: the restored stretch reaches the end of the clip's recording but not "c".
    const restored = restore(cutResult, 2, 2.4, [word('c', 4)]);
    expect(ranges(restored.clips)).toEqual([['c1', 0, 2.4]]);
  });
});

describe('the legacy cut', () => {
  /** A clip that carries its own words at the given source starts (0.4 s each). */
  const transcribedClip = (
    id: string,
    from: number,
    to: number,
    starts: number[],
  ): ProjectClip => ({
    ...clip(id, from, to),
    transcript: {
      sourceId: 's1',
      duration: to - from,
      words: starts.map((start, i) => ({ i, text: `${id}${i}`, start, end: start + 0.4 })),
      segments: [],
    },
  });
  const legacyCut = (
    clips: ProjectClip[],
    keep: boolean[],
    trimmedGaps: number[] = [],
    up: LiftedClip[] = [],
  ) =>
    keptRangesOfClip({
      clips,
      lifted: up,
      headGapSec: 0,
      keep,
      trimmedGaps,
      frameRate: () => undefined,
    });

  it('cuts a middle word into two pieces that carry their own words', () => {
    const result = legacyCut([transcribedClip('c1', 0, 10, [1, 2, 4])], [true, false, true]);
    expect(result.noop).toBe(false);
    expect(result.cutWords).toBe(1);
    expect(ranges(result.clips)).toEqual([
      ['c1', 0, 2],
      ['c2', 3.9, 10],
    ]);
    expect(result.clips.map((c) => c.transcript?.words.map((w) => w.text))).toEqual([
      ['c10'],
      ['c12'],
    ]);
    expect(result.clips.every((c) => c.mask === null && c.windowFinal === true)).toBe(true);
  });

  it('keeps the fade-in on the first piece and the fade-out on the last when edge words go', () => {
    const faded = {
      ...transcribedClip('c1', 0, 10, [1, 2, 4, 6, 8]),
      fadeInSec: 0.5,
      audioFadeInSec: 0.3,
      fadeOutSec: 0.4,
      audioFadeOutSec: 0.2,
    };
    const result = legacyCut([faded], [false, true, false, true, false]);
    const fades = (c: ProjectClip) => [
      c.fadeInSec,
      c.audioFadeInSec,
      c.fadeOutSec,
      c.audioFadeOutSec,
    ];
    expect(result.clips.map((c) => [c.id, ...fades(c)])).toEqual([
      ['c1', 0.5, 0.3, undefined, undefined],
      ['c2', undefined, undefined, 0.4, 0.2],
    ]);
  });

  it('removes a clip whose words are all cut and keeps the others as they are', () => {
    const kept = transcribedClip('c2', 20, 25, [21]);
    const result = legacyCut([transcribedClip('c1', 0, 10, [1, 2]), kept], [false, false, true]);
    expect(result.clips).toEqual([kept]);
    expect(result.layout.removed).toEqual([{ clipId: 'c1', sourceIn: 0, sourceOut: 10 }]);
  });

  it('splits a clip at a trimmed pause between kept words', () => {
    const result = legacyCut([transcribedClip('c1', 0, 10, [1, 4])], [true, true], [0]);
    expect(ranges(result.clips)).toEqual([
      ['c1', 0, 2],
      ['c2', 3.9, 10],
    ]);
  });

  it('keeps a clip shorter than a frame that still has a kept word', () => {
    const tiny: ProjectClip = {
      ...clip('c1', 1.001, 1.03),
      transcript: {
        sourceId: 's1',
        duration: 0.029,
        words: [
          { i: 0, text: 'a', start: 1.005, end: 1.012 },
          { i: 1, text: 'b', start: 1.015, end: 1.025 },
        ],
        segments: [],
      },
    };
    const result = keptRangesOfClip({
      clips: [tiny],
      lifted: [],
      headGapSec: 0,
      keep: [true, false],
      trimmedGaps: [],
      frameRate: () => 25,
    });
    expect(result).toMatchObject({ clips: [tiny], noop: true, cutWords: 1 });
  });

  it('changes nothing when no word is cut', () => {
    const clips = [transcribedClip('c1', 0, 10, [1, 2])];
    expect(legacyCut(clips, [true, true])).toMatchObject({ noop: true, clips });
  });

  it('cuts detached sound of the same recording at the same source points', () => {
    // The sound plays s1 from 0 s at timeline 0; the cut removes s1 2..3.9.
    const sound = { ...lifted(clip('d1', 0, 10), 0), sourceId: 's1', videoEnabled: false };
    const picture = lifted(clip('p1', 0, 10), 0);
    const result = legacyCut(
      [transcribedClip('c1', 0, 10, [1, 2, 4])],
      [true, false, true],
      [],
      [sound, picture],
    );
    expect(result.lifted.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual([
      ['d1', 0, 2, 0],
      ['c3', 3.9, 10, expect.closeTo(2, 9)],
      ['p1', 0, 10, 0],
    ]);
  });
});
