import { describe, expect, it } from 'vitest';
import { captionWords, projectCues } from '../../project/model/captionCues';
import { normalizeCaptionSettings } from '../../project/model/captionSettings';
import type { ProjectClip } from '../../project/model/clips';
import { buildTimeline } from '../../project/model/timeline';
import type { ProjectWord } from '../../project/model/transcript';
import { clip as sourceClip } from '../clip_ops/__fixtures__/timelineClips';
import { buildEditorWordView } from './speechDocument';

describe('captions of a project', () => {
  const clip = (id: string, sourceId: string, from: number, to: number): ProjectClip =>
    sourceClip(id, from, to, {}, sourceId);
  const word = (id: string, sourceId: string, start: number, text: string): ProjectWord => ({
    id,
    text,
    sourceId,
    sourceStart: start,
    sourceEnd: start + 0.4,
  });
  const clips = [clip('c1', 's1', 0, 4), clip('c2', 's2', 10, 14)];
  const words = [
    word('a', 's1', 0.5, 'we'),
    word('b', 's1', 1, 'stop.'),
    word('c', 's1', 1.5, 'here'),
    word('d', 's1', 2, 'now'),
  ];
  const view = buildEditorWordView({
    clips,
    projectTranscript: { words },
    cutIds: ['c'],
    trimmedGapIds: [],
  });
  const segments = buildTimeline({ view });

  it('places kept words on the timeline, carrying breaks past cut words and capitalising', () => {
    const placed = captionWords(view, segments, new Set(), { c: 'line' });
    expect(placed.map((w) => [w.text, w.breakBefore])).toEqual([
      ['we', undefined],
      ['stop.', undefined],
      ['Now', 'line'],
    ]);
    expect(placed[2].start).toBeCloseTo(1.6, 9);
    expect(captionWords(view, segments, new Set(['c1']))).toEqual([]);
  });

  it('cuts a source’s subtitle cues to what its clip plays and merges them with word cues', () => {
    const settings = normalizeCaptionSettings({
      enabled: true,
      videos: {
        s2: {
          kind: 'file',
          name: 'b.srt',
          cues: [
            { start: 9, end: 11, text: 'Before and in' },
            { start: 13, end: 20, text: 'Tail' },
          ],
        },
      },
    });
    const played = segments.map((s) => ({ ...s, rate: 1 }));
    const cues = projectCues({
      settings,
      view,
      segments,
      played,
      sourcePaths: new Map([
        ['s1', '/a.mp4'],
        ['s2', '/b.mp4'],
      ]),
    });
    expect(cues.map((c) => [c.text, Number(c.start.toFixed(3)), Number(c.end.toFixed(3))])).toEqual(
      [
        ['we stop.', 0.5, 1.6],
        ['Now', 1.6, 2.8],
        ['Before and in', 3.6, 4.6],
        ['Tail', 6.6, 7.6],
      ],
    );
  });
});
