import { describe, expect, it } from 'vitest';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';
import type { GroupLook } from '../../project/model/groupLook';
import type { TrackState } from '../../project/model/tracks';
import { carryGroupMembers, frameAspect, normaliseGroupLooks, settleGroups, ungroup } from './groups';

const clip = (id: string, extra: Partial<ProjectClip> = {}): ProjectClip => ({ id, sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [], ...extra });
const member = (id: string, look: GroupLook | undefined, extra: Partial<ProjectClip> = {}) => clip(id, { linkGroupId: 'g1', ...(look ? { groupLook: look } : {}), ...extra });
const text = (id: string, look: GroupLook, style: { x: number; y: number; fontSize: number }): LiftedClip => ({
  ...clip(id, { sourceId: 'text', in: 3600, out: 3602, linkGroupId: 'g1', groupLook: look, text: { ...style, fontFamily: 'Inter' } }),
  connectStartSec: 0,
  videoTrack: 1,
});
const state = (clips: ProjectClip[], lifted: LiftedClip[] = []): TrackState => ({ clips, lifted, headGapSec: 0 });
const fields = (c: ProjectClip) => {
  const { id, sourceId, in: _in, out: _out, transcript: _t, mask: _m, trimmedGaps: _g, ...rest } = c;
  return rest;
};

describe('ungrouping bakes the group look into each member', () => {
  it.each<[string, GroupLook, Partial<ProjectClip>, Record<string, unknown>, boolean]>([
    ['a rotated group turns the offset of its member', { transform: { x: 0, y: 0, scale: 100, rotation: 90 } }, { transform: { x: 10, y: 0, scale: 100, rotation: 0 } }, { transform: { x: 0, y: 17.778, scale: 100, rotation: 90 } }, true],
    ['a scaled, moved group moves and scales its member', { transform: { x: 10, y: 5, scale: 50, rotation: 0 } }, { transform: { x: 20, y: 0, scale: 200, rotation: 0 } }, { transform: { x: 20, y: 5, scale: 100, rotation: 0 } }, true],
    ['opacities multiply', { opacity: 50 }, { opacity: 80 }, { opacity: 40 }, true],
    ['volumes multiply', { volume: 200 }, { volume: 50 }, {}, true],
    ['a member at the default takes the group value', { opacity: 30, volume: 150 }, {}, { opacity: 30, volume: 150 }, true],
    ['a transform pushed past the frame limits is clamped and inexact', { transform: { x: 150, y: 0, scale: 100, rotation: 0 } }, { transform: { x: 100, y: 0, scale: 100, rotation: 0 } }, { transform: { x: 200, y: 0, scale: 100, rotation: 0 } }, false],
    ['speed and keep-pitch stay behind', { speed: 200, keepPitch: false }, {}, {}, true],
  ])('%s', (_name, look, own, expected, exact) => {
    const result = ungroup(state([member('c1', look, own), member('c2', look, { in: 2, out: 4 })]), 'g1');
    expect(fields(result.clips[0]!)).toEqual(expected);
    expect(result.inexact.includes('c1')).toBe(!exact);
    expect(result.clips[1]!.linkGroupId).toBeUndefined();
    expect(result.clips[1]!.groupLook).toBeUndefined();
  });

  it('gives both members that start at the group start its fade-in, and marks them inexact', () => {
    const look: GroupLook = { fadeInSec: 2, fadeOutSec: 1 };
    const lifted: LiftedClip = { ...member('c3', look, { out: 4 }), connectStartSec: 0, videoTrack: 1 };
    const result = ungroup(state([member('c1', look, { fadeInSec: 0.5 }), member('c2', look)], [lifted]), 'g1');
    expect(result.clips.map((c) => [c.fadeInSec, c.fadeOutSec])).toEqual([
      [2, undefined],
      [undefined, 1],
    ]);
    // The upper clip spans the whole group: it takes both fades, each shared with another member.
    expect([result.lifted[0]!.fadeInSec, result.lifted[0]!.fadeOutSec]).toEqual([2, 1]);
    expect(result.inexact.sort()).toEqual(['c1', 'c2', 'c3']);
  });

  it('marks a member inexact when the group fade is longer than the member', () => {
    const look: GroupLook = { fadeOutSec: 3 };
    const result = ungroup(state([member('c1', look), member('c2', look)]), 'g1');
    expect(result.clips[1]!.fadeOutSec).toBe(3);
    expect(result.inexact).toEqual(['c2']);
  });

  it('turns group keyframes into the member keyframes at the times they fall in its source', () => {
    const look: GroupLook = { keyframes: { opacity: [{ t: 1, v: 100 }, { t: 3, v: 0 }] } };
    // The second member plays source 10..12 at twice the speed, from timeline 2 to 3.
    const result = ungroup(state([member('c1', look, { opacity: 50 }), member('c2', look, { in: 10, out: 12, speed: 200 })]), 'g1');
    const [first, second] = result.clips;
    expect(first!.opacity).toBeUndefined();
    expect((first!.keyframes as Record<string, unknown>).opacity).toEqual([
      { t: 0, v: 50 },
      { t: 1, v: 50 },
      { t: 2, v: 25 },
    ]);
    expect((second!.keyframes as Record<string, unknown>).opacity).toEqual([
      { t: 10, v: 50 },
      { t: 12, v: 0 },
    ]);
    expect(result.inexact).toEqual(['c1', 'c2']);
  });

  it('composes a keyed member transform with the group transform at every key time', () => {
    const look: GroupLook = { transform: { x: 10, y: 0, scale: 100, rotation: 0 } };
    const own = { keyframes: { x: [{ t: 0, v: 0 }, { t: 2, v: 20 }] } };
    const result = ungroup(state([member('c1', look, own), member('c2', look)]), 'g1');
    const keys = result.clips[0]!.keyframes as Record<string, { t: number; v: number }[]>;
    expect(keys.x).toEqual([
      { t: 0, v: 10 },
      { t: 2, v: 30 },
    ]);
    expect(keys.scale).toEqual([
      { t: 0, v: 100 },
      { t: 2, v: 100 },
    ]);
    expect(result.clips[0]!.transform).toBeUndefined();
    expect(result.inexact).toContain('c1');
    // The plain member keeps a plain transform, exactly.
    expect(result.clips[1]!.transform).toEqual({ x: 10, y: 0, scale: 100, rotation: 0 });
    expect(result.inexact).not.toContain('c2');
  });

  it.each<[string, GroupLook, { x: number; y: number; fontSize: number }, { x: number; y: number; fontSize: number }, boolean]>([
    ['moved and scaled exactly', { transform: { x: 10, y: -10, scale: 50, rotation: 0 } }, { x: 70, y: 50, fontSize: 100 }, { x: 70, y: 40, fontSize: 50 }, true],
    ['rotated: inexact', { transform: { x: 0, y: 0, scale: 100, rotation: 90 } }, { x: 50, y: 60, fontSize: 100 }, { x: 44.375, y: 50, fontSize: 100 }, false],
    ['pushed off the frame: held at its edge, inexact', { transform: { x: 80, y: 0, scale: 100, rotation: 0 } }, { x: 50, y: 50, fontSize: 100 }, { x: 100, y: 50, fontSize: 100 }, false],
    ['grown past the largest size: held, inexact', { transform: { x: 0, y: 0, scale: 1000, rotation: 0 } }, { x: 50, y: 50, fontSize: 100 }, { x: 50, y: 50, fontSize: 600 }, false],
  ])('a text member is %s', (_name, look, style, expected, exact) => {
    const result = ungroup(state([member('c1', look)], [text('t1', look, style)]), 'g1');
    const baked = result.lifted[0]!.text as { x: number; y: number; fontSize: number; fontFamily: string };
    expect({ x: baked.x, y: baked.y, fontSize: baked.fontSize }).toEqual(expected);
    expect(baked.fontFamily).toBe('Inter');
    expect(result.lifted[0]!.transform).toBeUndefined();
    expect(result.inexact.includes('t1')).toBe(!exact);
  });

  it('leaves a muted member its volume and a hidden one its picture values', () => {
    const look: GroupLook = { opacity: 50, volume: 50, transform: { x: 10, y: 0, scale: 100, rotation: 0 } };
    const result = ungroup(state([member('c1', look, { audioEnabled: false, volume: 80 }), member('c2', look, { videoEnabled: false, opacity: 80 })]), 'g1');
    expect(fields(result.clips[0]!)).toEqual({ audioEnabled: false, volume: 80, opacity: 50, transform: { x: 10, y: 0, scale: 100, rotation: 0 } });
    expect(fields(result.clips[1]!)).toEqual({ videoEnabled: false, opacity: 80, volume: 50 });
  });

  it('only drops the group when it has no look', () => {
    const result = ungroup(state([member('c1', undefined, { opacity: 70 }), member('c2', undefined), clip('c3', { linkGroupId: 'g2' })]), 'g1');
    expect(result.clips.map(fields)).toEqual([{ opacity: 70 }, {}, { linkGroupId: 'g2' }]);
    expect(result.inexact).toEqual([]);
  });

  it('bakes with the frame aspect of the output', () => {
    const look: GroupLook = { transform: { x: 0, y: 0, scale: 100, rotation: 90 } };
    const own = { transform: { x: 10, y: 0, scale: 100, rotation: 0 } };
    const square = ungroup(state([member('c1', look, own), member('c2', look)]), 'g1', frameAspect({ width: 1080, height: 1080 }));
    expect((square.clips[0]!.transform as { y: number }).y).toBe(10);
    expect(frameAspect({ width: 1080, height: 1920 })).toBeCloseTo(0.5625);
    expect(frameAspect(undefined)).toBeCloseTo(16 / 9);
    expect(frameAspect({ width: 0, height: 1080 })).toBeCloseTo(16 / 9);
  });
});

describe('groups after every edit', () => {
  const look: GroupLook = { opacity: 50 };

  it('ungroups a group left with one clip, baking its look into it', () => {
    const settled = settleGroups(state([member('c1', look, { opacity: 80 }), clip('c2')]));
    expect(fields(settled.clips[0]!)).toEqual({ opacity: 40 });
  });

  it('ungroups a lone upper-track member as well, and leaves whole groups alone', () => {
    const lone: LiftedClip = { ...clip('c3', { linkGroupId: 'g2', groupLook: look }), connectStartSec: 0, videoTrack: 1 };
    const before = state([member('c1', look), member('c2', look)], [lone]);
    const settled = settleGroups(before);
    expect(settled.clips).toBe(before.clips);
    expect(fields(settled.lifted[0]!)).toEqual({ connectStartSec: 0, videoTrack: 1, opacity: 50 });
  });

  it('gives back the same state when every group is whole and consistent', () => {
    const before = state([member('c1', look), member('c2', look), clip('c3')]);
    expect(settleGroups(before)).toBe(before);
  });

  it('gives every member the first member’s look and takes a look off a clip in no group', () => {
    const lifted: LiftedClip = { ...member('c4', { opacity: 10 }), connectStartSec: 0, videoTrack: 1 };
    const before = state([clip('c1', { groupLook: look }), member('c2', undefined), member('c3', look)], [lifted]);
    const after = normaliseGroupLooks(before);
    // The first member with a look leads: the storyline before the upper tracks.
    expect([...after.clips, ...after.lifted].map((c) => c.groupLook)).toEqual([undefined, look, look, look]);
    const led = normaliseGroupLooks(state([member('c2', look), member('c3', undefined)], [lifted]));
    expect([...led.clips, ...led.lifted].map((c) => c.groupLook)).toEqual([look, look, look]);
  });
});

describe('upper-track members carried by a storyline move of their group', () => {
  // Storyline c1 (g1) c2 c3 (g1), two seconds each after a one-second head gap: 1, 3 and 5 s.
  const before = { ...state([member('c1', undefined), clip('c2'), member('c3', undefined)]), headGapSec: 1 };
  const upper = (start: number, group?: string): LiftedClip => ({ ...clip('u', group ? { linkGroupId: group } : {}), connectStartSec: start, videoTrack: 1 });
  // Re-anchoring is stood in for by a far-off mark, so each case shows which rule placed the clip.
  const reanchored = (c: LiftedClip): LiftedClip => ({ ...c, connectStartSec: c.connectStartSec! + 100 });
  it.each<[string, LiftedClip, number, number]>([
    ['a member over a moved clip stays over its picture', upper(1.5, 'g1'), 2, 101.5],
    ['a member in the gap after a moved clip keeps its distance from it', upper(7.5, 'g1'), 2, 107.5],
    ['a member over a clip outside the group moves with the block', upper(3.5, 'g1'), 2, 5.5],
    ['a member in the head gap moves with the block', upper(0.5, 'g1'), 2, 2.5],
    ['a member moved back past the start stops at 0', upper(3.5, 'g1'), -4, 0],
    ['a clip of a group that did not move is left to re-anchoring', upper(3.5, 'g2'), 2, 103.5],
    ['a clip in no group is left to re-anchoring', upper(3.5), 2, 103.5],
  ])('%s', (_name, lifted, shift, start) => {
    const now = { ...before, lifted: [lifted] };
    const [carried] = carryGroupMembers(now, now.lifted.map(reanchored), ['c1', 'c3'], new Set(['g1']), shift);
    expect(carried!.connectStartSec).toBeCloseTo(start, 9);
  });
});
