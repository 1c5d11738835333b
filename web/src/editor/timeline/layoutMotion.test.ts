import { describe, expect, it } from 'vitest';
import { planLayoutMotion, type LayoutItem } from './layoutMotion';

const item = (id: string, start: number, end: number): LayoutItem => ({ key: `video:${id}`, clipId: id, lane: 'video', track: 0, start, end });
const three = [item('c1', 0, 2), item('c2', 2, 5), item('c3', 5, 6)];
const mounted = new Set(three.map((i) => i.key));

function plan(next: LayoutItem[], options: { magnet?: boolean; reducedMotion?: boolean; deletedEarlier?: Set<string> } = {}) {
  return planLayoutMotion({
    previous: three,
    next,
    previousPxPerSec: 100,
    pxPerSec: 100,
    magnet: options.magnet ?? false,
    reducedMotion: options.reducedMotion ?? false,
    mounted,
    deletedEarlier: options.deletedEarlier ?? new Set(),
  });
}

describe('layout-change motion', () => {
  it('dissolves a deleted middle clip, then glides the later one left after the hold when the magnet is on', () => {
    const result = plan([item('c1', 0, 2), item('c3', 2, 3)], { magnet: true });
    expect(result.ghosts).toEqual([{ key: 'video:c2', clipId: 'c2', lane: 'video', track: 0, leftPx: 200, widthPx: 300 }]);
    expect(result.slides).toEqual([{ key: 'video:c3', fromDx: 300, fromWidth: 100, toWidth: 100 }]);
    expect(result.timing).toEqual({ delay: 840, duration: 560, easing: 'cubic-bezier(0.6, 0, 0.2, 1)' });
    expect(result.magnetGlide).toBe(true);
  });

  it('only dissolves the ghost when the magnet is off and nothing else moved', () => {
    const result = plan([item('c1', 0, 2), item('c3', 5, 6)]);
    expect(result.ghosts.map((g) => g.key)).toEqual(['video:c2']);
    expect(result.slides).toEqual([]);
    expect(result.magnetGlide).toBe(false);
  });

  it('shows no ghost, slide or fade under reduced motion', () => {
    const result = plan([item('c1', 0, 2), item('c3', 2, 3)], { magnet: true, reducedMotion: true, deletedEarlier: new Set(['video:c9']) });
    expect(result).toMatchObject({ ghosts: [], slides: [], reappearing: [] });
  });

  it('fades back a card that was deleted earlier, and leaves a zoom alone', () => {
    const back = plan([...three, item('c9', 6, 7)], { deletedEarlier: new Set(['video:c9']) });
    expect(back.reappearing).toEqual(['video:c9']);
    const zoom = planLayoutMotion({ previous: three, next: three, previousPxPerSec: 100, pxPerSec: 250, magnet: true, reducedMotion: false, mounted, deletedEarlier: new Set() });
    expect(zoom.ghosts.length + zoom.slides.length + zoom.reappearing.length).toBe(0);
  });
});

describe('the magnet pulls of a glide', () => {
  it('marks each vacated storyline stretch once, neighbours within a pixel as one, and nothing without the magnet', () => {
    const four = [item('c1', 0, 1), item('c2', 1, 2), item('c3', 2.004, 3), item('c4', 3, 4), item('c5', 4, 6)];
    const run = (magnet: boolean) =>
      planLayoutMotion({
        previous: four,
        next: [item('c1', 0, 1), item('c4', 1, 2)],
        previousPxPerSec: 100,
        pxPerSec: 100,
        magnet,
        reducedMotion: false,
        mounted: new Set(four.map((i) => i.key)),
        deletedEarlier: new Set(),
      });
    // c2 and c3 stand 0.4 px apart, c5 after c4, which stays.
    expect(run(true).pulls).toEqual([
      { start: 1, end: 3 },
      { start: 4, end: 6 },
    ]);
    expect(run(false).pulls).toEqual([]);
  });
});
