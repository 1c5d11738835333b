// The page's localisation: one translation instance per page, the language preference, and the
// revisioned loading of dictionaries (only the newest language request may apply; an older one that
// finishes later is dropped). English is always loaded beside the chosen language as the fallback.

import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { invoke, isDesktop } from '../core';
import { languagePrefs } from '../prefs/preferences';
import { onStoredChange } from '../prefs/storage';
import { builtInEnglish, loadDictionary, type Dictionary } from './dictionaries';
import {
  LANGUAGE_CODES,
  normalizeLanguagePreference,
  resolveLanguage,
  textDirection,
  type LanguageCode,
  type LanguagePreference,
} from '../prefs/languages';
import { mainNamespaces, type Namespace } from './namespaces';

export type DictionaryLoader = (language: string, namespace: Namespace) => Promise<Dictionary>;

export interface LocalizationOptions {
  loadDictionary?: DictionaryLoader;
  /** Where the page's language attribute and direction go; the document by default. */
  root?: () => HTMLElement | null;
}

export interface LocalEngineStatus {
  detailCode?: string | null;
  detail?: string | null;
}

const LOCAL_ENGINE_CODES = new Set(['modelFilesDamaged', 'modelRepairNeeded', 'workerNotBundled', 'workerOutdated']);

function createInstance(): I18n {
  const instance = i18next.createInstance();
  const resources: Record<string, Record<string, Dictionary>> = { en: {} };
  for (const [ns, dict] of Object.entries(builtInEnglish)) resources.en![ns] = dict;
  void instance.use(initReactI18next).init({
    lng: 'en',
    fallbackLng: 'en',
    supportedLngs: [...LANGUAGE_CODES],
    load: 'currentOnly',
    ns: [...mainNamespaces],
    defaultNS: 'common',
    resources,
    initAsync: false,
    returnNull: false,
    returnEmptyString: false,
    // The interface renderer escapes every value; texts are never put into the page as markup.
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  });
  return instance;
}

export function createLocalization(options: LocalizationOptions = {}) {
  const loader = options.loadDictionary ?? loadDictionary;
  const root = options.root ?? (() => globalThis.document?.documentElement ?? null);
  const i18n = createInstance();

  let committed: LanguagePreference = 'system';
  let pending: LanguagePreference = 'system';
  let revision = 0;
  let required = new Set<Namespace>();
  let latest: Promise<unknown> = Promise.resolve();
  const loaded = new Set<string>(Object.keys(builtInEnglish).map((ns) => `en/${ns}`));
  const inFlight = new Map<string, Promise<void>>();
  const listeners = new Set<(preference: LanguagePreference) => void>();

  function loadOne(language: string, ns: Namespace): Promise<void> {
    const id = `${language}/${ns}`;
    if (loaded.has(id)) return Promise.resolve();
    const running = inFlight.get(id);
    if (running) return running;
    const load = loader(language, ns).then(
      (dict) => {
        inFlight.delete(id);
        i18n.addResourceBundle(language, ns, dict ?? {}, true, true);
        loaded.add(id);
      },
      (error: unknown) => {
        inFlight.delete(id);
        throw error;
      },
    );
    inFlight.set(id, load);
    return load;
  }

  const loadSet = (language: string, namespaces: Iterable<Namespace>) =>
    Promise.all(
      [...namespaces].flatMap((ns) => (language === 'en' ? [loadOne('en', ns)] : [loadOne(language, ns), loadOne('en', ns)])),
    );

  const sameSet = (a: Set<Namespace>, b: Set<Namespace>) => a.size === b.size && [...a].every((ns) => b.has(ns));

  // Loads the required set for the language until it stops changing under the load.
  async function loadRequired(language: string, forRevision: number): Promise<void> {
    for (;;) {
      const wanted = new Set(required);
      await loadSet(language, wanted);
      if (forRevision !== revision) return;
      if (sameSet(wanted, required)) {
        await i18n.loadNamespaces([...wanted]);
        return;
      }
    }
  }

  function apply(preference: LanguagePreference, language: LanguageCode, persist: boolean): void {
    if (persist) languagePrefs.save(preference);
    const languageChanged = i18n.language !== language;
    if (languageChanged) void i18n.changeLanguage(language);
    const preferenceChanged = committed !== preference;
    committed = preference;
    const element = root();
    if (element) {
      element.lang = language || 'en';
      element.dir = textDirection(language || 'en');
    }
    if (preferenceChanged || languageChanged) for (const listener of listeners) listener(preference);
    if (isDesktop()) {
      invoke('sync_native_language', { preference }).catch((error: unknown) =>
        console.warn('[localization] could not sync native language:', error),
      );
    }
  }

  function requestLanguage(requested: LanguagePreference, persist: boolean): Promise<void> {
    if (required.size === 0) required = new Set(mainNamespaces);
    const mine = ++revision;
    pending = requested;
    const language = resolveLanguage(requested);
    const task = (async () => {
      try {
        await loadRequired(language, mine);
        if (mine === revision) apply(requested, language, persist);
      } catch (error) {
        if (mine !== revision) return;
        pending = committed;
        throw error;
      }
    })();
    latest = task;
    return task;
  }

  // Waits until the newest language request has finished (a newer one that replaces it while
  // waiting is waited for too). Never rejects.
  async function whenRequestSettled(): Promise<void> {
    for (;;) {
      const waitingFor = latest;
      try {
        await waitingFor;
      } catch {
        // A failed request leaves the instance's language; make sure its texts are in.
        await loadSet(i18n.language || 'en', required).catch(() => undefined);
      }
      if (waitingFor === latest) return;
    }
  }

  const namespaceLoads = new Set<Promise<void>>();

  async function whenLocalizationReady(): Promise<void> {
    for (;;) {
      await whenRequestSettled();
      if (namespaceLoads.size === 0) return;
      await Promise.allSettled([...namespaceLoads]);
    }
  }

  let stopListening: (() => void) | null = null;

  function initializeLocalization(namespaces: readonly Namespace[] = mainNamespaces): () => void {
    stopListening?.();
    required = new Set(namespaces);
    const onLanguageChange = () => {
      if (pending === 'system') requestLanguage('system', false).catch(logLoadFailure);
    };
    window.addEventListener('languagechange', onLanguageChange);
    const stopStorage = onStoredChange(languagePrefs.key, () => {
      requestLanguage(normalizeLanguagePreference(languagePrefs.load()), false).catch(logLoadFailure);
    });
    requestLanguage(normalizeLanguagePreference(languagePrefs.load()), false).catch(logLoadFailure);
    const stop = () => {
      window.removeEventListener('languagechange', onLanguageChange);
      stopStorage();
      revision++;
      pending = committed;
      latest = Promise.resolve();
      namespaceLoads.clear();
      if (stopListening === stop) stopListening = null;
    };
    stopListening = stop;
    return stop;
  }

  function setLanguagePreference(preference: string): Promise<void> {
    return requestLanguage(normalizeLanguagePreference(preference), true);
  }

  async function ensureNamespaces(namespaces: readonly Namespace[]): Promise<void> {
    const task = (async () => {
      await whenRequestSettled();
      for (const ns of namespaces) required.add(ns);
      await loadSet(resolveLanguage(pending), namespaces);
      await i18n.loadNamespaces([...required]);
    })();
    namespaceLoads.add(task);
    try {
      await task;
    } finally {
      namespaceLoads.delete(task);
    }
  }

  function bindDocumentTitle(key: string): () => void {
    const update = () => {
      document.title = i18n.t(`window.${key}`, { ns: 'native' });
    };
    update();
    i18n.on('languageChanged', update);
    i18n.on('loaded', update);
    return () => {
      i18n.off('languageChanged', update);
      i18n.off('loaded', update);
    };
  }

  return {
    i18n,
    initializeLocalization,
    whenLocalizationReady,
    setLanguagePreference,
    ensureNamespaces,
    bindDocumentTitle,
    getLanguagePreference: () => committed,
    /** The preference being loaded (the committed one when nothing loads). */
    getPendingPreference: () => pending,
    subscribeLanguagePreference(listener: (preference: LanguagePreference) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    localEngineDetailText(status: LocalEngineStatus): string | null {
      const code = status.detailCode;
      if (code && LOCAL_ENGINE_CODES.has(code)) return i18n.t(`localEngine.${code}`, { ns: 'native' });
      return status.detail ?? null;
    },
  };
}

const logLoadFailure = (error: unknown) => console.warn('[localization] could not load language:', error);

/** The page's one localisation. */
export const localization = createLocalization();
export const {
  i18n,
  initializeLocalization,
  whenLocalizationReady,
  setLanguagePreference,
  ensureNamespaces,
  bindDocumentTitle,
  getLanguagePreference,
  subscribeLanguagePreference,
  localEngineDetailText,
} = localization;
