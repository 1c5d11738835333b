import { describe, expect, it } from 'vitest';
import { groupKeyDiamonds, groupKeyframeMarks, groupSlabs, withOpenGroupApart, withWholeGroups, type GroupCard } from './groupSlabs';
import { clickSelection, timelineRanges, type ClipLaneRef } from '../clip_ops/timelineModel';
import { openGroupOf } from '../workspace/useOpenGroup';
import type { LiftedClip, ProjectClip } from '../../project/model/clips';

const card = (clipId: string, lane: GroupCard['lane'], track: number, leftPct: number, widthPct: number, groupId = 'g1'): GroupCard => ({
  clipId,
  groupId,
  lane,
  track,
  start: leftPct,
  leftPct,
  widthPct,
});

/** Slabs as `lane:track edge left+width [main]`, in the order they come. */
const drawn = (cards: GroupCard[], open: string | null = null) =>
  groupSlabs(cards, open).map((s) => `${s.groupId} ${s.lane}:${s.track} ${s.edge} ${s.leftPct}+${s.widthPct}${s.main ? ' main' : ''}${s.open ? ' open' : ''}`);

describe('groupSlabs', () => {
  it.each<[string, GroupCard[], string[]]>([
    ['two touching storyline clips: one slab across both', [card('a', 'video', 0, 10, 20), card('b', 'video', 0, 30, 20)], ['g1 video:0 single 10+40 main']],
    ['a lone card is no group on the timeline', [card('a', 'video', 0, 10, 20)], []],
    [
      'pictures on tracks 0 and 2: every row between, the highest on top',
      [card('a', 'video', 0, 10, 20), card('b', 'video', 2, 20, 20)],
      ['g1 video:2 top 10+30 main', 'g1 video:1 mid 10+30', 'g1 video:0 bottom 10+30'],
    ],
    [
      'sounds on audio rows 0 and 1: the lowest track drawn on top',
      [card('a', 'audio', 0, 0, 50), card('b', 'audio', 1, 50, 10)],
      ['g1 audio:0 top 0+60 main', 'g1 audio:1 bottom 0+60'],
    ],
    [
      'a picture and a detached sound: the video slab is the one with the label',
      [card('a', 'video', 0, 0, 20), card('a', 'audio', 0, 5, 20)],
      ['g1 video:0 single 0+20 main', 'g1 audio:0 single 5+20'],
    ],
    [
      'two groups keep apart',
      [card('a', 'video', 0, 0, 10), card('b', 'video', 0, 10, 10), card('c', 'video', 0, 50, 10, 'g2'), card('d', 'video', 1, 55, 10, 'g2')],
      ['g1 video:0 single 0+20 main', 'g2 video:1 top 50+15 main', 'g2 video:0 bottom 50+15'],
    ],
  ])('%s', (_, cards, expected) => {
    expect(drawn(cards)).toEqual(expected);
  });

  it('names the clip count, leads with the earliest member and marks only the open group open', () => {
    const slabs = groupSlabs([card('late', 'video', 0, 40, 10), card('early', 'video', 1, 5, 10), card('x', 'video', 0, 60, 5, 'g2'), card('y', 'video', 0, 65, 5, 'g2')], 'g1');
    expect(slabs.map((s) => [s.groupId, s.count, s.leadId, s.open])).toEqual([
      ['g1', 2, 'early', true],
      ['g1', 2, 'early', true],
      ['g2', 2, 'x', false],
    ]);
  });
});

const clip = (id: string, group?: string): ProjectClip => ({
  id,
  sourceId: 's1',
  in: 0,
  out: 2,
  transcript: null,
  mask: null,
  trimmedGaps: [],
  ...(group ? { linkGroupId: group } : {}),
});

describe('the open group', () => {
  const storyline = [clip('a', 'g1'), clip('b', 'g1'), clip('c', 'g2'), clip('d', 'g2')];
  const ranges = timelineRanges(storyline, [], 0);

  it.each<[string, string | null, string, string[]]>([
    ['no open group: a click takes the whole group', null, 'b', ['a', 'b']],
    ['its own group open: a member is taken alone', 'g1', 'b', ['b']],
    ['another group open: this one stays whole', 'g2', 'b', ['a', 'b']],
  ])('%s', (_, open, clicked, expected) => {
    const next = clickSelection([], null, { clipId: clicked, lane: 'video' }, 'plain', withOpenGroupApart(ranges, open));
    expect(next.selection.map((e) => e.clipId)).toEqual(expected);
  });

  it('leaves the ranges as they are when the open group has no clip on them', () => {
    expect(withOpenGroupApart(ranges, 'g9')).toBe(ranges);
  });

  it.each<[string, string | null, ProjectClip[], LiftedClip[], string | null]>([
    ['stays open while a member remains', 'g1', storyline, [], 'g1'],
    ['closes once no clip of it remains', 'g1', [clip('a'), clip('b')], [], null],
    ['stays open for a member on an upper track', 'g3', [clip('a')], [{ ...clip('e', 'g3'), connectStart: 1, videoTrack: 1 } as unknown as LiftedClip], 'g3'],
    ['nothing open stays nothing', null, storyline, [], null],
  ])('%s', (_, open, clips, lifted, expected) => {
    expect(openGroupOf(open, clips, lifted)).toBe(expected);
  });
});

describe('a rubber band over groups', () => {
  const storyline = [clip('a', 'g1'), clip('b', 'g1'), clip('c'), clip('d', 'g2'), clip('e', 'g2'), { ...clip('f', 'g3') }];
  const ranges = timelineRanges(storyline, [], 0);
  const hit = (clipId: string, lane: ClipLaneRef['lane'] = null): ClipLaneRef => ({ clipId, lane });

  it.each<[string, ClipLaneRef[], string | null, string[]]>([
    ['a band over one member picks its whole group', [hit('b')], null, ['a', 'b']],
    ['a band over one lane of a member picks the members whole', [hit('a', 'audio')], null, ['a', 'b']],
    ['a band over two groups and a clip between picks each once', [hit('b'), hit('c'), hit('d'), hit('a')], null, ['a', 'b', 'c', 'd', 'e']],
    ['members of the open group are picked one by one', [hit('b', 'audio')], 'g1', ['b:audio']],
    ['the open group does not open the others', [hit('b'), hit('e')], 'g1', ['b', 'd', 'e']],
    ['a group with one clip left is no group to widen to', [hit('f', 'video')], null, ['f:video']],
  ])('%s', (_, hits, open, expected) => {
    const picked = withWholeGroups(hits, withOpenGroupApart(ranges, open));
    expect(picked.map((e) => (e.lane ? `${e.clipId}:${e.lane}` : e.clipId))).toEqual(expected);
  });
});

describe('group keys', () => {
  it.each<[string, Record<string, { t: number }[]> | undefined, { start: number; end: number } | undefined, { picture: number[]; sound: number[] } | null]>([
    ['picture and sound keys apart, each second once, in order', { scale: [{ t: 3 }, { t: 1 }], opacity: [{ t: 1 }], volume: [{ t: 2 }] }, { start: 4, end: 8 }, { picture: [1, 3], sound: [2] }],
    ['keys past the span are left out', { x: [{ t: 1 }, { t: 5 }] }, { start: 0, end: 4 }, { picture: [1], sound: [] }],
    ['a look without keys', undefined, { start: 0, end: 4 }, null],
    ['a group with nothing on the timeline', { x: [{ t: 1 }] }, undefined, null],
  ])('%s', (_, keyframes, span, expected) => {
    expect(groupKeyframeMarks(keyframes, span)).toEqual(expected);
  });

  // Lead card a: seconds 2..4 at 10 %..30 % of the lane, so 10 % a second; the group spans 2..8 and
  // its slab 10 %..70 %: a key 1 s in sits at 20 % of the lane, a sixth across the slab.
  const lead = { start: 2, end: 4, leftPct: 10, widthPct: 20 };
  const marks = { picture: [1], sound: [3], spanStart: 2, spanLength: 6 };
  const where = (cards: GroupCard[], open: string | null = null) =>
    [...groupKeyDiamonds(groupSlabs(cards, open), () => marks, () => lead)].map(([slab, keys]) => `${slab}: ${keys.map((k) => `${k.lane}@${+k.slabPct.toFixed(3)}`).join(' ')}`);
  it.each<[string, GroupCard[], string | null, string[]]>([
    ['pictures alone: both kinds of key on the focusable slab, placed through the lead card', [card('a', 'video', 0, 10, 20), card('b', 'video', 0, 30, 40)], null, ['g1:video:0: video@16.667 audio@50']],
    [
      'with a sound slab, the sound keys go there and the picture keys stay on the top picture row',
      [card('a', 'video', 1, 10, 20), card('b', 'video', 0, 30, 40), card('a', 'audio', 0, 10, 20), card('b', 'audio', 0, 30, 40)],
      null,
      ['g1:video:1: video@16.667', 'g1:audio:0: audio@50'],
    ],
    ['the open group draws none', [card('a', 'video', 0, 10, 20), card('b', 'video', 0, 30, 40)], 'g1', []],
  ])('%s', (_, cards, open, expected) => {
    expect(where(cards, open)).toEqual(expected);
  });
});
