import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { loadDictionary } from './dictionaries';
import { LANGUAGE_CODES } from '../prefs/languages';

const here = path.dirname(fileURLToPath(import.meta.url));
const coreTable = (language: string): unknown =>
  JSON.parse(readFileSync(path.join(here, '../../../src/localization/native_strings', `${language}.json`), 'utf8'));

describe('native texts', () => {
  it.each(LANGUAGE_CODES)('are the core’s own table in %s', async (language) => {
    expect(await loadDictionary(language, 'native')).toEqual(coreTable(language));
  });

  it('have no second copy among the pages’ dictionaries', () => {
    for (const language of LANGUAGE_CODES) {
      expect(existsSync(path.join(here, '../locales', language, 'native.json')), language).toBe(false);
    }
  });
});
