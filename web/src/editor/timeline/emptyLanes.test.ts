import { describe, expect, it } from 'vitest';
import { clip, lifted } from '../clip_ops/__fixtures__/timelineClips';
import { emptySpaceRanges, emptyTrackRows, rowMask, spaceMask } from './emptyLanes';

describe('emptySpaceRanges', () => {
  it.each([
    ['the head gap and a gap between clips', 1, [clip('c1', 0, 2, { gapAfterSec: 1 }), clip('c2', 0, 2)], [], [[0, 1], [3, 4]]],
    ['only the part of a gap no upper-track clip covers', 0, [clip('c1', 0, 2, { gapAfterSec: 2 }), clip('c2', 0, 2)], [lifted('u1', 1.5, 1)], [[2.5, 4]]],
    ['no gap that a detached sound fills', 0, [clip('c1', 0, 2, { gapAfterSec: 1 }), clip('c2', 0, 2, { linked: false, audioOffsetSec: -1 })], [], []],
    ['the space after the storyline before a later upper-track clip', 0, [clip('c1', 0, 2)], [lifted('u1', 3, 1)], [[2, 3]]],
    ['no sliver of a thousandth of a second', 0, [clip('c1', 0, 2, { gapAfterSec: 0.001 }), clip('c2', 0, 2)], [], []],
  ])('finds %s', (_name, head, clips, layers, expected) => {
    expect(emptySpaceRanges(clips, head, layers).map((s) => [+s.start.toFixed(6), +s.end.toFixed(6)])).toEqual(expected);
  });
});

describe('emptyTrackRows', () => {
  const row = (track: number, cards = 0) => ({ track, cards: Array.from({ length: cards }) });
  it.each([
    ['rows without cards other than each main track', [row(2, 1), row(1), row(0)], [row(0), row(1), row(2, 1)], null, ['video:1', 'audio:1']],
    ['not the main tracks even when empty', [row(0)], [row(0)], null, []],
    ['not the audio row a recording is drawn on', [row(0, 1)], [row(0, 1), row(1)], 1, []],
  ])('lists %s', (_name, video, audio, live, expected) => {
    expect(emptyTrackRows(video, audio, live).map((e) => `${e.lane}:${e.track}`)).toEqual(expected);
  });
});

describe('the masks between empty space and empty tracks', () => {
  it('hides the hatch over the empty rows, in order, and shows it elsewhere', () => {
    expect(rowMask([{ top: 60, bottom: 100 }, { top: 10, bottom: 30 }])).toBe(
      'linear-gradient(to bottom, #000 0, #000 10px, transparent 10px, transparent 30px, #000 30px, #000 60px, transparent 60px, transparent 100px, #000 100px)',
    );
    expect(rowMask([])).toBe('none');
  });

  it('hides an empty track where empty space lies along the lane', () => {
    expect(spaceMask([{ start: 2, end: 3 }], 10)).toBe('linear-gradient(to right, #000 0, #000 20%, transparent 20%, transparent 30%, #000 30%)');
    expect(spaceMask([{ start: 2, end: 3 }], 0)).toBe('none');
  });
});
