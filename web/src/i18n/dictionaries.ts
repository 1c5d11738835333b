// The dictionary modules, one per language and namespace under locales/<language>/<namespace>.json.
// The namespace native is the core's own string tables (src/localization/native_strings), read from
// there so that a page and the core never say one thing two ways. The English dictionaries of the
// main window's namespaces are part of the page code; every other one is its own chunk, fetched the
// first time a page needs it.

import type { Namespace } from './namespaces';
import enApp from '../locales/en/app.json';
import enCommon from '../locales/en/common.json';
import enNative from '../../../src/localization/native_strings/en.json';
import enProjects from '../locales/en/projects.json';
import enSettings from '../locales/en/settings.json';
import enShell from '../locales/en/shell.json';

export type Dictionary = { [key: string]: string | Dictionary };

export const builtInEnglish: Partial<Record<Namespace, Dictionary>> = {
  app: enApp,
  common: enCommon,
  native: enNative,
  projects: enProjects,
  settings: enSettings,
  shell: enShell,
};

const modules = import.meta.glob<Dictionary>(
  [
    '../locales/*/*.json',
    '!../locales/en/app.json',
    '!../locales/en/common.json',
    '!../locales/en/projects.json',
    '!../locales/en/settings.json',
    '!../locales/en/shell.json',
  ],
  { import: 'default' },
);

const nativeModules = import.meta.glob<Dictionary>(
  [
    '../../../src/localization/native_strings/*.json',
    '!../../../src/localization/native_strings/en.json',
  ],
  { import: 'default' },
);

/** The dictionary of (language, namespace); one that does not exist is empty. */
export async function loadDictionary(language: string, namespace: Namespace): Promise<Dictionary> {
  if (language === 'en' && builtInEnglish[namespace]) return builtInEnglish[namespace];
  const load =
    namespace === 'native'
      ? nativeModules[`../../../src/localization/native_strings/${language}.json`]
      : modules[`../locales/${language}/${namespace}.json`];
  return load ? await load() : {};
}
