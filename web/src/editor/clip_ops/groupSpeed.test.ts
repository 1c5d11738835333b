import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { isTextClip } from '../../project/model/clips';
import { clip, lifted } from './__fixtures__/timelineClips';
import { groupSpeedRange, setGroupSpeed, speedForLength, type GroupMemberKind } from './groupSpeed';

const kindOf = (c: ProjectClip): GroupMemberKind => (isTextClip(c) || c.sourceId === 'title' ? 'held' : 'media');
const g = { linkGroupId: 'g1' };

describe('groupSpeedRange', () => {
  it('keeps every member within 400.05 %: a member at 300 % caps the group at 133.35 %', () => {
    const storyline = [clip('a', 0, 6, { ...g, speed: 300 }), clip('b', 0, 4, g)];
    const range = groupSpeedRange(storyline, [], 'g1', kindOf, 0);
    expect(range.max).toBeCloseTo(133.35, 6);
    expect(range.min).toBeCloseTo(25, 6);
  });

  it('lets a storyline part move only into the gap before it: a title 2 s ahead over a 1 s gap gives 200 %', () => {
    const storyline = [clip('x', 0, 1, { gapAfterSec: 1 }), clip('a', 0, 10, g)];
    const title = lifted('t', 0, 3, 1, { ...g, sourceId: 'title' });
    expect(groupSpeedRange(storyline, [title], 'g1', kindOf, 0).max).toBeCloseTo(200, 6);
    expect(groupSpeedRange(storyline, [{ ...title, connectStartSec: 1 }], 'g1', kindOf, 0).max).toBeCloseTo(400, 6);
  });
});

describe('setGroupSpeed', () => {
  it('halving the speed doubles a held member and its keyframe distances, and halves media speed', () => {
    const title = lifted('t', 0, 2, 1, { ...g, sourceId: 'title', in: 1, out: 3, keyframes: { opacity: [{ t: 2, v: 50 }] } });
    const storyline = [clip('a', 0, 4, { ...g, speed: 200 })];
    const edit = setGroupSpeed(storyline, 0, [title], 'g1', 50, true, kindOf);
    expect(edit.storyline[0]).toMatchObject({ groupLook: { speed: 50 } });
    expect(edit.storyline[0].speed).toBeUndefined();
    expect(edit.lifted[0]).toMatchObject({ in: 1, out: 5, keyframes: { opacity: [{ t: 3, v: 50 }] } });
  });

  it('changes nothing at the same speed and pitch, and one edit records a pitch change', () => {
    const storyline = [clip('a', 0, 4, g)];
    expect(setGroupSpeed(storyline, 0, [], 'g1', 100, true, kindOf).storyline).toBe(storyline);
    const slower = setGroupSpeed(storyline, 0, [], 'g1', 50, true, kindOf);
    const unpitched = setGroupSpeed(slower.storyline, 0, [], 'g1', 50, false, kindOf);
    expect(unpitched.storyline[0]).toMatchObject({ speed: 50, groupLook: { speed: 50, keepPitch: false } });
  });
});

describe('speedForLength', () => {
  it.each([
    [100, 4, 2, 1, 200],
    [100, 4, 100, 1, 25],
    [150, 4, 0, 1, 150],
    [100, 3, 2, 0.1, 150],
  ])('at %d %% a %d s clip made %d s long plays at %d %%', (speed, from, to, step, want) => {
    expect(speedForLength(speed, from, to, step)).toBeCloseTo(want, 6);
  });
});
