import { describe, expect, it } from 'vitest';
import { normalizeTextStyle, normalizeWeight, type TextStyle } from './textStyle';
import {
  effectiveRangeSize,
  fontShorthand,
  remapRanges,
  resolvedWeight,
  selectionFontSize,
  setColorRange,
  setFontSizeRange,
  textRuns,
} from './textRanges';

const style = (raw: Record<string, unknown>) => normalizeTextStyle(raw) as TextStyle;

describe('font weights', () => {
  it.each([
    ['lato', 500, 400],
    ['lora', 800, 700],
    ['lato', 800, 900],
    ['pt-serif', 100, 400],
    ['inter', undefined, 700],
  ])('%s asked for %s resolves to %s', (fontFamily, fontWeight, expected) => {
    expect(resolvedWeight({ fontFamily, fontWeight })).toBe(expected);
  });

  it.each([
    [550, 600],
    [549, 500],
    [40, 100],
    [1200, 900],
    [Number.NaN, undefined],
  ])('stores weight %s as %s', (value, stored) => {
    expect(normalizeWeight(value)).toBe(stored);
  });

  it('offers only Bold for a custom font and names it in the shorthand', () => {
    const font = { id: 'a'.repeat(64), label: 'Mine' };
    expect(resolvedWeight({ customFont: font, fontWeight: 300 })).toBe(700);
    expect(fontShorthand({ customFont: font }, 20)).toBe(`700 20px 'LumenquillFont-${'a'.repeat(64)}', sans-serif`);
  });
});

describe('ranges over edits', () => {
  const red = [{ start: 0, end: 5, color: '#ff0000' }];
  it.each([
    ['typing before a red first word', 'Hello World', 'XHello World', red, [{ start: 0, end: 6, color: '#ff0000' }]],
    ['pasting over the red word', 'Hello World', 'Howdy World', red, [{ start: 0, end: 5, color: '#ff0000' }]],
    ['deleting the whole red word', 'Hello World', ' World', red, []],
    ['typing after the red word extends it', 'Hello World', 'Hellos World', red, [{ start: 0, end: 6, color: '#ff0000' }]],
    ['typing before a later red word moves it', 'Hello World', 'Hello big World', [{ start: 6, end: 11, color: '#ff0000' }], [{ start: 10, end: 15, color: '#ff0000' }]],
    ['deleting inside keeps one range', 'Hello World', 'Heo World', red, [{ start: 0, end: 3, color: '#ff0000' }]],
  ])('%s', (_, before, after, ranges, expected) => {
    expect(remapRanges(before, after, ranges)).toEqual(expected);
  });

  it('colours a selection, splitting and merging neighbours', () => {
    const one = setColorRange([], 6, 11, '#ff0000');
    expect(one).toEqual([{ start: 6, end: 11, color: '#ff0000' }]);
    const split = setColorRange(one, 7, 9, '#00ff00');
    expect(split).toEqual([
      { start: 6, end: 7, color: '#ff0000' },
      { start: 7, end: 9, color: '#00ff00' },
      { start: 9, end: 11, color: '#ff0000' },
    ]);
    expect(setColorRange(split, 7, 9, '#ff0000')).toEqual(one);
  });
});

describe('sizes and runs', () => {
  it('keeps a size range in proportion when the base size changes', () => {
    const text = style({ content: 'Hello', fontSize: 120, fontSizeRanges: [{ start: 0, end: 5, fontSize: 120, baseFontSize: 96 }] });
    expect(effectiveRangeSize(text, text.fontSizeRanges![0]!)).toBe(150);
  });

  it('reports a mixed size for a selection over two sizes and sets one inside it only', () => {
    let text = style({ content: 'aa bb cc', fontSize: 96 });
    text = { ...text, fontSizeRanges: setFontSizeRange([], 0, 2, 48, 96) };
    expect(selectionFontSize(text, 0, 5)).toBeNull();
    const sized = { ...text, fontSizeRanges: setFontSizeRange(text.fontSizeRanges!, 0, 5, 72, 96) };
    expect(sized.fontSizeRanges).toEqual([{ start: 0, end: 5, fontSize: 72, baseFontSize: 96 }]);
    expect(selectionFontSize(sized, 5, 8)).toBe(96);
    expect(setFontSizeRange(sized.fontSizeRanges!, 0, 5, 96, 96)).toEqual([]);
  });

  it('cuts lines into runs at range edges, counting the line break', () => {
    const text = style({ content: 'Hello\nWorld', colorRanges: [{ start: 3, end: 8, color: '#ff0000' }] });
    expect(textRuns(text).map((line) => line.map((run) => [run.text, run.start, run.color]))).toEqual([
      [
        ['Hel', 0, '#ffffff'],
        ['lo', 3, '#ff0000'],
      ],
      [
        ['Wo', 6, '#ff0000'],
        ['rld', 8, '#ffffff'],
      ],
    ]);
  });
});
