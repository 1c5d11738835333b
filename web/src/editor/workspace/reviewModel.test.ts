import { describe, expect, it } from 'vitest';
import {
  buildFootageReview,
  cleanText,
  liveStripIndices,
  readClipNotes,
  splitMediaPath,
  storePaths,
  tileStateOf,
  viewingCoverage,
  type Range,
} from './reviewModel';

const store = (value: object) => JSON.stringify({ version: 1, ...value });

describe('viewing coverage', () => {
  const cases: [string, number, Range[], boolean, number][] = [
    ['a 1.5 s clip viewed 0-0.8 s', 1.5, [[0, 0.8]], true, 0.8 / 1.5],
    ['a 10 s clip viewed [0,5] and [6,10]', 10, [[0, 5], [6, 10]], false, 0.9],
    ['overlapping ranges count once', 10, [[4, 9.5], [0, 5]], true, 0.95],
    ['a gap at the start', 10, [[0.5, 10]], false, 0.95],
    ['no duration', 0, [[0, 1]], false, 0],
  ];
  it.each(cases)('%s', (_, duration, viewed, fully, watched) => {
    const result = viewingCoverage(duration, viewed);
    expect(result.fully).toBe(fully);
    expect(result.watched).toBeCloseTo(watched, 9);
  });
});

describe('the live strip', () => {
  it.each([
    [100, 90, 72, 95],
    [100, 99, 76, 99],
    [100, 3, 0, 23],
    [10, 9, 0, 9],
  ])('%i frames, latest %i: %i to %i', (count, latest, first, last) => {
    const strip = liveStripIndices(count, latest);
    expect([strip[0], strip.at(-1), strip.length]).toEqual([first, last, last - first + 1]);
  });
});

describe('note texts', () => {
  it.each([
    ['a'.repeat(300), `${'a'.repeat(239)}…`],
    ['  two\n\t words  ', 'two words'],
    ['x'.repeat(240), 'x'.repeat(240)],
    ['   ', undefined],
    [42, undefined],
  ])('%j', (value, shown) => expect(cleanText(value)).toBe(shown));
});

describe('paths', () => {
  it('splits at the last separator and joins with the folder’s own', () => {
    expect(splitMediaPath('/f/a.mp4')).toEqual({ folder: '/f', name: 'a.mp4' });
    expect(splitMediaPath('C:\\f\\a.mp4')).toEqual({ folder: 'C:\\f', name: 'a.mp4' });
    expect(splitMediaPath('/a.mp4')).toBeUndefined();
    expect(splitMediaPath('/f/')).toBeUndefined();
    expect(storePaths('C:\\f').live).toBe('C:\\f\\.lumenquill\\live\\live.json');
    expect(storePaths('/f').analysis).toBe('/f/.lumenquill/analysis.json');
  });
});

describe('clip notes', () => {
  it('reads a note with its ranges sorted and invalid parts dropped, and skips bookkeeping-only entries', () => {
    const notes = readClipNotes(
      store({
        clips: {
          'a.mp4': {
            sizeBytes: 10,
            scene: 'Hall',
            shotType: 'wide',
            cameraMotion: 'pan',
            deadTime: [[5, 6, 'Shake'], [0, 1.5, 'Finger over the lens'], [3, 2, 'backwards']],
            evidence: [{ second: 4, observation: 'door' }, { second: -1, observation: 'x' }, { second: 1, observation: 'sign' }],
            bestPassage: [2, 1],
            duplicateOf: 'b.mp4',
            usable: false,
          },
          'b.mp4': { sizeBytes: 5, savedAt: 3, orientationCheck: { shape: 'landscape' } },
        },
      }),
    );
    expect([...notes.keys()]).toEqual(['a.mp4']);
    const note = notes.get('a.mp4')!.note;
    expect(note.description).toBe('Hall · wide · pan');
    expect(note.flagged).toEqual([{ start: 0, end: 1.5, reason: 'Finger over the lens' }, { start: 5, end: 6, reason: 'Shake' }]);
    expect(note.observations.map((o) => o.second)).toEqual([1, 4]);
    expect(note.bestPart).toBeUndefined();
    expect(note.skip).toEqual({ kind: 'duplicate', of: 'b.mp4' });
  });

  it.each(['{"version":1,"clips":{"a.mp4":{"scene":"H', '{"version":2,"clips":{"a.mp4":{"scene":"H"}}}', '[1]', ''])(
    'reads a broken or foreign store as empty: %j',
    (text) => expect(readClipNotes(text).size).toBe(0),
  );
});

describe('a folder review', () => {
  const names = ['clip10.mp4', 'clip2.MOV', '.hidden.mp4', 'notes.txt', 'clip1.mp4'];
  const inspection = store({
    files: {
      'clip1.mp4': { sizeBytes: 100, durationSec: 2, viewed: [[0, 2]] },
      'clip2.MOV': { sizeBytes: 200, durationSec: 4, viewed: [[0, 1]] },
      'clip10.mp4': { sizeBytes: 300, durationSec: 3, viewed: [] },
    },
  });
  const checked = { orientationCheck: { shape: 'landscape', turnClockwise: 0 } };
  const analysis = (extra: object = {}) =>
    store({
      brief: { contentType: 'nonverbal' },
      clips: {
        'clip1.mp4': { ...checked, sizeBytes: 100, savedAt: 5, scene: 'Hall' },
        'clip2.MOV': { ...checked, sizeBytes: 999, savedAt: 9, scene: 'Old note of another file' },
        'clip10.mp4': { ...checked, sizeBytes: 300 },
      },
      ...extra,
    });

  it('lists the visible video files in numeric order and ties notes to the viewed file size', () => {
    const review = buildFootageReview('/f', names, { analysis: analysis(), inspection });
    expect(review.clips.map((c) => c.name)).toEqual(['clip1.mp4', 'clip2.MOV', 'clip10.mp4']);
    expect(review.counts).toEqual({ total: 3, oriented: 3, watched: 1, noted: 1, duplicates: 0, unusable: 0 });
    expect(review.clips[1]!.note).toBeUndefined();
    expect(review.clips[2]!.oriented && !review.clips[2]!.note).toBe(true);
    expect(review.latestNote?.name).toBe('clip1.mp4');
    expect(review.step).toBe('watching');
  });

  it.each([
    ['no brief', { brief: null }, 'brief'],
    ['talking content', { brief: { contentType: 'talking' } }, 'building'],
  ])('step with %s', (_, extra, step) => {
    expect(buildFootageReview('/f', names, { analysis: analysis(extra), inspection }).step).toBe(step);
  });

  it('orders the plans by shape, drops unknown and repeated clips, and reads the plan step', () => {
    const watchedAll = store({
      files: Object.fromEntries(
        ['clip1.mp4', 'clip2.MOV', 'clip10.mp4'].map((n, i) => [n, { sizeBytes: (i + 1) * 100, durationSec: 1, viewed: [[0, 1]] }]),
      ),
    });
    const sequences = {
      square: { scenes: [{ name: 'S', clips: ['clip10.mp4'] }] },
      landscape: {
        order: 'story',
        scenes: [
          { name: ' Arrival ', note: 'first', clips: ['clip2.MOV', 'gone.mp4'] },
          { name: 'Again', clips: ['clip2.MOV', 'clip1.mp4'] },
        ],
        moves: [{ file: 'clip1.mp4', reason: ' later  on ' }],
      },
    };
    const review = buildFootageReview('/f', names, { analysis: analysis({ sequences }), inspection: watchedAll });
    expect(review.sequences.map((s) => s.shape)).toEqual(['landscape', 'square']);
    expect(review.sequences[0]!.scenes).toEqual([
      { name: 'Arrival', note: 'first', clips: ['clip2.MOV'] },
      { name: 'Again', note: '', clips: ['clip1.mp4'] },
    ]);
    expect(review.sequences[0]!.moves.get('clip1.mp4')).toBe('later on');
    expect(review.step).toBe('plan');
    expect(tileStateOf({ ...review.clips[0]!, inPlan: false }, 'plan', undefined)).toBeUndefined();
  });

  it('takes a live look only for a clip of the folder with its size, and only well-named frames', () => {
    const live = (extra: object) =>
      store({
        file: 'clip1.mp4',
        sizeBytes: 100,
        durationSec: 2,
        intervalSec: 1,
        frameCount: 2,
        frames: [
          { index: 1, second: 1, image: 'f_1.jpg' },
          { index: 0, second: 0, image: 'f_0.jpg' },
          { index: 2, second: 2, image: '../../x.jpg' },
        ],
        ...extra,
      });
    const look = buildFootageReview('/f', names, { analysis: analysis(), inspection, live: live({}) }).live;
    expect(look?.frames.map((f) => f.path)).toEqual(['/f/.lumenquill/live/f_0.jpg', '/f/.lumenquill/live/f_1.jpg']);
    for (const extra of [{ sizeBytes: 101 }, { file: 'other.mp4' }, { intervalSec: 0 }]) {
      expect(buildFootageReview('/f', names, { analysis: analysis(), inspection, live: live(extra) }).live).toBeUndefined();
    }
  });

  it('shows the clips of a folder whose stores are half written, as not yet reviewed', () => {
    const review = buildFootageReview('/f', names, { analysis: '{"version":1,"cl', inspection: 'null', live: '{' });
    expect(review.clips).toHaveLength(3);
    expect(review.counts.noted + review.counts.oriented + review.counts.watched).toBe(0);
    expect(review.step).toBe('brief');
  });
});
