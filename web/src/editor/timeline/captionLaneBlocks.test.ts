import { describe, expect, it } from 'vitest';
import type { CaptionCue } from '../../project/model/captionCues';
import { captionTrack, type BaseCaption } from '../workspace/captionState';
import { captionLaneBlocks } from './captionLaneBlocks';

const cue = (start: number, end: number, text: string, words: number, extra: Partial<CaptionCue> = {}): CaptionCue => ({
  start, end, text, words: Array.from({ length: words }, (_, i) => ({ text: `w${i}`, start, end, wordIndex: i })), ...extra,
});

function base(cues: CaptionCue[], cueWords: number[][]): BaseCaption {
  return { track: captionTrack(cues, false), storyline: { segments: [], gaps: [] }, cueWords: cueWords.map((words) => ({ words, rows: 1 })) };
}

describe('the caption lane blocks', () => {
  it('places every cue with a length and names its words when all of them are known', () => {
    const blocks = captionLaneBlocks(
      base([cue(0.5, 1.5, 'Hello\nworld', 2), cue(2, 2, 'empty', 1), cue(3, 4, 'from a file', 2), cue(5, 6, 'apart', 2)], [[4, 5], [6], [], [9, 7]]),
    );
    expect(blocks).toEqual([
      { start: 0.5, end: 1.5, text: 'Hello world', words: { start: 4, end: 6 }, wholeRange: true },
      { start: 3, end: 4, text: 'from a file', wholeRange: false },
      { start: 5, end: 6, text: 'apart', words: { start: 7, end: 10 }, wholeRange: false },
    ]);
  });

  it('gives no words to a cue whose word timing is off, and nothing without captions', () => {
    expect(captionLaneBlocks(base([cue(0, 1, 'x', 1, { wordTiming: false })], [[0]]))[0]!.words).toBeUndefined();
    expect(captionLaneBlocks(null)).toEqual([]);
  });
});
