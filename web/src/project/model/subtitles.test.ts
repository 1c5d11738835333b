import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  FILE_NO_CAPTIONS,
  MISSING_VTT_HEADER,
  WRONG_EXTENSION,
  FILE_TOO_LARGE,
  TOO_MUCH_OVERLAP,
  cleanCaptionText,
  flattenCues,
  readAssTrack,
  readSubtitleFile,
} from './subtitles';

const fixture = (name: string) =>
  readFile(join(__dirname, '__fixtures__', 'subtitles', name), 'utf8');

describe('subtitle files', () => {
  it('reads SRT, flattening overlapping cues into stretches', async () => {
    expect(readSubtitleFile(await fixture('overlap.srt'), '/home/me/clip one.srt')).toEqual({
      name: 'clip one.srt',
      cues: [
        { start: 0, end: 2, text: 'A' },
        { start: 2, end: 4, text: 'A\nB' },
        { start: 4, end: 6, text: 'B' },
        { start: 7.5, end: 9, text: 'Hello&world\nsecond line\ncontinued text' },
      ],
    });
  });

  it('reads WebVTT, skipping notes and styles and cleaning markup', async () => {
    expect(readSubtitleFile(await fixture('cues.vtt'), 'cues.vtt')).toEqual({
      name: 'cues.vtt',
      cues: [
        { start: 1, end: 2.5, text: 'Hi there' },
        { start: 3, end: 4, text: 'two \u{1F600} \ufffd <tag>' },
      ],
    });
  });

  it('reads SBV', async () => {
    expect(readSubtitleFile(await fixture('cues.sbv'), 'cues.SBV')).toEqual({
      name: 'cues.SBV',
      cues: [
        { start: 1, end: 2, text: 'First line\nsecond line' },
        { start: 2.5, end: 3, text: 'Next' },
      ],
    });
  });

  it('reads the events of an ASS track', async () => {
    expect(readAssTrack(await fixture('track.ass'), 'English')).toEqual({
      name: 'English',
      cues: [
        { start: 1, end: 2.5, text: 'Hello,\nworld' },
        { start: 3.5, end: 4, text: 'shape gone' },
      ],
    });
  });

  it.each([
    [
      '1\n00:01:60,000 --> 00:02:00,000\nA',
      'a.srt',
      'Caption 1 has invalid timestamps. Check the subtitle file and try again.',
    ],
    [
      '1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 -> 00:00:04,000\nB',
      'a.srt',
      'Caption 2 has invalid timestamps. Check the subtitle file and try again.',
    ],
    [
      '1\n168:00:00,001 --> 168:00:01,000\nA',
      'a.srt',
      'Caption 1 has invalid timestamps. Check the subtitle file and try again.',
    ],
    ['00:01.000 --> 00:02.000\nA', 'a.vtt', MISSING_VTT_HEADER],
    ['WEBVTTX\n\n00:01.000 --> 00:02.000\nA', 'a.vtt', MISSING_VTT_HEADER],
    [
      '1\n00:00:01,000 --> 00:00:01,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\n<b></b>',
      'a.srt',
      FILE_NO_CAPTIONS,
    ],
    ['1\n00:00:01,000 --> 00:00:02,000\nA', 'a.txt', WRONG_EXTENSION],
    ['x'.repeat(2_000_001), 'a.srt', FILE_TOO_LARGE],
  ])('refuses %#', (text, name, error) => {
    expect(readSubtitleFile(text, name)).toEqual({ error });
  });

  it('refuses bad ASS times and empty tracks', () => {
    const head =
      '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n';
    expect(readAssTrack(`${head}Dialogue: 0,0:60:00.00,0:61:00.00,D,,0,0,0,,A`, 't')).toEqual({
      error: 'Caption 1 has invalid timestamps. Check the subtitle track and try again.',
    });
    expect(readAssTrack(head, 't')).toEqual({
      error: 'No captions were found in this subtitle track.',
    });
  });

  it('cleans tags, overrides and entities', () => {
    expect(cleanCaptionText('Hello&amp;<b>world</b>')).toBe('Hello&world');
    expect(
      cleanCaptionText('<font color="red">a</font>{\\an8}  b\t c<br/>&nbsp;&quot;d&apos;&#65;'),
    ).toBe('a b c\n\u00a0"d\'A');
  });

  it('refuses overlaps with too much text', () => {
    const many = Array.from({ length: 3 }, () => ({ start: 0, end: 1, text: 'x'.repeat(4000) }));
    expect(flattenCues(many)).toEqual({ error: TOO_MUCH_OVERLAP });
  });
});
