import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { cardDragState, dropGhostsOf, landingStartOf, magnetPullOf, type DragVisual, type StoryVisual } from './dragVisuals';
import { timelineRanges } from '../clip_ops/timelineModel';

const clip = (id: string, extra: Partial<ProjectClip> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
// s1 has picture and sound (drawn in one card); a1 is only sound.
const sets = { inCard: new Set(['s1']), audioOnly: new Set(['a1']) };
const story = (movedIds: string[], extra: Partial<StoryVisual> = {}): DragVisual => ({
  kind: 'story',
  movedIds,
  floatIds: movedIds,
  floatShift: 0,
  snapped: false,
  pullSec: 0,
  ...extra,
});

describe('drop ghosts of a storyline move', () => {
  // c2 has its sound detached half a second later on audio track 1; c3 is a voice recording.
  const ranges = timelineRanges(
    [clip('c1'), clip('c2', { linked: false, audioOffsetSec: 0.5, audioTrack: 1 }), clip('c3', { sourceId: 'a1', videoEnabled: false })],
    [],
    0,
  );

  it('marks each moved picture on the storyline row and each moved separate sound on its own row', () => {
    expect(dropGhostsOf(story(['c2', 'c3']), ranges, sets)).toEqual([
      { key: 'video:c2', lane: 'video', track: 0, start: 2, end: 4 },
      { key: 'audio:c2', lane: 'audio', track: 1, start: 2.5, end: 4.5 },
      { key: 'audio:c3', lane: 'audio', track: 0, start: 4, end: 6 },
    ]);
  });

  it('marks a clip drawn in one card once, and nothing for other drags', () => {
    expect(dropGhostsOf(story(['c1']), ranges, sets).map((g) => g.key)).toEqual(['video:c1']);
    expect(dropGhostsOf({ kind: 'track', ids: ['c1'], axis: 'video' }, ranges, sets)).toEqual([]);
    expect(dropGhostsOf(null, ranges, sets)).toEqual([]);
  });

  it('lands the block at its earliest clip', () => {
    expect(landingStartOf(ranges, ['c3', 'c2'])).toBe(2);
    expect(landingStartOf(ranges, ['gone'])).toBeNull();
  });
});

describe('the drag state of a card', () => {
  it.each([
    [story(['c1'], { floatIds: ['c1', 'u1'], snapped: true }), 'u1', 'video', { floating: true, audioDragging: false, snapped: true }],
    [story(['c1']), 'c2', 'video', { floating: false, audioDragging: false, snapped: false }],
    [{ kind: 'track', ids: ['c1'], axis: 'video' }, 'c1', 'video', { floating: false, trackDragging: 'video', audioDragging: false, snapped: false }],
    // The sound of a clip carried between video tracks only goes along.
    [{ kind: 'track', ids: ['c1'], axis: 'video' }, 'c1', 'audio', { floating: false, trackDragging: 'x', audioDragging: false, snapped: false }],
    [{ kind: 'sound', clipId: 'c1' }, 'c1', 'audio', { floating: false, audioDragging: true, snapped: false }],
    [{ kind: 'sound', clipId: 'c1' }, 'c1', 'video', { floating: false, audioDragging: false, snapped: false }],
  ] as const)('%o gives %s on the %s lane %o', (visual, clipId, lane, state) => {
    expect(cardDragState(visual as DragVisual, clipId, lane)).toEqual(state);
  });
});

describe('the magnet pull of a drag', () => {
  it('spans from where the block lands to where it is held once it is 24 px wide', () => {
    expect(magnetPullOf(story(['c1'], { pullSec: 0.3 }), 4, 80)).toEqual({ start: 4, end: 4.3 });
    expect(magnetPullOf(story(['c1'], { pullSec: 0.3 }), 4, 79)).toBeNull();
    expect(magnetPullOf(story(['c1']), 4, 80)).toBeNull();
    expect(magnetPullOf(story(['c1'], { pullSec: 1 }), null, 80)).toBeNull();
  });
});
