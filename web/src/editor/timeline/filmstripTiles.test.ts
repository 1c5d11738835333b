import { describe, expect, it } from 'vitest';
import {
  batchMode,
  clipTileSlots,
  highestLevel,
  nextBatch,
  seekBatchArgs,
  tileCount,
  tileFallbacks,
  tileIndex,
  tileLevelFor,
  tileWidthPx,
  wantedTiles,
  windowBatchArgs,
} from './filmstripTiles';

describe('the tile ladder', () => {
  it('gives a 10 s source level 6 at the top and 10 one-second tiles at level 2', () => {
    expect(highestLevel(10)).toBe(6);
    expect(tileCount(2, 10)).toBe(10);
    expect(tileIndex(9.9999, 2, 10)).toBe(9);
    expect(highestLevel(0.2)).toBe(0);
  });

  it.each([
    [80 / 40, 10, 3],
    [0.2, 10, 0],
    [1000, 10, 6],
  ])('shows %s s per tile of a %s s source at level %s', (seconds, duration, level) => {
    expect(tileLevelFor(seconds, duration)).toBe(level);
  });

  it.each([
    [16 / 9, 100],
    [undefined, 100],
    [0.25, 32],
    [4, 180],
  ])('makes tiles of aspect %s %s px wide', (aspect, width) => {
    expect(tileWidthPx(aspect)).toBe(width);
  });

  it('stands in with coarser, then finer, then earlier tiles', () => {
    expect(tileFallbacks(2, 5, 4)).toEqual([
      [2, 5],
      [3, 2],
      [4, 1],
      [1, 10],
      [2, 4],
    ]);
  });
});

describe('slots and wanted tiles', () => {
  it('shows half as many slots for a clip played at 2x, each over twice the source time', () => {
    const base = { sourceIn: 0, sourceOut: 8, pxPerSec: 50, tileWidthPx: 100, fromPx: 0, toPx: 10_000 };
    const normal = clipTileSlots({ ...base, rate: 1 });
    const fast = clipTileSlots({ ...base, rate: 2 });
    expect(normal).toHaveLength(4);
    expect(fast).toHaveLength(2);
    expect(normal.map((s) => s.time)).toEqual([1, 3, 5, 7]);
    expect(fast.map((s) => s.time)).toEqual([2, 6]);
  });

  it('asks for the tiles nearest the view centre first', () => {
    const wanted = wantedTiles({
      cards: [{ start: 0, sourceIn: 0, sourceOut: 10, rate: 1 }],
      viewport: { pxPerSec: 100, width: 400, scrollLeft: 300 },
      tileWidthPx: 100,
      duration: 10,
      marginPx: 100,
    });
    expect(wanted.level).toBe(2);
    expect(wanted.indices).toEqual([4, 5, 3, 6, 2, 7]);
  });

  it('asks for the last tile of a card that ends short of the range when that tile reaches into it, and for none of cards past it', () => {
    // The range is 1000-1400 px. The first card ends at 990 px, but its last slot is a whole tile
    // wide (950-1050 px); the last card starts past the range.
    const viewport = { pxPerSec: 100, width: 400, scrollLeft: 1000 };
    const ask = (cards: { start: number; sourceIn: number; sourceOut: number; rate: number }[]) =>
      wantedTiles({ cards, viewport, tileWidthPx: 100, duration: 60, marginPx: 0 });
    const endingShort = { start: 0.5, sourceIn: 0, sourceOut: 9.4, rate: 1 };
    const endingBefore = { start: 0, sourceIn: 20, sourceOut: 29.9, rate: 1 };
    const inside = { start: 11, sourceIn: 40, sourceOut: 41, rate: 1 };
    const after = { start: 14, sourceIn: 50, sourceOut: 55, rate: 1 };
    const { level, indices } = ask([endingShort, endingBefore, inside, after]);
    expect(indices).toContain(tileIndex(9.399, level, 60));
    expect(indices).toContain(tileIndex(40.5, level, 60));
    expect(indices.every((i) => i < tileIndex(20, level, 60) || (i >= tileIndex(40, level, 60) && i < tileIndex(41, level, 60)))).toBe(true);
    expect(ask([endingBefore, after]).indices).toEqual([]);
  });
});

describe('batches', () => {
  it.each([
    [4, 2, 'keyframe'],
    [3, 2, 'window'],
    [2, 2, 'window'],
    [3, 3, 'window'],
    [2, null, 'window'],
    [3, null, 'seek'],
  ] as const)('decodes level %s with keyframes every %s s in %s mode', (level, interval, mode) => {
    expect(batchMode(level, interval)).toBe(mode);
  });

  it('grows a window batch over wanted neighbours at most 2 apart', () => {
    expect(nextBatch([10, 11, 13, 20], 0, null)).toEqual({ level: 0, mode: 'window', indices: [10, 11, 12, 13] });
    expect(nextBatch([], 0, null)).toBeNull();
    expect(nextBatch([...Array(30).keys()], 3, null)?.indices).toHaveLength(12);
  });

  it('writes the seek and window command lines', () => {
    expect(seekBatchArgs('/m/a.mp4', [{ timeSec: 1.5, outputPath: '/j/6.jpg' }], true, { videoStreamIndex: 0 })).toEqual([
      '-hide_banner', '-y', '-ss', '1.500000', '-skip_frame', 'nokey', '-i', '/m/a.mp4',
      '-map', '0:0', '-frames:v', '1', '-vf', 'scale=trunc(iw*sar/2)*2:ih,setsar=1,scale=-2:112,format=yuvj420p', '-q:v', '5', '/j/6.jpg',
    ]);
    const window = windowBatchArgs('/m/a.mp4', '/j', 0.25, '1/1000', 4, 7, {});
    expect(window.slice(0, 6)).toEqual(['-hide_banner', '-y', '-ss', '1.000000', '-t', '1.000000']);
    expect(window[window.indexOf('-vf') + 1]).toBe(
      "select='isnan(prev_selected_t)+gt(floor((t+1)*4+0.0001)\\,floor((prev_selected_t+1)*4+0.0001))',settb=1/1000,setpts='floor((T+1)*4+0.0001)',scale=trunc(iw*sar/2)*2:ih,setsar=1,scale=-2:112,format=yuvj420p",
    );
    expect(window.at(-1)).toBe('/j/%d.jpg');
    expect(() => seekBatchArgs('/m/a.mp4', [], false, {})).toThrow('filmstrip seek batch needs at least one frame.');
    expect(() => windowBatchArgs('/m/a.mp4', '/j', 0, '1/1000', 0, 1, {})).toThrow(/positive spacing/);
  });
});
