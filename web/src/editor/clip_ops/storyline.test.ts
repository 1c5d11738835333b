import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import {
  duplicateClip,
  duplicateClips,
  gatherClips,
  groupSafeIndex,
  moveClipsToIndex,
  removeClips,
  removeClipsLeavingGap,
  setLinkGroup,
} from './arrange';
import { storylineStarts } from './gaps';
import { NO_DURATION, addMediaClip, addMediaClips, conformClipsToMedia } from './media';
import { extendClipEdges, mergeContinuousClips } from './joins';
import { clipPiece, splitClip, trimClipAtPoint } from './pieces';
import { frameRateFraction, insertFreezeFrame, setClipSpeed, setFreezeLength } from './speed';
import { clip as sourceClip } from './__fixtures__/timelineClips';

const clip = (id: string, extra: Partial<ProjectClip> = {}): ProjectClip =>
  sourceClip(id, 0, 4, extra);

// Words at 0.5-1.0, 1.2-2.0 and 2.4-3.0 of a 0..4 s clip; the second word is cut.
const spoken = (id: string, extra: Partial<ProjectClip> = {}) =>
  clip(id, {
    transcript: {
      sourceId: 's1',
      duration: 4,
      words: [
        { i: 0, text: 'one', start: 0.5, end: 1 },
        { i: 1, text: 'two', start: 1.2, end: 2 },
        { i: 2, text: 'three.', start: 2.4, end: 3 },
      ],
      segments: [{ id: 's001', wordStart: 0, wordEnd: 3 }],
    },
    mask: '1,1,1',
    trimmedGaps: [-1, 1],
    ...extra,
  });

describe('splitClip', () => {
  it.each([
    ['inside the first half of a word, to the pause before it', 1.3, 1.1],
    ['exactly mid-word, to the later pause', 1.6, 2.2],
    ['inside the last word, to its end', 2.9, 3],
    ['in a pause, where it is', 2.3, 2.3],
    ['after the last word, where it is', 3.5, 3.5],
  ])('moves a split %s', (_, t, at) => {
    const result = splitClip([spoken('c1')], 'c1', t);
    expect(result.halves).toEqual(['c1', 'c2']);
    expect(result.clips.map((c) => [c.id, c.in, c.out])).toEqual([
      ['c1', 0, at],
      ['c2', at, 4],
    ]);
  });

  it.each([
    [
      '1/120 s after "in"',
      [clip('c1', { in: 1 })],
      'c1',
      1 + 1 / 120,
      'Move the playhead further into the clip — a split there would leave nothing on one side.',
    ],
    ['a missing clip', [clip('c1')], 'c9', 2, 'That clip is no longer in the project.'],
    [
      'a time that is not a number',
      [clip('c1')],
      'c1',
      Number.NaN,
      'The playhead is not over this clip.',
    ],
    [
      'a freeze frame',
      [clip('c1', { freezeSec: 2 })],
      'c1',
      2,
      'A freeze frame is one picture: change its length in the Inspector instead.',
    ],
  ])('refuses %s with its sentence', (_, clips, id, t, reason) => {
    const result = splitClip(clips, id, t);
    expect(result).toEqual({ clips, halves: null, reason });
    expect(result.clips).not.toBe(clips);
  });

  it('keeps the fade-in, words and trimmed pauses on the left and the rest on the right', () => {
    const whole = spoken('c1', {
      gapAfterSec: 2,
      fadeInSec: 0.5,
      fadeOutSec: 0.7,
      audioFadeOutSec: 0.3,
      fadeEffects: { fadeInSec: 1, fadeOutSec: 1 },
      edgeTransitions: {
        in: { kind: 'dissolve', duration: 1 },
        out: { kind: 'wipe', duration: 1 },
      },
    });
    const [left, right] = splitClip([whole], 'c1', 2.2, undefined, ['c5']).clips;
    expect(left).toMatchObject({ id: 'c1', fadeInSec: 0.5, fadeEffects: { fadeInSec: 1 } });
    expect(left).not.toHaveProperty('gapAfterSec');
    expect(left).not.toHaveProperty('fadeOutSec');
    expect(left).not.toHaveProperty('audioFadeOutSec');
    expect(left.edgeTransitions).toEqual({ in: { kind: 'dissolve', duration: 1 } });
    expect(left.transcript?.words.map((w) => [w.i, w.text])).toEqual([
      [0, 'one'],
      [1, 'two'],
    ]);
    expect(left.mask).toBe('1,1');
    expect(left.trimmedGaps).toEqual([-1, 1]);
    expect(right).toMatchObject({
      id: 'c6',
      gapAfterSec: 2,
      fadeOutSec: 0.7,
      audioFadeOutSec: 0.3,
    });
    expect(right).not.toHaveProperty('fadeInSec');
    expect(right.fadeEffects).toEqual({ fadeOutSec: 1 });
    expect(right.edgeTransitions).toEqual({ out: { kind: 'wipe', duration: 1 } });
    expect(right.transcript?.words.map((w) => [w.i, w.text])).toEqual([[0, 'three.']]);
    expect(right.mask).toBeNull();
    expect(right.trimmedGaps).toEqual([]);
  });

  it('cuts the words of a piece that starts and ends inside the clip', () => {
    const piece = clipPiece(spoken('c1'), 1.1, 2.2, 'c7', 1);
    expect(piece.transcript?.words.map((w) => w.text)).toEqual(['two']);
    expect(piece.mask).toBe('0,1');
    expect(piece.trimmedGaps).toEqual([0]);
    expect(piece.gapAfterSec).toBe(1);
  });
});

describe('trimClipAtPoint', () => {
  const faded = clip('c1', { gapAfterSec: 1, fadeInSec: 0.5, fadeOutSec: 0.5 });

  it.each([
    ['left', 1.5, 4, 1],
    ['right', 0, 1.5, 1],
  ] as const)('keeps the %s side trimmed with every fade and the gap', (side, from, to, gap) => {
    const result = trimClipAtPoint([faded, clip('c2')], 'c1', 1.5, side);
    expect(result).toMatchObject({ keptId: 'c1', removedId: 'c3', cutAt: 1.5 });
    expect(result.clips.map((c) => c.id)).toEqual(['c1', 'c2']);
    expect(result.clips[0]).toMatchObject({
      in: from,
      out: to,
      gapAfterSec: gap,
      fadeInSec: 0.5,
      fadeOutSec: 0.5,
    });
  });

  it('passes a split refusal on', () => {
    expect(trimClipAtPoint([faded], 'c1', 0.001, 'left')).toMatchObject({
      keptId: null,
      removedId: null,
      reason: expect.stringMatching(/^Move the playhead further/),
    });
  });
});

describe('duplicates and deletes', () => {
  it('puts the copy directly after the clip and moves the gap behind it', () => {
    const result = duplicateClip([clip('c1', { gapAfterSec: 2 }), clip('c2')], 'c1');
    expect(result.newId).toBe('c3');
    expect(result.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['c1', undefined],
      ['c3', 2],
      ['c2', undefined],
    ]);
    expect(result.clips[1].trimmedGaps).not.toBe(result.clips[0].trimmedGaps);
  });

  const four = [
    clip('c1', { gapAfterSec: 1 }),
    clip('c2'),
    clip('c3', { gapAfterSec: 0.5 }),
    clip('c4'),
  ];
  it.each([
    ['the first two', ['c1', 'c2'], ['c3', 'c4'], 10],
    ['the last clip', ['c4'], ['c1', 'c2', 'c3'], 1],
    ['a middle clip', ['c2'], ['c1', 'c3', 'c4'], 1],
    ['every clip', ['c1', 'c2', 'c3', 'c4'], [], 0],
  ])('removing %s keeps the others in place', (_, ids, kept, headGap) => {
    const before = storylineStarts(four, 1).starts;
    const result = removeClipsLeavingGap(four, 1, ids);
    expect(result.clips.map((c) => c.id)).toEqual(kept);
    expect(result.headGap).toBe(headGap);
    const after = storylineStarts(result.clips, result.headGap).starts;
    expect(after).toEqual(kept.map((id) => before[four.findIndex((c) => c.id === id)]));
    expect(result.clips.at(-1)?.gapAfterSec).toBeUndefined();
  });
});

describe('copies and groups of several clips', () => {
  it('duplicates each selected clip after itself with one id maker', () => {
    const clips = [clip('c1', { gapAfterSec: 1 }), clip('c2'), clip('c3')];
    const result = duplicateClips(clips, ['c3', 'c1'], ['c4']);
    expect(result.newIds).toEqual(['c5', 'c6']);
    expect(result.clips.map((c) => [c.id, c.gapAfterSec])).toEqual([
      ['c1', undefined],
      ['c5', 1],
      ['c2', undefined],
      ['c3', undefined],
      ['c6', undefined],
    ]);
    expect(result.clips[2]).toBe(clips[1]);
  });

  it('groups and ungroups only the selected clips', () => {
    const clips = [clip('c1'), clip('c2', { linkGroupId: 'g1' }), clip('c3')];
    const grouped = setLinkGroup(clips, ['c1', 'c3'], 'g2');
    expect(grouped.map((c) => c.linkGroupId)).toEqual(['g2', 'g1', 'g2']);
    expect(grouped[1]).toBe(clips[1]);
    expect(setLinkGroup(grouped, ['c2', 'c3'])[2]).not.toHaveProperty('linkGroupId');
    expect(removeClips(clips, ['c2', 'c9']).map((c) => c.id)).toEqual(['c1', 'c3']);
  });
});

describe('order and groups', () => {
  // c3..c7 form one link group.
  const grouped = ['c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7', 'c8'].map((id, i) =>
    clip(id, i >= 2 && i <= 6 ? { linkGroupId: 'g1' } : {}),
  );

  it.each([
    [4, false, 2],
    [5, false, 7],
    [6, false, 7],
    [3, true, 7],
    [2, false, 2],
    [8, false, 8],
    [Number.NaN, false, 8],
    [-3, false, 0],
  ])('index %s (forward %s) becomes %s', (index, forward, expected) => {
    expect(groupSafeIndex(grouped, index, forward)).toBe(expected);
  });

  it('moves a block to a target of the rest without entering a group', () => {
    const ids = (clips: ProjectClip[]) => clips.map((c) => c.id).join(' ');
    expect(ids(moveClipsToIndex(grouped, [0], 3))).toBe('c2 c3 c4 c5 c6 c7 c1 c8');
    expect(ids(moveClipsToIndex(grouped, [7], 1))).toBe('c1 c8 c2 c3 c4 c5 c6 c7');
    expect(ids(moveClipsToIndex(grouped, [1.5], 0))).toBe(ids(grouped));
    expect(ids(gatherClips(grouped, ['c8', 'c1']))).toBe('c1 c8 c2 c3 c4 c5 c6 c7');
  });
});

describe('adding and conforming media', () => {
  it('adds one file at a place, and refuses a file without a usable duration', () => {
    const clips = [clip('c1'), clip('c2')];
    const added = addMediaClip(clips, { sourceId: 'a', duration: 4, hasVideo: true, hasAudio: false }, 1);
    expect(added.newId).toBe('c3');
    expect(added.clips.map((c) => c.id)).toEqual(['c1', 'c3', 'c2']);
    expect(added.clips[1]).toMatchObject({ sourceId: 'a', in: 0, out: 4, linked: false, audioEnabled: false });
    expect(addMediaClip(clips, { sourceId: 'b', duration: 0 })).toEqual({
      clips,
      newId: null,
      reason: NO_DURATION,
    });
  });

  it('adds files in order at a group-safe place and counts the unusable ones', () => {
    const clips = [
      clip('c1'),
      clip('c2', { linkGroupId: 'g1' }),
      clip('c3', { linkGroupId: 'g1' }),
    ];
    const result = addMediaClips(
      clips,
      [
        { sourceId: 'a', duration: 3, hasVideo: false, hasAudio: true },
        { sourceId: 'b', duration: Number.NaN },
        { sourceId: 'c', duration: 5, isImage: true, fit: 'fill' },
      ],
      2,
      ['c4'],
    );
    expect(result.skipped).toBe(1);
    expect(result.newIds).toEqual(['c5', 'c6']);
    expect(result.clips.map((c) => c.id)).toEqual(['c1', 'c5', 'c6', 'c2', 'c3']);
    expect(result.clips[1]).toMatchObject({ sourceId: 'a', in: 0, out: 3, videoEnabled: false });
    expect(result.clips[2]).toMatchObject({ linked: false, audioEnabled: false, fit: 'fill' });
  });

  it('turns off the lanes a file lacks', () => {
    const clips = [
      clip('c1', { sourceId: 'pic', audioOffsetSec: 1, audioTrack: 2 }),
      clip('c2', { sourceId: 'snd' }),
      clip('c3', { sourceId: 'any' }),
    ];
    const result = conformClipsToMedia(clips, [
      { id: 'pic', info: { hasVideo: true, hasAudio: false } },
      { id: 'snd', info: { hasVideo: false, hasAudio: true } },
      { id: 'any', info: { hasVideo: true, hasAudio: true } },
    ]);
    expect(result[0]).toEqual({
      ...clip('c1', { sourceId: 'pic' }),
      linked: false,
      audioEnabled: false,
    });
    expect(result[1].videoEnabled).toBe(false);
    expect(result[2]).toBe(clips[2]);
  });
});

describe('joins and widening', () => {
  const dissolve = { kind: 'dissolve', duration: 1 };
  const a = clip('c1', { in: 0, out: 2, fadeInSec: 0.4 });
  const b = clip('c2', { in: 2, out: 3 });
  const c = clip('c3', { in: 3, out: 5, fadeOutSec: 0.6, gapAfterSec: 1 });

  it('merges a run of continuous pieces into one with the outer fades', () => {
    expect(mergeContinuousClips([a, b, c])).toEqual([
      { ...a, out: 5, fadeOutSec: 0.6, gapAfterSec: 1 },
    ]);
  });

  it.each([
    ['a fade-out on the first', [{ ...a, fadeOutSec: 0.2 }, b]],
    ['a gap after the first', [{ ...a, gapAfterSec: 0.5 }, b]],
    ['a different speed', [a, { ...b, speed: 50 }]],
    ['a jump in the source', [a, { ...b, in: 2.1 }]],
    ['a transcript', [a, spoken('c2', { in: 2, out: 3 })]],
    ['a dissolve at the cut', [{ ...a, transition: { ...dissolve, partnerClipId: 'c2' } }, b]],
    ['an edge transition out of the first', [{ ...a, edgeTransitions: { out: dissolve } }, b]],
    ['an edge transition into the second', [a, { ...b, edgeTransitions: { in: dissolve } }]],
  ])('does not merge across %s', (_, clips) => {
    expect(mergeContinuousClips(clips)).toHaveLength(2);
  });

  it('carries the transitions at the outer edges of a run to the joined clip', () => {
    // Split halves of a clip that dissolves into c9: the left still holds the stale transition.
    const into = { ...dissolve, partnerClipId: 'c9' };
    const left = { ...a, edgeTransitions: { in: dissolve }, transition: into };
    const wipe = { kind: 'wipe', duration: 0.5 };
    const right = { ...b, edgeTransitions: { out: wipe }, transition: into };
    const [merged] = mergeContinuousClips([left, right, clip('c9', { in: 7, out: 9 })]);
    expect(merged).toMatchObject({
      id: 'c1',
      out: 3,
      transition: into,
      edgeTransitions: { in: dissolve, out: wipe },
    });
    const plainRight = mergeContinuousClips([left, b])[0];
    expect(plainRight.transition).toBeUndefined();
    expect(plainRight.edgeTransitions).toEqual({ in: dissolve });
  });

  it('widens heads and tails without overlapping other clips of the source', () => {
    const clips = [
      clip('c1', { in: 0, out: 2 }),
      clip('c2', { in: 3, out: 5 }),
      clip('c3', { in: 6, out: 7 }),
    ];
    const result = extendClipEdges(
      clips,
      [
        { kind: 'head', clipId: 'c2', start: 1 },
        { kind: 'tail', clipId: 'c2', end: 9 },
        { kind: 'tail', clipId: 'c3', end: 9 },
        { kind: 'head', clipId: 'c9', start: 0 },
      ],
      { padIn: 0.1, padOut: 0.5, durationOf: () => 8 },
    );
    expect(result.clips.map((c) => [c.in, c.out])).toEqual([
      [0, 2],
      [2, 6],
      [6, 8],
    ]);
    expect(result.changedIds).toEqual(['c2', 'c3']);
  });

  it('joins two pieces between which words come back', () => {
    const result = extendClipEdges(
      [clip('c1', { out: 2 }), clip('c2', { in: 3, out: 5 })],
      [{ kind: 'between', prevId: 'c1', nextId: 'c2' }],
    );
    expect(result).toEqual({ clips: [clip('c1', { out: 5 })], changedIds: ['c1'] });
  });
});

describe('speed and freeze frames', () => {
  it('keeps the same list when the speed does not change', () => {
    const clips = [clip('c1', { speed: 150 })];
    expect(setClipSpeed(clips, 'c1', 150.02)).toBe(clips);
    expect(setClipSpeed(clips, 'c1', 100)[0]).toEqual(clip('c1'));
    expect(setClipSpeed(clips, 'c1', 50, false)[0]).toMatchObject({ speed: 50, keepPitch: false });
    const frozen = [clip('c1', { freezeSec: 2 })];
    expect(setClipSpeed(frozen, 'c1', 50)).toBe(frozen);
    expect(setFreezeLength(frozen, 'c1', 700)[0].freezeSec).toBe(600);
    expect(setFreezeLength(clips, 'c1', 3)).toBe(clips);
  });

  it('puts a freeze frame at "in" before the clip without a split', () => {
    const source = clip('c1', {
      in: 1,
      volume: 50,
      transform: { x: 10, y: 0, scale: 100, rotation: 0 },
    });
    const result = insertFreezeFrame([source], 'c1', 1, { frameRate: 25 });
    expect(result.freezeId).toBe('c2');
    expect(result.secondId).toBeUndefined();
    expect(result.clips[1]).toBe(source);
    expect(result.clips[0]).toEqual({
      id: 'c2',
      sourceId: 's1',
      in: 1,
      out: 1.04,
      transcript: null,
      mask: null,
      trimmedGaps: [],
      windowFinal: true,
      audioEnabled: false,
      transform: { x: 10, y: 0, scale: 100, rotation: 0 },
      freezeSec: 2,
    });
  });

  it('splits the clip around a freeze frame inside it', () => {
    const result = insertFreezeFrame([clip('c1', { gapAfterSec: 1 })], 'c1', 2.01, { holdSec: 3 });
    expect(result.clips.map((c) => [c.id, c.in, c.out, c.freezeSec, c.gapAfterSec])).toEqual([
      ['c1', 0, 2, undefined, undefined],
      ['c2', 2, 2 + 1 / 30, 3, undefined],
      ['c3', 2, 4, undefined, 1],
    ]);
    expect(result.secondId).toBe('c3');
  });

  it('moves a freeze at the last frame back so a whole frame remains', () => {
    const [, freeze] = insertFreezeFrame([clip('c1')], 'c1', 3.99, { frameRate: 10 }).clips;
    expect([freeze.in, freeze.out]).toEqual([3.9, 4]);
  });

  it.each([
    ['c9', 1, 'That clip is no longer in the project.'],
    ['c1', 4, 'The playhead is not over this clip.'],
    ['c2', 1, 'That is already a freeze frame.'],
  ])('refuses a freeze frame on %s at %s', (id, t, reason) => {
    const clips = [clip('c1'), clip('c2', { freezeSec: 1 })];
    expect(insertFreezeFrame(clips, id, t)).toEqual({ clips, freezeId: null, reason });
  });

  it.each([
    [29.97, { num: 30000, den: 1001 }],
    [23.976, { num: 24000, den: 1001 }],
    [25, { num: 25, den: 1 }],
    [12.5, { num: 25, den: 2 }],
    [0, undefined],
  ])('frame rate %s as a fraction', (rate, expected) => {
    expect(frameRateFraction(rate)).toEqual(expected);
  });
});
