import { describe, expect, it } from 'vitest';
import { insertedIds, planLayoutMotion, type LayoutItem, type MotionInput, type PendingCut } from './layoutMotion';

/** A storyline card of source s1 whose source time equals its timeline time plus `shift`. */
const item = (id: string, start: number, end: number, shift = 0, lane: 'video' | 'audio' = 'video'): LayoutItem => ({
  key: `${lane}:${id}`,
  clipId: id,
  lane,
  track: 0,
  start,
  end,
  sourceId: 's1',
  sourceIn: start + shift,
  sourceOut: end + shift,
  text: false,
  effect: false,
});
const three = [item('c1', 0, 2), item('c2', 2, 5), item('c3', 5, 6)];
const snapshot = (items: LayoutItem[], px = 100) => {
  const end = Math.max(0, ...items.map((i) => i.end)) * px;
  return { items, pxPerSec: px, laneWidth: end, spaceEndPx: end };
};

function plan(previous: LayoutItem[] | null, next: LayoutItem[], options: Partial<MotionInput> = {}) {
  return planLayoutMotion({
    previous: previous && snapshot(previous),
    next: snapshot(next),
    current: new Map(),
    currentSpacePx: null,
    mounted: new Set((previous ?? []).map((i) => i.key)),
    deletedEarlier: new Map(),
    shownGhosts: [],
    pieceOrigins: new Map(),
    cut: null,
    inserted: new Set(),
    magnet: false,
    magnetJustOn: false,
    liftJustCommitted: false,
    reducedMotion: false,
    now: 10_000,
    ...options,
  });
}

// One clip of 10 s; the cut takes its source 4..6 out, the tail becomes c2 and moves 2 s left.
const whole = [item('c1', 0, 10)];
const cutPieces = [item('c1', 0, 4), item('c2', 4, 8, 2)];
const midCut = (playheadPx: number | null): PendingCut => ({
  layout: { removed: [{ clipId: 'c1', sourceIn: 4, sourceOut: 6 }], pieces: [{ clipId: 'c1', originClipId: 'c1' }, { clipId: 'c2', originClipId: 'c1' }] },
  playheadPx,
});

describe('a deletion', () => {
  it.each([
    { magnet: true, slides: [{ key: 'video:c3', fromDx: 300, fromWidth: 100, toWidth: 100 }], timing: { delay: 840, duration: 560, easing: 'cubic-bezier(0.6, 0, 0.2, 1)' }, pulls: [{ start: 2, end: 5 }] },
    { magnet: false, slides: [], timing: { delay: 300, duration: 400, easing: 'cubic-bezier(0.22, 1, 0.36, 1)' }, pulls: [] },
  ])('with the magnet $magnet: the ghost dissolves where the card was, and the rest glides after the hold only with the magnet', ({ magnet, slides, timing, pulls }) => {
    const next = magnet ? [item('c1', 0, 2), item('c3', 2, 3, 3)] : [item('c1', 0, 2), item('c3', 5, 6)];
    const result = plan(three, next, { magnet });
    expect(result.ghosts).toEqual([expect.objectContaining({ key: 'video:c2', leftPx: 200, widthPx: 300, visualKey: 'video:c2' })]);
    expect(result.slides).toEqual(slides);
    expect(result.timing).toEqual(timing);
    expect(result.magnetGlide).toBe(magnet);
    expect(result.pulls).toEqual(pulls);
    // The used space shrinks with the ripple only; the lane is held as wide until it has.
    expect(result.space).toEqual(magnet ? { from: 600, to: 300, holdPx: 600 } : null);
  });

  it('marks neighbouring vacated stretches within a pixel as one pull', () => {
    const five = [item('c1', 0, 1), item('c2', 1, 2), item('c3', 2.004, 3), item('c4', 3, 4), item('c5', 4, 6)];
    const result = plan(five, [item('c1', 0, 1), item('c4', 1, 2, 2)], { magnet: true });
    expect(result.pulls).toEqual([
      { start: 1, end: 3 },
      { start: 4, end: 6 },
    ]);
  });

  it('lays at most 24 ghosts, and none for cards without a node or already shown', () => {
    const many = Array.from({ length: 30 }, (_, i) => item(`c${i + 1}`, i, i + 1));
    expect(plan(many, []).ghosts).toHaveLength(24);
    const few = plan(three, [item('c1', 0, 2)], {
      mounted: new Set(['video:c1', 'video:c2']),
      shownGhosts: [{ key: 'video:c2', clipId: 'c2', lane: 'video', track: 0, leftPx: 0, widthPx: 3, text: false, effect: false }],
    });
    expect(few.ghosts).toEqual([]);
    expect(few.deleted.map((i) => i.key)).toEqual(['video:c2']);
  });
});

describe('a word cut in the middle of a clip', () => {
  it('dissolves the removed piece inside the old card, slides the tail from its place there, and the playhead rides with it', () => {
    const result = plan(whole, cutPieces, { cut: midCut(700) });
    expect(result.ghosts).toEqual([
      expect.objectContaining({ key: 'video:c1@4.000000', leftPx: 400, widthPx: 200, visualKey: 'video:c1', offsetPx: 400, originalWidthPx: 1000, sourceIn: 4, sourceOut: 6 }),
    ]);
    // The head keeps its place inside the old card, so only the tail moves.
    expect(result.slides).toEqual([{ key: 'video:c2', fromDx: 200, fromWidth: 400, toWidth: 400 }]);
    // 7 s of the old card is 1 s into the tail, which now starts at 4 s.
    expect(result.playhead).toEqual({ from: 700, to: 500 });
    expect(result.timing).toEqual({ delay: 300, duration: 400, easing: 'cubic-bezier(0.22, 1, 0.36, 1)' });
    expect(result.magnetGlide).toBe(false);
    expect(result.pieceOrigins).toEqual([['video:c2', 'video:c1']]);
  });

  it.each([
    { name: 'stays when the announcement says so', playheadPx: null },
    { name: 'stays when it stood more than 2 px off every piece', playheadPx: 1003 },
    { name: 'stays when its piece did not move', playheadPx: 200 },
  ])('the playhead $name', ({ playheadPx }) => {
    expect(plan(whole, cutPieces, { cut: midCut(playheadPx) }).playhead).toBeNull();
  });

  it('undone, the clip grows back: the pieces slide into it, the removed part is revealed after them and the card waits hidden', () => {
    const result = plan(cutPieces, whole, { pieceOrigins: new Map([['video:c2', 'video:c1']]) });
    expect(result.ghosts).toEqual([]);
    expect(result.hidden).toEqual(['video:c1']);
    const restores = result.restores.map((g) => ({ key: g.key, leftPx: g.leftPx, widthPx: g.widthPx, offsetPx: g.offsetPx, keyframes: g.animation?.keyframes[0], delay: g.animation?.options.delay }));
    expect(restores).toEqual([
      { key: 'restore:video:c1', leftPx: 0, widthPx: 400, offsetPx: 0, keyframes: { transform: 'translateX(0px)' }, delay: undefined },
      { key: 'restore:video:c2', leftPx: 600, widthPx: 400, offsetPx: 600, keyframes: { transform: 'translateX(-200px)' }, delay: undefined },
      { key: 'restore:video:c1@4.000000', leftPx: 400, widthPx: 200, offsetPx: 400, keyframes: { opacity: 0, transform: 'scale(0.96)', filter: 'blur(5px)' }, delay: 400 },
    ]);
    expect(result.timing).toEqual({ delay: 0, duration: 400, easing: 'cubic-bezier(0.64, 0, 0.78, 0)' });
    expect(result.slides).toEqual([]);
  });

  it('undone without the record of the cut, the tail still merges back into the card of its source that grew', () => {
    expect(plan(cutPieces, whole).restores.map((g) => g.key)).toEqual(['restore:video:c1', 'restore:video:c2', 'restore:video:c1@4.000000']);
  });

  it('drops a cut ghost still shown once its stretch is back', () => {
    const cut = plan(whole, cutPieces, { cut: midCut(null) });
    const back = plan(cutPieces, whole, { shownGhosts: cut.ghosts });
    expect(back.dropped).toEqual(['video:c1@4.000000']);
  });
});

describe('cards that come back', () => {
  it('fade in when inserted or back unchanged after a deletion, for no longer than the ghost had dissolved', () => {
    const c9 = item('c9', 6, 7);
    const inserted = plan(three, [...three, c9], { inserted: new Set(['c9']) });
    expect(inserted.reappearing).toEqual([{ key: 'video:c9', duration: 300, delay: 0 }]);
    const undone = plan(three, [...three, c9], { deletedEarlier: new Map([['video:c9', { item: c9, at: 9_900 }]]) });
    expect(undone.reappearing).toEqual([{ key: 'video:c9', duration: 100, delay: 0 }]);
    const elsewhere = plan(three, [...three, c9], { deletedEarlier: new Map([['video:c9', { item: item('c9', 1, 2), at: 0 }]]) });
    expect(elsewhere.reappearing).toEqual([]);
  });

  it('counts an insert only within a second of its announcement', () => {
    expect([...insertedIds({ ids: ['c9'], at: 1000 }, 2000)]).toEqual(['c9']);
    expect([...insertedIds({ ids: ['c9'], at: 1000 }, 2001)]).toEqual([]);
  });
});

describe('what plays nothing', () => {
  it.each([
    { name: 'reduced motion', previous: three, next: [item('c1', 0, 2), item('c3', 2, 3, 3)], options: { reducedMotion: true, magnet: true, cut: midCut(100) } },
    { name: 'the first layout', previous: null, next: three, options: {} },
    { name: 'a move without deletion', previous: three, next: [item('c1', 0, 2), item('c3', 2, 3, 3), item('c2', 3, 6, -1)], options: {} },
  ])('$name', ({ previous, next, options }) => {
    const result = plan(previous, next, options);
    expect(result.ghosts.length + result.slides.length + result.restores.length + result.reappearing.length + result.pulls.length).toBe(0);
    expect(result.space).toBeNull();
    expect(result.playhead).toBeNull();
  });
});

describe('the magnet pulling without a deletion', () => {
  it('shows the gaps that closed when it was just switched on, and where cards came down when it was on', () => {
    const gapped = [item('c1', 0, 2), item('c2', 3, 5)];
    expect(plan(gapped, [item('c1', 0, 2), item('c2', 2, 4, 1)], { magnet: true, magnetJustOn: true }).pulls).toEqual([{ start: 2, end: 3 }]);
    const upper = { ...item('c2', 2, 3), track: 1 };
    const down = [item('c1', 0, 2), item('c2', 2, 3), item('c3', 3, 4, 2)];
    const before = [item('c1', 0, 2), upper, item('c3', 5, 6)];
    expect(plan(before, down, { magnet: true }).pulls).toEqual([{ start: 2, end: 3 }]);
    expect(plan(before, down, { magnet: true, liftJustCommitted: true }).pulls).toEqual([]);
  });
});
