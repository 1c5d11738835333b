import { describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import {
  analyseFolder,
  playerSpans,
  projectNoteFolders,
  searchAnalysis,
  startOfSpans,
  stepThroughSpans,
  type PlayerMode,
} from './analysisModel';
import { buildFootageReview, type ClipNote, type Range } from '../workspace/reviewModel';

const source = (id: string, sourcePath: string, extra: Partial<ProjectSource> = {}) =>
  ({ id, sourcePath, proxyPath: sourcePath, info: { duration: 1 }, ...extra }) as ProjectSource;

describe('the folders of a project', () => {
  it('keeps 12 of 15 folders, distinct ignoring case, and skips made pictures and bare names', () => {
    const sources = [
      source('c', '/fills/lumenquill-color-1.png', { solidColor: '#fff' }),
      source('x', 'bare.mp4'),
      source('d', '/F0/b.mp4'),
      ...Array.from({ length: 15 }, (_, i) => source(`s${i}`, `/f${i}/a.mp4`)),
    ];
    const folders = projectNoteFolders(sources);
    expect(folders).toHaveLength(12);
    expect(folders.slice(0, 2)).toEqual(['/F0', '/f1']);
    expect(folders.at(-1)).toBe('/f11');
  });
});

const store = (value: object) => JSON.stringify({ version: 1, ...value });
const names = ['a.mp4', 'b.mp4', 'c.mp4', 'd.mp4', 'e.mp4'];
const inspection = store({
  files: Object.fromEntries(names.map((n) => [n, { sizeBytes: 1, durationSec: 10, viewed: [[0, 10]] }])),
});
const notes = {
  'a.mp4': { sizeBytes: 1, scene: 'Hall', shotType: 'wide', cameraMotion: 'static', bestPassage: [2, 6], people: true },
  'b.mp4': { sizeBytes: 1, scene: 'hall', shotType: 'Wide', notes: 'red door opens', deadTime: [[0, 1, 'Finger']] },
  'c.mp4': { sizeBytes: 1, scene: 'Garden', duplicateOf: 'a.mp4', duplicateReason: 'same shot' },
  'd.mp4': { sizeBytes: 1, subject: 'Dog', shotType: 'close-up' },
};

describe('a folder analysis', () => {
  it('groups noted clips by place while there is no plan', () => {
    const analysis = analyseFolder(buildFootageReview('/f', names, { analysis: store({ clips: notes }), inspection }));
    expect(analysis.plans).toHaveLength(1);
    expect(analysis.plans[0]!.groups.map((g) => [g.key, g.clips.map((e) => e.clip.name), g.seconds])).toEqual([
      ['place:hall', ['a.mp4', 'b.mp4'], 14],
      ['place:', ['d.mp4'], 10],
    ]);
    expect(analysis.leftOut.map((e) => [e.clip.name, e.out])).toEqual([['c.mp4', 'duplicate']]);
    expect(analysis.unnoted.map((e) => e.clip.name)).toEqual(['e.mp4']);
    expect(analysis.stats).toMatchObject({ total: 5, noted: 4, used: 3, usedSeconds: 24, flagged: 1, withPeople: 1, duplicates: 1 });
    expect(analysis.stats.shots).toEqual([
      { label: 'Wide', count: 2 },
      { label: 'Close-up', count: 1 },
    ]);
  });

  it('numbers the plan groups and their clips across the sequence, and leaves the rest out as not picked', () => {
    const sequences = {
      landscape: {
        scenes: [{ name: 'Empty', clips: ['gone.mp4'] }, { name: 'Start', clips: ['b.mp4', 'c.mp4'] }, { name: 'End', clips: ['a.mp4'] }],
        moves: [{ file: 'a.mp4', reason: 'ends the day' }],
      },
    };
    const analysis = analyseFolder(buildFootageReview('/f', names, { analysis: store({ clips: notes, sequences }), inspection }));
    const groups = analysis.plans[0]!.groups;
    expect(groups.map((g) => [g.key, g.number, g.clips.map((e) => [e.clip.name, e.position, e.out ?? null])])).toEqual([
      ['landscape:1', 1, [['b.mp4', 1, null], ['c.mp4', 2, 'duplicate']]],
      ['landscape:2', 2, [['a.mp4', 3, null]]],
    ]);
    expect(groups[1]!.clips[0]!.moveReason).toBe('ends the day');
    expect(analysis.leftOut.map((e) => [e.clip.name, e.out])).toEqual([['d.mp4', 'notPicked']]);
    expect(analysis.stats.used).toBe(2);
  });

  it('finds only clips whose texts hold every word of the search, keeping the figures', () => {
    const analysis = analyseFolder(buildFootageReview('/f', names, { analysis: store({ clips: notes }), inspection }));
    const found = searchAnalysis(analysis, '  RED hall ');
    expect(found.plans.flatMap((p) => p.groups.flatMap((g) => g.clips.map((e) => e.clip.name)))).toEqual(['b.mp4']);
    expect(found.leftOut).toEqual([]);
    expect(searchAnalysis(analysis, 'red garden').plans).toEqual([]);
    expect(found.stats).toBe(analysis.stats);
  });
});

describe('the player', () => {
  const note = { action: [], observations: [], flagged: [{ start: 2, end: 4 }, { start: 8, end: 9 }], bestPart: [3, 5] } as ClipNote;
  const used: Range[] = [[1, 3], [3.02, 6]];
  it.each<[PlayerMode, Range[]]>([
    ['whole', [[0, 10]]],
    ['kept', used],
    ['cut', [[0, 1], [6, 10]]],
    ['best', [[3, 5]]],
    ['skip', [[2, 4], [8, 9]]],
  ])('%s plays %j', (mode, spans) => expect(playerSpans(mode, 10, used, note)).toEqual(spans));

  it('in Skip mode plays 2 to 4, jumps to 8 and pauses at 9', () => {
    const spans = playerSpans('skip', 10, used, note);
    expect(startOfSpans(spans, 0)).toBe(2);
    expect(stepThroughSpans(spans, 3)).toEqual({ kind: 'play' });
    expect(stepThroughSpans(spans, 3.99)).toEqual({ kind: 'jump', to: 8 });
    expect(stepThroughSpans(spans, 8.5)).toEqual({ kind: 'play' });
    expect(stepThroughSpans(spans, 9)).toEqual({ kind: 'stop', at: 9 });
    expect(startOfSpans(spans, 9.5)).toBe(2);
  });
});
