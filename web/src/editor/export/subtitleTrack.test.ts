import { describe, expect, it } from 'vitest';
import { readSubtitleFile } from '../../project/model/subtitles';
import { subtitleFileText, subtitleTrackText } from './subtitleTrack';

// Cues as the edit makes them: times off the millisecond grid, two-line captions, markup characters.
const CUES = [
  { start: 0.2004, end: 1.4996, text: 'Well, hello\nthere' },
  { start: 1.5, end: 3.0625, text: '1 < 2 & 3 > 2' },
  { start: 3661.0015, end: 3662.25, text: 'an hour\nlater' },
];

const ms = (seconds: number) => Math.round(seconds * 1000) / 1000;
const readBack = (text: string, format: 'srt' | 'vtt') => {
  const reading = readSubtitleFile(text, `edit.${format}`);
  if ('error' in reading) throw new Error(reading.error);
  return reading.cues;
};

describe('subtitle files read back through the subtitle reader', () => {
  it.each(['srt', 'vtt'] as const)('%s: the same cues, times to the millisecond and line breaks kept', (format) => {
    expect(readBack(subtitleFileText(CUES, format), format)).toEqual(CUES.map((cue) => ({ start: ms(cue.start), end: ms(cue.end), text: cue.text })));
  });

  it.each([
    ['an arrow inside the text', 'left --> right', 'left -> right', 'left --> right'],
    ['a blank line inside the text', 'first\n\n2\nsecond', 'first\n2\nsecond', 'first\n2\nsecond'],
    ['a line of spaces and carriage returns', 'one\r\n   \r\ntwo', 'one\ntwo', 'one\ntwo'],
  ])('%s cannot break the file', (_, text, srtText, vttText) => {
    const cues = [
      { start: 0, end: 1, text },
      { start: 2, end: 3, text: 'after' },
    ];
    expect(readBack(subtitleFileText(cues, 'srt'), 'srt')).toEqual([
      { start: 0, end: 1, text: srtText },
      { start: 2, end: 3, text: 'after' },
    ]);
    expect(readBack(subtitleFileText(cues, 'vtt'), 'vtt')).toEqual([
      { start: 0, end: 1, text: vttText },
      { start: 2, end: 3, text: 'after' },
    ]);
  });

  it('the subtitle track of an export keeps one block per cue and shows no markup', () => {
    const text = subtitleTrackText([{ start: 0, end: 1, text: '<b>bold</b>\n\nnext' }, { start: 1, end: 2, text: 'end' }])!;
    expect(readBack(text, 'vtt')).toEqual([
      { start: 0, end: 1, text: '‹b›bold‹/b›\nnext' },
      { start: 1, end: 2, text: 'end' },
    ]);
  });
});
