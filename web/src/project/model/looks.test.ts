import { describe, expect, it } from 'vitest';
import { normalizeGraphicLook, sameGraphicLook } from './graphicLook';
import { normalizeStillLook, sameStillLook } from './stillLook';

describe('graphic look', () => {
  it.each<[string, unknown, unknown]>([
    ['colour and thickness are required', { color: '#f00' }, undefined],
    ['a fractional thickness fails', { color: '#f00', thickness: 4.5 }, undefined],
    ['a bad colour fails', { color: 'red', thickness: 4 }, undefined],
    ['the least look', { color: ' #F00 ', thickness: 0 }, { color: '#ff0000', thickness: 0 }],
    [
      'a bad outline or shadow is dropped alone',
      {
        color: '#f00',
        thickness: 40,
        outline: { color: '#000', thickness: 0 },
        shadow: { color: 'x', intensity: 5 },
      },
      { color: '#ff0000', thickness: 40 },
    ],
    [
      'outline kept, shadow clamped and rounded',
      {
        color: '#f00',
        thickness: 40,
        outline: { color: '#000', thickness: 30 },
        shadow: { color: '#123', intensity: 250.6 },
      },
      {
        color: '#ff0000',
        thickness: 40,
        outline: { color: '#000000', thickness: 30 },
        shadow: { color: '#112233', intensity: 200 },
      },
    ],
    [
      'older top-level shape keys are read; the shape object wins',
      {
        color: '#f00',
        thickness: 1,
        curve: 5,
        width: 80,
        height: 2000,
        shape: { width: 90, corners: 3 },
      },
      { color: '#ff0000', thickness: 1, shape: { curve: 5, width: 90, corners: 3 } },
    ],
    [
      'length and corners are read only from the shape object',
      { color: '#f00', thickness: 1, length: 5 },
      { color: '#ff0000', thickness: 1 },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeGraphicLook(stored)).toEqual(expected);
  });

  it('compares looks by every field', () => {
    expect(
      sameGraphicLook({ color: '#F00', thickness: 2 }, { color: '#ff0000', thickness: 2 }),
    ).toBe(true);
    expect(
      sameGraphicLook(
        { color: '#f00', thickness: 2 },
        { color: '#f00', thickness: 2, shape: { curve: 1 } },
      ),
    ).toBe(false);
  });
});

describe('still look', () => {
  it.each<[string, unknown, unknown]>([
    ['without outline and shadow it is not stored', { of: 's1', paddingScale: 1.2 }, undefined],
    [
      'of must be 1 to 200 characters',
      { of: '', paddingScale: 1.2, outline: { color: '#fff', thickness: 5 } },
      undefined,
    ],
    [
      'padding below 1 fails',
      { of: 's1', paddingScale: 0.5, outline: { color: '#fff', thickness: 5 } },
      undefined,
    ],
    [
      'a shadowed still',
      { of: 's1', paddingScale: 1.25, shadow: { color: '#000', intensity: 99.5 } },
      { of: 's1', paddingScale: 1.25, shadow: { color: '#000000', intensity: 100 } },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeStillLook(stored)).toEqual(expected);
  });

  it('compares stills by their outline and shadow after normalising', () => {
    const outlined = { of: 's1', paddingScale: 1.2, outline: { color: '#fff', thickness: 5 } };
    expect(sameStillLook(outlined, { ...outlined, of: 's2', outline: { color: '#FFFFFF', thickness: 5 } })).toBe(true);
    expect(sameStillLook(outlined, { ...outlined, outline: { color: '#fff', thickness: 6 } })).toBe(false);
    expect(sameStillLook(outlined, { of: 's1', paddingScale: 1.2 })).toBe(false);
    expect(sameStillLook(undefined, { of: 's1', paddingScale: 1.2 })).toBe(true);
  });
});
