import { describe, expect, it } from 'vitest';
import { freezeSpeedMessage } from './clipLook';
import type { LiftedClip, ProjectClip } from './clips';
import { insertIntoStoryline, NOTHING_TO_MOVE, sliceClip } from './storyline';
import {
  MISSING_CLIP,
  OUTSIDE_CLIP,
  OVERLAYS_STAY_ABOVE,
  SPLIT_TOO_NEAR,
  detachSound,
  dropLiftedClips,
  duplicateLiftedClips,
  liftStorylineClip,
  newClipIds,
  normalizeTracks,
  reanchorLifted,
  removeEmptyTracks,
  removeStorylineClips,
  splitLiftedClip,
  storylineFromLifted,
  type TrackState,
} from './tracks';

const clip = (id: string, from: number, to: number, extra: object = {}): ProjectClip => ({
  id,
  sourceId: 's1',
  in: from,
  out: to,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  ...extra,
});

const lifted = (id: string, start: number, length: number, track: number, extra: object = {}) =>
  ({ ...clip(id, 0, length), connectStartSec: start, videoTrack: track, ...extra }) as LiftedClip;

const state = (clips: ProjectClip[], lift: LiftedClip[] = [], headGapSec = 0): TrackState => ({
  clips,
  lifted: lift,
  headGapSec,
});

const ok = (result: { state: TrackState } | { refused: string }) => {
  if ('refused' in result) throw new Error(result.refused);
  return result.state;
};

describe('lifting storyline clips', () => {
  const three = () =>
    state([
      clip('c1', 0, 5, { gapAfterSec: 1 }),
      clip('c2', 10, 15, { gapAfterSec: 1 }),
      clip('c3', 20, 25),
    ]);

  it('leaves the middle clip’s room as a gap when the magnet is off', () => {
    const next = ok(liftStorylineClip(three(), 'c2', 2, 6));
    expect(next.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['c1', 7],
      ['c3', undefined],
    ]);
    expect(next.lifted[0]).toMatchObject({
      id: 'c2',
      connectStartSec: 6,
      videoTrack: 2,
      audioTrack: 1,
    });
    expect(next.lifted[0].gapAfterSec).toBeUndefined();
  });

  it('closes the room in magnetic mode', () => {
    const next = ok(liftStorylineClip(three(), 'c2', 2, 6, { magnetic: true }));
    expect(next.clips.map((c) => c.gapAfterSec)).toEqual([1, undefined]);
  });

  it('adds a first clip’s room to the head gap and removes the gap after a new last clip', () => {
    expect(ok(liftStorylineClip(three(), 'c1', 1, 0)).headGapSec).toBe(6);
    const last = ok(liftStorylineClip(three(), 'c3', 1, 12));
    expect(last.clips.map((c) => c.gapAfterSec)).toEqual([1, undefined]);
    const only = ok(liftStorylineClip(state([clip('c1', 0, 5)], [], 2), 'c1', 1, 0));
    expect(only.headGapSec).toBe(0);
  });

  it('keeps an unlinked clip’s sound in the storyline and lifts a picture copy', () => {
    const next = ok(liftStorylineClip(state([clip('c1', 0, 5, { linked: false })]), 'c1', 1, 0));
    expect(next.clips[0].videoEnabled).toBe(false);
    expect(next.lifted[0]).toMatchObject({ id: 'c2', audioEnabled: false });
  });
});

describe('lifted clip operations', () => {
  it.each([
    [0.0000005, SPLIT_TOO_NEAR],
    [0, OUTSIDE_CLIP],
    [4, OUTSIDE_CLIP],
  ])('refuses a split %f s into the clip', (at, message) => {
    expect(splitLiftedClip(state([], [lifted('c1', 2, 4, 1)]), 'c1', at)).toEqual({
      refused: message,
    });
  });

  it('refuses splits of missing clips and freeze frames', () => {
    expect(splitLiftedClip(state([]), 'x', 1)).toEqual({ refused: MISSING_CLIP });
    const freeze = lifted('c1', 0, 4, 1, { freezeSec: 2 });
    expect(splitLiftedClip(state([], [freeze]), 'c1', 1)).toEqual({ refused: freezeSpeedMessage });
  });

  it('splits a lifted clip at a source time, the second part under a new id', () => {
    const next = ok(
      splitLiftedClip(state([clip('c7', 0, 1)], [lifted('c1', 2, 4, 1, { speed: 200 })]), 'c1', 1),
    );
    expect(next.lifted.map((c) => [c.id, c.in, c.out, c.connectStartSec])).toEqual([
      ['c1', 0, 1, 2],
      ['c8', 1, 4, 2.5],
    ]);
  });

  it('duplicates a selection after the span it covers', () => {
    const next = ok(
      duplicateLiftedClips(state([], [lifted('c1', 1, 2, 1), lifted('c2', 2, 2, 2)]), ['c1', 'c2']),
    );
    expect(next.lifted.slice(2).map((c) => [c.id, c.connectStartSec])).toEqual([
      ['c3', 4],
      ['c4', 5],
    ]);
  });

  it('detaches the sound of an attached clip onto sound track 0', () => {
    const next = ok(detachSound(state([], [lifted('c1', 1, 2, 1, { audioTrack: 1 })]), 'c1'));
    expect(next.lifted).toEqual([
      expect.objectContaining({ id: 'c1', linked: false, audioEnabled: false }),
      expect.objectContaining({ id: 'c2', linked: false, videoEnabled: false, audioTrack: 0 }),
    ]);
  });

  it('counts new ids from the largest "c<n>" and skips ids in use', () => {
    expect(newClipIds(['c3', 'x9', 'c10x'], 2)).toEqual(['c4', 'c5']);
  });
});

describe('dropping lifted clips into the storyline', () => {
  it('refuses text and effects', () => {
    const title = lifted('t1', 0, 2, 2, { sourceId: 'text', text: { content: 'a' } });
    expect(dropLiftedClips(state([clip('c1', 0, 5)], [title]), ['t1'], 5)).toEqual({
      refused: OVERLAYS_STAY_ABOVE,
    });
    expect(dropLiftedClips(state([], []), ['a', 'b'], 0)).toEqual({
      refused: 'Those clips are no longer in the project.',
    });
  });

  it('inserts several in start order, keeping the space between them as gaps', () => {
    const next = ok(
      dropLiftedClips(
        state([clip('c1', 0, 5)], [lifted('c3', 9, 1, 1), lifted('c2', 6, 2, 1)]),
        ['c3', 'c2'],
        5,
      ),
    );
    expect(next.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['c1', undefined],
      ['c2', 1],
      ['c3', undefined],
    ]);
    expect(next.lifted).toEqual([]);
  });
});

describe('storyline insertion and slices', () => {
  const story = [clip('a', 0, 4, { gapAfterSec: 3 }), clip('b', 0, 4)];

  it('refuses an empty insertion', () => {
    expect(insertIntoStoryline(story, 0, [], 1)).toEqual({ reason: NOTHING_TO_MOVE });
  });

  it('lands in a gap at the time asked and uses up the gap', () => {
    const result = insertIntoStoryline(story, 0, [clip('n', 0, 1)], 5);
    expect(result).toMatchObject({ insertIndex: 1, gapBefore: 1, gapAfter: 1, snapped: false });
    if ('reason' in result) return;
    expect(result.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['a', 1],
      ['n', 1],
      ['b', undefined],
    ]);
  });

  it('goes to the nearer edge inside a clip, never between clips of a link group', () => {
    const grouped = [
      clip('a', 0, 4, { linkGroupId: 'g' }),
      clip('b', 0, 4, { linkGroupId: 'g' }),
      clip('c', 0, 4),
    ];
    const result = insertIntoStoryline(grouped, 0, [clip('n', 0, 1)], 5, { magnetic: true });
    expect(result).toMatchObject({ insertIndex: 2, snapped: true });
  });

  it('cuts a clip with a legacy transcript to a range, re-indexing its mask and pauses', () => {
    const words = [0, 1, 2, 3].map((i) => ({ i, text: `w${i}`, start: i, end: i + 0.5 }));
    const legacy = {
      ...clip('a', 0, 4),
      transcript: { sourceId: 's1', duration: 4, words, segments: [] },
      mask: '1,2,1',
      trimmedGaps: [0, 2],
    };
    const slice = sliceClip(legacy, 1, 3, 'c9')!;
    expect(slice).toMatchObject({ id: 'c9', in: 1, out: 3, mask: '0,2', trimmedGaps: [-1, 1] });
    expect(slice.transcript!.words.map((w) => [w.i, w.text])).toEqual([
      [0, 'w1'],
      [1, 'w2'],
    ]);
    expect(sliceClip(legacy, 5, 6, 'c9')).toBeUndefined();
  });
});

describe('re-anchoring and removing storyline clips', () => {
  it('keeps a lifted clip over the same source time when the storyline is cut', () => {
    const before = [clip('c1', 0, 10)];
    const after = [clip('c1', 0, 4), clip('c2', 6, 10)];
    const { lifted: moved, unplaced } = reanchorLifted(before, 0, after, 0, [
      lifted('t', 7, 1, 2),
      lifted('u', 5, 1, 2),
    ]);
    expect(moved[0].connectStartSec).toBe(5);
    expect(unplaced).toEqual(['u']);
  });

  it('keeps the distance from the end of the clip a lifted clip sat after', () => {
    const before = [clip('c1', 0, 10, { gapAfterSec: 4 })];
    const after = [clip('c0', 0, 3), clip('c1', 0, 10, { gapAfterSec: 4 })];
    expect(
      reanchorLifted(before, 0, after, 0, [lifted('t', 12, 1, 2)]).lifted[0].connectStartSec,
    ).toBe(15);
  });

  it('removes lifted clips starting over removed clips and cuts those reaching over them', () => {
    const next = removeStorylineClips(
      state(
        [clip('c1', 0, 4), clip('c2', 0, 4, { gapAfterSec: 1 }), clip('c3', 0, 4)],
        [lifted('x', 5, 1, 2), lifted('y', 3, 7, 3, { fadeInSec: 0.5, fadeOutSec: 0.5 })],
      ),
      ['c2'],
    );
    expect(next.clips.map((c) => c.id)).toEqual(['c1', 'c3']);
    expect(
      next.lifted.map((c) => [c.id, c.connectStartSec, c.in, c.out, c.fadeInSec, c.fadeOutSec]),
    ).toEqual([
      ['y', 3, 0, 1, 0.5, undefined],
      ['c4', 4, 6, 7, undefined, 0.5],
    ]);
  });
});

describe('normalising and removing tracks', () => {
  it('nudges an overlapping video when a free place is nearer than its length, else moves it up', () => {
    const nudged = normalizeTracks(state([], [lifted('a', 0, 4, 2), lifted('b', 3.5, 4, 2)]));
    expect(nudged.lifted.map((c) => [c.id, c.videoTrack, c.connectStartSec])).toEqual([
      ['a', 2, 0],
      ['b', 2, 4],
    ]);
    const stacked = normalizeTracks(state([], [lifted('a', 0, 4, 2), lifted('b', 0.5, 1, 2)]));
    expect(stacked.lifted.map((c) => [c.id, c.videoTrack, c.connectStartSec])).toEqual([
      ['a', 2, 0],
      ['b', 3, 0.5],
    ]);
  });

  it('keeps text above the media and renames ids that collide with the storyline', () => {
    const title = lifted('t', 0, 2, 1, { sourceId: 'text', text: { content: 'a' } });
    const next = normalizeTracks(state([clip('m', 0, 1)], [lifted('m', 0, 2, 2), title]));
    expect(next.lifted.map((c) => [c.id, c.videoTrack])).toEqual([
      ['c1', 2],
      ['t', 3],
    ]);
  });

  it('moves unattached sound off a track the storyline sound uses', () => {
    const story = [clip('c1', 0, 5, { linked: false, audioTrack: 1 })];
    const next = normalizeTracks(
      state(story, [lifted('s', 1, 2, 1, { linked: false, videoEnabled: false, audioTrack: 1 })]),
    );
    expect(next.lifted[0].audioTrack).toBe(0);
  });

  it('renumbers video track 4 to 3 once track 3 is empty', () => {
    const before = state(
      [],
      [lifted('a', 0, 1, 1), lifted('b', 0, 1, 2), lifted('c', 0, 1, 3), lifted('d', 0, 1, 4)],
    );
    const after = { ...before, lifted: before.lifted.filter((c) => c.id !== 'c') };
    expect(removeEmptyTracks(before, after).lifted.map((c) => c.videoTrack)).toEqual([1, 2, 3]);
  });

  it('turns lifted clips on one track into the storyline when it is empty', () => {
    const next = storylineFromLifted(state([], [lifted('b', 5, 1, 1), lifted('a', 2, 2, 1)]))!;
    expect(next.headGapSec).toBe(2);
    expect(next.clips.map((c) => [c.id, c.gapAfterSec, c.videoTrack])).toEqual([
      ['a', 1, undefined],
      ['b', undefined, undefined],
    ]);
    expect(
      storylineFromLifted(state([], [lifted('a', 0, 2, 1), lifted('b', 1, 2, 1)])),
    ).toBeUndefined();
  });
});
