import { describe, expect, it } from 'vitest';
import type { ProjectSource } from '../../project/model/sources';
import { droppableMedia, poolDragStarted, poolDropScale } from './poolDrop';

describe('the scale of a pool drop', () => {
  it.each([
    // An empty timeline: the block alone fills 75% of the viewport.
    [{ viewportPx: 1000, durationSec: 0, contentPx: 0, blockSec: 6 }, 125],
    // Fitted at 250 px/s, 4 s of project and 1 s of file: 150 px/s.
    [{ viewportPx: 1000, durationSec: 4, contentPx: 1000, blockSec: 1 }, 150],
    // A view already further out than that stays.
    [{ viewportPx: 1000, durationSec: 4, contentPx: 200, blockSec: 1 }, 50],
    // The largest scale of the grown duration caps it.
    [{ viewportPx: 1000, durationSec: 0, contentPx: 0, blockSec: 0.1, maxPxPerSec: 1000 }, 1000],
    // Nothing to fit: the view as it is, or none at all.
    [{ viewportPx: 0, durationSec: 4, contentPx: 800, blockSec: 1 }, 200],
    [{ viewportPx: 0, durationSec: 0, contentPx: 0, blockSec: 1 }, null],
  ])('%o gives %s px/s', (input, expected) => {
    expect(poolDropScale(input)).toBe(expected);
  });
});

describe('pool drags and their media', () => {
  it('starts a drag at 4 px of movement in any direction', () => {
    expect([poolDragStarted(3, 2), poolDragStarted(0, -4), poolDragStarted(-3, 3)]).toEqual([false, true, true]);
  });

  it('leaves out unknown ids, repeats and files without a positive duration', () => {
    const file = (id: string, duration: number): ProjectSource => ({ id, sourcePath: `/m/${id}.mp4`, proxyPath: `/m/${id}.mp4`, info: { duration, hasVideo: true, hasAudio: false } }) as ProjectSource;
    const sources = [file('s1', 2), file('s2', 0), file('s3', Number.NaN), file('s4', 1)];
    expect(droppableMedia(['s4', 's2', 'nope', 's1', 's4', 's3'], sources).map((m) => [m.sourceId, m.duration, m.hasAudio])).toEqual([
      ['s4', 1, false],
      ['s1', 2, false],
    ]);
  });
});
