import i18next from 'i18next';
import { describe, expect, it, vi } from 'vitest';
import { rememberedT } from './rememberedTexts';

function counted(prefix: string) {
  const t = vi.fn((key: string, options?: Record<string, unknown>) => `${prefix}:${key}${options ? `:${JSON.stringify(options)}` : ''}`);
  return t;
}

describe('remembered translations', () => {
  it('translate a key, and a key with plain values, once for each translator', () => {
    const english = counted('en');
    const other = counted('de');
    const cases: [string, Record<string, unknown>?][] = [['timeline.fit'], ['timeline.trackNames.video', { number: 2 }], ['timeline.trackNames.video', { number: 3 }]];
    for (const [key, options] of cases) {
      const first = rememberedT(english)(key, options);
      expect(rememberedT(english)(key, options)).toBe(first);
      expect(rememberedT(other)(key, options)).toBe(first.replace(/^en/, 'de'));
    }
    expect(english).toHaveBeenCalledTimes(cases.length);
    expect(other).toHaveBeenCalledTimes(cases.length);
    expect(rememberedT(rememberedT(english))).toBe(rememberedT(english));
  });

  it('pass through what they cannot tell apart by its text', () => {
    const t = counted('en');
    const remembered = rememberedT(t);
    for (const options of [{ count: { deep: 1 } }, { format: () => 'x' }]) {
      remembered('timeline.fit', options);
      remembered('timeline.fit', options);
    }
    expect(t).toHaveBeenCalledTimes(4);
  });

  it('answer in the language of the translator asked, with its fields', async () => {
    const texts = i18next.createInstance();
    await texts.init({ lng: 'en', resources: { en: { editor: { fit: 'Fit' } }, de: { editor: { fit: 'Einpassen' } } }, initAsync: false });
    const english = texts.getFixedT('en', 'editor');
    const german = texts.getFixedT('de', 'editor');
    expect(rememberedT(english)('fit')).toBe('Fit');
    expect(rememberedT(german)('fit')).toBe('Einpassen');
    expect(rememberedT(english)('fit')).toBe('Fit');
    expect((rememberedT(german) as unknown as { lng: string }).lng).toBe('de');
  });
});
