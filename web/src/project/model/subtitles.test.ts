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
  decodeSubtitleBytes,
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

  it.each([
    ['Hello&amp;<b>world</b>', 'Hello&world'],
    ['<font color="red">a</font>{\\an8}  b\t c<br/>&quot;d&apos;&#65;', 'a b c\n"d\'A'],
    // Hard spaces read as spaces: they neither pad a line nor make a cue of their own.
    ['<i>FIRST</i>&nbsp;LINE&nbsp;', 'FIRST LINE'],
    ['&nbsp;', ''],
    ['a &nbsp; b', 'a b'],
    ['\u00a0Hello\u00a0&#160;', 'Hello'],
    ['&#xA0;\u00a0', ''],
    // Line ends of files written on other systems, as they reach the cleaner in stored cues.
    ['one\r\ntwo\rthree\r\n', 'one\ntwo\nthree'],
    ['<I>loud</I> <FONT COLOR=red>red</FONT>', 'loud red'],
    // The named letters and signs subtitle programs write; capitals are other letters.
    [
      'Caf&eacute; &Eacute;T&Eacute; &ndash; na&iuml;ve&hellip; &copy;&frac12;&yuml;&times;&divide;&euro;&trade; &ldquo;x&rdquo; &OElig;',
      'Caf\u00e9 \u00c9T\u00c9 \u2013 na\u00efve\u2026 \u00a9\u00bd\u00ff\u00d7\u00f7\u20ac\u2122 \u201cx\u201d \u0152',
    ],
    // Markup's own entities in capitals are decoded; names the table does not hold stay as written.
    ['&AMP; &LT;3 &EACUTE; &unknown; &constructor; &toString;', '& <3 &EACUTE; &unknown; &constructor; &toString;'],
  ])('cleans %j', (text, clean) => {
    expect(cleanCaptionText(text)).toBe(clean);
  });

  // Files as other programs write them, each read as the cues a viewer sees.
  it.each([
    [
      'a UTF-8 mark, CRLF line ends and cues out of order, some unnumbered',
      '\ufeff2\r\n00:00:03,000 --> 00:00:04,000\r\nBye\r\n\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\nthere\r\n',
      'a.srt',
      [
        { start: 1, end: 2, text: 'Hello\nthere' },
        { start: 3, end: 4, text: 'Bye' },
      ],
    ],
    [
      'cues of only markup or hard spaces between cues of text',
      '1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\n<i></i>\n\n3\n00:00:03,000 --> 00:00:04,000\n&nbsp;\n\n4\n00:00:05,000 --> 00:00:06,000\nB',
      'a.srt',
      [
        { start: 1, end: 2, text: 'A' },
        { start: 5, end: 6, text: 'B' },
      ],
    ],
    [
      'WebVTT headers, STYLE, NOTE and REGION blocks, cue ids, settings, voices and classes',
      '\ufeffWEBVTT\r\nKind: captions\r\nLanguage: en\r\n\r\nSTYLE\r\n::cue { color: red }\r\n\r\nNOTE 00:00.500 --> 00:09.000 not a cue\r\n\r\nREGION\r\nid:r width:40%\r\n\r\nintro\r\n00:01.000 --> 00:02.000 align:start position:10% line:0 region:r\r\n<v Roger>Hi</v> <c.yellow>there</c>&nbsp;\r\n\r\n00:00:03.000 --> 00:00:04.000\r\n<00:00:03.500>Bye &lt;3\r\n',
      'a.vtt',
      [
        { start: 1, end: 2, text: 'Hi there' },
        { start: 3, end: 4, text: 'Bye <3' },
      ],
    ],
    [
      'cues without the blank line between them, numbered and not',
      '1\n00:00:01,000 --> 00:00:02,000\nHello\n2\n00:00:03,000 --> 00:00:04,000\nBye\n00:00:05,000 --> 00:00:06,000\n3 left',
      'a.srt',
      [
        { start: 1, end: 2, text: 'Hello' },
        { start: 3, end: 4, text: 'Bye' },
        { start: 5, end: 6, text: '3 left' },
      ],
    ],
    [
      'cue text that only looks like a timing line',
      '1\n00:00:01,000 --> 00:00:02,000\nA --> B\n2,500\n\n2\n00:00:03,000 --> 00:00:04,000\nC',
      'a.srt',
      [
        { start: 1, end: 2, text: 'A --> B\n2,500' },
        { start: 3, end: 4, text: 'C' },
      ],
    ],
    [
      'SBV cue text that only looks like a timing line',
      '0:00:01.000,0:00:02.000\nThey paid\n2,500\n\n0:00:03.000,0:00:04.000\nC',
      'a.sbv',
      [
        { start: 1, end: 2, text: 'They paid\n2,500' },
        { start: 3, end: 4, text: 'C' },
      ],
    ],
    [
      'WebVTT cues without the blank line between them, beside a note that quotes a timing',
      'WEBVTT\n\nNOTE 00:01.000 --> 00:02.000\nand 00:03.000 --> 00:04.000\n\n00:05.000 --> 00:06.000\nOne\n00:07.000 --> 00:08.000\nTwo',
      'a.vtt',
      [
        { start: 5, end: 6, text: 'One' },
        { start: 7, end: 8, text: 'Two' },
      ],
    ],
    [
      'a number line after a blank line in a cue\'s text, as lyrics and scores are written',
      '1\n00:00:01,000 --> 00:00:02,000\nBottles on the wall\n\n99\n\n2\n00:00:03,000 --> 00:00:04,000\nFinal score\n\n3\n2 to 1\n99\n4\n00:00:05,000 --> 00:00:06,000\nEnd',
      'a.srt',
      [
        { start: 1, end: 2, text: 'Bottles on the wall\n99' },
        { start: 3, end: 4, text: 'Final score\n3\n2 to 1\n99' },
        { start: 5, end: 6, text: 'End' },
      ],
    ],
    [
      'WebVTT cues named by numbers and by words',
      'WEBVTT\n\n1\n00:01.000 --> 00:02.000\nOne\n\nsecond cue\n00:03.000 --> 00:04.000\nTwo\n\n3\n00:05.000 --> 00:06.000\nThree',
      'a.vtt',
      [
        { start: 1, end: 2, text: 'One' },
        { start: 3, end: 4, text: 'Two' },
        { start: 5, end: 6, text: 'Three' },
      ],
    ],
  ])('reads %s', (_, text, name, cues) => {
    expect(readSubtitleFile(text, name)).toEqual({ name, cues });
  });

  // Text of "1\n<times>\nCafé “quoted”" in the encodings files come in.
  const CUE = '1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00e9 \u201cquoted\u201d\r\n';
  const utf16le = [0xff, 0xfe, ...Buffer.from(CUE, 'utf16le')];
  const swapped = (bytes: number[]) => bytes.map((_, i) => bytes[i ^ 1]);
  it.each([
    ['UTF-8', [...Buffer.from(CUE, 'utf8')]],
    ['UTF-8 with its byte-order mark', [0xef, 0xbb, 0xbf, ...Buffer.from(CUE, 'utf8')]],
    ['UTF-16 LE with its byte-order mark', utf16le],
    ['UTF-16 BE with its byte-order mark', swapped(utf16le)],
    ['the Windows Western code page', [...Buffer.from(CUE.replace('\u201c', '\x93').replace('\u201d', '\x94'), 'latin1')]],
  ])('reads a file written in %s', (_, bytes) => {
    expect(readSubtitleFile(decodeSubtitleBytes(new Uint8Array(bytes)), 'a.srt')).toEqual({
      name: 'a.srt',
      cues: [{ start: 1, end: 2, text: 'Caf\u00e9 \u201cquoted\u201d' }],
    });
  });

  it("reads a code-page file's hard spaces as spaces: they neither pad a line nor make a cue", () => {
    const text = '1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\xa0\r\n\r\n2\r\n00:00:02,000 --> 00:00:03,000\r\n\xa0\r\n';
    expect(readSubtitleFile(decodeSubtitleBytes(new Uint8Array(Buffer.from(text, 'latin1'))), 'a.srt')).toEqual({
      name: 'a.srt',
      cues: [{ start: 1, end: 2, text: 'Hello' }],
    });
  });

  it('reads each line of a file pieced together from UTF-8 and the Western code page in its own', () => {
    const bytes = [
      ...Buffer.from('1\n00:00:01,000 --> 00:00:02,000\nCaf\u00e9\n\n2\n00:00:03,000 --> 00:00:04,000\n', 'utf8'),
      ...Buffer.from('cr\u00e8me\n', 'latin1'),
    ];
    expect(readSubtitleFile(decodeSubtitleBytes(new Uint8Array(bytes)), 'a.srt')).toEqual({
      name: 'a.srt',
      cues: [
        { start: 1, end: 2, text: 'Caf\u00e9' },
        { start: 3, end: 4, text: 'cr\u00e8me' },
      ],
    });
  });

  it('shows a text active twice in a stretch once', () => {
    const cues = [
      { start: 0, end: 3, text: 'Hello' },
      { start: 0, end: 3, text: 'Hello' },
      { start: 2, end: 5, text: 'Hello' },
      { start: 4, end: 6, text: 'Bye' },
    ];
    expect(flattenCues(cues)).toEqual({
      cues: [
        { start: 0, end: 4, text: 'Hello' },
        { start: 4, end: 5, text: 'Hello\nBye' },
        { start: 5, end: 6, text: 'Bye' },
      ],
    });
  });

  it('refuses overlaps with too much text', () => {
    const many = ['x', 'y', 'z'].map((c) => ({ start: 0, end: 1, text: c.repeat(4000) }));
    expect(flattenCues(many)).toEqual({ error: TOO_MUCH_OVERLAP });
  });
});
