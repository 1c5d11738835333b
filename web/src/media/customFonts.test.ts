// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore, type FakeCore } from '../core/testing/index';
import {
  CUSTOM_FONT_LOADED_EVENT,
  CUSTOM_FONT_MAX_BYTES,
  checkCustomFontFile,
  customFontFamily,
  importCustomFont,
  listCustomFonts,
  loadCustomFont,
  validateCustomFontFace,
} from './customFonts';

const id = (digit: string) => digit.repeat(64);
const bytes = (head: string, length = 16) => {
  const out = new Uint8Array(length);
  for (let i = 0; i < head.length; i += 1) out[i] = head.charCodeAt(i);
  return out;
};
const TTF = bytes('\u0000\u0001\u0000\u0000');

// A stand-in for the engine's font faces: a face loads unless its bytes start with "BAD!".
const added: string[] = [];
class TestFontFace {
  constructor(
    readonly family: string,
    readonly source: Uint8Array,
    readonly descriptors: { weight?: string } = {},
  ) {}
  load() {
    return String.fromCharCode(...this.source.subarray(0, 4)) === 'BAD!'
      ? Promise.reject(new Error('decode failed'))
      : Promise.resolve(this);
  }
}

let fake: FakeCore | null = null;
beforeEach(() => {
  vi.stubGlobal('FontFace', TestFontFace);
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    value: { add: (face: TestFontFace) => added.push(`${face.family}@${face.descriptors.weight}`) },
  });
  added.length = 0;
});
afterEach(() => {
  fake?.uninstall();
  fake = null;
  vi.unstubAllGlobals();
});

describe('checkCustomFontFile', () => {
  it.each([
    ['font.TTF', TTF, undefined],
    ['font.otf', bytes('OTTO'), undefined],
    ['font.woff2', bytes('wOF2'), undefined],
    ['font.ttf', bytes('wOFF'), 'This file is not a valid supported font. Choose a TTF, OTF, WOFF or WOFF2 file.'],
    ['font.woff', bytes('wOFF', 11), 'This file is not a valid supported font. Choose a TTF, OTF, WOFF or WOFF2 file.'],
    ['font.eot', TTF, 'Choose a TTF, OTF, WOFF or WOFF2 font file.'],
    ['ttf', TTF, undefined],
    ['font.ttf', bytes('true', CUSTOM_FONT_MAX_BYTES + 1), 'Choose a font smaller than 10 MB.'],
  ])('%s', (name, data, sentence) => {
    if (sentence) expect(() => checkCustomFontFile(name, data)).toThrow(sentence);
    else expect(() => checkCustomFontFile(name, data)).not.toThrow();
  });
});

describe('outside the desktop shell', () => {
  it('lists nothing, refuses imports and reports a referenced font unavailable', async () => {
    await expect(listCustomFonts()).resolves.toEqual([]);
    const read = vi.fn(async () => TTF);
    await expect(importCustomFont({ name: 'a.ttf', size: 16, bytes: read }, async () => {})).rejects.toThrow(
      'Open the desktop app to use custom fonts.',
    );
    expect(read).not.toHaveBeenCalled();
    await expect(loadCustomFont({ id: id('0'), label: 'Brand' })).rejects.toThrow(
      'The custom font “Brand” is unavailable. Upload it again in the Text Inspector or choose another font.',
    );
  });
});

describe('importCustomFont', () => {
  it('refuses a file over the limit before reading it', async () => {
    fake = installFakeCore();
    const read = vi.fn(async () => TTF);
    await expect(
      importCustomFont({ name: 'a.ttf', size: CUSTOM_FONT_MAX_BYTES + 1, bytes: read }, async () => {}),
    ).rejects.toThrow('Choose a font smaller than 10 MB.');
    expect(read).not.toHaveBeenCalled();
    expect(fake.callsTo('custom_fonts_import')).toHaveLength(0);
  });

  it('sends checked, validated bytes and passes the core sentence on', async () => {
    fake = installFakeCore();
    fake.handle('custom_fonts_import', (args) => {
      if ((args.name as string).startsWith('dup')) throw 'The font could not be stored.';
      return { id: id('a'), label: 'Brand' };
    });
    const file = (name: string) => ({ name, size: TTF.length, bytes: async () => TTF });
    await expect(importCustomFont(file('Brand.ttf'), validateCustomFontFace)).resolves.toEqual({
      id: id('a'),
      label: 'Brand',
    });
    expect(fake.callsTo('custom_fonts_import')[0]!.args).toEqual({ name: 'Brand.ttf', data: Array.from(TTF) });
    await expect(importCustomFont(file('dup.ttf'), async () => {})).rejects.toThrow('The font could not be stored.');
  });

  it('stops at a face the engine refuses', async () => {
    fake = installFakeCore();
    const broken = bytes('BAD!');
    await expect(validateCustomFontFace(broken)).rejects.toThrow(
      'This font could not be loaded. It may be damaged or unsupported. Try another TTF, OTF, WOFF or WOFF2 file.',
    );
    const file = { name: 'a.ttf', size: 16, bytes: async () => bytes('true') };
    await expect(importCustomFont(file, async () => Promise.reject(new Error('refused')))).rejects.toThrow('refused');
    expect(fake.callsTo('custom_fonts_import')).toHaveLength(0);
  });
});

describe('loadCustomFont', () => {
  it('reads a font once for every user and registers one bold face', async () => {
    fake = installFakeCore();
    fake.handle('custom_fonts_read', () => Array.from(TTF));
    const events = vi.fn();
    window.addEventListener(CUSTOM_FONT_LOADED_EVENT, events);
    const font = { id: id('b'), label: 'Shared' };
    const first = loadCustomFont(font);
    expect(loadCustomFont({ ...font, label: 'Other' })).toBe(first);
    await first;
    await loadCustomFont(font);
    window.removeEventListener(CUSTOM_FONT_LOADED_EVENT, events);
    expect(fake.callsTo('custom_fonts_read')).toHaveLength(1);
    expect(events).toHaveBeenCalledTimes(1);
    expect(added).toEqual([`${customFontFamily(font)}@700`]);
    expect(customFontFamily(font)).toBe(`LumenquillFont-${id('b')}`);
  });

  it('reads again after a failed load', async () => {
    fake = installFakeCore();
    let missing = true;
    fake.handle('custom_fonts_read', () => {
      if (missing) throw 'That font is missing.';
      return Array.from(TTF);
    });
    const font = { id: id('c'), label: 'Lost' };
    await expect(loadCustomFont(font)).rejects.toThrow(
      'The custom font “Lost” is unavailable. Upload it again in the Text Inspector or choose another font.',
    );
    missing = false;
    await loadCustomFont(font);
    expect(fake.callsTo('custom_fonts_read')).toHaveLength(2);
  });
});
