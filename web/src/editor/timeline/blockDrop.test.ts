import { describe, expect, it } from 'vitest';
import { placeDroppedBlock } from './blockDrop';

describe('where an effect or a text dropped on the timeline starts', () => {
  const three = () => 3;
  // Clip edges at 0, 4 and 8 s, the playhead at 5.5 s; a tolerance of 0.1 s (10 px at 100 px/s).
  const targets = [0, 4, 8, 5.5];
  it.each<[string, number, (start: number) => number, object]>([
    ['5 px after a clip\'s end starts at that end', 4.05, three, { start: 4, length: 3, guides: [4] }],
    ['an end 5 px before a clip edge ends there', 0.95, three, { start: 1, length: 3, guides: [4] }],
    ['the playhead is a target too', 5.45, three, { start: 5.5, length: 3, guides: [5.5] }],
    ['away from every target it stays where dropped', 2, three, { start: 2, length: 3, guides: [] }],
    ['before the start of the timeline it starts at 0', -1, three, { start: 0, length: 3, guides: [0] }],
  ])('%s', (_name, wanted, lengthAt, expected) => {
    expect(placeDroppedBlock(wanted, lengthAt, targets, 0.1)).toEqual(expected);
  });

  it('snaps by its start alone when a length that follows the start moves the end off its target', () => {
    // Dropped so that its 3 s end meets 8 s; started there (5 s) the block is 2 s long and meets nothing.
    const lengthAt = (start: number) => (start >= 4.5 ? 2 : 3);
    expect(placeDroppedBlock(4.98, lengthAt, [0, 4, 8], 0.1)).toEqual({ start: 4.98, length: 2, guides: [] });
    expect(placeDroppedBlock(4.05, lengthAt, [0, 4, 8], 0.1)).toEqual({ start: 4, length: 3, guides: [4] });
  });
});
