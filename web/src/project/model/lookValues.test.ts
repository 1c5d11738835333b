import { describe, expect, it } from 'vitest';
import { autoFitScale, isAutoFitted } from './clipLook';
import { readLookValue, writeLookValue } from './lookValues';

describe('look values by name', () => {
  it.each<
    [
      string,
      Record<string, unknown>,
      Parameters<typeof writeLookValue>[1],
      number,
      Record<string, unknown>,
    ]
  >([
    ['sets a colour value', {}, 'brightness', 12.34, { color: { brightness: 12.3 } }],
    ['removes the record back at its defaults', { color: { tint: 5 } }, 'tint', 0, {}],
    [
      'keeps the other values of the record',
      { color: { tint: 5 } },
      'contrast',
      200,
      { color: { contrast: 100, tint: 5 } },
    ],
    [
      'clamps a crop side against its opposite',
      { crop: { left: 60 } },
      'cropRight',
      50,
      { crop: { left: 60, right: 35 } },
    ],
    [
      'drops a sound setting equal to its default',
      { audioSettings: { bass: 3, compressorRatio: 6 } },
      'compressorRatio',
      4,
      { audioSettings: { bass: 3 } },
    ],
    ['leaves a media clip without text alone', { volume: 50 }, 'textFontSize', 120, { volume: 50 }],
  ])('%s', (_name, clip, name, value, expected) => {
    expect(writeLookValue(clip, name, value)).toEqual(expected);
  });

  it('writes text values on text clips through the text model', () => {
    const clip = writeLookValue(
      { sourceId: 'text', text: { content: 'Hi' } },
      'textFontSize',
      9000,
    );
    expect(clip.text).toMatchObject({ content: 'Hi', fontSize: 600 });
  });

  it('reads the stored value or the default', () => {
    expect(readLookValue({ audioSettings: { limiterCeiling: -3 } }, 'limiterCeiling')).toBe(-3);
    expect(readLookValue({}, 'compressorThreshold')).toBe(-24);
    expect(readLookValue({ text: { content: '' } }, 'textBackgroundPaddingY')).toBe(10);
  });
});

describe('auto-fit', () => {
  it.each<[string, [number, number, number, number, number, 'fit' | 'fill'], number]>([
    ['a same-shape picture fits at 100', [1920, 1080, 1920, 1080, 0, 'fit'], 100],
    [
      'a wide picture fills a tall canvas at 100 once the cover factor applies',
      [1920, 1080, 1080, 1920, 0, 'fill'],
      100,
    ],
    [
      'a quarter turn of a wide picture fits a wide canvas smaller',
      [1920, 1080, 1920, 1080, 90, 'fit'],
      56.25,
    ],
    [
      'a quarter turn of a wide picture fills a wide canvas larger',
      [1920, 1080, 1920, 1080, 90, 'fill'],
      177.778,
    ],
  ])('%s', (_name, [w, h, W, H, angle, mode], scale) => {
    expect(autoFitScale(w, h, W, H, angle, mode)).toBeCloseTo(scale, 3);
  });

  it('counts a transform within 0.05 of the fitted scale as fitted', () => {
    const picture = { w: 1920, h: 1080 };
    const canvas = { W: 1920, H: 1080 };
    expect(isAutoFitted(undefined, picture, canvas, 'fit')).toBe(true);
    expect(isAutoFitted({ x: 0, y: 0, scale: 100.04, rotation: 0 }, picture, canvas, 'fit')).toBe(
      true,
    );
    expect(isAutoFitted({ x: 0.5, y: 0, scale: 100, rotation: 0 }, picture, canvas, 'fit')).toBe(
      false,
    );
    expect(isAutoFitted({ x: 0, y: 0, scale: 110, rotation: 0 }, picture, canvas, 'fit')).toBe(
      false,
    );
  });
});
