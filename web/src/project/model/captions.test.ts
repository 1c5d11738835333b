import { describe, expect, it } from 'vitest';
import {
  charactersPerRow,
  layOutCues,
  layOutImportedCues,
  WIDE_CUE_LAYOUT,
  type TimedWord,
} from './captionCues';
import {
  DEFAULT_CAPTION_STYLE,
  normalizeCaptionSettings,
  normalizeCaptionStyle,
  storedCaptionSettings,
} from './captionSettings';

/** Words of a sentence, each 0.3 s long with 0.05 s between them, from `start`. */
function spoken(sentence: string, start = 0, gap = 0.05): TimedWord[] {
  let at = start;
  return sentence.split(' ').map((text) => {
    const word = { text, start: at, end: at + 0.3 };
    at += 0.3 + gap;
    return word;
  });
}

describe('caption settings', () => {
  it('reads styles within their limits', () => {
    expect(normalizeCaptionStyle({ fontSize: 300, position: 'left' })).toEqual({
      ...DEFAULT_CAPTION_STYLE,
      fontSize: 160,
      position: 'bottom',
    });
    expect(
      normalizeCaptionStyle({
        position: 140,
        color: '#ABC',
        highlight: null,
        fontFamily: 'inter',
        fontWeight: 700,
        outlineWidth: 99,
        boxColor: '#000000',
        boxRadius: 200,
        boxPaddingY: 10,
      }),
    ).toEqual({
      ...DEFAULT_CAPTION_STYLE,
      position: 100,
      color: '#aabbcc',
      highlight: null,
      outlineWidth: 20,
      boxRadius: 80,
    });
  });

  it('leaves a record equal to the defaults out of the file', () => {
    expect(
      storedCaptionSettings({
        enabled: false,
        style: { fontSize: 56 },
        breaks: {},
        videos: { s1: { kind: 'bogus' } },
      }),
    ).toBeUndefined();
    expect(storedCaptionSettings({ enabled: true })).toMatchObject({ enabled: true });
  });

  it('moves an older imported track into the entry of its source', () => {
    const settings = normalizeCaptionSettings({
      imported: {
        track: { sourceId: 's1', streamIndex: 2 },
        name: 'English',
        cues: [{ start: 0, end: 1, text: 'Hi' }],
      },
    });
    expect(settings.imported).toBeUndefined();
    expect(settings.videos).toEqual({
      s1: {
        kind: 'track',
        streamIndex: 2,
        name: 'English',
        cues: [{ start: 0, end: 1, text: 'Hi' }],
      },
    });
  });

  it('keeps valid cues, breaks and long-word marks only', () => {
    const settings = normalizeCaptionSettings({
      imported: {
        name: 'C:\\subs\\  ',
        cues: [
          { start: 0, end: 4, text: 'A' },
          { start: 2, end: 6, text: 'B' },
          { start: -1, end: 2, text: 'bad' },
          { start: 5, end: 700_000, text: 'too late' },
          { start: 1, end: 2, text: '   ' },
        ],
      },
      breaks: { w1: 'line', w2: 'soft', '': 'join' },
      keepLong: { w1: 2, w2: 7, w3: 7.5 },
    });
    expect(settings.imported).toEqual({
      name: 'Imported captions',
      cues: [
        { start: 0, end: 2, text: 'A' },
        { start: 2, end: 4, text: 'A\nB' },
        { start: 4, end: 6, text: 'B' },
      ],
    });
    expect(settings.breaks).toEqual({ w1: 'line' });
    expect(settings.keepLong).toEqual({ w2: 7 });
  });
});

describe('characters per row', () => {
  it.each([
    [1920, 1080, 42],
    [1080, 1920, 29],
  ])('holds the worked count on %i x %i with font size 56 and no box', (W, H, chars) => {
    expect(charactersPerRow({ ...DEFAULT_CAPTION_STYLE, box: false }, W, H)).toBe(chars);
  });

  it('narrows for a box and never goes below 8', () => {
    expect(
      charactersPerRow({ ...DEFAULT_CAPTION_STYLE, box: true, boxPaddingX: 80 }, 1080, 1920),
    ).toBe(26);
    expect(
      charactersPerRow({ ...DEFAULT_CAPTION_STYLE, fontSize: 160, boxPaddingX: 80 }, 1080, 1080),
    ).toBe(9);
    expect(charactersPerRow({ ...DEFAULT_CAPTION_STYLE, fontSize: 600 }, 1080, 1080)).toBe(8);
    expect(charactersPerRow(DEFAULT_CAPTION_STYLE, 0, 0)).toBe(32);
  });
});

describe('cue layout', () => {
  it('keeps a short sentence as one cue that lingers to its minimum length', () => {
    const [cue, ...rest] = layOutCues(spoken('Hello there.'));
    expect(rest).toEqual([]);
    expect(cue).toMatchObject({ start: 0, text: 'Hello there.' });
    expect(cue.end).toBeCloseTo(1.25, 9);
  });

  it('breaks at sentence ends and pauses, and splits long cues into balanced rows', () => {
    const words = [
      ...spoken('This is the first sentence of the talk and it goes on a while.'),
      ...spoken('Then another one starts here.', 5),
    ];
    const cues = layOutCues(words);
    expect(cues.map((c) => c.text)).toEqual([
      'This is the first sentence of\nthe talk and it goes on a while.',
      'Then another one starts here.',
    ]);
    expect(cues[0].lineBreaks).toEqual([6]);
    expect(cues[0].end).toBeLessThanOrEqual(5);
  });

  it('cuts a run too long for two rows into several cues that each fit', () => {
    const words = spoken(
      'This is the first sentence of the talk and it goes on for quite a long while today, as talks do.',
    );
    const cues = layOutCues(words);
    expect(cues.length).toBeGreaterThan(1);
    expect(cues.flatMap((c) => c.words.map((w) => w.text)).join(' ')).toBe(
      words.map((w) => w.text).join(' '),
    );
    for (const cue of cues) {
      const rows = cue.text.split('\n');
      expect(rows.length).toBeLessThanOrEqual(2);
      expect(rows.every((row) => row.length <= 32)).toBe(true);
    }
    expect(cues.every((c, i) => i === 0 || c.start >= cues[i - 1].end)).toBe(true);
  });

  it('never ends a cue just before a joined word', () => {
    const words = spoken('one two three four five six seven eight nine ten eleven twelve', 0, 0.05);
    const free = layOutCues(words, { ...WIDE_CUE_LAYOUT, maxChars: 12 });
    const cut = free[0].words.length;
    words[cut] = { ...words[cut], breakBefore: 'join' };
    const joined = layOutCues(words, { ...WIDE_CUE_LAYOUT, maxChars: 12 });
    expect(joined.every((c, i) => i === 0 || c.words[0].breakBefore !== 'join')).toBe(true);
  });

  it('pairs two short parts of a paragraph cut by line breaks into one cue of two rows', () => {
    const words = spoken('Ready now set go');
    words[2] = { ...words[2], breakBefore: 'line' };
    words[3] = { ...words[3], breakBefore: 'line' };
    const cues = layOutCues(words);
    expect(cues.map((c) => c.text)).toEqual(['Ready now\nset', 'go']);
  });

  it('lays out imported cues in rows without word timing', () => {
    const [two, long] = layOutImportedCues([
      { start: 0, end: 1, text: 'first row\nsecond row here' },
      { start: 1, end: 2, text: 'a rather long single line of imported caption text' },
    ]);
    expect(two).toMatchObject({
      text: 'first row\nsecond row here',
      lineBreaks: [2],
      wordTiming: false,
    });
    expect(long.text).toBe('a rather long single line\nof imported caption text');
    expect(long.words.every((w) => w.start === 1 && w.end === 2)).toBe(true);
  });

  it('draws and writes cues stored with their markup as plain text, leaving the stored cues as they are', () => {
    const stored = [
      { start: 0, end: 1, text: '<i>old</i> &amp;&nbsp;<font color="red">marked</font>\r\nrow' },
      { start: 1, end: 2, text: '<b></b>&nbsp;' },
      { start: 2, end: 3, text: 'plain' },
    ];
    const before = structuredClone(stored);
    expect(layOutImportedCues(stored).map((c) => [c.start, c.text, c.words.length])).toEqual([
      [0, 'old & marked\nrow', 4],
      [2, 'plain', 1],
    ]);
    expect(stored).toEqual(before);
  });
});
