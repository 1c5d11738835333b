import { describe, expect, it } from 'vitest';
import { LANGUAGE_CODES, matchLanguage, normalizeLanguagePreference } from './languages';

describe('matchLanguage', () => {
  it.each([
    [['de'], 'de'],
    [['pt-BR'], 'pt-BR'],
    [['pt-PT'], 'pt-BR'],
    [['pt'], 'pt-BR'],
    [['zh-HK'], 'zh-Hant'],
    [['zh-TW'], 'zh-Hant'],
    [['zh-CN'], 'zh-Hans'],
    [['zh'], 'zh-Hans'],
    [['zh-Hant-TW'], 'zh-Hant'],
    [['de-AT'], 'de'],
    [['de_CH'], 'de'],
    [['sv', 'fr-CA'], 'fr'],
    [['sv-SE', 'de-CH'], 'de'],
    [['not a tag!', 'ja-JP'], 'ja'],
    [['sr-Cyrl'], 'en'],
    [['sv', 'nb'], 'en'],
    [[], 'en'],
  ])('%j gives %s', (preferred, expected) => {
    expect(matchLanguage(preferred)).toBe(expected);
  });
});

describe('the supported languages', () => {
  it('list English first and the others by code', () => {
    const [first, ...rest] = LANGUAGE_CODES;
    expect(first).toBe('en');
    expect(rest).toEqual([...rest].sort());
  });

  it.each([
    ['ko', 'ko'],
    ['system', 'system'],
    ['xx', 'system'],
    ['zh-hans', 'system'],
    [null, 'system'],
  ])('the preference %j reads as %s', (value, expected) => {
    expect(normalizeLanguagePreference(value)).toBe(expected);
  });
});
