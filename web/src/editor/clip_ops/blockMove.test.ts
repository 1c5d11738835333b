import { describe, expect, it } from 'vitest';
import type { ProjectClip } from '../../project/model/clips';
import { dropMediaAt, headRoomForMove, moveClipBlock } from './blockMove';
import { storylineStarts } from './gaps';

/** Two-second clips; a number after the id is its gap, a "g" name its link group. */
function storyline(line: string): ProjectClip[] {
  return line.split(' ').map((token) => {
    const [id, ...rest] = token.split(':');
    const clip: ProjectClip = {
      id,
      sourceId: 's1',
      in: 0,
      out: 2,
      transcript: null,
      mask: null,
      trimmedGaps: [],
    };
    for (const part of rest) {
      if (part.startsWith('g')) clip.linkGroupId = part;
      else clip.gapAfterSec = Number(part);
    }
    return clip;
  });
}

const layout = (clips: ProjectClip[], head: number) => {
  const { starts } = storylineStarts(clips, head);
  return clips.map((c, i) => `${c.id}@${+starts[i].toFixed(3)}`).join(' ');
};

describe('moveClipBlock', () => {
  it.each([
    [
      'stays home, shifted within its room',
      'c1:1 c2 c3',
      0,
      ['c2'],
      2.5,
      0,
      [],
      'c1@0 c2@2.5 c3@5',
      false,
    ],
    [
      'snaps to the end of the clip before rather than a target as near',
      'c1:1 c2',
      0,
      ['c2'],
      2.05,
      0.1,
      [{ at: 2.1 }],
      'c1@0 c2@2',
      true,
    ],
    [
      'snaps its end to a target',
      'c1:3 c2',
      0,
      ['c2'],
      3.1,
      0.2,
      [{ at: 5.2 }],
      'c1@0 c2@3.2',
      true,
    ],
    [
      'moves the last clip into a gap without a trailing gap',
      'c1:3 c2:1 c3',
      0,
      ['c3'],
      2.5,
      0,
      [],
      'c1@0 c3@2.5 c2@5',
      false,
    ],
    [
      'goes to the nearer room over the middle of another clip',
      'c1 c2 c3',
      0,
      ['c1'],
      3,
      0,
      [],
      'c2@0 c3@2 c1@4',
      false,
    ],
    [
      'inserts at a cut and pushes later clips back',
      'c1 c2 c3 c4',
      0,
      ['c4'],
      2.2,
      0,
      [],
      'c1@0 c4@2 c2@4 c3@6',
      false,
    ],
    ['closes a gap below 2 ms', 'c1:1 c2', 0, ['c2'], 2.001, 0, [], 'c1@0 c2@2', false],
    [
      'goes to the end of the rest for a time that is not a number',
      'c1 c2 c3',
      0,
      ['c1'],
      Number.NaN,
      0,
      [],
      'c2@0 c3@2 c1@4',
      false,
    ],
    [
      'stays when it is last and the time is not a number',
      'c1 c2:1',
      0.5,
      ['c2'],
      Number.NaN,
      0,
      [],
      'c1@0.5 c2@2.5',
      false,
    ],
    [
      'moves a block with its inner gaps',
      'c1 c2:0.5 c3 c4:2 c5',
      0,
      ['c2', 'c3'],
      0,
      0,
      [],
      'c2@0 c3@2.5 c1@4.5 c4@6.5 c5@10.5',
      false,
    ],
  ])('%s', (_, line, head, ids, wanted, tolerance, targets, expected, snapped) => {
    const result = moveClipBlock(storyline(line), head, ids, wanted, tolerance, targets);
    expect(layout(result.clips, result.headGap)).toBe(expected);
    expect(result.snapped).toBe(snapped);
    expect(result.movedIds).toEqual(ids);
    const tail = result.clips[result.clips.length - 1];
    if (!ids.includes(tail.id)) expect(tail.gapAfterSec).toBeUndefined();
  });

  it.each([0, 1.5, 3, 4.9, 7, 100])(
    'with the magnet on leaves no gaps and skips link groups (to %s)',
    (wanted) => {
      const clips = storyline('c1 c2:g1 c3:g1 c4:g1 c5');
      const result = moveClipBlock(clips, 0, ['c5'], wanted, 0.1, [{ at: 3 }], true);
      const ids = result.clips.map((c) => c.id);
      expect(result.clips.every((c) => c.gapAfterSec === undefined)).toBe(true);
      expect(result.headGap).toBe(0);
      const at = ids.indexOf('c5');
      expect(['c2', 'c3'].includes(ids[at - 1]) && ['c3', 'c4'].includes(ids[at + 1])).toBe(false);
      expect([...ids].sort()).toEqual(['c1', 'c2', 'c3', 'c4', 'c5']);
    },
  );

  it('keeps the moved clip out of a link group without the magnet', () => {
    const result = moveClipBlock(storyline('c1 c2:g1 c3:g1 c4'), 0, ['c1'], 3);
    expect(result.clips.map((c) => c.id)).toEqual(['c2', 'c3', 'c1', 'c4']);
    expect(result.insertIndex).toBe(2);
  });

  it('hands a head block trailing gap to the head gap of the rest', () => {
    const result = moveClipBlock(storyline('c1:1 c2 c3'), 0, ['c1'], 7);
    expect(layout(result.clips, result.headGap)).toBe('c2@1 c3@3 c1@7');
    expect(result).toMatchObject({ headGap: 1, insertIndex: 2, gapBefore: 2, gapAfter: 0 });
  });

  it.each([
    [[], 'Nothing to move.'],
    [['c1', 'c9'], 'That clip is no longer in the project.'],
    [['c1', 'c3'], 'Ungroup the clips to drag them separately.'],
  ])('refuses %j', (ids, reason) => {
    const clips = storyline('c1 c2 c3');
    expect(moveClipBlock(clips, 0.5, ids, 1)).toEqual({
      clips,
      headGap: 0.5,
      movedIds: [],
      insertIndex: -1,
      gapBefore: 0,
      gapAfter: 0,
      snapped: false,
      reason,
    });
  });
});

describe('dropMediaAt', () => {
  it('adds the files at the end and moves them to the time as one block', () => {
    const result = dropMediaAt(
      storyline('c1 c2'),
      0,
      [
        { sourceId: 'a', duration: 1 },
        { sourceId: 'b', duration: 0 },
        { sourceId: 'c', duration: 1 },
      ],
      2,
      0,
      [],
      ['c3'],
    );
    expect(result.newIds).toEqual(['c4', 'c5']);
    expect(result.skipped).toBe(1);
    expect(layout(result.clips, result.headGap)).toBe('c1@0 c4@2 c5@3 c2@4');
  });

  it('refuses when no file could be added', () => {
    const clips = storyline('c1');
    expect(dropMediaAt(clips, 0, [{ sourceId: 'a', duration: Number.NaN }], 0)).toMatchObject({
      clips,
      newIds: [],
      skipped: 1,
      insertIndex: -1,
      reason: 'Those files cannot be added to the timeline.',
    });
  });
});

describe('headRoomForMove', () => {
  it.each([
    [1, 2, { head: 3 }, false, { headGap: 4, targetSec: 5 }],
    [1, -2, { head: 0.5 }, false, { headGap: 1.5, targetSec: 0 }],
    [1, 2, { head: 3 }, true, { headGap: 1, targetSec: 2 }],
    [1, 2, { head: 4000 }, false, { headGap: 1, targetSec: 2 }],
    [1, 2, {}, false, { headGap: 1, targetSec: 2 }],
    [1, Number.NaN, { head: 3 }, false, { headGap: 1, targetSec: Number.NaN }],
  ])('head %s, start %s, dwell %j, magnet %s', (head, wanted, dwell, magnetic, expected) => {
    expect(headRoomForMove(head, wanted, dwell, magnetic)).toEqual(expected);
  });
});
