// The interface languages and the matching of the system's preferred languages against them.

export const LANGUAGES = [
  { code: 'en', name: 'English' },
  { code: 'de', name: 'Deutsch' },
  { code: 'es', name: 'Español' },
  { code: 'fr', name: 'Français' },
  { code: 'it', name: 'Italiano' },
  { code: 'ja', name: '日本語' },
  { code: 'ko', name: '한국어' },
  { code: 'pt-BR', name: 'Português (Brasil)' },
  { code: 'zh-Hans', name: '简体中文' },
  { code: 'zh-Hant', name: '繁體中文' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];
export type LanguagePreference = LanguageCode | 'system';

export const LANGUAGE_CODES: readonly LanguageCode[] = LANGUAGES.map((l) => l.code);

export const isLanguageCode = (value: unknown): value is LanguageCode =>
  typeof value === 'string' && (LANGUAGE_CODES as readonly string[]).includes(value);

/** A supported code stays; anything else is "system". */
export const normalizeLanguagePreference = (value: unknown): LanguagePreference =>
  isLanguageCode(value) ? value : 'system';

function locale(tag: string): Intl.Locale | null {
  try {
    return new Intl.Locale(tag.replaceAll('_', '-'));
  } catch {
    return null;
  }
}

const supported = LANGUAGE_CODES.map((code) => {
  const parsed = new Intl.Locale(code);
  return { code, baseName: parsed.baseName, language: parsed.language, script: parsed.maximize().script };
});

/** The supported code that serves the first preferred tag any code serves; "en" when none does. */
export function matchLanguage(preferred: readonly string[]): LanguageCode {
  for (const tag of preferred) {
    const wanted = locale(tag);
    if (!wanted) continue;
    const exact = supported.find((s) => s.baseName === wanted.baseName);
    if (exact) return exact.code;
    const script = wanted.maximize().script;
    const near = supported.filter((s) => s.language === wanted.language && s.script === script);
    if (near.length > 0) return (near.find((s) => s.code === s.language) ?? near[0]!).code;
  }
  return 'en';
}

/** The browser's preferred languages followed by its primary one, empty entries dropped. */
export function systemLanguages(): string[] {
  const nav = globalThis.navigator;
  if (!nav) return [];
  return [...(nav.languages ?? []), nav.language].filter((tag): tag is string => Boolean(tag));
}

export const resolveLanguage = (preference: LanguagePreference): LanguageCode =>
  preference === 'system' ? matchLanguage(systemLanguages()) : preference;

const RTL_LANGUAGES = new Set(['ar', 'fa', 'he', 'ur']);

export const textDirection = (code: string): 'ltr' | 'rtl' =>
  RTL_LANGUAGES.has(code.split('-')[0] ?? '') ? 'rtl' : 'ltr';
