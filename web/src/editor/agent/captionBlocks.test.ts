// The caption blocks an assistant reads and the splits it sets: each block's first word on the
// numbered transcript, the long blocks and whether the user kept them, and the breaks and kept-long
// marks an ask leaves, keyed by the words' ids as the transcript's caption keys key them.

import { describe, expect, it } from 'vitest';
import type { CaptionCue } from '../../project/model/captionCues';
import { DEFAULT_CAPTION_SETTINGS, type CaptionSettings } from '../../project/model/captionSettings';
import { captionBlocksReport, plannedBreaks } from './captionBlocks';
import type { AiTranscript } from './transcriptReport';

// Two lines: "so here we go" (words 0-3) and "one two three four five" (words 4-8).
const view = {
  revision: 'abc',
  marker: 'Transcript revision abc',
  lines: [
    { n: 1, wordStart: 0, wordEnd: 4, text: 'so here we go' },
    { n: 2, wordStart: 4, wordEnd: 9, text: 'one two three four five' },
  ],
  document: { words: Array.from({ length: 9 }, (_, i) => ({ id: `w${i}` })) },
} as unknown as AiTranscript;

const cue = (start: number, end: number, text: string): CaptionCue => ({ start, end, text, words: [] });
const cues = [cue(0, 1.23456, 'so here we go'), cue(1.5, 4, 'one two\nthree\nfour five'), cue(5, 6, 'from a subtitle file')];
const words = [{ words: [0, 1, 2, 3], rows: 1 }, { words: [4, 5, 6, 7, 8], rows: 3 }, { words: [], rows: 1 }];
const settings = (patch: Partial<CaptionSettings> = {}): CaptionSettings => ({ ...DEFAULT_CAPTION_SETTINGS, enabled: true, ...patch });

describe('the caption blocks report', () => {
  it('numbers the blocks with their times, rows and first words, and marks a long block until it is kept', () => {
    const report = captionBlocksReport({ view, captions: settings() }, cues, words);
    expect(report).toEqual({
      revisionMarker: 'Transcript revision abc',
      enabled: true,
      totalBlocks: 3,
      blocks: [
        { n: 1, start: 0, end: 1.235, text: 'so here we go', rows: 1, first: { line: 1, word: 1 } },
        { n: 2, start: 1.5, end: 4, text: 'one two / three / four five', rows: 3, first: { line: 2, word: 1 }, tooLong: true, kept: false },
        { n: 3, start: 5, end: 6, text: 'from a subtitle file', rows: 1 },
      ],
    });
    const kept = captionBlocksReport({ view, captions: settings({ keepLong: { w4: 3 } }) }, cues, words);
    expect((kept?.blocks as Record<string, unknown>[])[1]).toMatchObject({ tooLong: false, kept: true });
    // A block that grew past the rows the user kept warns again.
    const grown = captionBlocksReport({ view, captions: settings({ keepLong: { w4: 3 } }) }, cues, [words[0]!, { words: [4, 5, 6, 7, 8], rows: 4 }, words[2]!]);
    expect((grown?.blocks as Record<string, unknown>[])[1]).toMatchObject({ tooLong: true, kept: false });
  });

  it('has no report without cues, no marker without a transcript, and stops at 1,500 blocks', () => {
    expect(captionBlocksReport({ view, captions: settings() }, [], [])).toBeNull();
    const many = Array.from({ length: 2000 }, (_, i) => cue(i, i + 0.5, `cue ${i}`));
    const report = captionBlocksReport({ view: null, captions: settings({ enabled: false }) }, many, many.map(() => ({ words: [], rows: 1 })));
    expect(report).toMatchObject({ enabled: false, totalBlocks: 2000, truncated: true });
    expect(report).not.toHaveProperty('revisionMarker');
    expect((report?.blocks as unknown[]).length).toBe(1500);
  });
});

describe('the caption splits an ask leaves', () => {
  const plan = (captions: CaptionSettings, asks: Partial<Parameters<typeof plannedBreaks>[3]>) =>
    plannedBreaks(view, captions, { words }, { breaks: [], keepLong: [], ...asks });

  it.each([
    ['a break before the first word', { breaks: [{ line: 1, word: 1, kind: 'paragraph' as const }] }, 'The first word always starts a caption; it takes no break.'],
    ['a word past its line', { breaks: [{ line: 1, word: 5, kind: 'line' as const }] }, 'Line 1 has 4 words, not 5.'],
    ['a line past the transcript', { keepLong: [{ line: 3, word: 1, keep: true }] }, 'Line 3 is not in the transcript (it has 2).'],
    ['keeping a word inside a caption', { keepLong: [{ line: 2, word: 2, keep: true }] }, 'Line 2, word 2 does not start a caption. Read get_caption_blocks for the first word of each.'],
    ['keeping a caption of one row', { keepLong: [{ line: 1, word: 1, keep: true }] }, 'The caption starting at line 1, word 1 fits on two lines; there is nothing to keep.'],
  ])('refuses %s', (_name, asks, sentence) => {
    expect(plan(settings(), asks)).toBe(sentence);
  });

  it('sets, replaces and removes breaks by word id, and keeps a long caption at its rows or lets it warn again', () => {
    const current = settings({ breaks: { w2: 'line', w6: 'join' }, keepLong: { w0: 3 } });
    expect(
      plan(current, {
        breaks: [{ line: 1, word: 3, kind: 'auto' }, { line: 2, word: 3, kind: 'paragraph' }, { line: 2, word: 1, kind: 'line' }],
        keepLong: [{ line: 2, word: 1, keep: true }, { line: 1, word: 1, keep: false }],
      }),
    ).toEqual({ breaks: { w6: 'paragraph', w4: 'line' }, keepLong: { w4: 3 } });
  });
});
