// Translations for tests: an i18next instance holding one namespace's English texts, set up as the
// pages set theirs up, so a test compares the sentences users read.

import i18next, { type i18n } from 'i18next';

export async function englishTexts(namespace: string, texts: object): Promise<i18n> {
  const instance = i18next.createInstance();
  await instance.init({
    lng: 'en',
    ns: [namespace],
    defaultNS: namespace,
    resources: { en: { [namespace]: texts } },
    interpolation: { escapeValue: false },
  });
  return instance;
}
