import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import {
  activeSegmentsAt,
  buildEditPlan,
  buildTimeline,
  entryWindows,
  documentToTimeline,
  readWordPadding,
  snapToFrame,
  timelineGaps,
  timelineToDocument,
  type WordPadding,
} from '../../project/model/timeline';
import { placeLiftedClips } from '../../project/model/trackPieces';
import type { ProjectWord } from '../../project/model/transcript';
import { clip as sourceClip } from '../clip_ops/__fixtures__/timelineClips';
import { buildEditorWordView } from './speechDocument';

const clip = (id: string, sourceId: string, from: number, to: number, extra = {}): ProjectClip =>
  sourceClip(id, from, to, extra, sourceId);

const word = (id: string, sourceId: string, start: number, end: number): ProjectWord => ({
  id,
  text: id,
  sourceId,
  sourceStart: start,
  sourceEnd: end,
});

function build(
  clips: ProjectClip[],
  words: ProjectWord[] = [],
  cutIds: string[] = [],
  options: { padding?: WordPadding; fps?: number; headGapSec?: number; trimmed?: string[] } = {},
) {
  const view = buildEditorWordView({
    clips,
    headGapSec: options.headGapSec,
    projectTranscript: words.length > 0 ? { words } : null,
    cutIds,
    trimmedGapIds: options.trimmed ?? [],
  });
  const segments = buildTimeline({
    view,
    padding: options.padding,
    frameRate: () => options.fps,
  });
  const layout = timelineGaps(segments, view.spans, view.headGap);
  return { view, segments, ...layout };
}

const windows = (segments: { sourceIn: number; sourceOut: number }[]) =>
  segments.map((s) => [Number(s.sourceIn.toFixed(4)), Number(s.sourceOut.toFixed(4))]);

describe('frame grid', () => {
  it.each([
    [1.01, 'down', 1],
    [2.01, 'up', 61 / 30],
    [2.0000001, 'up', 61 / 30],
    [2.00000001, 'up', 2.00000001],
    [1.5, 'up', 1.5],
    [1.51, 'down', 1.5],
  ] as const)('snaps %f %s at 30 fps', (x, direction, expected) => {
    expect(snapToFrame(x, 30, direction)).toBeCloseTo(expected, 9);
  });

  it('plays a padded 1.01 s start from 1.0 s and a padded 2.01 s end to 2.0333 s at 30 fps', () => {
    const words = [word('a', 's1', 0.2, 0.5), word('b', 's1', 1.11, 1.91), word('c', 's1', 3, 3.5)];
    const { segments } = build([clip('c1', 's1', 0, 10)], words, ['a', 'c'], {
      padding: { padIn: 0.1, padOut: 0.1 },
      fps: 30,
    });
    expect(segments).toHaveLength(1);
    expect(segments[0].sourceIn).toBeCloseTo(1.0, 9);
    expect(segments[0].sourceOut).toBeCloseTo(2.0333333, 6);
    expect(segments[0].timelineOut - segments[0].timelineIn).toBeCloseTo(61 / 30 - 1, 9);
  });
});

describe('segments', () => {
  it('merges adjacent clips of one file with touching windows and equal looks', () => {
    const { segments } = build([clip('c1', 's1', 0, 5), clip('c2', 's1', 5, 10)]);
    expect(segments).toHaveLength(1);
    expect(segments[0]).toMatchObject({
      sourceIn: 0,
      sourceOut: 10,
      timelineIn: 0,
      timelineOut: 10,
    });
  });

  it.each([
    ['a different look', [clip('c1', 's1', 0, 5), clip('c2', 's1', 5, 10, { volume: 50 })]],
    ['a gap between them', [clip('c1', 's1', 0, 5, { gapAfterSec: 1 }), clip('c2', 's1', 5, 10)]],
    ['another source', [clip('c1', 's1', 0, 5), clip('c2', 's2', 5, 10)]],
    ['a fade on one', [clip('c1', 's1', 0, 5, { fadeOutSec: 1 }), clip('c2', 's1', 5, 10)]],
  ])('keeps adjacent clips apart with %s', (_name, clips) => {
    expect(build(clips).segments).toHaveLength(2);
  });

  it.each([
    // The padding keeps the 0.05 s of silence on each side of the cut word, and none of the word.
    [2.0, [0, 2.05], [3.95, 10], 2],
    [0.35, [0, 2.05], [2.3, 10], 2],
  ])('pads two runs %f s apart up to the cut word between them', (apart, first, second, count) => {
    const words = [
      word('a', 's1', 1, 2),
      word('b', 's1', 2.05, 2 + apart - 0.05),
      word('c', 's1', 2 + apart, 2 + apart + 0.5),
    ];
    const { view, segments } = build([clip('c1', 's1', 0, 10)], words, ['b']);
    expect(
      windows(entryWindows(view).map((w) => ({ sourceIn: w.start, sourceOut: w.end }))),
    ).toEqual([first, second]);
    expect(segments).toHaveLength(count);
    expect(segments[segments.length - 1].timelineOut).toBeCloseTo(
      first[1] - first[0] + second[1] - second[0],
      9,
    );
  });

  it('shares a short trimmed pause between two runs in proportion to their pads', () => {
    const words = [word('a', 's1', 3, 4), word('c', 's1', 4.35, 5)];
    const { view } = build([clip('c1', 's1', 0, 10)], words, [], {
      padding: { padIn: 0.2, padOut: 0.2 },
      trimmed: ['a'],
    });
    const [first, second] = entryWindows(view, undefined, { padIn: 0.2, padOut: 0.2 });
    expect(first.end).toBeCloseTo(4.175, 9);
    expect(second.start).toBeCloseTo(4.175, 9);
  });

  it('splits a run at a trimmed pause and holds clip edges', () => {
    const words = [word('a', 's1', 1, 2), word('b', 's1', 5, 6)];
    const { segments } = build([clip('c1', 's1', 0, 10)], words, [], { trimmed: ['a'] });
    expect(windows(segments)).toEqual([
      [0, 2.6],
      [4.9, 10],
    ]);
  });

  it('drops a clip whose words are all cut but keeps its gap after', () => {
    const words = [word('a', 's1', 1, 2), word('b', 's2', 1, 2)];
    const clips = [clip('c1', 's1', 0, 4, { gapAfterSec: 1.5 }), clip('c2', 's2', 0, 4)];
    const { segments, gaps, totalDuration } = build(clips, words, ['a']);
    expect(segments.map((s) => s.clipId)).toEqual(['c2']);
    expect(segments[0].timelineIn).toBe(1.5);
    expect(gaps[0]).toMatchObject({ timelineIn: 0, timelineOut: 1.5 });
    expect(totalDuration).toBe(5.5);
  });

  it('plays a clip at its speed and lays its fades over its run of segments', () => {
    const words = [word('a', 's1', 1, 2), word('b', 's1', 4, 5), word('c', 's1', 8, 9)];
    const { segments } = build(
      [clip('c1', 's1', 0, 10, { speed: 200, fadeInSec: 0.2, fadeOutSec: 9 })],
      words,
      ['b'],
    );
    expect(segments).toHaveLength(2);
    expect(segments[0].timelineOut - segments[0].timelineIn).toBeCloseTo(2.6 / 2, 9);
    expect(segments[1].fade).toBe(segments[0].fade);
    expect(segments[0].fade).toMatchObject({ start: 0, fadeIn: 0.2 });
    // A fade out is at most as long as the last segment.
    expect(segments[0].fade!.fadeOut).toBeCloseTo((10 - 7.9) / 2, 9);
  });

  it('reads padding settings with their limits', () => {
    expect(readWordPadding({ padInSec: 0.34, padOutSec: 7 })).toEqual({ padIn: 0.3, padOut: 1 });
    expect(readWordPadding({ padIn: -1, padOut: 'x' })).toEqual({ padIn: 0.1, padOut: 0.6 });
  });

  it('builds a plan of time and word entries', () => {
    const words = [word('a', 's1', 1, 2), word('b', 's1', 3, 4)];
    const view = buildEditorWordView({
      clips: [clip('c1', 's1', 0, 5), clip('c2', 's2', 0, 3)],
      projectTranscript: { words },
      cutIds: [],
      trimmedGapIds: [],
    });
    expect(buildEditPlan(view)).toEqual([
      {
        kind: 'words',
        clipId: 'c1',
        sourceId: 's1',
        wordStart: 0,
        wordEnd: 2,
        holdIn: true,
        holdOut: true,
      },
      { kind: 'time', clipId: 'c2', sourceId: 's2', sourceIn: 0, sourceOut: 3 },
    ]);
  });

  it('gives a shared word its own reference in the second clip', () => {
    const words = [word('w', 's1', 1, 2)];
    const view = buildEditorWordView({
      clips: [clip('c1', 's1', 0, 5), clip('c2', 's1', 0, 5)],
      projectTranscript: { words },
      cutIds: ['w@@c2'],
      trimmedGapIds: [],
    });
    expect(view.words.map((w) => w.ref)).toEqual(['w', 'w@@c2']);
    expect(view.keep).toEqual([true, false]);
    expect(view.words[1].start).toBe(6);
  });
});

describe('transitions on the storyline', () => {
  it('fits a partner dissolve onto the cut and an edge push onto the first clip', () => {
    const clips = [
      clip('c1', 's1', 0, 1, {
        transition: { kind: 'dissolve', duration: 2, audioCrossfade: true, partnerClipId: 'c2' },
        edgeTransitions: { in: { kind: 'push', duration: 0.4 } },
      }),
      clip('c2', 's2', 0, 5),
    ];
    const { segments } = build(clips, [], [], { fps: 25 });
    expect(segments[0].transitionOut).toMatchObject({
      kind: 'dissolve',
      start: 0,
      end: 2,
      duration: 2,
      fromFrameRate: 25,
      toFrameRate: 25,
    });
    expect(segments[0].transitionAudioFade).toEqual({ fadeOut: 1 });
    expect(segments[1].transitionAudioFade).toEqual({ fadeIn: 1 });
    // Half the dissolve sits on the 1 s clip, which leaves no room for the push.
    expect(segments[0].edgeTransitions).toBeUndefined();
  });

  it('gives a clip without a partner transition its edge transitions', () => {
    const clips = [
      clip('c1', 's1', 0, 4, { edgeTransitions: { out: { kind: 'wipe', duration: 1 } } }),
    ];
    const { segments } = build(clips);
    expect(segments[0].edgeTransitions).toEqual([
      expect.objectContaining({ side: 'out', kind: 'wipe', start: 3, end: 4, ease: 'easeIn' }),
    ]);
  });
});

describe('time axes', () => {
  const words = [word('a', 's1', 0, 2), word('b', 's1', 2, 4), word('c', 's1', 4, 6)];
  const clips = [clip('c1', 's1', 0, 6, { gapAfterSec: 1 }), clip('c2', 's2', 0, 2)];
  const { segments, gaps } = build(clips, words, ['b'], { padding: { padIn: 0, padOut: 0 } });

  it.each([
    [1, 1],
    [3, 2],
    [5, 3],
    [6.5, 4.5],
    [8, 6],
    [10, 8],
  ])('maps document %f to timeline %f and back', (doc, timeline) => {
    expect(documentToTimeline(segments, gaps, doc)).toBeCloseTo(timeline, 9);
    if (doc !== 3) expect(timelineToDocument(segments, gaps, timeline)).toBeCloseTo(doc, 9);
  });

  it('answers the segments playing at a time, forward and back', () => {
    expect(activeSegmentsAt(segments, 0.5)).toEqual([
      { index: 0, sourceId: 's1', sourceTime: 0.5, rate: 1, preservesPitch: true },
    ]);
    expect(activeSegmentsAt(segments, 2.5)[0]).toMatchObject({ index: 1, sourceTime: 4.5 });
    expect(activeSegmentsAt(segments, 5.5)[0]).toMatchObject({ index: 2, sourceId: 's2' });
    expect(activeSegmentsAt(segments, 4.5)).toEqual([]);
    expect(activeSegmentsAt(segments, 1)[0]).toMatchObject({ index: 0, sourceTime: 1 });
    expect(activeSegmentsAt(segments, 9)).toEqual([]);
  });
});

describe('lifted clips and detached sound', () => {
  it('moves a title left by the length cut before it', () => {
    const words = [word('a', 's1', 0, 2), word('b', 's1', 2, 4), word('c', 's1', 4, 6)];
    const title = {
      ...clip('t1', 'text', 3600, 3602),
      text: { content: 'Hi' },
      connectStartSec: 4.5,
      videoTrack: 2,
      audioEnabled: false,
    } as LiftedClip;
    const padding = { padIn: 0, padOut: 0 };
    const uncut = build([clip('c1', 's1', 0, 6)], words, [], { padding });
    const cut = build([clip('c1', 's1', 0, 6)], words, ['b'], { padding });
    const place = (b: ReturnType<typeof build>) =>
      placeLiftedClips({ lifted: [title], segments: b.segments, gaps: b.gaps }).video[0];
    expect(place(uncut)).toMatchObject({ timelineIn: 4.5, timelineOut: 6.5, track: 2 });
    expect(place(cut)).toMatchObject({ timelineIn: 2.5, timelineOut: 4.5 });
  });
});
