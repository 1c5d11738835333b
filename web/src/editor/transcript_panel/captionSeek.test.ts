import { describe, expect, it } from 'vitest';
import type { CaptionCue } from '../../project/model/captionCues';
import { baseCaptionOf, captionTrack } from '../workspace/captionState';
import { captionRetryTime, captionSeekTarget } from './captionSeek';

const cue = (start: number, end: number, words: [string, number][]): CaptionCue => ({
  start,
  end,
  text: words.map(([text]) => text).join(' '),
  words: words.map(([text, wordIndex]) => ({ text, start, end, wordIndex })),
});

// On a storyline without cuts editor time is timeline time. Cue 1 shows words 0–1 from 1 s to
// 2.02 s; cue 2 words 2–3 from 2.5 s to 4 s; word 4 is in no cue.
const track = captionTrack([cue(1, 2.02, [['hello', 0], ['there', 1]]), cue(2.5, 4, [['good', 2], ['day', 3]])], false);
const ids = ['a', 'b', 'c', 'd', 'e'];
const base = baseCaptionOf(track, { segments: [], gaps: [] }, ids, ids);
const FRAME = 0.1;

describe('the caption-aware word seek', () => {
  it.each([
    ['the middle of the next whole frame, inside the word and its caption', 1, 1.42, 1.55],
    ['a frame edge is a whole frame', 1, 1.4, 1.45],
    ['the caption start when the word starts before its caption shows', 2, 2.31, 2.55],
    // The next frame's middle (2.05 s) is after the caption is gone: the word's own time is kept.
    ['the unmoved time when the frame middle shows no longer the caption', 1, 2.0, 2.0],
    ['the word start for a word no caption shows', 4, 4.4, 4.4],
  ])('goes to %s', (_, index, start, expected) => {
    expect(captionSeekTarget(base, index, start, FRAME)).toBeCloseTo(expected, 9);
  });

  it('maps cue words onto document words by id, and leaves a cue with unknown words without words', () => {
    const moved = baseCaptionOf(track, { segments: [], gaps: [] }, ids, ['x', 'c', 'd', 'a', 'b']);
    expect(moved.cueWords).toEqual([
      { words: [3, 4], rows: 1 },
      { words: [1, 2], rows: 1 },
    ]);
    expect(baseCaptionOf(track, { segments: [], gaps: [] }, ids, ['a', 'b']).cueWords[1]).toEqual({ words: [], rows: 1 });
  });

  it('steps at most four frames on to find the caption, and gives up after them', () => {
    expect(captionRetryTime(base, 1, 2.21, FRAME)).toBeCloseTo(2.51, 9);
    expect(captionRetryTime(base, 1, 2.05, FRAME)).toBeNull();
  });
});
