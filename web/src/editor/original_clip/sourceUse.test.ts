import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clampParts, cutRanges, partNumbers, sourceUses, timelinePlace, usedLength } from './sourceUse';

const clip = (id: string, sourceId: string, from: number, to: number) => ({ id, sourceId, in: from, out: to }) as ProjectClip;
const source = (id: string, extra: Partial<ProjectSource> = {}) =>
  ({ id, sourcePath: `/f/${id}.mp4`, proxyPath: '', info: { duration: 10 }, ...extra }) as ProjectSource;

describe('the parts of a file the edit uses', () => {
  it.each([
    ['0.01 s apart merge into one part', 0.01, [[1, 8.01]], [[0, 1], [8.01, 10]]],
    ['0.1 s apart stay two parts with a cut between', 0.1, [[1, 4], [4.1, 8.1]], [[0, 1], [4, 4.1], [8.1, 10]]],
  ])('%s', (_, gap, parts, cuts) => {
    const uses = sourceUses([clip('c2', 's1', 4 + gap, 8 + gap), clip('c1', 's1', 1, 4)], [], [source('s1')]);
    const use = uses.get('s1')!;
    expect(use.parts.map(([a, b]) => [a, +b.toFixed(6)])).toEqual(parts);
    expect(cutRanges(clampParts(use.parts, 10), 10).map(([a, b]) => [+a.toFixed(6), b])).toEqual(cuts);
  });

  it('counts an extra audio stream and upper-track clips as their file, and ignores text and empty clips', () => {
    const sources = [source('s1'), source('s2', { audioStreamOf: 's1' }), source('s3', { audioStreamOf: 's4' }), source('s4', { audioStreamOf: 's3' })];
    const lifted = [
      { ...clip('l1', 's2', 6, 7), connectStartSec: 0, videoTrack: 1 },
      { ...clip('t1', '__text__', 0, 9), connectStartSec: 0, videoTrack: 2, text: {} },
    ] as LiftedClip[];
    const uses = sourceUses([clip('c1', 's1', 0, 2), clip('c2', 's1', 5, 5), clip('c3', 's3', 0, 1)], lifted, sources);
    expect([...uses.keys()].sort()).toEqual(['s1', 's4']);
    expect(uses.get('s1')!.parts).toEqual([[0, 2], [6, 7]]);
    expect(usedLength(uses.get('s1')!.parts)).toBe(3);
  });
});

describe('timeline places of a file time', () => {
  const pieces = [
    { clipId: 'c2', sourceId: 's1', sourceIn: 0, sourceOut: 2, timelineIn: 10, timelineOut: 12 },
    { clipId: 'c1', sourceId: 's1', sourceIn: 5, sourceOut: 7, timelineIn: 0, timelineOut: 1 },
  ];
  it.each([
    [1, { clipId: 'c2', at: 11 }],
    [6, { clipId: 'c1', at: 0.5 }],
    [7.01, { clipId: 'c1', at: 1.005 }],
    [3, undefined],
  ])('%d s', (t, place) => {
    const found = timelinePlace(pieces, t);
    expect(found && { ...found, at: +found.at.toFixed(6) }).toEqual(place);
  });
  it('numbers the parts in timeline order', () => expect(partNumbers([[0, 2], [5, 7]], pieces)).toEqual([2, 1]));
});
