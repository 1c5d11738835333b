import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { storylineOf } from './storyline';
import { clampParts, cutRanges, partNumbers, partPlace, playedParts, playedPieces, sourceUses, usedLength } from './sourceUse';

const used = (id: string, sourceId: string, from: number, to: number) => ({ id, sourceId, in: from, out: to }) as ProjectClip;
const source = (id: string, extra: Partial<ProjectSource> = {}) =>
  ({ id, sourcePath: `/f/${id}.mp4`, proxyPath: '', info: { duration: 10 }, ...extra }) as ProjectSource;

describe('the parts of a file the edit uses', () => {
  it.each([
    ['0.01 s apart merge into one part', 0.01, [[1, 8.01]], [[0, 1], [8.01, 10]]],
    ['0.1 s apart stay two parts with a cut between', 0.1, [[1, 4], [4.1, 8.1]], [[0, 1], [4, 4.1], [8.1, 10]]],
  ])('%s', (_, gap, parts, cuts) => {
    const uses = sourceUses([used('c2', 's1', 4 + gap, 8 + gap), used('c1', 's1', 1, 4)], [], [source('s1')]);
    const use = uses.get('s1')!;
    expect(use.parts.map(([a, b]) => [a, +b.toFixed(6)])).toEqual(parts);
    expect(cutRanges(clampParts(use.parts, 10), 10).map(([a, b]) => [+a.toFixed(6), b])).toEqual(cuts);
  });

  it('counts an extra audio stream and upper-track clips as their file, and ignores text and empty clips', () => {
    const sources = [source('s1'), source('s2', { audioStreamOf: 's1' }), source('s3', { audioStreamOf: 's4' }), source('s4', { audioStreamOf: 's3' })];
    const lifted = [
      { ...used('l1', 's2', 6, 7), connectStartSec: 0, videoTrack: 1 },
      { ...used('t1', '__text__', 0, 9), connectStartSec: 0, videoTrack: 2, text: {} },
    ] as LiftedClip[];
    const uses = sourceUses([used('c1', 's1', 0, 2), used('c2', 's1', 5, 5), used('c3', 's3', 0, 1)], lifted, sources);
    expect([...uses.keys()].sort()).toEqual(['s1', 's4']);
    expect(uses.get('s1')!.parts).toEqual([[0, 2], [6, 7]]);
    expect(usedLength(uses.get('s1')!.parts)).toBe(3);
  });
});

describe('timeline places of a file time', () => {
  const pieces = [
    { clipId: 'c2', sourceId: 's1', sourceIn: 0, sourceOut: 2, timelineIn: 10, timelineOut: 12 },
    { clipId: 'c1', sourceId: 's1', sourceIn: 5, sourceOut: 7, timelineIn: 0, timelineOut: 1 },
    { clipId: 'c3', sourceId: 's1', sourceIn: 5.5, sourceOut: 6.5, timelineIn: 4, timelineOut: 5 },
  ];
  it.each([
    ['inside a piece', [0, 2], 1, { clipId: 'c2', at: 11 }],
    ['played twice: the earlier place on the timeline', [5, 7], 6, { clipId: 'c1', at: 0.5 }],
    ['just past the piece it joins: its end', [5, 7.01], 7.01, { clipId: 'c1', at: 1 }],
    ['nothing plays the part', [3, 4], 3, undefined],
  ] as const)('%s', (_, part, t, place) => {
    const found = partPlace(pieces, [...part], t);
    expect(found && { ...found, at: +found.at.toFixed(6) }).toEqual(place);
  });
  it('numbers the parts in timeline order', () => expect(partNumbers([[0, 2], [5, 7]], pieces)).toEqual([2, 1]));
});

describe('the places of parts on a storyline cut on frames', () => {
  const none = { projectTranscript: null, cutIds: [], trimmedGapIds: [] };
  const file = (frameRate: number) =>
    ({ id: 's1', sourcePath: '/f/talk.mp4', proxyPath: '', info: { duration: 6, hasVideo: true, hasAudio: true, frameRate, width: 320, height: 180 } }) as ProjectSource;
  /** Each part's number, range and place as the view titles them. */
  const titled = (clips: ProjectClip[], frameRate: number, words: Parameters<typeof storylineOf>[4] = none) => {
    const source = file(frameRate);
    const pieces = playedPieces(storylineOf(clips, [], 0, [source], words).segments, clips, []);
    const parts = playedParts(clampParts(sourceUses(clips, [], [source]).get('s1')!.parts, 6), pieces);
    const numbers = partNumbers(parts, pieces);
    return parts.map((part, i) => ({ part: numbers[i], at: +(partPlace(pieces, part, part[0])?.at ?? NaN).toFixed(4) }));
  };
  it.each([
    // The second clip's in point lies off the frame grid; its first frame plays right after the
    // two-second first clip, a sliver after its in point on the document.
    ['30 fps, in point 0.029 s before its first frame', 30, [clip('c1', 0, 2), clip('c2', 3.004, 4.5)], [{ part: 1, at: 0 }, { part: 2, at: +(2 + 91 / 30 - 3.004).toFixed(4) }]],
    ['25 fps, in point 0.03 s before its first frame', 25, [clip('c1', 0, 2), clip('c2', 3.01, 4.5)], [{ part: 1, at: 0 }, { part: 2, at: 2.03 }]],
    ['the later part of the file plays first', 30, [clip('c1', 3.004, 4.5), clip('c2', 0, 2)], [{ part: 2, at: +(4.5 - 3.004).toFixed(4) }, { part: 1, at: +(91 / 30 - 3.004).toFixed(4) }]],
    ['clips 0.02 s apart in the file play as one part', 30, [clip('c1', 1, 2.99), clip('c2', 3.01, 4)], [{ part: 1, at: 0 }]],
  ])('%s', (_, frameRate, clips, expected) => expect(titled(clips, frameRate)).toEqual(expected));

  it('places a part after cut words where the timeline shows it, with the cut words kept in place', () => {
    // Words "w0" to "w2" of the first clip are heard at 0.2–0.6 s, 1.2–1.6 s and 2.2–2.6 s.
    const words = ['w0', 'w1', 'w2'].map((id, i) => ({ id, text: id, sourceId: 's1', sourceStart: 0.2 + i, sourceEnd: 0.6 + i, originClipId: 'c1' }));
    const cut = { projectTranscript: { words }, cutIds: ['w1@@c1'], trimmedGapIds: [] };
    expect(titled([clip('c1', 0, 3), clip('c2', 4, 5)], 25, cut)).toEqual([
      { part: 1, at: 0 },
      { part: 2, at: 3 },
    ]);
  });

  it('leaves out a part whose words are all cut: nothing of it plays', () => {
    // The second clip holds one word, heard at 4.2–4.8 s; with it cut, the preview plays none of 4–5 s.
    const words = [
      { id: 'w0', text: 'w0', sourceId: 's1', sourceStart: 0.2, sourceEnd: 0.6, originClipId: 'c1' },
      { id: 'w1', text: 'w1', sourceId: 's1', sourceStart: 4.2, sourceEnd: 4.8, originClipId: 'c2' },
    ];
    const cut = { projectTranscript: { words }, cutIds: ['w1@@c2'], trimmedGapIds: [] };
    expect(titled([clip('c1', 0, 1), clip('c2', 4, 5)], 25, cut)).toEqual([{ part: 1, at: 0 }]);
  });
});
