import { describe, expect, it } from 'vitest';
import { cardAtPoint, junctionAt, transitionDropPlan, type DropCard, type DropRules } from './transitionDrop';

const card = (clipId: string, start: number, end: number, extra: Partial<DropCard> = {}): DropCard => ({ clipId, start, end, lifted: false, videoTrack: 0, audioTrack: 0, ...extra });

describe('the card a transition lands on', () => {
  const boxes = [
    { clipId: 'a', left: 100, right: 200, top: 10, bottom: 50 },
    { clipId: 'b', left: 200, right: 300, top: 10, bottom: 50 },
    { clipId: 'up', left: 100, right: 200, top: 60, bottom: 90 },
  ];
  it.each([
    ['inside a card', 150, 30, 'a'],
    ['inside the card of another row', 150, 70, 'up'],
    ['14 px past a card\'s end, beside it', 214, 70, 'up'],
    ['15 px past it', 215, 70, null],
    ['above every row', 150, 5, null],
  ])('%s', (_name, x, y, expected) => {
    expect(cardAtPoint(boxes, x, y)).toBe(expected);
  });
});

describe('the join a transition takes', () => {
  const storyline = [card('a', 0, 4), card('b', 4, 8), card('c', 8.5, 12)];
  // At 100 px/s the reach is 14 px = 0.14 s; a clip of 0.4 s limits it to 0.1 s.
  it.each<[string, DropCard[], string, number, number, object | null]>([
    ['10 px after the start of the second clip', storyline, 'b', 4.1, 100, { outClipId: 'a', inClipId: 'b', at: 4 }],
    ['10 px before the end of the first clip', storyline, 'a', 3.9, 100, { outClipId: 'a', inClipId: 'b', at: 4 }],
    ['in the middle of a long clip', storyline, 'b', 6, 100, null],
    ['at the end of a clip followed by a gap', storyline, 'b', 7.95, 100, null],
    ['a time outside the clip is held to its edge', storyline, 'b', 3, 100, { outClipId: 'a', inClipId: 'b', at: 4 }],
    ['a short clip reaches a quarter of itself', [card('a', 0, 4), card('s', 4, 4.4)], 's', 4.12, 100, null],
    ['without a scale a quarter of a second', storyline, 'b', 4.2, 0, { outClipId: 'a', inClipId: 'b', at: 4 }],
    ['an upper clip meets only its own track', [card('a', 0, 4), card('u', 4, 8, { lifted: true, videoTrack: 1 })], 'u', 4.05, 100, null],
    ['upper clips on one track meet', [card('u1', 0, 4, { lifted: true, videoTrack: 1 }), card('u2', 4, 8, { lifted: true, videoTrack: 1 })], 'u2', 4.05, 100, { outClipId: 'u1', inClipId: 'u2', at: 4 }],
  ])('%s', (_name, cards, clipId, t, pxPerSec, expected) => {
    expect(junctionAt(cards, clipId, t, pxPerSec)).toEqual(expected);
  });
});

describe('what a drop at a join adds', () => {
  const join = { outClipId: 'a', inClipId: 'b', at: 4 };
  const rules = (room: number, allowed = true): DropRules => ({ canAddFade: () => allowed, canAddPicture: () => allowed, maxDuration: () => room });
  it.each<[string, 'fade' | 'dissolve' | 'whip', DropRules, object | null]>([
    ['a fade to black of 2 s', 'fade', rules(6), { key: 'dip:a:b', kind: 'fade', seconds: 2 }],
    ['a fade held to the 1.4 s the join has', 'fade', rules(1.4), { key: 'dip:a:b', kind: 'fade', seconds: 1.4 }],
    ['a dissolve of its 2 s', 'dissolve', rules(6), { key: 'picture:a:b', kind: 'dissolve', seconds: 2 }],
    ['a whip of its 0.4 s', 'whip', rules(6), { key: 'picture:a:b', kind: 'whip', seconds: 0.4 }],
    ['nothing where the join has no room', 'dissolve', rules(0), null],
    ['nothing where the clips refuse it', 'dissolve', rules(6, false), null],
  ])('%s', (_name, kind, given, expected) => {
    const plan = transitionDropPlan(kind, join, given);
    expect(plan && { key: plan.key, kind: plan.kind, seconds: plan.seconds }).toEqual(expected);
  });
});
