import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import {
  clickSelection,
  overlappingAudio,
  timelineCards,
  timelineDurationOf,
  timelineRanges,
  trackEdges,
  trackName,
  trackSpans,
  laneRows,
} from './timelineModel';

const clip = (id: string, from: number, to: number, extra: Partial<ProjectClip> = {}): ProjectClip => ({
  id, sourceId: 's1', in: from, out: to, transcript: null, mask: null, trimmedGaps: [], ...extra,
});
const lifted = (id: string, start: number, length: number, track: number, extra: Partial<ProjectClip> = {}): LiftedClip => ({
  ...clip(id, 0, length, extra), connectStartSec: start, videoTrack: track,
});
const sets = { inCard: new Set(['s1']), audioOnly: new Set(['a1']) };

describe('the timeline ranges', () => {
  const ranges = timelineRanges(
    [clip('c1', 0, 4), clip('c2', 10, 12, { speed: 200 }), clip('c3', 0, 0)],
    [lifted('l1', 1, 2, 2), lifted('l2', 0, 3, 1, { sourceId: 'a1', linked: false, audioTrack: 2 })],
    1,
  );

  it('lays the storyline after the head gap, drops empty clips and places lifted clips at their start', () => {
    expect(ranges.map((r) => [r.clipId, r.start, r.end, r.videoTrack, r.rate])).toEqual([
      ['c1', 1, 5, 0, 1],
      ['c2', 5, 6, 0, 2],
      ['l1', 1, 3, 2, 1],
      ['l2', 0, 3, 1, 1],
    ]);
    expect(timelineDurationOf(ranges)).toBe(6);
  });

  it('marks a clip whose sound is muted in its audio settings, and no other', () => {
    const muted = timelineRanges([clip('c1', 0, 2, { audioSettings: { muted: true } }), clip('c2', 0, 2, { audioSettings: { muted: false, pan: 20 } })], [lifted('l1', 0, 2, 1, { audioSettings: { muted: true } })], 0);
    expect(muted.map((r) => [r.clipId, r.soundMuted ?? false])).toEqual([
      ['c1', true],
      ['c2', false],
      ['l1', true],
    ]);
  });

  it('gives no card to a span outside the lane and clamps places to it', () => {
    const [card] = timelineCards([{ ...ranges[0]!, start: -1, end: 2 }], 4);
    expect(card!.bounds).toEqual({ leftPct: 0, widthPct: 50 });
    expect(card!.place).toEqual({ startSec: 0, lengthSec: 2 });
    expect(timelineCards([{ ...ranges[0]!, start: 5, end: 6 }], 4)[0]!.bounds).toBeNull();
  });

  it('lists video rows from the top down and names tracks around the main one', () => {
    expect(laneRows('video', { min: -1, max: 2 }, { min: 0, max: 0 }, { above: false, below: false }).map((row) => row.track)).toEqual([2, 1, 0, -1]);
    expect(trackSpans(ranges, sets).audio).toEqual({ min: 0, max: 2 });
    expect([trackName('video', -2), trackName('audio', 3), trackName('audio', -1), trackName('video', 0)]).toEqual([
      { key: 'videoBelowMain', number: 2 },
      { key: 'audioNumber', number: 4 },
      { key: 'audioAboveMain', number: 1 },
      { key: 'videoMain', number: 1 },
    ]);
  });

  it('marks separate sounds that overlap on one track, and how cards touch', () => {
    const sounds = timelineRanges([], [lifted('a', 0, 3, 1, { sourceId: 'a1', linked: false, audioTrack: 1 }), lifted('b', 2, 3, 2, { sourceId: 'a1', linked: false, audioTrack: 1 })], 0);
    expect([...overlappingAudio(sounds, sets)].sort()).toEqual(['a', 'b']);
    expect(trackEdges([{ id: 'x', start: 0, end: 2 }, { id: 'y', start: 2.001, end: 3 }, { id: 'z', start: 5, end: 6 }])).toEqual(
      new Map([['x', 'start'], ['y', 'end'], ['z', 'solo']]),
    );
  });
});

describe('keyframes on cards', () => {
  it('gives the picture and the volume keyframes inside the clip as source times', () => {
    const keyframes = { x: [{ t: 3, v: 1 }, { t: 1, v: 0 }], scale: [{ t: 3, v: 2 }], volume: [{ t: 2, v: 1 }], opacity: [{ t: 9, v: 0 }] };
    const [range] = timelineRanges([clip('c1', 0, 4, { keyframes })], [], 0);
    expect(range).toMatchObject({ keyframeTimes: [1, 3], volumeKeyframeTimes: [2] });
    expect(timelineRanges([clip('c2', 0, 4)], [], 0)[0]).not.toHaveProperty('keyframeTimes');
  });
});

describe('click selection', () => {
  const ranges = timelineRanges([clip('c1', 0, 1), clip('c2', 1, 2, { linkGroupId: 'g1' }), clip('c3', 2, 3, { linkGroupId: 'g1' }), clip('c4', 3, 4)], [], 0);
  const whole = (...ids: string[]) => ids.map((clipId) => ({ clipId, lane: null }));

  it.each([
    ['a plain click selects the whole linked clip', [], null, 'c1', 'plain', whole('c1')],
    ['a grouped clip brings its group', [], null, 'c3', 'plain', whole('c2', 'c3')],
    ['shift takes the clips from the anchor', whole('c1'), 'c1', 'c4', 'range', whole('c1', 'c2', 'c3', 'c4')],
    ['shift without an anchor selects only the click', [], null, 'c4', 'range', whole('c4')],
    ['ctrl adds a clip', whole('c1'), 'c1', 'c4', 'additive', whole('c1', 'c4')],
    ['ctrl on a selected clip removes it', whole('c1', 'c4'), 'c1', 'c4', 'additive', whole('c1')],
  ] as const)('%s', (_name, current, anchor, clicked, mode, expected) => {
    expect(clickSelection(current, anchor, { clipId: clicked, lane: 'video' }, mode, ranges).selection).toEqual(expected);
  });
});

describe('the rows of a lane while a drag may make a track', () => {
  const none = { above: false, below: false };
  it.each([
    // lane, project tracks, preview tracks, may add, rows as track:s(lot)/o(pen)
    ['video', { min: 0, max: 1 }, { min: 0, max: 1 }, none, '1 0'],
    ['video', { min: 0, max: 1 }, { min: 0, max: 1 }, { above: true, below: false }, '2s 1 0'],
    ['video', { min: 0, max: 0 }, { min: 0, max: 1 }, { above: true, below: false }, '2s 1so 0'],
    // A lift that empties a track keeps its row while the drag runs.
    ['video', { min: 0, max: 2 }, { min: 0, max: 0 }, none, '2 1 0'],
    ['audio', { min: 0, max: 0 }, { min: -1, max: 0 }, { above: true, below: true }, '-2s -1so 0 1s'],
    ['audio', { min: 0, max: 1 }, { min: 0, max: 2 }, { above: true, below: true }, '-1s 0 1 2so 3s'],
  ] as const)('%s lane of %o previewed as %o (%o) has rows %s', (lane, committed, preview, may, rows) => {
    const shown = laneRows(lane, committed, preview, may).map((row) => `${row.track}${row.slot ? 's' : ''}${row.open ? 'o' : ''}`);
    expect(shown.join(' ')).toBe(rows);
  });
});
