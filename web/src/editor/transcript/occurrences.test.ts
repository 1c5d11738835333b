import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import { clip } from '../clip_ops/__fixtures__/timelineClips';
import { heardOccurrences, LineageIndex, lineageKey, sameLineage, stretchNeighbours } from './occurrences';

interface Piece {
  clip: ProjectClip;
  lifted: boolean;
  start: number;
}

const piece = (id: string, from: number, to: number, extra: Partial<ProjectClip> = {}, lifted = false, start = 0): Piece => ({
  clip: clip(id, from, to, extra),
  lifted,
  start,
});

describe('lineages', () => {
  const base = piece('a', 0, 4);
  it.each<[string, Piece, boolean]>([
    ['another piece of the same recording', piece('b', 6, 9), true],
    ['a piece of another source', piece('b', 6, 9, { sourceId: 's2' }), false],
    ['a piece at another speed', piece('b', 6, 9, { speed: 50 }), false],
    ['a piece at the default speed written out', piece('b', 6, 9, { speed: 100 }), true],
    ['a piece that lets the pitch follow the speed', piece('b', 6, 9, { keepPitch: false }), false],
    ['a piece without its picture', piece('b', 6, 9, { videoEnabled: false }), false],
    ['a lifted piece', piece('b', 6, 9, { videoTrack: 1 }, true), false],
    ['a freeze frame of the recording', piece('b', 6, 9, { freezeSec: 2 }), false],
  ])('tells whether %s continues it', (_, other, same) => {
    expect(sameLineage(base, other)).toBe(same);
    expect(sameLineage(other, base)).toBe(same);
  });

  it('keeps lifted pieces apart by their track, and a freeze frame out of every lineage', () => {
    const up = piece('u', 0, 4, { videoTrack: 2 }, true);
    expect(sameLineage(up, piece('v', 6, 9, { videoTrack: 2 }, true))).toBe(true);
    expect(sameLineage(up, piece('v', 6, 9, { videoTrack: 3 }, true))).toBe(false);
    const frozen = piece('f', 0, 4, { freezeSec: 1 });
    expect(lineageKey(frozen)).toBeNull();
    expect(sameLineage(frozen, frozen)).toBe(false);
  });
});

// A small seeded generator, so that a failing case can be run again.
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('the lineage index', () => {
  // Pieces on a coarse grid, so that equal in- and out-points, pieces that overlap or repeat a
  // stretch, and stretches touching a piece's edge all come up; mixed with other lineages.
  function pieces(random: () => number, count: number): Piece[] {
    const grid = () => Math.floor(random() * 24) / 2;
    return Array.from({ length: count }, (_, k) => {
      const from = grid();
      const to = from + 0.5 + Math.floor(random() * 6) / 2;
      const kind = random();
      const extra: Partial<ProjectClip> = kind < 0.1 ? { sourceId: 's2' } : kind < 0.15 ? { speed: 200 } : kind < 0.2 ? { freezeSec: 1 } : {};
      return piece(`p${k}`, from, to, extra, false, k);
    });
  }
  const meet = (previous: Piece, next: Piece) => next.start - previous.start === 1;

  it('finds what a scan of the owner’s lineage finds, for every stretch', () => {
    for (let seed = 1; seed <= 60; seed += 1) {
      const random = generator(seed);
      const list = pieces(random, 1 + Math.floor(random() * 14));
      const index = new LineageIndex(list);
      for (let n = 0; n < 40; n += 1) {
        const owner = list[Math.floor(random() * list.length)];
        const start = Math.floor(random() * 28) / 2 + (random() < 0.2 ? 1e-7 : 0);
        const end = start + Math.floor(random() * 5) / 2 + (random() < 0.2 ? -1e-7 : 0);
        const lineage = list.filter((p) => sameLineage(p, owner));
        expect(index.neighbours(owner, start, end, meet), `seed ${seed}, stretch ${start}-${end}`).toEqual(stretchNeighbours(lineage, start, end, meet));
      }
    }
  });
});

describe('heardOccurrences', () => {
  const source = (id: string, hasAudio = true): ProjectSource => ({ id, sourcePath: `/v/${id}.mp4`, proxyPath: '', info: { duration: 30, hasAudio, hasVideo: true } });
  const heard = (list: readonly { clip: ProjectClip; audioStart: number; sourceId: string }[]) => list.map((o) => `${o.clip.id}@${o.audioStart}:${o.sourceId}`);

  it('answers again for the same lists and anew when any of them changes', () => {
    const clips = [clip('a', 0, 2), clip('b', 4, 6, {}, 's2')];
    const lifted: LiftedClip[] = [];
    const sources = [source('s1'), source('s2')];
    const first = heardOccurrences(clips, lifted, 0, sources);
    expect(heard(first)).toEqual(['a@0:s1', 'b@2:s2']);
    expect(heardOccurrences(clips, lifted, 0, sources)).toBe(first);
    expect(heard(heardOccurrences(clips, lifted, 1, sources))).toEqual(['a@1:s1', 'b@3:s2']);
    expect(heard(heardOccurrences([clips[1]], lifted, 0, sources))).toEqual(['b@0:s2']);
    expect(heard(heardOccurrences(clips, [{ ...clip('c', 0, 1), connectStartSec: 5, videoTrack: 1 }], 0, sources))).toEqual(['a@0:s1', 'b@2:s2', 'c@5:s1']);
    expect(heard(heardOccurrences(clips, lifted, 0, [source('s1'), source('s2', false)]))).toEqual(['a@0:s1']);
    // A second source naming the first one's file is heard as the first.
    expect(heard(heardOccurrences(clips, lifted, 0, [source('s1'), { ...source('s2'), sourcePath: '/v/s1.mp4' }]))).toEqual(['a@0:s1', 'b@2:s1']);
  });

  it('gives the clips of every track in order of their sound, ties by clip id', () => {
    const clips = [clip('b', 0, 2), clip('d', 4, 6)];
    const sources = [source('s1')];
    const upper = (id: string, at: number): LiftedClip => ({ ...clip(id, 0, 1), connectStartSec: at, videoTrack: 1 });
    const cases: [LiftedClip[], string[]][] = [
      [[], ['b@0:s1', 'd@2:s1']],
      [[upper('c', 1)], ['b@0:s1', 'c@1:s1', 'd@2:s1']],
      [[upper('e', 3), upper('a', 0)], ['a@0:s1', 'b@0:s1', 'd@2:s1', 'e@3:s1']],
      [[upper('c', 0)], ['b@0:s1', 'c@0:s1', 'd@2:s1']],
    ];
    for (const [lifted, order] of cases) expect(heard(heardOccurrences(clips, lifted, 0, sources))).toEqual(order);
  });
});
