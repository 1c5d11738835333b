import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { ProjectSource } from '../../project/model/sources';
import type { ProjectWord } from '../../project/model/transcript';
import { collectRemovedRuns } from './removedRuns';
import {
  activeWordAt,
  buildAnchoredView,
  buildEditorWordView,
  buildSpeechDocument,
} from './speechDocument';
import { pruneWordIds, sourceFolding } from './wordIds';
import { buildTimeline } from '../../project/model/timeline';
import { clip } from '../clip_ops/__fixtures__/timelineClips';

const source = (id: string, extra: Partial<ProjectSource> = {}): ProjectSource => ({
  id,
  sourcePath: `/v/${id}.mp4`,
  proxyPath: '',
  info: { duration: 30, hasAudio: true, hasVideo: true },
  ...extra,
});
const sources = [source('s1'), source('s2')];

const lifted = (c: ProjectClip, connectStartSec: number): LiftedClip => ({
  ...c,
  connectStartSec,
  videoTrack: 1,
});

const word = (
  id: string,
  text: string,
  start: number,
  extra: Partial<ProjectWord> = {},
): ProjectWord => ({
  id,
  text,
  sourceId: 's1',
  sourceStart: start,
  sourceEnd: start + 0.4,
  originClipId: 'c1',
  ...extra,
});
const words = [word('w1', 'Hello', 1), word('w2', 'big', 2), word('w3', 'world.', 3)];
const transcript = { words };

const speech = (
  clips: ProjectClip[],
  cuts: string[] = [],
  up: LiftedClip[] = [],
  projectWords = words,
) => buildSpeechDocument(clips, up, 0, sources, { words: projectWords }, cuts);
const texts = (document: { transcript: { words: { text: string }[] } }) =>
  document.transcript.words.map((w) => w.text);

describe('the speech document', () => {
  it('places the words heard in each clip at their timeline times', () => {
    const document = speech([clip('c1', 0.5, 10)]);
    expect(texts(document)).toEqual(['Hello', 'big', 'world.']);
    expect(document.transcript.words[1]).toMatchObject({
      start: 1.5,
      end: 1.9,
      timelineClipId: 'c1',
    });
    expect(document.mask).toEqual([true, true, true]);
    expect(document.clipSpans).toMatchObject([{ clipId: 'c1', wordStart: 0, wordEnd: 3 }]);
  });

  it('leaves out a word that the clip cuts off, which the anchored view still lists', () => {
    const clips = [clip('c1', 0, 3.2)];
    expect(texts(speech(clips))).toEqual(['Hello', 'big']);
    const view = buildAnchoredView(clips, transcript, [], [], 0);
    expect(view.words.map((w) => w.id)).toEqual(['w1', 'w2', 'w3']);
    // Once a copy of it is cut, it is no longer played where it sticks out.
    expect(buildAnchoredView(clips, transcript, ['w3@@c9'], [], 0).words.map((w) => w.id)).toEqual([
      'w1',
      'w2',
    ]);
  });

  it('plays a source stretch used twice as two words, each cut on its own', () => {
    const clips = [clip('c1', 0, 2.5), clip('c2', 0.5, 1.5)];
    const document = speech(clips, ['w1@@c2']);
    expect(document.words.map((w) => w.id)).toEqual(['w1', 'w2', 'w1@@c2']);
    expect(document.mask).toEqual([true, true, false]);
    expect(speech(clips, ['w1']).mask).toEqual([false, true, true]);
  });

  it('hides the words of a stretch muted by a volume keyframe without cutting them', () => {
    const keyframes = {
      volume: [
        { t: 1.9, v: 100 },
        { t: 2, v: 0 },
        { t: 2.5, v: 0 },
        { t: 2.6, v: 100 },
      ],
    };
    const document = speech([clip('c1', 0, 10, { keyframes })]);
    expect(texts(document)).toEqual(['Hello', 'world.']);
    expect(document.mask).toEqual([true, true]);
    expect(document.occurrences[0].windows).toEqual([
      { in: 0, out: 2 },
      { in: 2.5, out: 10 },
    ]);
    expect(collectRemovedRuns(document, transcript, []).size).toBe(0);
  });

  it('hears a clip whose sound starts before the timeline only from the timeline start on', () => {
    const document = speech([clip('c1', 0, 10, { audioOffsetSec: -1.5 })]);
    expect(texts(document)).toEqual(['big', 'world.']);
    expect(document.occurrences[0].windows).toEqual([{ in: 1.5, out: 10 }]);
  });

  it('puts the words of an upper-track clip with sound between the storyline words', () => {
    const x1 = word('x1', 'yes', 0.5, { sourceId: 's2', originClipId: 'u1' });
    const document = speech(
      [clip('c1', 0, 10)],
      [],
      [lifted(clip('u1', 0, 2, { sourceId: 's2' }), 2.1)],
      [...words, x1],
    );
    expect(texts(document)).toEqual(['Hello', 'big', 'yes', 'world.']);
    expect(document.transcript.words.map((w) => [w.i, w.start])).toEqual([
      [0, 1],
      [1, 2],
      [2, 2.6],
      [3, 3],
    ]);
    expect(document.owners.map((o) => o.clip.id)).toEqual(['c1', 'c1', 'u1', 'c1']);
    expect(document.clipSpans.map((s) => [s.clipId, s.wordStart, s.wordEnd])).toEqual([
      ['c1', 0, 2],
      ['u1', 2, 3],
      ['c1', 3, 4],
    ]);
  });

  it('hears nothing from a clip with its sound off or turned down, a picture or a silent source', () => {
    const silent = [source('s1', { info: { duration: 30, hasAudio: false, hasVideo: true } })];
    expect(speech([clip('c1', 0, 10, { audioEnabled: false })]).words).toEqual([]);
    expect(speech([clip('c1', 0, 10, { volume: 0 })]).words).toEqual([]);
    const quietGroup = { linkGroupId: 'g1', groupLook: { volume: 0 } } as Partial<ProjectClip>;
    expect(speech([clip('c1', 0, 10, quietGroup)]).words).toEqual([]);
    expect(texts(speech([clip('c1', 0, 10, { linkGroupId: 'g1', groupLook: { volume: 50 } } as Partial<ProjectClip>)]))).toEqual(['Hello', 'big', 'world.']);
    expect(buildSpeechDocument([clip('c1', 0, 10)], [], 0, silent, transcript, []).words).toEqual(
      [],
    );
  });
});

describe('removed runs', () => {
  it('shows the cut word of a split clip at the end of the earlier piece', () => {
    const clips = [clip('c1', 0, 1.9), clip('c1b', 2.5, 10)];
    const document = speech(clips, ['w2']);
    expect(texts(document)).toEqual(['Hello', 'world.']);
    const runs = collectRemovedRuns(document, transcript, ['w2']);
    expect([...runs.keys()]).toEqual([1]);
    const run = runs.get(1)!;
    expect(run).toMatchObject({ text: 'big', ids: ['w2'], cutWordIndices: [] });
    expect(run.speechRestores.map((r) => [r.owner.clip.id, r.start, r.end])).toEqual([
      ['c1', 2, 2.4],
    ]);
  });

  it('keys a cut word still in the document by its own index, and skips kept and unknown ids', () => {
    const document = speech([clip('c1', 0, 10)], ['w2', 'nope', 'w1@@c7']);
    const runs = collectRemovedRuns(document, transcript, ['w2', 'nope', 'w1@@c7']);
    expect([...runs.keys()]).toEqual([1]);
    expect(runs.get(1)).toMatchObject({ text: '', words: [], cutWordIndices: [1] });
  });
});

describe('the active word', () => {
  // The first word is cut: the kept words start at 1.5 s and 2.5 s.
  const document = speech([clip('c1', 0.5, 10)], ['w1']);
  it.each([
    [0, 1],
    [1.499, 1],
    [2.4, 1],
    [2.5, 2],
    [99, 2],
  ])('at %s s is word %s', (time, index) => {
    expect(activeWordAt(document, time)).toBe(index);
  });
});

describe('the anchored view', () => {
  it('lists one span per storyline clip and the trimmed gaps by placement', () => {
    const clips = [clip('c0', 20, 21), clip('c1', 0, 10)];
    const view = buildAnchoredView(clips, transcript, ['w3'], ['__v6_leading__', 'w1@@c1'], 1);
    expect(view.clipSpans.map((s) => [s.clipId, s.wordStart, s.wordEnd, s.transcribed])).toEqual([
      ['c0', 0, 0, false],
      ['c1', 0, 3, true],
    ]);
    expect(view.mask).toEqual([true, true, false]);
    expect(view.trimmedAfterWords).toEqual([-1, 0]);
    expect(view.transcript.words[0]).toMatchObject({ start: 3, end: 3.4 });
    expect(view.transcript.duration).toBe(12);
  });
});

describe('the storyline placement', () => {
  const clips = [clip('c1', 0, 10)];
  const cuts = ['w3'];
  const trims: string[] = [];
  const placed = (view: ReturnType<typeof buildAnchoredView>) => ({
    words: view.words.map((w) => w.id),
    mask: view.mask,
    trimmed: view.trimmedAfterWords,
    start: view.clipSpans.map((s) => s.timelineStart),
  });

  it('is shared, frozen, by the views of the same lists', () => {
    const first = buildAnchoredView(clips, transcript, cuts, trims, 0);
    const again = buildAnchoredView(clips, transcript, cuts, trims, 0);
    expect(again.words).toBe(first.words);
    expect(Object.isFrozen(first.mask) && Object.isFrozen(first.clipSpans[0])).toBe(true);
    const view = buildEditorWordView({ clips, projectTranscript: transcript, cutIds: cuts, trimmedGapIds: trims });
    expect(view.keep).toBe(first.mask);
  });

  it.each([
    ['other clips', () => buildAnchoredView([clip('c1', 0, 2.5)], transcript, cuts, trims, 0), { words: ['w1', 'w2'], mask: [true, true], trimmed: [], start: [0] }],
    ['other words', () => buildAnchoredView(clips, { words: [words[0]] }, cuts, trims, 0), { words: ['w1'], mask: [true], trimmed: [], start: [0] }],
    ['other cuts', () => buildAnchoredView(clips, transcript, [], trims, 0), { words: ['w1', 'w2', 'w3'], mask: [true, true, true], trimmed: [], start: [0] }],
    ['other trims', () => buildAnchoredView(clips, transcript, cuts, ['w1@@c1'], 0), { words: ['w1', 'w2', 'w3'], mask: [true, true, false], trimmed: [0], start: [0] }],
    ['another head gap', () => buildAnchoredView(clips, transcript, cuts, trims, 2), { words: ['w1', 'w2', 'w3'], mask: [true, true, false], trimmed: [], start: [2] }],
  ])('is placed anew for %s', (_, build, expected) => {
    buildAnchoredView(clips, transcript, cuts, trims, 0);
    expect(placed(build())).toEqual(expected);
  });
});

describe('the speech document beside the storyline placement of the same lists', () => {
  const loose = [word('x1', 'yes', 1, { originClipId: undefined }), word('x2', 'no', 2, { originClipId: undefined })];
  const folded = [source('s1'), source('s2', { sourcePath: '/v/s1.mp4' })];
  // Each edit is placed for the storyline first, as the page's views do, then as heard.
  it.each([
    ['every clip heard', [clip('a', 0, 1.5), clip('b', 0.5, 5)], sources, [['x1', 'a', true], ['x1@@b', 'b', true], ['x2', 'b', false]]],
    // Placed for the storyline, the silent clip would own both words and the next one play copies.
    ['the first clip silent', [clip('a', 0, 5, { audioEnabled: false }), clip('b', 0.5, 5)], sources, [['x1', 'b', true], ['x2', 'b', false]]],
    // The first word is not heard in the first clip, which still owns it.
    ['a clip heard before the timeline starts', [clip('a', 0, 5, { audioOffsetSec: -1.5 }), clip('b', 0.5, 5)], sources, [['x2', 'a', true], ['x1@@b', 'b', true], ['x2@@b', 'b', false]]],
    // Placed for the storyline, the first clip would find no words of its own source.
    ['a clip of a source that counts as another', [clip('a', 0, 1.5, {}, 's2'), clip('b', 0.5, 5)], folded, [['x1', 'a', true], ['x1@@b', 'b', true], ['x2', 'b', false]]],
  ])('places the words heard in the edit with %s', (_, clips, withSources, expected) => {
    buildEditorWordView({ clips, projectTranscript: { words: loose }, cutIds: ['x2@@b'], trimmedGapIds: [] });
    const document = buildSpeechDocument(clips, [], 0, withSources, { words: loose }, ['x2@@b']);
    expect(document.words.map((w, i) => [w.id, document.owners[i].clip.id, document.mask[i]])).toEqual(expected);
  });
});

describe('the word view of the timeline and captions', () => {
  /** The word view, checked against the anchored view of the same storyline. */
  function agreedView(
    clips: ProjectClip[],
    projectWords: ProjectWord[],
    cuts: string[],
    trims: string[] = [],
  ) {
    const view = buildEditorWordView({
      clips,
      projectTranscript: { words: projectWords },
      cutIds: cuts,
      trimmedGapIds: trims,
    });
    const anchored = buildAnchoredView(clips, { words: projectWords }, cuts, trims, 0);
    expect(view.words.map((w) => w.ref)).toEqual(anchored.words.map((w) => w.id));
    expect(view.keep).toEqual(anchored.mask);
    expect(view.spans.map((s) => [s.clipId, s.wordStart, s.wordEnd])).toEqual(
      anchored.anchoredSpans.map((s) => [s.clipId, s.wordStart, s.wordEnd]),
    );
    expect([...(view.leadingTrimmed ? [-1] : []), ...[...view.trimmedAfter].sort()]).toEqual(
      anchored.trimmedAfterWords,
    );
    return view;
  }

  // "world." starts at 3 s, before the first clip's out-point at 3.2 s, and ends at 3.4 s: its
  // middle lies past the out-point, in the second clip, which also plays all of it.
  const overlapping = (extra: Partial<ProjectClip> = {}) => [
    clip('c1', 0, 3.2),
    clip('c2', 2.9, 6, extra),
  ];
  const trims = ['__v6_leading__', 'w3@@c1'];
  it.each([
    {
      name: 'plays a word in the clip where it starts, up to the out-point',
      clips: overlapping(),
      cuts: [],
      refs: ['w1', 'w2', 'w3', 'w3@@c2'],
      keep: [true, true, true, true],
      spans: [
        ['c1', 0, 3],
        ['c2', 3, 4],
      ],
      trimmed: [2],
    },
    {
      name: 'drops a word sticking out of its clip once a copy of it is cut',
      clips: overlapping(),
      cuts: ['w3@@c2'],
      refs: ['w1', 'w2', 'w3@@c2'],
      keep: [true, true, false],
      spans: [
        ['c1', 0, 2],
        ['c2', 2, 3],
      ],
      trimmed: [],
    },
    {
      name: 'plays no words in a freeze frame',
      clips: overlapping({ freezeSec: 2 }),
      cuts: [],
      refs: ['w1', 'w2', 'w3'],
      keep: [true, true, true],
      spans: [
        ['c1', 0, 3],
        ['c2', 3, 3],
      ],
      trimmed: [2],
    },
  ])('$name', ({ clips, cuts, refs, keep, spans, trimmed }) => {
    const view = agreedView(clips, words, cuts, trims);
    expect(view.words.map((w) => w.ref)).toEqual(refs);
    expect(view.keep).toEqual(keep);
    expect(view.spans.map((s) => [s.clipId, s.wordStart, s.wordEnd])).toEqual(spans);
    expect(view.leadingTrimmed).toBe(true);
    expect([...view.trimmedAfter]).toEqual(trimmed);
  });

  it('holds a word sticking out of its clip to the out-point, and the timeline plays it there', () => {
    const view = agreedView(overlapping(), words, []);
    expect(view.words[2]).toMatchObject({ clipId: 'c1', sourceStart: 3, sourceEnd: 3.2, end: 3.2 });
    // The second clip starts at 3.2 s in document time and plays its copy from source second 3.
    expect(view.words[3].start).toBeCloseTo(3.3, 9);
    const segments = buildTimeline({ view, padding: { padIn: 0, padOut: 0 } });
    expect(segments[0]).toMatchObject({ clipId: 'c1', sourceOut: 3.2 });
  });

  it('gives a word without an owner to the first clip that plays it, and cuts it everywhere', () => {
    const loose = [word('x1', 'yes', 1, { originClipId: undefined })];
    const clips = [clip('a', 0, 5), clip('b', 0.5, 5)];
    const view = agreedView(clips, loose, ['x1']);
    expect(view.words.map((w) => [w.ref, w.wordId, w.clipId])).toEqual([
      ['x1', 'x1', 'a'],
      ['x1@@b', 'x1', 'b'],
    ]);
    expect(view.keep).toEqual([false, false]);
    expect(agreedView(clips, loose, ['x1@@b']).keep).toEqual([true, false]);
    // The owner follows the clip order, and an earlier placement is left as it was.
    const before = buildAnchoredView(clips, { words: loose }, [], [], 0);
    const after = buildAnchoredView([...clips].reverse(), { words: loose }, [], [], 0);
    expect(after.words.map((w) => [w.id, w.originClipId])).toEqual([
      ['x1', 'b'],
      ['x1@@a', undefined],
    ]);
    expect(before.words[0].originClipId).toBe('a');
    expect(loose[0].originClipId).toBeUndefined();
  });
});

describe('the word-id rule', () => {
  const folded = sourceFolding([source('s1'), { ...source('s9'), sourcePath: '/v/s1.mp4' }]);
  it.each([
    ['a bare id whose owner plays its source', ['w1'], [clip('c1', 0, 5)], ['w1']],
    ['an id whose owner is gone', ['w1'], [clip('c2', 0, 5)], []],
    ['an instance id of a clip that plays the source', ['w1@@c2'], [clip('c2', 0, 5)], ['w1@@c2']],
    [
      'an instance id of a clip of another source',
      ['w1@@c2'],
      [clip('c2', 0, 5, { sourceId: 's2' })],
      [],
    ],
    ['an unknown word, an empty id', ['zz', ''], [clip('c1', 0, 5)], []],
    ['a folded source', ['w1'], [clip('c1', 0, 5, { sourceId: 's9' })], ['w1']],
    [
      'the sentinel, duplicates',
      ['__v6_leading__', 'w2', 'w2'],
      [clip('c1', 0, 5)],
      ['__v6_leading__', 'w2'],
    ],
  ])('%s', (_name, ids, clips, kept) => {
    expect(pruneWordIds(words, ids, '__v6_leading__', clips, folded)).toEqual(kept);
  });

  it('keeps a word without owner while some clip plays its source', () => {
    const free = [
      word('c3:0', 'hi', 1, { originClipId: undefined }),
      word('loose', 'yo', 2, { originClipId: undefined }),
    ];
    expect(pruneWordIds(free, ['c3:0', 'loose'], undefined, [clip('c1', 0, 5)])).toEqual(['loose']);
  });
});
