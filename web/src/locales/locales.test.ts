// Every language the language picker offers carries every English text of every page dictionary,
// loaded through the pages' own dictionary loader: plural texts in the forms that language uses,
// and the same "{{name}}" placeholders. The native dictionary comes from the core's string tables
// and is checked there.

import { describe, expect, it } from 'vitest';
import { loadDictionary, type Dictionary } from '../i18n/dictionaries';
import { LANGUAGES } from '../prefs/languages';
import type { Namespace } from '../i18n/namespaces';

const english = import.meta.glob<Dictionary>('./en/*.json', { eager: true, import: 'default' });

const NAMESPACES = Object.keys(english)
  .map((file) => file.replace(/^\.\/en\/(.*)\.json$/, '$1') as Namespace)
  .filter((ns) => ns !== 'native')
  .sort();

const OFFERED = LANGUAGES.map((l) => l.code).filter((code) => code !== 'en');

const PLURAL = /_(zero|one|two|few|many|other)$/;

/** The dictionary as dotted keys and their texts; a non-text leaf is kept as it is, to be reported. */
function flatten(dict: Dictionary, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const [key, value] of Object.entries(dict)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (value !== null && typeof value === 'object') for (const [k, v] of flatten(value, path)) out.set(k, v);
    else out.set(path, value);
  }
  return out;
}

const placeholders = (text: string) => [...new Set([...text.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]!))].sort();

/** The keys a language needs for one English key, with the placeholders each must carry. */
function wanted(englishTexts: Map<string, unknown>, language: string): Map<string, { text: string; plural: boolean }> {
  const categories = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  const out = new Map<string, { text: string; plural: boolean }>();
  for (const [key, text] of englishTexts) {
    if (typeof text !== 'string') continue;
    const base = key.replace(PLURAL, '');
    if (base === key) {
      out.set(key, { text, plural: false });
      continue;
    }
    // The English "_other" text names the placeholders of every form.
    const model = englishTexts.get(`${base}_other`);
    for (const category of categories) out.set(`${base}_${category}`, { text: typeof model === 'string' ? model : text, plural: true });
  }
  return out;
}

/** What is wrong with a language's dictionary against the English one, one line per key. */
function dictionaryFaults(englishDict: Dictionary, translated: Dictionary, language: string): string[] {
  const texts = flatten(translated);
  const faults: string[] = [];
  for (const [key, { text, plural }] of wanted(flatten(englishDict), language)) {
    const value = texts.get(key);
    if (typeof value !== 'string' || value.trim() === '') {
      faults.push(`${key}: missing`);
      continue;
    }
    // A plural form may leave the count out ("un jour"), never add or drop another placeholder.
    const strip = (names: string[]) => (plural ? names.filter((n) => n !== 'count') : names);
    const expected = strip(placeholders(text));
    const found = strip(placeholders(value));
    if (expected.join() !== found.join()) faults.push(`${key}: placeholders ${found.join(', ') || 'none'}, not ${expected.join(', ') || 'none'}`);
  }
  return faults;
}

describe('dictionaryFaults', () => {
  const en: Dictionary = {
    close: 'Close',
    greet: 'Hello {{name}}',
    time: { days_one: '{{count}} day ago', days_other: '{{count}} days ago' },
  };
  it.each([
    ['a complete German dictionary', 'de', { close: 'Schließen', greet: 'Hallo {{name}}', time: { days_one: 'vor einem Tag', days_other: 'vor {{count}} Tagen' } }, []],
    ['Japanese with only the other form', 'ja', { close: '閉じる', greet: 'こんにちは {{name}}', time: { days_other: '{{count}}日前' } }, []],
    [
      'French without its many form',
      'fr',
      { close: 'Fermer', greet: 'Bonjour {{name}}', time: { days_one: 'il y a {{count}} jour', days_other: 'il y a {{count}} jours' } },
      ['time.days_many: missing'],
    ],
    [
      'a renamed placeholder, an empty text and a missing key',
      'de',
      { close: ' ', greet: 'Hallo {{nom}}', time: { days_one: 'vor einem Tag' } },
      ['close: missing', 'greet: placeholders nom, not name', 'time.days_other: missing'],
    ],
    ['a placeholder added to a plural form', 'ja', { close: '閉じる', greet: '{{name}}', time: { days_other: '{{name}} {{count}}日前' } }, ['time.days_other: placeholders name, not none']],
  ])('%s', (_name, language, translated, faults) => {
    expect(dictionaryFaults(en, translated as Dictionary, language)).toEqual(faults);
  });
});

describe.each(OFFERED)('the %s dictionaries', (language) => {
  it.each(NAMESPACES)('hold every English text of %s', async (namespace) => {
    const englishDict = english[`./en/${namespace}.json`]!;
    const translated = await loadDictionary(language, namespace);
    expect(dictionaryFaults(englishDict, translated, language)).toEqual([]);
  });
});
